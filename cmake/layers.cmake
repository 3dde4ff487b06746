# The library's layers: each source folder is a target of its own with the
# layers it may include from, and the build checks every #include line
# against that graph before it compiles anything.
#
#   trackercomp_layer(<name> [FOLDER <dir>] [DEPENDS <layer>...]
#                     [HEADERS <public header>...] [LIBRARIES <target>...]
#                     [CHECK_ONLY] [OUTER])
#
# <name> is also the folder (FOLDER overrides it). DEPENDS names layers
# declared before this one, so the graph cannot hold a cycle; a layer may
# include from itself, from the layers it names (not from what they reach)
# and from the shared vocabulary headers (TRACKERCOMP_SHARED_HEADERS).
# HEADERS are the files of include/trackercomp/ the layer owns: including
# one counts as including the layer. The headers at the top of a layer's
# folder are the ones the layers above may use; its private headers live in
# <folder>/internal/, which only the layer itself includes. An OUTER layer
# (the C interface, the tool, the examples) reaches the library through the
# public headers alone, as an outside program does. The folder's *.cpp become the object library
# trackercomp_layer_<name>, which the one trackercomp library assembles;
# CHECK_ONLY declares a folder that is built elsewhere (the utility library,
# the tool, the sample driver) and only has its includes checked.

set(TRACKERCOMP_LAYERS "")
set(TRACKERCOMP_LAYER_OBJECTS "")
set(TRACKERCOMP_LAYER_SOURCES "")
set(TRACKERCOMP_LAYER_CHECKED_FILES "")

function(trackercomp_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CHECK_ONLY;OUTER" "FOLDER" "DEPENDS;HEADERS;LIBRARIES")
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${name})
  endif()
  foreach(dep IN LISTS arg_DEPENDS)
    if(NOT dep IN_LIST TRACKERCOMP_LAYERS)
      message(FATAL_ERROR "layer ${name} depends on ${dep}, which is not declared before it "
        "(declare the layers from the bottom up)")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.h
    ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/internal/*.h)
  set(public "")
  foreach(header IN LISTS arg_HEADERS)
    list(APPEND public ${PROJECT_SOURCE_DIR}/include/trackercomp/${header})
  endforeach()

  set(TRACKERCOMP_LAYERS ${TRACKERCOMP_LAYERS} ${name} PARENT_SCOPE)
  set(TRACKERCOMP_LAYER_${name}_FOLDER ${arg_FOLDER} PARENT_SCOPE)
  set(TRACKERCOMP_LAYER_${name}_DEPENDS ${arg_DEPENDS} PARENT_SCOPE)
  set(TRACKERCOMP_LAYER_${name}_HEADERS ${arg_HEADERS} PARENT_SCOPE)
  set(TRACKERCOMP_LAYER_${name}_OUTER ${arg_OUTER} PARENT_SCOPE)
  set(TRACKERCOMP_LAYER_CHECKED_FILES ${TRACKERCOMP_LAYER_CHECKED_FILES}
    ${sources} ${headers} ${public} PARENT_SCOPE)
  if(arg_CHECK_ONLY OR NOT sources)
    return()
  endif()

  set(target trackercomp_layer_${name})
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE TRACKERCOMP_BUILDING
    $<$<BOOL:${BUILD_SHARED_LIBS}>:TRACKERCOMP_SHARED>)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ${BUILD_SHARED_LIBS}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  foreach(dep IN LISTS arg_DEPENDS)
    if(TARGET trackercomp_layer_${dep})
      target_link_libraries(${target} PRIVATE trackercomp_layer_${dep})
    endif()
  endforeach()
  if(arg_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  endif()
  add_dependencies(${target} trackercomp_layer_check)
  set(TRACKERCOMP_LAYER_OBJECTS ${TRACKERCOMP_LAYER_OBJECTS} $<TARGET_OBJECTS:${target}> PARENT_SCOPE)
  set(TRACKERCOMP_LAYER_SOURCES ${TRACKERCOMP_LAYER_SOURCES} ${sources} PARENT_SCOPE)
endfunction()

# Writes the declared graph for cmake/check_layers.cmake and adds the check
# as a build step every layer waits for. Called once, after the last layer.
function(trackercomp_layer_graph)
  set(graph "set(TRACKERCOMP_LAYERS \"${TRACKERCOMP_LAYERS}\")\n")
  string(APPEND graph "set(TRACKERCOMP_SHARED_HEADERS \"${TRACKERCOMP_SHARED_HEADERS}\")\n")
  foreach(name IN LISTS TRACKERCOMP_LAYERS)
    foreach(key FOLDER DEPENDS HEADERS OUTER)
      string(APPEND graph
        "set(TRACKERCOMP_LAYER_${name}_${key} \"${TRACKERCOMP_LAYER_${name}_${key}}\")\n")
    endforeach()
  endforeach()
  set(graph_file ${PROJECT_BINARY_DIR}/trackercomp_layers.cmake)
  file(WRITE ${graph_file}.new "${graph}")
  file(COPY_FILE ${graph_file}.new ${graph_file} ONLY_IF_DIFFERENT)
  set(stamp ${PROJECT_BINARY_DIR}/trackercomp_layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${graph_file} -DROOT=${PROJECT_SOURCE_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${graph_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
      ${TRACKERCOMP_LAYER_CHECKED_FILES}
    COMMENT "Checking the includes of every layer against the declared order"
    VERBATIM)
  add_custom_target(trackercomp_layer_check ALL DEPENDS ${stamp})
endfunction()
