// Whole patches crossing threads: a host restores states on a thread of its
// own while the audio thread renders and the message thread loads presets,
// rolls random patches, learns controllers, automates parameters, saves user
// presets and passes the controllers' moves on to the parameter tree. Under
// ThreadSanitizer (the DRV9_TSAN build, which runs this suite) any
// unsynchronised access between them stops the test; the checks on what
// arrives hold in every build.

#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

constexpr int kBlock = 256;

// A key sequence as the audio thread holds it: the length and the steps up to it.
struct Sequence
{
    std::vector<int32_t> steps;

    bool operator== (const Sequence& other) const { return steps == other.steps; }
};

Sequence sequenceOf (const int32_t* steps, int length)
{
    return { std::vector<int32_t> (steps, steps + std::clamp (length, 0, nv::kKeySeqSteps9)) };
}

// A saved state of processor with this key sequence and preset name, as a host
// keeps it.
juce::MemoryBlock stateWith (DRV9Processor& processor, const std::vector<int>& keys, const juce::String& name)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = DRV9Processor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    juce::StringArray tokens;
    for (const int key : keys)
        tokens.add (juce::String (key));
    xml->setAttribute ("keyseq", "[" + tokens.joinIntoString (",") + "]");
    xml->setAttribute ("presetName", name);
    DRV9Processor::copyXmlToBinary (*xml, blob);
    return blob;
}

} // namespace

// The handover itself: nothing to take until a value is posted; of values
// posted between two takes only the newest arrives, and once.
TEST (ThreadsAcrossThePatch, HandoverGivesTheNewestValueOnce)
{
    Handover9<int> box;
    int out = -1, pending = -1;
    EXPECT_FALSE (box.take (out));
    EXPECT_FALSE (box.pending (pending));

    // Each row: values posted, then what one take gives (-1 = nothing).
    const struct
    {
        std::vector<int> posts;
        int taken;
    } rows[] = {
        { { 1 }, 1 }, { {}, -1 }, { { 2, 3 }, 3 }, { { 4, 5, 6, 7 }, 7 }, { { 8 }, 8 }, { {}, -1 },
    };
    for (const auto& row : rows)
    {
        for (const int v : row.posts)
            box.post (v);
        EXPECT_EQ (box.isPending(), row.taken >= 0);
        EXPECT_EQ (box.pending (pending), row.taken >= 0);
        if (row.taken >= 0)
        {
            EXPECT_EQ (pending, row.taken);
        }
        out = -1;
        EXPECT_EQ (box.take (out), row.taken >= 0);
        if (row.taken >= 0)
        {
            EXPECT_EQ (out, row.taken);
        }
        EXPECT_FALSE (box.isPending());
    }
}

// Two writers and a reader: every value taken is one a writer posted whole,
// and each writer's values arrive in the order it posted them.
TEST (ThreadsAcrossThePatch, HandoverNeverMixesTwoValues)
{
    struct Filled
    {
        std::array<int32_t, 64> steps{}; // every step holds the same number
    };
    Handover9<Filled> box;
    constexpr int kPosts = 20000;
    std::atomic<int> writersDone{ 0 };
    std::atomic<long> taken{ 0 };
    auto writer = [&] (int32_t base)
    {
        for (int32_t i = 1; i <= kPosts; ++i)
        {
            Filled f;
            f.steps.fill (base + i);
            const long before = taken.load();
            box.post (f);
            // Now and then the writer waits until the reader takes a value
            // (this one or a newer), so that takes fall between posts however
            // the threads are scheduled.
            if (i % 256 == 0)
                while (taken.load() == before)
                    std::this_thread::yield();
        }
        ++writersDone;
    };
    std::thread a (writer, 0), b (writer, 1000000);

    long mixed = 0, backwards = 0;
    int32_t lastOf[2] = { 0, 0 };
    while (writersDone.load() < 2 || box.isPending())
    {
        Filled f;
        if (!box.take (f))
            continue;
        if (std::any_of (f.steps.begin(), f.steps.end(), [&] (int32_t s) { return s != f.steps[0]; }))
            ++mixed;
        const int w = f.steps[0] >= 1000000 ? 1 : 0;
        if (f.steps[0] <= lastOf[w])
            ++backwards;
        lastOf[w] = f.steps[0];
        ++taken;
    }
    a.join();
    b.join();
    EXPECT_EQ (mixed, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_GE (taken.load(), kPosts / 256);
    // The last value posted is always taken in the end.
    EXPECT_TRUE (lastOf[0] == kPosts || lastOf[1] == 1000000 + kPosts);
}

// Four states with their own key sequences restored on a host thread, against
// factory presets and random patches loaded on the message thread: every
// sequence the audio thread ends up playing is one of them whole, never the
// steps of one with the length or the steps of another.
TEST (ThreadsAcrossThePatch, KeySequencesArriveWholeFromRestoresPresetsAndRandomPatches)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    processor.prepareToPlay (48000.0, kBlock);
    processor.midiLearn().assign (74, nv::master);

    // What may arrive: each state's sequence and each factory preset's.
    const std::vector<std::vector<int>> stateKeys{ { 0, 3, 7, -1, 12, 10 },
                                                   { 5, 5, 5, 5, 5, 5, 5, 5, 5 },
                                                   { -12, 24, -1, -1, 2, 9, 11, 4, 0, 1, 2, 3 },
                                                   { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54 } };
    std::vector<juce::MemoryBlock> states;
    std::vector<Sequence> known;
    for (size_t k = 0; k < stateKeys.size(); ++k)
    {
        states.push_back (stateWith (processor, stateKeys[k], "State " + juce::String ((int) k)));
        known.push_back ({ std::vector<int32_t> (stateKeys[k].begin(), stateKeys[k].end()) });
    }
    const size_t firstPreset = known.size();
    for (const auto& entry : *processor.presetList())
    {
        const auto p = nv::presetFromJson9 (entry.json);
        known.push_back (sequenceOf (p.keySeq, p.keySeqLength));
    }
    processor.loadPreset (0);

    std::atomic<bool> stop{ false };
    std::atomic<int> restoresDone{ 0 };
    std::atomic<long> blocks{ 0 };
    std::vector<char> seen (known.size(), 0); // audio thread until joined
    long torn = 0;
    std::thread audio (
        [&]
        {
            juce::Random random (3);
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            while (!stop)
            {
                // A learned controller, and others for the learns armed meanwhile.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, random.nextInt (128)),
                               random.nextInt (kBlock));
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 2 + random.nextInt (60), random.nextInt (128)),
                               random.nextInt (kBlock));
                processor.processBlock (buffer, midi);
                midi.clear();
                const auto now = sequenceOf (processor.audioEngine().keySeq, processor.audioEngine().keySeqLength);
                const auto it = std::find (known.begin(), known.end(), now);
                if (it == known.end())
                    ++torn;
                else
                    seen[(size_t) (it - known.begin())] = 1;
                ++blocks;
            }
        });

    // The host: restores, saves and asks for the program list between them.
    std::thread host (
        [&]
        {
            for (int round = 0; round < 200; ++round)
            {
                const auto& blob = states[(size_t) round % states.size()];
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
                ++restoresDone;
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                for (int i = 0; i < processor.getNumPrograms(); ++i)
                    processor.getProgramName (i);
                processor.getCurrentProgram();
            }
        });

    // The message thread: presets, RANDOM, a learn and automation, with the
    // controller timer running in between.
    {
        juce::Random random (17);
        auto* mm = juce::MessageManager::getInstance();
        const juce::StringArray learnable{ "fx_x", "d1_tune1", "kb_bpm", "width" };
        for (int round = 0; round < 200 || restoresDone.load() < 200; ++round)
        {
            const long blocksBefore = blocks.load();
            switch (round % 4)
            {
            case 0:
                processor.loadPreset (random.nextInt (processor.getNumPrograms()));
                break;
            case 1:
                processor.randomizePanel();
                break;
            case 2:
                processor.startMidiLearn (learnable[random.nextInt (learnable.size())]);
                break;
            default:
                processor.clearMidiLearn (learnable[random.nextInt (learnable.size())]);
                break;
            }
            processor.setValue (random.nextInt (nv::kPanelCount9), random.nextFloat());
            processor.setExtValue ("kb_bpm", 10.0f + 290.0f * random.nextFloat());
            mm->runDispatchLoopUntil (1);
            // Each round overlaps at least one block.
            while (blocks.load() == blocksBefore)
                std::this_thread::yield();
        }
    }
    host.join();
    // The last patch reaches the audio thread before it stops.
    while (processor.commands().keySequencePending())
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (torn, 0) << "blocks that played a key sequence no state or preset holds";
    EXPECT_TRUE (std::any_of (seen.begin(), seen.begin() + (long) firstPreset, [] (char s) { return s != 0; }))
        << "no restored sequence reached the audio thread";
    EXPECT_TRUE (std::any_of (seen.begin() + (long) firstPreset, seen.end(), [] (char s) { return s != 0; }))
        << "no preset's sequence reached the audio thread";
}

// A host lists the programs on its own thread while the message thread saves
// user presets, each save rescanning the folder: every name it reads is a
// preset's, and the list it ends with holds the saved presets.
TEST (ThreadsAcrossThePatch, ProgramListReadWhileSavesRescanIt)
{
    juce::ScopedJuceInitialiser_GUI init;
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("drv9-threads-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    DRV9Processor processor{ folder };
    const int factoryCount = processor.getNumPrograms();

    juce::StringArray names;
    for (int i = 0; i < factoryCount; ++i)
        names.add (processor.getProgramName (i));
    constexpr int kSaved = 6;
    for (int k = 0; k < kSaved; ++k)
        names.add ("Saved " + juce::String (k));

    std::atomic<bool> stop{ false };
    long strangeNames = 0; // host thread until joined
    std::atomic<long> reads{ 0 };
    std::thread host (
        [&]
        {
            while (!stop)
            {
                const int n = processor.getNumPrograms();
                for (int i = 0; i < n; ++i)
                    if (!names.contains (processor.getProgramName (i)))
                        ++strangeNames;
                ++reads;
            }
        });

    // Each name is saved four times: a new file, then the same file again.
    for (int round = 0; round < 4 * kSaved; ++round)
    {
        const auto name = "Saved " + juce::String (round % kSaved);
        EXPECT_TRUE (processor.saveUserPreset (name)) << name;
        EXPECT_EQ (processor.getCurrentPresetName(), name);
    }
    while (reads.load() < 1)
        std::this_thread::yield();
    stop = true;
    host.join();

    EXPECT_EQ (strangeNames, 0);
    ASSERT_EQ (processor.getNumPrograms(), factoryCount + kSaved);
    for (int k = 0; k < kSaved; ++k)
        EXPECT_EQ (processor.getProgramName (factoryCount + k), "Saved " + juce::String (k));
    folder.deleteRecursively();
}

// Controllers move a parameter on the audio thread while a host saves and
// restores states on another; the message thread's timer brings the
// parameter tree up to date meanwhile, and the tree ends with the last value
// the controller sent.
TEST (ThreadsAcrossThePatch, ControllerMovesReachTheTreeWhileAHostSavesAndRestores)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    processor.prepareToPlay (48000.0, kBlock);
    processor.midiLearn().assign (74, nv::master);

    juce::AudioBuffer<float> buffer (2, kBlock);
    auto play = [&] (int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, value), 0);
        processor.processBlock (buffer, midi);
    };

    std::atomic<bool> audioDone{ false };
    std::thread audio (
        [&]
        {
            for (int block = 0; block < 600; ++block)
                play (block % 128);
            audioDone = true;
        });
    std::thread host (
        [&]
        {
            while (!audioDone)
            {
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }
        });
    auto* mm = juce::MessageManager::getInstance();
    while (!audioDone)
        mm->runDispatchLoopUntil (2);
    host.join();
    audio.join();

    // The restored states kept the controller's mapping; its last move reaches
    // the tree through the timer.
    std::thread last ([&] { play (127); });
    last.join();
    auto treeValue = [&]
    { return (float) processor.parameterTree().state.getChildWithProperty ("id", "master")["value"]; };
    for (int tick = 0; tick < 100 && treeValue() != 1.0f; ++tick)
        mm->runDispatchLoopUntil (5);
    EXPECT_EQ (processor.midiLearn().mapping (74), nv::master);
    EXPECT_EQ (treeValue(), 1.0f);
}

// Cable lists replaced from two threads while the audio thread renders: every
// block renders with the whole table of one list, never part of one beside
// part of another, and the message thread always reads a whole list. Once the
// writers stop, the next block renders with the last list's table.
TEST (ThreadsAcrossThePatch, CableTablesArriveWholeWhileListsChange)
{
    using namespace nv::jk9;
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor processor{ juce::File() };
    processor.prepareToPlay (48000.0, kBlock);

    // Lists of different lengths; list k takes input i from output k + i, so
    // any two lists differ at every input both patch.
    const int inputs[] = { d1_cvin, d3_fmin, flt_cvl, flt_cvr, vcob_voct, fx_cvz };
    const int outputs[] = { lfoa_out, lfob_out, ega_out, joy_xout, d2_env, seq_cvout, ef_env };
    std::vector<std::vector<nv::Cable9>> lists{ {} };
    for (int k = 0; k < 7; ++k)
    {
        std::vector<nv::Cable9> list;
        for (int i = 0; i < 3 + k % 4; ++i)
            list.push_back ({ outputs[(k + i) % 7], inputs[i], "red" });
        lists.push_back (list);
    }
    std::vector<CableStore9::Table> tables;
    for (const auto& list : lists)
        tables.push_back (CableStore9::tableFor (list));

    std::atomic<bool> stop{ false };
    std::atomic<long> blocks{ 0 };
    std::vector<char> seen (tables.size(), 0); // audio thread until joined
    long torn = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            while (!stop)
            {
                processor.processBlock (buffer, midi);
                CableStore9::Table now;
                std::copy (std::begin (processor.audioEngine().cableSource),
                           std::end (processor.audioEngine().cableSource), now.begin());
                const auto it = std::find (tables.begin(), tables.end(), now);
                if (it == tables.end())
                    ++torn;
                else
                    seen[(size_t) (it - tables.begin())] = 1;
                ++blocks;
            }
        });

    constexpr int kChanges = 3000;
    auto writer = [&] (int seed)
    {
        juce::Random random (seed);
        for (int change = 0; change < kChanges; ++change)
            processor.setCables (lists[(size_t) random.nextInt ((int) lists.size())]);
    };
    std::thread first (writer, 5), second (writer, 6);

    // The message thread reads the list meanwhile.
    long tornLists = 0;
    const auto blocksBefore = blocks.load();
    for (int read = 0; read < kChanges || blocks.load() < blocksBefore + 200; ++read)
    {
        const auto list = processor.cables();
        if (std::find (lists.begin(), lists.end(), list) == lists.end())
            ++tornLists;
    }
    first.join();
    second.join();
    stop = true;
    audio.join();

    EXPECT_EQ (torn, 0) << "blocks that rendered with a table no cable list gives";
    EXPECT_EQ (tornLists, 0) << "cable lists read half replaced";
    EXPECT_GT (std::count (seen.begin(), seen.end(), 1), 1) << "the audio thread saw no change of cables";

    // The last list's table reaches the next block, and the list and the table agree.
    const auto last = processor.cables();
    ASSERT_NE (std::find (lists.begin(), lists.end(), last), lists.end());
    EXPECT_EQ (processor.cableStore().table(), CableStore9::tableFor (last));
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int j = 0; j < kJackCount; ++j)
        EXPECT_EQ (processor.audioEngine().cableSource[j], CableStore9::tableFor (last)[(size_t) j]) << j;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
