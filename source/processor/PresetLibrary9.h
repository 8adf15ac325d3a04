#pragma once

// The preset library: factory presets from the embedded resources, user
// presets from the user preset folder, and the name of the preset the
// instrument runs. Any thread but the audio thread.

#include "processor/Preset9.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

// One entry of the preset list: an embedded factory preset or a user file.
struct PresetEntry9
{
    juce::String name;
    juce::String category; // factory category, or "User"
    juce::var json;        // the parsed preset object
    bool isFactory = false;
    juce::File file; // the user preset's file; empty for factory presets
};
// Factory presets, then user presets.
using PresetList9 = std::vector<PresetEntry9>;

class PresetLibrary9
{
public:
    // The user preset folder: "Application Support/Quendal/DRV9/Presets" in the
    // user's application-data folder.
    static juce::File defaultUserFolder();
    // Longest preset name a save accepts, in characters.
    static constexpr int kMaxPresetName = 64;

    // Lists the factory presets and the user presets in userFolder (an empty
    // File means no user presets).
    explicit PresetLibrary9 (const juce::File& userFolder);

    // The list as it is now: a snapshot that is never edited; a rescan
    // replaces the whole list.
    std::shared_ptr<const PresetList9> list() const;
    // Replaces the whole list.
    void replace (PresetList9 list);
    // Lists the user folder again beside the factory presets.
    void rescan();
    const juce::File& folder() const { return userFolder; }
    // The first entry of that name, or -1.
    int indexOf (const juce::String& name) const;

    // The file a user preset of this name (trimmed) is saved in; an empty
    // File when the name is longer than kMaxPresetName or leaves nothing but
    // dots or nothing at all once the characters a file name cannot hold are
    // removed. Different names can share a file ("A/B" and "AB").
    juce::File userPresetFile (const juce::String& name) const;
    // Writes preset as the user preset of its name and lists the folder
    // again: false when nothing could be written (the old file, if any, is
    // intact) or when the name cannot name a file. index is the saved
    // preset's entry in the new list, or -1.
    bool save (const nv::Preset9& preset, int& index);

    // The name of the preset the instrument runs.
    juce::String currentName() const;
    void setCurrentName (const juce::String& name);
    // Calls read (const juce::String&) with the name, which no writer
    // changes until it returns.
    template <typename Read> void readCurrentName (Read&& read) const
    {
        const std::lock_guard<std::mutex> lock (nameLock);
        read (current);
    }

private:
    void listFactoryPresets();

    juce::File userFolder;
    // Read and replaced under listLock, never edited.
    std::shared_ptr<const PresetList9> presets = std::make_shared<const PresetList9>();
    mutable std::mutex listLock;
    juce::String current{ "Init" };
    mutable std::mutex nameLock;
};
