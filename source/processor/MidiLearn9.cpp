/*
 * Edits and queries the controller map in place, slot by slot.
 */
#include "processor/MidiLearn9.h"

void MidiLearn9::clear (int index)
{
    if (index < 0)
        return;
    for (auto& slot : midiMap)
    {
        int expected = index;
        // Clears a slot only if it still holds this index, so a slot reassigned meanwhile is kept.
        slot.compare_exchange_strong (expected, -1);
    }
}

int MidiLearn9::learnedCc (int index) const
{
    if (index < 0)
        return -1;
    for (int cc = 0; cc < kControllers; ++cc)
        if (midiMap[(size_t) cc].load() == index)
            return cc;
    return -1;
}

void MidiLearn9::applyCaptured()
{
    // exchange consumes the capture once. Unmapping the target first leaves exactly one controller
    // per learned parameter.
    const int cc = pendingLearnedCc.exchange (-1);
    const int index = learnTarget.load();
    if (cc >= 0 && cc < kControllers && index >= 0 && index < nv::kParamCount9)
    {
        for (auto& slot : midiMap)
            if (slot.load() == index)
                slot.store (-1);
        midiMap[(size_t) cc].store (index);
        learned.fetch_add (1);
    }
}
