// The manual's page: block positions, the column, pictures and tables, and
// that painting touches only the blocks it shows.

#include "manual/Page.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{

using nv::manual::Block;
using nv::manual::Page;

// Each test gets a fresh Page whose picture loader reads from the pictures map and counts every
// request in asked. The gui member is declared before page, so JUCE's GUI support is set up before
// the Page is built and torn down only after it, because members are constructed in declaration
// order and destroyed in reverse.
struct ManualPage : testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    Page page;
    // Keyed by bare file name: the documents say img/wide.jpg, but the loader is asked for
    // wide.jpg.
    std::map<juce::String, juce::Image> pictures;
    std::map<juce::String, int> asked; // how often each picture was asked for

    void SetUp() override
    {
        // The request is counted before the lookup, so a missing name is counted too. A missing
        // name gives an empty juce::Image, which the page lays out with no height.
        page.imageFor = [this] (const juce::String& name) {
            ++asked[name];
            const auto found = pictures.find (name);
            return found != pictures.end() ? found->second : juce::Image();
        };
    }

    // Parses the document and lays it out for width in one step, so blockTop, totalHeight and the
    // component size always match the new blocks.
    void show (const char* markdown, int width)
    {
        page.blocks = nv::manual::parse (juce::String::fromUTF8 (markdown));
        page.layoutFor (width);
    }
};

// One solid colour, so any pixel read back after painting tells the picture apart from the
// background.
juce::Image filled (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), c);
    return image;
}

// Blocks in order: H1, a paragraph joined from two lines, H2, H3, bullet, numbered item, quote,
// picture (index 7), table, paragraph. The last paragraph is long so its height depends on the
// width.
const char* const mixedDocument = "# DRV9\n"
                                  "Two lines of\nintroduction.\n\n"
                                  "## Drones\n"
                                  "### Orbs\n"
                                  "- a bullet item\n"
                                  "2. a numbered item\n"
                                  "> a quote\n"
                                  "![A picture](img/wide.jpg)\n"
                                  "| Jack | Normal |\n|---|---|\n| d1_gate | drone key 1 |\n"
                                  "A closing paragraph long enough to wrap onto more lines in a narrow window than "
                                  "in a wide one, so that the page grows when the window shrinks.\n";

// With no blocks only the margins remain: 36 above plus 36 below gives 72. The component also
// takes the width it was laid out for.
TEST_F (ManualPage, EmptyDocumentIs72PixelsHigh)
{
    show ("", 800);
    EXPECT_EQ (page.totalHeight, 72);
    EXPECT_EQ (page.getHeight(), 72);
    EXPECT_EQ (page.getWidth(), 800);
}

// The column is the width less two 36-pixel margins, capped at 760 and never below 1. For example
// 500 - 72 = 428, 832 - 72 = 760, 1200 is capped at 760, 73 - 72 = 1, and 40 gives -32, which is
// raised to 1.
TEST_F (ManualPage, ColumnIsAtMost760AndStaysAtTheLeftMargin)
{
    const struct
    {
        int width;
        float column;
    } cases[] = { { 500, 428.0f }, { 832, 760.0f }, { 1200, 760.0f }, { 73, 1.0f }, { 40, 1.0f } };
    for (const auto& c : cases)
    {
        show ("# Title", c.width);
        EXPECT_FLOAT_EQ (page.columnWidth(), c.column) << c.width;
    }

    // At 1200 pixels the heading still starts 36 pixels from the left edge.
    show ("# IIIIIIII", 1200);
    // The scan checks each column from the left, across rows 36 to 79 where the heading's first
    // line sits, for a pixel brighter than half. The inner break ends only the row loop, and the
    // outer loop's firstInk test then ends the column loop.
    juce::Image out (juce::Image::RGB, 1200, page.getHeight(), true);
    {
        juce::Graphics g (out);
        page.paint (g);
    }
    int firstInk = -1;
    for (int x = 0; x < 200 && firstInk < 0; ++x)
        for (int y = 36; y < 80; ++y)
            if (out.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                firstInk = x;
                break;
            }
    // The heading stays at the left margin rather than being centred in the wider window. A few
    // pixels of slack allow for the glyph's side bearing.
    EXPECT_GE (firstInk, 36);
    EXPECT_LE (firstInk, 42);
}

// The picture is stored after show and the page is laid out again, because a picture only takes
// space if the loader gives it at layout time.
TEST_F (ManualPage, BlocksStackWithTheGapOfTheirKind)
{
    show (mixedDocument, 800);
    pictures["wide.jpg"] = filled (2000, 1000, juce::Colours::red);
    page.layoutFor (800);
    ASSERT_EQ (page.blockTop.size(), page.blocks.size());
    // The column at 800 pixels: 800 - 72 = 728.
    const float P = 728.0f;
    const std::map<int32_t, float> gaps = { { nv::manual::kHeading1, 18.0f }, { nv::manual::kHeading2, 12.0f },
                                            { nv::manual::kHeading3, 6.0f },  { nv::manual::kParagraph, 16.0f },
                                            { nv::manual::kBullet, 6.0f },    { nv::manual::kNumbered, 6.0f },
                                            { nv::manual::kQuote, 16.0f },    { nv::manual::kImage, 16.0f },
                                            { nv::manual::kTable, 16.0f } };
    EXPECT_FLOAT_EQ (page.blockTop[0], 36.0f);
    float y = 36.0f;
    for (size_t i = 0; i < page.blocks.size(); ++i)
    {
        EXPECT_NEAR (page.blockTop[i], y, 1e-3f) << "block " << i;
        const float h = page.blockHeight (page.blocks[i], P);
        EXPECT_GT (h, 0.0f) << "block " << i;
        // The gap belongs to the block it follows, so the last block's gap also comes before the
        // 36-pixel bottom margin.
        y += h + gaps.at (page.blocks[i].type);
    }
    EXPECT_EQ (page.totalHeight, (int) y + 36);
}

// Laying out is repeatable: the same width always gives the same tops and height, with nothing
// carried over from an earlier layout.
TEST_F (ManualPage, LayingOutAgainGivesTheSamePositions)
{
    show (mixedDocument, 800);
    const auto first = page.blockTop;
    const auto firstHeight = page.totalHeight;

    page.layoutFor (800);
    EXPECT_EQ (page.blockTop, first);
    EXPECT_EQ (page.totalHeight, firstHeight);

    // A resize there and back, and a new document, replace the positions.
    page.layoutFor (500);
    EXPECT_EQ (page.blockTop.size(), page.blocks.size());
    // At 500 pixels the closing paragraph wraps onto more lines, so the page is taller.
    EXPECT_GT (page.totalHeight, firstHeight);
    page.layoutFor (800);
    EXPECT_EQ (page.blockTop, first);

    // A new document gives new tops: two blocks, the first again at the top margin.
    show ("# One\n\ntext", 800);
    EXPECT_EQ (page.blockTop.size(), 2u);
    EXPECT_FLOAT_EQ (page.blockTop[0], 36.0f);
}

// A width of zero or less still gives one top per block, so paint can index every block before the
// component has a real size.
TEST_F (ManualPage, NoWidthYetKeepsOneTopPerBlockAndPaints)
{
    page.imageFor = nullptr; // an unset loader: pictures take no space
    page.blocks = nv::manual::parse (mixedDocument);
    page.layoutFor (0);
    ASSERT_EQ (page.blockTop.size(), page.blocks.size());
    page.layoutFor (-5);
    ASSERT_EQ (page.blockTop.size(), page.blocks.size());

    page.setSize (300, 400);
    juce::Image out (juce::Image::RGB, 300, 400, true);
    juce::Graphics g (out);
    page.paint (g);
    // Block 7 is the picture, and with no loader it has zero height at any column.
    EXPECT_FLOAT_EQ (page.blockHeight (page.blocks[7], 100.0f), 0.0f);
}

// The small 200x100 picture fits the 428 column, so it keeps its natural 100-pixel height. The
// 1000x500 picture is scaled to the column: 500 * 428 / 1000 = 214. Each shown picture adds 10
// pixels and a caption line, even when the caption is empty.
TEST_F (ManualPage, PicturesAtNaturalSizeOrScaledToTheColumn)
{
    pictures["small.jpg"] = filled (200, 100, juce::Colours::red);
    pictures["large.jpg"] = filled (1000, 500, juce::Colours::blue);
    show ("![](img/small.jpg)\n![](img/large.jpg)\n![](img/missing.jpg)\n![Gone with it](img/missing.jpg)", 500);
    const float P = 428.0f;
    // The height an empty caption still takes, found by laying out an empty string in the dim
    // colour.
    const float captionHeight = page.layout ("", P, page.theme.dim).getHeight();

    EXPECT_NEAR (page.blockHeight (page.blocks[0], P), 100.0f + 10.0f + captionHeight, 1e-3f);
    EXPECT_NEAR (page.blockHeight (page.blocks[1], P), 500.0f * P / 1000.0f + 10.0f + captionHeight, 1e-3f);
    EXPECT_FLOAT_EQ (page.blockHeight (page.blocks[2], P), 0.0f);
    // A missing picture drops its caption too: the two last blocks take only their gaps.
    EXPECT_FLOAT_EQ (page.blockTop[3] - page.blockTop[2], 16.0f);
    // The last block's 16-pixel gap is counted before the bottom margin.
    EXPECT_EQ (page.totalHeight, (int) (page.blockTop[3] + 16.0f) + 36);

    juce::Image out (juce::Image::RGB, 500, page.getHeight(), true);
    {
        juce::Graphics g (out);
        page.paint (g);
    }
    const auto at = [&] (float x, float y) { return out.getPixelAt ((int) x, (int) y); };
    const float small = page.blockTop[0];
    // Two points inside the 200x100 picture, the second near its bottom-right corner.
    EXPECT_EQ (at (36 + 100, small + 50), juce::Colours::red);
    EXPECT_EQ (at (36 + 198, small + 98), juce::Colours::red);
    EXPECT_EQ (at (36 + 205, small + 50), page.theme.background); // natural width, not stretched
    const float large = page.blockTop[1];
    const float hi = 500.0f * P / 1000.0f;
    // Just inside the scaled picture's right and bottom edges, and then just past the column's
    // right edge.
    EXPECT_EQ (at (36 + P - 3, large + hi - 3), juce::Colours::blue); // scaled to the column
    EXPECT_EQ (at (36 + P + 3, large + 20), page.theme.background);
    // Below the scaled picture, where the caption line is, nothing is blue.
    EXPECT_NE (at (36 + 20, large + hi + 3), juce::Colours::blue);
}

// Each column's weight is its longest cell, capped at 60 characters and at least 1. Column 0 has
// "d1_gate", weight 7. Column 1 has 75 x's, capped to 60. Columns 2 and 3 hold only empty cells,
// weight 1. The widest row sets the count at 4. The weights sum to 69, so column 0 gets 7 * 700 /
// 69, about 71.
TEST_F (ManualPage, TableColumnsWeighTheirLongestCellUpTo60Characters)
{
    const juce::String longCell = juce::String::repeatedString ("x", 75);
    const std::vector<std::vector<juce::String>> rows = { { "Jack", "Normal", "" },
                                                          { "d1_gate", longCell },
                                                          { "a", "", "", "" } };
    const auto widths = page.columnWidths (rows, 700.0f);
    ASSERT_EQ (widths.size(), 4u);
    const float sum = 7.0f + 60.0f + 1.0f + 1.0f;
    EXPECT_FLOAT_EQ (widths[0], 7.0f * 700.0f / sum);
    EXPECT_FLOAT_EQ (widths[1], 60.0f * 700.0f / sum);
    EXPECT_FLOAT_EQ (widths[2], 700.0f / sum);
    EXPECT_FLOAT_EQ (widths[3], 700.0f / sum);
    // No rows means no columns.
    EXPECT_TRUE (page.columnWidths ({}, 700.0f).empty());

    // A row is its tallest cell laid out 16 pixels narrower than its column,
    // plus 14; an empty row is 14 high.
    const std::vector<float> two = { 200.0f, 200.0f };
    EXPECT_FLOAT_EQ (page.rowHeight ({}, two, false), 14.0f);
    // A reference block with which rich() lays out the same text at 14 points, 200 - 16 = 184
    // wide.
    Block line;
    line.spans = nv::manual::parseInline ("x");
    EXPECT_FLOAT_EQ (page.rowHeight ({ "x" }, two, false),
                     page.rich (line, page.theme.ink, 14.0f, 184.0f).getHeight() + 14.0f);
    line.spans = nv::manual::parseInline ("several words that need a few lines in a narrow cell");
    // The tallest cell sets the row height. Here that is the long cell in the 80-pixel column,
    // laid out 64 wide.
    EXPECT_FLOAT_EQ (page.rowHeight ({ "x", "several words that need a few lines in a narrow cell" }, { 200.0f, 80.0f }, false),
                     page.rich (line, page.theme.ink, 14.0f, 64.0f).getHeight() + 14.0f);
}

// Twenty pairs of a present 100x400 green picture and a missing one. The requests made by show's
// layout are cleared, so only paint's requests are counted.
TEST_F (ManualPage, PaintLaysOutOnlyTheBlocksItShows)
{
    pictures["p.jpg"] = filled (100, 400, juce::Colours::green);
    juce::String markdown;
    for (int i = 0; i < 20; ++i)
        markdown << "![](img/p.jpg)\n![](img/q" << i << ".jpg)\n";
    show (markdown.toRawUTF8(), 800);
    asked.clear();

    // The second picture is missing and takes no space; the clip ends 10
    // pixels into the third block.
    const int clipBottom = (int) page.blockTop[2] + 10;
    juce::Image out (juce::Image::RGB, 800, clipBottom, true);
    {
        juce::Graphics g (out);
        page.paint (g);
    }
    // Blocks 0 to 2 are in the clip, so p.jpg is asked for twice and q0.jpg once. Block 3 lies
    // below the clip, so q1.jpg is never asked for.
    EXPECT_EQ (asked["p.jpg"], 2);
    EXPECT_EQ (asked["q0.jpg"], 1);
    EXPECT_EQ (asked.count ("q1.jpg"), 0u);
    // Inside the first picture, which spans x 36 to 136 and starts at y 36, and then inside the
    // top 10 visible pixels of the third.
    EXPECT_EQ (out.getPixelAt (80, 100), juce::Colours::green);
    EXPECT_EQ (out.getPixelAt (80, clipBottom - 3), juce::Colours::green);
}

// The H2's rule lies 14 pixels above its top, inside the paragraph's 16-pixel gap. Paint must draw
// it even though the clip does not reach the heading block itself.
TEST_F (ManualPage, HeadingLineIsDrawnWhenOnlyTheGapAboveShows)
{
    show ("text\n## Heading", 800);
    const int ruleY = (int) page.blockTop[1] - 14;
    juce::Image out (juce::Image::RGB, 800, page.getHeight(), true);
    {
        juce::Graphics g (out);
        g.reduceClipRegion (0, ruleY - 2, 800, 4); // the line only
        page.paint (g);
    }
    EXPECT_NE (out.getPixelAt (100, ruleY), page.theme.background);
}

} // namespace
