# Helpers that keep each folder's CMakeLists.txt to a line or two.
#
#   tarvik_library(<folder> [QT] DEPENDS <targets...>)
#       library target tarvik_<folder> from every .cpp in the folder
#       (CONFIGURE_DEPENDS, so new files join without editing CMake).
#       QT: the folder uses Qt (skipped when TARVIK_CORE_ONLY).
#   tarvik_test(<area> [QT] DEPENDS <targets...>)
#       test executable tests_<area> from every .cpp in tests/<area>/,
#       linked with GoogleTest/GMock, each case registered with CTest.
#   tarvik_bench(<area> [QT] DEPENDS <targets...>)
#       benchmark executable bench_<area> from bench/<area>/*.cpp; bench
#       support headers come from bench/support/ and tests/support/.
#   tarvik_area_folders()
#       adds every folder below the current one that holds a CMakeLists.txt.

set(TARVIK_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
    "XDG_CONFIG_DIRS=${CMAKE_BINARY_DIR}/test-home/etc-xdg"
    "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data"
    "XDG_DATA_DIRS=${CMAKE_BINARY_DIR}/test-home/share"
    "TARVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "TARVIK_BINARY_DIR=${CMAKE_BINARY_DIR}")

# Precompiled headers: the library headers nearly every file of a target
# parses (Qt's take most of a Qt file's compile time, GoogleTest's most of a
# test's). Each target builds its own from the same list, so it works with
# every target's flags; ccache caches them (see CCACHE_SLOPPINESS).
option(TARVIK_PCH "Precompile the common library headers" ON)
set(TARVIK_PCH_STD <algorithm> <cmath> <cstdint> <functional> <memory> <optional> <string> <vector>)
set(TARVIK_PCH_QT <QObject> <QString> <QWidget> <QPainter> <QImage> <QFont> <QTimer> <QDialog>)

function(_tarvik_precompile target)
  if(NOT TARVIK_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;TEST" "" "" ${ARGN})
  set(headers ${TARVIK_PCH_STD})
  if(ARG_QT)
    list(APPEND headers ${TARVIK_PCH_QT})
  endif()
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

function(_tarvik_enable_qt target)
  set_target_properties(${target} PROPERTIES
    AUTOMOC ON
    AUTOUIC ON
    AUTORCC ON
    AUTOUIC_SEARCH_PATHS "${PROJECT_SOURCE_DIR}/res")
endfunction()

# Every executable carries the program's version block (persistence/).
function(_tarvik_link_version_block target)
  if(TARGET tarvik_version_block)
    target_link_libraries(${target} PRIVATE tarvik_version_block)
  endif()
endfunction()

# An executable from the given sources with the version block, and Qt's
# code generators when `qt` is true.
function(_tarvik_executable target qt)
  add_executable(${target} ${ARGN})
  _tarvik_link_version_block(${target})
  if(qt)
    _tarvik_enable_qt(${target})
  endif()
endfunction()

function(tarvik_library folder)
  cmake_parse_arguments(ARG "QT" "" "DEPENDS" ${ARGN})
  if(ARG_QT AND TARVIK_CORE_ONLY)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(target tarvik_${folder})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # Headers only so far: an interface library carries the include path.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS} Threads::Threads)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} Threads::Threads)
  if(ARG_QT)
    _tarvik_enable_qt(${target})
    _tarvik_precompile(${target} QT)
  endif()
endfunction()

function(tarvik_test area)
  cmake_parse_arguments(ARG "QT" "" "DEPENDS" ${ARGN})
  if(ARG_QT AND TARVIK_CORE_ONLY)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target tests_${area})
  _tarvik_executable(${target} "${ARG_QT}" ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_QT)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestApp.cpp)
    _tarvik_precompile(${target} QT TEST)
  else()
    _tarvik_precompile(${target} TEST)
  endif()
  # The environment goes in as a command prefix ("env A=1 B=2 test"): a list
  # handed to gtest_discover_tests as ENVIRONMENT loses all but its first entry.
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "env;${TARVIK_TEST_ENV}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120)
endfunction()

function(tarvik_bench area)
  cmake_parse_arguments(ARG "QT" "" "DEPENDS" ${ARGN})
  if(NOT TARVIK_BENCHMARKS OR (ARG_QT AND TARVIK_CORE_ONLY))
    return()
  endif()
  find_package(benchmark REQUIRED)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target bench_${area})
  _tarvik_executable(${target} "${ARG_QT}" ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support
                             ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
endfunction()

function(tarvik_area_folders)
  file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(area ${areas})
    if(IS_DIRECTORY ${area} AND EXISTS ${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
