# The tests of the Windows build: GoogleTest cross-built from Debian's sources, every test
# program run under Wine (the toolchain's emulator) inside one Wine session per test run.
set(QUARN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUARN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  target_compile_options(${lib} PRIVATE -w)
endforeach()

# quarn_add_test gives every Windows test this fixture: the session starts before the first
# test and stops after the last (scripts/wine-session).
add_test(NAME wine-session-start COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session start ${CMAKE_BINARY_DIR})
add_test(NAME wine-session-stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session stop ${CMAKE_BINARY_DIR})
set_tests_properties(wine-session-start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine-session-stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
