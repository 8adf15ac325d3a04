#include "effector/Verb9.h"

#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nv
{

namespace
{
constexpr float kDiffuserGain = 0.6f;

// Read first, then write: the diffuser's delay is measured from the slot this
// sample fills.
[[gnu::always_inline]] inline float diffuse (DelayLine9& line, const DelayLine9::FixedTap& tap, float x)
{
    const float v = line.readFixed (tap);
    const float w = x + kDiffuserGain * v;
    line.write (w);
    return v - kDiffuserGain * w;
}
} // namespace

void Verb9::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    const float r = sampleRate / 48000.0f;
    lfoStep = 0.7f / sampleRate;

    diffuserLength[0] = 142.0f * r;
    diffuserLength[1] = 379.0f * r;
    diffuserLength[2] = 277.0f * r;
    lineLength[0] = 1557.0f * r * 2.2f;
    lineLength[1] = 1617.0f * r * 2.2f;
    lineLength[2] = 1491.0f * r * 2.2f;
    lineLength[3] = 1422.0f * r * 2.2f;

    DelayLine9* diffusers[3] = { &diffuser1, &diffuser2, &diffuser3 };
    for (int i = 0; i < 3; ++i)
    {
        const int32_t whole = (int32_t) diffuserLength[i];
        diffusers[i]->resize (whole < 13 ? 16 : whole + 4);
        diffuserTap[i] = diffusers[i]->fixedTap (diffuserLength[i]);
    }

    // Room for the longest delay plus the line-1 modulation.
    DelayLine9* lines[4] = { &line1, &line2, &line3, &line4 };
    for (int i = 0; i < 4; ++i)
        lines[i]->resize (std::max (16, (int32_t) (1.6f * lineLength[i]) + 64));

    std::fill (std::begin (damp), std::end (damp), 0.0f);
    rangeKnown = false;
    inBlock = false;
}

void Verb9::clear()
{
    for (DelayLine9* line : { &diffuser1, &diffuser2, &diffuser3, &line1, &line2, &line3, &line4 })
        line->clear();
    std::fill (std::begin (damp), std::end (damp), 0.0f);
}

void Verb9::checkRange (float size, float c)
{
    // Where every delay lies in its ring's [1, n - 2] the reads' clamps would
    // leave it alone: checked once per size (the LFO moves line 1 by 6 m
    // with |m| <= 1, and rounding is monotonic, so the extremes bound it).
    uint32_t sizeBits;
    std::memcpy (&sizeBits, &size, sizeof sizeBits);
    if (rangeKnown && sizeBits == rangeSizeBits)
        return;
    rangeKnown = true;
    rangeSizeBits = sizeBits;
    const float base1 = lineLength[0] * c;
    const DelayLine9* lines[4] = { &line1, &line2, &line3, &line4 };
    const float low[4] = { base1 - 6.0f, lineLength[1] * c, lineLength[2] * c, lineLength[3] * c };
    const float high[4] = { base1 + 6.0f, low[1], low[2], low[3] };
    linesInRange = true;
    shortestDelay = low[0];
    for (int i = 0; i < 4; ++i)
    {
        linesInRange = linesInRange && low[i] >= 1.0f && high[i] <= lines[i]->ringSize.maxDelay;
        shortestDelay = std::min (shortestDelay, low[i]);
    }
}

float Verb9::process (float input, float size, float decay, float damping)
{
    if (inBlock)
    {
        // The block's reads were taken by beginBlock(); this sample's writes
        // wait for endBlock().
        const int j = blockNext++;
        keepBlockInput (j, input, decay, damping);
        return blockOut[j];
    }

    // The LFO's sin call comes first, with nothing else live across it; the
    // diffusers' chain is independent of the lines' reads and joins at the
    // writes.
    lfoPhase += lfoStep;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;
    const float argument = 2.0f * kPi * lfoPhase;
    float m;
    uint32_t argumentBits;
    std::memcpy (&argumentBits, &argument, sizeof argumentBits);
    if (sharedSine != nullptr && sharedSine->valid && sharedSine->argumentBits == argumentBits)
        m = sharedSine->value;
    else
    {
        m = std::sin (argument);
        if (sharedSine != nullptr)
        {
            sharedSine->argumentBits = argumentBits;
            sharedSine->value = m;
            sharedSine->valid = true;
        }
    }

    const float c = 0.45f + 0.55f * size;
    const float gfb = 0.55f + 0.44f * clampf (decay, 0.0f, 1.0f);
    const float kd = 1.0f - (0.15f + 0.8f * damping);

    // All four reads come before any write.
    checkRange (size, c);
    float o1, o2, o3, o4;
    if (linesInRange)
    {
        o1 = line1.readInRange (lineLength[0] * c + 6.0f * m);
        o2 = line2.readInRange (lineLength[1] * c);
        o3 = line3.readInRange (lineLength[2] * c);
        o4 = line4.readInRange (lineLength[3] * c);
    }
    else
    {
        o1 = line1.read (lineLength[0] * c + 6.0f * m);
        o2 = line2.read (lineLength[1] * c);
        o3 = line3.read (lineLength[2] * c);
        o4 = line4.read (lineLength[3] * c);
    }

    float a = diffuse (diffuser1, diffuserTap[0], input);
    a = diffuse (diffuser2, diffuserTap[1], a);
    a = diffuse (diffuser3, diffuserTap[2], a);

    // Householder reflection: each line gets its own output minus half the sum.
    const float s = (o1 + o2 + o3 + o4) * 0.5f;
    damp[0] += ((o1 - s) * gfb - damp[0]) * kd;
    line1.write (damp[0] + a);
    damp[1] += ((o2 - s) * gfb - damp[1]) * kd;
    line2.write (damp[1] + a);
    damp[2] += ((o3 - s) * gfb - damp[2]) * kd;
    line3.write (damp[2] + a);
    damp[3] += ((o4 - s) * gfb - damp[3]) * kd;
    line4.write (damp[3] + a);

    return (o1 - o2 + o3 - o4) * 0.5f;
}

bool Verb9::blockFits (float size, int n)
{
    if (n < 1 || n > kMaxBlock)
        return false;
    checkRange (size, 0.45f + 0.55f * size);
    // Sample j reads slots up to trunc(w + j - d) + 1, rounding included at
    // most w + j - d + 2: below the block's first write slot w when d > j + 2.
    return linesInRange && shortestDelay >= (float) (n + 2);
}

namespace
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));

// One line's reads for a block, sample j at the write index w + j and the
// delay delay[j], four samples at a time.
[[gnu::always_inline]] inline void readLine (const DelayLine9& line, const float* delay, float* out, int n)
{
    const float* buffer = line.buffer.data();
    const int32_t size = line.ringSize.n;
    const Int4 step = { 0, 1, 2, 3 };
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        Int4 w = line.writeIndex + j + step;
        w = w >= size ? w - size : w;
        Float4 d;
        std::memcpy (&d, delay + j, sizeof d);
        Float4 v;
        readRingInRange4 (buffer, line.ringSize, w, d, v);
        std::memcpy (out + j, &v, sizeof v);
    }
    for (; j < n; ++j)
    {
        int32_t w = line.writeIndex + j;
        w = w >= size ? w - size : w;
        out[j] = readRingInRange9 (buffer, line.ringSize, w, delay[j]);
    }
}

[[gnu::always_inline]] inline void readLine (const DelayLine9& line, float delay, float* out, int n)
{
    float delays[Verb9::kMaxBlock];
    std::fill (delays, delays + n, delay);
    readLine (line, delays, out, n);
}

// A diffuser over a block, in place: diffuse() sample by sample, its read
// through an exact fixed tap four samples at a time where the four reads
// and the four slots after them lie in one unwrapped run, as do the four
// writes, and the read trails the writes by enough that no read of the four
// meets a write of the four.
void diffuseBlock (DelayLine9& line, const DelayLine9::FixedTap& tap, float* a, int n)
{
    if (! tap.exact)
    {
        for (int j = 0; j < n; ++j)
            a[j] = diffuse (line, tap, a[j]);
        return;
    }
    float* buffer = line.buffer.data();
    const int32_t size = line.ringSize.n;
    const bool spaced = tap.offset >= 5;
    int32_t w = line.writeIndex;
    const Float4 gain = { kDiffuserGain, kDiffuserGain, kDiffuserGain, kDiffuserGain };
    for (int j = 0; j < n;)
    {
        int32_t r = w - tap.offset;
        if (r < 0)
            r += size;
        if (spaced && j + 4 <= n && w + 4 <= size && r + 5 <= size)
        {
            Float4 lo, hi, x;
            std::memcpy (&lo, buffer + r, sizeof lo);
            std::memcpy (&hi, buffer + r + 1, sizeof hi);
            std::memcpy (&x, a + j, sizeof x);
            const Float4 v = lo + tap.fraction * (hi - lo);
            const Float4 written = x + gain * v;
            std::memcpy (buffer + w, &written, sizeof written);
            const Float4 y = v - gain * written;
            std::memcpy (a + j, &y, sizeof y);
            w += 4;
            if (w >= size)
                w = 0;
            j += 4;
        }
        else
        {
            const int32_t k = r + 1 < size ? r + 1 : 0;
            const float v = interpolateRing9 (buffer, r, k, tap.fraction);
            const float written = a[j] + kDiffuserGain * v;
            buffer[w] = written;
            if (++w >= size)
                w = 0;
            a[j] = v - kDiffuserGain * written;
            ++j;
        }
    }
    line.writeIndex = w;
}
} // namespace

void Verb9::beginBlock (float size, int n)
{
    // The LFO's samples, their sines shared with a reverb in step.
    float m[kMaxBlock];
    uint32_t argumentBits[kMaxBlock];
    for (int j = 0; j < n; ++j)
    {
        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const float argument = 2.0f * kPi * lfoPhase;
        std::memcpy (&argumentBits[j], &argument, sizeof (float));
        if (sharedSine != nullptr && j < sharedSine->blockCount && sharedSine->blockBits[j] == argumentBits[j])
            m[j] = sharedSine->blockValue[j];
        else
            m[j] = std::sin (argument);
    }
    if (sharedSine != nullptr)
    {
        std::copy (argumentBits, argumentBits + n, sharedSine->blockBits);
        std::copy (m, m + n, sharedSine->blockValue);
        sharedSine->blockCount = n;
    }

    const float c = 0.45f + 0.55f * size;
    float delay1[kMaxBlock];
    for (int j = 0; j < n; ++j)
        delay1[j] = lineLength[0] * c + 6.0f * m[j];
    readLine (line1, delay1, blockRead[0], n);
    readLine (line2, lineLength[1] * c, blockRead[1], n);
    readLine (line3, lineLength[2] * c, blockRead[2], n);
    readLine (line4, lineLength[3] * c, blockRead[3], n);
    for (int j = 0; j < n; ++j)
        blockOut[j] = (blockRead[0][j] - blockRead[1][j] + blockRead[2][j] - blockRead[3][j]) * 0.5f;

    inBlock = true;
    blockLength = n;
    blockNext = 0;
}

void Verb9::endBlock()
{
    inBlock = false;
    const int n = blockLength;

    // The diffusers, one after the other over the block.
    float* a = blockInput;
    DelayLine9* diffusers[3] = { &diffuser1, &diffuser2, &diffuser3 };
    for (int d = 0; d < 3; ++d)
        diffuseBlock (*diffusers[d], diffuserTap[d], a, n);

    // The network's state in registers while the lines are written: the four
    // lines' damping as the lanes of one vector, the same operations lane by
    // lane as process() takes line by line.
    Float4 dv = { damp[0], damp[1], damp[2], damp[3] };
    DelayLine9* lines[4] = { &line1, &line2, &line3, &line4 };
    float* buffers[4];
    int32_t writes[4], sizes[4];
    for (int l = 0; l < 4; ++l)
    {
        buffers[l] = lines[l]->buffer.data();
        writes[l] = lines[l]->writeIndex;
        sizes[l] = lines[l]->ringSize.n;
    }
    for (int j = 0; j < n; ++j)
    {
        const float o1 = blockRead[0][j], o2 = blockRead[1][j], o3 = blockRead[2][j], o4 = blockRead[3][j];
        const float s = (o1 + o2 + o3 + o4) * 0.5f;
        const Float4 o = { o1, o2, o3, o4 };
        dv += ((o - s) * blockFeedback[j] - dv) * blockDamping[j];
        const Float4 written = dv + a[j];
        for (int l = 0; l < 4; ++l)
        {
            buffers[l][writes[l]] = written[l];
            if (++writes[l] >= sizes[l])
                writes[l] = 0;
        }
    }
    for (int l = 0; l < 4; ++l)
    {
        lines[l]->writeIndex = writes[l];
        damp[l] = dv[l];
    }
}

} // namespace nv
