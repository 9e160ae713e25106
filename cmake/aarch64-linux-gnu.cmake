# Cross-builds qelvaris for 64-bit ARM Linux with Debian's cross compiler
# (Debian: g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DBUILD_TESTING=OFF
# The host's GoogleTest cannot link into an ARM64 program, hence BUILD_TESTING=OFF. The
# programs run on an x86 host under qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu PROGRAM.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QELVARIS_AARCH64_PREFIX aarch64-linux-gnu CACHE STRING "Target triple of the ARM64 tools")
set(CMAKE_C_COMPILER ${QELVARIS_AARCH64_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QELVARIS_AARCH64_PREFIX}-g++)

# Libraries and headers come from the ARM64 sysroot only; build-time programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QELVARIS_AARCH64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
