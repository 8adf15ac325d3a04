// The manual's Markdown dialect: one table of source text and the blocks it
// gives, written as "kind:content" with the blocks separated by " ; ".

#include "manual/Document.h"

#include <gtest/gtest.h>

namespace
{

using nv::manual::Block;

// {b:text} bold, {c:text} code, {bc:text} both, {text} plain.
juce::String describeSpans (const std::vector<nv::manual::Span>& spans)
{
    // Bold is written before code, so a span with both gets "bc". A plain span gets no prefix and
    // no colon.
    juce::String s;
    for (const auto& span : spans)
    {
        juce::String style;
        if (span.bold)
            style << "b";
        if (span.code)
            style << "c";
        s << "{" << (style.isEmpty() ? juce::String() : style + ":") << span.text << "}";
    }
    return s;
}

// One short form per block kind. A numbered item carries its number, a picture gives its file name
// and raw caption, and a table writes each row as comma-joined cells in brackets with the rows run
// together. An unknown kind prints "?" and its number, so it shows up in a failure.
juce::String describe (const Block& b)
{
    switch (b.type)
    {
    case nv::manual::kHeading1: return "H1:" + describeSpans (b.spans);
    case nv::manual::kHeading2: return "H2:" + describeSpans (b.spans);
    case nv::manual::kHeading3: return "H3:" + describeSpans (b.spans);
    case nv::manual::kParagraph: return "P:" + describeSpans (b.spans);
    case nv::manual::kBullet: return "B:" + describeSpans (b.spans);
    case nv::manual::kNumbered: return "N" + juce::String (b.number) + ":" + describeSpans (b.spans);
    case nv::manual::kQuote: return "Q:" + describeSpans (b.spans);
    case nv::manual::kImage: return "I:" + b.image + "|" + b.caption;
    case nv::manual::kTable:
    {
        juce::StringArray rows;
        for (const auto& row : b.rows)
        {
            juce::StringArray cells;
            for (const auto& cell : row)
                cells.add (cell);
            rows.add ("[" + cells.joinIntoString (",") + "]");
        }
        return "T:" + rows.joinIntoString ("");
    }
    default: return "?" + juce::String (b.type);
    }
}

// An empty block list gives an empty string, which the empty-document cases expect.
juce::String describe (const std::vector<Block>& blocks)
{
    juce::StringArray parts;
    for (const auto& b : blocks)
        parts.add (describe (b));
    return parts.joinIntoString (" ; ");
}

// The name appears in failure messages and, reduced by caseName, becomes the test's name.
struct ParseCase
{
    const char* name;
    const char* markdown; // UTF-8
    const char* blocks;
};

// Each row is one case: the name, the UTF-8 source, and the blocks expected in describe's form. A
// picture keeps only the file name after the last folder. A heading needs one space after its
// hashes. A list number of nine digits is accepted, while one of twelve is text.
const ParseCase parseCases[] = {
    // Inline spans.
    { "bold, plain, code", "**Drone** tuned by `d1_tune1`", "P:{b:Drone}{ tuned by }{c:d1_tune1}" },
    { "bold pair inside code is literal", "`a **b** c`", "P:{c:a **b** c}" },
    { "unclosed bold runs to the end", "start **bold to end", "P:{start }{b:bold to end}" },
    { "unclosed code runs to the end", "see `d1_rate and more", "P:{see }{c:d1_rate and more}" },
    { "single asterisk is text", "a * b", "P:{a * b}" },
    { "code inside bold keeps both", "**b `c` d**", "P:{b:b }{bc:c}{b: d}" },
    { "markers only give no spans", "****", "P:" },

    // Headings.
    { "three heading levels", "# One\n## Two\n### Three", "H1:{One} ; H2:{Two} ; H3:{Three}" },
    { "heading keeps a second space", "##  Two", "H2:{ Two}" },
    { "heading marker without its space", "#Title", "P:{#Title}" },
    { "four hashes are text", "#### Deep", "P:{#### Deep}" },
    { "heading spans", "## The **VCO** `A`", "H2:{The }{b:VCO}{ }{c:A}" },

    // Paragraphs.
    { "lines join with one space", "first line\n   second line  \n\nnext", "P:{first line second line} ; P:{next}" },
    { "heading ends a paragraph", "text\n# Head\nmore", "P:{text} ; H1:{Head} ; P:{more}" },
    { "windows line ends", "# A\r\nline one\r\nline two\r\n", "H1:{A} ; P:{line one line two}" },

    // Items and quotes.
    { "bullets stay separate", "- one\n- two", "B:{one} ; B:{two}" },
    { "dash without space is text", "-one", "P:{-one}" },
    { "numbered item", "12. word", "N12:{word}" },
    { "numbered item with spans", "3. Turn **DRIFT** up", "N3:{Turn }{b:DRIFT}{ up}" },
    { "decimal number is text", "2.5 kHz is the corner", "P:{2.5 kHz is the corner}" },
    { "number and dot alone is text", "1.", "P:{1.}" },
    { "letters before the dot are text", "1a. no", "P:{1a. no}" },
    { "quote", "> Keep the volume low.", "Q:{Keep the volume low.}" },
    { "quote lines stay separate", "> one\n> two", "Q:{one} ; Q:{two}" },

    // Images.
    { "image with caption",
      "![The DUAL EFFECTOR and the filters with the Shimmer Garden preset.](img/effector.jpg)",
      "I:effector.jpg|The DUAL EFFECTOR and the filters with the Shimmer Garden preset." },
    { "image without folder", "![VCO](vco.jpg)", "I:vco.jpg|VCO" },
    { "image ignores the rest of the line", "![Mixer](img/mixer.jpg) and more", "I:mixer.jpg|Mixer" },
    { "image caption keeps markers", "![**Bold** `x`](img/a.jpg)", "I:a.jpg|**Bold** `x`" },
    { "image with empty caption", "![](img/patch.jpg)", "I:patch.jpg|" },
    { "image flushes the paragraph", "text\n![c](img/a.jpg)", "P:{text} ; I:a.jpg|c" },

    // Tables.
    { "table header, separator and row",
      "| Oscillator | Range | Frequency |\n|---|---|---|\n| VCO A | 8' | 261 Hz |",
      "T:[Oscillator,Range,Frequency][VCO A,8',261 Hz]" },
    { "aligned separator", "| a | b |\n|:--|--:|\n| 1 | 2 |", "T:[a,b][1,2]" },
    { "empty cells between bars", "| a || b |", "T:[a,,b]" },
    { "row without closing bar", "| a | b\n|---|---|\n| 1", "T:[a,b][1]" },
    { "cells keep markers", "| **a** | `b` |", "T:[**a**,`b`]" },
    { "table ends at a plain line", "| a |\n|---|\n| 1 |\nafter\n| b |", "T:[a][1] ; P:{after} ; T:[b]" },
    { "table ends at an empty line", "| a |\n\n| b |", "T:[a] ; T:[b]" },
    { "indented table lines", "  | a |\n  | 1 |", "T:[a][1]" },

    // Malformed lines that used to lose text or misparse.
    { "dash row under the data is data", "| a | b |\n|---|---|\n| - | - |\n| 1 | 2 |", "T:[a,b][-,-][1,2]" },
    { "dash row as first data row without separator", "| a | b |\n| 1 | 2 |\n| - | - |", "T:[a,b][1,2][-,-]" },
    { "bars only under header is no separator", "| a |\n| |", "T:[a][]" },
    { "image line without link is text", "![just a caption", "P:{![just a caption}" },
    { "image target with a title", "![The VCO](img/vco.jpg \"VCO A and B\")", "I:vco.jpg|The VCO" },
    { "image target in angle brackets", "![c](<img/keyboard.jpg>)", "I:keyboard.jpg|c" },
    { "image without closing parenthesis", "![c](img/drones.jpg", "I:drones.jpg|c" },
    { "huge list number is text", "123456789012. too long", "P:{123456789012. too long}" },
    { "nine-digit list number", "999999999. last", "N999999999:{last}" },
    { "byte-order mark before a heading", "\xef\xbb\xbf# Manual\ntext", "H1:{Manual} ; P:{text}" },
    { "empty document", "", "" },
    { "only blank lines", "\n  \n\t\n", "" },
    { "non-ASCII text", "## Los drones clásicos\n**Órbita** · ×", "H2:{Los drones clásicos} ; P:{b:Órbita}{ · ×}" },
};

// Needs no setup of its own: each test takes one ParseCase through GetParam.
class ManualParse : public testing::TestWithParam<ParseCase>
{
};

// The sources hold UTF-8 bytes (a byte-order mark, accented letters), so both sides are decoded
// from UTF-8 before they are compared.
TEST_P (ManualParse, GivesTheBlocks)
{
    const auto& c = GetParam();
    EXPECT_EQ (describe (nv::manual::parse (juce::String::fromUTF8 (c.markdown))),
               juce::String::fromUTF8 (c.blocks))
        << c.name;
}

// Test names may hold only letters, digits and underscores. Keeping letters, digits and spaces,
// then turning spaces into underscores, makes "bold, plain, code" into bold_plain_code.
std::string caseName (const testing::TestParamInfo<ParseCase>& param)
{
    return juce::String (param.param.name)
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
        .replaceCharacter (' ', '_')
        .toStdString();
}

// Registers one test per row of parseCases, named by caseName.
INSTANTIATE_TEST_SUITE_P (Cases, ManualParse, testing::ValuesIn (parseCases), caseName);

// In each input the markers stand next to each other or enclose nothing, so the parser must drop
// empty spans rather than emit them. For example "**a****b**" gives only the bold spans a and b.
TEST (ManualParseInline, NoSpanIsEmpty)
{
    for (const char* text : { "**a****b**", "``", "**`**`**", "a``b", "**" })
        for (const auto& span : nv::manual::parseInline (text))
            EXPECT_TRUE (span.text.isNotEmpty()) << text;
}

// Copying the vector copies each table cell and span, so editing the original leaves the copy as
// parsed. Block 0 is the table [a,b][1,2], and block 1 is the paragraph after the blank line, with
// the single bold span x.
TEST (ManualParse, BlocksAreValues)
{
    auto blocks = nv::manual::parse ("| a | b |\n| 1 | 2 |\n\n**x**");
    const auto copy = blocks;
    blocks[0].rows[1][0] = "changed";
    blocks[1].spans[0].text = "changed";
    EXPECT_EQ (copy[0].rows[1][0], "1");
    EXPECT_EQ (copy[1].spans[0].text, "x");
}

} // namespace
