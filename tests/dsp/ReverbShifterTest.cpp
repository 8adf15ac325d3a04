// The reverb and the pitch shifter, measured through their outputs.

#include "EffectTestUtil.h"

#include "effector/DelayLine9.h"
#include "effector/Shifter9.h"
#include "effector/Verb9.h"
#include "engine/Dsp9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Line 4 (3128.4 samples at full size) is the shortest. The diffusers pass
// -0.6 of their input at once, so -0.216 of the impulse enters the network
// immediately; read 3128.4 samples later it blends 0.6 of that slot, and the
// output takes -0.5 of line 4.
TEST (Verb9, ImpulseReachesTheOutputAfterTheShortestLine)
{
    for (float damping : { 0.2f, 0.5f })
        for (float decay : { 0.0f, 1.0f })
        {
            nv::Verb9 verb;
            verb.prepare (48000.0f);
            for (int i = 0; i < 3128; ++i)
                ASSERT_EQ (verb.process (i == 0 ? 1.0f : 0.0f, 1.0f, decay, damping), 0.0f) << i;
            EXPECT_NEAR (verb.process (0.0f, 1.0f, decay, damping), 0.5f * 0.6f * 0.216f, 1.0e-4f);
        }

    // At size 0 the lines shrink to 0.45 of their length: 1407.78 samples.
    nv::Verb9 small;
    small.prepare (48000.0f);
    int first = -1;
    for (int i = 0; i < 4000 && first < 0; ++i)
        if (small.process (i == 0 ? 1.0f : 0.0f, 0.0f, 0.5f, 0.5f) != 0.0f)
            first = i;
    EXPECT_EQ (first, 1407);
}

// Energy per second of an impulse response, relative to the first second.
std::vector<double> tailDb (float decay)
{
    nv::Verb9 verb;
    verb.prepare (48000.0f);
    std::vector<double> energy (4, 0.0);
    for (int i = 0; i < 4 * 48000; ++i)
    {
        const double o = verb.process (i == 0 ? 1.0f : 0.0f, 1.0f, decay, 0.2f);
        energy[(size_t) (i / 48000)] += o * o;
    }
    std::vector<double> db;
    for (double e : energy)
        db.push_back (10.0 * std::log10 (e / energy[0] + 1.0e-300));
    return db;
}

TEST (Verb9, DecayOneRingsForSecondsDecayZeroDiesFast)
{
    // Feedback 0.99 per pass: the third second is still within 20 dB of the first.
    const auto longTail = tailDb (1.0f);
    EXPECT_GT (longTail[2], -20.0);
    EXPECT_GT (longTail[3], -25.0);
    // Feedback 0.55: more than 60 dB down within the second second.
    const auto shortTail = tailDb (0.0f);
    EXPECT_LT (shortTail[1], -60.0);
}

TEST (Verb9, StaysBoundedOnLoudNoiseAtFullDecay)
{
    nv::Verb9 verb;
    verb.prepare (44100.0f);
    fxtest::Noise noise;
    float peak = 0.0f;
    for (int i = 0; i < 20 * 44100; ++i)
        peak = std::max (peak, std::fabs (verb.process (noise.next(), 1.0f, 1.0f, 0.0f)));
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 40.0f);
}

// The pitch of a shifted sine, by autocorrelation. Each tap jumps back by the
// 45 ms window when it wraps. When the window holds a whole, even number of
// input periods (88.9 Hz: 4 periods) the jump is seamless: the output sits
// exactly at ratio x input with a faint level ripple at the window rate. At
// 100 Hz the window holds 4.5 periods: each jump flips the tap's sign, the
// half-sine crossfade of two taps a quarter period apart turns the flips into
// a steady phase rotation, and the tone lands half a sweep rate away from
// ratio x input (sweep rate |1 - ratio| / 45 ms: 22.2 Hz at ratio 2, 11.1 Hz at
// ratio 0.5), as a clean sine.
// Reverbs that share their LFO's sine give the bits of reverbs that call sin
// themselves: two in step (the second takes the first one's value) and a
// third that starts later (its arguments differ, it calls sin itself).
TEST (Verb9, SharedLfoSineGivesTheBitsOfItsOwnSine)
{
    struct Case
    {
        int lateStart; // samples the third reverb starts after the other two
        float size;
    } const cases[] = { { 0, 0.9f }, { 37, 0.75f }, { 4800, 1.0f } };
    for (const auto& k : cases)
    {
        nv::Verb9 shared[3], alone[3];
        nv::Verb9::LfoSine sine;
        for (int v = 0; v < 3; ++v)
        {
            shared[v].prepare (48000.0f);
            alone[v].prepare (48000.0f);
            shared[v].sharedSine = &sine;
        }
        uint32_t seed = 3u;
        int reused = 0;
        for (int i = 0; i < 12000; ++i)
            for (int v = 0; v < 3; ++v)
            {
                if (v == 2 && i < k.lateStart)
                    continue;
                const float x = nv::bipolarNoise (seed);
                const bool hadSine = sine.valid;
                const uint32_t before = sine.argumentBits;
                const float a = shared[v].process (x, k.size, 0.8f, 0.4f);
                const float b = alone[v].process (x, k.size, 0.8f, 0.4f);
                reused += hadSine && sine.argumentBits == before ? 1 : 0;
                uint32_t bitsA, bitsB;
                std::memcpy (&bitsA, &a, sizeof a);
                std::memcpy (&bitsB, &b, sizeof b);
                ASSERT_EQ (bitsA, bitsB) << "reverb " << v << ", sample " << i << ", late start " << k.lateStart;
            }
        EXPECT_GT (reused, 0) << "some sines were shared, late start " << k.lateStart;
    }
}

// Verb9::process written out with the clamping reads at every size: the
// reverb's reads without clamps (used where every delay is shown in range)
// must give the same bits, in range and out of it (a negative size shortens
// the lines below one sample, a large one stretches them past their rings).
TEST (Verb9, ReadsWithoutClampsGiveTheBitsOfClampedReads)
{
    const auto plainProcess = [] (nv::Verb9& v, float input, float size, float decay, float damping) {
        v.lfoPhase += v.lfoStep;
        if (v.lfoPhase >= 1.0f)
            v.lfoPhase -= 1.0f;
        const float m = std::sin (2.0f * nv::kPi * v.lfoPhase);
        const float c = 0.45f + 0.55f * size;
        const float gfb = 0.55f + 0.44f * nv::clampf (decay, 0.0f, 1.0f);
        const float kd = 1.0f - (0.15f + 0.8f * damping);
        const float o1 = v.line1.read (v.lineLength[0] * c + 6.0f * m);
        const float o2 = v.line2.read (v.lineLength[1] * c);
        const float o3 = v.line3.read (v.lineLength[2] * c);
        const float o4 = v.line4.read (v.lineLength[3] * c);
        float a = input;
        nv::DelayLine9* diffusers[3] = { &v.diffuser1, &v.diffuser2, &v.diffuser3 };
        for (int i = 0; i < 3; ++i)
        {
            const float d = diffusers[i]->read (v.diffuserLength[i]);
            const float w = a + 0.6f * d;
            diffusers[i]->write (w);
            a = d - 0.6f * w;
        }
        const float s = (o1 + o2 + o3 + o4) * 0.5f;
        const float o[4] = { o1, o2, o3, o4 };
        nv::DelayLine9* lines[4] = { &v.line1, &v.line2, &v.line3, &v.line4 };
        for (int i = 0; i < 4; ++i)
        {
            v.damp[i] += ((o[i] - s) * gfb - v.damp[i]) * kd;
            lines[i]->write (v.damp[i] + a);
        }
        return (o1 - o2 + o3 - o4) * 0.5f;
    };
    for (const float size : { -3.0f, -0.8f, 0.0f, 0.5f, 1.0f, 2.0f, 5.0f })
    {
        nv::Verb9 fast, plain;
        fast.prepare (48000.0f);
        plain.prepare (48000.0f);
        uint32_t seed = 11u;
        for (int i = 0; i < 20000; ++i)
        {
            const float x = (i % 5000 < 200 ? 1.0f : 0.0f) * nv::bipolarNoise (seed);
            const float a = fast.process (x, size, 0.9f, 0.3f);
            const float b = plainProcess (plain, x, size, 0.9f, 0.3f);
            uint32_t bitsA, bitsB;
            std::memcpy (&bitsA, &a, sizeof a);
            std::memcpy (&bitsB, &b, sizeof b);
            ASSERT_EQ (bitsA, bitsB) << "size " << size << ", sample " << i;
        }
    }
}

TEST (Shifter9, ShiftsASineByTheRatio)
{
    struct Case
    {
        float inputHz, ratio;
        double expectedHz;
    };
    const Case cases[] = {
        { 800.0f / 9.0f, 2.0f, 1600.0 / 9.0 },                                         // 177.8 Hz
        { 800.0f / 9.0f, 0.5f, 400.0 / 9.0 },                                          // 44.4 Hz
        { 1600.0f / 9.0f, 2.0f, 3200.0 / 9.0 }, { 100.0f, 2.0f, 200.0 - 100.0 / 9.0 }, // 188.9 Hz
        { 100.0f, 0.5f, 50.0 + 50.0 / 9.0 },                                           // 55.6 Hz
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputHz << " Hz x " << c.ratio);
        nv::Shifter9 shifter;
        shifter.prepare (48000.0f);
        const auto in = fxtest::sine (c.inputHz, 48000.0f, 2 * 48000);
        std::vector<float> out;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float o = shifter.process (in[i], c.ratio);
            if (i >= 48000)
                out.push_back (o);
        }
        EXPECT_NEAR (fxtest::fundamental (out, 0.6 * c.expectedHz, 1.5 * c.expectedHz, 48000.0), c.expectedHz,
                     0.005 * c.expectedHz);
        // The input's own pitch is gone, not merely joined by the new one.
        EXPECT_LT (fxtest::powerAt (out, c.inputHz, 48000.0), 0.01 * fxtest::powerAt (out, c.expectedHz, 48000.0));
    }
}

// Ratio 1 freezes both taps: the phase stays put and an impulse comes out at
// phase * 2160 + 4 and half a window later, each weighted by its fixed sine.
// The write comes first, so a delay of d appears d - 1 samples later.
TEST (Shifter9, RatioOneFreezesTheTaps)
{
    nv::Shifter9 shifter;
    shifter.prepare (48000.0f);
    shifter.phase = 0.25f;
    std::vector<float> out;
    for (int i = 0; i < 3000; ++i)
        out.push_back (shifter.process (i == 0 ? 1.0f : 0.0f, 1.0f));
    EXPECT_EQ (shifter.phase, 0.25f);
    const float w = (float) std::sin (kPi * 0.25);
    for (int i = 0; i < 3000; ++i)
    {
        const float expected = (i == 543 || i == 1623) ? w : 0.0f;
        ASSERT_NEAR (out[(size_t) i], expected, 1.0e-6f) << i;
    }
}

// A constant input read through a frozen tap with a fractional delay comes
// out constant at every write position, including the ones where the
// interpolation straddles the end of the buffer.
TEST (Shifter9, InterpolationWrapsAtTheBufferEnd)
{
    nv::Shifter9 shifter;
    shifter.prepare (48000.0f);
    shifter.phase = 0.3001f; // delays 652.2 and 1732.2 samples
    const int n = (int) shifter.buffer.size();
    const float expected = (float) (std::sin (kPi * 0.3001) + std::sin (kPi * 0.8001));
    for (int i = 0; i < 3 * n; ++i)
    {
        const float out = shifter.process (1.0f, 1.0f);
        if (i > 2000)
        {
            ASSERT_NEAR (out, expected, 1.0e-5f) << "write index " << shifter.writeIndex;
        }
    }
}

} // namespace

TEST (DelayLine9, FixedTapReadsTheSameBitsAsReadAtEveryPosition)
{
    // The reverb's diffusers at 44.1, 48 and 96 kHz take the fixed path, and
    // so does a delay past the ring (clamped to n - 2, fixed too); a short
    // fractional delay in a long ring does not (its fraction depends on the
    // write position's magnitude) and falls back to read().
    struct Case
    {
        int32_t size;
        float delay;
        bool exact;
    };
    const Case cases[] = {
        { 146, 142.0f, true },   { 134, 130.4625f, true }, { 762, 758.0f, true },
        { 5000, 1.3f, false },   { 16, 40.0f, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.delay);
        nv::DelayLine9 line;
        line.resize (c.size);
        fxtest::Noise noise;
        const nv::DelayLine9::FixedTap tap = line.fixedTap (c.delay);
        EXPECT_EQ (tap.exact, c.exact);
        for (int32_t i = 0; i < 3 * c.size; ++i)
        {
            const float viaRead = line.read (c.delay);
            const float viaTap = line.readFixed (tap);
            ASSERT_EQ (std::memcmp (&viaRead, &viaTap, sizeof viaRead), 0) << "write index " << line.writeIndex;
            line.write (noise.next());
        }
    }
}

TEST (DelayLine9, OneWrapGivesTheBitsOfWrappingUntilNonNegative)
{
    // The read position wraps with a single addition of the ring's length;
    // against wrapping until it is non-negative, at every write index of
    // four rings: delays inside the ring, at and past both clamps, non-finite
    // ones, fractions whose subtraction rounds, and positions just below 0
    // that round up to n once wrapped.
    const auto reference = [] (int32_t n, int32_t w, float delay, int32_t& i, int32_t& j, float& f)
    {
        if (!(delay >= 1.0f))
            delay = 1.0f;
        if (delay > (float) (n - 2))
            delay = (float) (n - 2);
        float pos = (float) w - delay;
        while (pos < 0.0f)
            pos += (float) n;
        i = (int32_t) pos;
        f = pos - (float) i;
        i %= n;
        j = (i + 1) % n;
    };
    const int32_t sizes[] = { 16, 1001, 5544, 9600 };
    const float delays[] = { 1.0f,     0.999f,    -3.0f,   1.3f,     14.0f,   14.5f,   142.0f,  999.0f,
                             2160.37f, 3128.4f,   5542.0f, 5543.9f,  9598.0f, 1.0e9f,  -0.0f,   1.0e-7f,
                             INFINITY, -INFINITY, NAN,     4.00001f, 7424.0f, 3.0001f, 2.0001f, 2163.9998f };
    for (int32_t n : sizes)
        for (float delay : delays)
            for (int32_t w = 0; w < n; ++w)
            {
                int32_t i, j, ri, rj;
                float f, rf;
                nv::ringPosition9 (nv::RingSize9 (n), w, delay, i, j, f);
                reference (n, w, delay, ri, rj, rf);
                ASSERT_TRUE (i == ri && j == rj && std::memcmp (&f, &rf, sizeof f) == 0)
                    << "delay " << delay << " ring " << n << " write index " << w;
            }
}
