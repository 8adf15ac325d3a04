/*
 * Chooses the vector level at static initialisation from whether the CPU reports AVX2.
 * forceSimdLevel9 can lower that choice but never raise it above what the CPU runs.
 */
#include "engine/Simd9.h"

namespace nv
{

SimdLevel9 cpuSimdLevel9()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The static local probes the CPU on the first call only.
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");
    return hasAvx2 ? SimdLevel9::avx2 : SimdLevel9::baseline;
#else
    return SimdLevel9::baseline;
#endif
}

namespace detail
{
bool useAvx2 = cpuSimdLevel9() == SimdLevel9::avx2;
}

SimdLevel9 simdLevel9()
{
    return detail::useAvx2 ? SimdLevel9::avx2 : SimdLevel9::baseline;
}

void forceSimdLevel9 (SimdLevel9 level)
{
    detail::useAvx2 = level == SimdLevel9::avx2 && cpuSimdLevel9() == SimdLevel9::avx2;
}

} // namespace nv
