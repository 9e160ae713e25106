#pragma once

// The NEON kernel's reciprocals fl(1 / D) of two doubled divisors D = 2(2i + 1) below 2^22,
// computed as its sweep computes them (pi/spigot_neon.cpp): for tools/check_neon_reciprocals,
// which compares them with 1.0 / D at every such D. Built on ARM64 only.
void neon_reciprocals(const double (&doubled_divisors)[2], double (&reciprocals)[2]);
