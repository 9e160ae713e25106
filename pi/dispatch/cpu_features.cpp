#include "dispatch/cpu_features.h"

#include "dispatch/processor_family.h"

#if defined(QELVARIS_X86)
// Only the two instructions that ask the processor differ by compiler; everything that reads their
// answers is shared, so the code that Windows users run is the code tested here. clang-cl defines
// _MSC_VER as well, and takes the first branch.
#if defined(__GNUC__) || defined(__clang__)
#include <cpuid.h>
#elif defined(_MSC_VER)
#include <intrin.h>
#else
#error "no way to ask this compiler for CPUID"
#endif
#endif

namespace {

constexpr std::uint32_t bit(int n) {
  return std::uint32_t{1} << n;
}

// CPUID leaf 1, ECX.
constexpr std::uint32_t leaf1_fma = bit(12);
constexpr std::uint32_t leaf1_osxsave = bit(27);  // XGETBV may be used: the OS manages XCR0
constexpr std::uint32_t leaf1_avx = bit(28);

// CPUID leaf 7, subleaf 0, EBX.
constexpr std::uint32_t leaf7_avx2 = bit(5);
constexpr std::uint32_t leaf7_avx512f = bit(16);

// XCR0: the register states that the operating system saves and restores.
constexpr std::uint64_t xcr0_sse = bit(1);        // XMM registers
constexpr std::uint64_t xcr0_avx = bit(2);        // upper halves of the YMM registers
constexpr std::uint64_t xcr0_opmask = bit(5);     // k0 to k7
constexpr std::uint64_t xcr0_zmm_hi256 = bit(6);  // upper halves of ZMM0 to ZMM15
constexpr std::uint64_t xcr0_hi16_zmm = bit(7);   // ZMM16 to ZMM31

constexpr bool all_set(std::uint64_t word, std::uint64_t bits) {
  return (word & bits) == bits;
}

}  // namespace

x86_features x86_features_from(const x86_feature_words& words) {
  // XCR0 means something only where OSXSAVE says the operating system manages it.
  const bool os_saves_ymm = all_set(words.leaf1_ecx, leaf1_osxsave | leaf1_avx) &&
                            all_set(words.xcr0, xcr0_sse | xcr0_avx);
  const bool avx2 = os_saves_ymm && all_set(words.leaf7_ebx, leaf7_avx2);
  // FMA's instructions are VEX-encoded, on XMM and YMM registers: the YMM state is needed too.
  const bool fma = os_saves_ymm && all_set(words.leaf1_ecx, leaf1_fma);
  const bool avx512 = avx2 && all_set(words.leaf7_ebx, leaf7_avx512f) &&
                      all_set(words.xcr0, xcr0_opmask | xcr0_zmm_hi256 | xcr0_hi16_zmm);
  return {avx2, fma, avx512};
}

#if defined(QELVARIS_X86)

namespace {

struct cpuid_registers {
  std::uint32_t eax;
  std::uint32_t ebx;
  std::uint32_t ecx;
  std::uint32_t edx;
};

#if defined(__GNUC__) || defined(__clang__)

cpuid_registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
  return {eax, ebx, ecx, edx};
}

// The instruction itself rather than the _xgetbv intrinsic, which GCC and Clang allow only in
// code compiled for XSAVE (-mxsave), and this file must run on every x86 processor. It is
// reached only where OSXSAVE is set, as elsewhere it is an illegal instruction.
std::uint64_t xgetbv0() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

#else  // MSVC

cpuid_registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  int registers[4];
  __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
  return {static_cast<std::uint32_t>(registers[0]), static_cast<std::uint32_t>(registers[1]),
          static_cast<std::uint32_t>(registers[2]), static_cast<std::uint32_t>(registers[3])};
}

std::uint64_t xgetbv0() {
  return _xgetbv(0);
}

#endif

}  // namespace

x86_feature_words read_x86_feature_words() {
  x86_feature_words words{};
  const std::uint32_t highest_leaf = cpuid(0, 0).eax;
  words.leaf1_ecx = cpuid(1, 0).ecx;
  if (highest_leaf >= 7) {
    words.leaf7_ebx = cpuid(7, 0).ebx;
  }
  if (all_set(words.leaf1_ecx, leaf1_osxsave)) {
    words.xcr0 = xgetbv0();
  }
  return words;
}

namespace {

// Read once: neither the processor nor the operating system's consent changes during a run.
x86_features this_processors_features() {
  static const x86_features features = x86_features_from(read_x86_feature_words());
  return features;
}

}  // namespace

bool cpu_has_avx2() {
  return this_processors_features().avx2;
}

bool cpu_has_fma() {
  return this_processors_features().fma;
}

bool cpu_has_avx512() {
  return this_processors_features().avx512;
}

#else

x86_feature_words read_x86_feature_words() {
  return {0, 0, 0};
}

bool cpu_has_avx2() {
  return false;
}

bool cpu_has_fma() {
  return false;
}

bool cpu_has_avx512() {
  return false;
}

#endif
