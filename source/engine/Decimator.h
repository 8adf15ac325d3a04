#pragma once

// Half-band decimation from the oversampled rate down to the host rate: a
// cascade of Kaiser-windowed half-band FIR stages, each halving the rate.

#include <cstdint>
#include <vector>

namespace nv
{

// One decimate-by-2 stage.
struct HalfbandFir
{
    std::vector<float> coefs;   // N taps, symmetric about the centre
    std::vector<float> history; // 2N samples, mirrored so the newest N are contiguous
    int32_t taps = 0;           // N, always odd
    int32_t pos = 0;            // write position 1..N (0 counts as N)

    // A block of a stage runs on a straight line of samples instead: the
    // newest N - 1 inputs, oldest first, then the block's input in pieces of
    // kLineOutputs outputs. Reading the ring would load each vector across
    // the sample just stored, which the store buffer cannot forward.
    static constexpr int kLineOutputs = 128;
    std::vector<float> line;            // N - 1 + 2 kLineOutputs samples
    std::vector<float> coefsReversed;   // coefs, last first: the line runs oldest first

    // The taps at odd distances from the newest sample are exactly zero but
    // the centre one. For finite samples they add nothing to any sum (a sum
    // that starts at +0 is never -0, so adding a zero product leaves it
    // unchanged), so a piece of finite samples is computed from the even
    // samples and the centre alone, several outputs per vector, with the
    // same products summed in the same order. A piece holding an infinity
    // or NaN (0 * inf is NaN) takes the full sums.
    bool evenTapsOnly = false;

    // Between blocks the line's first N - 1 samples are the newest inputs,
    // so the next block starts from them (lineCurrent); the ring is written
    // back from them only when pushPair() next needs it (ringStale).
    bool lineCurrent = false, ringStale = false;
    // Writes the line's newest N - 1 samples back into the ring (pos 0).
    void syncRing();
    std::vector<float> evens, odds; // the line's even and odd samples

    // Designs an odd-length (taps | 1) Kaiser-windowed half-band low-pass and
    // clears the history. Allocates unless reserve() made room for tapCount.
    void design (int tapCount, double beta);

    // Makes room for a design of up to tapCount taps. Allocates.
    void reserve (int tapCount);

    // Takes the input pair (even, odd) and returns one output sample, the
    // filtered value at the even input.
    float pushPair (float even, float odd);

    // Modified Bessel function of the first kind, order 0 (40-term series).
    static double besselI0 (double x);
};

struct Decimator
{
    static constexpr int kMaxStages = 3;
    static constexpr int kMaxFactor = 1 << kMaxStages; // the largest factor with its own stages
    static constexpr int kLastStageTaps = 95, kEarlyStageTaps = 31;
    static constexpr int kScratchHalf = 32768; // samples per intermediate stage output

    HalfbandFir stages[kMaxStages];
    int32_t stageCount = 0;     // 0 at 1x, 1 at 2x, 2 at 4x, 3 at 8x and above
    std::vector<float> scratch; // two halves: the outputs of stages 0 and 1

    // Chooses the stages for an oversampling factor and designs them: the
    // last (lowest-rate) stage has 95 taps with beta 9, earlier ones 31 taps
    // with beta 7. The first call makes room for every factor (reserve), so
    // a later change of factor, on the audio thread, allocates nothing.
    void prepare (int oversampling);

    // Makes room in every stage for its longest design and in the scratch,
    // whatever the factor. Allocates the first time only.
    void reserve();

    // Reads n * 2^stageCount samples from `in` and adds n samples into `out`
    // (the caller clears `out` first).
    void process (const float* in, float* out, int n);

private:
    void processChunk (const float* in, float* out, int n);
};

} // namespace nv
