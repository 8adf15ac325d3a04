// The engine's side of the dual effector: what it hands each effect engine at
// prepare and per render call, and when it resets one.

#include "engine/Engine9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

struct EngineFixture : testing::Test
{
    std::unique_ptr<nv::Engine9> engine = std::make_unique<nv::Engine9>();
    std::vector<float> outL = std::vector<float> (32), outR = std::vector<float> (32);

    void render() { engine->render (outL.data(), outR.data(), nullptr, nullptr, 32); }

    void select (float cartL, float progL, float cartR, float progR)
    {
        engine->panel[nv::fx_cart_l] = cartL;
        engine->panel[nv::fx_prog_l] = progL;
        engine->panel[nv::fx_cart_r] = cartR;
        engine->panel[nv::fx_prog_r] = progR;
    }

    // Marks both sides' program memory: a glide value no Time program touches
    // and a delay-line slot far from where the next block writes.
    void mark()
    {
        for (nv::EffectEngine9* fx : { &engine->fxL, &engine->fxR })
        {
            fx->glide = 123.0f;
            std::fill (fx->delayLine.buffer.begin(), fx->delayLine.buffer.end(), 0.25f);
        }
    }

    static bool marked (const nv::EffectEngine9& fx)
    {
        const size_t far = (size_t) ((fx.delayLine.writeIndex + fx.delayLine.size() / 2) % fx.delayLine.size());
        return fx.glide == 123.0f && fx.delayLine.buffer[far] == 0.25f;
    }

    static bool cleared (const nv::EffectEngine9& fx)
    {
        const size_t far = (size_t) ((fx.delayLine.writeIndex + fx.delayLine.size() / 2) % fx.delayLine.size());
        return fx.glide == 0.0f && fx.delayLine.buffer[far] == 0.0f;
    }
};

TEST_F (EngineFixture, PrepareHandsRatiosAndSmootherCoefficients)
{
    engine->mismatch = 1.0f;
    engine->prepare (48000.0, 32, 1);
    EXPECT_EQ (engine->fxL.xRatio, 1.0f);
    EXPECT_FLOAT_EQ (engine->fxR.xRatio, 1.03f);
    EXPECT_EQ (engine->fxL.sampleRate, 48000.0f);
    EXPECT_EQ (engine->fxL.delayLine.size(), 67200);
    // 1 - e^(-2 pi f / rate): 14000 Hz on the left, 13600 Hz on the right.
    EXPECT_NEAR (engine->fxL.outCoef, 0.8400023f, 1.0e-6f);
    EXPECT_NEAR (engine->fxR.outCoef, 0.8314016f, 1.0e-6f);

    engine->prepare (44100.0, 32, 2);
    EXPECT_NEAR (engine->fxL.outCoef, 0.8639404f, 1.0e-6f);
    EXPECT_NEAR (engine->fxR.outCoef, 0.8559611f, 1.0e-6f);
    EXPECT_EQ (engine->fxR.grainLine.size(), 176400);

    // Every render call sets the right side's ratio again.
    engine->mismatch = 0.5f;
    render();
    EXPECT_FLOAT_EQ (engine->fxR.xRatio, 1.015f);
    EXPECT_EQ (engine->fxL.xRatio, 1.0f);
}

// fx_cart_l = 2.9 truncates to cartridge 2: no change from 2.0, so no reset;
// 3.0 is a change. Moving fx_prog_r from 0 to 1 resets only the right side.
TEST_F (EngineFixture, ProgramCheckTruncatesAndResetsOnlyTheSideThatChanged)
{
    engine->prepare (48000.0, 32, 1);
    select (2.0f, 0.0f, 2.0f, 0.0f);
    render();
    EXPECT_EQ (engine->fxL.cartridge, 2);
    EXPECT_EQ (engine->fxR.program, 0);

    mark();
    engine->panel[nv::fx_cart_l] = 2.9f;
    render();
    EXPECT_EQ (engine->fxL.cartridge, 2);
    EXPECT_TRUE (marked (engine->fxL));
    EXPECT_TRUE (marked (engine->fxR));

    engine->panel[nv::fx_prog_r] = 1.0f;
    render();
    EXPECT_EQ (engine->fxR.program, 1);
    EXPECT_TRUE (cleared (engine->fxR));
    EXPECT_TRUE (marked (engine->fxL));

    mark();
    engine->panel[nv::fx_cart_l] = 3.0f;
    render();
    EXPECT_EQ (engine->fxL.cartridge, 3);
    EXPECT_TRUE (cleared (engine->fxL));
    EXPECT_TRUE (marked (engine->fxR));
}

// The very first render after construction always selects and resets, and a
// re-prepare does not lose the selection.
TEST_F (EngineFixture, FirstRenderSelectsTheProgram)
{
    engine->prepare (48000.0, 32, 1);
    EXPECT_EQ (engine->fxL.cartridge, -1);
    select (7.0f, 2.0f, 12.0f, 1.0f);
    render();
    EXPECT_EQ (engine->fxL.cartridge, 7);
    EXPECT_EQ (engine->fxL.program, 2);
    EXPECT_EQ (engine->fxR.cartridge, 12);
    EXPECT_EQ (engine->fxR.program, 1);
    engine->prepare (48000.0, 32, 1);
    EXPECT_EQ (engine->fxL.cartridge, 7);
    EXPECT_EQ (engine->fxR.program, 1);
}

// Time 3's LFO runs at 7y + 0.5 Hz: after one block at fx_y = 1 the right
// side's phase shows it received y x 1.01 (7.57 Hz against 7.5 Hz).
TEST_F (EngineFixture, RightSideReceivesYTimes1Point01)
{
    engine->prepare (48000.0, 32, 1);
    select (2.0f, 2.0f, 2.0f, 2.0f);
    engine->panel[nv::fx_y] = 1.0f;
    render();
    EXPECT_NEAR (engine->fxL.phaseA, 32.0f * 7.5f / 48000.0f, 1.0e-6f);
    EXPECT_NEAR (engine->fxR.phaseA, 32.0f * (7.0f * 1.01f + 0.5f) / 48000.0f, 1.0e-6f);
}

} // namespace
