/*
 * Finds the manual's embedded files by their original names and reads the Markdown text of each
 * language from them. It builds an image loader that decodes each picture once, and picks the
 * manual's language from the user's locale. All reads go through a ResourceLookup, so any function
 * can stand in for the embedded data. Locale detection reads environment variables on Linux and
 * BSD and asks the framework elsewhere.
 */
#include "manual/ManualResources.h"

#include <cstdlib>
#include <memory>

#if DRV9_HAS_MANUAL_DATA
#include "ManualData.h"
#endif

namespace nv
{
namespace manual
{

Resource embeddedResource (const juce::String& fileName)
{
#if DRV9_HAS_MANUAL_DATA
    // The resource generator renames files into identifiers ("en.md" becomes
    // "en_md"); the original names are kept beside them.
    for (int i = 0; i < ManualData::namedResourceListSize; ++i)
    {
        if (fileName == ManualData::originalFilenames[i])
        {
            Resource r;
            r.data = ManualData::getNamedResource (ManualData::namedResourceList[i], r.size);
            // A match with no bytes counts as no resource, so callers need only test data and
            // size.
            return r.data != nullptr && r.size > 0 ? r : Resource();
        }
    }
#else
    juce::ignoreUnused (fileName);
#endif
    // Also reached when no original name matches.
    return {};
}

std::map<juce::String, juce::String> readManuals (const ResourceLookup& resources)
{
    std::map<juce::String, juce::String> docs;
    if (!resources)
        return docs;
    for (const char* id : { "en", "es" })
    {
        const auto r = resources (juce::String (id) + ".md");
        if (r.data == nullptr || r.size <= 0)
            continue;
        // The byte count bounds the read, so the data need not end in a zero byte.
        auto text = juce::String::fromUTF8 (static_cast<const char*> (r.data), r.size);
        // A file of only white space leaves its language out, as if it were absent.
        if (text.trim().isNotEmpty())
            docs[id] = std::move (text);
    }
    return docs;
}

ImageLoader makeImageLoader (ResourceLookup resources)
{
    // Held through a shared pointer, so every copy of the returned function reads and fills one
    // map.
    auto cache = std::make_shared<std::map<juce::String, juce::Image>>();
    return [cache, resources = std::move (resources)] (const juce::String& fileName) {
        const auto found = cache->find (fileName);
        if (found != cache->end())
            return found->second;

        // A failed or missing decode is stored too, as a null image, so it is not tried again.
        juce::Image image;
        const auto r = resources ? resources (fileName) : Resource();
        if (r.data != nullptr && r.size > 0)
            image = juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
        (*cache)[fileName] = image;
        return image;
    };
}

juce::String localeFromEnvironment (const std::function<juce::String (const char* name)>& variable)
{
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        auto value = variable (name).trim();
        // LANGUAGE is a list of preferences separated by colons.
        if (juce::String (name) == "LANGUAGE")
        {
            juce::StringArray list;
            list.addTokens (value, ":", "");
            list.removeEmptyStrings();
            // Example: "es_ES:en" gives "es_ES". A value of only ":" gives empty, and the search
            // moves on to LC_ALL.
            value = list.isEmpty() ? juce::String() : list[0].trim();
        }
        // An unset variable reads as empty and is skipped.
        if (value.isNotEmpty())
            return value;
    }
    return {};
}

juce::String systemLanguage()
{
#if JUCE_LINUX || JUCE_BSD
    // The framework gives a language's English name here ("European Spanish"),
    // not its code: the locale variables say it directly.
    return localeFromEnvironment ([] (const char* name) {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String (value) : juce::String();
    });
#else
    return juce::SystemStats::getUserLanguage();
#endif
}

juce::String languageForLocale (const juce::String& locale)
{
    // A three-letter code such as "est" (Estonian) is not Spanish.
    const bool spanish = locale.substring (0, 2).equalsIgnoreCase ("es") && !juce::CharacterFunctions::isLetter (locale[2]);
    // Examples: "es_MX.UTF-8" and "ES" give "es"; for "es" alone, locale[2] is the terminating
    // zero, not a letter. "est" and an empty locale give "en".
    return spanish ? "es" : "en";
}

} // namespace manual
} // namespace nv
