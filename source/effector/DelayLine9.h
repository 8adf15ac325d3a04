#pragma once

// The effector's delay line: a float ring buffer with a write index, read back
// with linear interpolation.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace nv
{

// Linear interpolation in a ring of n samples at `writeIndex` - `delay`.
// The delay is clamped to [1, n - 2] (a non-finite delay reads as 1), the
// position wraps into the ring and so do both interpolation indices: a
// position in [n - 1, n) blends the last slot with slot 0.
inline float readRing9 (const float* buffer, int32_t n, int32_t writeIndex, float delay)
{
    if (!(delay >= 1.0f))
        delay = 1.0f;
    const float maxDelay = (float) (n - 2);
    if (delay > maxDelay)
        delay = maxDelay;
    float pos = (float) writeIndex - delay;
    while (pos < 0.0f)
        pos += (float) n;
    // pos lies in [0, n] (n itself when a tiny negative position rounds up),
    // so one conditional subtraction wraps each index.
    int32_t i = (int32_t) pos;
    const float f = pos - (float) i;
    if (i >= n)
        i -= n;
    int32_t j = i + 1;
    if (j >= n)
        j -= n;
    const float a = buffer[i];
    const float b = buffer[j];
    return a + f * (b - a);
}

struct DelayLine9
{
    std::vector<float> buffer; // sized only by resize()
    int32_t writeIndex = 0;    // the slot the next write fills

    int32_t size() const { return (int32_t) buffer.size(); }

    // Allocates n zeroed samples and rewinds the write index.
    void resize (int32_t n)
    {
        buffer.assign ((size_t) n, 0.0f);
        writeIndex = 0;
    }

    // Silences the contents; the write index stays where it is.
    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    void write (float v)
    {
        buffer[(size_t) writeIndex] = v;
        if (++writeIndex >= size())
            writeIndex = 0;
    }

    // The sample `delay` samples behind the write index. Read before this
    // sample's write, a delay of 1 is the previous sample; read after it, the
    // sample just written.
    float read (float delay) const { return readRing9 (buffer.data(), size(), writeIndex, delay); }
};

} // namespace nv
