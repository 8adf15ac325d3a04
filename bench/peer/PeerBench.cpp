// DRV9 against a speed peer, both loaded as LV2 plug-ins through JUCE's own
// hosting, as a host would run them: 48 kHz, 512-sample blocks.
//
//   peer      Debian's synthv1 holding a four-note chord (C4 E4 G4 B4) against
//             DRV9's "Init" (what a new instance plays) with drone keys 1 and 2
//             held (MIDI notes 24 and 25), DRV9 at 2x oversampling.
//   silent    DRV9 "Init" with no key held, against the same with drones 1
//             and 2 held, at 1x, 2x and 4x oversampling.
//
// Each round renders one second of audio of each instance in turn, on the
// calling thread (pin it: bench/peer_bench.sh), and takes that thread's CPU
// time. The speed of a core on a shared virtual machine drifts by tens of
// percent within minutes; instances measured in alternating rounds see the
// same drift. Printed: the median of the per-round ratios and the ratio of the
// fastest rounds.
//
// DRV9 runs as its built LV2 bundle, not as a processor linked in: both
// instruments then pay the same wrapper and host costs (parameter ports, atom
// MIDI, the state of JUCE's LV2 host), and the bundle is the one users load.
//
//   drv9_peer_bench [rounds] [seconds per round]

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
const char* const kPeerUri = "http://synthv1.sourceforge.net/lv2";

double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Player
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<int> heldNotes; // note-ons sent with the first block, never released
    bool started = false;
    float peak = 0.0f; // largest output sample of the last round

    void block()
    {
        midi.clear();
        if (!started)
            for (int note : heldNotes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        started = true;
        buffer.clear();
        instance->processBlock (buffer, midi);
    }

    // CPU seconds of the calling thread for `seconds` of audio.
    double render (double seconds)
    {
        const int blocks = (int) (seconds * kRate / kBlock);
        peak = 0.0f;
        const double start = threadSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            block();
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                peak = std::max (peak, buffer.getMagnitude (ch, 0, kBlock));
        }
        return threadSeconds() - start;
    }
};

std::unique_ptr<Player> load (juce::AudioPluginFormatManager& manager, juce::LV2PluginFormat& lv2,
                              const juce::String& uri, std::vector<int> heldNotes)
{
    juce::OwnedArray<juce::PluginDescription> found;
    lv2.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "LV2 plug-in %s not found\n", uri.toRawUTF8());
        return nullptr;
    }
    juce::String error;
    auto player = std::make_unique<Player>();
    player->instance = manager.createPluginInstance (*found[0], kRate, kBlock, error);
    if (player->instance == nullptr)
    {
        std::fprintf (stderr, "cannot instantiate %s: %s\n", uri.toRawUTF8(), error.toRawUTF8());
        return nullptr;
    }
    player->instance->enableAllBuses();
    player->instance->prepareToPlay (kRate, kBlock);
    const int channels =
        std::max (player->instance->getTotalNumInputChannels(), player->instance->getTotalNumOutputChannels());
    player->buffer.setSize (std::max (channels, 2), kBlock);
    player->heldNotes = std::move (heldNotes);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return player;
}

// DRV9's oversampling choice (1x, 2x, 4x) through its hosted parameter.
bool setOversampling (Player& drv9, int factor)
{
    for (auto* p : drv9.instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID().endsWith (":quality"))
            {
                p->setValueNotifyingHost (factor == 1 ? 0.0f : (factor == 2 ? 0.5f : 1.0f));
                return true;
            }
    return false;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Alternating rounds of a and b; per-round ratios a / b.
struct Comparison
{
    std::vector<double> a, b, ratio;
    float peakA = 0.0f, peakB = 0.0f;

    void run (Player& pa, Player& pb, int rounds, double seconds)
    {
        for (int r = 0; r < rounds; ++r)
        {
            // Which one goes first alternates too: neither always follows the other's cache footprint.
            double ta, tb;
            if (r % 2 == 0)
            {
                ta = pa.render (seconds);
                tb = pb.render (seconds);
            }
            else
            {
                tb = pb.render (seconds);
                ta = pa.render (seconds);
            }
            a.push_back (ta);
            b.push_back (tb);
            ratio.push_back (ta / tb);
        }
        peakA = pa.peak;
        peakB = pb.peak;
    }

    double nsPerSample (const std::vector<double>& t, double seconds, bool fastest) const
    {
        const double s = fastest ? *std::min_element (t.begin(), t.end()) : median (t);
        return 1.0e9 * s / (seconds * kRate);
    }
};

} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;
    const double seconds = argc > 2 ? std::max (0.1, std::atof (argv[2])) : 1.0;

    // JUCE's LV2 hosting finds bundles in ~/.lv2 and the system folders only:
    // the built bundle goes into a temporary home's .lv2.
    char pattern[] = "/tmp/drv9-peer-home-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        return 1;
    const juce::File home (pattern);
    setenv ("HOME", pattern, 1);
    const juce::File bundle (DRV9_LV2_BUNDLE);
    if (!home.getChildFile (".lv2").createDirectory() ||
        !bundle.copyDirectoryTo (home.getChildFile (".lv2").getChildFile (bundle.getFileName())))
    {
        std::fprintf (stderr, "cannot install %s\n", DRV9_LV2_BUNDLE);
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::AudioPluginFormatManager manager;
        auto* lv2 = new juce::LV2PluginFormat();
        manager.addFormat (lv2);

        auto peer = load (manager, *lv2, kPeerUri, { 60, 64, 67, 71 });
        auto sounding = load (manager, *lv2, DRV9_LV2_URI, { 24, 25 });
        auto silent = load (manager, *lv2, DRV9_LV2_URI, {});
        if (peer == nullptr || sounding == nullptr || silent == nullptr)
            result = 1;
        else
        {
            std::printf ("%d rounds of %.2f s of audio each, 48 kHz, %d-sample blocks, CPU time of this thread\n\n",
                         rounds, seconds, kBlock);

            const int factors[] = { 2, 1, 4 };
            for (int factor : factors)
            {
                if (!setOversampling (*sounding, factor) || !setOversampling (*silent, factor))
                {
                    std::fprintf (stderr, "DRV9 has no quality parameter\n");
                    result = 1;
                    break;
                }
                // Let the factor arrive, envelopes open and smoothing settle.
                sounding->render (1.0);
                silent->render (1.0);

                if (factor == 2)
                {
                    peer->render (1.0);
                    Comparison c;
                    c.run (*sounding, *peer, rounds, seconds);
                    std::printf ("DRV9 Init, drones 1+2, 2x vs synthv1, 4-note chord:\n");
                    std::printf (
                        "  ratio median %.3f, fastest %.3f (DRV9 %.0f / %.0f ns per sample, synthv1 %.0f / %.0f; "
                        "median / fastest)\n",
                        median (c.ratio),
                        *std::min_element (c.a.begin(), c.a.end()) / *std::min_element (c.b.begin(), c.b.end()),
                        c.nsPerSample (c.a, seconds, false), c.nsPerSample (c.a, seconds, true),
                        c.nsPerSample (c.b, seconds, false), c.nsPerSample (c.b, seconds, true));
                    std::printf ("  output peaks: DRV9 %.3g, synthv1 %.3g\n\n", (double) c.peakA, (double) c.peakB);
                }

                Comparison c;
                c.run (*silent, *sounding, rounds, seconds);
                std::printf (
                    "DRV9 Init %dx: silent (no key) %.0f ns per sample (fastest %.0f), sounding (drones 1+2) %.0f "
                    "(fastest %.0f); silent / sounding median %.3f, fastest %.3f; peaks %.3g, %.3g\n",
                    factor, c.nsPerSample (c.a, seconds, false), c.nsPerSample (c.a, seconds, true),
                    c.nsPerSample (c.b, seconds, false), c.nsPerSample (c.b, seconds, true), median (c.ratio),
                    *std::min_element (c.a.begin(), c.a.end()) / *std::min_element (c.b.begin(), c.b.end()),
                    (double) c.peakA, (double) c.peakB);
            }
        }
        peer.reset();
        sounding.reset();
        silent.reset();
    }
    home.deleteRecursively();
    return result;
}
