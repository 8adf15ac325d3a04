#include "effector/EffectEngine9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

void EffectEngine9::prepare (float newSampleRate, float newXRatio)
{
    sampleRate = newSampleRate;
    xRatio = newXRatio;

    delayLine.resize (std::max (16, (int32_t) (1.4f * sampleRate)));
    modLine.resize (std::max (16, (int32_t) (0.05f * sampleRate)));
    grainLine.resize (std::max (16, (int32_t) (4.0f * sampleRate)));
    verb.prepare (sampleRate);
    shifter1.prepare (sampleRate);
    shifter2.prepare (sampleRate);

    // A program change keeps these running, but a fresh prepare must clear
    // them: the processor re-prepares after a non-finite block, and a NaN left
    // here would silence the instrument for good.
    outState = 0.0f;
    std::fill (std::begin (magicAllpass), std::end (magicAllpass), 0.0f);
    envB = 0.0f;
    phaseA = 0.0f;
    knobsValid = false; // the rate may have changed

    reset();
}

void EffectEngine9::reset()
{
    delayLine.clear();
    modLine.clear();
    grainLine.clear();
    verb.clear();
    std::fill (std::begin (svf), std::end (svf), 0.0f);
    std::fill (std::begin (allpass), std::end (allpass), 0.0f);
    feedback = 0.0f;
    glide = 0.0f;
    envA = 0.0f;
    heldRandom = 0.0f;
    phaseB = phaseC = phaseD = 0.0f;
    grainCount = 0.0f;
    heldSample = 0.0f;
    gateCountdown = 0;
    holdCounter = 0;
}

float EffectEngine9::conditionControls (float x, float y, float z, uint32_t key)
{
    const float p = clampf (x * xRatio, 0.0f, 1.0f);

    uint32_t bits[3];
    std::memcpy (&bits[0], &p, sizeof (float));
    std::memcpy (&bits[1], &y, sizeof (float));
    std::memcpy (&bits[2], &z, sizeof (float));
    // One test of the four differences or'ed together instead of a branch each.
    const uint32_t diff = (key ^ knobKey) | (bits[0] ^ knobBits[0]) | (bits[1] ^ knobBits[1]) | (bits[2] ^ knobBits[2]);
    knobsChanged = ! knobsValid || diff != 0u;
    if (knobsChanged)
    {
        knobsValid = true;
        knobKey = key;
        std::copy (std::begin (bits), std::end (bits), std::begin (knobBits));
    }
    return p;
}

float EffectEngine9::process (float input, float x, float y, float z)
{
    // Compared as unsigned: a negative key lands above 35 and runs Ochre with
    // the current program.
    const uint32_t key = 3u * (uint32_t) cartridge + (uint32_t) program;
    const float p = conditionControls (x, y, z, key);

    // One case per key, with the program as a constant: a jump table and a
    // direct call instead of a division, a remainder and a member-pointer
    // call. Cartridges 0..11 here; Ochre (12) is reached through the default.
    float wet;
    switch (key)
    {
        case 0u: wet = cathedral (0, input, p, y, z); break;
        case 1u: wet = cathedral (1, input, p, y, z); break;
        case 2u: wet = cathedral (2, input, p, y, z); break;
        case 3u: wet = magic (0, input, p, y, z); break;
        case 4u: wet = magic (1, input, p, y, z); break;
        case 5u: wet = magic (2, input, p, y, z); break;
        case 6u: wet = time (0, input, p, y, z); break;
        case 7u: wet = time (1, input, p, y, z); break;
        case 8u: wet = time (2, input, p, y, z); break;
        case 9u: wet = vibrotrem (0, input, p, y, z); break;
        case 10u: wet = vibrotrem (1, input, p, y, z); break;
        case 11u: wet = vibrotrem (2, input, p, y, z); break;
        case 12u: wet = filter (0, input, p, y, z); break;
        case 13u: wet = filter (1, input, p, y, z); break;
        case 14u: wet = filter (2, input, p, y, z); break;
        case 15u: wet = vibe (0, input, p, y, z); break;
        case 16u: wet = vibe (1, input, p, y, z); break;
        case 17u: wet = vibe (2, input, p, y, z); break;
        case 18u: wet = pitchShifter (0, input, p, y, z); break;
        case 19u: wet = pitchShifter (1, input, p, y, z); break;
        case 20u: wet = pitchShifter (2, input, p, y, z); break;
        case 21u: wet = infinity (0, input, p, y, z); break;
        case 22u: wet = infinity (1, input, p, y, z); break;
        case 23u: wet = infinity (2, input, p, y, z); break;
        case 24u: wet = stringRinger (0, input, p, y, z); break;
        case 25u: wet = stringRinger (1, input, p, y, z); break;
        case 26u: wet = stringRinger (2, input, p, y, z); break;
        case 27u: wet = syntex (0, input, p, y, z); break;
        case 28u: wet = syntex (1, input, p, y, z); break;
        case 29u: wet = syntex (2, input, p, y, z); break;
        case 30u: wet = digital (0, input, p, y, z); break;
        case 31u: wet = digital (1, input, p, y, z); break;
        case 32u: wet = digital (2, input, p, y, z); break;
        case 33u: wet = generator (0, input, p, y, z); break;
        case 34u: wet = generator (1, input, p, y, z); break;
        case 35u: wet = generator (2, input, p, y, z); break;
        default: wet = ochre (program, input, p, y, z); break;
    }

    outState += (wet - outState) * outCoef;
    return outState;
}

namespace
{
// The reverb's size in each program that runs it, once per sample; -1 where
// a program has no reverb.
constexpr float kVerbSize[36] = {
    0.9f,  0.8f,  1.0f,  // Cathedral
    -1.0f, -1.0f, -1.0f, // Magic
    0.75f, -1.0f, -1.0f, // Time
    0.6f,  0.6f,  0.6f,  // Vibrotrem
    0.6f,  -1.0f, -1.0f, // Filter
    0.6f,  0.6f,  -1.0f, // Vibe
    -1.0f, -1.0f, -1.0f, // Pitch Shifter
    1.0f,  -1.0f, -1.0f, // Infinity
    -1.0f, 0.6f,  -1.0f, // String Ringer
    -1.0f, -1.0f, -1.0f, // Syntex-1
    -1.0f, -1.0f, -1.0f, // Digital
    -1.0f, -1.0f, -1.0f, // Generator
};
} // namespace

void EffectEngine9::processBlock (const float* in, float* out, int n, float x, float y, float z)
{
    const uint32_t key = 3u * (uint32_t) cartridge + (uint32_t) program;
    const float size = key < 36u ? kVerbSize[key] : -1.0f;
    for (int done = 0; done < n;)
    {
        const int count = std::min (n - done, Verb9::kMaxBlock);
        if (size >= 0.0f && verb.blockFits (size, count))
        {
            verb.beginBlock (size, count);
            if (key == 0u)
                cathedralShimmerBlock (in + done, out + done, count, x, y, z);
            else if (key == 6u)
                timeDelayVerbBlock (in + done, out + done, count, x, y, z);
            else
                for (int j = done; j < done + count; ++j)
                    out[j] = process (in[j], x, y, z);
            verb.endBlock();
        }
        else
            for (int j = done; j < done + count; ++j)
                out[j] = process (in[j], x, y, z);
        done += count;
    }
}

// Cathedral 1 over a block whose reverb reads are taken: the reverb's outputs
// are known before its inputs, so both shifters run over the block first.
void EffectEngine9::cathedralShimmerBlock (const float* in, float* out, int n, float x, float y, float z)
{
    const float p = conditionControls (x, y, z, 0u);
    float up[Verb9::kMaxBlock], down[Verb9::kMaxBlock], input[Verb9::kMaxBlock];
    std::copy (in, in + n, input);
    shifter1.processBlock (verb.blockOut, up, n, 2.0f);
    shifter2.processBlock (verb.blockOut, down, n, 0.5f);
    for (int j = 0; j < n; ++j)
    {
        verb.keepBlockInput (j, input[j] + feedback, 0.5f + 0.42f * z, 0.35f);
        const float r = verb.blockOut[j];
        feedback = fastTanh ((up[j] * p + down[j] * y) * 0.32f);
        const float wet = 1.3f * r;
        outState += (wet - outState) * outCoef;
        out[j] = outState;
    }
}

// Time 1 over a block whose reverb reads are taken.
void EffectEngine9::timeDelayVerbBlock (const float* in, float* out, int n, float x, float y, float z)
{
    const float p = conditionControls (x, y, z, 6u);
    const float delay = ms (1000.0f * y + 20.0f);
    float a[Verb9::kMaxBlock], input[Verb9::kMaxBlock];
    for (int j = 0; j < n; ++j)
    {
        a[j] = delayLine.read (delay);
        delayLine.write (p * a[j] * 0.95f + in[j]);
        input[j] = 0.3f * in[j] + a[j];
    }
    for (int j = 0; j < n; ++j)
    {
        verb.keepBlockInput (j, input[j], 0.6f, 0.45f);
        const float r = verb.blockOut[j];
        const float wet = r * z + a[j];
        outState += (wet - outState) * outCoef;
        out[j] = outState;
    }
}

// ---- Shared primitives ------------------------------------------------------

float EffectEngine9::step (float& phase, float rate) const
{
    return stepBy (phase, rate / sampleRate);
}

float EffectEngine9::stepBy (float& phase, float increment)
{
    float v = phase + increment;
    if (v >= 1.0f)
        v -= 1.0f;
    phase = v;
    return std::sin (2.0f * kPi * v);
}

float EffectEngine9::filterGain (float hz) const
{
    hz = std::max (hz, 10.0f);
    hz = std::min (hz, 0.45f * sampleRate);
    return tanApprox (kPi * hz / sampleRate);
}

float EffectEngine9::nextRandom()
{
    xorshift32 (rngState);
    return (float) (rngState >> 8) * (1.0f / 16777216.0f);
}

float EffectEngine9::grainStep (float g, bool sweep, float depth)
{
    const float next = grainCount + 1.0f;
    grainCount = next < g ? next : 0.0f;
    const float env = std::sin (kPi * grainCount / g);

    // Twice the grain position behind the write head: the read head moves
    // backwards through the recording at normal speed.
    float delay = 2.0f * grainCount + 2.0f;
    if (sweep)
    {
        const float m = step (phaseA, 0.3f);
        delay += (m + 1.0f) * 0.008f * sampleRate * depth;
    }
    return env * grainLine.read (delay);
}

float EffectEngine9::pitchRatio (float v)
{
    return fastExp2 ((v - 0.5f) * 2.0f);
}

float EffectEngine9::roundAway (float v)
{
    return std::trunc (v + std::copysign (0.49999997f, v));
}

float EffectEngine9::tanApprox (float w)
{
    const float w2 = w * w;
    const float w4 = w2 * w2;
    const float w6 = w4 * w2;
    return w * (135135.0f - 17325.0f * w2 + 378.0f * w4 - w6) / (135135.0f - 62370.0f * w2 + 3150.0f * w4 - 28.0f * w6);
}

EffectEngine9::SvfOut EffectEngine9::svfStep (float x, float g, float k, float& s1, float& s2)
{
    const float hp = (x - (k + g) * s1 - s2) / (1.0f + g * (k + g));
    const float q1 = g * hp;
    const float bp = s1 + q1;
    const float q2 = g * bp;
    const float lp = s2 + q2;
    s1 = bp + q1;
    s2 = lp + q2;
    return { hp, bp, lp };
}

} // namespace nv
