# Adds the file_identity program (see file-identity/file_identity.cpp) to a
# build of trackercomp; included right after project(trackercomp), by the
# Windows toolchain's target setup and by the Linux build of scripts/test-windows.
add_executable(file_identity ${CMAKE_CURRENT_LIST_DIR}/file-identity/file_identity.cpp)
# Created before the project's own options, so it states them itself.
target_compile_options(file_identity PRIVATE -Wall -Wextra -Werror -ffp-contract=off)
target_compile_features(file_identity PRIVATE cxx_std_17)
target_include_directories(file_identity PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(file_identity PRIVATE trackercomp)
