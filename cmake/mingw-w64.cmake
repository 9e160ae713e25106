# Cross-builds qelvaris.exe for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBUILD_TESTING=OFF
# The host's GoogleTest cannot link into a Windows program, hence BUILD_TESTING=OFF.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QELVARIS_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${QELVARIS_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QELVARIS_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QELVARIS_MINGW_PREFIX}-windres)

# Libraries and headers come from the MinGW sysroot only; build-time programs from the
# host.
set(CMAKE_FIND_ROOT_PATH /usr/${QELVARIS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

