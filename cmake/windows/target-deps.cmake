# Target-side dependencies of the Windows cross-build, included by the
# toolchain file right after project(trackercomp).
#
# TinyXML is compiled from Debian's source package (unpacked with Debian's
# patches; TRACKERCOMP_TINYXML_SOURCE_DIR names the folder) into a static
# library that the DLL links. GoogleTest is compiled from the sources of
# Debian's googletest package and stands in for find_package(GTest).

include(GNUInstallDirs)

set(TRACKERCOMP_TINYXML_SOURCE_DIR "" CACHE PATH "Unpacked tinyxml source package")
if(NOT EXISTS "${TRACKERCOMP_TINYXML_SOURCE_DIR}/tinyxml.h")
  message(FATAL_ERROR "TRACKERCOMP_TINYXML_SOURCE_DIR must name the unpacked tinyxml source "
                      "package (scripts/test-windows fetches it)")
endif()
add_library(trackercomp_tinyxml STATIC
  ${TRACKERCOMP_TINYXML_SOURCE_DIR}/tinyxml.cpp
  ${TRACKERCOMP_TINYXML_SOURCE_DIR}/tinystr.cpp
  ${TRACKERCOMP_TINYXML_SOURCE_DIR}/tinyxmlerror.cpp
  ${TRACKERCOMP_TINYXML_SOURCE_DIR}/tinyxmlparser.cpp)
target_include_directories(trackercomp_tinyxml SYSTEM PUBLIC
  $<BUILD_INTERFACE:${TRACKERCOMP_TINYXML_SOURCE_DIR}>)
# A static trackercomp carries TinyXML in its link interface, so the package
# export needs it too.
install(TARGETS trackercomp_tinyxml EXPORT trackercompTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(TRACKERCOMP_TINYXML_TARGET trackercomp_tinyxml CACHE STRING
  "Existing target providing TinyXML (cross builds)" FORCE)

# PLplot for the tool, cross-built from Debian's source package into this
# prefix (scripts/lib/windows-deps.sh): static, with its own SVG driver.
set(TRACKERCOMP_PLPLOT_PREFIX "" CACHE PATH "PLplot cross-built for the target")
if(TRACKERCOMP_PLPLOT_PREFIX)
  add_library(PkgConfig::PLPLOT INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::PLPLOT PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${TRACKERCOMP_PLPLOT_PREFIX}/include/plplot
    INTERFACE_LINK_LIBRARIES
      "${TRACKERCOMP_PLPLOT_PREFIX}/lib/libplplot.a;${TRACKERCOMP_PLPLOT_PREFIX}/lib/libqsastime.a")
endif()

# The project's options are not declared yet; tests are on unless switched off.
if(NOT DEFINED TRACKERCOMP_BUILD_TESTS OR TRACKERCOMP_BUILD_TESTS)
  set(TRACKERCOMP_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources (Debian's googletest package)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  include(FetchContent)
  # A local source folder: nothing is downloaded. OVERRIDE_FIND_PACKAGE makes
  # the tests' find_package(GTest) take these targets.
  FetchContent_Declare(GTest SOURCE_DIR ${TRACKERCOMP_GOOGLETEST_SOURCE_DIR}
    OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
endif()

# Programs and the DLL in one folder, so that Wine finds the DLL.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The program that writes one file of each kind, for the comparison with the
# same program's output on Linux (static builds only: it uses the platform
# layer, which the DLL does not export).
if(TRACKERCOMP_WINDOWS_FILE_IDENTITY)
  include(${CMAKE_CURRENT_LIST_DIR}/file-identity.cmake)
endif()
