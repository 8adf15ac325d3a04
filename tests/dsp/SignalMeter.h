#pragma once

// Measurements on rendered signals, shared by the engine tests.

#include <cmath>
#include <vector>

namespace nvtest
{

// Times of the falling zero crossings of a signal, in samples, each placed
// between its two samples by linear interpolation.
inline std::vector<double> fallingCrossings (const std::vector<float>& x)
{
    std::vector<double> times;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] > 0.0f && x[i] <= 0.0f)
            times.push_back ((double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]));
    return times;
}

// Frequency in Hz from the first to the last of a list of event times in
// samples (one event per period); 0 when fewer than two events.
inline double rateOfEvents (const std::vector<double>& times, double sampleRate)
{
    if (times.size() < 2)
        return 0.0;
    return (double) (times.size() - 1) * sampleRate / (times.back() - times.front());
}

// Frequency of a signal with one falling zero crossing per period.
inline double crossingFrequency (const std::vector<float>& x, double sampleRate)
{
    return rateOfEvents (fallingCrossings (x), sampleRate);
}

// Root mean square of x[from, to).
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * (double) x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

} // namespace nvtest
