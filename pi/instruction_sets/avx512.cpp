// The AVX-512 kernel's lane operations: eight doubles per register, in the floating-point step
// of sweep/floating_step.h. This file alone is compiled for AVX-512 (AVX-512F is all it uses; on
// x86-64: pi/CMakeLists.txt); it includes nothing but the data headers, the sweep template, the
// proof's static_asserts and the intrinsics, so no AVX-512 code can leak into functions the
// portable code links (tests/unit/instruction_set_symbols.cmake checks that).
#include "testing/instruction_set_hooks.h"

#include "dispatch/processor_family.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

#if defined(QELVARIS_X86_64)

#include <immintrin.h>

#include "sweep/floating_step.h"

#include <cstddef>
#include <type_traits>

namespace {

// The step's latency is about four dependent floating-point operations, some 16 cycles, so it
// takes 12 independent vectors to keep the units busy: a wavefront of 96 passes.
constexpr int vectors = 12;
constexpr int lanes_per_vector = 8;

// What a vector needs besides its entries, read without crossing a cache line: a 64-byte load
// that is not 64-byte aligned touches two lines, which measured a quarter of the kernel's time
// when all its constants came that way. While lane 0 is in row r, the lanes of vector v are at
// positions r + 8v .. r + 8v + 7, a window that slides by one position a row.
// - The reciprocals are kept by window: for every position p in use, the eight reciprocals of
//   positions p .. p + 7 of each column, one aligned vector. A ring of ring_positions windows.
// - 2i and 2d follow from the position (position p of column c is index 4p + c), so they are
//   computed: 2i = 8p + 2c, 2d = 2(2i) + 2, exact integers below 2^21.
constexpr std::int64_t ring_positions = 128;

struct position_tables {
  alignas(64) double reciprocals[wavefront_skew][ring_positions][lanes_per_vector];
};

// fl(1 / 2d) of positions p .. p + 7 in column c, correctly rounded, as sweep/floating_step.h
// needs; zeros in the padding (p < 0), where x = 0. Index 0 (d = 1) gets 1/2: with x = 0 there, any
// finite constant gives zeros.
__m512d reciprocals8(std::int64_t p, std::uint64_t c) {
  if (p < 0) {
    return _mm512_setzero_pd();
  }
  const __m512d doubled_index =
      _mm512_add_pd(_mm512_set1_pd(static_cast<double>(8 * p + 2 * static_cast<std::int64_t>(c))),
                    _mm512_set_pd(56, 48, 40, 32, 24, 16, 8, 0));
  const __m512d doubled_divisor =
      _mm512_add_pd(_mm512_add_pd(doubled_index, doubled_index), _mm512_set1_pd(2.0));
  return _mm512_div_pd(_mm512_set1_pd(1.0), doubled_divisor);
}

// Lanes a .. 7 of `block` followed by lanes 0 .. a - 1 of `above`. The masked form with every
// lane set is the plain instruction; GCC 12 warns about the undefined source of the unmasked one.
template <int a>
__m512i window(__m512i above, __m512i block, std::integral_constant<int, a>) {
  return _mm512_mask_alignr_epi64(block, 0xFF, above, block, a);
}

// The windows starting at positions p .. p + 7 (p a multiple of 8): window p + a holds lanes
// a .. 7 of the block of positions p .. p + 7 and lanes 0 .. a - 1 of the block above it.
void fill_windows(position_tables& tables, std::int64_t p) {
  const std::uint64_t slot = static_cast<std::uint64_t>(p) % ring_positions;
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    const __m512i block = _mm512_castpd_si512(reciprocals8(p, c));
    const __m512i above = _mm512_castpd_si512(reciprocals8(p + 8, c));
    double(&windows)[ring_positions][lanes_per_vector] = tables.reciprocals[c];
    _mm512_store_si512(windows[slot], block);
    _mm512_store_si512(windows[slot + 1], window(above, block, std::integral_constant<int, 1>{}));
    _mm512_store_si512(windows[slot + 2], window(above, block, std::integral_constant<int, 2>{}));
    _mm512_store_si512(windows[slot + 3], window(above, block, std::integral_constant<int, 3>{}));
    _mm512_store_si512(windows[slot + 4], window(above, block, std::integral_constant<int, 4>{}));
    _mm512_store_si512(windows[slot + 5], window(above, block, std::integral_constant<int, 5>{}));
    _mm512_store_si512(windows[slot + 6], window(above, block, std::integral_constant<int, 6>{}));
    _mm512_store_si512(windows[slot + 7], window(above, block, std::integral_constant<int, 7>{}));
  }
}

// Rounds eight doubles down to integers. The masked form with every lane set is the plain
// instruction; GCC 12 warns about the undefined source of the unmasked one.
__m512d floor8(__m512d v) {
  return _mm512_mask_roundscale_pd(v, 0xFF, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// The lane operations of sweep/wavefront_sweep.h. An entry is the doubled remainder as a double
// (floating_remainder_entry), so eight lanes' entries are one load.
struct avx512_lanes {
  using vector = __m512d;  // the doubled carry terms
  using tables = position_tables;
  using row_constants = __m512d;  // 2i of the vector's lanes in column 0: 8p
  static constexpr int lanes_per_vector = ::lanes_per_vector;
  static constexpr int vectors = ::vectors;
  static constexpr int fill_width = lanes_per_vector;
  static constexpr std::int64_t ring_positions = ::ring_positions;

  static vector zero_carries() { return _mm512_setzero_pd(); }

  static void fill(tables& t, const std::uint8_t*, std::int64_t p) { fill_windows(t, p); }

  static row_constants row(const tables&, std::int64_t position, std::uint64_t) {
    return _mm512_add_pd(_mm512_set1_pd(static_cast<double>(8 * position)),
                         _mm512_set_pd(56, 48, 40, 32, 24, 16, 8, 0));
  }

  // sweep/floating_step.h: X = 10^8 A + C; q = floor(X * R); A' = X - q * 2d; C' = q * 2i.
  template <bool>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants doubled_index_in_column_0) {
    double* const doubled_remainders = &entries->floating_doubled_remainder;
    const __m512d doubled_index =
        _mm512_add_pd(doubled_index_in_column_0, _mm512_set1_pd(2.0 * static_cast<double>(column)));
    const __m512d doubled_divisor =
        _mm512_fmadd_pd(doubled_index, _mm512_set1_pd(2.0), _mm512_set1_pd(2.0));
    const __m512d x = _mm512_fmadd_pd(_mm512_loadu_pd(doubled_remainders),
                                      _mm512_set1_pd(static_cast<double>(group_base)), carry);
    const __m512d q =
        floor8(_mm512_mul_pd(x, _mm512_load_pd(t.reciprocals[column][slot % ring_positions])));
    _mm512_storeu_pd(doubled_remainders, _mm512_fnmadd_pd(q, doubled_divisor, x));
    carry = _mm512_mul_pd(q, doubled_index);
  }

  // The carry is an integer below 2^50 (sweep/floating_step.h), so the conversion is exact.
  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    alignas(64) double eight[lanes_per_vector];
    _mm512_store_pd(eight, carry);
    const auto taken = static_cast<std::uint64_t>(eight[lane]);
    eight[lane] = 0.0;
    carry = _mm512_load_pd(eight);
    return taken;
  }
};

void sweep_with_avx512(sweep_job& job) {
  wavefront_sweep<avx512_lanes>(job);
}

}  // namespace

const sweep_variant avx512_sweep{sweep_with_avx512,
                                 avx512_lanes::lanes_per_vector* avx512_lanes::vectors,
                                 floating_remainder_entry};

#else

// Not x86-64: the kernel is not built (dispatch/kernels.cpp leaves it out).
const sweep_variant avx512_sweep{nullptr, 0, nullptr};

#endif

// ---- The test hook (testing/instruction_set_hooks.h), which the program does not call ----

#if defined(QELVARIS_X86_64)

// One vector's step with the tables that a sweep fills for its position, as the sweep runs it.
void avx512_floating_step(std::int64_t position, std::uint64_t column,
                          double (&doubled_remainders)[8], double (&doubled_carries)[8]) {
  position_tables tables;
  const std::int64_t block = position - (position % 8 + 8) % 8;  // the fill's multiple of 8
  fill_windows(tables, block);
  const std::uint64_t slot = ring_slot<ring_positions>(position);
  spigot_entry entries[lanes_per_vector];
  for (int lane = 0; lane < lanes_per_vector; ++lane) {
    entries[lane].floating_doubled_remainder = doubled_remainders[lane];
  }
  __m512d carry = _mm512_loadu_pd(doubled_carries);
  const avx512_lanes::row_constants row = avx512_lanes::row(tables, position, slot);
  if (position >= 1) {
    avx512_lanes::step<false>(carry, entries, tables, column, position, slot, row);
  } else {
    avx512_lanes::step<true>(carry, entries, tables, column, position, slot, row);
  }
  _mm512_storeu_pd(doubled_carries, carry);
  for (int lane = 0; lane < lanes_per_vector; ++lane) {
    doubled_remainders[lane] = entries[lane].floating_doubled_remainder;
  }
}

#else

void avx512_floating_step(std::int64_t, std::uint64_t, double (&)[8], double (&)[8]) {
  // never called here: the kernel is not built
}

#endif
