#pragma once

// Which vector unit the engine's hot loops use. Every loop has a baseline
// x86-64 (SSE2) form that runs everywhere; where the CPU has AVX2 the same
// source is also compiled for AVX2 and chosen at run time. Both forms do the
// same arithmetic lane by lane (no fused multiply-add, no reordering), so
// they give the same bits.

namespace nv
{

enum class SimdLevel9
{
    baseline, // SSE2, every x86-64
    avx2,
};

// The best level this CPU runs.
SimdLevel9 cpuSimdLevel9();

// The level the hot loops use now: the CPU's best unless forced lower.
SimdLevel9 simdLevel9();

// Makes the hot loops use `level` (never above what the CPU runs); tests use
// it to check the baseline loops on an AVX2 machine. Not for the audio thread.
void forceSimdLevel9 (SimdLevel9 level);

namespace detail
{
extern bool useAvx2; // simdLevel9() == SimdLevel9::avx2, read by the hot loops
}

} // namespace nv
