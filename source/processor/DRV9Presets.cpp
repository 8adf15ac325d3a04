// The preset library: factory presets from the embedded resources, user
// presets from the user preset folder, the host program interface, applying a
// preset to the running instrument and capturing it back.

#include "processor/DRV9Processor.h"

#if DRV9_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

#include <algorithm>
#include <cmath>
#include <utility>

juce::File DRV9Processor::defaultUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support/Quendal/DRV9/Presets");
}

std::shared_ptr<const DRV9Processor::PresetList> DRV9Processor::presetList() const
{
    const std::lock_guard<std::mutex> lock (presetsLock);
    return presets;
}

void DRV9Processor::replacePresets (PresetList list)
{
    auto next = std::make_shared<const PresetList> (std::move (list));
    std::shared_ptr<const PresetList> old;
    {
        const std::lock_guard<std::mutex> lock (presetsLock);
        old = std::exchange (presets, std::move (next));
    }
    // The old list goes when its last reader lets go of it, outside the lock.
}

void DRV9Processor::buildFactoryPresets()
{
    PresetList factory;
#if DRV9_HAS_BINARY_DATA
    // Factory presets are the "_json" resources whose names begin with two
    // digits once leading underscores are removed; the digits give the order.
    std::vector<juce::String> names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        const auto bare = name.trimCharactersAtStart ("_");
        if (name.endsWith ("_json") && bare.length() >= 2 && juce::CharacterFunctions::isDigit (bare[0]) &&
            juce::CharacterFunctions::isDigit (bare[1]))
            names.push_back (name);
    }
    std::sort (names.begin(), names.end());

    for (const auto& name : names)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        const auto json = data != nullptr ? nv::parseJson9 (juce::String::fromUTF8 (data, size)) : juce::var();
        PresetEntry entry;
        entry.name = json.hasProperty ("name") ? json["name"].toString() : name;
        entry.category = json.hasProperty ("category") ? json["category"].toString() : juce::String();
        entry.json = json;
        entry.isFactory = true;
        factory.push_back (std::move (entry));
    }
#endif
    replacePresets (std::move (factory));
}

void DRV9Processor::rescanUserPresets()
{
    // The new list is built beside the old one, which readers may hold.
    PresetList list;
    for (const auto& entry : *presetList())
        if (entry.isFactory)
            list.push_back (entry);

    if (userPresetFolder == juce::File() || !userPresetFolder.isDirectory())
    {
        replacePresets (std::move (list));
        return;
    }

    auto files = userPresetFolder.findChildFiles (juce::File::findFiles, false, "*.json");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& file : files)
    {
        const auto json = nv::parseJson9 (file.loadFileAsString());
        if (json.getDynamicObject() == nullptr)
            continue;
        PresetEntry entry;
        entry.name = json.hasProperty ("name") ? json["name"].toString() : file.getFileNameWithoutExtension();
        entry.category = "User";
        entry.json = json;
        entry.isFactory = false;
        entry.file = file;
        list.push_back (std::move (entry));
    }
    replacePresets (std::move (list));
}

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

int DRV9Processor::programNamed (const juce::String& name) const
{
    const auto list = presetList();
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].name == name)
            return (int) i;
    return -1;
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
    keySeqHandover.post (seq);

    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        currentPresetName = p.name;
    }

    setCables (p.cables);
    // Every value was just sent, but more at once than some LV2 hosts take in
    // one block: the announcement repeats them a few at a time.
    if (wrapperType == wrapperType_LV2)
        announceAllPending = true;
    patchReplaced.fetch_add (1);
    notifyUi (onPresetChanged);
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

    {
        const juce::SpinLock::ScopedLockType lock (cablesLock);
        p.cables = cables;
    }

    if (KeySeqPatch9 pending; keySeqHandover.pending (pending))
    {
        // A loaded sequence the audio thread has not taken yet.
        p.keySeqLength = juce::jlimit (0, nv::kKeySeqSteps9, (int) pending.length);
        for (int i = 0; i < p.keySeqLength; ++i)
            p.keySeq[i] = pending.steps[(size_t) i];
    }
    else
    {
        // The audio thread owns the engine's sequence while it records: read the
        // copy it publishes, retrying while a publication is under way.
        int32_t steps[nv::kKeySeqSteps9];
        int32_t length = 0;
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const uint32_t before = publishedKeySeqVersion.load();
            for (int i = 0; i < nv::kKeySeqSteps9; ++i)
                steps[i] = publishedKeySeq[i].load();
            length = publishedKeySeqLength.load();
            if ((before & 1u) == 0 && publishedKeySeqVersion.load() == before)
                break;
        }
        p.keySeqLength = juce::jlimit (0, nv::kKeySeqSteps9, (int) length);
        for (int i = 0; i < p.keySeqLength; ++i)
            p.keySeq[i] = steps[i];
    }
    return p;
}

void DRV9Processor::publishKeySeq()
{
    const uint32_t version = publishedKeySeqVersion.load (std::memory_order_relaxed);
    publishedKeySeqVersion.store (version + 1); // odd: steps being written
    for (int i = 0; i < nv::kKeySeqSteps9; ++i)
        publishedKeySeq[i].store (engine.keySeq[i]);
    publishedKeySeqLength.store (engine.keySeqLength);
    publishedKeySeqVersion.store (version + 2);
}

juce::String DRV9Processor::getCurrentPresetName() const
{
    const juce::SpinLock::ScopedLockType lock (presetNameLock);
    return currentPresetName;
}

juce::File DRV9Processor::userPresetFile (const juce::String& rawName) const
{
    const auto name = rawName.trim();
    if (userPresetFolder == juce::File() || name.isEmpty() || name.length() > kMaxPresetName)
        return {};
    auto base = juce::File::createLegalFileName (name);
    if (base.trim().isEmpty() || base.trim().containsOnly ("."))
        return {};
    // File names hold at most 255 bytes: cut long non-ASCII names at a
    // character boundary, leaving room for the extension and for the suffix
    // of the temporary file written beside it ("_temp" and eight digits).
    while (base.getNumBytesAsUTF8() > 200)
        base = base.dropLastCharacters (1);
    return userPresetFolder.getChildFile (base + ".json");
}

bool DRV9Processor::saveUserPreset (const juce::String& rawName)
{
    const auto name = rawName.trim();
    const auto file = userPresetFile (name);
    if (file == juce::File())
        return false;
    if (!userPresetFolder.createDirectory())
        return false;

    const auto text = juce::JSON::toString (nv::presetToJson9 (currentAsPreset (name, "User")), false);
    if (!nv::writeTextFileSafely9 (file, text))
        return false;

    rescanUserPresets();
    {
        const juce::SpinLock::ScopedLockType lock (presetNameLock);
        currentPresetName = name;
    }
    const auto list = presetList();
    for (size_t i = 0; i < list->size(); ++i)
        if (!(*list)[i].isFactory && (*list)[i].file.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
        {
            currentProgram = (int32_t) i;
            break;
        }
    notifyUi (onPresetChanged);
    return true;
}
