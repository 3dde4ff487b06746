# The C interface's import library in Microsoft's format, beside MinGW's
# libtrackercomp.dll.a: trackercomp.lib, which Visual C++ (and any linker
# of the Microsoft ABI) links against. It names the C functions only, by
# their plain names, as trackercomp_c.h declares them; the C++ classes of
# the DLL serve MinGW-built drivers alone. Made with llvm-dlltool from a
# .def file written from the header, so a declaration added there is in
# the import library with the next build.
find_program(TRACKERCOMP_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(NOT TRACKERCOMP_DLLTOOL)
  message(STATUS "llvm-dlltool not found: no Microsoft-format import library")
  return()
endif()
set(header ${PROJECT_SOURCE_DIR}/include/trackercomp/trackercomp_c.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
file(STRINGS ${header} declarations REGEX "TC_API [^(]*tc_[a-z0-9_]+\\(")
set(def "LIBRARY trackercomp.dll\nEXPORTS\n")
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "tc_[a-z0-9_]+\\(" name "${declaration}")
  string(REPLACE "(" "" name "${name}")
  string(APPEND def "  ${name}\n")
endforeach()
set(def_file ${PROJECT_BINARY_DIR}/trackercomp_c.def)
file(WRITE ${def_file}.new "${def}")
file(COPY_FILE ${def_file}.new ${def_file} ONLY_IF_DIFFERENT)
set(ms_lib ${PROJECT_BINARY_DIR}/trackercomp.lib)
add_custom_command(OUTPUT ${ms_lib}
  COMMAND ${TRACKERCOMP_DLLTOOL} -m i386:x86-64 -d ${def_file} -l ${ms_lib}
  DEPENDS ${def_file}
  COMMENT "Microsoft-format import library of the C interface"
  VERBATIM)
add_custom_target(trackercomp_ms_import_library ALL DEPENDS ${ms_lib})
install(FILES ${ms_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
