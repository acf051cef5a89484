# Build helpers shared by every module.

# kiv_library(<name> [SHARED|STATIC] SOURCES ... [LIBS ...] [QT])
#   A library of the system. QT adds precompiled Qt Widgets headers.
function(kiv_library name)
  cmake_parse_arguments(A "SHARED;STATIC;QT" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
  if(A_QT)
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
    kiv_qt_pch(${name})
  endif()
endfunction()

# Precompiled Qt headers for Qt-heavy targets (saves most of their compile time).
function(kiv_qt_pch target)
  target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets>)
endfunction()

# kiv_test(<name> LABEL <module> SOURCES ... [LIBS ...] [QT] [TIMEOUT s])
#   One GoogleTest program, run by CTest through run-test.sh, which gives it
#   its own HOME, XDG folders and program folder. QT tests run offscreen and
#   get a QApplication from the kivtest_qtmain library.
function(kiv_test name)
  cmake_parse_arguments(A "QT" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(A_QT)
    target_link_libraries(${name} PRIVATE ${A_LIBS} kivtest_qtmain GTest::gtest GTest::gmock)
    kiv_qt_pch(${name})
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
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
