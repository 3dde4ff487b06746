# Checks every quoted #include of every layer against the declared order.
#
#   cmake -DGRAPH=<build>/trackercomp_layers.cmake -DROOT=<source root>
#         [-DEXTRA=<layer>=<file>;...] -P check_layers.cmake
#
# GRAPH is written by trackercomp_layer_graph() (cmake/layers.cmake). An
# include "<folder>/<file>" names the layer of that folder, and
# "trackercomp/<file>" the layer owning that public header. A layer may
# include from itself, from the layers it depends on (transitively) and the
# shared vocabulary headers; anything else, an include from a folder that is
# no layer, or a public header no layer owns, fails with the file and line.
# EXTRA adds files as if they were in a layer's folder (the build's own
# test uses it to show that an edge against the order is refused).
cmake_minimum_required(VERSION 3.20)
include(${GRAPH})

# Public header -> owning layer; folder -> layer.
foreach(layer IN LISTS TRACKERCOMP_LAYERS)
  foreach(header IN LISTS TRACKERCOMP_LAYER_${layer}_HEADERS)
    set(owner_of_${header} ${layer})
  endforeach()
  set(layer_of_${TRACKERCOMP_LAYER_${layer}_FOLDER} ${layer})
endforeach()

# What each layer may reach: itself and the closure of its dependencies.
# Dependencies are declared before their users, so one pass in order works.
foreach(layer IN LISTS TRACKERCOMP_LAYERS)
  set(reach_${layer} ${layer})
  foreach(dep IN LISTS TRACKERCOMP_LAYER_${layer}_DEPENDS)
    list(APPEND reach_${layer} ${reach_${dep}})
  endforeach()
  list(REMOVE_DUPLICATES reach_${layer})
endforeach()

set(failures "")
function(check_file layer file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  # Line numbers for the message: STRINGS drops them, so look each up.
  file(STRINGS ${file} all_lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()  # beside the including file: the same layer
    endif()
    string(REGEX REPLACE "/[^/]*$" "" folder "${included}")
    string(REGEX REPLACE "^.*/" "" name "${included}")
    set(target "")
    if(folder STREQUAL "trackercomp")
      if(name IN_LIST TRACKERCOMP_SHARED_HEADERS)
        continue()
      endif()
      if(NOT DEFINED owner_of_${name})
        set(problem "no layer owns the public header ${included} (add it to the HEADERS of its layer)")
      else()
        set(target ${owner_of_${name}})
      endif()
    elseif(DEFINED layer_of_${folder})
      set(target ${layer_of_${folder}})
    else()
      set(problem "${folder}/ is no layer")
    endif()
    if(target)
      if(target IN_LIST reach_${layer})
        continue()
      endif()
      string(REPLACE ";" " " allowed "${reach_${layer}}")
      set(problem "layer ${layer} does not depend on ${target}; it may include from: ${allowed}")
    endif()
    list(FIND all_lines "${line}" index)
    math(EXPR number "${index} + 1")
    file(RELATIVE_PATH shown ${ROOT} ${file})
    string(APPEND failures "  ${shown}:${number}: #include \"${included}\": ${problem}\n")
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS TRACKERCOMP_LAYERS)
  file(GLOB files ${ROOT}/${TRACKERCOMP_LAYER_${layer}_FOLDER}/*.cpp
    ${ROOT}/${TRACKERCOMP_LAYER_${layer}_FOLDER}/*.h)
  foreach(header IN LISTS TRACKERCOMP_LAYER_${layer}_HEADERS)
    list(APPEND files ${ROOT}/include/trackercomp/${header})
  endforeach()
  foreach(file IN LISTS files)
    check_file(${layer} ${file})
  endforeach()
endforeach()
foreach(entry IN LISTS EXTRA)
  string(REGEX REPLACE "=.*" "" layer "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
  check_file(${layer} ${file})
endforeach()

if(failures)
  message(FATAL_ERROR "includes against the declared layer order "
    "(the layers are declared in CMakeLists.txt):\n${failures}")
endif()
