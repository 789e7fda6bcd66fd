# Cross-building the Windows program on Debian with mingw-w64 (packages g++-mingw-w64-x86-64-posix
# and libz-mingw-w64-dev; scripts/deps.sh w32 installs them):
#   cmake -S . -B build-w32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# The posix flavour of the compiler is used for std::thread and std::mutex. The C and C++ run-time
# and winpthreads are linked statically, so the programs import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ASHFX_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ASHFX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ASHFX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ASHFX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ASHFX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static run-time: libgcc, libstdc++ and winpthreads go into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib's static archive, never its DLL (the import library libz.dll.a would be found first).
set(ZLIB_USE_STATIC_LIBS ON)
set(ASHFX_ZLIB_LIBRARY /usr/${ASHFX_MINGW_TRIPLE}/lib/libz.a)

# Programs built for Windows run under Wine on this machine (tests, and try_run checks).
find_program(ASHFX_WINE wine)
if(ASHFX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ASHFX_WINE})
endif()
