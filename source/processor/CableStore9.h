#pragma once

// The patch cables: the list the user interface, presets and states read and
// replace, and the table the audio thread renders with (per input jack, the
// output jack its cable comes from, or -1). Every change replaces the list
// and hands the audio thread the table built from it whole: the audio thread
// takes it at the start of a block without waiting or locking, and never sees
// half of one table beside half of another.

#include "engine/PatchBay9.h"
#include "processor/Handover9.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class CableStore9
{
public:
    using Table = std::array<int8_t, nv::jk9::kJackCount>;

    // The table a cable list gives; cables naming no jack are left out, and
    // the last cable into an input wins.
    static Table tableFor (const std::vector<nv::Cable9>& cables);

    // ---- Any thread but the audio thread -----------------------------------
    // Replaces the list and hands its table to the audio thread. Two writers
    // cannot leave the table of one beside the list of the other.
    void set (std::vector<nv::Cable9> cables);
    // A copy of the list.
    std::vector<nv::Cable9> list() const;
    // Calls read (const std::vector<nv::Cable9>&) with the list, which no
    // writer changes until it returns.
    template <typename Read> void read (Read&& read) const
    {
        const std::lock_guard<std::mutex> lock (listLock);
        read (cables);
    }
    // The table of the current list.
    Table table() const;

    // ---- Audio thread --------------------------------------------------------
    // Copies the newest table into out; false when none came since the last take.
    bool take (Table& out) { return handover.take (out); }

private:
    mutable std::mutex listLock; // the list and the order of the tables handed over
    std::vector<nv::Cable9> cables;
    Table current = tableFor ({});
    Handover9<Table> handover;
};
