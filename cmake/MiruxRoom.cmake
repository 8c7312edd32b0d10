# How a test executable's own sources compile. They merge into units too, in
# larger ones than the libraries: GoogleTest and the room's headers are
# parsed once a unit instead of once a file, and a change to one test file
# rebuilds only its unit (test files keep their helpers' names specific to
# the file for this). The engine code under test keeps the build's
# optimisation; the test code itself is assertions and fixtures, which the
# optimiser and its debug-information tracking made the largest single cost
# of a build, so it compiles unoptimised with full debug information.
function(mirux_test_target target)
  if(MIRUX_JUMBO)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # A merged unit includes each test file like a header, so GCC takes a
    # fixture in an anonymous namespace for one shared across files.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$" AND NOT MIRUX_BENCH)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# One static library per room. Sources are found by glob so a new file needs no
# build edit; files named *Tests.cpp form the room's test executable instead.
#
#   mirux_room(NAME Allocator DEPENDS MiruxThreads ... [LIBS system libs])
#
# The library is called Mirux<NAME>; its tests Mirux<NAME>Tests.

# Registers a GoogleTest executable with CTest twice: each case in a process
# of its own (in parallel), and the whole executable in one process, so that
# a case that passes only alone, or leaves state behind that breaks a later
# one, fails the run too.
#
#   mirux_add_gtests(MiruxFooTests [ENVIRONMENT NAME=VALUE ...])
function(mirux_add_gtests test_exe)
  cmake_parse_arguments(GT "" "" "ENVIRONMENT" ${ARGN})
  set(properties TIMEOUT 300)
  if(GT_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${GT_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${test_exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  add_test(NAME ${test_exe}.Whole COMMAND ${test_exe})
  set_tests_properties(${test_exe}.Whole PROPERTIES TIMEOUT 900)
  if(GT_ENVIRONMENT)
    set_tests_properties(${test_exe}.Whole PROPERTIES ENVIRONMENT "${GT_ENVIRONMENT}")
  endif()
endfunction()

function(mirux_room)
  cmake_parse_arguments(ROOM "" "NAME" "DEPENDS;LIBS;TEST_LIBS" ${ARGN})
  set(lib Mirux${ROOM_NAME})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(sources ${all_sources})
  set(tests ${all_sources})
  list(FILTER sources EXCLUDE REGEX "Tests\\.cpp$")
  list(FILTER tests INCLUDE REGEX "Tests\\.cpp$")

  if(NOT sources)
    # A room that has only headers so far.
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${ROOM_DEPENDS} ${ROOM_LIBS} Threads::Threads)
    return()
  endif()

  add_library(${lib} STATIC ${sources})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${ROOM_DEPENDS} ${ROOM_LIBS} Threads::Threads)
  if(MIRUX_JUMBO)
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  endif()

  if(tests)
    set(test_exe ${lib}Tests)
    add_executable(${test_exe} ${tests})
    target_link_libraries(${test_exe} PRIVATE ${lib} MiruxTestMain GTest::gtest GTest::gmock ${ROOM_TEST_LIBS})
    mirux_test_target(${test_exe})
    # Audio runs on the exact, silent non-real-time output under CTest.
    mirux_add_gtests(${test_exe} ENVIRONMENT MIRUX_AUDIO_OUTPUT=none-nrt)
  endif()
endfunction()
