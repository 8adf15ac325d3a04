#include "manual/Page.h"

#include <algorithm>
#include <cmath>

namespace nv
{
namespace manual
{
namespace
{

constexpr float kBulletIndent = 22.0f; // text of a bullet item, from the column's left edge
constexpr float kNumberIndent = 28.0f; // text of a numbered item or a quote
constexpr float kHeading2Rule = 14.0f; // room above a heading 2 for its line
constexpr float kCellPadding = 8.0f;   // each side of a table cell
constexpr float kCellTextSize = 14.0f;
constexpr float kCaptionGap = 6.0f; // between a picture and its caption

bool isHeading (int32_t type)
{
    return type == kHeading1 || type == kHeading2 || type == kHeading3;
}

float textSize (int32_t type)
{
    switch (type)
    {
    case kHeading1:
        return 34.0f;
    case kHeading2:
        return 25.0f;
    case kHeading3:
        return 18.0f;
    case kQuote:
        return 15.0f;
    default:
        return 16.0f;
    }
}

float gapAfter (int32_t type)
{
    switch (type)
    {
    case kHeading1:
        return 18.0f;
    case kHeading2:
        return 12.0f;
    case kHeading3:
        return 6.0f;
    case kBullet:
    case kNumbered:
        return 6.0f;
    default:
        return 16.0f;
    }
}

// Width of the text layout of a span-bearing block in a column `w` wide.
float textWidth (int32_t type, float w)
{
    switch (type)
    {
    case kBullet:
        return w - kBulletIndent;
    case kNumbered:
    case kQuote:
        return w - kNumberIndent;
    default:
        return w;
    }
}

bool isPunctuation (const juce::String& s)
{
    for (auto p = s.getCharPointer(); !p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isLetterOrDigit (*p) || juce::CharacterFunctions::isWhitespace (*p))
            return false;
    return s.isNotEmpty();
}

// The characters after the last white space (all of s when it has none).
int trailingWordStart (const juce::String& s)
{
    int i = s.length();
    while (i > 0 && !juce::CharacterFunctions::isWhitespace (s[i - 1]))
        --i;
    return i;
}

int leadingWordEnd (const juce::String& s)
{
    int i = 0;
    while (i < s.length() && !juce::CharacterFunctions::isWhitespace (s[i]))
        ++i;
    return i;
}

// The framework's layout may break a line wherever the style changes, also
// inside a word: punctuation touching a bold or plain run joins that run, so
// that "(" is not left at the end of a line nor "," at the start of the next.
// Code keeps its text exactly.
std::vector<Span> glued (std::vector<Span> spans)
{
    for (size_t i = 0; i + 1 < spans.size(); ++i)
    {
        auto& a = spans[i];
        auto& b = spans[i + 1];
        if (a.code || b.code || a.text.isEmpty() || b.text.isEmpty())
            continue;
        const int tailStart = trailingWordStart (a.text);
        const int headEnd = leadingWordEnd (b.text);
        if (tailStart == a.text.length() || headEnd == 0)
            continue; // white space at the boundary: a line may break there
        const auto tail = a.text.substring (tailStart);
        const auto head = b.text.substring (0, headEnd);
        if (isPunctuation (tail))
        {
            b.text = tail + b.text;
            a.text = a.text.substring (0, tailStart);
        }
        else if (isPunctuation (head))
        {
            a.text += head;
            b.text = b.text.substring (headEnd);
        }
    }
    spans.erase (std::remove_if (spans.begin(), spans.end(), [] (const Span& s) { return s.text.isEmpty(); }),
                 spans.end());
    return spans;
}

} // namespace

juce::TextLayout Page::rich (const Block& block, juce::Colour colour, float size, float width) const
{
    const bool heading = isHeading (block.type);
    juce::AttributedString s;
    for (const auto& span : glued (block.spans))
    {
        if (span.code)
            s.append (span.text,
                      juce::Font (juce::Font::getDefaultMonospacedFontName(), 0.92f * size, juce::Font::plain),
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
    ++layoutsMade;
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
    ++layoutsMade;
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
    return measure (block, w).height;
}

Page::Laid Page::measure (const Block& block, float w) const
{
    Laid l;
    switch (block.type)
    {
    case kImage:
    {
        const auto image = pictureFor (block);
        if (!image.isValid())
            return l;
        const float iw = (float) image.getWidth();
        const float drawn = std::min (iw, w);
        l.text = layout (block.caption, w, theme.dim);
        l.height = drawn * (float) image.getHeight() / iw + 10.0f + l.text.getHeight();
        return l;
    }
    case kTable:
    {
        l.widths = columnWidths (block.rows, w);
        for (size_t r = 0; r < block.rows.size(); ++r)
        {
            const bool header = r == 0;
            const auto colour = header ? theme.ink : theme.ink.withAlpha ((juce::uint8) 0xeb);
            auto& cells = l.cells.emplace_back();
            float tallest = 0.0f;
            for (size_t i = 0; i < block.rows[r].size() && i < l.widths.size(); ++i)
            {
                cells.push_back (cellLayout (block.rows[r][i], l.widths[i], header, colour));
                tallest = std::max (tallest, cells.back().getHeight());
            }
            l.rowHeights.push_back (tallest + 14.0f);
            l.height += l.rowHeights.back();
        }
        return l;
    }
    default:
    {
        const auto colour = block.type == kHeading3 ? theme.accent : theme.ink;
        l.text = rich (block, colour, textSize (block.type), textWidth (block.type, w));
        l.height = l.text.getHeight();
        if (block.type == kHeading2)
            l.height += kHeading2Rule;
        if (block.type == kQuote)
            l.height += 20.0f;
        return l;
    }
    }
}

float Page::widestWord (const juce::String& cell, bool header) const
{
    float widest = 0.0f;
    for (const auto& span : parseInline (cell))
    {
        const auto font =
            span.code
                ? juce::Font (juce::Font::getDefaultMonospacedFontName(), 0.92f * kCellTextSize, juce::Font::plain)
                : juce::Font (kCellTextSize, header || span.bold ? juce::Font::bold : juce::Font::plain);
        juce::StringArray words;
        words.addTokens (span.text, " \t", "");
        for (const auto& word : words)
            widest = std::max (widest, font.getStringWidthFloat (word));
    }
    return widest;
}

std::vector<float> Page::columnWidths (const std::vector<std::vector<juce::String>>& rows, float w) const
{
    size_t n = 0;
    for (const auto& row : rows)
        n = std::max (n, row.size());

    // Each column weighs as its longest cell, counted up to 60 characters, and
    // is at least as wide as its widest word: words do not break, and a
    // narrower column would let one run into the next column.
    std::vector<float> weights (n, 1.0f);
    std::vector<float> least (n, 0.0f);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < rows[r].size(); ++i)
        {
            weights[i] = std::max (weights[i], (float) std::min (60, rows[r][i].length()));
            least[i] = std::max (least[i], std::ceil (widestWord (rows[r][i], r == 0)) + 2.0f * kCellPadding + 1.0f);
        }

    float leastSum = 0.0f;
    for (auto l : least)
        leastSum += l;
    std::vector<float> widths (n, 0.0f);
    if (leastSum >= w)
    {
        // No room for every word: the columns share the width as they need it.
        for (size_t i = 0; i < n; ++i)
            widths[i] = least[i] * w / leastSum;
        return widths;
    }

    // Columns the weights make too narrow take their least width; the others
    // share what is left by weight, until none is too narrow.
    std::vector<bool> pinned (n, false);
    for (bool changed = true; changed;)
    {
        changed = false;
        float free = w;
        float weightSum = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            if (pinned[i])
                free -= least[i];
            else
                weightSum += weights[i];
        }
        for (size_t i = 0; i < n; ++i)
        {
            widths[i] = pinned[i] ? least[i] : weights[i] * free / weightSum;
            if (!pinned[i] && widths[i] < least[i])
            {
                pinned[i] = true;
                changed = true;
            }
        }
    }
    return widths;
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
    laid.clear();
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
    laid.reserve (blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        blockTop[i] = y;
        laid.push_back (measure (blocks[i], column));
        float gap = gapAfter (blocks[i].type);
        const auto next = i + 1 < blocks.size() ? blocks[i + 1].type : -1;
        const bool item = blocks[i].type == kBullet || blocks[i].type == kNumbered;
        if (next == kHeading2 && blocks[i].type != kTable)
            gap = std::max (gap, 2.0f * kHeading2Rule); // its line halfway between the text above and the heading
        else if (item && isHeading (next))
            gap = std::max (gap, gapAfter (kParagraph)); // a list does not run into a heading
        y += laid.back().height + gap;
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
        if (i < laid.size())
            drawBlock (g, blocks[i], laid[i], y, ruled);
        else
            drawBlock (g, blocks[i], measure (blocks[i], column), y, ruled); // not laid out for a width yet
    }
}

void Page::drawBlock (juce::Graphics& g, const Block& block, const Laid& l, float y, bool ruled) const
{
    const float x = kMargin;
    const float P = column;
    const auto& text = l.text;
    switch (block.type)
    {
    case kHeading1:
    case kHeading2:
    case kHeading3:
    case kParagraph:
    {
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
        text.draw (g, { x + kBulletIndent, y, P - kBulletIndent, text.getHeight() });
        break;
    }
    case kNumbered:
    {
        g.setColour (theme.accent);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (juce::String (block.number) + ".", juce::Rectangle<float> (x, y, 24.0f, 22.0f),
                    juce::Justification::topLeft, false);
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
        text.draw (g, { x, y + hi + kCaptionGap, P, text.getHeight() });
        break;
    }
    case kTable:
        drawTable (g, l, y);
        break;
    case kQuote:
    {
        const float h = l.height;
        g.setColour (theme.surface);
        g.fillRoundedRectangle (x, y, P, h, 6.0f);
        g.setColour (theme.accent);
        g.fillRect (x, y, 3.0f, h);
        text.draw (g, { x + 18.0f, y + 10.0f, P - kNumberIndent, text.getHeight() });
        break;
    }
    default:
        break;
    }
}

void Page::drawTable (juce::Graphics& g, const Laid& l, float y) const
{
    const float P = column;
    for (size_t r = 0; r < l.cells.size() && r < l.rowHeights.size(); ++r)
    {
        const float rh = l.rowHeights[r];
        if (r == 0)
        {
            g.setColour (theme.surface);
            g.fillRect (kMargin, y, P, rh);
        }
        float x = kMargin;
        for (size_t i = 0; i < l.cells[r].size() && i < l.widths.size(); ++i)
        {
            const auto& text = l.cells[r][i];
            text.draw (g, { x + kCellPadding, y + 7.0f, std::max (1.0f, l.widths[i] - 2.0f * kCellPadding),
                            text.getHeight() });
            x += l.widths[i];
        }
        y += rh;
        g.setColour (theme.rule);
        g.fillRect (kMargin, y - 1.0f, P, 1.0f);
    }
}

} // namespace manual
} // namespace nv
