#include "manual/Page.h"

#include <algorithm>
#include <cmath>

namespace nv
{
namespace manual
{
namespace
{

constexpr float kBulletIndent = 22.0f;  // text of a bullet item, from the column's left edge
constexpr float kNumberIndent = 28.0f;  // text of a numbered item or a quote
constexpr float kHeading2Rule = 14.0f;  // room above a heading 2 for its line
constexpr float kCellPadding = 8.0f;    // each side of a table cell
constexpr float kCellTextSize = 14.0f;
constexpr float kCaptionGap = 6.0f;     // between a picture and its caption

bool isHeading (int32_t type)
{
    return type == kHeading1 || type == kHeading2 || type == kHeading3;
}

float textSize (int32_t type)
{
    switch (type)
    {
    case kHeading1: return 34.0f;
    case kHeading2: return 25.0f;
    case kHeading3: return 18.0f;
    case kQuote: return 15.0f;
    default: return 16.0f;
    }
}

float gapAfter (int32_t type)
{
    switch (type)
    {
    case kHeading1: return 18.0f;
    case kHeading2: return 12.0f;
    case kHeading3: return 6.0f;
    case kBullet:
    case kNumbered: return 6.0f;
    default: return 16.0f;
    }
}

// Width of the text layout of a span-bearing block in a column `w` wide.
float textWidth (int32_t type, float w)
{
    switch (type)
    {
    case kBullet: return w - kBulletIndent;
    case kNumbered:
    case kQuote: return w - kNumberIndent;
    default: return w;
    }
}

} // namespace

juce::TextLayout Page::rich (const Block& block, juce::Colour colour, float size, float width) const
{
    const bool heading = isHeading (block.type);
    juce::AttributedString s;
    for (const auto& span : block.spans)
    {
        if (span.code)
            s.append (span.text, juce::Font (juce::Font::getDefaultMonospacedFontName(), 0.92f * size,
                                             juce::Font::plain),
                      theme.accent);
        else
            s.append (span.text, juce::Font (size, span.bold || heading ? juce::Font::bold : juce::Font::plain),
                      colour);
    }
    s.setLineSpacing (heading ? 2.0f : 0.45f * size);
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout t;
    t.createLayout (s, std::max (1.0f, width));
    return t;
}

juce::TextLayout Page::layout (const juce::String& text, float width, juce::Colour colour) const
{
    juce::AttributedString s;
    s.append (text, juce::Font (13.0f), colour);
    s.setLineSpacing (3.0f);
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout t;
    t.createLayout (s, std::max (1.0f, width));
    return t;
}

juce::Image Page::pictureFor (const Block& block) const
{
    if (!imageFor)
        return {};
    auto image = imageFor (block.image);
    return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0 ? image : juce::Image();
}

juce::TextLayout Page::cellLayout (const juce::String& cell, float width, bool header, juce::Colour colour) const
{
    Block b;
    b.type = kParagraph;
    b.spans = parseInline (cell);
    if (header)
        for (auto& span : b.spans)
            span.bold = true;
    return rich (b, colour, kCellTextSize, width - 2.0f * kCellPadding);
}

float Page::blockHeight (const Block& block, float w) const
{
    switch (block.type)
    {
    case kImage:
    {
        const auto image = pictureFor (block);
        if (!image.isValid())
            return 0.0f;
        const float iw = (float) image.getWidth();
        const float drawn = std::min (iw, w);
        return drawn * (float) image.getHeight() / iw + 10.0f + layout (block.caption, w, theme.dim).getHeight();
    }
    case kTable:
    {
        const auto widths = columnWidths (block.rows, w);
        float h = 0.0f;
        for (size_t r = 0; r < block.rows.size(); ++r)
            h += rowHeight (block.rows[r], widths, r == 0);
        return h;
    }
    default:
    {
        const float h = rich (block, theme.ink, textSize (block.type), textWidth (block.type, w)).getHeight();
        if (block.type == kHeading2)
            return h + kHeading2Rule;
        if (block.type == kQuote)
            return h + 20.0f;
        return h;
    }
    }
}

std::vector<float> Page::columnWidths (const std::vector<std::vector<juce::String>>& rows, float w) const
{
    size_t n = 0;
    for (const auto& row : rows)
        n = std::max (n, row.size());

    // Each column weighs as its longest cell, counted up to 60 characters.
    std::vector<float> weights (n, 1.0f);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            weights[i] = std::max (weights[i], (float) std::min (60, row[i].length()));

    float sum = 0.0f;
    for (auto weight : weights)
        sum += weight;
    for (auto& weight : weights)
        weight = weight * w / sum;
    return weights;
}

float Page::rowHeight (const std::vector<juce::String>& row, const std::vector<float>& widths, bool header) const
{
    float tallest = 0.0f;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
        tallest = std::max (tallest, cellLayout (row[i], widths[i], header, theme.ink).getHeight());
    return tallest + 14.0f;
}

void Page::layoutFor (int width)
{
    blockTop.assign (blocks.size(), kMargin);
    if (width <= 0)
    {
        // Nothing can be measured yet: every block sits at the top margin, so
        // that the tops still match the blocks one for one.
        column = 1.0f;
        totalHeight = (int) (2.0f * kMargin);
        return;
    }

    column = std::max (1.0f, std::min (kMaxColumn, (float) width - 2.0f * kMargin));
    float y = kMargin;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        blockTop[i] = y;
        y += blockHeight (blocks[i], column) + gapAfter (blocks[i].type);
    }
    totalHeight = (int) y + (int) kMargin;
    setBounds (getX(), getY(), width, totalHeight);
}

void Page::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
    const auto clip = g.getClipBounds();
    const float c0 = (float) clip.getY();
    const float c1 = (float) clip.getBottom();

    // Tops ascend, so the blocks below the clip end the loop; a block reaches
    // at most to the next block's top (its gap included). A heading 2 draws
    // its line in the gap above it.
    const size_t n = std::min (blocks.size(), blockTop.size());
    for (size_t i = 0; i < n; ++i)
    {
        const float y = blockTop[i];
        if (y - kHeading2Rule > c1)
            break;
        const float bottom = i + 1 < n ? blockTop[i + 1] : (float) totalHeight - kMargin;
        if (bottom < c0)
            continue;
        // A table's last row line already separates it from a heading 2.
        const bool ruled = i == 0 || blocks[i - 1].type != kTable;
        drawBlock (g, blocks[i], y, ruled);
    }
}

void Page::drawBlock (juce::Graphics& g, const Block& block, float y, bool ruled) const
{
    const float x = kMargin;
    const float P = column;
    switch (block.type)
    {
    case kHeading1:
    case kHeading2:
    case kHeading3:
    case kParagraph:
    {
        const auto colour = block.type == kHeading3 ? theme.accent : theme.ink;
        const auto text = rich (block, colour, textSize (block.type), P);
        text.draw (g, { x, y, P, text.getHeight() });
        if (block.type == kHeading2 && ruled)
        {
            g.setColour (theme.rule);
            g.fillRect (x, y - kHeading2Rule, P, 1.0f);
        }
        break;
    }
    case kBullet:
    {
        // The dot sits at the middle of the first line's lower-case letters.
        const float middle = juce::Font (16.0f).getAscent() - 0.27f * 16.0f;
        g.setColour (theme.accent);
        g.fillEllipse (x + 4.0f, y + middle - 2.5f, 5.0f, 5.0f);
        const auto text = rich (block, theme.ink, 16.0f, P - kBulletIndent);
        text.draw (g, { x + kBulletIndent, y, P - kBulletIndent, text.getHeight() });
        break;
    }
    case kNumbered:
    {
        g.setColour (theme.accent);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (juce::String (block.number) + ".", juce::Rectangle<float> (x, y, 24.0f, 22.0f),
                    juce::Justification::topLeft, false);
        const auto text = rich (block, theme.ink, 16.0f, P - kNumberIndent);
        text.draw (g, { x + kNumberIndent, y, P - kNumberIndent, text.getHeight() });
        break;
    }
    case kImage:
    {
        const auto image = pictureFor (block);
        if (!image.isValid())
            break;
        const float w = std::min ((float) image.getWidth(), P);
        const float hi = (float) image.getHeight() * w / (float) image.getWidth();
        const juce::Rectangle<float> area (x, y, w, hi);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f); // pictures are drawn with the current colour's alpha
        g.drawImage (image, area);
        g.setColour (theme.rule);
        g.drawRect (area, 1.0f);
        const auto caption = layout (block.caption, P, theme.dim);
        caption.draw (g, { x, y + hi + kCaptionGap, P, caption.getHeight() });
        break;
    }
    case kTable:
        drawTable (g, block, y);
        break;
    case kQuote:
    {
        const float h = blockHeight (block, P);
        g.setColour (theme.surface);
        g.fillRoundedRectangle (x, y, P, h, 6.0f);
        g.setColour (theme.accent);
        g.fillRect (x, y, 3.0f, h);
        const auto text = rich (block, theme.ink, 15.0f, P - kNumberIndent);
        text.draw (g, { x + 18.0f, y + 10.0f, P - kNumberIndent, text.getHeight() });
        break;
    }
    default:
        break;
    }
}

void Page::drawTable (juce::Graphics& g, const Block& block, float y) const
{
    const float P = column;
    const auto widths = columnWidths (block.rows, P);
    for (size_t r = 0; r < block.rows.size(); ++r)
    {
        const auto& row = block.rows[r];
        const bool header = r == 0;
        const float rh = rowHeight (row, widths, header);
        if (header)
        {
            g.setColour (theme.surface);
            g.fillRect (kMargin, y, P, rh);
        }
        float x = kMargin;
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
        {
            const auto colour = header ? theme.ink : theme.ink.withAlpha ((juce::uint8) 0xeb);
            const auto text = cellLayout (row[i], widths[i], header, colour);
            text.draw (g, { x + kCellPadding, y + 7.0f, std::max (1.0f, widths[i] - 2.0f * kCellPadding),
                            text.getHeight() });
            x += widths[i];
        }
        y += rh;
        g.setColour (theme.rule);
        g.fillRect (kMargin, y - 1.0f, P, 1.0f);
    }
}

} // namespace manual
} // namespace nv
