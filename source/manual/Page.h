#pragma once

// The manual's scrolling page: the parsed blocks stacked in one column of at
// most 760 pixels, 36 pixels from the left edge. Block heights come from the
// text layouts, which are kept from the layout for painting: a paint draws
// only the blocks inside the repainted area and lays out none.

#include "manual/Document.h"
#include "manual/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace nv
{
namespace manual
{

class Page : public juce::Component
{
public:
    static constexpr float kMargin = 36.0f;     // left, top and bottom margin, pixels
    static constexpr float kMaxColumn = 760.0f; // widest text column, pixels

    Theme theme;
    // The picture for an image block's file name; a null image when none fits.
    std::function<juce::Image (const juce::String& fileName)> imageFor;
    std::vector<Block> blocks;   // replaced as a whole on a language change
    std::vector<float> blockTop; // y of each block's top, parallel to `blocks`
    int totalHeight = 72;        // page height of the last layout, pixels

    // Measures every block for a page `width` pixels wide and takes that width
    // and the resulting height (keeping the page's position). A width of zero
    // or less keeps the page's size and stacks every block at the top margin.
    void layoutFor (int width);

    void paint (juce::Graphics& g) override;

    // The text column width of the last layout (at least 1).
    float columnWidth() const { return column; }

    // What one block shows, laid out for a column.
    struct Laid
    {
        float height = 0.0f;                              // gaps not included
        juce::TextLayout text;                            // a text block's text, an image's caption
        std::vector<float> widths;                        // a table's column widths
        std::vector<float> rowHeights;                    // a table's row heights
        std::vector<std::vector<juce::TextLayout>> cells; // a table's cells, row by row
    };
    std::vector<Laid> laid; // each block as the last layout left it, parallel to `blocks`
    // Text layouts built so far: the layout builds them, painting does not.
    mutable int layoutsMade = 0;

    // The block's spans as one layout of `width` pixels at text size `size`.
    juce::TextLayout rich (const Block& block, juce::Colour colour, float size, float width) const;
    // A caption: 13 points, plain, one colour.
    juce::TextLayout layout (const juce::String& text, float width, juce::Colour colour) const;
    // Height of a block in a column `width` pixels wide, gaps not included.
    float blockHeight (const Block& block, float width) const;
    // Table column widths over `width` pixels, by the cells' lengths; no
    // column narrower than its widest word while the width allows.
    std::vector<float> columnWidths (const std::vector<std::vector<juce::String>>& rows, float width) const;
    float rowHeight (const std::vector<juce::String>& row, const std::vector<float>& widths, bool header) const;

private:
    float column = 1.0f;

    juce::Image pictureFor (const Block& block) const;
    // The block laid out in a column `width` pixels wide, in the colours it is drawn with.
    Laid measure (const Block& block, float width) const;
    // The widest word of a table cell as drawn, pixels.
    float widestWord (const juce::String& cell, bool header) const;
    juce::TextLayout cellLayout (const juce::String& cell, float width, bool header, juce::Colour colour) const;
    // `ruled`: a heading 2 draws its line above it.
    void drawBlock (juce::Graphics& g, const Block& block, const Laid& l, float y, bool ruled) const;
    void drawTable (juce::Graphics& g, const Laid& l, float y) const;
};

} // namespace manual
} // namespace nv
