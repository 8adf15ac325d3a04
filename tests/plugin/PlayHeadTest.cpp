// A host's tempo and position through processBlock: the host-synced LFOs and
// the touch keyboard's host clock follow the play head, through tempo
// changes, a loop jump and a stopped transport.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

// The host's transport as a play head reports it.
struct HostTransport : juce::AudioPlayHead
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

double fraction (double x)
{
    return x - std::floor (x);
}

// The LFOs' triangle (wave fully left), 0..1 over a cycle, peak at half.
double triangle (double phase)
{
    return phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
}

struct Rig
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    HostTransport host;
    juce::AudioBuffer<float> buffer{ 2, 64 };
    juce::MidiBuffer midi;

    Rig() { processor.setPlayHead (&host); }

    // One block of n samples; a playing host moves on by the block.
    void render (int n)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        processor.processBlock (view, midi);
        if (host.playing)
            host.ppq += n * host.bpm / 60.0 / kRate;
    }
};

} // namespace

// LFO A on "1 bar" (4 beats) and LFO B on "1/16" (a quarter beat), both synced
// to the host: at the end of every block each LFO's meter is the triangle at
// the host position of the block's last sample, so a cycle lasts 4 (or 1/4)
// beats at the host's tempo: 2.667 s (0.1667 s) at 90 BPM and 1.714 s
// (0.1071 s) at 140 BPM. After a loop jump the LFOs are at the new position
// at once; with the transport stopped they run on at the last tempo from
// where they were.
TEST (PlayHead, HostSyncedLfosFollowTheHostsTempoAndPosition)
{
    Rig rig;
    auto& p = rig.processor;
    p.setExtValue ("sync_lfoa", 1.0f);
    p.setExtValue ("lfoa_beats", 2.0f); // "1 bar"
    p.setExtValue ("sync_lfob", 1.0f);
    p.setExtValue ("lfob_beats", 0.0f); // "1/16"
    p.setValue (nv::lfoa_wave, 0.0f);
    p.setValue (nv::lfob_wave, 0.0f);
    p.setValue (nv::lfoa_rate, 0.9f); // the free rates differ from every synced one
    p.setValue (nv::lfob_rate, 0.1f);
    p.prepareToPlay (kRate, 64);

    constexpr int n = 48; // 1 ms blocks
    struct Segment
    {
        const char* what;
        double bpm;
        double jumpTo; // host position at the start, negative: where it is
        bool playing;
        double seconds;
        double lfoAPeriod; // seconds, 0: not measured
    };
    const Segment segments[] = {
        { "90 BPM from the start", 90.0, 0.0, true, 8.5, 4.0 * 60.0 / 90.0 },
        { "tempo change to 140 BPM", 140.0, -1.0, true, 5.5, 4.0 * 60.0 / 140.0 },
        { "loop back to beat 1.5", 140.0, 1.5, true, 1.0, 0.0 },
        { "transport stopped", 140.0, -1.0, false, 2.0, 0.0 },
    };

    double freePosition = 0.0; // where the processor's own count stands when the host stops
    for (const auto& s : segments)
    {
        SCOPED_TRACE (s.what);
        rig.host.bpm = s.bpm;
        rig.host.playing = s.playing;
        if (s.jumpTo >= 0.0)
            rig.host.ppq = s.jumpTo;
        double position = s.playing ? rig.host.ppq : freePosition;
        double worstA = 0.0, worstB = 0.0;
        std::vector<double> risingHalfA; // seconds at which LFO A's meter rose through 0.5
        float previousA = -1.0f;
        const int blocks = (int) (s.seconds * kRate) / n;
        for (int b = 0; b < blocks; ++b)
        {
            rig.render (n);
            const double last = position + (n - 1) * s.bpm / 60.0 / kRate;
            position += n * s.bpm / 60.0 / kRate;
            const float a = p.display().modMeter (2), bMeter = p.display().modMeter (3);
            worstA = std::max (worstA, std::abs (a - triangle (fraction (last / 4.0))));
            worstB = std::max (worstB, std::abs (bMeter - triangle (fraction (last / 0.25))));
            if (previousA >= 0.0f && previousA < 0.5f && a >= 0.5f)
            {
                // Interpolated between the two block ends.
                const double t = (b + (0.5 - previousA) / (a - previousA)) * n / kRate;
                risingHalfA.push_back (t);
            }
            previousA = a;
        }
        freePosition = position;
        EXPECT_LT (worstA, 1.0e-4);
        EXPECT_LT (worstB, 1.0e-3); // a steeper triangle: float phase over a quarter beat
        if (s.lfoAPeriod > 0.0)
        {
            ASSERT_GE (risingHalfA.size(), 3u);
            for (size_t k = 1; k < risingHalfA.size(); ++k)
                EXPECT_NEAR (risingHalfA[k] - risingHalfA[k - 1], s.lfoAPeriod, 1.0e-3);
        }
    }
}

// The touch keyboard on the host clock ("Keys Clock" "Host"), arpeggiating one
// held note at "1/16": a step starts each time the host position crosses a
// multiple of a quarter beat, every 0.1 s at 150 BPM and every 0.15 s at
// 100 BPM (the internal clock, at 120 BPM, would step every 0.125 s), and its
// gate lasts half a step.
TEST (PlayHead, KeyboardHostClockStepsOnTheHostsSixteenthGrid)
{
    Rig rig;
    auto& p = rig.processor;
    p.setExtValue ("kb_clock", 1.0f);
    p.setExtValue ("kb_mode", 1.0f); // Arpeggiator
    p.setExtValue ("kb_div", 2.0f);  // 1/16
    p.setExtValue ("kb_bpm", 120.0f);
    p.prepareToPlay (kRate, 64);

    constexpr int n = 16;
    rig.host.ppq = 0.1;
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    struct Segment
    {
        double bpm, seconds;
    };
    for (const auto& s : { Segment{ 150.0, 2.0 }, Segment{ 100.0, 2.0 } })
    {
        SCOPED_TRACE (testing::Message() << s.bpm << " BPM");
        rig.host.bpm = s.bpm;
        const double step = 60.0 / s.bpm * 0.25;
        std::vector<double> rises, falls; // host positions, in beats, at the block ends after each edge
        bool previous = p.audioEngine().keys.gateL > 0.0f;
        for (int b = 0; b < (int) (s.seconds * kRate) / n; ++b)
        {
            rig.render (n);
            const bool gate = p.audioEngine().keys.gateL > 0.0f;
            if (gate != previous)
                (gate ? rises : falls).push_back (rig.host.ppq);
            previous = gate;
        }
        ASSERT_GE (rises.size(), 10u);
        const double blockBeats = n * s.bpm / 60.0 / kRate;
        for (size_t k = 0; k < rises.size(); ++k)
        {
            // The step began inside the block that ended at this position, on the grid.
            const double grid = std::floor (rises[k] / 0.25) * 0.25;
            EXPECT_LE (rises[k] - grid, blockBeats + 1.0e-9) << "rise " << k << " at beat " << rises[k];
            if (k > 0)
            {
                EXPECT_NEAR ((rises[k] - rises[k - 1]) * 60.0 / s.bpm, step, 1.0e-9 + n / kRate) << "rise " << k;
            }
        }
        // Each gate lasts half a step.
        for (size_t k = 0; k < falls.size(); ++k)
        {
            const auto rise = std::upper_bound (rises.begin(), rises.end(), falls[k]);
            if (rise == rises.begin())
                continue;
            EXPECT_NEAR ((falls[k] - *(rise - 1)) * 60.0 / s.bpm, 0.5 * step, 2.0 * n / kRate) << "fall " << k;
        }
    }
}
