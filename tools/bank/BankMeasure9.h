#pragma once

// Measurements of a rendered preset, as a mastering engineer reads a bank:
// loudness, peak, balance, stereo image, sub-bass, onset, release tail and
// how much the spectrum moves. Plain C++ on float buffers (no JUCE), shared by
// the bank report and the factory preset tests.

#include <cstddef>
#include <string>
#include <vector>

namespace nv
{

// A stereo render and where its gestures begin and end.
struct BankRender9
{
    std::vector<float> left, right;
    double sampleRate = 48000.0;
    double firstGesture = 0.0; // seconds: the first key or note (0 for a patch that plays itself)
    double release = -1.0;     // seconds: when every key and note was let go; negative = never
};

struct BankMetrics9
{
    double loudnessLufs = -200.0; // integrated loudness, gated (ITU-R BS.1770-4), whole render
    double peakDb = -200.0;       // sample peak of both channels, dBFS
    double balanceDb = 0.0;       // left power over right power while playing, dB (+ = left louder)
    double correlation = 0.0;     // L/R correlation while playing, -1..1
    double monoDropDb = 0.0;      // level of (L + R) / 2 against the stereo level, dB (0 = mono, -3 = unrelated)
    double sub20Share = 0.0;      // share of the power below 20 Hz while playing, 0..1
    double onsetSeconds = -1.0;   // from the first gesture to 6 dB under the held level; negative = never
    double tailSeconds = -1.0;    // from the release until 60 dB under the held level; negative = no release
    bool tailEnds = true;         // false when the tail is still above that level when the render ends
    double movementDb = 0.0;      // spectral movement: third-octave band levels' deviation over time, dB
};

// What every factory preset keeps to, played with its demo gestures.
constexpr double kBankLoudnessLufs = -16.0; // target integrated loudness
constexpr double kBankLoudnessRange = 3.0;  // allowed distance from the target, dB
constexpr double kBankPeakDb = -1.0;        // highest sample peak, dBFS
constexpr double kBankBalanceDb = 2.0;      // largest left/right level difference, dB
constexpr double kBankSub20Share = 0.05;    // largest share of power below 20 Hz
constexpr double kBankMonoDropDb = -3.5;    // the mono sum loses at most this much (unrelated sides: -3 dB)
constexpr double kBankTailSeconds = 8.0;    // the tail the plug-in reports to hosts

// The bounds above that a render breaks, as short texts (empty: none).
std::vector<std::string> bankFaults9 (const BankMetrics9& m);

// Integrated loudness of a stereo signal, LUFS: K-weighting, 400 ms blocks
// with 75 % overlap, the -70 LUFS absolute gate and the -10 LU relative gate.
double integratedLoudness9 (const float* left, const float* right, size_t n, double sampleRate);

// Everything above for one render.
BankMetrics9 measureBank9 (const BankRender9& render);

// Mean power spectrum of the mono sum from `from` to `to` seconds, in
// third-octave bands from 25 Hz to 16 kHz, dB relative to the loudest band,
// floored 80 dB under it: the shape of a sound, not its level.
std::vector<double> bandSpectrum9 (const BankRender9& render, double from, double to);

// RMS difference of two band spectra, dB.
double spectralDistance9 (const std::vector<double>& a, const std::vector<double>& b);

// A spectrogram of the mono sum: `columns` frames across the whole render,
// `rows` log-spaced frequencies from 20 Hz (row 0) to 20 kHz, in dBFS.
std::vector<float> spectrogram9 (const BankRender9& render, int columns, int rows);

} // namespace nv
