// The AVX-512 kernel's lane operations: eight doubles per register, in the floating-point step
// of floating_step.h. This file alone is compiled for AVX-512 (AVX-512F is all it uses); it
// includes nothing but the data headers, the sweep template and the intrinsics, so no AVX-512
// code can leak into functions the portable code links.
#include "floating_step.h"
#include "wavefront.h"
#include "wavefront_sweep.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include <cstddef>

namespace {

// The step's latency is about four dependent floating-point operations, some 16 cycles, so it
// takes 12 independent vectors to keep the units busy: a wavefront of 96 passes.
constexpr int vector_count = 12;
constexpr int lanes_per_vector = 8;

// Positions p .. p + 7 of every column's constants, filled at once; a ring of ring_positions,
// each number written twice, at slot p mod ring_positions and ring_positions above it, so that
// the eight positions a vector reads are consecutive wherever the ring wraps.
constexpr std::int64_t ring_positions = 128;

struct position_tables {
  alignas(64) double reciprocal[wavefront_skew][2 * ring_positions];       // fl(1 / 2d)
  alignas(64) double doubled_divisor[wavefront_skew][2 * ring_positions];  // 2d
  alignas(64) double doubled_index[wavefront_skew][2 * ring_positions];    // 2i
};

void store_in_ring(double* ring, std::int64_t position, __m512d eight) {
  const std::uint64_t slot = static_cast<std::uint64_t>(position) % ring_positions;
  _mm512_store_pd(ring + slot, eight);
  _mm512_store_pd(ring + slot + ring_positions, eight);
}

// Position p of column c is index 4p + c: 2i = 8p + 2c, 2d = 2(2i + 1). Below 2^21, so exact,
// and the division rounds correctly, as floating_step.h needs. Index 0 gets 2d = 2: with x = 0
// there, any finite constants give zeros. The padding gets zeros.
void fill_positions(position_tables& tables, std::int64_t p) {
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    if (p < 0) {
      store_in_ring(tables.reciprocal[c], p, _mm512_setzero_pd());
      store_in_ring(tables.doubled_divisor[c], p, _mm512_setzero_pd());
      store_in_ring(tables.doubled_index[c], p, _mm512_setzero_pd());
      continue;
    }
    const __m512d doubled_index =
        _mm512_add_pd(_mm512_set1_pd(static_cast<double>(8 * p + 2 * static_cast<std::int64_t>(c))),
                      _mm512_set_pd(56, 48, 40, 32, 24, 16, 8, 0));
    const __m512d doubled_divisor =
        _mm512_add_pd(_mm512_add_pd(doubled_index, doubled_index), _mm512_set1_pd(2.0));
    store_in_ring(tables.doubled_index[c], p, doubled_index);
    store_in_ring(tables.doubled_divisor[c], p, doubled_divisor);
    store_in_ring(tables.reciprocal[c], p, _mm512_div_pd(_mm512_set1_pd(1.0), doubled_divisor));
  }
}

// Rounds eight doubles down to integers. The masked form with every lane set is the plain
// instruction; GCC 12 warns about the undefined source of the unmasked one.
__m512d floor8(__m512d v) {
  return _mm512_mask_roundscale_pd(v, 0xFF, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// The lane operations of wavefront_sweep.h. An entry is the doubled remainder as a double
// (floating_remainder_entry), so eight lanes' entries are one load.
struct avx512_lanes {
  using vector = __m512d;  // the doubled carry terms
  using tables = position_tables;
  struct row_constants {};  // the constants come by position and column
  static constexpr int width = lanes_per_vector;
  static constexpr int vectors = vector_count;
  static constexpr int fill_width = lanes_per_vector;
  static constexpr std::int64_t ring_positions = ::ring_positions;

  static vector zero_carries() { return _mm512_setzero_pd(); }

  static void fill(tables& t, const std::uint8_t*, std::int64_t p) { fill_positions(t, p); }

  static row_constants row(const tables&, std::int64_t, std::uint64_t) { return {}; }

  // floating_step.h: X = 10^8 A + C; q = floor(X * R); A' = X - q * 2d; C' = q * 2i.
  template <bool>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants) {
    double* const doubled_remainders = reinterpret_cast<double*>(entries);
    const __m512d x = _mm512_fmadd_pd(_mm512_loadu_pd(doubled_remainders),
                                      _mm512_set1_pd(floating_group_base), carry);
    const __m512d quotient = _mm512_mul_pd(x, _mm512_loadu_pd(t.reciprocal[column] + slot));
    const __m512d q = floor8(quotient);
    _mm512_storeu_pd(doubled_remainders,
                     _mm512_fnmadd_pd(q, _mm512_loadu_pd(t.doubled_divisor[column] + slot), x));
    carry = _mm512_mul_pd(q, _mm512_loadu_pd(t.doubled_index[column] + slot));
  }

  // The carry is an integer below 2^50 (floating_step.h), so the conversion is exact.
  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    alignas(64) double eight[lanes_per_vector];
    _mm512_store_pd(eight, carry);
    const auto taken = static_cast<std::uint64_t>(eight[lane]);
    eight[lane] = 0.0;
    carry = _mm512_load_pd(eight);
    return taken;
  }
};

void avx512_sweep(sweep_job& job) {
  wavefront_sweep<avx512_lanes>(job);
}

}  // namespace

const sweep_kernel avx512_kernel{avx512_sweep, avx512_lanes::width* avx512_lanes::vectors,
                                 floating_remainder_entry};

#else

// No AVX-512 on this architecture: the kernel is not built (spigot_kernels.cpp leaves it out).
const sweep_kernel avx512_kernel{nullptr, 0, nullptr};

#endif
