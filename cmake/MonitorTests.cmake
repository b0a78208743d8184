# Test registration shared by every test folder.
#
# monitor_test(<target> SOURCES ... [LIBS ...] [WRAPPER <script>] [SERIAL] [TIMEOUT <s>] [LABELS ...])
#   Native build: the program's cases are discovered and run one by one by CTest (LABELS
#   apply to the Windows build only).
#   Windows build: the program runs once under Wine (one CTest entry per program, since every
#   start of a Windows program costs a Wine start). WRAPPER runs the program through a script
#   (for example one that sets up pseudo-terminals first); it is called as
#   <script> <wine> <program.exe> [gtest args]. SERIAL keeps tests that share the Wine prefix's
#   serial ports or the display from running at the same time.
if(WIN32)
  # GoogleTest for the Windows build is compiled from source: Debian's googletest package when
  # cross-compiling, a checkout given by GTEST_SOURCE_DIR on Windows.
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(MONITOR_ARTIFACTS_DIR "${CMAKE_BINARY_DIR}/artifacts" CACHE PATH "Where tests leave screenshots and reports")
file(MAKE_DIRECTORY ${MONITOR_ARTIFACTS_DIR})

function(monitor_test target)
  cmake_parse_arguments(MT "SERIAL" "WRAPPER;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${MT_SOURCES})
  if(WIN32)
    target_link_libraries(${target} PRIVATE ${MT_LIBS} gmock gtest_main)
  else()
    target_link_libraries(${target} PRIVATE ${MT_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE MONITOR_ARTIFACTS_DIR="${MONITOR_ARTIFACTS_DIR}"
                                               MONITOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT MT_TIMEOUT)
    set(MT_TIMEOUT 300)
  endif()
  if(WIN32)
    # Under Wine a Unix path is reached through drive Z:.
    set(report_path "${MONITOR_ARTIFACTS_DIR}/${target}.xml")
    if(CMAKE_CROSSCOMPILING)
      set(report_path "Z:${report_path}")
    endif()
    set(xml "--gtest_output=xml:${report_path}")
    if(MT_WRAPPER)
      add_test(NAME ${target} COMMAND ${MT_WRAPPER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}> ${xml})
    else()
      add_test(NAME ${target} COMMAND ${target} ${xml})
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT ${MT_TIMEOUT} LABELS "wine;${MT_LABELS}")
    if(MT_SERIAL)
      set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE)
    endif()
  else()
    # Discovered tests carry the label "native" only: gtest_discover_tests expands its property
    # list once more than a label list survives, so native runs select tests by name instead.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${MT_TIMEOUT} LABELS native)
  endif()
endfunction()
