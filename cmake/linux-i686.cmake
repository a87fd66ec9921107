# Native 32-bit x86 Linux build (-m32, GCC or clang) against Debian's i386 packages of the
# libraries (scripts/install-deps): the 32-bit code paths that the Windows build runs, under the
# sanitizers and the fuzzer, which the Windows build lacks (CMakePresets.json: i686-sanitizer,
# fuzz-i686).
# Not a cross build: the programs it makes run here, also those the build itself runs.
# SSE2 floating point as in the Windows build, so decoding rounds as on x86-64.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
