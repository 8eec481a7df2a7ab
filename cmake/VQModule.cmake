# Helpers shared by the module folders.
#
# vq_library(<target> [DIRS d...] [DEPS lib...] [ONLY file...] [EXCLUDE file...])
#   A static (position-independent) library of every .cpp in the listed
#   folders (default: the current one), or of the files ONLY names, but
#   the files EXCLUDE names. With no sources yet it is an
#   interface library, so dependants link before the module is written.
#   Its include path holds only its own module folder (and, through DEPS,
#   the modules it declares), so "chess/TGenerator.h" is found only by
#   modules that depend on the chess model.
#
# vq_tests(<target> [DIRS d...] [DEPS lib...] [EXCLUDE file...] [QT] [SHARDS n])
#   One GoogleTest executable of every .cpp in the listed test folders
#   (default: tests/) but the files EXCLUDE names, registered with CTest as
#   n tests (default 1) named <target> or <target>_0 ... <target>_<n-1>,
#   each running its share of the program's tests in one process; with
#   VQ_TEST_EACH every test is a CTest test of its own, run in a process of
#   its own. With QT its tests run under the Qt application object
#   (testing/QtEnvironment.cpp).
#
# vq_shared_library(<target> MAP <version script> HEADER <public header>
#                   [DIRS d...] [DEPS lib...] [EXCLUDE file...] [C_CHECK <file.c>])
#   A shared library with hidden visibility that exports exactly the names
#   of its version script; with the tests, a check that `nm -D` lists those
#   names and a C99 compile of the public header (through C_CHECK).

# Module folder of the current source folder: its first path component
# below the project ("db" for db/core).
function(vq_module_name out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*$" "" module "${rel}")
  set(${out} ${module} PARENT_SCOPE)
endfunction()

# Every .cpp in the listed folders of the current source folder; the
# default folder when none is listed.
function(vq_sources out default)
  set(dirs ${ARGN})
  if(NOT dirs)
    set(dirs ${default})
  endif()
  set(sources)
  foreach(d ${dirs})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${s})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A folder that holds one link, <module> -> the module's source folder.
function(vq_include_root target out)
  vq_module_name(module)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  if(NOT EXISTS ${root}/${module})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${module} ${root}/${module} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(vq_library target)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;ONLY;EXCLUDE" ${ARGN})
  vq_sources(sources . ${A_DIRS})
  if(A_ONLY)
    list(TRANSFORM A_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  endif()
  foreach(x ${A_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${x}$")
  endforeach()
  vq_include_root(${target} root)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

# With VQ_QUICK_TESTS (the CI builds), a test program compiles over a
# precompiled header (GoogleTest, and the common Qt headers for a program
# with QT) and its own files with -Og (VQ_TESTS_OPT), without debug
# information and, in the g++ sanitizer build, without instrumentation: the
# code under test keeps the build's flags, and the sanitizers still check
# every access it makes.
function(vq_quick_tests target qt)
  if(NOT VQ_QUICK_TESTS)
    return()
  endif()
  set(headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <functional> <map> <memory> <random> <string>
              <vector>)
  if(qt)
    list(APPEND headers <QApplication> <QImage> <QLabel> <QKeyEvent> <QMouseEvent> <QPainter> <QWidget>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  target_compile_options(${target} PRIVATE ${VQ_TESTS_OPT} -g0)
  if(VQ_SANITIZE AND NOT VQ_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

function(vq_tests target)
  if(NOT VQ_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "QT" "SHARDS" "DIRS;DEPS;EXCLUDE" ${ARGN})
  vq_sources(sources tests ${A_DIRS})
  foreach(x ${A_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${x}$")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  vq_include_root(${target} root)
  target_include_directories(${target} PRIVATE ${root})
  target_link_libraries(${target} PRIVATE ${A_DEPS} vqtesting GTest::gtest GTest::gtest_main GTest::gmock)
  if(A_QT)
    target_link_libraries(${target} PRIVATE vqtesting_qt)
  endif()
  vq_quick_tests(${target} "${A_QT}")
  if(VQ_TEST_EACH)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  # Shards through GoogleTest's own sharding: a process per shard, not per
  # test, whose start (the sanitizer runtime, the libraries) costs more
  # than most tests.
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(i RANGE ${last})
    if(A_SHARDS EQUAL 1)
      set(name ${target})
    else()
      set(name ${target}_${i})
    endif()
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

function(vq_shared_library target)
  cmake_parse_arguments(A "" "MAP;HEADER;C_CHECK" "DIRS;DEPS;EXCLUDE" ${ARGN})
  vq_sources(sources . ${A_DIRS})
  foreach(x ${A_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${x}$")
  endforeach()
  add_library(${target} SHARED ${sources})
  vq_include_root(${target} root)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include PRIVATE ${root})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_compile_definitions(${target} PRIVATE VQ_BUILDING_LIBRARY)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${A_MAP})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${A_MAP}")
  # Every symbol resolved at link time; the sanitizer runtimes of clang are
  # found only when the program loads.
  if(NOT ((VQ_SANITIZE OR VQ_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  if(VQ_TESTS)
    add_test(NAME ${target}_exports
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DMAP=${A_MAP}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    if(A_C_CHECK)
      add_library(${target}_header_c OBJECT ${A_C_CHECK})
      target_include_directories(${target}_header_c PRIVATE ${PROJECT_SOURCE_DIR}/include)
      set_target_properties(${target}_header_c PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
      target_compile_options(${target}_header_c PRIVATE -pedantic -Werror)
    endif()
  endif()
endfunction()
