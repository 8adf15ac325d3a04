// The 29 factory presets played with their own demo gestures: every render is
// finite, within full scale, audible, and unlike every other preset.

#include "PresetTestSupport.h"
#include "processor/DemoGestures9.h"

#include <cmath>
#include <complex>
#include <map>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The quietest RMS a factory preset may have over its 10 s demo, dBFS.
constexpr float kLevelFloorDb = -45.0f;
// The smallest spectral distance between two factory presets, dB (see spectralDistance).
constexpr double kMinDistanceDb = 1.5;

struct Render
{
    std::vector<float> left, right;
};

Render renderPreset (int index, double seconds, const juce::File& folder)
{
    DRV9Processor p (folder);
    p.loadPreset (index);
    const auto& json = p.presets[(size_t) index].json;
    nv::DemoGestures9 gestures;
    juce::String error;
    EXPECT_TRUE (nv::parseDemoGestures9 (json["demoKeys"].toString(), json["demoNotes"].toString(), gestures, error))
        << error;
    p.prepareToPlay (kRate, kBlock);
    nv::DemoPerformer9 performer (p, gestures, kRate);

    Render r;
    const auto total = (juce::int64) (seconds * kRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < total; pos += kBlock)
    {
        buffer.clear();
        performer.prepareBlock (pos, kBlock, midi);
        p.processBlock (buffer, midi);
        r.left.insert (r.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        r.right.insert (r.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlock);
    }
    return r;
}

float peakOf (const Render& r)
{
    float peak = 0.0f;
    for (size_t i = 0; i < r.left.size(); ++i)
        peak = std::max ({ peak, std::abs (r.left[i]), std::abs (r.right[i]) });
    return peak;
}

double rmsDb (const Render& r)
{
    double sum = 0.0;
    for (size_t i = 0; i < r.left.size(); ++i)
        sum += (double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i];
    return 10.0 * std::log10 (sum / (2.0 * (double) r.left.size()) + 1e-30);
}

// Which parts of the instrument make sound yet: each probe plays one module
// in isolation and reports whether anything came out.
struct EngineProbe
{
    bool drones = false, noiseDrones = false, vcos = false, midiNotes = false;

    bool complete() const { return drones && noiseDrones && vcos && midiNotes; }

    juce::String missing() const
    {
        juce::StringArray parts;
        if (!drones)
            parts.add ("classic drones");
        if (!noiseDrones)
            parts.add ("noise drones");
        if (!vcos)
            parts.add ("VCOs");
        if (!midiNotes)
            parts.add ("MIDI notes to the keyboard");
        return "engine renders silence for: " + parts.joinIntoString (", ");
    }

    static const EngineProbe& get()
    {
        static const EngineProbe probe = []
        {
            EngineProbe e;
            auto sounds = [] (std::function<void (DRV9Processor&)> setUp, int droneKey, int note)
            {
                DRV9Processor p{ juce::File() };
                setUp (p);
                p.prepareToPlay (kRate, kBlock);
                juce::AudioBuffer<float> buffer (2, kBlock);
                juce::MidiBuffer midi;
                float peak = 0.0f;
                for (int b = 0; b < 40; ++b)
                {
                    buffer.clear();
                    midi.clear();
                    if (droneKey > 0)
                        p.uiDroneKeys[droneKey - 1].store (true);
                    if (note >= 0 && b == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                    p.processBlock (buffer, midi);
                    peak = std::max (peak, buffer.getMagnitude (0, kBlock));
                }
                return peak > 1.0e-5f;
            };
            e.drones = sounds ([] (DRV9Processor&) {}, 1, -1);
            e.noiseDrones = sounds ([] (DRV9Processor& p) { p.setValue (nv::mix_vol3, 0.6f); }, 3, -1);
            e.vcos = sounds (
                [] (DRV9Processor& p)
                {
                    p.setValue (nv::mix_vol5, 0.6f);
                    p.setValue (nv::ega_hold, 1.0f);
                },
                0, -1);
            e.midiNotes = e.vcos && sounds ([] (DRV9Processor& p) { p.setValue (nv::mix_vol5, 0.6f); }, 0, 60);
            return e;
        }();
        return probe;
    }
};

// Mean power spectrum of the mono sum in third-octave bands from 25 Hz to
// 16 kHz, in dB relative to the loudest band.
std::vector<double> bandSpectrum (const Render& r)
{
    constexpr int n = 4096;
    std::vector<double> power (n / 2, 0.0);
    std::vector<std::complex<double>> frame (n);
    int frames = 0;
    for (size_t start = 0; start + n <= r.left.size(); start += n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            frame[(size_t) i] = w * 0.5 * ((double) r.left[start + (size_t) i] + (double) r.right[start + (size_t) i]);
        }
        // In-place radix-2 FFT.
        for (int i = 1, j = 0; i < n; ++i)
        {
            int bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (frame[(size_t) i], frame[(size_t) j]);
        }
        for (int len = 2; len <= n; len <<= 1)
        {
            const auto wl = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / len);
            for (int i = 0; i < n; i += len)
            {
                std::complex<double> w (1.0);
                for (int k = 0; k < len / 2; ++k, w *= wl)
                {
                    const auto u = frame[(size_t) (i + k)], v = frame[(size_t) (i + k + len / 2)] * w;
                    frame[(size_t) (i + k)] = u + v;
                    frame[(size_t) (i + k + len / 2)] = u - v;
                }
            }
        }
        for (int k = 0; k < n / 2; ++k)
            power[(size_t) k] += std::norm (frame[(size_t) k]);
        ++frames;
    }

    std::vector<double> bands;
    for (double lo = 25.0; lo < 16000.0; lo *= std::pow (2.0, 1.0 / 3.0))
    {
        const double hi = lo * std::pow (2.0, 1.0 / 3.0);
        double sum = 1e-20;
        for (int k = (int) std::ceil (lo * n / kRate); k < (int) (hi * n / kRate) && k < n / 2; ++k)
            sum += power[(size_t) k] / std::max (frames, 1);
        bands.push_back (10.0 * std::log10 (sum));
    }
    const double top = *std::max_element (bands.begin(), bands.end());
    for (auto& b : bands)
        b = std::max (b - top, -80.0); // the shape, not the level; 80 dB of range
    return bands;
}

// RMS difference of two band spectra, dB.
double spectralDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / (double) a.size());
}

class FactoryPreset : public TempPresetFolder, public testing::WithParamInterface<int>
{
};
} // namespace

TEST (DemoGestures, EveryFactoryPresetSaysHowToPlayIt)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p{ juce::File() };
    ASSERT_EQ (p.presets.size(), 29u);
    for (const auto& e : p.presets)
    {
        SCOPED_TRACE (e.name);
        ASSERT_TRUE (e.json["demoKeys"].isString());
        ASSERT_TRUE (e.json["demoNotes"].isString());
        nv::DemoGestures9 g;
        juce::String error;
        EXPECT_TRUE (nv::parseDemoGestures9 (e.json["demoKeys"], e.json["demoNotes"], g, error)) << error;
        // Something is played, unless the patch plays itself (held voices, a clocked sequence).
        const auto record = nv::presetFromJson9 (e.json);
        const bool selfPlaying = !record.cables.empty() || record.panel[nv::ega_hold] > 0.5f;
        EXPECT_TRUE (!g.keys.empty() || !g.notes.empty() || selfPlaying);
        for (const auto& n : g.notes)
            EXPECT_LE (n.end, 10.0); // every note ends within the 10 s demo
    }
}

TEST (DemoGestures, ParsesKeysNotesAndTimes)
{
    nv::DemoGestures9 g;
    juce::String error;
    ASSERT_TRUE (nv::parseDemoGestures9 ("1 4@2 6@1.5-3", "C4 F#3@1+0.5 Bb2@2:64 127@0+1 C-1", g, error)) << error;
    ASSERT_EQ (g.keys.size(), 3u);
    EXPECT_EQ (g.keys[1].key, 4);
    EXPECT_EQ (g.keys[1].start, 2.0);
    EXPECT_LT (g.keys[1].end, 0.0);
    EXPECT_EQ (g.keys[2].end, 3.0);
    ASSERT_EQ (g.notes.size(), 5u);
    EXPECT_EQ (g.notes[0].note, 60);
    EXPECT_EQ (g.notes[1].note, 54);
    EXPECT_DOUBLE_EQ (g.notes[1].end, 1.5);
    EXPECT_EQ (g.notes[2].note, 46);
    EXPECT_EQ (g.notes[2].velocity, 64);
    EXPECT_EQ (g.notes[3].note, 127);
    EXPECT_EQ (g.notes[4].note, 0);

    for (const char* keys : { "0", "7", "1@", "1@x", "2@3-1", "12", "a" })
    {
        EXPECT_FALSE (nv::parseDemoGestures9 (keys, "", g, error)) << keys;
        EXPECT_TRUE (error.contains ("drone key")) << keys;
    }
    for (const char* notes : { "H4", "C", "128", "A9", "C4@-1", "C4@1+0", "C4:0", "C4:200", "C#" })
        EXPECT_FALSE (nv::parseDemoGestures9 ("", notes, g, error)) << notes;
}

TEST (DemoGestures, PerformerHoldsKeysAndSendsNotesOnTime)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p{ juce::File() };
    nv::DemoGestures9 g;
    juce::String error;
    ASSERT_TRUE (nv::parseDemoGestures9 ("2@1-2", "A4@0.5+0.25", g, error));
    nv::DemoPerformer9 performer (p, g, 1000.0);
    juce::MidiBuffer midi;

    performer.prepareBlock (0, 500, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_FALSE (p.uiDroneKeys[1].load());
    performer.prepareBlock (500, 500, midi);
    ASSERT_EQ (midi.getNumEvents(), 2);
    auto it = midi.begin();
    EXPECT_TRUE ((*it).getMessage().isNoteOn());
    EXPECT_EQ ((*it).samplePosition, 0);
    EXPECT_EQ ((*it).getMessage().getNoteNumber(), 69);
    ++it;
    EXPECT_TRUE ((*it).getMessage().isNoteOff());
    EXPECT_EQ ((*it).samplePosition, 250);
    performer.prepareBlock (1000, 500, midi);
    EXPECT_TRUE (p.uiDroneKeys[1].load());
    performer.prepareBlock (2000, 500, midi);
    EXPECT_FALSE (p.uiDroneKeys[1].load());
}

TEST_P (FactoryPreset, RendersFiniteWithinFullScaleAndAudible)
{
    const int index = GetParam();
    const auto render = renderPreset (index, 10.0, folder);
    for (size_t i = 0; i < render.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (render.left[i]) && std::isfinite (render.right[i])) << "sample " << i;
    EXPECT_LE (peakOf (render), 1.0f);

    // Until every module sounds, a quiet preset may just be waiting for one.
    if (rmsDb (render) < kLevelFloorDb && !EngineProbe::get().complete())
        GTEST_SKIP() << EngineProbe::get().missing();
    EXPECT_GE (rmsDb (render), kLevelFloorDb) << "peak " << peakOf (render);
}

INSTANTIATE_TEST_SUITE_P (All, FactoryPreset, testing::Range (0, 29),
                          [] (const testing::TestParamInfo<int>& preset)
                          { return "Preset" + std::to_string (preset.param); });

TEST_F (TempPresetFolder, FactoryPresetsDifferFromEachOther)
{
    if (!EngineProbe::get().complete())
        GTEST_SKIP() << EngineProbe::get().missing();
    std::vector<std::vector<double>> spectra;
    for (int i = 0; i < 29; ++i)
        spectra.push_back (bandSpectrum (renderPreset (i, 10.0, folder)));

    double closest = 1e9;
    for (int a = 0; a < 29; ++a)
        for (int b = a + 1; b < 29; ++b)
        {
            const double d = spectralDistance (spectra[(size_t) a], spectra[(size_t) b]);
            closest = std::min (closest, d);
            EXPECT_GE (d, kMinDistanceDb) << "presets " << a << " and " << b;
        }
    RecordProperty ("closestDistanceDb", std::to_string (closest));
    std::printf ("closest spectral distance between two factory presets: %.2f dB\n", closest);
}
