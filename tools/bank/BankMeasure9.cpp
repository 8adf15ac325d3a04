/*
 * Turns a stereo float render into bank metrics with small self-contained DSP. A biquad pair for
 * K-weighting feeds the gated loudness, a radix-2 FFT under framePower gives Hann-windowed spectra
 * of the mono sum, and PowerTrack's prefix sums give the mean power over any sample range in
 * constant time. measureBank9 takes loudness and peak over the whole render, and balance, stereo
 * image, sub-bass, onset, tail and movement only over the playing part that the render's gesture
 * times mark. bankFaults9 then compares those numbers with the header's bounds. bandSpectrum9,
 * spectralDistance9 and spectrogram9 reuse the same framing and third-octave bands to compare and
 * picture presets.
 */
#include "BankMeasure9.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace nv
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The 1e-30 keeps silence finite: toDb (0) is -300 dB instead of minus infinity, so later sums and
// comparisons stay ordinary numbers.
double toDb (double power)
{
    return 10.0 * std::log10 (power + 1e-30);
}

// One second-order section in transposed direct form with two state values; a0 is already divided
// into the other coefficients, so it counts as 1.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // Each call advances one sample, and z1 and z2 carry the past into the next call, so one
    // instance must see its channel's samples once each and in order.
    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages (a high shelf of +4 dB above about 1.7 kHz and a
// high pass near 38 Hz) for any sample rate, in the bilinear form that gives
// the published 48 kHz coefficients exactly.
void kWeighting (double rate, Biquad& shelf, Biquad& highPass)
{
    {
        const double gainDb = 3.999843853973347, q = 0.7071752369554196, fc = 1681.974450955533;
        // k is the prewarped bilinear frequency; vh is the shelf's high-frequency gain as an
        // amplitude ratio, about 1.585 for 4 dB.
        const double k = std::tan (kPi * fc / rate), vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416), a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double q = 0.5003270373238773, fc = 38.13547087602444;
        const double k = std::tan (kPi * fc / rate), a0 = 1.0 + k / q + k * k;
        // The high-pass numerator is fixed at 1, -2, 1 (a double zero at DC) and is not divided by
        // a0; only the poles follow the rate.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
}

// In-place radix-2 FFT; size a power of two.
void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // First the bit-reversal permutation, with j kept as the bit-reversed counter of i; swapping
    // only when i < j moves each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    // Then butterflies of doubling span: each len joins two halves with twiddle factors w =
    // e^(-2πik/len).
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto wl = std::polar (1.0, -2.0 * kPi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k, w *= wl)
            {
                const auto u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power spectrum (bins 0..size/2) of a Hann-windowed frame of the mono sum
// starting at sample `start` (zeros past the end).
std::vector<double> framePower (const BankRender9& r, size_t start, size_t size)
{
    std::vector<std::complex<double>> frame (size);
    for (size_t i = 0; i < size; ++i)
    {
        const size_t at = start + i;
        // Samples past the end of the render read as silence, so a frame may start near or past
        // the end.
        const double x = at < r.left.size() ? 0.5 * ((double) r.left[at] + (double) r.right[at]) : 0.0;
        // Hann window 0.5 − 0.5 cos(2πi / (size − 1)), zero at both ends of the frame.
        frame[i] = x * (0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) (size - 1)));
    }
    fft (frame);
    std::vector<double> power (size / 2 + 1);
    // std::norm gives |X|², power without a square root; for a real input the bins above size/2
    // mirror these and are dropped, so 4096 points give 2049 bins at k × rate / 4096 Hz.
    for (size_t k = 0; k <= size / 2; ++k)
        power[k] = std::norm (frame[k]);
    return power;
}

// Mean power of both channels over [from, to) samples, from prefix sums.
struct PowerTrack
{
    std::vector<double> sum; // sum[i] = total of (L² + R²) / 2 over samples 0..i-1

    // sum has one more entry than there are samples, so sum[0] = 0 and mean (0, to) needs no
    // special case.
    explicit PowerTrack (const BankRender9& r)
        : sum (r.left.size() + 1, 0.0)
    {
        for (size_t i = 0; i < r.left.size(); ++i)
            sum[i + 1] = sum[i] + 0.5 * ((double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i]);
    }

    double mean (size_t from, size_t to) const
    {
        // to is clamped to the render's end; an empty or reversed range gives 0 instead of a
        // division by zero.
        to = std::min (to, sum.size() - 1);
        return to > from ? (sum[to] - sum[from]) / (double) (to - from) : 0.0;
    }
};

std::vector<std::pair<double, double>> thirdOctaveBands (double lowest, double highest)
{
    std::vector<std::pair<double, double>> bands;
    // Each band spans a factor of 2^(1/3), and bands start below `highest` but may end above it:
    // from 63 Hz to 16 kHz that makes 24 bands, the last one 12.8 to 16.1 kHz.
    const double step = std::pow (2.0, 1.0 / 3.0);
    for (double lo = lowest; lo < highest; lo *= step)
        bands.emplace_back (lo, lo * step);
    return bands;
}

double bandPower (const std::vector<double>& power, double lo, double hi, double binHz)
{
    // Bins from ceil (lo / binHz) up to below the truncated hi / binHz fall in the band. A narrow
    // low band can hold none: at 48 kHz with 4096 points (11.72 Hz bins), 63–79 Hz starts at bin 6
    // but must stay below 6, so only the 1e-20 seed remains and the band reads -200 dB.
    double sum = 1e-20;
    for (size_t k = (size_t) std::ceil (lo / binHz); k < (size_t) (hi / binHz) && k < power.size(); ++k)
        sum += power[k];
    return sum;
}
} // namespace

double integratedLoudness9 (const float* left, const float* right, size_t n, double rate)
{
    // Each channel gets its own filter pair with the same coefficients but separate state; because
    // the copies are made right after kWeighting, the right pair's state is still zero.
    Biquad shelfL, highL, shelfR, highR;
    kWeighting (rate, shelfL, highL);
    shelfR = shelfL;
    highR = highL;
    // With prefix sums, each 400 ms block's mean square comes from two lookups.
    std::vector<double> weighted (n + 1, 0.0); // prefix sums of zL² + zR²
    for (size_t i = 0; i < n; ++i)
    {
        const double l = highL.process (shelfL.process (left[i]));
        const double r = highR.process (shelfR.process (right[i]));
        weighted[i + 1] = weighted[i] + l * l + r * r;
    }
    // At 48 kHz a block is 19200 samples and the hop 4800, the 75 % overlap. Blocks that would run
    // past n are not formed, so a render shorter than 400 ms has none and reads -200.
    const auto block = (size_t) std::llround (0.4 * rate), hop = block / 4;
    std::vector<double> blocks;
    for (size_t start = 0; start + block <= n; start += hop)
        blocks.push_back ((weighted[start + block] - weighted[start]) / (double) block);

    // -0.691 is the standard's offset from K-weighted mean square to LUFS.
    auto loudness = [] (double meanSquare) { return -0.691 + toDb (meanSquare); };
    // Averages the mean squares (not the LUFS values) of the blocks louder than the gate; if no
    // block is above it, the result is 0.
    auto gatedMean = [&] (double gateLufs)
    {
        double sum = 0.0;
        size_t count = 0;
        for (double b : blocks)
            if (loudness (b) > gateLufs)
                sum += b, ++count;
        return count > 0 ? sum / (double) count : 0.0;
    };
    // Absolute gate at -70 LUFS first; if nothing passes, the result is -200, the same value
    // BankMetrics9 starts with.
    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return -200.0;
    // Relative gate 10 LU under the loudness of the absolutely gated blocks: blocks averaging -20
    // LUFS keep only those above -30.
    const double relative = gatedMean (loudness (absolute) - 10.0);
    return relative > 0.0 ? loudness (relative) : -200.0;
}

BankMetrics9 measureBank9 (const BankRender9& r)
{
    BankMetrics9 m;
    const size_t n = r.left.size();
    if (n == 0)
        return m;
    const double rate = r.sampleRate;
    // Converts seconds to a sample index clamped to 0..n, so a gesture time past the end gives n
    // and the loops below run empty.
    auto sampleAt = [&] (double seconds) { return (size_t) std::clamp (seconds * rate, 0.0, (double) n); };

    m.loudnessLufs = integratedLoudness9 (r.left.data(), r.right.data(), n, rate);

    float peak = 0.0f;
    for (size_t i = 0; i < n; ++i)
        peak = std::max ({ peak, std::abs (r.left[i]), std::abs (r.right[i]) });
    // The 1e-10 floor turns a silent render into -200 dBFS.
    m.peakDb = 20.0 * std::log10 (std::max (peak, 1e-10f));

    // The playing part: from the first gesture to the release (or the end).
    const size_t playFrom = sampleAt (r.firstGesture);
    // Without a release (negative) the playing part runs to the end of the render.
    const size_t playTo = r.release >= 0.0 ? sampleAt (r.release) : n;

    double ll = 0.0, rr = 0.0, lr = 0.0;
    for (size_t i = playFrom; i < playTo; ++i)
    {
        ll += (double) r.left[i] * r.left[i];
        rr += (double) r.right[i] * r.right[i];
        lr += (double) r.left[i] * r.right[i];
    }
    // Sums are enough here, not means: the sample count cancels in each ratio, and a silent part
    // gives 0 dB.
    m.balanceDb = toDb (ll) - toDb (rr);
    m.correlation = ll > 0.0 && rr > 0.0 ? lr / std::sqrt (ll * rr) : 0.0;
    // (L + R) / 2 has power (ll + rr + 2 lr) / 4, set against the stereo mean (ll + rr) / 2:
    // identical sides give 0 dB, unrelated ones about -3 dB, opposite ones close to -300 dB.
    m.monoDropDb = toDb (0.25 * (ll + rr + 2.0 * lr)) - toDb (0.5 * (ll + rr));

    // Share below 20 Hz: long frames (about 0.7 Hz per bin at 48 kHz).
    {
        // 65536 points at 48 kHz give 0.73 Hz bins, so bins 0 to 27 lie under 20 Hz; above 60 kHz
        // the size doubles to keep that resolution.
        const size_t size = rate > 60000.0 ? 131072 : 65536;
        double below = 0.0, total = 0.0;
        // Frames hop by half their size, and only the first half must lie inside the playing part;
        // the rest may reach past playTo into the tail, or past n as zeros.
        for (size_t start = playFrom; start + size / 2 <= playTo; start += size / 2)
        {
            const auto power = framePower (r, start, size);
            for (size_t k = 0; k < power.size(); ++k)
            {
                total += power[k];
                if ((double) k * rate / (double) size < 20.0)
                    below += power[k];
            }
        }
        // The mono sum hides what cancels between the sides; add the side signal.
        BankRender9 sideOnly;
        // A render with L − R on the left and silence on the right, so that framePower's averaging
        // yields the side signal; its power goes into the same below and total, and the share
        // counts mid and side energy in one ratio.
        sideOnly.sampleRate = rate;
        sideOnly.left.resize (n);
        sideOnly.right.resize (n);
        for (size_t i = 0; i < n; ++i)
        {
            sideOnly.left[i] = r.left[i] - r.right[i];
            sideOnly.right[i] = 0.0f;
        }
        for (size_t start = playFrom; start + size / 2 <= playTo; start += size / 2)
        {
            const auto power = framePower (sideOnly, start, size); // (L - R) / 2
            for (size_t k = 0; k < power.size(); ++k)
            {
                total += power[k];
                if ((double) k * rate / (double) size < 20.0)
                    below += power[k];
            }
        }
        // Silence gives 0 instead of a division by zero.
        m.sub20Share = total > 0.0 ? below / total : 0.0;
    }

    const PowerTrack track (r);
    // Samples per millisecond, truncated and at least 1: 48 at 48 kHz, so a 400 ms window is 19200
    // samples.
    const auto ms = (size_t) std::max (1.0, rate / 1000.0);

    // The held level: the loudest 400 ms of the playing part (10 ms steps).
    double held = 0.0;
    // held stays 0 when the playing part is shorter than 400 ms, and then no onset is looked for,
    // so onsetSeconds stays -1.
    for (size_t at = playFrom; at + 400 * ms <= playTo; at += 10 * ms)
        held = std::max (held, track.mean (at, at + 400 * ms));

    // Onset: the first 5 ms window at or above 6 dB under the held level.
    if (held > 0.0)
        for (size_t at = playFrom; at + 5 * ms <= playTo; at += ms)
            if (track.mean (at, at + 5 * ms) >= held * 0.25)
            {
                // A quarter of the held power is 6 dB under it. The time runs to the end of the
                // first such window, so the shortest possible onset is 5 ms.
                m.onsetSeconds = (double) (at + 5 * ms - playFrom) / rate;
                break;
            }

    // Release tail: the last 100 ms window at or above 60 dB under the level
    // held just before the release.
    if (r.release >= 0.0)
    {
        const size_t releaseAt = playTo;
        // The reference is the mean power over the second before the release, or from the start of
        // the render when the release falls within the first second.
        const double before = track.mean ((double) releaseAt > rate ? releaseAt - (size_t) rate : 0, releaseAt);
        // 1e-6 of that power lies 60 dB under it.
        const double floor = before * 1e-6;
        size_t lastAbove = releaseAt;
        // Keeps the end of the last window that still reaches the floor, even after quieter
        // windows. Windows step by 10 ms and stop once a full 100 ms no longer fits before n.
        for (size_t at = releaseAt; at + 100 * ms <= n; at += 10 * ms)
            if (track.mean (at, at + 100 * ms) >= floor)
                lastAbove = at + 100 * ms;
        m.tailSeconds = (double) (lastAbove - releaseAt) / rate;
        // tailEnds needs room for at least one more full window after lastAbove; a tail that stays
        // above the floor up to the end leaves no such room.
        m.tailEnds = lastAbove + 100 * ms < n;
    }

    // Movement: band levels of half-second stretches of the held part (from
    // 1 s after the first gesture), their deviation over time, averaged over
    // the bands that matter (within 50 dB of the loudest).
    {
        // At 48 kHz a segment is 24000 samples and holds 10 overlapping 4096-point frames (hops of
        // 2048), whose powers add into one spectrum per segment.
        const size_t size = 4096, segment = (size_t) (0.5 * rate);
        const double binHz = rate / (double) size;
        const auto bands = thirdOctaveBands (63.0, 16000.0);
        std::vector<std::vector<double>> levels; // [segment][band], dB
        // Segments start 1 s after the first gesture, and only whole segments inside the playing
        // part count.
        for (size_t seg = playFrom + (size_t) rate; seg + segment <= playTo; seg += segment)
        {
            std::vector<double> power (size / 2 + 1, 0.0);
            for (size_t start = seg; start + size <= seg + segment; start += size / 2)
            {
                const auto p = framePower (r, start, size);
                for (size_t k = 0; k < p.size(); ++k)
                    power[k] += p[k];
            }
            std::vector<double> row;
            for (const auto& [lo, hi] : bands)
                row.push_back (toDb (bandPower (power, lo, hi, binHz)));
            levels.push_back (row);
        }
        // A single segment has no deviation over time, so movementDb then stays 0.
        if (levels.size() >= 2)
        {
            std::vector<double> mean (bands.size(), 0.0);
            for (const auto& row : levels)
                for (size_t b = 0; b < bands.size(); ++b)
                    mean[b] += row[b] / (double) levels.size();
            const double top = *std::max_element (mean.begin(), mean.end());
            double sum = 0.0;
            int counted = 0;
            for (size_t b = 0; b < bands.size(); ++b)
            {
                // Bands more than 50 dB under the loudest mean, such as empty bands at -200 dB,
                // are left out so that their noise does not count as movement.
                if (mean[b] < top - 50.0)
                    continue;
                double var = 0.0;
                for (const auto& row : levels)
                    var += (row[b] - mean[b]) * (row[b] - mean[b]);
                // Population standard deviation of this band's dB level across the segments.
                sum += std::sqrt (var / (double) levels.size());
                ++counted;
            }
            m.movementDb = counted > 0 ? sum / counted : 0.0;
        }
    }
    return m;
}

std::vector<std::string> bankFaults9 (const BankMetrics9& m)
{
    // Each broken bound adds one short text. A render without a release keeps tailSeconds at -1,
    // so it gets no tail check.
    std::vector<std::string> faults;
    if (std::abs (m.loudnessLufs - kBankLoudnessLufs) > kBankLoudnessRange)
        faults.push_back ("loudness");
    if (m.peakDb > kBankPeakDb)
        faults.push_back ("peak");
    if (std::abs (m.balanceDb) > kBankBalanceDb)
        faults.push_back ("off-centre");
    if (m.sub20Share >= kBankSub20Share)
        faults.push_back ("below 20 Hz");
    if (m.monoDropDb < kBankMonoDropDb)
        faults.push_back ("mono");
    if (m.tailSeconds >= 0.0 && (!m.tailEnds || m.tailSeconds > kBankTailSeconds))
        faults.push_back ("tail");
    return faults;
}

std::vector<double> bandSpectrum9 (const BankRender9& r, double from, double to)
{
    const size_t size = 4096;
    const double binHz = r.sampleRate / (double) size;
    std::vector<double> power (size / 2 + 1, 0.0);
    // The range is clamped to the render. Frames do not overlap and a partial last frame is
    // dropped, so a range shorter than 4096 samples leaves the power at zero and every band reads
    // 0 dB after normalising.
    const auto first = (size_t) std::max (0.0, from * r.sampleRate);
    const auto last = (size_t) std::min ((double) r.left.size(), to * r.sampleRate);
    for (size_t start = first; start + size <= last; start += size)
    {
        const auto p = framePower (r, start, size);
        for (size_t k = 0; k < p.size(); ++k)
            power[k] += p[k];
    }
    std::vector<double> bands;
    for (const auto& [lo, hi] : thirdOctaveBands (25.0, 16000.0))
        bands.push_back (toDb (bandPower (power, lo, hi, binHz)));
    // Levels become relative to the loudest band and are then floored at -80, so spectra compare
    // by shape only.
    const double top = *std::max_element (bands.begin(), bands.end());
    for (auto& b : bands)
        b = std::max (b - top, -80.0);
    return bands;
}

double spectralDistance9 (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    // Only the common length is compared; two empty spectra give 0.
    return std::sqrt (sum / (double) std::max<size_t> (1, std::min (a.size(), b.size())));
}

std::vector<float> spectrogram9 (const BankRender9& r, int columns, int rows)
{
    const size_t size = 4096, n = r.left.size();
    const double binHz = r.sampleRate / (double) size;
    // A full-scale sine in the mono sum, Hann-windowed, peaks at (size / 4)².
    const double fullScale = (double) size * (double) size / 16.0;
    // Cells start at -200 dB and are stored row-major, at row × columns + column, with row 0 the
    // lowest frequency.
    std::vector<float> image ((size_t) columns * (size_t) rows, -200.0f);
    for (int c = 0; c < columns; ++c)
    {
        // Column c's frame is centred on the matching fraction of the render, and starts at 0 when
        // that centre lies within half a frame of the start.
        const auto centre = (size_t) ((double) n * (c + 0.5) / columns);
        const auto power = framePower (r, centre > size / 2 ? centre - size / 2 : 0, size);
        for (int row = 0; row < rows; ++row)
        {
            // Each row covers its slice of the log axis; the strongest bin in it.
            const double lo = 20.0 * std::pow (1000.0, (double) row / rows);
            const double hi = 20.0 * std::pow (1000.0, (double) (row + 1) / rows);
            // Every row gets at least one bin: with 150 rows at 48 kHz, row 0 spans 20–20.9 Hz,
            // giving k0 = 1 and k1 = 2, so the lowest rows repeat single bins.
            const auto k0 = (size_t) std::floor (lo / binHz), k1 = std::max (k0 + 1, (size_t) std::ceil (hi / binHz));
            double best = 0.0;
            for (size_t k = k0; k < k1 && k < power.size(); ++k)
                best = std::max (best, power[k]);
            // Measured against fullScale, so 0 dB is a full-scale sine; an all-zero cell reads
            // about -300 dB.
            image[(size_t) row * (size_t) columns + (size_t) c] = (float) toDb (best / fullScale);
        }
    }
    return image;
}

} // namespace nv
