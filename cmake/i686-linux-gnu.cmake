# 32-bit x86 Linux, built with this machine's GCC for -m32 (on Debian: apt-get install
# g++-12-multilib). The program runs here as it is, and computes with the scalar kernel
# (pi/dispatch/processor_family.h).
# Debian's g++-multilib would also add the link /usr/include/asm, but it conflicts with the
# ARM64 cross compiler; g++-12-multilib does not. Without the link, the kernel headers' asm/
# folder is found here: last, after every other folder, so that nothing else is taken from
# the 64-bit folder (its asm/ headers serve both widths).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
