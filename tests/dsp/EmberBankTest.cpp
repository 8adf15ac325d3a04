// Drones 3 and 6 stepped as one two-lane bank give the bits of the voices
// stepped one by one.

#include "engine/EmberVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

struct EmberCase
{
    const char* name;
    float rate;
    float modRate[2], fmAmount[2], divider[2], pitch[2], noiseMix[2];
    bool x10[2], fmOn[2], amOn[2], hiRange[2], hold[2];
    int gatePeriod;  // sub-steps between gate flips (0: always on)
    int clockPeriod; // sub-steps per S&H clock half cycle
    float fmDepth;   // volts of a sine at the FM inputs
};

// Fast and slow modulators (the double phase wraps), FM and AM each on and
// off, the divider at both ends, HOLD, gates that close (release to zero and
// attack again), clock rises that sample out-of-range and NaN inputs, an FM
// input that moves every sub-step and one that holds still (kept step).
const EmberCase kCases[] = {
    { "FmAndAm", 96000.0f, { 0.4f, 1.0f }, { 0.35f, 0.9f }, { 0.3f, 0.0f }, { 0.5f, 0.9f }, { 0.3f, 0.0f },
      { false, true }, { true, true }, { false, true }, { false, true }, { false, false }, 4001, 37, 0.0f },
    { "AudioRateFm", 48000.0f, { 1.0f, 0.1f }, { 1.0f, 0.0f }, { 1.0f, 0.5f }, { 1.0f, 0.0f }, { 1.0f, 0.6f },
      { true, false }, { false, true }, { true, false }, { true, false }, { true, false }, 1777, 5, 7.0f },
    { "FastRate", 192000.0f, { 0.8f, 0.6f }, { 0.5f, 0.2f }, { 0.05f, 0.9f }, { 0.2f, 0.7f }, { 0.0f, 1.0f },
      { true, true }, { true, false }, { true, true }, { false, false }, { false, true }, 0, 101, 2.5f },
};

void expectBankMatchesVoices (const EmberCase& c)
{
    nv::EmberVoice voices[2];
    for (int v = 0; v < 2; ++v)
    {
        auto& voice = voices[v];
        voice.prepare (c.rate, v);
        voice.modRate = c.modRate[v];
        voice.fmAmount = c.fmAmount[v];
        voice.divider = c.divider[v];
        voice.pitch = c.pitch[v];
        voice.noiseMix = c.noiseMix[v];
        voice.x10 = c.x10[v];
        voice.fmOn = c.fmOn[v];
        voice.amOn = c.amOn[v];
        voice.hiRange = c.hiRange[v];
        voice.hold = c.hold[v];
        voice.attack = 0.0f;
        voice.release = 0.0f;
        voice.updateBlock();
    }
    nv::EmberVoice banked[2] = { voices[0], voices[1] };
    nv::EmberBank9 bank;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    int samples = 0, releasedToZero = 0;
    for (int block = 0; block < 40; ++block)
    {
        // Load and store at every block edge, as the engine does per render call.
        bank.load (banked);
        for (int step = 0; step < 1000; ++step)
        {
            const int t = block * 1000 + step;
            const bool gateOn = c.gatePeriod == 0 || (t / c.gatePeriod) % 2 == 0;
            float gate[2], fm[2], shIn[2], shClock[2], want[2], out[2];
            for (int v = 0; v < 2; ++v)
            {
                gate[v] = gateOn ? 10.0f : 0.0f;
                fm[v] = c.fmDepth * std::sin (0.01f * (float) t * (float) (v + 1));
                const int sample = t / c.clockPeriod;
                shIn[v] = sample % 7 == 3 ? nan : 9.0f * std::sin (0.37f * (float) sample) + (float) v;
                shClock[v] = sample % 2 == 0 ? 5.0f : 0.0f;
                want[v] = voices[v].process (gate[v], fm[v], shIn[v], shClock[v]);
                samples += voices[v].sampled ? 1 : 0;
                releasedToZero += voices[v].env == 0.0f ? 1 : 0;
            }
            bank.process (gate, fm, shIn, shClock, out);
            for (int v = 0; v < 2; ++v)
            {
                ASSERT_EQ (bitsOf (out[v]), bitsOf (want[v])) << c.name << " voice " << v << " sub-step " << t;
                ASSERT_EQ (bitsOf (bank.noise[v]), bitsOf (voices[v].noise));
                ASSERT_EQ (bitsOf (bank.modOut[v]), bitsOf (voices[v].modOut));
                ASSERT_EQ (bitsOf (bank.envState[v]), bitsOf (voices[v].env));
                ASSERT_EQ (bitsOf (bank.shOut[v]), bitsOf (voices[v].shOut)) << c.name << " sub-step " << t;
                ASSERT_EQ (bank.sampledMask[v] != 0, voices[v].sampled);
            }
        }
        bank.store (banked);
    }
    // The state handed back is the voices' own.
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_EQ (banked[v].modPhase, voices[v].modPhase) << c.name;
        EXPECT_EQ (bitsOf (banked[v].tonePhase), bitsOf (voices[v].tonePhase)) << c.name;
        EXPECT_EQ (bitsOf (banked[v].modSmooth), bitsOf (voices[v].modSmooth)) << c.name;
        EXPECT_EQ (bitsOf (banked[v].amSmooth), bitsOf (voices[v].amSmooth)) << c.name;
        EXPECT_EQ (bitsOf (banked[v].toneInc), bitsOf (voices[v].toneInc)) << c.name;
        EXPECT_EQ (banked[v].rng, voices[v].rng) << c.name;
        EXPECT_EQ (banked[v].attacking, voices[v].attacking) << c.name;
        EXPECT_EQ (banked[v].clockHigh, voices[v].clockHigh) << c.name;
    }
    // Both voices sampled on every clock rise (one per two half cycles).
    EXPECT_EQ (samples, 2 * ((40000 + 2 * c.clockPeriod - 1) / (2 * c.clockPeriod))) << c.name;
    if (c.gatePeriod != 0 && ! c.hold[0])
    {
        EXPECT_GT (releasedToZero, 0) << c.name; // the release reached zero
    }
}

TEST (EmberBank, SameBitsAsTheVoices)
{
    for (const EmberCase& c : kCases)
        expectBankMatchesVoices (c);
}

} // namespace
