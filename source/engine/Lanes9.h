#pragma once

// Float lanes for the engine's hot loops, in GCC's vector extension: four
// lanes fill an SSE register (every x86-64), eight an AVX register (the AVX2
// loops, engine/Simd9.h). Each operation is the plain IEEE operation lane by
// lane, so a loop over lanes gives the same bits as the scalar code it
// replaces. Vectors travel by reference: passing eight-lane values by value
// would tie the helpers to an ABI that baseline code does not have.

#include <cstdint>
#include <cstring>

namespace nv::lanes
{

typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));
typedef uint32_t UInt4 __attribute__ ((vector_size (16))); // wraps cleanly, like uint32_t
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int32_t Int8 __attribute__ ((vector_size (32)));

// The float and integer vectors of N lanes.
template <int N> struct Lanes;
template <> struct Lanes<4>
{
    using F = Float4;
    using I = Int4;
};
template <> struct Lanes<8>
{
    using F = Float8;
    using I = Int8;
};

template <typename F> [[gnu::always_inline]] inline void load (const float* p, F& v)
{
    std::memcpy (&v, p, sizeof v);
}

template <typename F> [[gnu::always_inline]] inline void store (float* p, const F& v)
{
    std::memcpy (p, &v, sizeof v);
}

// Lanes picked from a (indices 0-3) and b (4-7), in the order given.
template <int i0, int i1, int i2, int i3>
[[gnu::always_inline]] inline Float4 shuffle (const Float4& a, const Float4& b)
{
    return __builtin_shufflevector (a, b, i0, i1, i2, i3);
}

// out = mask ? a : b, lane by lane (mask lanes are all ones or all zeros,
// as comparisons give them).
template <typename F, typename I>
[[gnu::always_inline]] inline void select (const I& mask, const F& a, const F& b, F& out)
{
    out = (F) (((I) a & mask) | ((I) b & ~mask));
}

// clampf lane by lane: x < lo ? lo : (x > hi ? hi : x); NaN stays NaN.
template <typename F, typename I> [[gnu::always_inline]] inline void clamp (F& x, float lo, float hi)
{
    const F low = F{} + lo, high = F{} + hi;
    F upper;
    select<F, I> (x > hi, high, x, upper);
    select<F, I> (x < lo, low, upper, x);
}

// clamp in two instructions, x86's minps and maxps: min (hi, x) is
// hi < x ? hi : x and max (lo, m) is lo > m ? lo : m (the second operand wins
// on NaN or equality), which is clamp's arithmetic bit for bit: NaN stays
// NaN, -0 stays -0 against a 0 bound, hi is applied before lo. The empty asm
// hides the bounds' values from the compiler, which would otherwise turn ?:
// against constant bounds back into compare-and-blend. Eight lanes in AVX
// functions only.
template <typename F> [[gnu::always_inline]] inline void clampMinMax (F& x, float lo, float hi)
{
    F low = lo - F{}, high = hi - F{}; // lo - +0 is lo even for -0 (+0 + -0 would be +0)
#if defined(__GNUC__) && ! defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
    asm ("" : "+x"(low), "+x"(high)); // (clang keeps min/max as written and rejects this operand outside AVX functions)
#endif
    const F upper = high < x ? high : x;
    x = low > upper ? low : upper;
}

// fastExp2 lane by lane (Dsp9.h), NaN passed through. kMinMax clamps with
// minps/maxps (clampMinMax: the same bits, NaN included; AVX functions only).
template <typename F, typename I, bool kMinMax = false>
[[gnu::always_inline]] inline void fastExp2 (const F& x, F& out)
{
    F v = x;
    if constexpr (kMinMax)
        clampMinMax<F> (v, -126.0f, 126.0f);
    else
        clamp<F, I> (v, -126.0f, 126.0f);
    select<F, I> (v == v, v, F{}, v); // a NaN lane computes 2^0 and is replaced below
    I i = __builtin_convertvector(v, I);
    i += (I) (__builtin_convertvector(i, F) > v); // floor: minus one where truncation went up
    const F f = v - __builtin_convertvector(i, F);
    const F scale = (F) ((i + 127) << 23);
    const F p =
        ((((0.00189439f * f + 0.00894063f) * f + 0.05587644f) * f + 0.24013177f) * f + 0.6931568f) * f + 0.99999976f;
    const F result = scale * p;
    select<F, I> (x == x, result, x, out);
}

// fastTanh lane by lane (Dsp9.h).
template <typename F, typename I> [[gnu::always_inline]] inline void fastTanh (const F& x, F& out)
{
    F v = x;
    clamp<F, I> (v, -4.97f, 4.97f);
    const F v2 = v * v;
    const F v4 = v2 * v2;
    const F v6 = v4 * v2;
    out = v * (v6 + 378.0f * v4 + 17325.0f * v2 + 135135.0f) / (28.0f * v6 + 3150.0f * v4 + 62370.0f * v2 + 135135.0f);
}

} // namespace nv::lanes
