#pragma once

// The effector's delay line: a float ring buffer with a write index, read back
// with linear interpolation.

#include "engine/Lanes9.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nv
{

// The ring's size as the read needs it, converted once when the ring is sized
// rather than on every read.
struct RingSize9
{
    int32_t n = 0;        // slots
    float length = 0.0f;  // n
    float maxDelay = 0.0f; // n - 2

    RingSize9() = default;
    explicit RingSize9 (int32_t slots) : n (slots), length ((float) slots), maxDelay ((float) (slots - 2)) {}
};

// Linear interpolation in a ring of n samples at `writeIndex` - `delay`.
// The delay is clamped to [1, n - 2] (a non-finite delay reads as 1), the
// position wraps into the ring and so do both interpolation indices: a
// position in [n - 1, n) blends the last slot with slot 0.
// The position of a delay already known to lie in [1, n - 2]. With the write
// index in [0, n - 1], the rounded difference is at least 2 - n: one addition
// of n wraps it.
[[gnu::always_inline]] inline void ringPositionInRange9 (const RingSize9& size, int32_t writeIndex, float delay,
                                                       int32_t& i, int32_t& j, float& f)
{
    float pos = (float) writeIndex - delay;
    pos = pos < 0.0f ? pos + size.length : pos;
    // pos lies in [0, n] (n itself when a tiny negative position rounds up),
    // so one conditional subtraction wraps each index.
    const int32_t n = size.n;
    i = (int32_t) pos;
    f = pos - (float) i;
    if (i >= n)
        i -= n;
    j = i + 1;
    if (j >= n)
        j -= n;
}

[[gnu::always_inline]] inline void ringPosition9 (const RingSize9& size, int32_t writeIndex, float delay, int32_t& i,
                                                int32_t& j, float& f)
{
    if (!(delay >= 1.0f))
        delay = 1.0f;
    if (delay > size.maxDelay)
        delay = size.maxDelay;
    ringPositionInRange9 (size, writeIndex, delay, i, j, f);
}

// The blend of slots i and j, a fraction f of the way from i to j.
[[gnu::always_inline]] inline float interpolateRing9 (const float* buffer, int32_t i, int32_t j, float f)
{
    const float a = buffer[i];
    const float b = buffer[j];
    return a + f * (b - a);
}

[[gnu::always_inline]] inline float readRing9 (const float* buffer, const RingSize9& size, int32_t writeIndex, float delay)
{
    int32_t i, j;
    float f;
    ringPosition9 (size, writeIndex, delay, i, j, f);
    return interpolateRing9 (buffer, i, j, f);
}

// readRing9() for a caller that has shown the delay lies in [1, n - 2]:
// the clamps would leave it alone, so the bits are the same without them.
[[gnu::always_inline]] inline float readRingInRange9 (const float* buffer, const RingSize9& size, int32_t writeIndex,
                                                      float delay)
{
    int32_t i, j;
    float f;
    ringPositionInRange9 (size, writeIndex, delay, i, j, f);
    return interpolateRing9 (buffer, i, j, f);
}

// readRingInRange9() for four reads at once (write index and delay per lane):
// the same operations lane by lane (the conversions, the wraps as selects),
// then the loads, two vectors where the four reads' slots are neighbours, and
// the blend.
[[gnu::always_inline]] inline void readRingInRange4 (const float* buffer, const RingSize9& size, const lanes::Int4& w,
                                                     const lanes::Float4& delay, lanes::Float4& out)
{
    using lanes::Float4;
    using lanes::Int4;
    const int32_t n = size.n;
    Float4 pos = __builtin_convertvector (w, Float4) - delay;
    pos = pos < 0.0f ? pos + size.length : pos;
    Int4 i = __builtin_convertvector (pos, Int4);
    const Float4 f = pos - __builtin_convertvector (i, Float4);
    i = i >= n ? i - n : i;
    Int4 k = i + 1;
    k = k >= n ? k - n : k;
    Float4 a, b;
    if (i[0] + 4 < n && i[1] == i[0] + 1 && i[2] == i[0] + 2 && i[3] == i[0] + 3)
    {
        std::memcpy (&a, buffer + i[0], sizeof a);
        std::memcpy (&b, buffer + i[0] + 1, sizeof b);
    }
    else
    {
        a = Float4 { buffer[i[0]], buffer[i[1]], buffer[i[2]], buffer[i[3]] };
        b = Float4 { buffer[k[0]], buffer[k[1]], buffer[k[2]], buffer[k[3]] };
    }
    out = a + f * (b - a);
}

inline float readRing9 (const float* buffer, int32_t n, int32_t writeIndex, float delay)
{
    return readRing9 (buffer, RingSize9 (n), writeIndex, delay);
}

struct DelayLine9
{
    std::vector<float> buffer; // sized only by resize()
    int32_t writeIndex = 0;    // the slot the next write fills
    RingSize9 ringSize;        // the buffer's size, set by resize()

    int32_t size() const { return ringSize.n; }

    // Allocates n zeroed samples and rewinds the write index.
    void resize (int32_t n)
    {
        buffer.assign ((size_t) n, 0.0f);
        ringSize = RingSize9 (n);
        writeIndex = 0;
    }

    // Silences the contents; the write index stays where it is.
    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    void write (float v)
    {
        buffer[(size_t) writeIndex] = v;
        if (++writeIndex >= ringSize.n)
            writeIndex = 0;
    }

    // The sample `delay` samples behind the write index. Read before this
    // sample's write, a delay of 1 is the previous sample; read after it, the
    // sample just written.
    float read (float delay) const { return readRing9 (buffer.data(), ringSize, writeIndex, delay); }
    // read() for a delay the caller has shown to lie in [1, n - 2] (its clamps
    // would leave it alone): the same bits.
    float readInRange (float delay) const { return readRingInRange9 (buffer.data(), ringSize, writeIndex, delay); }

    // A read at a fixed delay, prepared once: where the interpolation gives
    // the same fraction at every write position and its first index trails
    // the write index by a fixed offset (checked at every position), the read
    // is two loads and the blend, with the same bits as read().
    struct FixedTap
    {
        float delay = 1.0f;
        bool exact = false; // false: readFixed() falls back to read()
        int32_t offset = 0; // writeIndex - i, modulo the size
        float fraction = 0.0f;
    };

    FixedTap fixedTap (float delay) const
    {
        FixedTap t;
        t.delay = delay;
        const int32_t n = ringSize.n;
        if (n < 2)
            return t;
        int32_t i, j;
        ringPosition9 (ringSize, 0, delay, i, j, t.fraction);
        t.offset = (n - i) % n;
        for (int32_t w = 0; w < n; ++w)
        {
            float f;
            ringPosition9 (ringSize, w, delay, i, j, f);
            int32_t expected = w - t.offset;
            if (expected < 0)
                expected += n;
            const int32_t next = expected + 1 < n ? expected + 1 : 0;
            if (i != expected || j != next || std::memcmp (&f, &t.fraction, sizeof f) != 0)
                return t;
        }
        t.exact = true;
        return t;
    }

    [[gnu::always_inline]] float readFixed (const FixedTap& t) const
    {
        if (! t.exact)
            return read (t.delay);
        int32_t i = writeIndex - t.offset;
        if (i < 0)
            i += ringSize.n;
        const int32_t j = i + 1 < ringSize.n ? i + 1 : 0;
        return interpolateRing9 (buffer.data(), i, j, t.fraction);
    }
};

} // namespace nv
