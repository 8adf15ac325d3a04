/*
 * Reads the snapshot settings from the process environment, or from a lookup function given in its
 * place. Writes a PNG through a temporary file, so the target is replaced only after the whole
 * image has been written and flushed.
 */
#include "ui/shell/Snapshot9.h"

#include <cstdlib>

namespace nv
{

SnapshotSettings9 readSnapshotSettings9 (const std::function<juce::String (const char*)>& lookup)
{
    auto get = [&lookup] (const char* name) -> juce::String
    {
        // A given lookup replaces the environment entirely: nothing is read from both.
        if (lookup)
            return lookup (name);
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    };
    auto number = [&get] (const char* name, int fallback)
    {
        const auto text = get (name);
        // Only an empty value takes the default; any other text goes through atoi, so "x" reads as
        // 0, not as the default.
        return text.isEmpty() ? fallback : std::atoi (text.toRawUTF8());
    };
    SnapshotSettings9 s;
    s.path = get ("DRV9_SNAPSHOT");
    s.manual = number ("DRV9_MANUAL", 0);
    s.preset = number ("DRV9_PRESET", -1);
    s.tab = number ("DRV9_TAB", 0);
    s.keys = number ("DRV9_KEYS", 0);
    s.panel = number ("DRV9_PANEL", -1);
    return s;
}

bool writePngSafely9 (const juce::Image& image, const juce::File& target)
{
    if (!image.isValid() || target == juce::File())
        return false;
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (!out.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (!png.writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // A write that fails at any step returns false before this line, leaving the old target
    // untouched.
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace nv
