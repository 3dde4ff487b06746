# Includes of library internals that the outer faces (the C interface, the
# tool) still make, one <file>=<include> a line. Each goes once a public
# declaration in include/trackercomp/ serves it; the layer check refuses any
# other such include, and an entry that no longer occurs, so the list only
# shrinks. A shared-library build leaves the tool out while one of its
# rooms is listed here.
set(TRACKERCOMP_LAYER_PENDING
  capi/adm_api.cpp=admfly/adm_fly_calibration.h
  capi/landform_api.cpp=tracker/tracker_geometry.h
  capi/tracker_object.cpp=tracker/tracker_lock.h
  tools/documents/fly_table.cpp=admfly/adm_fly_calibration.h
  tools/documents/fly_table.cpp=admfly/adm_parameter_table.h
  tools/documents/fly_table.cpp=admfly/spline_fit.h
)
