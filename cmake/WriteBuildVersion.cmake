# cmake -DSOURCE_DIR=... -DGIT=... -DVERSION=... -DHEADER=... -P WriteBuildVersion.cmake
# The commit is "unknown" without git or outside a checkout (a source tarball): never the commit of
# some other repository the tree happens to lie in.
set(commit unknown)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short HEAD
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND head)
    set(commit ${head})
  endif()
endif()
# Written only when the text differs, so an unchanged commit rebuilds nothing.
file(CONFIGURE OUTPUT ${HEADER} @ONLY CONTENT [[
// Made by the build (cmake/WriteBuildVersion.cmake): the project's version and the commit built.
#pragma once

#define MONITOR_VERSION "@VERSION@"
#define MONITOR_COMMIT "@commit@"
]])
