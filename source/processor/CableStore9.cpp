/*
 * Builds the audio thread's per-input table from a cable list and keeps the list, its current
 * table and the handover under one mutex, so tables reach the audio thread in the same order lists
 * are stored.
 */
#include "processor/CableStore9.h"

#include <algorithm>

CableStore9::Table CableStore9::tableFor (const std::vector<nv::Cable9>& list)
{
    Table table;
    // -1 marks an input with no cable.
    std::fill (table.begin(), table.end(), (int8_t) -1);
    for (const auto& cable : list)
        if (cable.dst >= 0 && cable.dst < nv::jk9::kJackCount && cable.src >= 0 && cable.src < nv::jk9::kJackCount)
            table[(size_t) cable.dst] = (int8_t) cable.src;
    return table;
}

void CableStore9::set (std::vector<nv::Cable9> list)
{
    // Built before locking, so the lock covers only the stores.
    const auto table = tableFor (list);
    const std::lock_guard<std::mutex> lock (listLock);
    cables = std::move (list);
    current = table;
    // Posted inside the lock so two writers cannot reorder tables.
    handover.post (table);
}

std::vector<nv::Cable9> CableStore9::list() const
{
    const std::lock_guard<std::mutex> lock (listLock);
    return cables;
}

CableStore9::Table CableStore9::table() const
{
    const std::lock_guard<std::mutex> lock (listLock);
    return current;
}
