// processBlock() against process() sample by sample: every output bit of every
// program, with blocks of 1 to 100 samples whose controls change from block to
// block, a reset in the middle, and two sides whose reverbs share their LFO's
// sine as the engine's do. At 600 Hz the reverb's shortest lines and diffusers
// are only a few samples longer than a block, or shorter: the block reads
// must fall back there rather than read a slot the block has written.

#include "EffectTestUtil.h"

#include "effector/EffectEngine9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct Rate
{
    float sampleRate;
    int samples;
};

constexpr Rate kRates[] = { { 48000.0f, 24000 }, { 44100.0f, 9000 }, { 600.0f, 3000 } };
constexpr int kBlockLengths[] = { 1, 32, 7, 33, 100, 3, 64, 31, 5, 2, 34, 30 };
constexpr float kControls[] = { 0.5f, 0.0f, 1.0f, 0.25f, 0.73f, 0.9f, 0.1f };

struct Pair
{
    std::unique_ptr<nv::EffectEngine9> left, right;
};

Pair makePair (int key, float sampleRate)
{
    const int cartridge = key < 39 ? key / 3 : 14;
    const int program = key < 39 ? key % 3 : 0;
    return { fxtest::makeEngine (cartridge, program, sampleRate, 1.0f, 0.84f),
             fxtest::makeEngine (cartridge, program, sampleRate, 1.03f, 0.84f) };
}

uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

TEST (EffectBlock, EveryProgramGivesTheBitsOfSampleBySample)
{
    for (const Rate& rate : kRates)
        for (int key = 0; key < 40; ++key)
        {
            Pair single = makePair (key, rate.sampleRate);
            Pair block = makePair (key, rate.sampleRate);
            nv::Verb9::LfoSine sine;
            block.left->verb.sharedSine = &sine;
            block.right->verb.sharedSine = &sine;

            fxtest::Noise noise;
            std::vector<float> in ((size_t) rate.samples);
            for (int i = 0; i < rate.samples; ++i)
                in[(size_t) i] = 0.6f * std::sin (0.013f * (float) i) + 0.2f * noise.next();

            std::vector<float> singleL (in.size()), singleR (in.size()), blockL (in.size()), blockR (in.size());
            int step = 0;
            bool wasReset = false;
            for (int pos = 0; pos < rate.samples; ++step)
            {
                const int n = std::min (kBlockLengths[step % 12], rate.samples - pos);
                const float x = kControls[step % 7], y = kControls[(step + 3) % 7], z = kControls[(step + 5) % 7];
                if (! wasReset && pos >= rate.samples / 2)
                {
                    for (auto* fx : { single.left.get(), single.right.get(), block.left.get(), block.right.get() })
                        fx->reset();
                    wasReset = true;
                }
                for (int j = pos; j < pos + n; ++j)
                {
                    singleL[(size_t) j] = single.left->process (in[(size_t) j], x, y, z);
                    singleR[(size_t) j] = single.right->process (in[(size_t) j], x, 1.01f * y, z);
                }
                block.left->processBlock (in.data() + pos, blockL.data() + pos, n, x, y, z);
                block.right->processBlock (in.data() + pos, blockR.data() + pos, n, x, 1.01f * y, z);
                pos += n;
            }

            int mismatches = 0, first = -1;
            for (int i = 0; i < rate.samples; ++i)
                if (bitsOf (singleL[(size_t) i]) != bitsOf (blockL[(size_t) i])
                    || bitsOf (singleR[(size_t) i]) != bitsOf (blockR[(size_t) i]))
                {
                    if (first < 0)
                        first = i;
                    ++mismatches;
                }
            EXPECT_EQ (mismatches, 0) << "program key " << key << " at " << rate.sampleRate << " Hz, first at sample "
                                      << first;
        }
}

// The shifter's block on its own, where the ring is hardly longer than the
// window (at 100 Hz: 20 slots, a 4.5-sample window) as well as at 48 kHz:
// the block's writes come first only where no read can reach them.
TEST (EffectBlock, ShifterBlocksGiveTheBitsOfSampleBySample)
{
    struct Case
    {
        float sampleRate, ratio;
    };
    constexpr Case kCases[] = { { 48000.0f, 2.0f }, { 48000.0f, 0.5f }, { 48000.0f, 1.0f },
                                { 100.0f, 2.0f },   { 100.0f, 0.5f },   { 300.0f, 1.5f } };
    for (const Case& c : kCases)
    {
        nv::Shifter9 single, block;
        single.prepare (c.sampleRate);
        block.prepare (c.sampleRate);
        fxtest::Noise noise;
        std::vector<float> in (6000), expected (in.size()), got (in.size());
        for (float& v : in)
            v = noise.next();
        for (size_t i = 0; i < in.size(); ++i)
            expected[i] = single.process (in[i], c.ratio);
        int step = 0;
        for (int pos = 0; pos < (int) in.size(); ++step)
        {
            const int n = std::min (kBlockLengths[step % 12], std::min ((int) in.size() - pos, nv::Shifter9::kMaxBlock));
            block.processBlock (in.data() + pos, got.data() + pos, n, c.ratio);
            pos += n;
        }
        int mismatches = 0;
        for (size_t i = 0; i < in.size(); ++i)
            mismatches += bitsOf (expected[i]) != bitsOf (got[i]) ? 1 : 0;
        EXPECT_EQ (mismatches, 0) << c.sampleRate << " Hz, ratio " << c.ratio;
    }
}

} // namespace
