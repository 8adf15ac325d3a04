/*
 * Checks the math and noise helpers of Dsp9.h against the standard library, and the lane clamp of
 * Lanes9.h against the scalar clampf bit for bit. The approximation tests sweep a range and keep
 * the worst error. The clamp test runs each value of one table against each bound pair, at four
 * lanes always and at eight lanes only when the CPU reports AVX2.
 */
#include "engine/Dsp9.h"
#include "engine/Lanes9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{

TEST (Helpers, FastExp2MatchesLibraryAcrossItsRange)
{
    double worst = 0.0;
    // The step is 2^-9, so every x from -126 upward is exact in a float and the sweep never
    // drifts.
    for (float x = -126.0f; x <= 126.0f; x += 0.001953125f)
    {
        const double exact = std::exp2 ((double) x);
        worst = std::max (worst, std::fabs (nv::fastExp2 (x) - exact) / exact);
    }
    EXPECT_LT (worst, 3.0e-7);
}

TEST (Helpers, FastExp2ClampsOutsideItsRange)
{
    EXPECT_FLOAT_EQ (nv::fastExp2 (500.0f), nv::fastExp2 (126.0f));
    EXPECT_FLOAT_EQ (nv::fastExp2 (-500.0f), nv::fastExp2 (-126.0f));
    EXPECT_NEAR (nv::fastExp2 (0.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (nv::fastExp2 (10.0f), 1024.0f, 1024.0f * 3.0e-7f);
}

TEST (Helpers, FastTanhMatchesLibrary)
{
    double worstRelative = 0.0, worstAbsolute = 0.0;
    for (float x = -8.0f; x <= 8.0f; x += 0.0005f)
    {
        const double exact = std::tanh ((double) x);
        const double err = std::fabs (nv::fastTanh (x) - exact);
        worstAbsolute = std::max (worstAbsolute, err);
        // Near zero tanh itself approaches zero, so the relative error is taken only away from it
        // to keep the division meaningful.
        if (std::fabs (x) > 1.0e-3f)
            worstRelative = std::max (worstRelative, err / std::fabs (exact));
    }
    // The clamp at 4.97 leaves tanh's last 1e-4 to the approximant's own value.
    EXPECT_LT (worstAbsolute, 2.0e-4);
    EXPECT_LT (worstRelative, 2.0e-4);
    EXPECT_LE (std::fabs (nv::fastTanh (100.0f)), 1.0f);
}

TEST (Helpers, XorshiftNoiseRangesAndSequence)
{
    // Seed 1 pins the generator's exact first output, so any change to its arithmetic fails here.
    uint32_t s = 1;
    EXPECT_EQ (nv::xorshift32 (s), 270369u);
    // Two generators start from one seed, one per noise form; each is advanced through its
    // reference, so the loop draws 100000 values of each.
    uint32_t a = 0x2545F491u, b = a;
    for (int i = 0; i < 100000; ++i)
    {
        const float bi = nv::bipolarNoise (a);
        const float uni = nv::unipolarNoise (b);
        ASSERT_GE (bi, -1.0f);
        ASSERT_LT (bi, 1.0f);
        ASSERT_GE (uni, 0.0f);
        ASSERT_LT (uni, 1.0f);
    }
}

TEST (Helpers, TriSquareMorphs)
{
    // Morph 0 is a triangle, equal at phases 0.25 and 0.75; morph 1 is a square, high in the first
    // half and low in the second.
    EXPECT_FLOAT_EQ (nv::triSquare (0.25f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.75f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.25f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.75f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.25f, 7.0f), 1.0f); // morph clamps
}

} // namespace

// The min/max clamp of the float lanes gives clampf's bits for every kind of
// value, at both vector widths: NaN stays NaN, -0 stays -0 against a 0 bound,
// values on a bound and past it, infinities. (Eight lanes run in AVX code
// only, as in the engine.)
const float kClampValues[] = { std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, 0.45f, 0.4500001f, 0.4499999f,
                               -1.0e-30f, 1.0e-42f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.2f, -7.0f, 126.0f, -126.5f, 1.0f, -0.0f };
const float kClampBounds[][2] = { { 0.0f, 0.45f }, { -0.0f, 1.0f }, { -126.0f, 126.0f } };

// memcpy reads the float's bits as an integer without breaking aliasing rules.
static uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// The target attribute lets this one function use AVX2 instructions; it is called only after the
// runtime check below.
[[gnu::target ("avx2")]] static void clampEightLanes (const float* in, float lo, float hi, float* out)
{
    nv::lanes::Float8 v;
    nv::lanes::load (in, v);
    nv::lanes::clampMinMax (v, lo, hi);
    nv::lanes::store (out, v);
}

TEST (Helpers, LaneMinMaxClampGivesClampfBits)
{
    // Sixteen values make two whole chunks of eight, so no lane reads past the table.
    static_assert (std::size (kClampValues) % 8 == 0);
    const bool avx2 = __builtin_cpu_supports ("avx2");
    for (const auto& bound : kClampBounds)
        for (size_t at = 0; at < std::size (kClampValues); at += 8)
        {
            const float* in = kClampValues + at;
            float four[8], eight[8];
            for (int half = 0; half < 2; ++half)
            {
                nv::lanes::Float4 v;
                nv::lanes::load (in + 4 * half, v);
                nv::lanes::clampMinMax (v, bound[0], bound[1]);
                nv::lanes::store (four + 4 * half, v);
            }
            if (avx2)
                clampEightLanes (in, bound[0], bound[1], eight);
            for (int k = 0; k < 8; ++k)
            {
                // Bits are compared, not values, because NaN never equals itself and -0 equals 0
                // under ==.
                const uint32_t want = bitsOf (nv::clampf (in[k], bound[0], bound[1]));
                EXPECT_EQ (bitsOf (four[k]), want) << "value " << in[k] << " bounds " << bound[0] << ", " << bound[1];
                if (avx2)
                {
                    EXPECT_EQ (bitsOf (eight[k]), want) << "value " << in[k] << " bounds " << bound[0] << ", " << bound[1];
                }
            }
        }
}
