#pragma once

// A small plug-in host: finds the built DRV9 bundles through JUCE's VST3 and
// LV2 formats and instantiates them as a DAW would.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>

namespace drv9host
{

enum class Format
{
    vst3,
    lv2
};

inline const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

// How test names and messages show a format.
inline void PrintTo (Format f, std::ostream* os)
{
    *os << formatName (f);
}

struct Host
{
    juce::AudioPluginFormatManager manager;
    juce::VST3PluginFormat* vst3 = nullptr;
    juce::LV2PluginFormat* lv2 = nullptr;

    Host()
    {
        vst3 = new juce::VST3PluginFormat();
        lv2 = new juce::LV2PluginFormat();
        manager.addFormat (vst3);
        manager.addFormat (lv2);
    }
};

inline std::unique_ptr<Host>& hostStorage()
{
    static std::unique_ptr<Host> host;
    return host;
}

// The process-wide host (LV2 hosting reads the bundle folders once).
inline Host& host()
{
    auto& h = hostStorage();
    if (h == nullptr)
        h = std::make_unique<Host>();
    return *h;
}

// Frees the host before JUCE shuts down.
inline void shutdown()
{
    hostStorage().reset();
}

inline juce::AudioPluginFormat& format (Format f)
{
    return f == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (*host().vst3)
                             : static_cast<juce::AudioPluginFormat&> (*host().lv2);
}

// What the format scans: the VST3 bundle folder, or the LV2 plug-in URI.
inline juce::String identifier (Format f)
{
    if (f == Format::lv2)
        return DRV9_LV2_URI;
    // .../DRV9.vst3/Contents/x86_64-linux/DRV9.so
    return juce::File (DRV9_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

inline juce::OwnedArray<juce::PluginDescription> scan (Format f)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format (f).findAllTypesForFile (found, identifier (f));
    return found;
}

// Lets queued messages of the host and of the plug-in run.
inline void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline std::unique_ptr<juce::AudioPluginInstance> instantiate (Format f, double sampleRate = 48000.0, int blockSize = 512)
{
    auto found = scan (f);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = host().manager.createPluginInstance (*found[0], sampleRate, blockSize, error);
    pump();
    return instance;
}

} // namespace drv9host
