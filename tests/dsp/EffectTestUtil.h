#pragma once

// Small helpers shared by the effector tests.

#include "effector/EffectEngine9.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace fxtest
{

// A prepared engine set to one program. outCoef 1 makes the output low-pass
// transparent, so a test sees each program's wet value directly.
inline std::unique_ptr<nv::EffectEngine9> makeEngine (int cartridge, int program, float sampleRate = 48000.0f,
                                                      float xRatio = 1.0f, float outCoef = 1.0f)
{
    auto fx = std::make_unique<nv::EffectEngine9>();
    fx->prepare (sampleRate, xRatio);
    fx->outCoef = outCoef;
    fx->cartridge = cartridge;
    fx->program = program;
    return fx;
}

// Uniform white noise in [-1, 1).
struct Noise
{
    uint32_t state = 0x1234567u;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (int32_t) state * (1.0f / 2147483648.0f);
    }
};

inline std::vector<float> sine (float hz, float sampleRate, int n, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * hz * i / sampleRate);
    return v;
}

// Power of x at one frequency (Goertzel), normalised by the length.
inline double powerAt (const std::vector<float>& x, double hz, double sampleRate)
{
    const double w = 2.0 * 3.14159265358979323846 * hz / sampleRate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos (w), im = s2 * std::sin (w);
    return (re * re + im * im) / ((double) x.size() * (double) x.size());
}

// Summed power of x from lo to hi Hz in 1 Hz steps.
inline double bandPower (const std::vector<float>& x, double lo, double hi, double sampleRate)
{
    double sum = 0.0;
    for (double f = lo; f <= hi; f += 1.0)
        sum += powerAt (x, f, sampleRate);
    return sum;
}

// The strongest frequency of x between lo and hi Hz, in 0.5 Hz steps.
inline double peakFrequency (const std::vector<float>& x, double lo, double hi, double sampleRate)
{
    double best = lo, bestPower = -1.0;
    for (double f = lo; f <= hi; f += 0.5)
    {
        const double p = powerAt (x, f, sampleRate);
        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

// The fundamental of x in Hz: the lag between sampleRate/hi and sampleRate/lo
// with the highest normalised autocorrelation, refined by a parabola.
inline double fundamental (const std::vector<float>& x, double lo, double hi, double sampleRate)
{
    const int minLag = (int) (sampleRate / hi), maxLag = (int) (sampleRate / lo);
    const size_t n = x.size() - (size_t) maxLag - 1;
    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            xy += (double) x[i] * x[i + (size_t) lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + (size_t) lag] * x[i + (size_t) lag];
        }
        r[(size_t) lag] = xy / std::sqrt (xx * yy + 1.0e-30);
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > r[(size_t) best])
            best = lag;
    const double a = r[(size_t) best - 1], b = r[(size_t) best], c = r[(size_t) best + 1];
    const double denom = a - 2.0 * b + c;
    const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return sampleRate / (best + shift);
}

} // namespace fxtest
