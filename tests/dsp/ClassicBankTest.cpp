// The four classic drones stepped as one bank give the bits of the voices
// stepped one by one, on the baseline and the AVX2 loops.

#include "engine/ClassicBank9.h"
#include "engine/ClassicVoice.h"
#include "engine/Simd9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

struct BankCase
{
    const char* name;
    float rate;
    float volt[4];
    float cvAmount[4];
    int modMask[4];  // bit i: MOD on oscillator i
    int muteMask[4]; // bit i: MUTE on oscillator i
    bool hold[4];
    float shadow[4];
    int gatePeriod;       // sub-steps between gate flips (0: always on)
    uint32_t counter[4]; // drift schedulers at the start (0 if not given)
    float tune = -1.0f;  // every TUNE knob at this value; negative: a spread per voice
    float startSag[4] {}; // supply sag at the start
    bool collapses = false; // the supply must fall to h <= 1.5, where the threshold ratio takes its floor
};

// Sagging supplies (VOLT past 0.5, up to the clamp of the threshold ratio),
// MOD oscillators in a moving light, mutes, HOLD and gates that open and
// close, so that every branch the bank selects among is taken.
const BankCase kCases[] = {
    { "SaggingSupplies", 96000.0f, { 0.55f, 0.7f, 0.95f, 1.0f }, { 0.5f, 0.9f, 0.2f, 1.0f },
      { 0, 0b00101, 0b11111, 0b00010 }, { 0, 0b01000, 0, 0b10001 }, { false, false, true, false },
      { 0.0f, 0.3f, 0.7f, 1.0f }, 0, {} },
    { "GatesAndRelease", 48000.0f, { 0.15f, 0.5f, 0.8f, 1.0f }, { 1.0f, 0.0f, 0.6f, 0.4f },
      { 0b11111, 0, 0b00100, 0b01001 }, { 0, 0, 0b00110, 0 }, { false, true, false, false },
      { 0.2f, 0.0f, 0.0f, 0.5f }, 3001, {} },
    { "FastRate", 192000.0f, { 1.0f, 0.9f, 0.6f, 0.0f }, { 0.7f, 0.7f, 0.0f, 1.0f },
      { 0b10000, 0b11111, 0, 0b00011 }, { 0b11111, 0, 0, 0 }, { false, false, false, true },
      { 0.9f, 0.1f, 0.4f, 0.0f }, 977, {} },
    // Drift clocks apart, one about to wrap past 2^32: each lane draws at its
    // own moments, and the bank must not skip any of them.
    { "StaggeredDriftClocks", 48000.0f, { 0.3f, 0.6f, 0.45f, 0.9f }, { 0.2f, 0.5f, 0.8f, 0.0f },
      { 0b00001, 0, 0b10100, 0 }, { 0, 0b00010, 0, 0 }, { false, false, false, false },
      { 0.1f, 0.2f, 0.3f, 0.4f }, 0, { 0u, 123u, 4294967290u, 383u } },
    // VOLT 1, every TUNE at the top, the highest oversampled rate and supplies
    // that start sagged: h = 9.6 - 2.6 sag falls to 1.5 and below, where the
    // ratio (h - 9) / (h - 1.5) would flip to its 0.9 clamp and lock a shrill
    // pitch; the floor keeps it at 0.02.
    { "CollapsedSupplies", 192000.0f, { 1.0f, 1.0f, 1.0f, 1.0f }, { 0.0f, 0.5f, 0.0f, 1.0f },
      { 0, 0, 0b11111, 0 }, { 0, 0, 0, 0b00100 }, { false, false, false, true },
      { 0.0f, 0.0f, 0.5f, 0.0f }, 0, {}, 1.0f, { 4.0f, 8.0f, 40.0f, 3.2f }, true },
};

void setUpVoices (const BankCase& c, nv::ClassicVoice (&voices)[4])
{
    for (int v = 0; v < 4; ++v)
    {
        auto& voice = voices[v];
        voice.prepare (c.rate, v);
        voice.volt = c.volt[v];
        voice.cvAmount = c.cvAmount[v];
        voice.hold = c.hold[v];
        voice.drift = 1.0f;
        voice.counter = c.counter[v];
        voice.attack = 0.1f + 0.2f * (float) v;
        voice.release = 0.1f * (float) v; // voice 0 releases to silence within a gate period
        for (int i = 0; i < 5; ++i)
        {
            voice.tune[i] = c.tune >= 0.0f ? c.tune : 0.15f * (float) (i + v);
            voice.mod[i] = (c.modMask[v] >> i & 1) != 0;
            voice.mute[i] = (c.muteMask[v] >> i & 1) != 0;
        }
        voice.updateBlock();
        voice.sag = c.startSag[v];
    }
}

void expectBankMatchesVoices (const BankCase& c)
{
    nv::ClassicVoice voices[4];
    setUpVoices (c, voices);
    nv::ClassicVoice banked[4];
    for (int v = 0; v < 4; ++v)
        banked[v] = voices[v];

    auto bank = std::make_unique<nv::ClassicBank9>();
    bank->load (banked);

    const int steps = (int) (c.rate * 0.25f);
    bool clampedWhileSagging = false;
    int collapsedVoices = 0; // bit v: voice v's supply reached h <= 1.5
    for (int s = 0; s < steps; ++s)
    {
        const bool gateOpen = c.gatePeriod == 0 || (s / c.gatePeriod) % 2 == 0;
        float gate[4], cv[4], out[4];
        for (int v = 0; v < 4; ++v)
        {
            gate[v] = gateOpen ? 10.0f : 0.0f;
            cv[v] = 5.0f + 5.0f * std::sin (0.0007f * (float) (s * (v + 1))); // the LED and the light move
        }
        bank->process (gate, cv, 0.4f, c.shadow, out);
        for (int v = 0; v < 4; ++v)
        {
            const float previousH = voices[v].supplyH;
            const float expected = voices[v].process (gate[v], cv[v], 0.4f, c.shadow[v]);
            ASSERT_EQ (bitsOf (expected), bitsOf (out[v])) << c.name << " voice " << v << " step " << s;
            ASSERT_EQ (bitsOf (voices[v].env), bitsOf (bank->envState[v])) << c.name << " voice " << v << " step " << s;
            clampedWhileSagging |= voices[v].supplyK == 0.02f && voices[v].supplyH != previousH;
            if (voices[v].supplyH <= 1.5f)
                collapsedVoices |= 1 << v;
        }
    }

    bank->store (banked);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (bitsOf (voices[v].light), bitsOf (banked[v].light)) << c.name << " voice " << v;
        EXPECT_EQ (bitsOf (voices[v].led), bitsOf (banked[v].led)) << c.name << " voice " << v;
        EXPECT_EQ (voices[v].attacking, banked[v].attacking) << c.name << " voice " << v;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (bitsOf (voices[v].phase[i]), bitsOf (banked[v].phase[i])) << c.name << " voice " << v;
            EXPECT_EQ (voices[v].wrapped[i], banked[v].wrapped[i]) << c.name << " voice " << v;
        }
    }
    if (c.collapses)
    {
        EXPECT_EQ (collapsedVoices, 0b1111) << c.name << ": every supply must reach h <= 1.5";
        for (int v = 0; v < 4; ++v)
            EXPECT_LT (voices[v].sag, 3.0f) << c.name << " voice " << v << ": the supply recovers";
    }
    // A supply at the floor of the threshold ratio keeps moving with the sag.
    if (c.volt[3] == 1.0f || c.volt[0] == 1.0f)
    {
        EXPECT_TRUE (clampedWhileSagging) << c.name;
    }
}

TEST (ClassicBank, SameBitsAsTheVoicesOnEverySimdLevel)
{
    const nv::SimdLevel9 native = nv::simdLevel9();
    for (const nv::SimdLevel9 level : { nv::SimdLevel9::baseline, native })
    {
        nv::forceSimdLevel9 (level);
        for (const BankCase& c : kCases)
            expectBankMatchesVoices (c);
    }
    nv::forceSimdLevel9 (native);
}

// Voices whose envelope stays closed rest: every subset of the four, on
// both loops, single sub-steps and runs of them. The sounding voices keep
// every bit of the bank in which nobody rests (output, envelope, phases);
// the resting ones give 0 and keep their phases, drift values and sag, while
// their light, LED and envelope run on.
TEST (ClassicBank, RestingVoicesStandStillAndTheOthersKeepTheirBits)
{
    const nv::SimdLevel9 native = nv::simdLevel9();
    for (const nv::SimdLevel9 level : { nv::SimdLevel9::baseline, native })
    {
        nv::forceSimdLevel9 (level);
        for (const BankCase& c : kCases)
        {
            for (int resting = 1; resting < 16; ++resting)
            {
                SCOPED_TRACE (::testing::Message() << c.name << " resting " << resting << " level " << (int) level);
                nv::ClassicVoice start[4];
                setUpVoices (c, start);
                float gate[4], shadow[4];
                for (int v = 0; v < 4; ++v)
                {
                    start[v].hold = start[v].hold && (resting >> v & 1) == 0; // HOLD keeps a voice sounding
                    start[v].updateBlock();
                    gate[v] = (resting >> v & 1) != 0 ? 0.0f : 10.0f;
                    shadow[v] = c.shadow[v];
                }
                nv::ClassicVoice all[4], some[4];
                for (int v = 0; v < 4; ++v)
                    all[v] = some[v] = start[v];
                auto plain = std::make_unique<nv::ClassicBank9>();
                auto rested = std::make_unique<nv::ClassicBank9>();

                for (int call = 0; call < 6; ++call)
                {
                    plain->load (all);
                    rested->load (some, resting);
                    constexpr int kSteps = 48;
                    float cv[4];
                    for (int v = 0; v < 4; ++v)
                        cv[v] = 5.0f + 4.0f * (float) ((call + v) % 3); // the LED and the light move
                    float audioA[kSteps][4], envA[kSteps][4], audioB[kSteps][4], envB[kSteps][4];
                    if (call % 2 == 0)
                    {
                        plain->processSteps (kSteps, gate, cv, 0.4f, shadow, audioA, envA);
                        rested->processSteps (kSteps, gate, cv, 0.4f, shadow, audioB, envB);
                    }
                    else
                        for (int k = 0; k < kSteps; ++k)
                        {
                            plain->process (gate, cv, 0.4f, shadow, audioA[k]);
                            rested->process (gate, cv, 0.4f, shadow, audioB[k]);
                            for (int v = 0; v < 4; ++v)
                            {
                                envA[k][v] = plain->envelope (v);
                                envB[k][v] = rested->envelope (v);
                            }
                        }
                    for (int k = 0; k < kSteps; ++k)
                        for (int v = 0; v < 4; ++v)
                        {
                            ASSERT_EQ (bitsOf (envA[k][v]), bitsOf (envB[k][v])) << "voice " << v << " step " << k;
                            if ((resting >> v & 1) != 0)
                                ASSERT_EQ (audioB[k][v], 0.0f) << "voice " << v << " step " << k;
                            else
                                ASSERT_EQ (bitsOf (audioA[k][v]), bitsOf (audioB[k][v])) << "voice " << v << " step " << k;
                        }
                    plain->store (all);
                    rested->store (some);
                }

                for (int v = 0; v < 4; ++v)
                {
                    const bool rests = (resting >> v & 1) != 0;
                    const nv::ClassicVoice& expected = rests ? start[v] : all[v];
                    EXPECT_EQ (bitsOf (expected.sag), bitsOf (some[v].sag)) << "voice " << v;
                    EXPECT_EQ (bitsOf (all[v].light), bitsOf (some[v].light)) << "voice " << v;
                    EXPECT_EQ (bitsOf (all[v].led), bitsOf (some[v].led)) << "voice " << v;
                    EXPECT_EQ (all[v].counter, some[v].counter) << "voice " << v;
                    for (int i = 0; i < 5; ++i)
                    {
                        EXPECT_EQ (bitsOf (expected.phase[i]), bitsOf (some[v].phase[i])) << "voice " << v << " osc " << i;
                        EXPECT_EQ (bitsOf (expected.driftValue[i]), bitsOf (some[v].driftValue[i])) << "voice " << v << " osc " << i;
                        EXPECT_EQ (bitsOf (all[v].driftTarget[i]), bitsOf (some[v].driftTarget[i])) << "voice " << v << " osc " << i;
                    }
                    if (! rests)
                    {
                        EXPECT_NE (bitsOf (start[v].phase[0]), bitsOf (some[v].phase[0])) << "voice " << v;
                    }
                }
            }
        }
    }
    nv::forceSimdLevel9 (native);
}

} // namespace
