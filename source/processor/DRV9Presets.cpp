// The host program interface over the preset library, applying a preset to
// the running instrument and capturing it back.

#include "processor/DRV9Processor.h"

#include <algorithm>
#include <cmath>

int DRV9Processor::getNumPrograms()
{
    return std::max (1, (int) presetList()->size());
}

int DRV9Processor::getCurrentProgram()
{
    return currentProgram;
}

void DRV9Processor::setCurrentProgram (int index)
{
    // Hosts restoring a session often follow the state with a program change
    // to the program they remember or the one the instrument reports: that
    // echo of the restored program must not replace the restored patch. The
    // first program change after a restore is checked; any other program
    // loads at once.
    const int32_t echo = restoredProgram.exchange (-1);
    if (index == echo)
        return;
    loadPreset (index);
}

const juce::String DRV9Processor::getProgramName (int index)
{
    const auto list = presetList();
    if (index < 0 || index >= (int) list->size())
        return "Init";
    return (*list)[(size_t) index].name;
}

void DRV9Processor::loadPreset (int index)
{
    const auto list = presetList();
    if (index < 0 || index >= (int) list->size())
        return;
    currentProgram = index;
    restoredProgram = -1;
    loadPresetData (nv::presetFromJson9 ((*list)[(size_t) index].json));
}

void DRV9Processor::loadPresetData (const nv::Preset9& p)
{
    // Values pass through the host parameters, which clamp them into range and
    // take the nearest choice; a value that is not a number takes the default.
    auto apply = [this] (const char* id, double value, float def)
    {
        if (auto* param = apvts.getParameter (id))
        {
            const float plain = std::isfinite (value) ? (float) juce::jlimit (-1.0e9, 1.0e9, value) : def;
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
        }
    };

    for (int row = 0; row < nv::kPanelCount9; ++row)
    {
        const auto& r = nv::panelParam9 (row);
        apply (r.id, (double) p.panel[row], r.def);
    }

    for (const auto& e : nv::extParams9())
    {
        if (e.system)
            continue;
        const juce::Identifier id (e.id);
        apply (e.id, p.settings.contains (id) ? (double) p.settings[id] : (double) e.def, e.def);
    }

    // The audio thread takes the whole sequence at the start of a block.
    KeySeqPatch9 seq;
    seq.length = juce::jlimit (0, nv::kKeySeqSteps9, (int) p.keySeqLength);
    for (int i = 0; i < nv::kKeySeqSteps9; ++i)
        seq.steps[(size_t) i] = juce::jlimit (nv::kKeySeqMin9, nv::kKeySeqMax9, (int) p.keySeq[i]);
    uiCommands.postKeySequence (seq);
    library.setCurrentName (p.name);

    setCables (p.cables);
    // Every value was just sent, but more at once than some LV2 hosts take in
    // one block: the announcement repeats them a few at a time.
    if (wrapperType == wrapperType_LV2)
        requestAnnounceAll();
    noteLoadedPatch();
    patchReplaced.fetch_add (1);
    notifyUi (UiNotice::presetChanged);
}

KeySeqPatch9 DRV9Processor::currentKeySequence() const
{
    // A loaded sequence the audio thread has not taken yet; otherwise the copy
    // the audio thread publishes (it owns the engine's sequence while it
    // records).
    if (KeySeqPatch9 pending; uiCommands.pendingKeySequence (pending))
        return pending;
    return displayBlock.keySequence();
}

bool DRV9Processor::patchModified() const
{
    return !loaded.matches ([this] (int row) { return panelRaw[row]->load(); },
                            [this] (size_t i) { return extRaw[i] != nullptr ? extRaw[i]->load() : 0.0f; },
                            [this] (auto&& read) { cableList.read (read); }, currentKeySequence());
}

nv::Preset9 DRV9Processor::currentAsPreset (const juce::String& name, const juce::String& category) const
{
    nv::Preset9 p;
    p.name = name;
    p.category = category;

    for (int row = 0; row < nv::kPanelCount9; ++row)
        p.panel[row] = panelRaw[row]->load();

    const auto& ext = nv::extParams9();
    for (size_t i = 0; i < ext.size(); ++i)
    {
        if (ext[i].system || extRaw[i] == nullptr)
            continue;
        const float value = extRaw[i]->load();
        if (std::abs (value - ext[i].def) > 0.0001f)
            p.settings.set (ext[i].id, (double) value);
    }

    p.cables = cableList.list();

    const auto seq = currentKeySequence();
    p.keySeqLength = juce::jlimit (0, nv::kKeySeqSteps9, (int) seq.length);
    for (int i = 0; i < p.keySeqLength; ++i)
        p.keySeq[i] = seq.steps[(size_t) i];
    return p;
}

bool DRV9Processor::saveUserPreset (const juce::String& rawName)
{
    const auto name = rawName.trim();
    int index = -1;
    if (!library.save (currentAsPreset (name, "User"), index))
        return false;
    library.setCurrentName (name);
    if (index >= 0)
        currentProgram = (int32_t) index;
    noteLoadedPatch();
    notifyUi (UiNotice::presetChanged);
    return true;
}
