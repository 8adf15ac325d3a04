#pragma once

// The manual's document model: a flat list of blocks parsed from a small,
// line-based Markdown dialect (three heading levels, paragraphs, bullet and
// numbered items, quotes, images with captions and pipe tables), with bold and
// code spans inside text.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace nv
{
namespace manual
{

// One run of text with one style; the markers are removed.
struct Span
{
    juce::String text;
    bool bold = false; // inside a pair of "**"
    bool code = false; // inside a pair of "`"
};

// Block kinds, the values of Block::type.
enum BlockKind : int32_t
{
    kHeading1 = 0,
    kHeading2 = 1,
    kHeading3 = 2,
    kParagraph = 3,
    kBullet = 4,
    kNumbered = 5,
    kImage = 6,
    kTable = 7,
    kQuote = 8
};

struct Block
{
    int32_t type = kParagraph;
    std::vector<Span> spans;                     // headings, paragraphs, items, quotes
    int32_t number = 0;                          // numbered items: the item's number
    juce::String image;                          // images: the file name, without folders
    juce::String caption;                        // images: the text between "![" and "]("
    std::vector<std::vector<juce::String>> rows; // tables: cells by row, row 0 the header
};

// The styled runs of one line of text. No span is empty; an unclosed marker
// keeps its style to the end; "**" inside a code span is literal.
std::vector<Span> parseInline (const juce::String& text);

// The blocks of a Markdown document, in source order.
std::vector<Block> parse (const juce::String& markdown);

} // namespace manual
} // namespace nv
