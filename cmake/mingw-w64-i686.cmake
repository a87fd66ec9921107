# Cross build for 32-bit x86 Windows with Debian's mingw-w64 (the posix thread model: the win32
# one has no std::mutex or std::thread). Tests run under Wine through the emulator command.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUARN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUARN_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUARN_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QUARN_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# Floating point in SSE2 registers, as on x86-64, rather than the x87 unit's wider ones: the
# decoder then rounds to the same PCM as the Linux build (every processor Windows 8 and later
# run on has SSE2). scripts/win32-deps builds FAAD2 with the same flags.
set(QUARN_MINGW_FLOAT_FLAGS "-msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT ${QUARN_MINGW_FLOAT_FLAGS})
set(CMAKE_CXX_FLAGS_INIT ${QUARN_MINGW_FLOAT_FLAGS})

set(CMAKE_FIND_ROOT_PATH /usr/${QUARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine in a private prefix inside the build tree (scripts/wine-session
# creates it and starts the server once per test run).
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all wine)
