#pragma once

// MIDI learn and the controller map. Parameters are named by their combined
// index (panel rows, then settings). The user interface arms learning for one
// parameter; the audio thread captures the next learnable controller and maps
// it at the start of the following block. Controllers the map routes move
// parameters on the audio thread, which marks them here for the message
// thread to pass on.

#include "processor/Params9.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class MidiLearn9
{
public:
    static constexpr int kControllers = 128;
    // The parameter each controller moves, or -1.
    using Map = std::array<int32_t, kControllers>;

    MidiLearn9() { clearAll(); }

    // ---- User interface --------------------------------------------------
    // Arms learning for the parameter at this index.
    void start (int index)
    {
        learnTarget.store (index);
        learnArmed.store (true);
    }
    // Stops waiting for a controller.
    void cancel() { learnArmed.store (false); }
    bool isArmed() const { return learnArmed.load(); }
    // The parameter being learned (meaningful while armed), or -1.
    int target() const { return learnTarget.load(); }
    // Removes every controller mapped to the parameter at this index.
    void clear (int index);
    // The lowest controller mapped to the parameter at this index, or -1.
    int learnedCc (int index) const;

    // ---- The map as a whole (state save and restore, any thread) ----------
    // The parameter a controller moves, or -1.
    int mapping (int cc) const { return midiMap[(size_t) cc].load(); }
    void assign (int cc, int index) { midiMap[(size_t) cc].store (index); }
    void clearAll()
    {
        for (auto& slot : midiMap)
            slot.store (-1);
    }
    Map map() const
    {
        Map m;
        for (size_t cc = 0; cc < m.size(); ++cc)
            m[cc] = midiMap[cc].load();
        return m;
    }
    void setMap (const Map& m)
    {
        for (size_t cc = 0; cc < m.size(); ++cc)
            midiMap[cc].store (m[cc]);
    }
    // Counts the controllers learned (mapped by applyCaptured) so far.
    uint32_t learnedCount() const { return learned.load(); }

    // ---- Audio thread ----------------------------------------------------
    // Takes controller cc while learning is armed (64 and 120..127 are never
    // learned); true when it was taken and must move nothing.
    bool capture (int cc)
    {
        if (!learnArmed.load() || cc == 64 || cc > 119)
            return false;
        pendingLearnedCc.store (cc);
        learnArmed.store (false);
        return true;
    }
    // A controller captured since the last block, or -1 (read only).
    int pendingController() const { return pendingLearnedCc.load(); }
    // Maps the captured controller, if any, to the learned parameter alone.
    void applyCaptured();
    // The parameter controller cc moves, or -1.
    int route (int cc) const { return midiMap[(size_t) cc].load (std::memory_order_relaxed); }
    // Marks the parameter at this index as moved by a controller.
    void markMoved (int index)
    {
        moved[(size_t) (index >> 5)].fetch_or (1u << (index & 31), std::memory_order_release);
    }

    // ---- Message thread --------------------------------------------------
    // Calls notify (int index) for every parameter marked since the last call.
    template <typename Notify> void takeMoved (Notify&& notify)
    {
        for (size_t word = 0; word < moved.size(); ++word)
        {
            uint32_t bits = moved[word].exchange (0, std::memory_order_acquire);
            while (bits != 0)
            {
                const int bit = __builtin_ctz (bits);
                bits &= bits - 1;
                notify ((int) word * 32 + bit);
            }
        }
    }

private:
    std::array<std::atomic<int32_t>, kControllers> midiMap; // controller -> combined index, or -1
    std::atomic<bool> learnArmed{ false };                  // waiting for a controller to learn
    std::atomic<int32_t> learnTarget{ -1 };                 // stored before learnArmed
    std::atomic<int32_t> pendingLearnedCc{ -1 };            // captured controller, mapped at the next block
    std::atomic<uint32_t> learned{ 0 };                     // raised after each learned mapping
    // Parameters a controller moved, one bit per combined index.
    std::array<std::atomic<uint32_t>, (nv::kParamCount9 + 31) / 32> moved{};
};
