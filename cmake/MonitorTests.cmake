# Test registration shared by every test folder.
#
# Adding tests: a new folder tests/<layer>/ with a CMakeLists.txt is picked up by itself
# (tests/CMakeLists.txt adds every subfolder that has one, in name order). In it, build and register
# each GoogleTest program with monitor_test, and any other test command (a script, a Python driver)
# with monitor_add_test; decide there with if(WIN32) which build a test belongs to. Nothing else
# needs changing: scripts/test runs every registered test of every build. Code for tests of several
# folders goes into tests/support (the Windows test-support library).
#
# monitor_test(<target> SOURCES ... [LIBS ...] [WRAPPER <script>] [SERIAL] [TIMEOUT <s>]
#              [LABELS ...] [NEEDS ...])
#   Native build: the program's cases are discovered and run one by one by CTest (LABELS
#   apply to the Windows build only).
#   Windows build: the program runs once (one CTest entry per program, since every start of a
#   Windows program under Wine costs a Wine start). WRAPPER runs the program through a Unix
#   script under Wine only (for example one that gives it a virtual desktop of its own); it is
#   called as <script> <wine> <program.exe> [gtest args]. On Windows itself the program runs
#   directly. SERIAL keeps tests that share the Wine prefix's serial ports or the display from
#   running at the same time.
#
# monitor_add_test(<name> COMMAND ... [SERIAL] [TIMEOUT <s>] [LABELS ...] [NEEDS ...])
#   A test that is a command line; in the Windows build ${MONITOR_WINE} is the Wine to run a
#   Windows program with (empty on Windows itself).
#
# NEEDS says what a test cannot run without; where that is missing the test is registered as
# skipped, with the reason in the configure output:
#   pty        pseudo-terminals as the COM ports, with the Unix programs that make them (natively,
#              or through Wine): not on Windows itself
#   native     programs of a native build, MONITOR_NATIVE_BUILD (the simulator, clamtool), in the
#              Windows build
# A Windows build cross-compiled without Wine skips every test.
if(WIN32)
  # GoogleTest for the Windows build is compiled from source: Debian's googletest package when
  # cross-compiling, a checkout given by GTEST_SOURCE_DIR on Windows.
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The end-to-end tests run the simulator and clamtool as native programs, from a native build of
  # the same tree.
  set(MONITOR_NATIVE_BUILD "" CACHE PATH "A native build whose sim/clamsim and tool/clamtool the Windows end-to-end tests run")
  if(CMAKE_CROSSCOMPILING)
    set(MONITOR_WINE "${CMAKE_CROSSCOMPILING_EMULATOR}")
    if(NOT MONITOR_WINE)
      message(STATUS "Wine was not found: every test of the Windows build is registered as skipped")
    endif()
  else()
    set(MONITOR_WINE "")
  endif()
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(MONITOR_ARTIFACTS_DIR "${CMAKE_BINARY_DIR}/artifacts" CACHE PATH "Where tests leave screenshots and reports")
file(MAKE_DIRECTORY ${MONITOR_ARTIFACTS_DIR})

# Sets <out> to why this build cannot run a test that needs what is listed, or to "" when it can.
function(monitor_missing_needs out)
  set(reason "")
  if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT MONITOR_WINE)
    set(reason "Wine was not found, so the Windows build runs no test")
  endif()
  foreach(need ${ARGN})
    if(reason)
      break()
    endif()
    if(need STREQUAL "pty")
      if(WIN32 AND NOT CMAKE_CROSSCOMPILING)
        set(reason "its COM ports are pseudo-terminals, which only Wine maps: it runs under Wine only")
      endif()

    elseif(need STREQUAL "native")
      if(WIN32 AND NOT MONITOR_NATIVE_BUILD)
        set(reason "runs programs of a native build: configure with -DMONITOR_NATIVE_BUILD=<native build folder>")
      endif()
    else()
      message(FATAL_ERROR "unknown NEEDS value \"${need}\": pty or native")
    endif()
  endforeach()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Registers name as a test that reports reason and is counted as skipped.
function(monitor_skipped_test name reason)
  if(MONITOR_WINE OR NOT CMAKE_CROSSCOMPILING)
    message(STATUS "Test ${name} skipped: ${reason}")
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
endfunction()

function(monitor_test_properties name serial timeout labels)
  if(NOT timeout)
    set(timeout 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}")
  if(serial)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

function(monitor_test target)
  cmake_parse_arguments(MT "SERIAL" "WRAPPER;TIMEOUT" "SOURCES;LIBS;LABELS;NEEDS" ${ARGN})
  if(MT_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "monitor_test(${target}): unknown arguments ${MT_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${target} ${MT_SOURCES})
  if(WIN32)
    target_link_libraries(${target} PRIVATE ${MT_LIBS} gmock gtest_main)
  else()
    target_link_libraries(${target} PRIVATE ${MT_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE MONITOR_ARTIFACTS_DIR="${MONITOR_ARTIFACTS_DIR}"
                                               MONITOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  monitor_missing_needs(reason ${MT_NEEDS})
  if(reason)
    monitor_skipped_test(${target} "${reason}")
  elseif(WIN32)
    # Under Wine a Unix path is reached through drive Z:.
    set(report_path "${MONITOR_ARTIFACTS_DIR}/${target}.xml")
    if(CMAKE_CROSSCOMPILING)
      set(report_path "Z:${report_path}")
    endif()
    set(xml "--gtest_output=xml:${report_path}")
    if(MT_WRAPPER AND MONITOR_WINE)
      add_test(NAME ${target} COMMAND ${MT_WRAPPER} ${MONITOR_WINE} $<TARGET_FILE:${target}> ${xml})
    else()
      add_test(NAME ${target} COMMAND ${target} ${xml})
    endif()
    monitor_test_properties(${target} "${MT_SERIAL}" "${MT_TIMEOUT}" "wine;${MT_LABELS}")
  else()
    if(NOT MT_TIMEOUT)
      set(MT_TIMEOUT 300)
    endif()
    # Discovered tests carry the label "native" only: gtest_discover_tests expands its property
    # list once more than a label list survives, so native runs select tests by name instead.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${MT_TIMEOUT} LABELS native)
  endif()
endfunction()

function(monitor_add_test name)
  cmake_parse_arguments(MT "SERIAL" "TIMEOUT" "COMMAND;LABELS;NEEDS" ${ARGN})
  if(MT_UNPARSED_ARGUMENTS OR NOT MT_COMMAND)
    message(FATAL_ERROR "monitor_add_test(${name}): needs COMMAND; unknown arguments ${MT_UNPARSED_ARGUMENTS}")
  endif()
  monitor_missing_needs(reason ${MT_NEEDS})
  if(reason)
    monitor_skipped_test(${name} "${reason}")
    return()
  endif()
  add_test(NAME ${name} COMMAND ${MT_COMMAND})
  if(WIN32)
    monitor_test_properties(${name} "${MT_SERIAL}" "${MT_TIMEOUT}" "wine;${MT_LABELS}")
  else()
    monitor_test_properties(${name} "${MT_SERIAL}" "${MT_TIMEOUT}" "native;${MT_LABELS}")
  endif()
endfunction()
