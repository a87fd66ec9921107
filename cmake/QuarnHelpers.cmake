include(GoogleTest)

# quarn_add_test(NAME name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
# Tests see QUARN_BUILD_DIR (where the binaries are; BUILD_DIR names it differently, e.g. as a
# Wine path) and QUARN_SOURCE_DIR as compile definitions. In the native build every case is a
# test of its own (listed by the executable when ctest starts), so that ctest -j spreads them;
# under Wine, where listing would start Wine before its session, an executable is one test, or
# with SHARDS n the n tests <name>.shard<k> that each run every n-th case (GoogleTest's own
# sharding), for the long ones. WINE_FILTER is a GoogleTest filter for the run under Wine (the
# cases that cannot hold there left out, with the reason beside the call). COST, for executables
# whose cases take seconds, makes ctest start them first in a tree it has no timings of yet (a
# fresh clone), so that they do not run on alone at the end.
function(quarn_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;BUILD_DIR;SHARDS;WINE_FILTER;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_BUILD_DIR)
    set(T_BUILD_DIR ${CMAKE_BINARY_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    QUARN_BUILD_DIR="${T_BUILD_DIR}" QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(environment "QUARN_BUILD_DIR=${CMAKE_BINARY_DIR};QUARN_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  if(WIN32)
    # Under Wine, inside the session of cmake/WindowsTests.cmake, with temporary folders the
    # Linux side (the oracles) can name too.
    list(APPEND environment QUARN_TEST_TMP=${CMAKE_BINARY_DIR}/tests/tmp)
    if(T_WINE_FILTER)
      list(APPEND environment GTEST_FILTER=${T_WINE_FILTER})
    endif()
    set(tests ${T_NAME})
    if(T_SHARDS)
      set(tests)
      math(EXPR last "${T_SHARDS} - 1")
      foreach(k RANGE ${last})
        add_test(NAME ${T_NAME}.shard${k} COMMAND ${T_NAME})
        set_tests_properties(${T_NAME}.shard${k} PROPERTIES ENVIRONMENT
          "${environment};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${k}")
        list(APPEND tests ${T_NAME}.shard${k})
      endforeach()
    else()
      add_test(NAME ${T_NAME} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT} COST ${T_COST} FIXTURES_REQUIRED wine)
    if(T_LABELS)
      set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
    endif()
    foreach(t ${tests})
      quarn_after_wine_desktop(${t})
    endforeach()
    set_property(GLOBAL PROPERTY quarn_wine_tests_${T_NAME} ${tests})
    return()
  endif()
  # Named <executable>.<suite>.<case>: ctest -R '^mp4_tests[.]' runs one executable's cases. A
  # parameter case keeps the name its suite gives it (or its index), not its value's bytes.
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX ${T_NAME}. NO_PRETTY_VALUES
    TEST_LIST ${T_NAME}_cases)
  # The cases' properties, set after the list is read: values that are lists do not pass
  # through gtest_discover_tests' PROPERTIES.
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
  file(WRITE ${properties_file}
    "set_tests_properties(\${${T_NAME}_cases} PROPERTIES TIMEOUT ${T_TIMEOUT} COST ${T_COST}\n"
    "  ENVIRONMENT [==[${environment}]==] LABELS [==[${T_LABELS}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# quarn_no_undefined(target ...): a shared library or module must resolve every symbol when it
# is linked. Not in the fuzz build, whose sanitizer runtimes only the executables carry.
function(quarn_no_undefined)
  if(NOT QUARN_FUZZ)
    foreach(target ${ARGN})
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endforeach()
  endif()
endfunction()

# quarn_hide_symbols(target ...): code that goes into aac.so keeps its symbols to itself, so
# that the plug-in exports its entry points and nothing else.
function(quarn_hide_symbols)
  set_target_properties(${ARGN} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# quarn_wine_environment(name entry ...): more environment for every test of the executable
# `name` under Wine (each of its shards).
function(quarn_wine_environment name)
  get_property(tests GLOBAL PROPERTY quarn_wine_tests_${name})
  foreach(t ${tests})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT ${ARGN})
  endforeach()
endfunction()

# quarn_after_wine_desktop(test): a Windows test waits until the GUI tests' desktop is set up,
# since that restarts the Wine session's server (scripts/wine-desktop).
function(quarn_after_wine_desktop name)
  set_property(TEST ${name} APPEND PROPERTY DEPENDS wine-desktop-start)
endfunction()

# quarn_split_debug(target ...): the binary a user gets is stripped; its debug information goes
# to <file>.debug beside it, which the binary names (a GNU debug link) for the debugger.
function(quarn_split_debug)
  foreach(target ${ARGN})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
        $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endforeach()
endfunction()
