# Shared helpers for the area libraries, tests and benchmarks.

set(KX_COMMON_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-maybe-uninitialized)
set(KX_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH "Folder of third-party test data")

# kx_add_library(<area> SOURCES ... [DEPENDS ...]) -> static library kx_<area>
function(kx_add_library area)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(kx_${area} STATIC ${A_SOURCES})
  target_include_directories(kx_${area} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(kx_${area} PRIVATE ${KX_COMMON_WARNINGS})
  target_compile_definitions(kx_${area} PUBLIC
    KX_APP_VERSION="${PROJECT_VERSION}")
  target_link_libraries(kx_${area} PUBLIC ${A_DEPENDS})
endfunction()

# kx_add_test(<name> SOURCES ... LIBS ... [MAIN gtest|core|gui] [LABELS ...]) -> GoogleTest executable
# run by CTest, linked with the test doubles (kx_test_doubles). MAIN core/gui give the test a
# QCoreApplication/QApplication (default: plain gtest_main).
function(kx_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT;MAIN;WRAPPER" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KX_COMMON_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} kx_test_doubles)
  if(A_MAIN STREQUAL "core")
    target_link_libraries(${name} PRIVATE kx_testmain GTest::gtest)
  elseif(A_MAIN STREQUAL "gui")
    target_link_libraries(${name} PRIVATE kx_testmain_gui GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KX_TESTDATA_DIR="${KX_TESTDATA_DIR}"
    KX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests"
    KX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(A_WRAPPER)
    # A script that sets the program's surroundings up and runs it; 77 from it skips the test.
    add_test(NAME ${name} COMMAND ${A_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_SERIAL_PORTS=;LC_ALL=C.UTF-8"
    TIMEOUT ${A_TIMEOUT}
    LABELS "${A_LABELS}")
  # Tests that put the simulator on pseudo-terminals run one at a time: the serial layer's lock
  # file for a terminal another program has just let go can still be held when its number comes
  # round again, and the open is then refused.
  if("kx_sim" IN_LIST A_LIBS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK pseudo_terminals)
  endif()
endfunction()

# kx_add_bench(<name> SOURCES ... LIBS ...) -> Google Benchmark program, not part of the test run
function(kx_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KX_COMMON_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, so areas plug in without editing the parent.
macro(kx_add_subfolders)
  file(GLOB _kx_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _kx_children)
  foreach(_kx_child ${_kx_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_kx_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_kx_child}/CMakeLists.txt)
      add_subdirectory(${_kx_child})
    endif()
  endforeach()
endmacro()

# kx_add_area(<area> DEPENDS ... [UI_DEPENDS ...]): every .cpp/.h of the folder goes into kx_<area>,
# except window files (frm*), which go into kx_<area>_ui with QtWidgets.
function(kx_add_area area)
  cmake_parse_arguments(A "" "" "DEPENDS;UI_DEPENDS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_logic)
  set(_ui)
  foreach(f ${_all})
    get_filename_component(n ${f} NAME)
    if(n MATCHES "^frm")
      list(APPEND _ui ${f})
    else()
      list(APPEND _logic ${f})
    endif()
  endforeach()
  kx_add_library(${area} SOURCES ${_logic} DEPENDS ${A_DEPENDS})
  if(_ui)
    add_library(kx_${area}_ui STATIC ${_ui})
    target_include_directories(kx_${area}_ui PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(kx_${area}_ui PRIVATE ${KX_COMMON_WARNINGS})
    target_link_libraries(kx_${area}_ui PUBLIC kx_${area} kx_platform_ui Qt6::Widgets ${A_UI_DEPENDS})
  endif()
endfunction()
