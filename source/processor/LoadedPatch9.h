#pragma once

// The patch as it was last loaded, saved or restored, kept to tell whether the
// running patch still matches it: the preset name carries a mark once the
// sound differs. Written and read on any thread but the audio thread.

#include "processor/Display9.h"
#include "processor/Preset9.h"

#include <array>
#include <mutex>
#include <vector>

class LoadedPatch9
{
public:
    struct Patch
    {
        std::array<float, nv::kPanelCount9> panel{};
        std::vector<float> settings; // plain values in extParams9() order; system settings are not compared
        std::vector<nv::Cable9> cables;
        KeySeqPatch9 keySeq;
    };

    // The patch a preset describes, its settings' defaults filled in.
    static Patch of (const nv::Preset9& preset);

    void set (Patch patch);
    Patch get() const;

    // True when the running patch is the one set: every panel value
    // (panelAt (row)) and setting (settingAt (index)) within a rounding step,
    // the same cables (readCables calls its argument with the list) and the
    // same recorded keys. Allocates nothing.
    template <typename PanelAt, typename SettingAt, typename ReadCables>
    bool matches (PanelAt&& panelAt, SettingAt&& settingAt, ReadCables&& readCables, const KeySeqPatch9& keySeq) const
    {
        const std::lock_guard<std::mutex> lock (patchLock);
        for (int row = 0; row < nv::kPanelCount9; ++row)
            if (!same (panelAt (row), loaded.panel[(size_t) row]))
                return false;
        const auto& ext = nv::extParams9();
        for (size_t i = 0; i < ext.size() && i < loaded.settings.size(); ++i)
            if (!ext[i].system && !same (settingAt (i), loaded.settings[i]))
                return false;
        if (keySeq.length != loaded.keySeq.length)
            return false;
        for (int i = 0; i < keySeq.length && i < nv::kKeySeqSteps9; ++i)
            if (keySeq.steps[(size_t) i] != loaded.keySeq.steps[(size_t) i])
                return false;
        bool sameCables = false;
        readCables ([&] (const std::vector<nv::Cable9>& cables) { sameCables = cables == loaded.cables; });
        return sameCables;
    }

private:
    // Values pass through host parameters as normalised floats: a plain value
    // read back may differ in its last bits.
    static bool same (float a, float b) { return std::abs (a - b) <= 1.0e-5f * std::max (1.0f, std::abs (b)); }

    mutable std::mutex patchLock;
    Patch loaded = of (nv::Preset9{});
};
