# build_version: BuildVersion.h, the project's version and the commit the build is made from, for
# the programs' --version. git is asked at every build and the header rewritten only when its text
# changes, so a new commit rebuilds the few files that include it without a new configure.
find_package(Git QUIET)
set(build_version_dir ${CMAKE_BINARY_DIR}/build-version)
add_custom_target(build_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DGIT=${GIT_EXECUTABLE} -DVERSION=${PROJECT_VERSION}
          -DHEADER=${build_version_dir}/BuildVersion.h -P ${CMAKE_CURRENT_LIST_DIR}/WriteBuildVersion.cmake
  BYPRODUCTS ${build_version_dir}/BuildVersion.h
  VERBATIM)
add_library(build_version INTERFACE)
target_include_directories(build_version INTERFACE ${build_version_dir})
add_dependencies(build_version build_version_header)
