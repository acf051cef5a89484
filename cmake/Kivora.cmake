# Build helpers shared by every module.
#
# Precompiled headers: one per kind of target, each built once and reused by
# every target of its kind (target_precompile_headers REUSE_FROM), so a clean
# build compiles the heavy headers twice in all instead of once per target.
#   kivpch_qt    the Qt Widgets headers, for libraries, plug-ins and tests that
#                use Qt (QT flag). Qt-free code never gets it.
#   kivpch_qttest the same for test programs that use Qt.
#   kivpch_test  the C++ library and GoogleTest headers, for test programs
#                whose sources include no Qt header.
# In the sanitizer build test code is compiled without optimisation (the code
# under test keeps its own flags): it compiles in about half the time, and a
# test's own statements are not where its time goes.
# A target reusing a precompiled header must be compiled with the same flags
# as its host; -Winvalid-pch turns a mismatch into a warning (an error in the
# test build).

# Hosts of the shared precompiled headers. Called once from the root list.
function(kiv_define_pch_hosts)
  set(dir ${CMAKE_BINARY_DIR}/pch)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/qt.cpp.in "// Host of the shared Qt precompiled header.\n")
  configure_file(${dir}/qt.cpp.in ${dir}/qt.cpp COPYONLY)
  add_library(kivpch_qt STATIC ${dir}/qt.cpp)
  target_link_libraries(kivpch_qt PRIVATE Qt6::Widgets)
  target_precompile_headers(kivpch_qt PRIVATE <QtWidgets/QtWidgets>)
  set_target_properties(kivpch_qt PROPERTIES EXCLUDE_FROM_ALL ON)

  add_library(kivpch_qttest STATIC ${dir}/qt.cpp)
  target_link_libraries(kivpch_qttest PRIVATE Qt6::Widgets GTest::gtest)
  target_precompile_headers(kivpch_qttest PRIVATE <QtWidgets/QtWidgets> <gtest/gtest.h>)
  set_target_properties(kivpch_qttest PROPERTIES EXCLUDE_FROM_ALL ON)
  kiv_test_code(kivpch_qttest)

  file(WRITE ${dir}/test.cpp.in "// Host of the shared test precompiled header.\n")
  configure_file(${dir}/test.cpp.in ${dir}/test.cpp COPYONLY)
  add_library(kivpch_test STATIC ${dir}/test.cpp)
  set_target_properties(kivpch_test PROPERTIES EXCLUDE_FROM_ALL ON)
  target_link_libraries(kivpch_test PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(kivpch_test PRIVATE
    <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory> <optional>
    <sstream> <string> <string_view> <vector>
    <gtest/gtest.h> <gmock/gmock.h>)
  kiv_test_code(kivpch_test)
endfunction()

# Marks target as test code: compiled without optimisation in the sanitizer
# build. Test helper libraries that reuse a test precompiled header need it.
function(kiv_test_code target)
  if(KIV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The Qt precompiled header for a target that uses Qt.
function(kiv_qt_pch target)
  target_precompile_headers(${target} REUSE_FROM kivpch_qt)
endfunction()

# True (in out) when one of the sources, or a header of this tree that one of
# them includes directly, includes a Qt header.
function(kiv_sources_use_qt out)
  set(result OFF)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "<Q[A-Za-z]")
        set(result ON)
        break()
      endif()
      if(line MATCHES "\"([^\"]+\\.h)\"" AND EXISTS ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1})
        file(STRINGS ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1} inner REGEX "^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z]")
        if(inner)
          set(result ON)
          break()
        endif()
      endif()
    endforeach()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# kiv_library(<name> [SHARED|STATIC] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...] [QT])
#   A library of the system. QT: it uses Qt and gets the Qt precompiled header.
function(kiv_library name)
  cmake_parse_arguments(A "SHARED;STATIC;QT" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
  if(A_QT)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
    kiv_qt_pch(${name})
  endif()
endfunction()

# kiv_plugin(<name> SOURCES ... [LIBS ...] [QT])
#   A plug-in loaded by name from the program folder: "<name>.so", no "lib"
#   prefix, only its extern "C" entry points visible.
function(kiv_plugin name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # Only the extern "C" entry points leave a plug-in, not the static libraries inside it.
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  if(KIV_SANITIZE)
    # The sanitizer runtime lives in the executable that loads us.
    target_link_options(${name} PRIVATE -Wl,--allow-shlib-undefined)
  endif()
  if(A_QT)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    kiv_qt_pch(${name})
  endif()
endfunction()

# kiv_test(<name> LABEL <module> SOURCES ... [LIBS ...] [QT] [UNITY] [TIMEOUT s])
#   One GoogleTest program, run by CTest through run-test.sh, which gives it
#   its own HOME, XDG folders and program folder. QT tests run offscreen and
#   get a QApplication from the kivtest_qtmain library; they get the Qt
#   precompiled header only when their sources include Qt headers. UNITY
#   compiles the sources a few at a time in one compiler run: worth it for
#   programs of many small test files whose file-local helpers do not clash.
function(kiv_test name)
  cmake_parse_arguments(A "QT;UNITY" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(A_QT)
    target_link_libraries(${name} PRIVATE ${A_LIBS} kivtest_qtmain GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  # Every test program is compiled position independent like the libraries
  # (Qt asks for it anyway), so one test header serves them all.
  target_compile_options(${name} PRIVATE -fPIC)
  kiv_test_code(${name})
  kiv_sources_use_qt(uses_qt ${A_SOURCES})
  if(uses_qt)
    target_precompile_headers(${name} REUSE_FROM kivpch_qttest)
  else()
    target_precompile_headers(${name} REUSE_FROM kivpch_test)
  endif()
  if(A_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
    # A test fixture in a file's anonymous namespace is file-local as meant;
    # GCC only warns because the unity file includes the test file.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test.sh $<TARGET_FILE:${name}>)
  if(NOT A_LABEL)
    set(A_LABEL misc)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "KIV_BIN_DIR=${KIV_BIN_DIR};KIV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# kiv_bench(<name> SOURCES ... [LIBS ...]): a benchmark program for `./kiv bench`.
function(kiv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KIV_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# Demo programs (executables named *_demo or *-demo) show a window on a screen
# for a person; no test runs them, so `./kiv test` does not build them. Build
# one by name: ninja -C out memview_demo. Called once from the root list after
# every module has been added.
function(kiv_exclude_demos dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "[-_]demo$")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kiv_exclude_demos(${sub})
  endforeach()
endfunction()
