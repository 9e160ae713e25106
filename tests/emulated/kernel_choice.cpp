// Prints the name of the kernel that pi_decimals picks on this processor. Given the name it
// should pick, it also ends with status 1 and a line on standard error where the two differ.
// The tests run it under qemu-x86_64 as processors of several generations (tests/CMakeLists.txt),
// where a detection that trusts CPUID alone picks a kernel that the emulated processor refuses.
//   kernel_choice [EXPECTED]
#include <cstdio>
#include <string_view>

#include "spigot_kernels.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: kernel_choice [EXPECTED]\n");
    return 2;
  }
  const char* chosen = chosen_kernel_name();
  std::printf("%s\n", chosen);
  if (argc == 2 && std::string_view(chosen) != argv[1]) {
    std::fprintf(stderr, "kernel_choice: pi_decimals picks %s here, not %s\n", chosen, argv[1]);
    return 1;
  }
  return 0;
}
