# Tests that run cross-compiled Win32 programs under Wine on a private Xvfb.
#
#   include(${CMAKE_SOURCE_DIR}/cmake/WineTest.cmake)
#   add_wine_test(NAME <name> COMMAND <program> [<arg>...]
#                 [LOCALE <LC_ALL>]        # ru_RU.UTF-8: code page 1251; default C.UTF-8: 1252
#                 [DESKTOP <WxH>]          # Wine's virtual desktop as the default desktop
#                 [TIMEOUT <seconds>]      # for the command itself (default 240)
#                 [ENVIRONMENT <VAR=value>...])
#
# Registers the CTest test <name>, labelled "wine", only when WIN32_BIN_DIR is set and wine
# and Xvfb are installed (WINE_TESTS_ENABLED tells which). The command runs through
# scripts/wine/run-in-prefix.sh in a fresh copy of one template prefix, booted once per build
# tree by the test "wine.template" (every Wine test requires it), with these variables set
# besides those of the script: WIN32_BIN_DIR, WINE_SCREENSHOT_DIR (<build>/screenshots) and
# SOURCE_DIR (the source tree).

set(WINE_TESTS_ENABLED OFF)
if(WIN32_BIN_DIR)
  find_program(WINE_PROGRAM wine)
  find_program(XVFB_PROGRAM Xvfb)
  if(WINE_PROGRAM AND XVFB_PROGRAM)
    set(WINE_TESTS_ENABLED ON)
  else()
    message(STATUS "Wine tests off: wine or Xvfb missing")
  endif()
endif()

set(WINE_RUN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine/run-in-prefix.sh)
set(WINE_TEMPLATE_DIR ${CMAKE_BINARY_DIR}/wine/template)
set(WINE_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)

# Several folders include this file; the one template test is added by the first.
get_property(_wine_template_added GLOBAL PROPERTY WINE_TEMPLATE_TEST_ADDED)
if(WINE_TESTS_ENABLED AND NOT _wine_template_added)
  set_property(GLOBAL PROPERTY WINE_TEMPLATE_TEST_ADDED TRUE)
  add_test(NAME wine.template
           COMMAND bash ${WINE_RUN_SCRIPT} --template ${WINE_TEMPLATE_DIR} --boot-only)
  set_tests_properties(wine.template PROPERTIES
    LABELS wine FIXTURES_SETUP wine_template TIMEOUT 300)
endif()

function(add_wine_test)
  cmake_parse_arguments(WT "" "NAME;LOCALE;DESKTOP;TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  if(NOT WINE_TESTS_ENABLED)
    return()
  endif()
  if(NOT WT_NAME OR NOT WT_COMMAND)
    message(FATAL_ERROR "add_wine_test: NAME and COMMAND are required")
  endif()
  if(NOT WT_TIMEOUT)
    set(WT_TIMEOUT 240)
  endif()
  set(opts --template ${WINE_TEMPLATE_DIR} --work ${CMAKE_BINARY_DIR}/wine/runs/${WT_NAME}
           --timeout ${WT_TIMEOUT})
  if(WT_LOCALE)
    list(APPEND opts --locale ${WT_LOCALE})
  endif()
  if(WT_DESKTOP)
    list(APPEND opts --desktop ${WT_DESKTOP})
  endif()
  add_test(NAME ${WT_NAME} COMMAND bash ${WINE_RUN_SCRIPT} ${opts} -- ${WT_COMMAND})
  set(env WIN32_BIN_DIR=${WIN32_BIN_DIR} WINE_SCREENSHOT_DIR=${WINE_SCREENSHOT_DIR}
          SOURCE_DIR=${CMAKE_SOURCE_DIR} ${WT_ENVIRONMENT})
  math(EXPR ctest_limit "${WT_TIMEOUT} + 60")
  set_tests_properties(${WT_NAME} PROPERTIES
    LABELS wine
    FIXTURES_REQUIRED wine_template
    TIMEOUT ${ctest_limit}
    ENVIRONMENT "${env}")
endfunction()
