# Checks every #include of every layer, quoted or in angle brackets,
# against the declared graph.
#
#   cmake -DGRAPH=<build>/trackercomp_layers.cmake -DROOT=<source root>
#         [-DEXTRA=<layer>=<file>;...]
#         -P check_layers.cmake
#
# GRAPH is written by trackercomp_layer_graph() (cmake/layers.cmake). An
# include "<folder>/<file>" names the layer of that folder, and
# "trackercomp/<file>" the layer owning that public header; an angle-bracket
# include names a layer the same way when its folder is one, and is a system
# or third-party header otherwise.
#
# The rules, each refusal with its file and line:
#   - a layer includes from itself, from the layers it names in DEPENDS (not
#     from what those reach: a layer that needs one further down names it),
#     and from the shared vocabulary headers;
#   - <folder>/internal/ holds the layer's private headers: only the layer
#     itself includes them;
#   - an OUTER layer (the C interface, the tool, the examples) reaches the
#     library only through its public headers in include/trackercomp/, as a
#     program outside the project would, so that it builds against the
#     shared library, which exports nothing else;
#   - a public header includes only public headers;
#   - a quoted include from a folder that is no layer, or of a public header
#     that no layer owns, is refused too.
# EXTRA adds files as if they were in a layer's folder (the build's own
# test uses it to show that each kind of edge is refused).
cmake_minimum_required(VERSION 3.20)
include(${GRAPH})

# Public header -> owning layer; folder -> layer.
foreach(layer IN LISTS TRACKERCOMP_LAYERS)
  foreach(header IN LISTS TRACKERCOMP_LAYER_${layer}_HEADERS)
    set(owner_of_${header} ${layer})
  endforeach()
  set(layer_of_${TRACKERCOMP_LAYER_${layer}_FOLDER} ${layer})
endforeach()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")

set(failures "")
# check_file(<layer> <file> <public>): <public> is TRUE for a file of
# include/trackercomp/, which may include only public headers.
function(check_file layer file public)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  # Line numbers for the message: STRINGS drops them, so look each up.
  file(STRINGS ${file} all_lines)
  set(allowed ${layer} ${TRACKERCOMP_LAYER_${layer}_DEPENDS})
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${include_pattern}")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    set(angle FALSE)
    if(line MATCHES "include[ \t]*<")
      set(angle TRUE)
    endif()
    set(problem "")
    set(target "")
    if(NOT included MATCHES "/")
      if(public AND NOT angle)
        set(problem "a public header names another one as trackercomp/<file>")
      endif()
      # Otherwise beside the including file (the same layer), or a system header.
    else()
      string(REGEX REPLACE "/[^/]*$" "" folder "${included}")
      string(REGEX REPLACE "^.*/" "" name "${included}")
      set(private FALSE)
      if(folder MATCHES "^(.*)/internal$")
        set(folder "${CMAKE_MATCH_1}")
        set(private TRUE)
      endif()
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
        if(public)
          set(problem "a public header includes only public headers")
        elseif(private AND NOT target STREQUAL layer)
          set(problem "${folder}/internal/ is private to layer ${target}")
        elseif(TRACKERCOMP_LAYER_${layer}_OUTER AND NOT TRACKERCOMP_LAYER_${target}_OUTER)
          set(problem "layer ${layer} uses the library through its public headers only "
            "(include/trackercomp/)")
        endif()
      elseif(NOT angle)
        set(problem "${folder}/ is no layer")
      endif()
    endif()
    if(target AND NOT problem)
      if(target IN_LIST allowed)
        continue()
      endif()
      list(REMOVE_DUPLICATES allowed)
      string(REPLACE ";" " " shown_allowed "${allowed}")
      set(problem "layer ${layer} does not depend on ${target} directly; "
        "it may include from: ${shown_allowed}")
    endif()
    if(NOT problem)
      continue()
    endif()
    string(JOIN "" problem ${problem})
    list(FIND all_lines "${line}" index)
    math(EXPR number "${index} + 1")
    file(RELATIVE_PATH shown ${ROOT} ${file})
    if(angle)
      set(written "<${included}>")
    else()
      set(written "\"${included}\"")
    endif()
    string(APPEND failures "  ${shown}:${number}: #include ${written}: ${problem}\n")
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS TRACKERCOMP_LAYERS)
  set(folder ${ROOT}/${TRACKERCOMP_LAYER_${layer}_FOLDER})
  file(GLOB files ${folder}/*.cpp ${folder}/*.h ${folder}/internal/*.h ${folder}/internal/*.cpp)
  foreach(file IN LISTS files)
    check_file(${layer} ${file} FALSE)
  endforeach()
  foreach(header IN LISTS TRACKERCOMP_LAYER_${layer}_HEADERS)
    check_file(${layer} ${ROOT}/include/trackercomp/${header} TRUE)
  endforeach()
endforeach()
foreach(entry IN LISTS EXTRA)
  string(REGEX REPLACE "=.*" "" layer "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
  check_file(${layer} ${file} FALSE)
endforeach()

if(failures)
  message(FATAL_ERROR "includes against the declared layers "
    "(the layers are declared in CMakeLists.txt):\n${failures}")
endif()
