# Helpers shared by every folder of the tree.
#
# vc_library(<name> [DEPS <targets>...])
#   One static library per folder, from the .cpp files of that folder. A folder
#   without sources yet gives an interface library, so dependents can name it.
#   The folder itself is the library's public include directory.
#
# vc_test(<name> [LIBS <targets>...] [DIR <folder>])
#   One GoogleTest program from the .cpp files of the calling folder (or DIR),
#   registered with CTest as one test.
#
# vc_program(<name> SOURCES <files>... [LIBS <targets>...])
#   A program built into build/bin/.

function(vc_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    target_compile_options(${name} PRIVATE ${VC_WARNINGS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

function(vc_test name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${VC_WARNINGS})
  target_compile_definitions(${name} PRIVATE
      VC_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      VC_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus"
      VC_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp/${name}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp/${name}/config ${CMAKE_BINARY_DIR}/test-tmp/${name}/data)
  set_tests_properties(${name} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-tmp/${name}/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-tmp/${name}/data;VC_NONINTERACTIVE=1")
endfunction()

function(vc_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_compile_options(${name} PRIVATE ${VC_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
