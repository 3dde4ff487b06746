# Includes of library internals that the outer faces (the C interface, the
# tool) still make, one <file>=<include> a line. Each goes once a public
# declaration in include/trackercomp/ serves it; the layer check refuses any
# other such include, and an entry that no longer occurs, so the list only
# shrinks. A shared-library build leaves the tool out while one of its
# rooms is listed here.
set(TRACKERCOMP_LAYER_PENDING
)
