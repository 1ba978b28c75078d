# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX-threads variant,
# which has std::thread and std::mutex) and LLVM's resource compiler. Used by the Windows compile
# check only: the framework does not support MinGW for real builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)

# GNU windres hands the definitions to its preprocessor through a shell and splits a quoted value
# with a space in it (the plug-in name), llvm-windres passes them through whole.
find_program(TARNWICK_LLVM_WINDRES NAMES llvm-windres llvm-windres-14
             PATHS /usr/lib/llvm-14/bin NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_RC_COMPILER "${TARNWICK_LLVM_WINDRES}")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
