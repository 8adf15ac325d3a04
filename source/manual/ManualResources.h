#pragma once

// Where the manual's texts and pictures come from, and which language it
// starts in. Everything is reached through replaceable functions so that the
// manual works (and is tested) without the embedded resources.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

namespace nv
{
namespace manual
{

// The bytes of one resource; null and 0 when there is none.
struct Resource
{
    const void* data = nullptr;
    int size = 0;
};

// A resource by its original file name ("en.md", "vco.jpg").
using ResourceLookup = std::function<Resource (const juce::String& fileName)>;

// The picture for an image block's file name; a null image when none fits.
using ImageLoader = std::function<juce::Image (const juce::String& fileName)>;

// The manual's embedded resource of that file name, or nothing when the
// program was built without it.
Resource embeddedResource (const juce::String& fileName);

// The Markdown text of each language ("en", "es") whose "<id>.md" exists and
// is not empty.
std::map<juce::String, juce::String> readManuals (const ResourceLookup& resources);

// A loader that decodes each picture once: its copies share one cache, which
// also remembers the names that gave no picture.
ImageLoader makeImageLoader (ResourceLookup resources);

// The language of the user's locale as the system spells it ("es_ES.UTF-8",
// "es"), read from LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, the
// first that is set and not empty; `variable` reads one environment variable.
juce::String localeFromEnvironment (const std::function<juce::String (const char* name)>& variable);

// The user's locale language: from the environment on Linux, from the
// framework elsewhere.
juce::String systemLanguage();

// The manual's language for a locale language: "es" for Spanish in any case
// and with any region or encoding ("ES", "es_MX.UTF-8"), otherwise "en".
juce::String languageForLocale (const juce::String& locale);

} // namespace manual
} // namespace nv
