#include "engine/Decimator.h"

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

    history.assign (2 * (size_t) taps, 0.0f);
    pos = 0;
}

float HalfbandFir::pushPair (float even, float odd)
{
    const int32_t n = taps;
    float* h = history.data();

    int32_t p = pos == 0 ? n : pos;
    h[p - 1] = even;
    h[n + p - 1] = even;

    // history[p - 1 .. p - 2 + N] holds the newest N samples, newest first.
    // Eight running sums break the add chain so the taps go through in vectors.
    const float* x = h + (p - 1);
    const float* c = coefs.data();
    float lanes[8] = {};
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        for (int32_t lane = 0; lane < 8; ++lane)
            lanes[lane] += c[k + lane] * x[k + lane];
    float y = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    for (; k < n; ++k)
        y += c[k] * x[k];

    p = p == 1 ? n : p - 1;
    h[p - 1] = odd;
    h[n + p - 1] = odd;
    pos = p - 1;
    return y;
}

void Decimator::prepare (int oversampling)
{
    stageCount = oversampling > 7 ? 3 : (oversampling >= 4 ? 2 : (oversampling >= 2 ? 1 : 0));
    for (int32_t s = 0; s < stageCount; ++s)
    {
        if (s == stageCount - 1)
            stages[s].design (95, 9.0);
        else
            stages[s].design (31, 7.0);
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
        auto& stage = stages[s];
        if (s == stageCount - 1)
        {
            for (int j = 0; j < produced; ++j)
                out[j] += stage.pushPair (source[2 * j], source[2 * j + 1]);
        }
        else
        {
            float* dest = scratch.data() + (size_t) kScratchHalf * (size_t) (s & 1);
            for (int j = 0; j < produced; ++j)
                dest[j] = stage.pushPair (source[2 * j], source[2 * j + 1]);
            source = dest;
        }
        length = produced;
    }
}

} // namespace nv
