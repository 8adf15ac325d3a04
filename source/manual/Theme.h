#pragma once

// The manual's six colours, passed in by whoever opens the manual. The
// defaults are the editor's dark theme.

#include <juce_graphics/juce_graphics.h>

namespace nv
{
namespace manual
{

struct Theme
{
    juce::Colour background { 0xff15161a }; // page fill; the view's fill at alpha 0xfb
    juce::Colour surface { 0xff1d1f24 };    // table headers, quotes, the contents column, buttons
    juce::Colour ink { 0xffe9e6df };        // body text, headings 1 and 2, table cells
    juce::Colour dim { 0xff9a968e };        // captions, second-level contents entries
    juce::Colour accent { 0xffea8c3f };     // heading 3, bullets, numbers, quote bar, code, current entry
    juce::Colour rule { 0x22ffffff };       // line above a heading 2, image frames, table row lines
};

} // namespace manual
} // namespace nv
