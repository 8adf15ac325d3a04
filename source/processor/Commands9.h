#pragma once

// What the user interface asks of the audio thread between parameter changes:
// drone keys held with the pointer, the pointer's shadow over the orbs, touch
// plate gestures, the key sequence record toggle, and the key sequence of a
// loaded patch. The interface side is any thread but the audio thread (plate
// gestures come from one thread at a time); the audio thread takes what is
// waiting at the start of each block, without waiting or locking.

#include "processor/Display9.h"
#include "processor/Handover9.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// A touch-plate gesture from the panel.
struct PlateEvent
{
    int32_t plate = 0;     // 0..11
    float pressure = 0.0f; // 0..1 press, negative = release
};

class Commands9
{
public:
    static constexpr int kPlateQueue = 64;

    // ---- User interface --------------------------------------------------
    // Drone keys 1..6 as the pointer holds them (index 0..5).
    void holdDroneKey (int index, bool held) { droneKeys[(size_t) index].store (held); }
    bool droneKeyHeld (int index) const { return droneKeys[(size_t) index].load (std::memory_order_relaxed); }

    // The pointer's shadow over orb slot 0..3, 0..0.95.
    void setOrbShadow (int slot, float shadow) { orbShadows[(size_t) slot].store (shadow); }
    float orbShadow (int slot) const { return orbShadows[(size_t) slot].load (std::memory_order_relaxed); }
    void clearOrbShadows()
    {
        for (auto& s : orbShadows)
            s.store (0.0f);
    }

    // Queues a plate gesture; false when the queue is full.
    bool pushPlate (int plate, float pressure);
    // Room left in the plate queue.
    int plateRoom() const { return plateFifo.getFreeSpace(); }

    // Asks the audio thread to start or stop recording the key sequence.
    void toggleKeyRecording() { keysCommand.store (1); }

    // Hands the audio thread a whole key sequence (a loaded patch's).
    void postKeySequence (const KeySeqPatch9& seq) { keySeqHandover.post (seq); }
    // The sequence posted last, while the audio thread has not taken it.
    bool pendingKeySequence (KeySeqPatch9& out) const { return keySeqHandover.pending (out); }
    bool keySequencePending() const { return keySeqHandover.isPending(); }

    // Gestures waiting for the audio thread.
    int platesWaiting() const { return plateFifo.getNumReady(); }
    // True while a record toggle waits for the audio thread.
    bool keyRecordingToggleWaiting() const { return keysCommand.load() == 1; }

    // ---- Audio thread ----------------------------------------------------
    // Calls apply (const PlateEvent&) for every queued gesture, oldest first.
    template <typename Apply> void takePlates (Apply&& apply)
    {
        int start1, size1, start2, size2;
        plateFifo.prepareToRead (plateFifo.getNumReady(), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            apply (plateStorage[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            apply (plateStorage[(size_t) (start2 + i)]);
        plateFifo.finishedRead (size1 + size2);
    }
    // True once per toggleKeyRecording.
    bool takeKeyRecordingToggle() { return keysCommand.exchange (0) == 1; }
    bool takeKeySequence (KeySeqPatch9& out) { return keySeqHandover.take (out); }

private:
    std::array<std::atomic<bool>, 6> droneKeys{};
    std::array<std::atomic<float>, 4> orbShadows{};
    juce::AbstractFifo plateFifo{ kPlateQueue }; // one producer at a time, one consumer (audio)
    std::array<PlateEvent, kPlateQueue> plateStorage{};
    std::atomic<int32_t> keysCommand{ 0 }; // 1 = toggle sequence recording; taken by exchange
    Handover9<KeySeqPatch9> keySeqHandover;
};
