#include "engine/Decimator.h"

#include "engine/Lanes9.h"
#include "engine/Simd9.h"

#include <algorithm>
#include <cmath>

namespace nv
{

double HalfbandFir::besselI0 (double x)
{
    // sum over k of ((x/2)^k / k!)^2, each term the previous times (x / 2k)^2
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

void HalfbandFir::design (int tapCount, double beta)
{
    taps = tapCount | 1;
    const int32_t mid = taps / 2;
    const double pi = 3.14159265358979323846;
    const double norm = besselI0 (beta);

    coefs.assign ((size_t) taps, 0.0f);
    for (int32_t i = 0; i < taps; ++i)
    {
        const int32_t c = i - mid;
        // The half-band impulse response: 0.5 at the centre, zero at every even offset.
        const double ideal = c == 0 ? 0.5 : (c % 2 == 0 ? 0.0 : std::sin (pi * c / 2.0) / (pi * c));
        const double ratio = mid > 0 ? (double) c / (double) mid : 0.0;
        const double window = besselI0 (beta * std::sqrt (std::max (1.0 - ratio * ratio, 0.0))) / norm;
        coefs[(size_t) i] = (float) (window * ideal);
    }

    coefsReversed.assign (coefs.rbegin(), coefs.rend());
    history.assign (2 * (size_t) taps, 0.0f);
    pos = 0;
    line.assign ((size_t) (taps - 1 + 2 * kLineOutputs), 0.0f);

    // The even-taps form keeps the full sums' lanes: eight running sums by
    // distance mod 8, the centre in the last of them (so the distance of the
    // centre is 7 mod 8), and only odd distances zero.
    evenTapsOnly = taps >= 17 && mid % 8 == 7;
    for (int32_t k = 1; k < taps && evenTapsOnly; k += 2)
        if (k != mid && coefs[(size_t) k] != 0.0f)
            evenTapsOnly = false;
    evens.assign ((size_t) (mid + kLineOutputs), 0.0f);
    odds.assign ((size_t) (mid + kLineOutputs), 0.0f);
    lineCurrent = false;
    ringStale = false;
}

void HalfbandFir::syncRing()
{
    if (! ringStale)
        return;
    const int32_t n = taps;
    float* h = history.data();
    for (int32_t i = 0; i < n - 1; ++i)
        h[i] = h[n + i] = line[(size_t) (n - 2 - i)];
    h[n - 1] = h[2 * n - 1] = 0.0f;
    pos = 0;
    ringStale = false;
}

void HalfbandFir::reserve (int tapCount)
{
    const auto n = (size_t) (tapCount | 1);
    coefs.reserve (n);
    coefsReversed.reserve (n);
    history.reserve (2 * n);
    line.reserve (n - 1 + 2 * kLineOutputs);
    evens.reserve (n / 2 + kLineOutputs);
    odds.reserve (n / 2 + kLineOutputs);
}

namespace
{
// One output of a stage: stores the input pair around the dot product of the
// taps with the newest N samples (newest first). Eight running sums, one per
// lane of k mod 8, break the add chain; N lanes of them go through at once.
template <int N>
[[gnu::always_inline]] inline float pushPairLanes (HalfbandFir& stage, float even, float odd)
{
    using F = typename lanes::Lanes<N>::F;
    const int32_t n = stage.taps;
    float* h = stage.history.data();

    int32_t p = stage.pos == 0 ? n : stage.pos;
    h[p - 1] = even;
    h[n + p - 1] = even;

    // history[p - 1 .. p - 2 + N] holds the newest N samples, newest first.
    const float* x = h + (p - 1);
    const float* c = stage.coefs.data();
    constexpr int parts = 8 / N;
    F sums[(unsigned) parts] = {};
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        for (int part = 0; part < parts; ++part)
        {
            F taps, samples;
            lanes::load (c + k + part * N, taps);
            lanes::load (x + k + part * N, samples);
            sums[part] += taps * samples;
        }
    float lane[8];
    for (int part = 0; part < parts; ++part)
        lanes::store (lane + part * N, sums[part]);
    float y = ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
    for (; k < n; ++k)
        y += c[k] * x[k];

    p = p == 1 ? n : p - 1;
    h[p - 1] = odd;
    h[n + p - 1] = odd;
    stage.pos = p - 1;
    return y;
}

// One output from the line: w points at the oldest of the N samples, so the
// sample k places before the newest (the ring's x[k]) is w[N - 1 - k]. The
// products and their eight running sums are pushPairLanes' exactly: the
// vector of k = k0 .. k0 + 7 is read forward from w[N - 8 - k0] against the
// reversed taps, so lane i holds k = k0 + 7 - i, and the sums are read back
// mirrored before the same final additions.
template <int N>
[[gnu::always_inline]] inline float dotLine (const HalfbandFir& stage, const float* w)
{
    using F = typename lanes::Lanes<N>::F;
    const int32_t n = stage.taps;
    const float* reversed = stage.coefsReversed.data();
    constexpr int parts = 8 / N;
    F sums[(unsigned) parts] = {};
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const int32_t m = n - 8 - k;
        for (int part = 0; part < parts; ++part)
        {
            F taps, samples;
            lanes::load (reversed + m + part * N, taps);
            lanes::load (w + m + part * N, samples);
            sums[part] += taps * samples;
        }
    }
    float mirrored[8];
    for (int part = 0; part < parts; ++part)
        lanes::store (mirrored + part * N, sums[part]);
    // lane j of pushPairLanes is mirrored[7 - j]
    float y = ((mirrored[7] + mirrored[3]) + (mirrored[6] + mirrored[2]))
              + ((mirrored[5] + mirrored[1]) + (mirrored[4] + mirrored[0]));
    const float* c = stage.coefs.data();
    for (; k < n; ++k)
        y += c[k] * w[n - 1 - k];
    return y;
}

// Outputs j0 .. j0 + V - 1 of a piece from the even and odd samples, for
// finite samples exactly what dotLine gives: its running sums of even
// distance (lanes 0, 2, 4, 6) over the same products in the same order, the
// centre's sum (lane 7) as +0 plus the centre product, the zero sums left
// out (adding +0 to a sum that is not -0 changes nothing), the same final
// additions, and the remaining even distances one by one.
template <typename F>
[[gnu::always_inline]] inline void evenTapsGroup (const HalfbandFir& stage, int j0, F& y)
{
    const int32_t n = stage.taps;
    const int32_t half = (n - 1) / 2; // the newest sample's index in `evens`, for output 0
    const int32_t mid = n / 2;
    const float* c = stage.coefs.data();
    const float* e = stage.evens.data() + j0 + half;
    F s0 = {}, s2 = {}, s4 = {}, s6 = {}, v;
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const int32_t at = -(k / 2);
        lanes::load (e + at, v);
        s0 += c[k] * v;
        lanes::load (e + at - 1, v);
        s2 += c[k + 2] * v;
        lanes::load (e + at - 2, v);
        s4 += c[k + 4] * v;
        lanes::load (e + at - 3, v);
        s6 += c[k + 6] * v;
    }
    lanes::load (stage.odds.data() + j0 + (mid - 1) / 2, v);
    const F centre = F {} + c[mid] * v;
    y = (s0 + s4) + ((s2 + s6) + centre);
    for (k += k % 2; k < n; k += 2)
    {
        lanes::load (e - k / 2, v);
        y += c[k] * v;
    }
}

typedef float Float1 __attribute__ ((vector_size (4))); // one output at a time, for a piece's remainder

// A piece through the even-taps form: false (and nothing done) when the line
// holds a sample that is not finite.
template <int N>
[[gnu::always_inline]] inline bool evenTapsPiece (HalfbandFir& stage, float* dest, int count, bool add)
{
    using F = typename lanes::Lanes<N>::F;
    using I = typename lanes::Lanes<N>::I;
    const int32_t n = stage.taps;
    const float* line = stage.line.data();
    const int32_t length = n - 1 + 2 * count;

    // x - x is 0 only for a finite x.
    I finite = I {} - 1;
    int32_t i = 0;
    for (; i + N <= length; i += N)
    {
        F v;
        lanes::load (line + i, v);
        finite &= (I) (v - v == 0.0f);
    }
    bool allFinite = true;
    for (int lane = 0; lane < N; ++lane)
        allFinite = allFinite && finite[lane] != 0;
    for (; i < length; ++i)
        allFinite = allFinite && line[i] - line[i] == 0.0f;
    if (! allFinite)
        return false;

    float* evens = stage.evens.data();
    float* odds = stage.odds.data();
    for (int32_t p = 0; p < length / 2; ++p) // length is even
    {
        evens[p] = line[2 * p];
        odds[p] = line[2 * p + 1];
    }

    int j = 0;
    for (; j + N <= count; j += N)
    {
        F y, out;
        evenTapsGroup (stage, j, y);
        if (add)
        {
            lanes::load (dest + j, out);
            out += y;
        }
        else
            out = y;
        lanes::store (dest + j, out);
    }
    for (; j < count; ++j)
    {
        Float1 y;
        evenTapsGroup (stage, j, y);
        dest[j] = add ? dest[j] + y[0] : y[0];
    }
    return true;
}

// A whole stage over `produced` outputs: into dest, or added into it. The
// ring's newest N - 1 samples open the line (unless the last block left them
// there), the block runs through it piece by piece, and the newest samples
// stay at the line's head, for the next block or, through syncRing(), the
// ring (newest first from position 0; the ring's N-th sample is never read
// again).
template <int N>
[[gnu::always_inline]] inline void runStageLanes (HalfbandFir& stage, const float* source, float* dest, int produced,
                                                  bool add)
{
    const int32_t n = stage.taps;
    float* line = stage.line.data();
    if (! stage.lineCurrent)
    {
        const float* h = stage.history.data();
        for (int32_t i = 0; i < n - 1; ++i)
            line[i] = h[stage.pos + (n - 2 - i)];
    }

    for (int done = 0; done < produced;)
    {
        const int count = std::min (produced - done, HalfbandFir::kLineOutputs);
        std::copy (source + 2 * (size_t) done, source + 2 * (size_t) (done + count), line + (n - 1));
        if (stage.evenTapsOnly && evenTapsPiece<N> (stage, dest + done, count, add))
            ; // done without the zero taps
        else if (add)
            for (int j = 0; j < count; ++j)
                dest[done + j] += dotLine<N> (stage, line + 2 * j);
        else
            for (int j = 0; j < count; ++j)
                dest[done + j] = dotLine<N> (stage, line + 2 * j);
        std::copy (line + 2 * count, line + 2 * count + (n - 1), line);
        done += count;
    }

    // The line now opens with the newest N - 1 inputs; the ring catches up
    // when pushPair() needs it.
    stage.lineCurrent = true;
    stage.ringStale = true;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target ("avx2")]] void runStageAvx2 (HalfbandFir& stage, const float* source, float* dest, int produced, bool add)
{
    runStageLanes<8> (stage, source, dest, produced, add);
}
#endif

void runStage (HalfbandFir& stage, const float* source, float* dest, int produced, bool add)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (detail::useAvx2)
    {
        runStageAvx2 (stage, source, dest, produced, add);
        return;
    }
#endif
    runStageLanes<4> (stage, source, dest, produced, add);
}
} // namespace

float HalfbandFir::pushPair (float even, float odd)
{
    syncRing();
    lineCurrent = false;
    return pushPairLanes<4> (*this, even, odd);
}

void Decimator::reserve()
{
    // Any stage can be the last one, which has the longest design.
    for (auto& stage : stages)
        stage.reserve (kLastStageTaps);
    scratch.reserve (2 * (size_t) kScratchHalf);
}

void Decimator::prepare (int oversampling)
{
    reserve();
    stageCount = oversampling > 7 ? 3 : (oversampling >= 4 ? 2 : (oversampling >= 2 ? 1 : 0));
    for (int32_t s = 0; s < stageCount; ++s)
    {
        if (s == stageCount - 1)
            stages[s].design (kLastStageTaps, 9.0);
        else
            stages[s].design (kEarlyStageTaps, 7.0);
    }
    scratch.assign (2 * (size_t) kScratchHalf, 0.0f);
}

void Decimator::process (const float* in, float* out, int n)
{
    if (stageCount == 0)
    {
        for (int j = 0; j < n; ++j)
            out[j] += in[j];
        return;
    }

    // Stage 0 writes n * 2^(stageCount - 1) samples into its scratch half:
    // longer calls go through in pieces that fit.
    const int maxChunk = kScratchHalf >> (stageCount - 1);
    const int factor = 1 << stageCount;
    for (int done = 0; done < n;)
    {
        const int count = std::min (n - done, maxChunk);
        processChunk (in + (size_t) done * (size_t) factor, out + done, count);
        done += count;
    }
}

void Decimator::processChunk (const float* in, float* out, int n)
{
    const float* source = in;
    int length = n << stageCount; // input samples of the current stage
    for (int32_t s = 0; s < stageCount; ++s)
    {
        const int produced = length / 2;
        if (s == stageCount - 1)
        {
            runStage (stages[s], source, out, produced, true);
        }
        else
        {
            float* dest = scratch.data() + (size_t) kScratchHalf * (size_t) (s & 1);
            runStage (stages[s], source, dest, produced, false);
            source = dest;
        }
        length = produced;
    }
}

} // namespace nv
