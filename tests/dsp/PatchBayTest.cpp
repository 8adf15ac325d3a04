// The patch bay: what every input jack reads, through cables and normals.

#include "engine/Engine9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace nv::jk9;

struct PatchBay : testing::Test
{
    nv::Engine9 engine;
    std::vector<float> outL, outR;

    void SetUp() override
    {
        engine.prepare (48000.0, 64, 1);
        outL.assign (64, 0.0f);
        outR.assign (64, 0.0f);
    }

    void plug (int src, int dst) { engine.cableSource[dst] = (int8_t) src; }

    void renderSamples (int n)
    {
        while (n > 0)
        {
            const int chunk = std::min (n, 32);
            engine.render (outL.data(), outR.data(), nullptr, nullptr, chunk);
            n -= chunk;
        }
    }
};

TEST (JackTable, RowsAreConsistent)
{
    std::set<std::string> ids;
    for (int j = 0; j < kJackCount; ++j)
    {
        const auto& row = jacks[j];
        SCOPED_TRACE (row.id);
        EXPECT_TRUE (ids.insert (row.id).second);
        EXPECT_EQ (jackIndex (row.id), j);
        EXPECT_TRUE (row.dir == 0 || row.dir == 1);
        if (row.dir == 1)
        {
            EXPECT_EQ (row.normal, -1);
        }
        else if (row.normal >= 0 && row.normal < kJackCount)
        {
            EXPECT_NE (row.normal, j);
        }
        else
        {
            EXPECT_TRUE (row.normal == -1 || (row.normal >= kDroneKeyNormal && row.normal <= kAudioInNormal));
        }
        EXPECT_GT (row.x, 0.0f);
        EXPECT_GT (row.y, 0.0f);
    }
    EXPECT_EQ (ids.size(), 62u);
    EXPECT_EQ (jackIndex ("nope"), -1);
    EXPECT_EQ (jackIndex ("D1_GATE"), -1);
    // Spot checks against the panel: first, a normalled input, the last.
    EXPECT_STREQ (jacks[d1_gate].id, "d1_gate");
    EXPECT_FLOAT_EQ (jacks[d1_gate].x, 12.8f);
    EXPECT_FLOAT_EQ (jacks[vcob_fm].x, 360.9f);
    EXPECT_EQ (jacks[vcob_fm].normal, vcoa_out);
    EXPECT_STREQ (jacks[kb_reset].id, "kb_reset");
    EXPECT_FLOAT_EQ (jacks[kb_reset].y, 234.7f);
}

TEST_F (PatchBay, NormalsWithNoCables)
{
    // Give every jack a distinct voltage, then read each normalled input.
    for (int j = 0; j < kJackCount; ++j)
        engine.jackVolts[j] = 0.25f * (float) (j + 1);
    engine.extIn = 0.3f;
    engine.ember[0].noise = -0.4f;
    engine.ember[1].noise = 0.7f;
    engine.droneKeyHeld[0] = true;
    engine.droneKeyHeld[5] = true;

    const struct
    {
        int input;
        float volts;
    } normals[] = {
        { vcoa_voct, engine.jackVolts[kb_voct] },   { vcob_voct, engine.jackVolts[kb_voct] },
        { vcob_fm, engine.jackVolts[vcoa_out] },    { ega_gate, engine.jackVolts[kb_gatel] },
        { egb_gate, engine.jackVolts[kb_gatel] },   { ega_vca, engine.jackVolts[ega_out] },
        { egb_vca, engine.jackVolts[egb_out] },     { seq_clkin, engine.jackVolts[seq_clkout] },
        { flt_cvr, engine.jackVolts[flt_cvl] },     { pre_in, 1.5f },
        { d3_shin, -2.0f },                         { d6_shin, 3.5f },
        { d1_gate, 10.0f },                         { d2_gate, 0.0f },
        { d3_gate, 0.0f },                          { d4_gate, 0.0f },
        { d5_gate, 0.0f },                          { d6_gate, 10.0f },
    };
    for (const auto& n : normals)
        EXPECT_FLOAT_EQ (engine.readJack (n.input), n.volts) << jacks[n.input].id;

    // Inputs without a normal read 0 V whatever their own slot holds.
    for (int j = 0; j < kJackCount; ++j)
    {
        if (jacks[j].dir == 0 && jacks[j].normal == -1)
        {
            EXPECT_EQ (engine.readJack (j), 0.0f) << jacks[j].id;
        }
    }

    // flt_cvl is written by nothing: with no cables flt_cvr reads 0 V.
    engine.prepare (48000.0, 64, 1);
    EXPECT_EQ (engine.readJack (flt_cvr), 0.0f);
}

TEST_F (PatchBay, NormalsAreNotClamped)
{
    engine.jackVolts[kb_voct] = 20.0f;
    engine.jackVolts[vcoa_out] = -18.0f;
    EXPECT_FLOAT_EQ (engine.readJack (vcoa_voct), 20.0f);
    EXPECT_FLOAT_EQ (engine.readJack (vcob_fm), -18.0f);
}

TEST_F (PatchBay, CableReadsAreClampedAndFinite)
{
    const struct
    {
        float source, read;
    } cases[] = {
        { 20.0f, 15.0f },
        { -20.0f, -15.0f },
        { 15.0f, 15.0f },
        { 7.5f, 7.5f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
    };
    plug (lfoa_out, d1_cvin);
    plug (lfoa_out, flt_cvl); // flt_cvr follows flt_cvl's cable, with the same guard
    for (const auto& c : cases)
    {
        engine.jackVolts[lfoa_out] = c.source;
        EXPECT_EQ (engine.readJack (d1_cvin), c.read) << c.source;
        EXPECT_EQ (engine.readJack (flt_cvr), c.read) << c.source;
    }
}

TEST_F (PatchBay, FilterCvLeftDrivesBothUntilTheRightIsPatched)
{
    engine.jackVolts[lfoa_out] = 6.0f;
    engine.jackVolts[joy_xout] = -3.0f;
    plug (lfoa_out, flt_cvl);
    EXPECT_FLOAT_EQ (engine.readJack (flt_cvl), 6.0f);
    EXPECT_FLOAT_EQ (engine.readJack (flt_cvr), 6.0f);
    plug (joy_xout, flt_cvr);
    EXPECT_FLOAT_EQ (engine.readJack (flt_cvl), 6.0f);
    EXPECT_FLOAT_EQ (engine.readJack (flt_cvr), -3.0f);
}

TEST_F (PatchBay, CableOverridesTheNormal)
{
    engine.droneKeyHeld[0] = true;
    engine.jackVolts[joy_yout] = -7.0f;
    engine.jackVolts[kb_voct] = 2.0f;
    plug (joy_yout, d1_gate);
    plug (joy_yout, vcoa_voct);
    EXPECT_FLOAT_EQ (engine.readJack (d1_gate), -7.0f);
    EXPECT_FLOAT_EQ (engine.readJack (vcoa_voct), -7.0f);
    EXPECT_FLOAT_EQ (engine.readJack (vcob_voct), 2.0f); // its own normal is untouched
}

TEST_F (PatchBay, LaterModulesArriveOneSubStepLate)
{
    // Drone 6 runs after drone 1: its modulator square reaches drone 1's CV
    // (and so its LED) one sub-step after it switched; drone 1's envelope
    // reaches drone 2's CV in the same sub-step.
    engine.panel[nv::d6_rate] = 1.0f;
    engine.panel[nv::d6_x10] = 1.0f; // 300 Hz: 80 sub-steps per half at 48 kHz
    engine.panel[nv::d1_cv] = 1.0f;
    plug (d6_modout, d1_cvin);

    float previousModOut = engine.jackVolts[d6_modout];
    int edges = 0;
    for (int i = 0; i < 2000; ++i)
    {
        renderSamples (1);
        const float expectedLed = previousModOut > 6.0f ? 1.5f : 0.0f; // 12 V x 1: saturated
        ASSERT_EQ (engine.classic[0].led, expectedLed) << "sub-step " << i;
        if (engine.jackVolts[d6_modout] != previousModOut)
            ++edges;
        previousModOut = engine.jackVolts[d6_modout];
    }
    EXPECT_GT (edges, 20);

    // Envelope jacks: drone 1 runs before drone 2, so no delay.
    nv::Engine9 e;
    e.prepare (48000.0, 64, 1);
    e.panel[nv::d1_att] = 0.0f;
    e.panel[nv::d2_cv] = 1.0f;
    e.droneKeyHeld[0] = true;
    e.cableSource[d2_cvin] = (int8_t) d1_env;
    float l[1], r[1];
    for (int i = 0; i < 200; ++i)
    {
        e.render (l, r, nullptr, nullptr, 1);
        const float cvTerm = e.jackVolts[d1_env] * 2.0f - 1.6f;
        ASSERT_NEAR (e.classic[1].led, cvTerm > 0.0f ? std::fmin (cvTerm / 6.0f, 1.5f) : 0.0f, 1.0e-6f);
    }
}

TEST_F (PatchBay, EnvelopeOutIntoDroneCvArrivesOneSubStepLate)
{
    // The envelopes run after the drones: in any sub-step drone 1 reads the
    // voltage ega_out had when the previous sub-step ended.
    engine.panel[nv::d1_cv] = 0.5f;
    plug (ega_out, d1_cvin);
    for (const float volts : { 9.0f, 1.0f, 5.0f })
    {
        engine.jackVolts[ega_out] = volts;
        renderSamples (1);
        const float cvTerm = volts * 0.5f * 2.0f - 1.6f;
        EXPECT_NEAR (engine.classic[0].led, cvTerm > 0.0f ? cvTerm / 6.0f : 0.0f, 1.0e-6f) << volts << " V";
    }
}

TEST_F (PatchBay, UnpatchedSampleAndHoldTakesFreshNoise)
{
    // Drone 6's modulator clocks drone 3's sample and hold; with d3_shin
    // unpatched each sample is 5 x drone 3's noise of the sub-step before.
    engine.panel[nv::d6_rate] = 1.0f;
    engine.panel[nv::d6_x10] = 1.0f;
    plug (d6_modout, d3_shclk);

    std::set<float> held;
    int samples = 0, clockRises = 0;
    float lastClock = engine.jackVolts[d6_modout];
    for (int i = 0; i < 48000; ++i)
    {
        const float noiseBefore = engine.ember[0].noise;
        const bool rise = lastClock <= 1.5f && engine.jackVolts[d6_modout] > 1.5f;
        lastClock = engine.jackVolts[d6_modout];
        renderSamples (1);
        ASSERT_EQ (engine.ember[0].sampled, rise) << "sub-step " << i;
        if (rise)
        {
            ++clockRises;
            ++samples;
            ASSERT_EQ (engine.ember[0].shOut, nv::clampf (5.0f * noiseBefore, -5.0f, 5.0f));
            ASSERT_EQ (engine.jackVolts[d3_shout], engine.ember[0].shOut);
            held.insert (engine.ember[0].shOut);
            ASSERT_TRUE (engine.droneSampleBlink[3]);
            engine.droneSampleBlink[3] = false;
        }
    }
    EXPECT_NEAR (clockRises, 300, 1);
    EXPECT_EQ ((int) held.size(), samples); // a fresh value every time
    EXPECT_FALSE (engine.droneSampleBlink[6]);
}

} // namespace
