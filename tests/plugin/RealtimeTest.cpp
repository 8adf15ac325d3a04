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
#include <map>
#include <mutex>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Controllers mapped before the run: a panel knob, a choice setting and a
// continuous setting with its own range.
const std::pair<int, const char*> kLearnedControllers[] = { { 74, "master" }, { 75, "kb_mode" }, { 76, "kb_bpm" } };

// Notes (drone keys 1..6 as notes 24..29, keyboard notes), pitch bend,
// all-notes-off, the mod wheel, the learned controllers and any other
// controller (captured when a learn is armed, else unmapped or mapped by a
// learn during the run).
void addPlaying (juce::MidiBuffer& midi, int n, juce::Random& random)
{
    const int events = random.nextInt (5);
    for (int e = 0; e < events; ++e)
    {
        const int pos = random.nextInt (n);
        const int channel = 1 + random.nextInt (16);
        switch (random.nextInt (7))
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, 24 + random.nextInt (72), (juce::uint8) (1 + random.nextInt (127))), pos); break;
            case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, 24 + random.nextInt (72)), pos); break;
            case 2: midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), pos); break;
            case 3: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 2 + random.nextInt (60), random.nextInt (128)), pos); break;
            case 4: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128)), pos); break;
            case 5: midi.addEvent (juce::MidiMessage::controllerEvent (channel, kLearnedControllers[random.nextInt (3)].first, random.nextInt (128)), pos); break;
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
// the host's automation prepared outside it. Now and then the host bypasses
// the instrument for a run of blocks.
struct AudioThread
{
    DRV9Processor& processor;
    double secondsToRender;
    std::atomic<long> blocksDone { 0 };
    std::atomic<bool> finished { false };
    int badSamples = 0;
    long bypassedBlocks = 0;

    void run()
    {
        juce::Random random (4242);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto& params = processor.getParameters();

        const long total = (long) (secondsToRender * kRate);
        int bypassLeft = 0;
        for (long rendered = 0; rendered < total;)
        {
            const int n = 1 + random.nextInt (kBlock);
            addPlaying (midi, n, random);
            if (bypassLeft == 0 && random.nextInt (300) == 0)
                bypassLeft = 1 + random.nextInt (40);
            // Host automation arrives on the audio thread just before the
            // block, as the wrappers deliver it (the value, then its
            // listeners), "Oversampling" included: a new factor re-prepares
            // the engine in the block.
            for (int k = 0; k < 4; ++k)
            {
                auto* param = params[random.nextInt (params.size())];
                const float value = random.nextFloat();
                param->setValue (value);
                param->sendValueChangedMessageToListeners (value);
            }
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            {
                drv9test::AudioThreadWatch watch;
                if (bypassLeft > 0)
                    processor.processBlockBypassed (view, midi);
                else
                    processor.processBlock (view, midi);
            }
            if (bypassLeft > 0)
            {
                --bypassLeft;
                ++bypassedBlocks;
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

// 60 s of audio with notes, controllers, touch plates, drone keys, orb
// shadows, cable changes, bypass and automation from every side, while the
// message thread arms and clears MIDI learns, loads presets and restores
// states (each handing a key sequence to the audio thread) and passes the
// controllers' moves on to the host. Another thread holds the processor's two
// spin locks again and again: the audio thread must keep going (a callback
// that took either lock would stall until release).
TEST (Realtime, SixtySecondsOfPlayingNeitherAllocateNorLockOnTheAudioThread)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor { juce::File() };
    processor.prepareToPlay (kRate, kBlock);
    for (const auto& [cc, id] : kLearnedControllers)
        processor.midiLearn().assign (cc, processor.parameterIds().indexOf (id));

    // A state with a recorded key sequence, as a host would restore it.
    juce::MemoryBlock stateBlob;
    {
        processor.getStateInformation (stateBlob);
        auto xml = DRV9Processor::getXmlFromBinary (stateBlob.getData(), (int) stateBlob.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("keyseq", "[0,3,7,-1,12,10]");
        DRV9Processor::copyXmlToBinary (*xml, stateBlob);
    }
    // Learn targets: every parameter.
    const juce::StringArray learnable = processor.parameterIds();
    drv9test::resetAudioThreadCounts();
    const uint32_t preparedBefore = processor.audioEngine().prepareCount;

    AudioThread audio { processor, 60.0 };
    std::atomic<long> plateEvents { 0 }, cableChanges { 0 }, lockHolds { 0 }, stalledHolds { 0 };

    std::thread panel ([&] {
        juce::Random random (7);
        while (! audio.finished)
        {
            if (processor.commands().plateRoom() > 0)
            {
                const int plate = random.nextInt (12);
                processor.commands().pushPlate (plate, random.nextBool() ? random.nextFloat() : -1.0f);
                ++plateEvents;
            }
            processor.commands().holdDroneKey (random.nextInt (6), random.nextBool());
            processor.commands().setOrbShadow (random.nextInt (4), 0.95f * random.nextFloat());
            if (random.nextInt (50) == 0)
                processor.commands().toggleKeyRecording();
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

            // Hold the cable list's and the preset name's locks while the
            // audio thread renders a few blocks. After a stall the locks are
            // left alone so that the test ends.
            if (stalledHolds.load() > 0)
                continue;
            processor.cableStore().read (
                [&] (const std::vector<nv::Cable9>&)
                {
                    processor.presetLibrary().readCurrentName (
                        [&] (const juce::String&)
                        {
                            const long before = audio.blocksDone.load();
                            const auto deadline = Clock::now() + std::chrono::seconds (5);
                            while (!audio.finished && audio.blocksDone.load() < before + 3 && Clock::now() < deadline)
                                std::this_thread::yield();
                            if (!audio.finished && audio.blocksDone.load() < before + 3)
                                ++stalledHolds;
                        });
                });
            ++lockHolds;
            // Room for the message thread, which takes the same locks.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread renderer ([&] { audio.run(); });

    // The message thread: learns, presets and states while it dispatches.
    long learnsArmed = 0, learnsCompleted = 0, presetLoads = 0, stateRestores = 0, sequencesTaken = 0;
    {
        juce::Random random (23);
        auto* mm = juce::MessageManager::getInstance();
        juce::String armedId;
        bool sequenceHandedOver = false;
        while (! audio.finished)
        {
            mm->runDispatchLoopUntil (5);
            if (sequenceHandedOver && !processor.commands().keySequencePending())
            {
                ++sequencesTaken;
                sequenceHandedOver = false;
            }
            // The last learn finished if a controller was mapped to it.
            if (armedId.isNotEmpty() && !processor.midiLearn().isArmed() && processor.midiLearnedCc (armedId) >= 0)
                ++learnsCompleted;
            armedId = learnable[random.nextInt (learnable.size())];
            processor.startMidiLearn (armedId);
            ++learnsArmed;
            processor.clearMidiLearn (learnable[random.nextInt (learnable.size())]);
            if (random.nextBool())
            {
                processor.loadPreset (random.nextInt (processor.getNumPrograms()));
                ++presetLoads;
            }
            else
            {
                processor.setStateInformation (stateBlob.getData(), (int) stateBlob.getSize());
                ++stateRestores;
            }
            sequenceHandedOver = true;
        }
    }
    renderer.join();
    panel.join();
    cables.join();

    const auto counts = drv9test::audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0) << (drv9test::countsMalloc() ? "new and malloc" : "new") << " on the audio thread";
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.mutexLocks, 0);
    EXPECT_EQ (stalledHolds.load(), 0) << "the audio thread waited for the cable list's or the preset name's lock";
    EXPECT_EQ (audio.badSamples, 0);

    // The load really happened while audio ran.
    EXPECT_GT (plateEvents.load(), 0);
    EXPECT_GT (cableChanges.load(), 1);
    EXPECT_GT (lockHolds.load(), 1);
    EXPECT_GT (audio.bypassedBlocks, 0);
    EXPECT_GT (learnsArmed, 10);
    EXPECT_GT (learnsCompleted, 0);
    EXPECT_GT (presetLoads, 10);
    EXPECT_GT (stateRestores, 10);
    EXPECT_GT (sequencesTaken, 10);
    EXPECT_GT (processor.audioEngine().prepareCount - preparedBefore, 10u)
        << "the oversampling factor changed in blocks";
    RecordProperty ("messageThreadRounds", (int) learnsArmed);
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
// learned controllers their parameter) neither allocate nor lock on the audio
// thread: the engine reads the new value in the same block, and the host, the
// parameter's listeners and the saved state hear of it from the message
// thread. Three kinds of parameter: a panel knob ("Master" 0..1), a choice
// setting ("Keys Mode", three choices) and a setting with its own range
// ("Keys Tempo" 10..300).
TEST (Realtime, ControllersThatWriteParametersNeitherAllocateNorLock)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor { juce::File() };
    processor.midiLearn().assign (74, nv::master);
    processor.midiLearn().assign (75, processor.parameterIds().indexOf ("kb_mode"));
    processor.midiLearn().assign (76, processor.parameterIds().indexOf ("kb_bpm"));
    processor.prepareToPlay (kRate, kBlock);

    // What a host wrapper and an editor attachment listen to.
    struct HostSide : juce::AudioProcessorListener, juce::AudioProcessorParameter::Listener
    {
        std::map<int, float> last; // parameter index -> last normalised value told
        int calls = 0, offMessageThread = 0;
        void told (int index, float value)
        {
            last[index] = value;
            ++calls;
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++offMessageThread;
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told (index, value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void parameterValueChanged (int, float) override { ++attachmentCalls; }
        void parameterGestureChanged (int, bool) override {}
        int attachmentCalls = 0;
    } host;
    processor.addListener (&host);
    processor.getParameters()[nv::joy_y]->addListener (&host);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    drv9test::resetAudioThreadCounts();
    std::thread audio ([&] {
        for (int block = 0; block < 200; ++block)
        {
            for (int e = 0; e < 8; ++e)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block + e) % 128), e * 60);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, (block * 3 + e) % 128), e * 60 + 1);
                midi.addEvent (juce::MidiMessage::controllerEvent (2, 75, (block * 5 + e) % 128), e * 60 + 2);
                midi.addEvent (juce::MidiMessage::controllerEvent (3, 76, (block * 7 + e) % 128), e * 60 + 3);
            }
            // The last block leaves known values behind.
            if (block == 199)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 500);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 500);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 75, 64), 500);   // 64/127 of 0..2: "Sequencer"
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 76, 64), 500);   // 10 + 290 * 64/127
            }
            drv9test::AudioThreadWatch watch;
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    });
    audio.join();

    const auto counts = drv9test::audioThreadCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.mutexLocks, 0);

    // The engine's plain values moved with the controllers, at once.
    const float bpm = 10.0f + 290.0f * 64.0f / 127.0f;
    EXPECT_EQ (processor.panelValue (nv::joy_y), 0.0f);
    EXPECT_EQ (processor.panelValue (nv::master), 1.0f);
    EXPECT_EQ (processor.extValue ("kb_mode"), 1.0f); // 64/127 rounds to the middle choice
    EXPECT_FLOAT_EQ (processor.extValue ("kb_bpm"), bpm);
    EXPECT_EQ (host.calls, 0) << "nothing was told on the audio thread";

    // The message thread tells the host the values the parameters hold.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int kbMode = processor.parameterIds().indexOf ("kb_mode"),
              kbBpm = processor.parameterIds().indexOf ("kb_bpm");
    EXPECT_EQ (host.offMessageThread, 0);
    ASSERT_EQ (host.last.count (nv::master), 1u);
    EXPECT_EQ (host.last[nv::master], 1.0f);
    EXPECT_EQ (host.last[nv::joy_y], 0.0f);
    EXPECT_EQ (host.last[kbMode], 0.5f);
    EXPECT_FLOAT_EQ (host.last[kbBpm], 64.0f / 127.0f);
    EXPECT_GT (host.attachmentCalls, 0);

    // The parameter tree and the saved state hold them too.
    EXPECT_EQ ((float) processor.parameterTree().state.getChildWithProperty ("id", "master")["value"], 1.0f);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = DRV9Processor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    auto* bpmParam = xml->getChildByAttribute ("id", "kb_bpm");
    ASSERT_NE (bpmParam, nullptr);
    EXPECT_FLOAT_EQ ((float) bpmParam->getDoubleAttribute ("value"), bpm);

    processor.getParameters()[nv::joy_y]->removeListener (&host);
    processor.removeListener (&host);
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
    for (int key = 0; key < 6; ++key)
        processor.commands().holdDroneKey (key, true);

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
    for (int key = 0; key < 6; ++key)
        processor.commands().holdDroneKey (key, false);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    EXPECT_EQ (render (60.0), 0);
}
