#include "engine/Dsp9.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST (Helpers, FastExp2MatchesLibraryAcrossItsRange)
{
    double worst = 0.0;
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
    uint32_t s = 1;
    EXPECT_EQ (nv::xorshift32 (s), 270369u);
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
    EXPECT_FLOAT_EQ (nv::triSquare (0.25f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.75f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.25f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.75f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (nv::triSquare (0.25f, 7.0f), 1.0f); // morph clamps
}

} // namespace
