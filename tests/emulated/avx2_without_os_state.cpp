// Ends with status 0 where CPUID lists AVX2 while the operating system keeps no AVX state
// (OSXSAVE clear), and with status 1 and a line on standard error otherwise. It checks the
// premise of the noxsave tests (tests/CMakeLists.txt): should a later qemu hide AVX2 from
// `-cpu max,-xsave` as well, a detection that trusts CPUID alone would pass there unnoticed.
#include <cstdint>
#include <cstdio>

#include "cpu_features.h"

int main() {
  constexpr std::uint32_t osxsave = 1u << 27;  // CPUID leaf 1, ECX
  constexpr std::uint32_t avx2 = 1u << 5;      // CPUID leaf 7, EBX
  const x86_feature_words words = read_x86_feature_words();
  const bool listed = (words.leaf7_ebx & avx2) != 0;
  const bool os_state = (words.leaf1_ecx & osxsave) != 0;
  if (listed && !os_state) {
    return 0;
  }
  std::fprintf(stderr, "avx2_without_os_state: CPUID %s AVX2, OSXSAVE is %s\n",
               listed ? "lists" : "does not list", os_state ? "set" : "clear");
  return 1;
}
