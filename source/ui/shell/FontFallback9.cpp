#include "ui/shell/FontFallback9.h"

#include <map>
#include <mutex>

namespace nv
{
namespace
{

// A character no font of the system has (plane 16, private use): what it
// draws is the font's own "missing character" shape.
constexpr juce::juce_wchar kNeverDrawn = 0x10FFFD;

// Which characters each typeface draws, asked once per character: the
// answer compares outlines, too slow for every repaint.
class Coverage
{
public:
    bool draws (juce::Typeface& typeface, juce::juce_wchar c)
    {
        if (c < 0x80 || juce::CharacterFunctions::isWhitespace (c))
            return true; // every interface font has ASCII
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        auto& known = faces[typeface.getName() + "\n" + typeface.getStyle()];
        if (known.missingShape.isEmpty())
        {
            juce::Path missing;
            typeface.getOutlineForGlyph ((int) kNeverDrawn, missing);
            known.missingShape = "shape:" + missing.toString();
        }
        const auto found = known.chars.find (c);
        if (found != known.chars.end())
            return found->second;
        juce::Path shape;
        const bool hasOutline = typeface.getOutlineForGlyph ((int) c, shape);
        const bool drawn = hasOutline && !shape.isEmpty() && "shape:" + shape.toString() != known.missingShape;
        known.chars[c] = drawn;
        return drawn;
    }

private:
    struct Face
    {
        juce::String missingShape;
        std::map<juce::juce_wchar, bool> chars;
    };
    // Recursive: a mixed typeface asked about a character asks about its two typefaces.
    std::recursive_mutex mutex;
    std::map<juce::String, Face> faces;
};

Coverage& coverage()
{
    static Coverage c;
    return c;
}

// The interface's typeface with the characters it lacks taken from another:
// each glyph, outline and advance, from the first of the two that draws it.
// (Outlines of both are normalised to a height of 1 and sit on the baseline.)
class MixedTypeface : public juce::CustomTypeface
{
public:
    MixedTypeface (juce::Typeface::Ptr mainFace, juce::Typeface::Ptr otherFace)
        : main (std::move (mainFace))
        , other (std::move (otherFace))
    {
        setCharacteristics (main->getName() + " + " + other->getName(), main->getStyle(), main->getAscent(), ' ');
    }

    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        auto& source = coverage().draws (*main, c) || !coverage().draws (*other, c) ? *main : *other;
        juce::Path shape;
        source.getOutlineForGlyph ((int) c, shape);
        addGlyph (c, shape, source.getStringWidth (juce::String::charToString (c)));
        return true;
    }

private:
    juce::Typeface::Ptr main, other;
};

// One mixed typeface per pair, kept for the glyphs it has loaded.
juce::Typeface::Ptr mixed (const juce::Typeface::Ptr& main, const juce::Typeface::Ptr& other)
{
    static std::mutex mutex;
    static std::map<juce::String, juce::Typeface::Ptr> made;
    const std::lock_guard<std::mutex> lock (mutex);
    auto& face = made[main->getName() + "\n" + main->getStyle() + "\n" + other->getName() + "\n" + other->getStyle()];
    if (face == nullptr)
        face = new MixedTypeface (main, other);
    return face;
}

bool covers (juce::Typeface& typeface, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (!coverage().draws (typeface, p.getAndAdvance()))
            return false;
    return true;
}

} // namespace

bool fontCovers9 (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    return typeface != nullptr && covers (*typeface, text);
}

const juce::StringArray& fallbackFamilies9()
{
    static const juce::StringArray installed = []
    {
        const juce::StringArray wanted{ "Droid Sans Fallback", "Noto Sans CJK SC", "Noto Sans CJK JP",
                                        "Source Han Sans",     "IPAGothic",        "Unifont" };
        const auto all = juce::Font::findAllTypefaceNames();
        juce::StringArray found;
        for (const auto& family : wanted)
            if (all.contains (family, true))
                found.add (family);
        return found;
    }();
    return installed;
}

juce::Font fontForText9 (const juce::Font& font, const juce::String& text)
{
    auto main = font.getTypefacePtr();
    if (main == nullptr || covers (*main, text))
        return font;
    // The characters the font lacks, and the first family that has them all.
    juce::String missing;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!coverage().draws (*main, c))
            missing += juce::String::charToString (c);
    }
    for (const auto& family : fallbackFamilies9())
    {
        auto other = juce::Font (family, font.getHeight(), juce::Font::plain).getTypefacePtr();
        if (other != nullptr && covers (*other, missing))
            return juce::Font (mixed (main, other))
                .withHeight (font.getHeight())
                .withHorizontalScale (font.getHorizontalScale());
    }
    return font;
}

} // namespace nv
