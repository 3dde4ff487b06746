# Includes of library internals that the outer faces (the C interface, the
# tool) still make, one <file>=<include> a line. Each goes once a public
# declaration in include/trackercomp/ serves it; the layer check refuses any
# other such include, and an entry that no longer occurs, so the list only
# shrinks. A shared-library build leaves the tool out while one of its
# rooms is listed here.
set(TRACKERCOMP_LAYER_PENDING
  capi/adm_api.cpp=admfly/adm_fly_calibration.h
  capi/adm_api.cpp=platform/platform.h
  capi/boundary.cpp=platform/platform.h
  capi/file_kind_api.cpp=platform/platform.h
  capi/landform_api.cpp=platform/platform.h
  capi/landform_api.cpp=tracker/tracker_geometry.h
  capi/sample_api.cpp=platform/platform.h
  capi/tracker_api.cpp=params/kinematic_block.h
  capi/tracker_api.cpp=platform/platform.h
  capi/tracker_object.cpp=tracker/tracker_lock.h
  tools/commands/app.cpp=platform/platform.h
  tools/commands/cmd_demo.cpp=params/ini_format.h
  tools/commands/cmd_demo.cpp=params/kinematic_block.h
  tools/commands/cmd_demo.cpp=params/param_text.h
  tools/commands/cmd_demo.cpp=params/prm_format.h
  tools/commands/cmd_files.cpp=params/ini_format.h
  tools/commands/cmd_prm_compare.cpp=params/prm_fields.h
  tools/commands/cmd_prm_compare.cpp=params/prm_format.h
  tools/commands/cmd_prm.cpp=params/prm_fields.h
  tools/commands/cmd_prm.cpp=params/prm_format.h
  tools/documents/fly_table.cpp=admfly/adm_fly_calibration.h
  tools/documents/fly_table.cpp=admfly/adm_parameter_table.h
  tools/documents/fly_table.cpp=admfly/spline_fit.h
  tools/documents/ini_view.cpp=params/ini_format.h
  tools/documents/prm_document.cpp=params/prm_format.h
  tools/documents/prm_document.cpp=params/prm_layout.h
  tools/io/files.cpp=platform/platform.h
  tools/io/files.h=platform/text_lines.h
  tools/io/terminal.cpp=platform/platform.h
  tools/plot/plot_layout.cpp=platform/platform.h
  tools/session/session.cpp=params/bspline_format.h
  tools/session/session.cpp=params/prm_format.h
  tools/session/session.cpp=platform/platform.h
  tools/text/text.cpp=platform/platform.h
)
