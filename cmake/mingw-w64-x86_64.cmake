# Cross-builds the Windows program (64-bit) with Debian's MinGW-w64 on Linux:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# or the `windows` preset. Test programs run under wine (scripts/wine-run).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: the win32 one has no std::thread, std::mutex or
# std::condition_variable.
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (libstdc++, libgcc, winpthread): a program imports only
# system DLLs and runs from any folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs, and anything else the build runs, go through wine in a
# prefix of the build's own.
get_filename_component(_wine_run ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine_run} --prefix ${CMAKE_BINARY_DIR}/wine)
