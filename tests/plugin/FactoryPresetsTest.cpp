// The 29 factory presets played with their own demo gestures and measured
// like a bank: every render finite, level-matched, within peak, centred, free
// of sub-audio rumble, ending after its release, unlike every other preset,
// and doing what its name promises.

#include "PresetTestSupport.h"
#include "DemoGestures9.h"

#include "BankMeasure9.h"
#include "BankPlay9.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr double kRate = 48000.0;

// The smallest spectral distance between two factory presets, dB (the closest
// pair measured 2.44 dB before the bank was reworked; it must not come closer).
constexpr double kMinDistanceDb = 2.44;

// What each preset promises beyond the bank's common bounds: the earliest its
// sound may reach 6 dB under its held level after the first key (ambient
// material swells in), and the least spectral movement (a name that promises
// motion). One row per preset, in bank order.
struct PresetPromise
{
    const char* name;
    double minOnsetSeconds;
    double minMovementDb;
};

constexpr double kGentle = 0.1; // drones and ambient pads: no click-like onset

const PresetPromise kPromises[29] = {
    { "Init", 0.0, 0.0 },
    { "Cathedral of A", kGentle, 0.0 },
    { "Low Choir", kGentle, 0.0 },
    { "Swarm", kGentle, 2.0 },
    { "Fifth Machine", kGentle, 0.0 },
    { "Microtonal Fog", kGentle, 0.0 },
    { "Volt Storm", kGentle, 2.5 },
    { "Shimmer Garden", kGentle, 0.0 },
    { "Breathing Orbs", kGentle, 0.0 },
    { "Tape Memory", kGentle, 0.0 },
    { "Ocean of Noise", kGentle, 4.0 },
    { "Reverse Hymn", 1.5, 0.0 },
    { "Siren Tower", 0.0, 0.0 },
    { "Birds at Dusk", 0.0, 2.0 },
    { "Space Monster", 0.0, 0.0 },
    { "Volleys", 0.0, 0.0 },
    { "Random Robot", 0.0, 5.0 },
    { "Berlin Five", 0.0, 0.0 },
    { "Pulser Ritual", 0.0, 0.0 },
    { "Techno Monster", 0.0, 0.0 },
    { "Flute Lead", 0.0, 5.0 },
    { "Arp Constellation", 0.0, 0.0 },
    { "Binaural VCOs", 0.0, 5.0 },
    { "Pressure Pad", 0.0, 5.0 },
    { "Sequenced Plates", 0.0, 0.0 },
    { "Piezo Percussion", 0.0, 0.0 },
    { "Joystick Space", 0.0, 3.0 },
    { "Ring Bells", 0.0, 0.0 },
    { "Crushed Choir", 0.0, 0.0 },
};

// A played sound rings on after its keys are let go: at least this long to
// fall 60 dB.
constexpr double kMinTailSeconds = 1.5;

nv::BankRender9 renderPreset (int index, const juce::File& folder, double seconds = 20.0)
{
    DRV9Processor bank (folder);
    nv::BankPlayOptions9 options;
    options.seconds = seconds;
    options.releaseAt = std::min (10.0, seconds);
    options.sampleRate = kRate;
    nv::BankRender9 render;
    juce::String error;
    EXPECT_TRUE (nv::playPreset9 ((*bank.presetList())[(size_t) index].json, folder, options, render, error)) << error;
    return render;
}

class FactoryPreset : public TempPresetFolder, public testing::WithParamInterface<int>
{
};

// Measuring fixtures: a stereo signal built sample by sample.
nv::BankRender9 makeSignal (double seconds, const std::function<std::pair<float, float> (double)>& at)
{
    nv::BankRender9 r;
    r.sampleRate = kRate;
    const auto n = (size_t) (seconds * kRate);
    for (size_t i = 0; i < n; ++i)
    {
        const auto [l, rr] = at ((double) i / kRate);
        r.left.push_back (l);
        r.right.push_back (rr);
    }
    return r;
}

float sine (double hz, double t, double amplitude)
{
    return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
}
} // namespace

TEST (BankMeasure, LoudnessOfReferenceSignals)
{
    // A 997 Hz sine at -20 dBFS in both channels reads -20 LUFS; silence and a
    // part 20 dB quieter fall under the gates (the three 400 ms blocks that
    // straddle the end of a tone still count: 37 full blocks and 0.75 + 0.5 +
    // 0.25 of one give -20.17); a 40 Hz sine loses 5.57 dB to the K-weighting
    // (the published 48 kHz filter's response there).
    struct Case
    {
        const char* what;
        std::function<std::pair<float, float> (double)> signal;
        double lufs;
    } cases[] = {
        { "-20 dBFS sine, both channels",
          [] (double t)
          {
              const auto s = sine (997.0, t, 0.1);
              return std::make_pair (s, s);
          },
          -20.0 },
        { "-20 dBFS sine, left only", [] (double t) { return std::make_pair (sine (997.0, t, 0.1), 0.0f); }, -23.01 },
        { "-20 dBFS sine, then silence (absolute gate)",
          [] (double t)
          {
              const auto s = t < 4.0 ? sine (997.0, t, 0.1) : 0.0f;
              return std::make_pair (s, s);
          },
          -20.17 },
        { "-20 dBFS then -40 dBFS (relative gate)",
          [] (double t)
          {
              const auto s = sine (997.0, t, t < 5.0 ? 0.1 : 0.01);
              return std::make_pair (s, s);
          },
          -20.0 },
        { "a 40 Hz sine reads lower (K-weighting)",
          [] (double t)
          {
              const auto s = sine (40.0, t, 0.1);
              return std::make_pair (s, s);
          },
          -26.26 },
    };
    for (const auto& c : cases)
    {
        const auto r = makeSignal (10.0, c.signal);
        EXPECT_NEAR (nv::integratedLoudness9 (r.left.data(), r.right.data(), r.left.size(), kRate), c.lufs, 0.15)
            << c.what;
    }
    const auto silence = makeSignal (2.0, [] (double) { return std::make_pair (0.0f, 0.0f); });
    EXPECT_LE (nv::integratedLoudness9 (silence.left.data(), silence.right.data(), silence.left.size(), kRate), -199.0);
}

TEST (BankMeasure, ImageBalanceAndSubBass)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    struct Case
    {
        const char* what;
        std::function<std::pair<float, float> (double)> signal;
        double balanceDb, correlation, monoDropDb, sub20Share;
    } cases[] = {
        { "left 6 dB louder", [] (double t) { return std::make_pair (sine (440.0, t, 0.2), sine (440.0, t, 0.1)); },
          6.02, 1.0, -0.51, 0.0 },
        { "inverted right", [] (double t) { return std::make_pair (sine (440.0, t, 0.2), -sine (440.0, t, 0.2)); }, 0.0,
          -1.0, -300.0, 0.0 },
        { "unrelated sides", [&] (double) { return std::make_pair (noise (rng), noise (rng)); }, 0.0, 0.0, -3.01,
          0.0004 },
        { "half the power at 10 Hz",
          [] (double t)
          {
              const auto s = sine (10.0, t, 0.2) + sine (1000.0, t, 0.2);
              return std::make_pair (s, s);
          },
          0.0, 1.0, 0.0, 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto m = nv::measureBank9 (makeSignal (6.0, c.signal));
        EXPECT_NEAR (m.balanceDb, c.balanceDb, 0.1) << c.what;
        EXPECT_NEAR (m.correlation, c.correlation, 0.02) << c.what;
        if (c.monoDropDb < -100.0)
        {
            EXPECT_LT (m.monoDropDb, -60.0) << c.what;
        }
        else
        {
            EXPECT_NEAR (m.monoDropDb, c.monoDropDb, 0.1) << c.what;
        }
        EXPECT_NEAR (m.sub20Share, c.sub20Share, 0.01) << c.what;
    }
}

TEST (BankMeasure, OnsetTailAndMovement)
{
    // A tone starting at 1 s that ramps up over 2 s is 6 dB under its top
    // 1 s later; let go at 5 s it falls 60 dB in 3 s.
    const double tau = 3.0 / std::log (1000.0);
    auto r = makeSignal (
        10.0,
        [&] (double t)
        {
            const double env = t < 1.0 ? 0.0 : t < 3.0 ? (t - 1.0) / 2.0 : t < 5.0 ? 1.0 : std::exp (-(t - 5.0) / tau);
            const auto s = sine (500.0, t, 0.3 * env);
            return std::make_pair (s, s);
        });
    r.firstGesture = 1.0;
    r.release = 5.0;
    auto m = nv::measureBank9 (r);
    EXPECT_NEAR (m.onsetSeconds, 1.0, 0.02);
    EXPECT_NEAR (m.tailSeconds, 3.0, 0.12);
    EXPECT_TRUE (m.tailEnds);

    // A tone that never stops has a tail that does not end.
    r = makeSignal (8.0,
                    [] (double t)
                    {
                        const auto s = sine (500.0, t, 0.3);
                        return std::make_pair (s, s);
                    });
    r.release = 4.0;
    m = nv::measureBank9 (r);
    EXPECT_FALSE (m.tailEnds);
    EXPECT_LT (m.onsetSeconds, 0.01);
    EXPECT_LT (m.movementDb, 0.5); // a steady tone does not move

    // A tone jumping between 300 Hz and 3 kHz every second moves a lot.
    r = makeSignal (8.0,
                    [] (double t)
                    {
                        const auto s = sine (((int) t % 2) ? 3000.0 : 300.0, t, 0.3);
                        return std::make_pair (s, s);
                    });
    EXPECT_GT (nv::measureBank9 (r).movementDb, 10.0);
}

TEST (DemoGestures, EveryFactoryPresetSaysHowToPlayIt)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p{ juce::File() };
    const auto presets = p.presetList();
    ASSERT_EQ (presets->size(), 29u);
    for (const auto& e : *presets)
    {
        SCOPED_TRACE (e.name);
        ASSERT_TRUE (e.json["demoKeys"].isString());
        ASSERT_TRUE (e.json["demoNotes"].isString());
        nv::DemoGestures9 g;
        juce::String error;
        EXPECT_TRUE (nv::demoGesturesOf9 (e.json, g, error)) << error;
        // Something is played, unless the patch plays itself (held voices, a clocked sequence).
        const auto record = nv::presetFromJson9 (e.json);
        const bool selfPlaying = !record.cables.empty() || record.panel[nv::ega_hold] > 0.5f;
        EXPECT_TRUE (!g.keys.empty() || !g.notes.empty() || selfPlaying);
        for (const auto& n : g.notes)
            EXPECT_LE (n.end, 10.0); // every note ends within the 10 s demo
        for (const auto& move : g.moves)
            EXPECT_LE (move.time, 11.0); // and every hand leaves the panel soon after
        // A patch that plays itself ends its demo by pulling its faders down.
        EXPECT_TRUE (!g.keys.empty() || !g.notes.empty() || !g.moves.empty());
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
    EXPECT_FALSE (p.commands().droneKeyHeld (1));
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
    EXPECT_TRUE (p.commands().droneKeyHeld (1));
    performer.prepareBlock (2000, 500, midi);
    EXPECT_FALSE (p.commands().droneKeyHeld (1));
}

TEST (DemoGestures, MovesReadAndGlideBetweenTheirPoints)
{
    nv::DemoGestures9 g;
    juce::String error;
    ASSERT_TRUE (nv::parseDemoMoves9 ("joy_x@2=1 joy_x@1=0.2 fx_prog_l@0.5=2 joy_y@3 joy_y@4=0", g, error)) << error;
    ASSERT_EQ (g.moves.size(), 5u);

    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p{ juce::File() };
    p.setValue (nv::joy_x, 0.6f);
    p.setValue (nv::joy_y, 0.8f);
    nv::DemoPerformer9 performer (p, g, 1000.0);
    juce::MidiBuffer midi;
    auto joyX = [&] { return p.parameterTree().getRawParameterValue ("joy_x")->load(); };
    const struct
    {
        juce::int64 sample;
        float joyX;
        float joyY;
    } steps[] = { { 0, 0.6f, 0.8f },    { 1000, 0.2f, 0.8f }, { 1250, 0.4f, 0.8f }, { 1500, 0.6f, 0.8f },
                  { 2000, 1.0f, 0.8f }, { 3000, 1.0f, 0.8f }, { 3500, 1.0f, 0.4f }, { 5000, 1.0f, 0.0f } };
    for (const auto& step : steps)
    {
        performer.prepareBlock (step.sample, 10, midi);
        EXPECT_NEAR (joyX(), step.joyX, 1e-4f) << "at sample " << step.sample;
        EXPECT_NEAR (p.parameterTree().getRawParameterValue ("joy_y")->load(), step.joyY, 1e-4f)
            << "at sample " << step.sample;
    }
    EXPECT_EQ (p.parameterTree().getRawParameterValue ("fx_prog_l")->load(), 2.0f);

    for (const char* moves : { "joy_x", "nope@1=0.5", "joy_x@", "joy_x@1=", "joy_x@1=1.5", "fx_prog_l@1=3", "joy_x@a=1",
                               "joy_x@1=0.2 joy_x@1=0.3", "joy_x@1=-0.5" })
    {
        EXPECT_FALSE (nv::parseDemoMoves9 (moves, g, error)) << moves;
        EXPECT_TRUE (error.contains ("move")) << moves;
    }
}

TEST_P (FactoryPreset, PlaysWithinTheBankBounds)
{
    const int index = GetParam();
    const auto& promise = kPromises[index];
    DRV9Processor bank (folder);
    ASSERT_EQ ((*bank.presetList())[(size_t) index].name, juce::String (promise.name));

    const auto render = renderPreset (index, folder);
    double sumL = 0.0, sumR = 0.0;
    for (size_t i = 0; i < render.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (render.left[i]) && std::isfinite (render.right[i])) << "sample " << i;
        sumL += render.left[i];
        sumR += render.right[i];
    }
    // No DC: the mean of each channel over the whole render stays under -80 dBFS.
    const double n = (double) render.left.size();
    EXPECT_LT (std::abs (sumL / n), 1.0e-4);
    EXPECT_LT (std::abs (sumR / n), 1.0e-4);
    const auto m = nv::measureBank9 (render);
    std::printf ("%-18s %6.1f LUFS  peak %5.1f dBFS  L/R %+5.1f dB  corr %5.2f  mono %5.1f dB  <20 Hz %4.1f %%  "
                 "onset %6.3f s  tail %s%5.2f s  movement %4.1f dB  DC %+.0e / %+.0e\n",
                 promise.name, m.loudnessLufs, m.peakDb, m.balanceDb, m.correlation, m.monoDropDb, 100.0 * m.sub20Share,
                 m.onsetSeconds, m.tailEnds ? "" : ">", m.tailSeconds, m.movementDb, sumL / n, sumR / n);

    EXPECT_NEAR (m.loudnessLufs, nv::kBankLoudnessLufs, nv::kBankLoudnessRange);
    EXPECT_LE (m.peakDb, nv::kBankPeakDb);
    EXPECT_LE (std::abs (m.balanceDb), nv::kBankBalanceDb);
    EXPECT_LT (m.sub20Share, nv::kBankSub20Share);
    EXPECT_GE (m.monoDropDb, nv::kBankMonoDropDb) << "correlation " << m.correlation;
    EXPECT_GE (m.movementDb, promise.minMovementDb);

    // Every demo ends, and so does what it leaves ringing.
    ASSERT_GE (render.release, 0.0) << "the demo never lets go";
    EXPECT_TRUE (m.tailEnds) << "still above -60 dB " << m.tailSeconds << " s after the release";
    EXPECT_LE (m.tailSeconds, nv::kBankTailSeconds);
    // A played sound (keys or notes) rings on; a patch that plays itself ends
    // where its demo pulls the faders down.
    nv::DemoGestures9 gestures;
    juce::String error;
    ASSERT_TRUE (nv::demoGesturesOf9 ((*bank.presetList())[(size_t) index].json, gestures, error)) << error;
    if (!gestures.keys.empty() || !gestures.notes.empty())
    {
        EXPECT_GE (m.tailSeconds, kMinTailSeconds) << "falls silent too soon after the release";
    }
    EXPECT_GE (m.onsetSeconds, promise.minOnsetSeconds);
}

INSTANTIATE_TEST_SUITE_P (All, FactoryPreset, testing::Range (0, 29),
                          [] (const testing::TestParamInfo<int>& preset)
                          { return "Preset" + std::to_string (preset.param); });

TEST_F (TempPresetFolder, FactoryPresetsDifferFromEachOther)
{
    // The played part of each demo (the first 10 s); the sanitizer build
    // hears a shorter part of it.
    const double seconds = kSanitized ? 6.0 : 10.0;
    std::vector<std::vector<double>> spectra;
    for (int i = 0; i < 29; ++i)
        spectra.push_back (nv::bandSpectrum9 (renderPreset (i, folder, seconds), 0.0, seconds));

    double closest = 1e9;
    for (int a = 0; a < 29; ++a)
        for (int b = a + 1; b < 29; ++b)
        {
            const double d = nv::spectralDistance9 (spectra[(size_t) a], spectra[(size_t) b]);
            closest = std::min (closest, d);
            EXPECT_GE (d, kSanitized ? 1.5 : kMinDistanceDb) << "presets " << a << " and " << b;
        }
    RecordProperty ("closestDistanceDb", std::to_string (closest));
    std::printf ("closest spectral distance between two factory presets: %.2f dB\n", closest);
}
