# Build helpers shared by every module.
#
# Unity builds: every target compiles its sources a batch at a time in one
# compiler run (KIV_UNITY, on by default), so the Qt, GoogleTest and library
# headers are parsed once per batch instead of once per file. That is what
# keeps a clean build short on a small machine; precompiled headers of the Qt
# umbrella cost more to load than most files spend on the headers they use.
# File-local helpers stay file-local: a source that cannot share a compiler run
# sets SKIP_UNITY_BUILD_INCLUSION.
# In the sanitizer build test code is compiled without optimisation and
# without the undefined-behaviour checks (the code under test keeps its own
# flags and both sanitizers): it compiles in about half the time, a test's own
# statements are not where its time goes, and the faults we look for are in
# the code under test. AddressSanitizer stays on, so a test's own buffers are
# still checked.

# An argument a helper does not know is a mistake in the calling list, not
# something to drop silently.
function(kiv_no_unknown_arguments helper target)
  if(ARGN)
    message(FATAL_ERROR "${helper}(${target}): unknown arguments: ${ARGN}")
  endif()
endfunction()

# Marks target as test code (test programs and their helper libraries).
function(kiv_test_code target)
  if(KIV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# kiv_library(<name> [SHARED|STATIC] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...] [QT])
#   A library of the system. QT: it uses Qt Widgets.
function(kiv_library name)
  cmake_parse_arguments(A "SHARED;STATIC;QT" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  kiv_no_unknown_arguments(kiv_library ${name} ${A_UNPARSED_ARGUMENTS})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
  if(A_QT)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
  endif()
endfunction()

# kiv_plugin(<name> SOURCES ... [LIBS ...] [QT])
#   A plug-in loaded by name from the program folder: "<name>.so", no "lib"
#   prefix, only its extern "C" entry points visible.
function(kiv_plugin name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  kiv_no_unknown_arguments(kiv_plugin ${name} ${A_UNPARSED_ARGUMENTS})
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
  endif()
endfunction()

# kiv_test(<name> LABEL <module> SOURCES ... [LIBS ...] [QT] [TIMEOUT s] [COST s])
#   One GoogleTest program, run by CTest through run-test.sh, which gives it
#   its own HOME, XDG folders and program folder. QT tests run offscreen and
#   get a QApplication from the kivtest_qtmain library. COST: about how many
#   seconds it runs on a small machine, so that a fresh tree (with no timings
#   of its own yet) starts the long programs first.
function(kiv_test name)
  cmake_parse_arguments(A "QT" "LABEL;TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  kiv_no_unknown_arguments(kiv_test ${name} ${A_UNPARSED_ARGUMENTS})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(A_QT)
    target_link_libraries(${name} PRIVATE ${A_LIBS} kivtest_qtmain GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_link_libraries(${name} PRIVATE kivtest_sandbox)
  # Position independent like the libraries (Qt asks for it anyway).
  target_compile_options(${name} PRIVATE -fPIC)
  kiv_test_code(${name})
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test.sh $<TARGET_FILE:${name}>)
  if(NOT A_LABEL)
    set(A_LABEL misc)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(A_COST)
    set_tests_properties(${name} PROPERTIES COST ${A_COST})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "KIV_BIN_DIR=${KIV_BIN_DIR};KIV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# kiv_bench(<name> SOURCES ... [LIBS ...]): a benchmark program for `./kiv bench`.
# With KIV_BENCH on the programs go to bench/ (what `./kiv bench` runs); with
# KIV_BENCH_BUILD on (the test tree) they are built but not run, so a change
# that breaks one is found by `./kiv test`.
function(kiv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  kiv_no_unknown_arguments(kiv_bench ${name} ${A_UNPARSED_ARGUMENTS})
  if(KIV_BENCH)
    set(dir ${CMAKE_BINARY_DIR}/bench)
  elseif(KIV_BENCH_BUILD)
    set(dir ${CMAKE_BINARY_DIR}/bench-built)
  else()
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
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

# kiv_unity_apart(<sources...>): sources compiled on their own in a unity
# build, because file-local helpers of theirs share a name with a neighbour's.
function(kiv_unity_apart)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# kiv_qt_free(<targets...>): programs and libraries that load no Qt library;
# the test qt_free_programs reads their dynamic sections.
function(kiv_qt_free)
  set_property(GLOBAL APPEND PROPERTY KIV_QT_FREE_TARGETS ${ARGN})
endfunction()
