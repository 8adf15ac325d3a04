#pragma once

// Names in scripts the interface's font does not draw (Chinese, Japanese,
// Korean): the framework draws an empty box for each character a font lacks,
// and on Linux it does not look for them in other fonts. These helpers pick
// an installed font that has them.

#include <juce_graphics/juce_graphics.h>

namespace nv
{

// Whether `font` draws every character of `text` (white space counts as drawn).
bool fontCovers9 (const juce::Font& font, const juce::String& text);

// The installed families tried for characters the interface's font lacks, in
// order: Droid Sans Fallback (Debian's fonts-droid-fallback), other common
// CJK fonts, then Unifont. The framework reads .ttf and .otf files only (not
// the .ttc collections of WenQuanYi or Debian's Noto CJK).
const juce::StringArray& fallbackFamilies9();

// `font` itself when it draws all of `text`; otherwise `font` with the
// characters it lacks drawn from the first fallback family that has them all
// (same height and horizontal scale); `font` when no family has them.
juce::Font fontForText9 (const juce::Font& font, const juce::String& text);

} // namespace nv
