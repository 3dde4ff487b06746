# Release stamping. The project version is written once, in project() of the
# top CMakeLists.txt; everything that shows a version takes it from there:
# the shared library's SOVERSION (the major number), the version header, the
# Windows version resources below, the tool's --version, and the Debian and
# Windows packages (scripts/package reads release.env).

file(WRITE ${PROJECT_BINARY_DIR}/release.env
  "version=${PROJECT_VERSION}\nsoversion=${PROJECT_VERSION_MAJOR}\n")

# Windows: a version resource in the DLL and in the tool. windres compiles it
# by a command of its own, because the project's compile options (-Wall,
# -ffp-contract=off, ...) are not windres options.
function(trackercomp_version_resource target filetype description filename)
  if(NOT TARGET ${target})
    return()
  endif()
  if(CMAKE_RC_COMPILER)
    set(windres ${CMAKE_RC_COMPILER})
  else()
    find_program(windres NAMES ${TRACKERCOMP_MINGW_TRIPLE}-windres windres REQUIRED)
  endif()
  set(TRACKERCOMP_RC_FILETYPE ${filetype})
  set(TRACKERCOMP_RC_DESCRIPTION "${description}")
  set(TRACKERCOMP_RC_FILENAME ${filename})
  set(TRACKERCOMP_RC_NAME ${target})
  set(rc ${PROJECT_BINARY_DIR}/version-resources/${target}.rc)
  set(object ${PROJECT_BINARY_DIR}/version-resources/${target}.res.o)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${object}
    COMMAND ${windres} -O coff -i ${rc} -o ${object}
    DEPENDS ${rc} ${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in VERBATIM)
  add_custom_target(${target}_version_resource DEPENDS ${object})
  add_dependencies(${target} ${target}_version_resource)
  target_link_libraries(${target} PRIVATE ${object})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${object})
endfunction()

if(WIN32)
  if(BUILD_SHARED_LIBS)
    trackercomp_version_resource(trackercomp VFT_DLL
      "trackercomp laser tracker compensation library" trackercomp.dll)
  endif()
  trackercomp_version_resource(trackercomp_cli VFT_APP
    "trackercomp command-line tool" trackercomp.exe)
endif()
