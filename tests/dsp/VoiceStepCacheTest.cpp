// The VCOs and the noise drones keep their phase step while its inputs hold
// still (and a VCO its 2^pitch while only the FM moves). A twin that forgets
// the kept values before every sub-step computes them afresh each time; both
// must give the same bits whatever changes between sub-steps (pitch, FM,
// octave, rate, the sweep, the tone knob).

#include "engine/EmberVoice.h"
#include "engine/Vco9.h"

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

TEST (VoiceStepCache, VcoKeptStepGivesTheFreshBits)
{
    struct Segment
    {
        int octave, wave;
        float tune, voct, fmIn, fmAmount, rate;
    };
    // Each held for a while; neighbours differ in one input, including a
    // rate change with the pitch unchanged and a -0 FM factor.
    const Segment segments[] = {
        { 4, 2, 0.5f, 1.0f, 0.0f, 0.0f, 96000.0f },  { 4, 2, 0.5f, 1.0f, 0.0f, 0.0f, 192000.0f },
        { 5, 2, 0.5f, 1.0f, 0.0f, 0.0f, 192000.0f }, { 5, 3, 0.5f, 1.25f, 0.0f, 0.0f, 192000.0f },
        { 5, 3, 0.5f, 1.25f, 2.0f, 0.5f, 192000.0f }, { 5, 3, 0.5f, 1.25f, -5.0f, 0.5f, 192000.0f },
        { 0, 0, 0.2f, -3.0f, -6.25f, 1.0f, 48000.0f }, { 7, 1, 0.9f, 4.0f, 0.0f, 1.0f, 48000.0f },
    };
    nv::Vco9 kept, fresh;
    for (const Segment& s : segments)
        for (int step = 0; step < 500; ++step)
        {
            fresh.incKnown = false;
            fresh.expKnown = false;
            const float a = kept.process (s.octave, s.wave, s.tune, s.voct, s.fmIn, s.fmAmount, 0.3f, 0.0f, s.rate);
            const float b = fresh.process (s.octave, s.wave, s.tune, s.voct, s.fmIn, s.fmAmount, 0.3f, 0.0f, s.rate);
            ASSERT_EQ (bitsOf (a), bitsOf (b)) << "octave " << s.octave << " rate " << s.rate << " step " << step;
            ASSERT_EQ (bitsOf (kept.freq), bitsOf (fresh.freq));
            ASSERT_EQ (kept.phase, fresh.phase);
        }
}

TEST (VoiceStepCache, NoiseDroneKeptStepGivesTheFreshBits)
{
    // The sweep settles on a slow modulator (the kept step is used), the FM
    // input steps inside each block and is the same at both ends of it, so
    // only the tone knob changes between blocks; then a new rate.
    nv::EmberVoice kept, fresh;
    for (auto* v : { &kept, &fresh })
    {
        v->prepare (96000.0f, 0);
        v->modRate = 0.0f;
        v->divider = 0.05f;
        v->fmAmount = 0.8f;
        v->hold = true;
    }
    const float pitches[] = { 0.5f, 0.5f, 0.8f, 0.1f };
    const float rates[] = { 96000.0f, 96000.0f, 96000.0f, 192000.0f };
    int keptSteps = 0;
    for (int block = 0; block < 4; ++block)
    {
        for (auto* v : { &kept, &fresh })
        {
            if (v->rate != rates[block])
                v->prepare (rates[block], 0);
            v->pitch = pitches[block];
            v->updateBlock();
        }
        for (int step = 0; step < 20000; ++step)
        {
            const float fm = step >= 5000 && step < 15000 ? 2.5f : 0.0f;
            const float before = kept.incOctaves;
            fresh.incOctaves = std::numeric_limits<float>::quiet_NaN();
            const float a = kept.process (0.0f, fm, 1.0f, 0.0f);
            const float b = fresh.process (0.0f, fm, 1.0f, 0.0f);
            ASSERT_EQ (bitsOf (a), bitsOf (b)) << "block " << block << " step " << step;
            ASSERT_EQ (bitsOf (kept.tonePhase), bitsOf (fresh.tonePhase));
            keptSteps += before == kept.incOctaves ? 1 : 0;
        }
    }
    EXPECT_GT (keptSteps, 10000); // the kept step was in use
}

} // namespace
