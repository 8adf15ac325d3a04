#include "manual/Document.h"

namespace nv
{
namespace manual
{
namespace
{

// List numbers keep to nine digits, so that they always fit an int32 (a longer
// run of digits is ordinary text).
constexpr int kMaxNumberDigits = 9;

Block textBlock (int32_t type, const juce::String& text)
{
    Block b;
    b.type = type;
    b.spans = parseInline (text);
    return b;
}

bool isDigits (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}

// "12. text": the number's digits end at the first "." and a space follows it.
bool isNumberedItem (const juce::String& t)
{
    if (t.length() <= 2 || !juce::CharacterFunctions::isDigit (t[0]))
        return false;
    const int dot = t.indexOfChar ('.');
    if (dot < 0)
        return false;
    const auto digits = t.substring (0, dot);
    return isDigits (digits) && digits.length() <= kMaxNumberDigits && t[dot + 1] == ' ';
}

// "![caption](img/file.jpg)": nothing is an image without its "](".
bool isImageLine (const juce::String& t)
{
    return t.startsWith ("![") && t.contains ("](");
}

Block imageBlock (const juce::String& t)
{
    Block b;
    b.type = kImage;
    b.caption = t.fromFirstOccurrenceOf ("![", false, false).upToFirstOccurrenceOf ("](", false, false);

    // The link target ends at the first white space (a title may follow it)
    // and loses the closing ")" and whatever follows that.
    auto target = t.fromFirstOccurrenceOf ("](", false, false).trimStart();
    const int space = target.indexOfAnyOf (" \t");
    if (space >= 0)
        target = target.substring (0, space);
    if (target.containsChar (')'))
        target = target.upToLastOccurrenceOf (")", false, false);
    target = target.trim();
    if (target.startsWithChar ('<') && target.endsWithChar ('>'))
        target = target.substring (1, target.length() - 1);
    b.image = target.fromLastOccurrenceOf ("/", false, false);
    return b;
}

// The separator under a table's header: bars, dashes, colons and spaces, with
// at least one dash.
bool isTableSeparator (const juce::String& t)
{
    return t.containsOnly ("|-: ") && t.containsChar ('-');
}

std::vector<juce::String> tableCells (juce::String t)
{
    t = t.substring (1);
    if (t.endsWithChar ('|'))
        t = t.dropLastCharacters (1);

    std::vector<juce::String> cells;
    int start = 0;
    for (;;)
    {
        const int bar = t.indexOfChar (start, '|');
        if (bar < 0)
        {
            cells.push_back (t.substring (start).trim());
            return cells;
        }
        cells.push_back (t.substring (start, bar).trim());
        start = bar + 1;
    }
}

} // namespace

std::vector<Span> parseInline (const juce::String& text)
{
    std::vector<Span> spans;
    bool bold = false;
    bool code = false;

    auto p = text.getCharPointer();
    auto runStart = p;
    const auto emit = [&] (juce::String::CharPointerType end) {
        if (end.getAddress() != runStart.getAddress())
            spans.push_back ({ juce::String (runStart, end), bold, code });
    };

    while (!p.isEmpty())
    {
        const auto c = *p;
        if (c == '*' && !code && p[1] == '*')
        {
            emit (p);
            bold = !bold;
            p += 2;
            runStart = p;
        }
        else if (c == '`')
        {
            emit (p);
            code = !code;
            ++p;
            runStart = p;
        }
        else
        {
            ++p;
        }
    }
    emit (p);
    return spans;
}

std::vector<Block> parse (const juce::String& markdown)
{
    // A byte-order mark before the first line is not text.
    auto source = markdown;
    if (source[0] == 0xfeff)
        source = source.substring (1);

    juce::StringArray lines;
    lines.addLines (source);

    std::vector<Block> blocks;
    juce::String paragraph;
    const auto flush = [&] {
        paragraph = paragraph.trim();
        if (paragraph.isNotEmpty())
            blocks.push_back (textBlock (kParagraph, paragraph));
        paragraph.clear();
    };

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto t = lines[i].trim();

        if (t.isEmpty())
        {
            flush();
        }
        else if (t.startsWith ("### "))
        {
            flush();
            blocks.push_back (textBlock (kHeading3, t.substring (4)));
        }
        else if (t.startsWith ("## "))
        {
            flush();
            blocks.push_back (textBlock (kHeading2, t.substring (3)));
        }
        else if (t.startsWith ("# "))
        {
            flush();
            blocks.push_back (textBlock (kHeading1, t.substring (2)));
        }
        else if (isImageLine (t))
        {
            flush();
            blocks.push_back (imageBlock (t));
        }
        else if (t.startsWith ("> "))
        {
            flush();
            blocks.push_back (textBlock (kQuote, t.substring (2)));
        }
        else if (t.startsWith ("- "))
        {
            flush();
            blocks.push_back (textBlock (kBullet, t.substring (2)));
        }
        else if (isNumberedItem (t))
        {
            flush();
            auto item = textBlock (kNumbered, t.fromFirstOccurrenceOf (". ", false, false));
            item.number = t.upToFirstOccurrenceOf (".", false, false).getIntValue();
            blocks.push_back (std::move (item));
        }
        else if (t.startsWithChar ('|'))
        {
            flush();
            Block table;
            table.type = kTable;
            // Only the line right under the header can be its separator; a
            // later row of dashes is data.
            for (int row = 0; i < lines.size(); ++i, ++row)
            {
                const auto line = lines[i].trim();
                if (!line.startsWithChar ('|'))
                    break;
                if (row == 1 && isTableSeparator (line))
                    continue;
                table.rows.push_back (tableCells (line));
            }
            --i; // the line that ended the table is parsed normally
            blocks.push_back (std::move (table));
        }
        else
        {
            if (paragraph.isNotEmpty())
                paragraph << ' ';
            paragraph << t;
        }
    }
    flush();
    return blocks;
}

} // namespace manual
} // namespace nv
