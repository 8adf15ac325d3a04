#pragma once

// The display block: what the audio thread shows the user interface. The
// audio thread publishes a frame once per block; the panel and the bars read
// single values whenever they paint. Latches stay set until the reader that
// owns them takes them.

#include "processor/Preset9.h"

#include <array>
#include <atomic>
#include <cstdint>

// A recorded key sequence: the steps and how many of them are in use.
struct KeySeqPatch9
{
    std::array<int32_t, nv::kKeySeqSteps9> steps{}; // keys; negative = rest
    int32_t length = 0;                             // 0..kKeySeqSteps9
};

class Display9
{
public:
    // One block's worth of display values.
    struct Frame
    {
        float droneEnv[7]{};
        float droneLight[7]{};
        float droneLed[7]{};
        bool droneSampleBlink[7]{}; // sets the drone's latch
        float modMeters[4]{};
        float followerLevel = 0.0f;
        bool followerGate = false;
        bool preampClip = false; // sets the clip latch
        int32_t seqStep = 0;
        float seqGate = 0.0f;
        float keysPressure = 0.0f;
        bool seqRecording = false;
        int32_t keysSeqStep = 0;
        bool plateLit[12]{};
        bool droneKeyLit[7]{};
        KeySeqPatch9 keySeq; // the recorded sequence
    };

    // ---- Audio thread ---------------------------------------------------
    void publish (const Frame& frame);
    // Marks MIDI input seen in this block.
    void noteMidiActivity() { midiActivity.store (true); }
    // Folds one block's share of its real time into the smoothed load.
    void addBlockLoad (float load)
    {
        cpu.store (0.9f * cpu.load (std::memory_order_relaxed) + 0.1f * load, std::memory_order_relaxed);
    }

    // ---- Any other thread -----------------------------------------------
    float droneEnv (int drone) const { return droneEnvMeter[(size_t) drone].load (std::memory_order_relaxed); }
    float droneLight (int drone) const { return droneLightMeter[(size_t) drone].load (std::memory_order_relaxed); }
    float droneLed (int drone) const { return droneLedMeter[(size_t) drone].load (std::memory_order_relaxed); }
    float modMeter (int meter) const { return modMeters[(size_t) meter].load (std::memory_order_relaxed); }
    float followerLevel() const { return follower.load (std::memory_order_relaxed); }
    bool followerGate() const { return gate.load (std::memory_order_relaxed); }
    int32_t seqStep() const { return step.load (std::memory_order_relaxed); }
    float seqGate() const { return stepGate.load (std::memory_order_relaxed); }
    float keysPressure() const { return pressure.load (std::memory_order_relaxed); }
    bool seqRecording() const { return recording.load (std::memory_order_relaxed); }
    int32_t keysSeqStep() const { return keysStep.load (std::memory_order_relaxed); }
    int32_t keySeqLength() const { return seqLength.load (std::memory_order_relaxed); }
    bool plateLit (int plate) const { return plates[(size_t) plate].load (std::memory_order_relaxed); }
    bool droneKeyLit (int key) const { return droneKeys[(size_t) key].load (std::memory_order_relaxed); }
    float cpuLoad() const { return cpu.load (std::memory_order_relaxed); }
    // The recorded key sequence as the audio thread last published it, whole.
    KeySeqPatch9 keySequence() const;

    // Latches: each returns whether it was set and clears it.
    bool takeSampleBlink (int drone) { return sampleBlink[(size_t) drone].exchange (false); }
    bool takePreampClip() { return clip.exchange (false); }
    bool takeMidiActivity() { return midiActivity.exchange (false); }
    // Whether a latch is set, leaving it as it is.
    bool sampleBlinkSet (int drone) const { return sampleBlink[(size_t) drone].load(); }
    bool preampClipSet() const { return clip.load(); }
    bool midiActivitySet() const { return midiActivity.load(); }

private:
    std::array<std::atomic<float>, 7> droneEnvMeter{};
    std::array<std::atomic<float>, 7> droneLightMeter{};
    std::array<std::atomic<float>, 7> droneLedMeter{};
    std::array<std::atomic<bool>, 7> sampleBlink{};
    std::array<std::atomic<float>, 4> modMeters{};
    std::atomic<float> follower{ 0.0f };
    std::atomic<bool> gate{ false };
    std::atomic<bool> clip{ false };
    std::atomic<int32_t> step{ 0 };
    std::atomic<float> stepGate{ 0.0f };
    std::atomic<float> pressure{ 0.0f };
    std::atomic<bool> recording{ false };
    std::atomic<int32_t> keysStep{ 0 };
    std::atomic<int32_t> seqLength{ 0 };
    std::array<std::atomic<bool>, 12> plates{};
    std::array<std::atomic<bool>, 7> droneKeys{};
    std::atomic<float> cpu{ 0.0f };
    std::atomic<bool> midiActivity{ false };

    // The published key sequence: the version is odd while the steps are
    // being written.
    std::array<std::atomic<int32_t>, nv::kKeySeqSteps9> keySeqSteps{};
    std::atomic<int32_t> keySeqLengthPublished{ 0 };
    std::atomic<uint32_t> keySeqVersion{ 0 };
};
