/*
 * Snapshots a preset as a Patch, filling each setting the preset lacks with its default. set and
 * get copy the whole patch under patchLock, so callers work on their own copy.
 */
#include "processor/LoadedPatch9.h"

#include <algorithm>

LoadedPatch9::Patch LoadedPatch9::of (const nv::Preset9& preset)
{
    Patch patch;
    std::copy (std::begin (preset.panel), std::end (preset.panel), patch.panel.begin());
    for (const auto& e : nv::extParams9())
    {
        const juce::Identifier id (e.id);
        // Kept in extParams9() order, so matches can compare settings by index.
        patch.settings.push_back (preset.settings.contains (id) ? (float) (double) preset.settings[id] : e.def);
    }
    patch.cables = preset.cables;
    // Clamped to 0..kKeySeqSteps9, so comparing steps never reads past the array.
    patch.keySeq.length = std::clamp (preset.keySeqLength, 0, nv::kKeySeqSteps9);
    std::copy (std::begin (preset.keySeq), std::end (preset.keySeq), patch.keySeq.steps.begin());
    return patch;
}

void LoadedPatch9::set (Patch patch)
{
    const std::lock_guard<std::mutex> lock (patchLock);
    loaded = std::move (patch);
}

LoadedPatch9::Patch LoadedPatch9::get() const
{
    const std::lock_guard<std::mutex> lock (patchLock);
    return loaded;
}
