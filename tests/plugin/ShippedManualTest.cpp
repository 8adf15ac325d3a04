// The manuals the instrument ships: the embedded English and Spanish texts
// against the instrument itself. Both languages keep one structure, every
// picture they show is embedded and decodes, every section printed on the
// panel has its chapter, the patch bay chapter lists every jack with its kind
// and normal, and the effector chapter every program.

#include "engine/PatchBay9.h"
#include "manual/Document.h"
#include "manual/ManualResources.h"
#include "processor/ParamFormat9.h"
#include "processor/Params9.h"
#include "ui/panel/Assets9.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace
{

using nv::manual::Block;

// What differs between the two languages where the tests look.
struct Language
{
    const char* id;
    const char* patchBayTitle; // the heading 1 of the patch bay chapter
    const char* input;         // the patch bay table's words for a jack's kind
    const char* output;
};

const Language languages[] = {
    { "en", "The patch bay", "input", "output" },
    { "es", "La matriz de conexiones", "entrada", "salida" },
};

// The pictures the manual is delivered with.
const char* const pictures[] = { "cv-left.jpg",  "cv-right.jpg",      "drone-keys.jpg",    "drones.jpg",
                                 "effector.jpg", "keyboard.jpg",      "mixer.jpg",         "noise-voice.jpg",
                                 "overview.jpg", "patch.jpg",         "settings-keys.jpg", "settings-midi.jpg",
                                 "settings.jpg", "vco.jpg" };

juce::String textOf (const std::vector<nv::manual::Span>& spans)
{
    juce::String s;
    for (const auto& span : spans)
        s << span.text;
    return s;
}

bool isHeading (const Block& b) { return b.type <= nv::manual::kHeading3; }
int level (const Block& b) { return b.type + 1; }

std::vector<Block> shipped (const char* language)
{
    const auto r = nv::manual::embeddedResource (juce::String (language) + ".md");
    if (r.data == nullptr)
        return {};
    return nv::manual::parse (juce::String::fromUTF8 (static_cast<const char*> (r.data), r.size));
}

// The blocks under the first heading that `matches`, up to the next heading of
// the same or a higher level; empty when no heading matches.
template <typename Match>
std::vector<Block> chapter (const std::vector<Block>& doc, Match matches)
{
    for (size_t i = 0; i < doc.size(); ++i)
    {
        if (! isHeading (doc[i]) || ! matches (doc[i]))
            continue;
        std::vector<Block> out;
        for (size_t j = i + 1; j < doc.size() && ! (isHeading (doc[j]) && level (doc[j]) <= level (doc[i])); ++j)
            out.push_back (doc[j]);
        return out;
    }
    return {};
}

// True when `name` stands in `text` as a whole word ("LFO A" in "LFO A and
// LFO B", not "MOD" in "MODE").
bool containsWord (const juce::String& text, const juce::String& name)
{
    for (int at = text.indexOf (name); at >= 0; at = text.indexOf (at + 1, name))
    {
        const auto before = at > 0 ? text[at - 1] : juce::juce_wchar (' ');
        const auto end = at + name.length();
        const auto after = end < text.length() ? text[end] : juce::juce_wchar (' ');
        if (! juce::CharacterFunctions::isLetterOrDigit (before) && ! juce::CharacterFunctions::isLetterOrDigit (after))
            return true;
    }
    return false;
}

// The code spans of a table cell ("`kb_voct`" gives kb_voct).
std::set<juce::String> codeIn (const juce::String& cell)
{
    std::set<juce::String> out;
    for (const auto& span : nv::manual::parseInline (cell))
        if (span.code)
            out.insert (span.text);
    return out;
}

juce::var panelLayout()
{
    int size = 0;
    const void* data = nv::Assets9::embeddedResource ("ui_json", size);
    if (data == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), size))["layout"];
}

// A section's frame on the panel, mm: the titled box, or the touch keyboard's area.
juce::Rectangle<float> sectionFrame (const juce::var& layout, const juce::String& title)
{
    auto rect = [] (const juce::var& v) {
        return juce::Rectangle<float>::leftTopRightBottom ((float) v["x0"], (float) v["y0"], (float) v["x1"],
                                                           (float) v["y1"]);
    };
    if (title == "TOUCH KEYBOARD")
        return rect (layout["touch"]);
    if (const auto* boxes = layout["boxes"].getArray())
        for (const auto& box : *boxes)
            if (box["title"].toString() == title)
                return rect (box);
    return {};
}

} // namespace

TEST (ShippedManual, BothLanguagesKeepOneStructure)
{
    // Headings by level and text-independent landmarks: every picture in its
    // place, every table with its number of rows and columns.
    auto skeleton = [] (const std::vector<Block>& doc) {
        std::vector<juce::String> s;
        for (const auto& b : doc)
        {
            if (isHeading (b))
                s.push_back ("h" + juce::String (level (b)));
            else if (b.type == nv::manual::kImage)
                s.push_back ("image " + b.image);
            else if (b.type == nv::manual::kTable)
                s.push_back ("table " + juce::String ((int) b.rows.size()) + "x"
                             + juce::String (b.rows.empty() ? 0 : (int) b.rows[0].size()));
        }
        return s;
    };
    const auto en = shipped ("en");
    const auto es = shipped ("es");
    ASSERT_FALSE (en.empty());
    ASSERT_FALSE (es.empty());
    // Each text opens with its title, a heading 1 (a byte-order mark or stray
    // text would turn it into a paragraph).
    EXPECT_EQ (en.front().type, nv::manual::kHeading1);
    EXPECT_EQ (es.front().type, nv::manual::kHeading1);
    EXPECT_EQ (skeleton (en), skeleton (es));
    for (const auto& doc : { en, es })
    {
        for (const auto& b : doc)
        {
            if (isHeading (b))
            {
                EXPECT_TRUE (textOf (b.spans).trim().isNotEmpty());
            }
        }
    }
}

TEST (ShippedManual, ShowsEveryPictureAndEachOneDecodes)
{
    const std::set<juce::String> delivered (std::begin (pictures), std::end (pictures));
    for (const auto& language : languages)
    {
        SCOPED_TRACE (language.id);
        std::set<juce::String> shown;
        for (const auto& b : shipped (language.id))
            if (b.type == nv::manual::kImage)
            {
                shown.insert (b.image);
                EXPECT_TRUE (b.caption.trim().isNotEmpty()) << b.image;
            }
        EXPECT_EQ (shown, delivered);
    }
    for (const auto* name : pictures)
    {
        SCOPED_TRACE (name);
        const auto r = nv::manual::embeddedResource (name);
        ASSERT_NE (r.data, nullptr);
        juce::MemoryInputStream in (r.data, (size_t) r.size, false);
        juce::JPEGImageFormat jpeg;
        EXPECT_TRUE (jpeg.canUnderstand (in));
        in.setPosition (0);
        const auto image = jpeg.decodeImage (in);
        ASSERT_TRUE (image.isValid());
        // Pictures are sized for the manual's column, not full-size renderings.
        EXPECT_LE (image.getWidth(), 1000);
        EXPECT_GE (image.getWidth(), 200);
    }
}

TEST (ShippedManual, EveryPanelSectionHasItsChapter)
{
    const auto layout = panelLayout();
    std::set<juce::String> sections;
    if (const auto* boxes = layout["boxes"].getArray())
        for (const auto& box : *boxes)
            sections.insert (box["title"].toString());
    if (const auto* tabs = layout["sidetabs"].getArray())
        for (const auto& tab : *tabs)
            sections.insert (tab["text"].toString());
    // Printed as titles without a frame around them.
    sections.insert ("TOUCH KEYBOARD");
    sections.insert ("DRONE KEYS");
    ASSERT_GE (sections.size(), 20u) << "the panel layout lost its section titles";

    for (const auto& language : languages)
    {
        SCOPED_TRACE (language.id);
        std::vector<juce::String> chapters; // the titles the contents column lists
        for (const auto& b : shipped (language.id))
            if (b.type == nv::manual::kHeading1 || b.type == nv::manual::kHeading2)
                chapters.push_back (textOf (b.spans));
        for (const auto& section : sections)
        {
            const bool found = std::any_of (chapters.begin(), chapters.end(),
                                            [&] (const juce::String& t) { return containsWord (t, section); });
            EXPECT_TRUE (found) << section;
        }
    }
}

TEST (ShippedManual, PatchBayChapterListsEveryJackWithItsKindNormalAndSection)
{
    const auto layout = panelLayout();
    for (const auto& language : languages)
    {
        SCOPED_TRACE (language.id);
        const auto blocks = chapter (shipped (language.id), [&] (const Block& b) {
            return b.type == nv::manual::kHeading1 && textOf (b.spans) == language.patchBayTitle;
        });
        ASSERT_FALSE (blocks.empty());

        // Rows of the jack table, by the id in their "Id" column.
        std::map<juce::String, std::vector<juce::String>> rows;
        for (const auto& b : blocks)
        {
            if (b.type != nv::manual::kTable || b.rows.empty())
                continue;
            const auto& header = b.rows[0];
            const auto idAt = std::find (header.begin(), header.end(), juce::String ("Id"));
            if (idAt == header.end())
                continue;
            const auto idColumn = (size_t) (idAt - header.begin());
            for (size_t r = 1; r < b.rows.size(); ++r)
            {
                ASSERT_EQ (b.rows[r].size(), b.rows[0].size());
                const auto ids = codeIn (b.rows[r][idColumn]);
                ASSERT_EQ (ids.size(), 1u) << b.rows[r][idColumn];
                EXPECT_TRUE (rows.emplace (*ids.begin(), b.rows[r]).second) << "listed twice: " << *ids.begin();
            }
        }

        std::set<juce::String> jackIds;
        for (const auto& jack : nv::jk9::jacks)
            jackIds.insert (jack.id);
        for (const auto& row : rows)
            EXPECT_TRUE (jackIds.count (row.first) == 1) << "not a jack: " << row.first;

        for (const auto& jack : nv::jk9::jacks)
        {
            SCOPED_TRACE (jack.id);
            const auto found = rows.find (jack.id);
            ASSERT_NE (found, rows.end());
            // Section | Jack | Id | Kind | Normal and signal
            const auto& cells = found->second;
            ASSERT_EQ (cells.size(), 5u);
            EXPECT_EQ (cells[3], jack.dir == 1 ? language.output : language.input);
            // A jack normalled to another jack names it; other jacks name none.
            std::set<juce::String> named;
            for (const auto& id : codeIn (cells[4]))
                if (jackIds.count (id) == 1)
                    named.insert (id);
            if (jack.normal >= 0 && jack.normal < nv::jk9::kJackCount)
            {
                EXPECT_EQ (named, std::set<juce::String> { nv::jk9::jacks[jack.normal].id });
            }
            else
            {
                EXPECT_TRUE (named.empty());
            }
            // The section given is the one the jack sits in on the panel.
            const auto frame = sectionFrame (layout, cells[0]);
            EXPECT_FALSE (frame.isEmpty()) << "no such section: " << cells[0];
            EXPECT_TRUE (frame.contains (jack.x, jack.y)) << cells[0];
        }
    }
}

TEST (ShippedManual, EffectorChapterTellsWhatXYAndZDoInEveryProgram)
{
    const auto cartridges = nv::panelChoices9 (nv::fx_cart_l);
    const auto programs = nv::panelChoices9 (nv::fx_prog_l);
    ASSERT_EQ (cartridges.size(), 13);
    ASSERT_EQ (programs.size(), 3);
    for (const auto& language : languages)
    {
        SCOPED_TRACE (language.id);
        const auto blocks = chapter (shipped (language.id), [] (const Block& b) {
            return b.type == nv::manual::kHeading2 && textOf (b.spans).startsWith ("EFFECTOR");
        });
        ASSERT_FALSE (blocks.empty());

        // Program name -> its row: Program | What it does | X | Y | Z.
        std::map<juce::String, std::vector<juce::String>> rows;
        for (const auto& b : blocks)
        {
            if (b.type != nv::manual::kTable || b.rows.size() < 2)
                continue;
            const auto& header = b.rows[0];
            ASSERT_EQ (header.size(), 5u);
            EXPECT_EQ (header[2], "X");
            EXPECT_EQ (header[3], "Y");
            EXPECT_EQ (header[4], "Z");
            for (size_t r = 1; r < b.rows.size(); ++r)
                EXPECT_TRUE (rows.emplace (b.rows[r][0], b.rows[r]).second) << "listed twice: " << b.rows[r][0];
        }
        EXPECT_EQ (rows.size(), 39u);
        for (const auto& cartridge : cartridges)
            for (const auto& program : programs)
            {
                const auto name = cartridge + " " + program;
                const auto found = rows.find (name);
                ASSERT_NE (found, rows.end()) << name;
                ASSERT_EQ (found->second.size(), 5u) << name;
                for (const auto& cell : found->second)
                    EXPECT_TRUE (cell.trim().isNotEmpty()) << name;
            }
    }
}
