# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the posix
# thread flavour (the win32 flavour of GCC 12 has no std::thread):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DELVER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DELVER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DELVER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DELVER_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DELVER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ctest runs the Windows test programs under wine.
find_program(DELVER_WINE wine)
if(DELVER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DELVER_WINE})
endif()
# delver.exe needs no DLL beside it (libstdc++, libgcc, winpthread).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
