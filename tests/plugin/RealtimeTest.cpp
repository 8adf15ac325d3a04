// The audio callback under a full load of everything that can reach it from
// other threads: it must neither allocate, free, nor take a lock once
// prepareToPlay has run, and it must never wait for the message thread's
// spin locks.

#include "AudioThreadWatch.h"
#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Notes (drone keys 1..6 as notes 24..29, keyboard notes), pitch bend,
// all-notes-off and a controller that nothing is mapped to. The mod wheel and
// learned controllers are played separately: they write host parameters.
void addPlaying (juce::MidiBuffer& midi, int n, juce::Random& random)
{
    const int events = random.nextInt (4);
    for (int e = 0; e < events; ++e)
    {
        const int pos = random.nextInt (n);
        const int channel = 1 + random.nextInt (16);
        switch (random.nextInt (5))
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, 24 + random.nextInt (72), (juce::uint8) (1 + random.nextInt (127))), pos); break;
            case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, 24 + random.nextInt (72)), pos); break;
            case 2: midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), pos); break;
            case 3: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 21, random.nextInt (128)), pos); break;
            default:
                if (random.nextInt (40) == 0)
                    midi.addEvent (juce::MidiMessage::allNotesOff (channel), pos);
                break;
        }
    }
}

std::vector<nv::Cable9> randomCables (juce::Random& random)
{
    std::vector<int> outputs, inputs;
    for (int j = 0; j < nv::jk9::kJackCount; ++j)
        (nv::jk9::jacks[j].dir == 1 ? outputs : inputs).push_back (j);
    std::vector<nv::Cable9> cables;
    const int count = random.nextInt (8);
    for (int c = 0; c < count; ++c)
        cables.push_back ({ outputs[(size_t) random.nextInt ((int) outputs.size())],
                            inputs[(size_t) random.nextInt ((int) inputs.size())], "red" });
    return cables;
}

// Renders on its own thread, each processBlock inside a watch, the MIDI and
// the host's automation prepared outside it.
struct AudioThread
{
    DRV9Processor& processor;
    double secondsToRender;
    std::atomic<long> blocksDone { 0 };
    std::atomic<bool> finished { false };
    int badSamples = 0;

    void run()
    {
        juce::Random random (4242);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto& params = processor.getParameters();
        const int quality = nv::kPanelCount9 + nv::extIndex9 ("quality");

        const long total = (long) (secondsToRender * kRate);
        for (long rendered = 0; rendered < total;)
        {
            const int n = 1 + random.nextInt (kBlock);
            addPlaying (midi, n, random);
            // Host automation arrives on the audio thread just before the block.
            for (int k = 0; k < 4; ++k)
            {
                const int i = random.nextInt (params.size());
                if (i != quality) // a new factor re-prepares the engine: that may allocate
                    params[i]->setValue (random.nextFloat());
            }
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            {
                drv9test::AudioThreadWatch watch;
                processor.processBlock (view, midi);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < n; ++s)
                    if (! std::isfinite (view.getSample (ch, s)) || std::abs (view.getSample (ch, s)) > 1.0f)
                        ++badSamples;
            midi.clear();
            rendered += n;
            blocksDone.fetch_add (1);
        }
        finished = true;
    }
};

} // namespace

// 60 s of audio with notes, touch plates, drone keys, orb shadows, cable
// changes and automation from every side. While it renders, another thread
// holds the processor's two spin locks again and again: the audio thread must
// keep going (a callback that took either lock would stall until release).
TEST (Realtime, SixtySecondsOfPlayingNeitherAllocateNorLockOnTheAudioThread)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor;
    processor.prepareToPlay (kRate, kBlock);
    drv9test::resetAudioThreadCounts();

    AudioThread audio { processor, 60.0 };
    std::atomic<long> plateEvents { 0 }, cableChanges { 0 }, lockHolds { 0 }, stalledHolds { 0 };

    std::thread panel ([&] {
        juce::Random random (7);
        while (! audio.finished)
        {
            int start1, size1, start2, size2;
            processor.plateFifo.prepareToWrite (1, start1, size1, start2, size2);
            if (size1 > 0)
            {
                const int plate = random.nextInt (12);
                processor.plateStorage[start1] = { plate, random.nextBool() ? random.nextFloat() : -1.0f };
                processor.plateFifo.finishedWrite (1);
                ++plateEvents;
            }
            processor.uiDroneKeys[random.nextInt (6)] = random.nextBool();
            processor.orbShadow[random.nextInt (4)] = 0.95f * random.nextFloat();
            if (random.nextInt (50) == 0)
                processor.keysCommand = 1;
            // Automation from a host thread, with notification.
            auto* p = processor.getParameters()[random.nextInt (nv::kPanelCount9)];
            p->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread cables ([&] {
        juce::Random random (11);
        while (! audio.finished)
        {
            processor.setCables (randomCables (random));
            ++cableChanges;

            // Hold both spin locks while the audio thread renders a few blocks.
            // After a stall the locks are left alone so that the test ends.
            if (stalledHolds.load() > 0)
                continue;
            const juce::SpinLock::ScopedLockType holdCables (processor.cablesLock);
            const juce::SpinLock::ScopedLockType holdName (processor.presetNameLock);
            const long before = audio.blocksDone.load();
            const auto deadline = Clock::now() + std::chrono::seconds (5);
            while (! audio.finished && audio.blocksDone.load() < before + 3 && Clock::now() < deadline)
                std::this_thread::yield();
            if (! audio.finished && audio.blocksDone.load() < before + 3)
                ++stalledHolds;
            ++lockHolds;
        }
    });

    std::thread renderer ([&] { audio.run(); });
    renderer.join();
    panel.join();
    cables.join();

    const auto counts = drv9test::audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0) << (drv9test::countsMalloc() ? "new and malloc" : "new") << " on the audio thread";
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.mutexLocks, 0);
    EXPECT_EQ (stalledHolds.load(), 0) << "the audio thread waited for cablesLock or presetNameLock";
    EXPECT_EQ (audio.badSamples, 0);

    // The load really happened while audio ran.
    EXPECT_GT (plateEvents.load(), 0);
    EXPECT_GT (cableChanges.load(), 1);
    EXPECT_GT (lockHolds.load(), 1);
}

// Keeps the compiler from removing an allocation that nothing reads.
void* volatile escape = nullptr;

// The counters themselves: a watched allocation, free and lock are seen, an
// unwatched one is not.
TEST (Realtime, TheWatchSeesAllocationsFreesAndLocks)
{
    drv9test::resetAudioThreadCounts();
    std::mutex m;
    {
        auto unwatched = std::make_unique<int> (1);
        const std::lock_guard<std::mutex> lock (m);
    }
    EXPECT_EQ (drv9test::audioThreadCounts().allocations, 0);
    {
        drv9test::AudioThreadWatch watch;
        auto p = std::make_unique<int> (2);
        escape = p.get();
        juce::HeapBlock<float> block (16); // JUCE's malloc-based storage
        escape = block.get();
        const std::lock_guard<std::mutex> lock (m);
        const juce::CriticalSection section;
        const juce::ScopedLock scoped (section);
    }
    const auto counts = drv9test::audioThreadCounts();
    EXPECT_EQ (counts.allocations, drv9test::countsMalloc() ? 2 : 1);
    EXPECT_EQ (counts.frees, drv9test::countsMalloc() ? 2 : 1);
    EXPECT_EQ (counts.mutexLocks, 2);
}

// Blocks longer than any before are the one allowed allocation; after that
// first long block the same length costs nothing.
TEST (Realtime, OnlyABlockLongerThanAnyBeforeAllocates)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor;
    processor.prepareToPlay (kRate, 256);
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;

    auto render = [&] (int n) {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        drv9test::resetAudioThreadCounts();
        {
            drv9test::AudioThreadWatch watch;
            processor.processBlock (view, midi);
        }
        return drv9test::audioThreadCounts().allocations;
    };

    EXPECT_EQ (render (256), 0);
    EXPECT_EQ (render (256 + 64), 0); // inside the prepared headroom
    EXPECT_GT (render (2048), 0);
    EXPECT_EQ (render (2048), 0);
    EXPECT_EQ (render (1000), 0);
}

// Controllers that write host parameters (the mod wheel moves the joystick,
// learned controllers their parameter) go through setValueNotifyingHost,
// whose listener list JUCE guards with a mutex. They must not allocate; the
// mutex acquisitions are reported.
TEST (Realtime, ControllersThatWriteParametersDoNotAllocate)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor;
    processor.midiMap[74] = nv::master;
    processor.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    drv9test::resetAudioThreadCounts();
    for (int block = 0; block < 200; ++block)
    {
        for (int e = 0; e < 8; ++e)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block + e) % 128), e * 60);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, (block * 3 + e) % 128), e * 60 + 1);
        }
        {
            drv9test::AudioThreadWatch watch;
            processor.processBlock (buffer, midi);
        }
        midi.clear();
    }
    const auto counts = drv9test::audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    RecordProperty ("mutexLocksFromParameterControllers", (int) counts.mutexLocks);
}

// A tail decaying into silence (every voice released, the effect engines
// ringing out) never leaves subnormal numbers in the output: processBlock
// flushes them to zero. Subnormal arithmetic is what makes a decaying tail
// slow; the TailDecay benchmark shows the time per block over the decay.
TEST (Realtime, DecayingTailsLeaveNoSubnormalSamples)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor;
    processor.prepareToPlay (kRate, kBlock);
    for (int k = 0; k < 10; ++k)
        processor.setValue (nv::mix_vol1 + 2 * k, 0.8f);
    processor.setValue (nv::fx_blend, 0.8f);
    for (auto& key : processor.uiDroneKeys)
        key = true;

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
    auto render = [&] (double seconds) {
        long subnormal = 0;
        for (int done = 0; done < (int) (seconds * kRate); done += kBlock)
        {
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < kBlock; ++s)
                    subnormal += std::fpclassify (buffer.getSample (ch, s)) == FP_SUBNORMAL ? 1 : 0;
        }
        return subnormal;
    };

    render (4.0);
    for (auto& key : processor.uiDroneKeys)
        key = false;
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    EXPECT_EQ (render (60.0), 0);
}
