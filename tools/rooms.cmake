# The rooms of the command-line tool: each subfolder of tools/ is a layer of
# the include check and a static library of its own (tools/CMakeLists.txt
# builds one per line here, linked to the rooms it names), bottom up. The
# tool is an outer face: it reaches the library through include/trackercomp/
# alone, so it builds against the shared library as against the static one.
#
#   platform     the tool's door to the operating system (platform/tool/):
#                files by path, holds, signals, the console; the tool's
#                only OS-specific code, linked into the tool alone
#   text         formatting, number text and the tool's error record
#   io           the file and stream layer: files, the terminal, tables,
#                sample files and streams
#   plot         figures (PNG and SVG)
#   documents    views of the tracker's own files: PRM, INI, fly table,
#                landform
#   session      the tracker the tool runs, replays and the simulator
#   field_check  the survey file, the field-check view and its report
#   commands     the command definitions
#   (top)        the program
trackercomp_layer(tools_platform FOLDER platform/tool DEPENDS platform CHECK_ONLY OUTER)
trackercomp_layer(tools_text FOLDER tools/text DEPENDS platform CHECK_ONLY OUTER)
trackercomp_layer(tools_io FOLDER tools/io DEPENDS tools_platform tools_text platform samples
  CHECK_ONLY OUTER)
trackercomp_layer(tools_plot FOLDER tools/plot DEPENDS tools_platform tools_io tools_text platform
  CHECK_ONLY OUTER)
trackercomp_layer(tools_documents FOLDER tools/documents
  DEPENDS tools_plot tools_io tools_text admfly params CHECK_ONLY OUTER)
trackercomp_layer(tools_session FOLDER tools/session
  DEPENDS tools_documents tools_plot tools_io tools_text adm params platform tracker
  CHECK_ONLY OUTER)
trackercomp_layer(tools_field_check FOLDER tools/field_check
  DEPENDS tools_session tools_io tools_text tools_platform fieldcheck CHECK_ONLY OUTER)
trackercomp_layer(tools_commands FOLDER tools/commands
  DEPENDS tools_field_check tools_session tools_documents tools_plot tools_io tools_text
    adm fieldcheck params platform tracker
  CHECK_ONLY OUTER)
trackercomp_layer(tools FOLDER tools DEPENDS tools_commands tools_io tools_platform CHECK_ONLY OUTER)
