// Bit-exact references for every effect program. The engine's golden renders
// visit each program only briefly; here each one runs for 1.5 s of a sine
// with noise while its controls step through the corners and the middle,
// sometimes holding for many samples and sometimes changing every sample, so
// any cached coefficient or grain window that went stale would change a bit.
// The table holds a hash of every output bit per program and side, recorded
// from the plain per-sample arithmetic; a faster effector must reproduce it.
//
// The hashes depend on the compiler and on the C library's sin (like the
// engine's golden renders, they were recorded where it takes its AVX2 and FMA
// variants). To print a new table after a deliberate change of the sound:
//
//   DRV9_FX_GOLDEN_WRITE=1 build/tests/drv9_dsp_tests --gtest_filter='EffectGolden.*'

#include "EffectTestUtil.h"

#include "effector/EffectEngine9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

struct Side
{
    const char* name;
    float sampleRate, xRatio, yScale;
};

// The left side at 48 kHz; the right side (y x 1.01, x x 1.03) at 44.1 kHz.
constexpr Side kSides[2] = { { "left", 48000.0f, 1.0f, 1.0f }, { "right", 44100.0f, 1.03f, 1.01f } };

// One control value per step; the steps last from 1 to 997 samples.
float controlAt (int stepIndex, int which)
{
    static constexpr float kValues[] = { 0.5f, 0.0f, 1.0f, 0.25f, 0.73f, 0.5f, 0.1f, 0.9f, 0.37f, 0.61f, 0.05f };
    constexpr int n = (int) (sizeof kValues / sizeof kValues[0]);
    return kValues[(stepIndex * (which + 2) + which * 3) % n];
}

uint64_t renderHash (int key, const Side& side)
{
    auto fx = fxtest::makeEngine (key / 3, key % 3, side.sampleRate, side.xRatio, 0.84f);
    if (key >= 39) // past the last program: the fallback
        fx->cartridge = 14;

    uint64_t h = 14695981039346656037ull;
    fxtest::Noise noise;
    const int total = (int) (1.5f * side.sampleRate);
    int stepIndex = 0, left = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, ramp = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        if (left == 0)
        {
            ++stepIndex;
            static constexpr int kLengths[] = { 997, 1, 1, 64, 480, 3, 250, 1, 733, 32 };
            left = kLengths[stepIndex % 10];
            x = controlAt (stepIndex, 0);
            y = controlAt (stepIndex, 1);
            z = controlAt (stepIndex, 2);
        }
        --left;
        // A stretch in the middle sweeps x every sample.
        if (i > total / 2 && i < total / 2 + 2000)
        {
            ramp += 0.0005f;
            x = ramp;
        }
        const float in = 0.6f * std::sin (0.013f * (float) i) + 0.2f * noise.next();
        const float out = fx->process (in, x, side.yScale * y, z);
        uint32_t bits;
        std::memcpy (&bits, &out, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xFFu;
            h *= 1099511628211ull;
        }
        // A program re-entered mid-run clears its memory.
        if (i == total / 3)
            fx->reset();
    }
    return h;
}

// Per program key (0..38, then the fallback, which runs Ochre 1 like key 36),
// left and right.
constexpr uint64_t kHashes[40][2] = {
    { 0x7106a0ff7bcc02a3ull, 0x5ca54be3cc89c50cull },
    { 0x12559d4528af8ef1ull, 0xedfb1691a8ea099aull },
    { 0x23e4bdaf25bba741ull, 0xa3b21a78f1d1d70bull },
    { 0x39e7bf4b9547936bull, 0xf8b2bdc5fc9eb337ull },
    { 0x0fc57c994ec8657full, 0x6aec5104ff91fb20ull },
    { 0x0934f35ef5247eecull, 0x17006b451f740b0full },
    { 0xe343bfa671f1951eull, 0xbcdca5b447293059ull },
    { 0x7f7bdd837d232c4cull, 0xbb8e2246a58745c6ull },
    { 0x79a003d53b12f795ull, 0xd7531c7df1e1448aull },
    { 0x79ad57fe9df97b06ull, 0xb23f3cfb6a683a59ull },
    { 0xa9db11091099ee0dull, 0xab0380c57a12641dull },
    { 0xd4da9739a041e3ceull, 0xbfbebd70b8253b80ull },
    { 0xd3e063bf35756ef5ull, 0x21605e2d0ab8faa7ull },
    { 0xd7c0d426a853120full, 0xd289badfcde4ade7ull },
    { 0x39b79542a1aebaefull, 0xcd42b108388f96b7ull },
    { 0xa461a1bb8fb05fa4ull, 0xdf4c9d62c8ba65b9ull },
    { 0xbda39fa5337c3efaull, 0xbdd9863c0a77484eull },
    { 0x56ae1097ea8ea22dull, 0x481a70276f5e6eeeull },
    { 0x20307b52449668d6ull, 0x7105b5d370e3e4e3ull },
    { 0x8951fdf995241a97ull, 0xd4bea962b19b54d2ull },
    { 0x292a82342548b2e3ull, 0x77af1cb6af8257a6ull },
    { 0xdf4e178de3cf140cull, 0xb28164223731295bull },
    { 0x0e1f3bc7da6a471bull, 0x049f3a052529136aull },
    { 0x2340c40fb4a75c21ull, 0x083d094687bac200ull },
    { 0x7df6e4ca57105660ull, 0xb1b43581b63802d4ull },
    { 0x7f150a238dfe4cafull, 0x14c69438a8b4c76full },
    { 0xf8605e8d12b24ca9ull, 0x142690dc5339d494ull },
    { 0x44ff830481fbacf1ull, 0x9c563cae224a6e42ull },
    { 0x21028c8e2c06ea3aull, 0x0421beac223945c5ull },
    { 0xf02c8be1e829a381ull, 0x86352d748168b846ull },
    { 0x0673511ede6441e4ull, 0x8e9a66319cd87e74ull },
    { 0xd049a2e3648fba6bull, 0xd2b9437dc8027b4cull },
    { 0x81a3c45f822f1eb5ull, 0x5285c8b581628d3aull },
    { 0x319646572f42046bull, 0x96af2532fb441028ull },
    { 0x523a5598c8b80eeaull, 0xb6572e7149050163ull },
    { 0xc922049116cb2f6bull, 0xb1b87602babc7864ull },
    { 0x441bf0a91a1d4b84ull, 0xc3b59977d4019800ull },
    { 0xee0ee9154a95cbabull, 0x6cabbc517452f6cdull },
    { 0xa4b7002f4d5b8dfbull, 0x8338cfe709e302a0ull },
    { 0x441bf0a91a1d4b84ull, 0xc3b59977d4019800ull },
};

TEST (EffectGolden, EveryProgramReproducesItsReference)
{
    const bool write = std::getenv ("DRV9_FX_GOLDEN_WRITE") != nullptr;
    if (! write && ! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
        GTEST_SKIP() << "this CPU takes other C library variants than the recording machine";
    for (int key = 0; key < 40; ++key)
    {
        const uint64_t l = renderHash (key, kSides[0]);
        const uint64_t r = renderHash (key, kSides[1]);
        if (write)
        {
            std::printf ("    { 0x%016llxull, 0x%016llxull },\n", (unsigned long long) l, (unsigned long long) r);
            continue;
        }
        EXPECT_EQ (l, kHashes[key][0]) << "program key " << key << ", " << kSides[0].name;
        EXPECT_EQ (r, kHashes[key][1]) << "program key " << key << ", " << kSides[1].name;
    }
}

} // namespace
