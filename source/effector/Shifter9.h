#pragma once

// Two-tap crossfading delay-line pitch shifter: two taps sweep a 45 ms window
// half a window apart, each faded in and out by a half sine.

#include "effector/DelayLine9.h"

#include <cstdint>
#include <vector>

namespace nv
{

struct Shifter9
{
    std::vector<float> buffer; // 200 ms of input
    int32_t writeIndex = 0;    // next slot to write
    float phase = 0.0f;        // 0..1, position of the sweeping tap inside the window
    float window = 2400.0f;    // samples (45 ms once prepared)
    RingSize9 ringSize;        // the buffer's size, set by prepare()

    // Sizes the buffer for the rate (contents 0, write index 0) and sets the
    // window; the phase carries on.
    void prepare (float sampleRate);

    // One sample; ratio 2 is an octave up, 0.5 an octave down, 1 freezes the taps.
    float process (float input, float ratio);
    // n samples of process() with one ratio (in and out distinct): the same
    // bits, the block's writes first where no read of the block can reach a
    // slot a later sample writes, then the phases, the gains and the reads
    // as loops of their own.
    void processBlock (const float* in, float* out, int n, float ratio);
    static constexpr int kMaxBlock = 32;

private:
    void updateStep (float ratio);
    // Pure functions of their keys, kept while the keys keep their bits: the
    // phase step of a ratio (a division), and the two taps' half-sine gains
    // of a phase (two sin calls; a frozen shifter keeps its phase).
    uint32_t stepRatioBits = 0, stepWindowBits = 0;
    float stepSize = 0.0f;
    bool stepValid = false;
    bool tapsFit = false; // both taps inside the ring for any phase in [0, 1], see process()
    uint32_t gainPhaseBits = 0;
    float gain1 = 0.0f, gain2 = 0.0f;
    bool gainValid = false;
};

} // namespace nv
