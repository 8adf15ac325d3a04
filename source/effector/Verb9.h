#pragma once

// The effector's reverb: three all-pass diffusers in series feeding a
// four-line feedback delay network mixed through a Householder matrix.

#include "effector/DelayLine9.h"
#include "engine/Dsp9.h"

#include <cstdint>

namespace nv
{

struct Verb9
{
    DelayLine9 diffuser1, diffuser2, diffuser3; // all-pass diffusers, gain 0.6
    DelayLine9 line1, line2, line3, line4;      // feedback network
    float damp[4]{};                            // one-pole damping state of each line
    float diffuserLength[3]{};                  // samples
    float lineLength[4]{};                      // samples, at full size
    float sampleRate = 48000.0f;                // Hz
    float lfoPhase = 0.0f;                      // 0..1, modulates line 1 at 0.7 Hz
    float lfoStep = 0.7f / 48000.0f;            // 0.7 Hz / sampleRate, set by prepare()
    DelayLine9::FixedTap diffuserTap[3];        // the diffusers' reads, set by prepare()

    // The last sine an LFO took and its argument, shared by reverbs whose
    // LFOs run in step (the two sides' reverbs, which both run through most
    // programs): a reverb whose argument has the bits of the last one takes
    // its value instead of calling sin again.
    static constexpr int kMaxBlock = 32; // samples per block (beginBlock)

    struct LfoSine
    {
        uint32_t argumentBits = 0;
        float value = 0.0f;
        bool valid = false;
        // The same for a block: the arguments and sines of its samples.
        int blockCount = 0;
        uint32_t blockBits[kMaxBlock]{};
        float blockValue[kMaxBlock]{};
    };
    LfoSine* sharedSine = nullptr; // none: every sample calls sin

    // Every line's delay lies inside its ring at the size rangeSizeBits
    // (checked when the size's bits change, or after prepare()).
    bool rangeKnown = false, linesInRange = false;
    uint32_t rangeSizeBits = 0;
    float shortestDelay = 0.0f; // the shortest line delay at that size (line 1 at its lowest)

    // The block in flight: its length, the next sample, the lines' outputs,
    // the returned sums, and what each process() call brought.
    bool inBlock = false;
    int blockLength = 0, blockNext = 0;
    float blockRead[4][kMaxBlock]{};
    float blockOut[kMaxBlock]{};
    float blockInput[kMaxBlock]{}, blockFeedback[kMaxBlock]{}, blockDamping[kMaxBlock]{};

    // Updates the line range check for a size (c its delay scale).
    void checkRange (float size, float c);

    // Sizes every line for the rate (contents 0, write index 0); the LFO phase
    // carries on.
    void prepare (float newSampleRate);
    // Silences the seven lines and the damping states.
    void clear();

    // One sample. size 0..1 scales the network's delays, decay 0..1 sets its
    // feedback (0.55 to 0.99 per pass), damping 0..1 darkens the tail.
    float process (float input, float size, float decay, float damping);

    // A block of process() calls with one size, its line reads taken first.
    // Every line's delay reaches back past the block's first write slot, so
    // the block's reads see none of its writes, as sample by sample: the
    // four reads of all its samples run as straight loops. blockFits() says
    // whether a block of n samples qualifies; beginBlock() then advances the
    // LFO and reads the lines for n samples; each of the next n process()
    // calls (with that size) returns its sample's output and keeps its
    // input, decay and damping; endBlock() runs the diffusers and the
    // network's writes for them, in the order process() would. The same
    // bits as n process() calls.
    bool blockFits (float size, int n);
    void beginBlock (float size, int n);
    void endBlock();
    // What process() would keep for sample j of the block, for a caller that
    // has the block's reads in blockOut and passes its inputs directly.
    void keepBlockInput (int j, float input, float decay, float damping)
    {
        blockInput[j] = input;
        blockFeedback[j] = 0.55f + 0.44f * clampf (decay, 0.0f, 1.0f);
        blockDamping[j] = 1.0f - (0.15f + 0.8f * damping);
    }
};

} // namespace nv
