/*
 * Holds the preset list as a snapshot that is never edited and is swapped whole under listLock, so
 * a reader keeps a consistent list while rescan builds the next one. The constructor lists factory
 * presets first; rescan then copies those factory entries from the current snapshot and appends
 * the user files. save writes through writeTextFileSafely9, rescans and finds the new entry by
 * file path. The current preset name has its own mutex, separate from the list's.
 */
#include "processor/PresetLibrary9.h"

#if DRV9_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

#include <algorithm>
#include <utility>

juce::File PresetLibrary9::defaultUserFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support/Quendal/DRV9/Presets");
}

PresetLibrary9::PresetLibrary9 (const juce::File& folderOfUserPresets)
    : userFolder (folderOfUserPresets)
{
    // This order is required: rescan takes the factory entries from the list that
    // listFactoryPresets has just installed.
    listFactoryPresets();
    rescan();
}

std::shared_ptr<const PresetList9> PresetLibrary9::list() const
{
    const std::lock_guard<std::mutex> lock (listLock);
    // The caller's copy of the pointer keeps this snapshot alive after a later replace.
    return presets;
}

void PresetLibrary9::replace (PresetList9 list)
{
    auto next = std::make_shared<const PresetList9> (std::move (list));
    std::shared_ptr<const PresetList9> old;
    {
        const std::lock_guard<std::mutex> lock (listLock);
        old = std::exchange (presets, std::move (next));
    }
    // The old list goes when its last reader lets go of it, outside the lock.
}

void PresetLibrary9::listFactoryPresets()
{
    PresetList9 factory;
#if DRV9_HAS_BINARY_DATA
    // Factory presets are the "_json" resources whose names begin with two
    // digits once leading underscores are removed; the digits give the order.
    std::vector<juce::String> names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        const auto bare = name.trimCharactersAtStart ("_");
        // "_01_Drift_json" is kept (its bare name begins "01"); "readme_json" is not.
        if (name.endsWith ("_json") && bare.length() >= 2 && juce::CharacterFunctions::isDigit (bare[0]) &&
            juce::CharacterFunctions::isDigit (bare[1]))
            names.push_back (name);
    }
    std::sort (names.begin(), names.end());

    for (const auto& name : names)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        // A missing resource or unparsable text gives a void var; the entry is still listed, named
        // by its resource name with an empty category.
        const auto json = data != nullptr ? nv::parseJson9 (juce::String::fromUTF8 (data, size)) : juce::var();
        PresetEntry9 entry;
        entry.name = json.hasProperty ("name") ? json["name"].toString() : name;
        entry.category = json.hasProperty ("category") ? json["category"].toString() : juce::String();
        entry.json = json;
        entry.isFactory = true;
        factory.push_back (std::move (entry));
    }
#endif
    replace (std::move (factory));
}

void PresetLibrary9::rescan()
{
    // The new list is built beside the old one, which readers may hold.
    PresetList9 next;
    // Factory entries are carried over from the current snapshot; earlier user entries are dropped
    // and listed afresh.
    for (const auto& entry : *list())
        if (entry.isFactory)
            next.push_back (entry);

    if (userFolder == juce::File() || !userFolder.isDirectory())
    {
        replace (std::move (next));
        return;
    }

    auto files = userFolder.findChildFiles (juce::File::findFiles, false, "*.json");
    // Ordering by full path, ignoring case, gives the same order whatever the file system returns.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& file : files)
    {
        const auto json = nv::parseJson9 (file.loadFileAsString());
        // Files that do not parse to a JSON object are left out of the list.
        if (json.getDynamicObject() == nullptr)
            continue;
        PresetEntry9 entry;
        entry.name = json.hasProperty ("name") ? json["name"].toString() : file.getFileNameWithoutExtension();
        entry.category = "User";
        entry.json = json;
        entry.isFactory = false;
        entry.file = file;
        next.push_back (std::move (entry));
    }
    replace (std::move (next));
}

int PresetLibrary9::indexOf (const juce::String& name) const
{
    const auto entries = list();
    // Factory entries come first, so a factory preset wins over a user preset of the same name.
    for (size_t i = 0; i < entries->size(); ++i)
        if ((*entries)[i].name == name)
            return (int) i;
    return -1;
}

juce::File PresetLibrary9::userPresetFile (const juce::String& rawName) const
{
    const auto name = rawName.trim();
    if (userFolder == juce::File() || name.isEmpty() || name.length() > kMaxPresetName)
        return {};
    auto base = juce::File::createLegalFileName (name);
    // Names such as "..." or ones made only of characters a file name cannot hold are refused.
    if (base.trim().isEmpty() || base.trim().containsOnly ("."))
        return {};
    // File names hold at most 255 bytes: cut long non-ASCII names at a
    // character boundary, leaving room for the extension and for the suffix
    // of the temporary file written beside it ("_temp" and eight digits).
    while (base.getNumBytesAsUTF8() > 200)
        base = base.dropLastCharacters (1);
    return userFolder.getChildFile (base + ".json");
}

bool PresetLibrary9::save (const nv::Preset9& preset, int& index)
{
    index = -1;
    const auto file = userPresetFile (preset.name);
    if (file == juce::File())
        return false;
    // The folder is created on the first save.
    if (!userFolder.createDirectory())
        return false;

    const auto text = juce::JSON::toString (nv::presetToJson9 (preset), false);
    if (!nv::writeTextFileSafely9 (file, text))
        return false;

    rescan();
    const auto entries = list();
    for (size_t i = 0; i < entries->size(); ++i)
        if (!(*entries)[i].isFactory && (*entries)[i].file.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
        {
            index = (int) i;
            break;
        }
    return true;
}

juce::String PresetLibrary9::currentName() const
{
    const std::lock_guard<std::mutex> lock (nameLock);
    return current;
}

void PresetLibrary9::setCurrentName (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (nameLock);
    current = name;
}
