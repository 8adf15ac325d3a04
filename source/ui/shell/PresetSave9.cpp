#include "ui/shell/PresetSave9.h"

#include "processor/DRV9Processor.h"
#include "processor/Preset9.h"

namespace nv
{

SaveCheck9 checkPresetSave9 (const DRV9Processor& processor, const juce::String& typed)
{
    SaveCheck9 check;
    check.name = typed.trim();
    if (check.name.isEmpty())
    {
        check.message = "Type a name for the preset.";
        return check;
    }
    if (check.name.length() > DRV9Processor::kMaxPresetName)
    {
        check.message = "A preset name can have at most " + juce::String (DRV9Processor::kMaxPresetName) +
                        " characters; this one has " + juce::String (check.name.length()) + ".";
        return check;
    }
    const auto file = processor.userPresetFile (check.name);
    if (file == juce::File())
    {
        check.message = "\"" + check.name + "\" cannot name a preset file: use letters or digits.";
        return check;
    }
    if (file.exists())
    {
        // The preset in that file may carry another name that maps to the
        // same file ("A/B" and "AB").
        juce::String existing = file.getFileNameWithoutExtension();
        const auto presets = processor.presetList();
        for (const auto& entry : *presets)
            if (!entry.isFactory && entry.file == file)
                existing = entry.name;
        check.outcome = SaveCheck9::confirmReplace;
        check.message = "The user preset \"" + existing + "\" is saved in \"" + file.getFileName() +
                        "\". Replace it with \"" + check.name + "\"?";
        return check;
    }
    // Characters a file name cannot hold ("/", ":"...) are left out of it,
    // and a name too long in bytes for a file name is cut: both said before
    // saving, with the file name that results.
    juce::StringArray dropped;
    const auto base = file.getFileNameWithoutExtension();
    for (auto p = check.name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = juce::String::charToString (p.getAndAdvance());
        if (!base.contains (c))
            dropped.addIfNotAlreadyThere (c.quoted());
    }
    juce::StringArray reasons;
    if (!dropped.isEmpty())
        reasons.add ("file names cannot hold " + dropped.joinIntoString (" or "));
    if (base.length() < juce::File::createLegalFileName (check.name).length())
        reasons.add ("the name is too long for a file name and is cut short");
    if (!reasons.isEmpty())
    {
        check.outcome = SaveCheck9::confirmFileName;
        check.message = "\"" + check.name + "\" will be saved in the file \"" + file.getFileName() +
                        "\": " + reasons.joinIntoString ("; ") + ".";
        return check;
    }
    check.outcome = SaveCheck9::save;
    return check;
}

juce::String saveFailedMessage9 (const DRV9Processor& processor, const juce::String& name)
{
    return "\"" + name.trim() + "\" could not be saved: the folder " +
           processor.getUserPresetFolder().getFullPathName() +
           " cannot be written (read-only or full). Nothing was changed.";
}

} // namespace nv
