#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dispatch/cpu_features.h"
#include "proc_cpuinfo.h"

namespace {

// The bits the detection reads, spelt out again here from the processor manuals (Intel SDM
// volume 2, CPUID; volume 1, 13.3 XCR0) rather than taken from the code under test.
constexpr std::uint32_t osxsave = 1u << 27;
constexpr std::uint32_t avx = 1u << 28;
constexpr std::uint32_t fma = 1u << 12;
constexpr std::uint32_t avx2 = 1u << 5;
constexpr std::uint32_t avx512f = 1u << 16;
constexpr std::uint32_t avx512dq = 1u << 17;
constexpr std::uint32_t avx512vl = 1u << 31;
constexpr std::uint64_t x87_sse_ymm = 0x7;       // XCR0 bits 0 to 2
constexpr std::uint64_t x87_sse_ymm_zmm = 0xe7;  // and bits 5 to 7: opmask, ZMM halves, ZMM16-31
constexpr std::uint64_t with_pkru_and_amx = 0x602e7;  // as Linux sets it on a recent Xeon

constexpr std::uint32_t leaf1_full = osxsave | avx | fma;
constexpr std::uint32_t leaf7_full = avx2 | avx512f | avx512dq | avx512vl;

struct feature_case {
  const char* name;
  x86_feature_words words;
  bool avx2;
  bool fma;
  bool avx512;
};

class FeatureDecision : public testing::TestWithParam<feature_case> {};

// Each row leaves out one thing that an instruction set needs, so a detection that forgets to
// ask for it (above all, one that trusts CPUID leaf 7 without the operating system's XCR0)
// answers yes where the processor would raise an illegal instruction.
TEST_P(FeatureDecision, NeedsTheProcessorAndTheOperatingSystem) {
  const feature_case& c = GetParam();
  const x86_features got = x86_features_from(c.words);
  EXPECT_EQ(got.avx2, c.avx2) << "avx2";
  EXPECT_EQ(got.fma, c.fma) << "fma";
  EXPECT_EQ(got.avx512, c.avx512) << "avx512";
}

INSTANTIATE_TEST_SUITE_P(
    CpuFeatures, FeatureDecision,
    testing::Values(
        feature_case{"Everything", {leaf1_full, leaf7_full, x87_sse_ymm_zmm}, true, true, true},
        feature_case{"EveryBitSet", {~0u, ~0u, ~std::uint64_t{0}}, true, true, true},
        feature_case{
            "LaterXcr0StatesToo", {leaf1_full, leaf7_full, with_pkru_and_amx}, true, true, true},
        feature_case{"Avx2ProcessorAndOs", {leaf1_full, avx2, x87_sse_ymm}, true, true, false},
        feature_case{"NothingAtAll", {0, 0, 0}, false, false, false},
        // qemu-x86_64 -cpu max,-xsave: AVX and AVX2 listed, but no OSXSAVE, so no XCR0 to read.
        feature_case{"NoOsxsave", {avx | fma, avx2, 0}, false, false, false},
        // XCR0 is not to be trusted, even where a value is at hand, without OSXSAVE.
        feature_case{"NoOsxsaveWhateverXcr0Says",
                     {avx | fma, leaf7_full, x87_sse_ymm_zmm},
                     false,
                     false,
                     false},
        feature_case{"NoAvxBit", {osxsave | fma, leaf7_full, x87_sse_ymm_zmm}, false, false, false},
        feature_case{
            "NoAvx2Bit", {leaf1_full, leaf7_full & ~avx2, x87_sse_ymm_zmm}, false, true, false},
        // Sandy Bridge: AVX with its OS state, no AVX2.
        feature_case{"AvxOnly", {osxsave | avx, 0, x87_sse_ymm}, false, false, false},
        // AMD Piledriver: FMA with AVX and its OS state, no AVX2.
        feature_case{"AvxAndFmaOnly", {leaf1_full, 0, x87_sse_ymm}, false, true, false},
        feature_case{
            "Xcr0WithoutYmm", {leaf1_full, leaf7_full, x87_sse_ymm & ~4u}, false, false, false},
        feature_case{
            "Xcr0WithoutSse", {leaf1_full, leaf7_full, x87_sse_ymm & ~2u}, false, false, false},
        feature_case{"Xcr0Empty", {leaf1_full, leaf7_full, 0}, false, false, false},
        // An AVX-512 processor under an operating system that saves only the YMM state (as
        // Linux booted with AVX-512 state turned off, or an older Windows).
        feature_case{
            "Avx512ButXcr0YmmOnly", {leaf1_full, leaf7_full, x87_sse_ymm}, true, true, false},
        feature_case{"Xcr0WithoutOpmask", {leaf1_full, leaf7_full, 0xc7}, true, true, false},
        feature_case{"Xcr0WithoutZmmHigh256", {leaf1_full, leaf7_full, 0xa7}, true, true, false},
        feature_case{"Xcr0WithoutHigh16Zmm", {leaf1_full, leaf7_full, 0x67}, true, true, false},
        feature_case{
            "NoAvx512F", {leaf1_full, leaf7_full & ~avx512f, x87_sse_ymm_zmm}, true, true, false},
        // The AVX-512 kernel uses AVX-512 Foundation alone, as Knights Landing had it.
        feature_case{"Avx512FWithoutDQAndVL",
                     {leaf1_full, leaf7_full & ~(avx512dq | avx512vl), x87_sse_ymm_zmm},
                     true,
                     true,
                     true},
        // FMA is a feature of its own: the AVX-512 kernel's fused multiply-adds are
        // AVX-512F's, so it does not ask for FMA, and FMA does not follow from AVX2.
        feature_case{
            "NoFmaBit", {leaf1_full & ~fma, leaf7_full, x87_sse_ymm_zmm}, true, false, true},
        // AVX-512 is used beside AVX2, so it needs everything that AVX2 needs.
        feature_case{"Avx512WithoutAvx2Bit",
                     {leaf1_full, leaf7_full & ~avx2, x87_sse_ymm_zmm},
                     false,
                     true,
                     false},
        feature_case{
            "Avx512WithoutOsxsave", {avx | fma, leaf7_full, x87_sse_ymm_zmm}, false, false, false}),
    case_name());

struct detection {
  const char* name;
  bool (*detect)();
  // Every one of these /proc/cpuinfo flags is listed exactly where detect() must say yes.
  std::vector<const char*> cpuinfo_flags;
};

class Detection : public testing::TestWithParam<detection> {};

// The dispatch trusts these answers alone: checked on this very processor against Linux's own
// account of it, which lists a feature only where the kernel also saves its registers. A
// detection that never finds a feature would leave the machine on a slower kernel, and one that
// finds it where it is missing would end the program with an illegal instruction.
TEST_P(Detection, AgreesWithProcCpuinfo) {
  const detection& d = GetParam();
  bool all_listed = true;
  for (const char* flag : d.cpuinfo_flags) {
    const std::optional<bool> listed = cpuinfo_lists_flag(flag);
    if (!listed) {
      GTEST_SKIP() << "no /proc/cpuinfo with x86 flags to compare with";
    }
    all_listed = all_listed && *listed;
  }
  EXPECT_EQ(d.detect(), all_listed) << d.name << "() against the flags of /proc/cpuinfo";
}

INSTANTIATE_TEST_SUITE_P(CpuFeatures, Detection,
                         testing::Values(detection{"cpu_has_avx2", cpu_has_avx2, {"avx2"}},
                                         detection{"cpu_has_fma", cpu_has_fma, {"fma"}},
                                         detection{"cpu_has_avx512", cpu_has_avx512, {"avx512f"}}),
                         case_name());

}  // namespace
