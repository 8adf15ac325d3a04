// The manual window: where it starts (language, scroll), its contents column
// and keys, the image cache, and opening and closing through its host.

#include "manual/ManualHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>

namespace
{

using nv::manual::ManualHost;
using nv::manual::ManualView;
using nv::manual::Resource;

// A long English manual and a short Spanish one, both beginning with a heading.
juce::String englishManual()
{
    juce::String s;
    // Six chapters of two sections each give 6 level-one and 12 level-two headings, the 18
    // contents entries the tests count on; entries 0, 3, 6, 9, 12 and 15 are chapters and the two
    // after each are its sections, so entry 10 is "Section 4.1".
    for (int chapter = 1; chapter <= 6; ++chapter)
    {
        s << "# Chapter " << chapter << "\n\n";
        for (int section = 1; section <= 2; ++section)
        {
            s << "## Section " << chapter << "." << section << "\n\n";
            // Four long paragraphs per section make the page far taller than a 600-pixel window,
            // so it scrolls and shows a vertical scroll bar.
            for (int p = 0; p < 4; ++p)
                s << "The drones drift slowly against each other while the orbs follow the light in the room; "
                     "every paragraph here is long enough to take several lines.\n\n";
        }
    }
    return s;
}

// Two headings, so the Spanish contents have two entries, and so little text that its page is
// shorter than the viewport, which the wheel test asserts before relying on it.
const char* const spanishManual = "# Primeros pasos\n\nTexto.\n\n## Los drones\n\nM\xc3\xa1s texto.\n";

// A Spanish manual of the English one's parts, its paragraphs of another length.
juce::String parallelSpanishManual()
{
    juce::String s;
    for (int chapter = 1; chapter <= 6; ++chapter)
    {
        s << "# Cap\xc3\xadtulo " << chapter << "\n\n";
        // Same heading structure as the English manual, so both give 18 entries in the same order
        // and entry k names the same part in either language.
        for (int section = 1; section <= 2; ++section)
        {
            s << "## Secci\xc3\xb3n " << chapter << "." << section << "\n\n";
            // Three paragraphs per section instead of four, so each part has a different pixel
            // length than in English and keeping the reader's place must scale by fraction, not
            // copy a pixel offset.
            for (int p = 0; p < 3; ++p)
                s << "Los drones se deslizan despacio unos contra otros mientras las esferas siguen la luz de la "
                     "sala; cada p\xc3\xa1rrafo aqu\xc3\xad ocupa varias l\xc3\xadneas, y algunas m\xc3\xa1s "
                     "que en ingl\xc3\xa9s.\n\n";
        }
    }
    return juce::String::fromUTF8 (s.toRawUTF8());
}

// Resources by file name, kept alive by the test.
struct StandIns
{
    // Bytes per resource name; lookup hands out pointers into these blocks, so they stay valid
    // only while this object lives and the name is not replaced.
    std::map<juce::String, juce::MemoryBlock> files;
    // How many times each name was requested, hits and misses alike, used to prove the image
    // loader fetches each name once.
    std::map<juce::String, int> asked;

    void add (const juce::String& name, const juce::String& text)
    {
        // Stores the UTF-8 bytes without a terminating zero, since the size is the byte count;
        // adding an existing name replaces its bytes, which tests use to swap in their own "en.md"
        // or "es.md".
        files[name] = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void addJpeg (const juce::String& name, int w, int h)
    {
        // A solid orange picture; tests later look for orange in the painted page, with a
        // tolerance because JPEG encoding is lossy.
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        // ASSERT_TRUE here returns only from this helper, leaving the name unset if encoding
        // fails.
        ASSERT_TRUE (jpeg.writeImageToStream (image, out));
        files[name] = out.getMemoryBlock();
    }

    nv::manual::ResourceLookup lookup()
    {
        // The lambda captures this, so a lookup must not outlive the StandIns it came from.
        return [this] (const juce::String& name)
        {
            // Counted before the search, so a missing name is counted too.
            ++asked[name];
            const auto found = files.find (name);
            // An unknown name gives a default Resource; tests treat that as absent, and elsewhere
            // they check its data pointer is null.
            if (found == files.end())
                return Resource();
            // Points at the map's own block, so a later add of the same name changes what this
            // pointer refers to.
            return Resource{ found->second.getData(), (int) found->second.getSize() };
        };
    }
};

// Members are destroyed in reverse order, so the host and its view go before the resources and the
// editor, and the JUCE GUI initialiser outlives them all.
struct ManualWindow : testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    StandIns stand;
    ManualHost host;
    // An English locale by default; tests assign a new value before opening, since the host reads
    // it through the lambda on each open.
    juce::String locale = "en_GB.UTF-8";

    void SetUp() override
    {
        // The view fills the editor; at 800 by 600 that is a 230-pixel contents column and a
        // 570-pixel page viewport.
        editor.setSize (800, 600);
        stand.add ("en.md", englishManual());
        stand.add ("es.md", juce::String::fromUTF8 (spanishManual));
        host.resources = stand.lookup();
        // Captures this and returns the member at call time, so a change to locale takes effect on
        // the next open.
        host.localeLanguage = [this] { return locale; };
    }

    ManualView& openManual()
    {
        // Open attaches the view to the editor; a second open while one is already shown does
        // nothing, so tests that reopen close first.
        host.open (editor, {});
        EXPECT_NE (host.view, nullptr);
        return *host.view;
    }

    // Runs the message loop for 50 ms so that posted work runs: the scroll bar's asynchronous
    // update of the viewport and the view's posted close.
    static void runMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    static juce::Image snapshot (ManualView& v)
    {
        // Starts fully transparent, so any pixel left with alpha below 255 is one the view did not
        // paint; painting also places the contents entries, which several tests rely on.
        juce::Image out (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
        juce::Graphics g (out);
        v.paintEntireComponent (g, false);
        return out;
    }
};

TEST_F (ManualWindow, StartsInTheLocalesLanguage)
{
    // A locale gives Spanish only when its language part is "es" in either case, alone or followed
    // by a region after "_" or "-" and an encoding after "."; "est" and "e" show a longer or
    // partial prefix does not count, and anything else, empty included, gives English.
    const struct
    {
        const char* locale;
        const char* language;
    } cases[] = { { "es", "es" },          { "ES", "es" },          { "es_ES", "es" },
                  { "es-MX", "es" },       { "es_AR.UTF-8", "es" }, { "en", "en" },
                  { "en_US.UTF-8", "en" }, { "fr", "en" },          { "", "en" },
                  { "est", "en" },         { "C", "en" },           { "e", "en" } };
    for (const auto& c : cases)
    {
        locale = c.locale;
        // Each case opens a fresh view and closes it at the end, since an open host ignores a
        // second open and would keep the first language.
        auto& view = openManual();
        EXPECT_EQ (view.language, c.language) << "locale \"" << c.locale << "\"";
        // The EN and ES toggle states always mirror the chosen language, one on and one off.
        EXPECT_EQ (view.enButton.getToggleState(), view.language == "en") << c.locale;
        EXPECT_EQ (view.esButton.getToggleState(), view.language == "es") << c.locale;
        host.close();
    }
}

// The variables are read in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG; the first with content
// wins. LANGUAGE is a colon list whose first non-empty item is taken (":es_MX:en" gives "es_MX");
// other values are returned whole, encoding included; ":" and blank values count as unset.
TEST (ManualLocale, ReadsTheLocaleVariablesInOrder)
{
    using Env = std::map<juce::String, juce::String>;
    const struct
    {
        Env env;
        const char* locale;
    } cases[] = {
        { { { "LANGUAGE", "es:en" }, { "LC_ALL", "fr_FR.UTF-8" }, { "LANG", "en_US.UTF-8" } }, "es" },
        { { { "LANGUAGE", ":es_MX:en" }, { "LANG", "en_US.UTF-8" } }, "es_MX" },
        { { { "LANGUAGE", "" }, { "LC_ALL", "es_ES.UTF-8" }, { "LC_MESSAGES", "fr_FR" }, { "LANG", "en" } },
          "es_ES.UTF-8" },
        { { { "LC_MESSAGES", "es_CL.UTF-8" }, { "LANG", "en_GB.UTF-8" } }, "es_CL.UTF-8" },
        { { { "LANG", "es_AR.UTF-8" } }, "es_AR.UTF-8" },
        { { { "LANGUAGE", ":" }, { "LC_ALL", "  " }, { "LANG", "en_GB.UTF-8" } }, "en_GB.UTF-8" },
        { {}, "" },
    };
    for (const auto& c : cases)
    {
        // Records each variable name as it is asked for, in order.
        std::vector<juce::String> read;
        const auto locale = nv::manual::localeFromEnvironment (
            [&] (const char* name)
            {
                read.push_back (name);
                const auto found = c.env.find (name);
                // An unset variable reads as an empty string, the same as one set to nothing.
                return found != c.env.end() ? found->second : juce::String();
            });
        EXPECT_EQ (locale, c.locale);
        // When nothing is found every variable must have been read, in order, which pins the
        // search order and shows it does not stop early on an empty value.
        if (juce::String (c.locale).isEmpty())
        {
            EXPECT_EQ (read, (std::vector<juce::String>{ "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }));
        }
    }
}

TEST_F (ManualWindow, MissingOrEmptySpanishFallsBackToEnglish)
{
    // Three ways of having no Spanish: the file absent (nullptr), empty, or only whitespace; each
    // must leave no "es" document.
    for (const char* spanish : { (const char*) nullptr, "", " \n\n " })
    {
        // Erased first so the nullptr case really has no file; in the other cases add then puts
        // back the given text.
        stand.files.erase ("es.md");
        if (spanish != nullptr)
            stand.add ("es.md", spanish);
        locale = "es_ES.UTF-8";
        auto& view = openManual();
        EXPECT_EQ (view.docs.count ("es"), 0u);
        EXPECT_EQ (view.language, "en");
        EXPECT_TRUE (view.enButton.getToggleState());
        EXPECT_FALSE (view.esButton.getToggleState());
        ASSERT_FALSE (view.toc.empty());
        EXPECT_EQ (view.toc[0].title, "Chapter 1");

        // Pressing ES shows English too.
        view.esButton.onClick();
        EXPECT_EQ (view.language, "en");
        EXPECT_TRUE (view.enButton.getToggleState());
        EXPECT_FALSE (view.esButton.getToggleState());
        host.close();
    }
}

TEST_F (ManualWindow, NoManualAtAllShowsAnEmptyPage)
{
    stand.files.clear();
    auto& view = openManual();
    EXPECT_EQ (view.language, "en");
    EXPECT_TRUE (view.toc.empty());
    // With no blocks the page is 72 pixels tall, the same 72 that the column width loses to the
    // page's margins.
    EXPECT_EQ (view.page.totalHeight, 72);
    const auto shot = snapshot (view);
    // x 10 lies in the contents column, which is still filled with the surface colour when there
    // are no entries; alpha is forced to opaque before comparing.
    EXPECT_EQ (shot.getPixelAt (10, 300).withAlpha (1.0f), view.theme.surface);
}

TEST_F (ManualWindow, ButtonsSwitchTheLanguageAndRebuildTheContents)
{
    auto& view = openManual();
    ASSERT_EQ (view.language, "en");
    // Six "#" chapters plus twelve "##" sections; only the "#" entries are top-level.
    EXPECT_EQ (view.toc.size(), 6u + 12u);
    EXPECT_TRUE (view.toc[0].topLevel);
    EXPECT_FALSE (view.toc[1].topLevel);
    EXPECT_EQ (view.toc[1].title, "Section 1.1");

    // Scrolls well down first; the short Spanish manual has no matching part at that depth, and
    // its page ends at the top.
    view.viewport.setViewPosition (0, 900);
    view.esButton.onClick();
    EXPECT_EQ (view.language, "es");
    EXPECT_TRUE (view.esButton.getToggleState());
    EXPECT_FALSE (view.enButton.getToggleState());
    ASSERT_EQ (view.toc.size(), 2u);
    EXPECT_EQ (view.toc[0].title, "Primeros pasos");
    EXPECT_EQ (view.toc[1].title, juce::String::fromUTF8 ("Los drones"));
    EXPECT_EQ (view.viewport.getViewPositionY(), 0);
    // After the rebuild the layout is complete: one top per block, and the page component as tall
    // as the laid-out content.
    EXPECT_EQ (view.page.blockTop.size(), view.page.blocks.size());
    EXPECT_EQ (view.page.getHeight(), view.page.totalHeight);

    view.enButton.onClick();
    EXPECT_EQ (view.language, "en");
    EXPECT_EQ (view.toc.size(), 18u);
}

// The EN and ES buttons keep the reader at the same part of the manual, as
// far into it as before.
TEST_F (ManualWindow, SwitchingLanguageKeepsThePartBeingRead)
{
    stand.add ("es.md", parallelSpanishManual());
    auto& view = openManual();
    ASSERT_EQ (view.toc.size(), 18u);
    // Reads view.page at call time, so after a switch it gives the new language's heading tops.
    const auto topOf = [&] (size_t entry) { return (int) view.page.blockTop[(size_t) view.toc[entry].block]; };
    struct Row
    {
        size_t entry;
        double into; // 0 at the heading as a contents click shows it, 1 at the next
    };
    // Entry and fraction pairs covering chapters (9) and sections (1, 7, 13), at a heading and
    // partway through a part.
    const Row rows[] = { { 7, 0.0 }, { 7, 0.5 }, { 13, 0.25 }, { 1, 0.0 }, { 9, 0.7 } };
    const auto partLength = [&] (size_t e) { return topOf (e + 1) - topOf (e); };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String ((int) r.entry) + " at " + juce::String (r.into));
        view.setLanguage ("en");
        // The heading top less 24 is where a contents click puts it, plus the fraction of the
        // part; for entry 7 at 0.5 that is halfway between the tops of entries 7 and 8.
        view.viewport.setViewPosition (0, topOf (r.entry) - 24 + (int) (r.into * partLength (r.entry)));
        // Confirms the English position counts as the intended entry before switching, so a
        // failure below is about the switch.
        ASSERT_EQ (view.currentEntry(), (int) r.entry);

        view.esButton.onClick();
        ASSERT_EQ (view.language, "es");
        ASSERT_EQ (view.toc.size(), 18u);
        EXPECT_EQ (view.currentEntry(), (int) r.entry);
        EXPECT_TRUE (view.toc[r.entry].title.startsWith (r.entry % 3 == 0 ? "Cap" : "Secci"))
            << view.toc[r.entry].title;
        // The Spanish position is the same fraction of the Spanish part, with 2 pixels allowed for
        // rounding to whole pixels.
        EXPECT_NEAR (view.viewport.getViewPositionY(), topOf (r.entry) - 24 + r.into * partLength (r.entry), 2.0);
    }
    // Back in English: the same part again.
    view.setLanguage ("es");
    // At a heading the fraction is 0, so back in English the position must match exactly, with no
    // tolerance.
    view.viewport.setViewPosition (0, topOf (10) - 24);
    view.enButton.onClick();
    EXPECT_EQ (view.language, "en");
    EXPECT_EQ (view.currentEntry(), 10);
    EXPECT_EQ (view.toc[10].title, "Section 4.1");
    EXPECT_EQ (view.viewport.getViewPositionY(), topOf (10) - 24);
}

// The language chosen with the buttons opens the manual the next time, and
// is told to whoever keeps it.
TEST_F (ManualWindow, TheChosenLanguageIsRememberedBetweenOpenings)
{
    std::vector<juce::String> told;
    // Called only when a button changes the language; opening from the locale or a remembered
    // choice tells nothing, so the list ends as exactly "es" then "en".
    host.onLanguageChosen = [&] (const juce::String& id) { told.push_back (id); };
    EXPECT_EQ (openManual().language, "en");
    host.view->esButton.onClick();
    host.close();
    // The choice beats the English locale on the next open.
    EXPECT_EQ (openManual().language, "es");
    EXPECT_TRUE (host.view->esButton.getToggleState());
    host.close();
    locale = "es_ES.UTF-8";
    // Here the locale and the remembered choice both say Spanish; pressing EN then makes English
    // the choice despite the Spanish locale.
    openManual();
    host.view->enButton.onClick();
    host.close();
    EXPECT_EQ (openManual().language, "en");
    host.close();
    EXPECT_EQ (told, (std::vector<juce::String>{ "es", "en" }));

    // A host told the choice of an earlier session.
    ManualHost later;
    later.resources = stand.lookup();
    later.localeLanguage = [] { return juce::String ("en"); };
    // A remembered choice given to a fresh host outranks its locale, which here says English.
    later.chosenLanguage = "es";
    later.open (editor, {});
    ASSERT_NE (later.view, nullptr);
    EXPECT_EQ (later.view->language, "es");
}

// A title too long for the contents column wraps onto more lines instead of
// ending in "...", and pushes the entries below it down.
TEST_F (ManualWindow, LongContentsTitlesWrap)
{
    // A single level-two title far too long for the 230-pixel column.
    stand.add ("en.md", "# Start\n\nText.\n\n## The patch bay and every one of its sixty-two jacks explained\n\n"
                        "Text.\n\n## Next\n\nText.\n");
    editor.setSize (800, 700);
    auto& view = openManual();
    const auto shot = snapshot (view);
    ASSERT_EQ (view.toc.size(), 3u);
    ASSERT_EQ (view.tocLines.size(), 3u);
    EXPECT_EQ (view.tocLines[0], juce::StringArray ({ "Start" }));
    ASSERT_GE (view.tocLines[1].size(), 2);
    // Joining the lines with spaces gives back the title, so wrapping breaks only at spaces and
    // drops no words.
    EXPECT_EQ (view.tocLines[1].joinIntoString (" "), view.toc[1].title);
    // Each extra line adds 18 pixels; with two lines extra is 18 and entry 2 starts at 144 instead
    // of 126.
    const int extra = (view.tocLines[1].size() - 1) * 18;
    EXPECT_EQ (view.tocHit[1], juce::Rectangle<int> (0, 98, 230, 28 + extra));
    EXPECT_EQ (view.tocHit[2], juce::Rectangle<int> (0, 126 + extra, 230, 28));
    // Every line is drawn: text in the band of each line.
    const auto inkRows = [&] (int y0, int y1)
    {
        // Counts bright pixels, taken as text ink, in a band of rows across the column from x 18
        // to 217.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 18; x < 218; ++x)
                n += shot.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return n;
    };
    // Line k's band runs from 104 + 18k to 122 + 18k, so each wrapped line must carry ink of its
    // own.
    for (int k = 0; k < view.tocLines[1].size(); ++k)
        EXPECT_GT (inkRows (100 + 4 + k * 18, 100 + 22 + k * 18), 20) << "line " << k;
}

// The view is opaque: the editor under it is not painted for it.
TEST_F (ManualWindow, TheViewIsOpaque)
{
    auto& view = openManual();
    EXPECT_TRUE (view.isOpaque());
    const auto shot = snapshot (view);
    int seeThrough = 0;
    // Samples every third pixel in both directions; any alpha below 255 counts as see-through.
    for (int y = 0; y < shot.getHeight(); y += 3)
        for (int x = 0; x < shot.getWidth(); x += 3)
            seeThrough += shot.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
    EXPECT_EQ (seeThrough, 0);
}

// The page's text is laid out with the page; painting it, whole or in part,
// lays out nothing again.
TEST_F (ManualWindow, PaintingReusesThePagesTextLayouts)
{
    stand.addJpeg ("vco.jpg", 400, 200);
    // Adds a picture, table, quote, bullet, numbered item and level-three heading, so every kind
    // of block has text to lay out.
    stand.add ("en.md", englishManual() + "![A picture.](img/vco.jpg)\n\n| A | B |\n|---|---|\n| `x` | **y** |\n\n"
                                          "> A quote.\n\n- An item\n\n1. A step\n\n### Small\n");
    auto& view = openManual();
    auto& page = view.page;
    // layoutsMade counts text layouts; its value after opening is the baseline that painting must
    // not raise.
    const int afterLayout = page.layoutsMade;
    EXPECT_GT (afterLayout, 0);
    juce::Image image (juce::Image::RGB, page.getWidth(), page.getHeight(), true);
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }
    // Paints again through 200-pixel clipped bands, so partial repaints are covered too.
    for (int y = 0; y < page.getHeight(); y += 200)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (0, y, page.getWidth(), 200);
        page.paintEntireComponent (g, false);
    }
    EXPECT_EQ (page.layoutsMade, afterLayout);
    // What was painted is the text: the first heading's ink.
    int ink = 0;
    // The first heading sits inside the 36-pixel margins; counting bright pixels there shows
    // painting drew real text from the stored layouts.
    for (int x = 36; x < 300; ++x)
        for (int y = 36; y < 70; ++y)
            ink += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (ink, 50);

    // A new width lays the page out again, once.
    editor.setSize (700, 600);
    const int relaid = page.layoutsMade;
    EXPECT_GT (relaid, afterLayout);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }
    EXPECT_EQ (page.layoutsMade, relaid);
}

TEST_F (ManualWindow, An800PixelWindowSplits230And570)
{
    auto& view = openManual();
    EXPECT_EQ (view.getBounds(), editor.getLocalBounds());
    // The page viewport takes what the 230-pixel contents column leaves: 800 less 230 is 570.
    EXPECT_EQ (view.viewport.getBounds(), juce::Rectangle<int> (230, 0, 570, 600));
    // The long English page shows the scroll bar, the short Spanish one does not.
    const int bar = view.viewport.getScrollBarThickness();
    EXPECT_TRUE (view.viewport.isVerticalScrollBarShown() && view.viewport.getVerticalScrollBar().isVisible());
    // The text column is the viewport width less the scroll bar's thickness less 72 pixels of
    // margins.
    EXPECT_FLOAT_EQ (view.page.columnWidth(), (float) (570 - bar - 72));
    EXPECT_EQ (view.page.getWidth(), 570 - bar);
    view.setLanguage ("es");
    // The short Spanish page shows no scroll bar, so the column is 570 less 72, 498 pixels.
    EXPECT_FLOAT_EQ (view.page.columnWidth(), 570.0f - 72.0f);

    // The three buttons are 30 tall at y 12, right-aligned so the close button ends 12 pixels from
    // the right edge at 788.
    EXPECT_EQ (view.closeButton.getBounds(), juce::Rectangle<int> (754, 12, 34, 30));
    EXPECT_EQ (view.esButton.getBounds(), juce::Rectangle<int> (702, 12, 46, 30));
    EXPECT_EQ (view.enButton.getBounds(), juce::Rectangle<int> (652, 12, 46, 30));
    EXPECT_EQ (view.closeButton.getButtonText(), juce::String::fromUTF8 ("\xc3\x97"));

    // A narrow window gives the contents column all of its width.
    editor.setSize (200, 300);
    EXPECT_EQ (view.getBounds(), editor.getLocalBounds());
    // A 200-pixel window is all contents column: the viewport starts at 200 with width 0.
    EXPECT_EQ (view.viewport.getBounds(), juce::Rectangle<int> (200, 0, 0, 300));
    // Even at zero width the page keeps one top per block.
    EXPECT_EQ (view.page.blockTop.size(), view.page.blocks.size());
}

TEST_F (ManualWindow, ContentsEntriesScrollToTheirHeadings)
{
    editor.setSize (800, 700); // all 18 entries fit: the list does not scroll
    auto& view = openManual();
    snapshot (view); // painting places the entries
    ASSERT_EQ (view.tocHit.size(), view.toc.size());
    // Rows are 28 tall; entry 1 begins 8 pixels below entry 0's bottom at 90, and entry 2 follows
    // directly at 126.
    EXPECT_EQ (view.tocHit[0], juce::Rectangle<int> (0, 62, 230, 28));
    EXPECT_EQ (view.tocHit[1], juce::Rectangle<int> (0, 98, 230, 28));
    EXPECT_EQ (view.tocHit[2], juce::Rectangle<int> (0, 126, 230, 28));
    view.viewport.setViewPosition (0, 2000);
    snapshot (view);
    // When the list fits, scrolling the page does not move the entries.
    EXPECT_EQ (view.tocHit[0], juce::Rectangle<int> (0, 62, 230, 28));

    const auto click = [&] (juce::Point<int> p)
    {
        // Calls mouseDown directly with a point in the view's own coordinates and no modifiers.
        view.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                          juce::ModifierKeys(), 1.0f, 0, 0, 0, 0, &view, &view, juce::Time(),
                                          p.toFloat(), juce::Time(), 1, false));
    };

    click (view.tocHit[0].getCentre());
    // The first heading is at 36, and a click puts a heading 24 pixels below the view's top: 36 -
    // 24 = 12.
    EXPECT_EQ (view.viewport.getViewPositionY(), 36 - 24);

    click (view.tocHit[2].getCentre());
    const int third = (int) view.page.blockTop[(size_t) view.toc[2].block];
    EXPECT_EQ (view.viewport.getViewPositionY(), third - 24);
    EXPECT_EQ (view.currentEntry(), 2);

    // Clicks beside the entries do nothing.
    click ({ 400, 300 });
    click ({ 100, 20 });
    EXPECT_EQ (view.viewport.getViewPositionY(), third - 24);
}

TEST_F (ManualWindow, CurrentEntryFollowsWhateverScrolledThePage)
{
    auto& view = openManual();
    const auto topOf = [&] (size_t entry) { return (int) view.page.blockTop[(size_t) view.toc[entry].block]; };
    ASSERT_EQ (view.currentEntry(), 0);

    // The scroll bar, as a drag on it would move it (it tells the viewport
    // asynchronously).
    view.viewport.getVerticalScrollBar().setCurrentRangeStart (topOf (5) - 40);
    runMessages();
    // An entry is current once its heading top is no more than 40 pixels below the view's top; at
    // 41 the entry before it is current.
    EXPECT_EQ (view.currentEntry(), 5);
    view.viewport.getVerticalScrollBar().setCurrentRangeStart (topOf (5) - 41);
    runMessages();
    EXPECT_EQ (view.currentEntry(), 4);

    // Keys.
    const int before = view.viewport.getViewPositionY();
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    // A page step is the view height less 60, keeping 60 pixels of context.
    EXPECT_EQ (view.viewport.getViewPositionY(), before + view.viewport.getViewHeight() - 60);
    int expected = 0;
    for (size_t j = 0; j < view.toc.size(); ++j)
        if (topOf (j) <= view.viewport.getViewPositionY() + 40)
            expected = (int) j;
    EXPECT_EQ (view.currentEntry(), expected);
    // Makes sure the page step passed several headings, so the rule above was really tested.
    EXPECT_GT (expected, 5);

    // The wheel over the contents column scrolls the page.
    view.viewport.setViewPosition (0, 0);
    juce::MouseWheelDetails wheel{};
    // A negative deltaY is a downward wheel, so the page position grows.
    wheel.deltaY = -1.0f;
    const juce::Point<float> overContents (100.0f, 300.0f);
    view.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), overContents,
                                           juce::ModifierKeys(), 1.0f, 0, 0, 0, 0, &view, &view, juce::Time(),
                                           overContents, juce::Time(), 1, false),
                         wheel);
    EXPECT_GT (view.viewport.getViewPositionY(), 0);

    // The painted highlight is the current entry's.
    view.viewport.setViewPosition (0, topOf (3));
    const auto shot = snapshot (view);
    // Looks for an exact accent-coloured pixel within the entry's row, from x 18 to 199.
    const auto accentIn = [&] (int entry)
    {
        const auto r = view.tocHit[(size_t) entry];
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = 18; x < 200; ++x)
                if (shot.getPixelAt (x, y) == view.theme.accent)
                    return true;
        return false;
    };
    EXPECT_TRUE (accentIn (3));
    EXPECT_FALSE (accentIn (0));
    EXPECT_FALSE (accentIn (2));
}

TEST_F (ManualWindow, LongContentsKeepTheCurrentEntryInView)
{
    // 18 entries need 616 pixels, more than the 400 available, so the list must scroll itself to
    // keep the current entry visible.
    editor.setSize (800, 400); // 18 entries need 616 pixels
    auto& view = openManual();
    for (size_t entry = 0; entry < view.toc.size(); ++entry)
    {
        view.viewport.setViewPosition (0, (int) view.page.blockTop[(size_t) view.toc[entry].block]);
        ASSERT_EQ (view.currentEntry(), (int) entry);
        snapshot (view);
        const auto hit = view.tocHit[entry];
        EXPECT_GE (hit.getY(), 0) << entry;
        EXPECT_LE (hit.getBottom(), 400) << entry;
    }
    // At the top the list starts where a short one does.
    view.viewport.setViewPosition (0, 0);
    snapshot (view);
    // Back at the top, the list is not shifted: entry 0 is at 62 as in a list that fits.
    EXPECT_EQ (view.tocHit[0].getY(), 62);
}

TEST_F (ManualWindow, WheelWithNothingToScrollEnds)
{
    // A page shorter than the window, and a sideways wheel on a long page: the
    // viewport has no use for them and hands them back to the view.
    const auto wheelAt = [] (juce::Component& target, juce::Point<float> p, float dx, float dy)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = dx;
        wheel.deltaY = dy;
        target.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                                 juce::ModifierKeys(), 1.0f, 0, 0, 0, 0, &target, &target, juce::Time(),
                                                 p, juce::Time(), 1, false),
                               wheel);
    };
    // Spanish gives a page shorter than the viewport, so there is nothing to scroll vertically.
    locale = "es";
    auto& view = openManual();
    ASSERT_LT (view.page.getHeight(), view.viewport.getHeight());
    // One wheel goes to the view, over the contents, and one to the viewport; the test ends only
    // if handing the unused wheel between them returns instead of looping.
    wheelAt (view, { 100.0f, 300.0f }, 0.0f, -1.0f);          // over the contents
    wheelAt (view.viewport, { 100.0f, 300.0f }, 0.0f, -1.0f); // over the page
    EXPECT_EQ (view.viewport.getViewPositionY(), 0);

    view.setLanguage ("en");
    // The long English page scrolls only vertically, so a sideways wheel has nothing to move
    // either.
    wheelAt (view, { 100.0f, 300.0f }, 1.0f, 0.0f);
    wheelAt (view.viewport, { 100.0f, 300.0f }, 1.0f, 0.0f);
    EXPECT_EQ (view.viewport.getViewPositionX(), 0);
}

TEST_F (ManualWindow, KeysPageTheManualAndEscapeCloses)
{
    auto& view = openManual();
    int closes = 0;
    view.onClose = [&] { ++closes; };
    const int height = view.viewport.getViewHeight();
    // The furthest scroll position: page height less view height.
    const int bottom = view.page.getHeight() - height;

    const struct
    {
        juce::KeyPress key;
        int from;
        // With -1 the key must not be consumed and the position must not change.
        int to; // -1: not consumed
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), 100, 100 + height - 60 },
        { juce::KeyPress (juce::KeyPress::pageDownKey), 100, 100 + height - 60 },
        { juce::KeyPress (juce::KeyPress::pageUpKey), 1000, 1000 - height + 60 },
        { juce::KeyPress (juce::KeyPress::pageUpKey), 100, 0 },
        { juce::KeyPress (juce::KeyPress::pageDownKey), bottom - 10, bottom },
        { juce::KeyPress (juce::KeyPress::downKey), 100, 140 },
        { juce::KeyPress (juce::KeyPress::upKey), 100, 60 },
        { juce::KeyPress (juce::KeyPress::homeKey), 1000, 0 },
        { juce::KeyPress (juce::KeyPress::endKey), 100, bottom },
        { juce::KeyPress ('a'), 100, -1 },
        { juce::KeyPress (juce::KeyPress::pageDownKey, juce::ModifierKeys::shiftModifier, 0), 100, -1 },
        { juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0), 100, -1 },
    };
    for (const auto& c : cases)
    {
        // Each case starts from its own position, so one case's scroll does not affect the next.
        view.viewport.setViewPosition (0, c.from);
        const bool consumed = view.keyPressed (c.key);
        EXPECT_EQ (consumed, c.to >= 0) << c.key.getTextDescription();
        EXPECT_EQ (view.viewport.getViewPositionY(), c.to >= 0 ? c.to : c.from) << c.key.getTextDescription();
    }
    EXPECT_EQ (closes, 0);

    // Escape with a modifier belongs to the host application.
    for (auto mods : { juce::ModifierKeys::commandModifier, juce::ModifierKeys::ctrlModifier,
                       juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
}

TEST_F (ManualWindow, OpensOverTheParentAndClosesAfterTheKeyHandler)
{
    std::vector<bool> shown;
    // Records true on each open and false on each close.
    host.onVisibilityChanged = [&] (bool open) { shown.push_back (open); };
    auto& view = openManual();
    EXPECT_EQ (view.getParentComponent(), &editor);
    EXPECT_TRUE (view.isVisible());
    EXPECT_TRUE (view.getWantsKeyboardFocus());
    auto* first = host.view.get();
    // Already open: the same view stays and the editor still has one child.
    host.open (editor, {}); // already open: nothing
    EXPECT_EQ (host.view.get(), first);
    EXPECT_EQ (editor.getNumChildComponents(), 1);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Escape only posts the close, so the view still exists while its own keyPressed runs; it goes
    // once messages run.
    EXPECT_NE (host.view, nullptr); // still there inside the handler
    runMessages();
    EXPECT_EQ (host.view, nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    EXPECT_EQ (shown, (std::vector<bool>{ true, false }));

    // The x button closes the same way.
    openManual();
    // The close button also posts the close rather than closing at once.
    host.view->closeButton.onClick();
    EXPECT_NE (host.view, nullptr);
    runMessages();
    EXPECT_EQ (host.view, nullptr);
}

TEST_F (ManualWindow, PostedCloseDoesNothingOnceItsViewOrHostIsGone)
{
    // Closed directly and opened again before the posted close ran: the new
    // view stays.
    openManual().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    host.close();
    openManual();
    runMessages();
    EXPECT_NE (host.view, nullptr);

    // The host (with the editor) destroyed before the posted close runs.
    auto other = std::make_unique<ManualHost>();
    other->resources = stand.lookup();
    other->localeLanguage = [] { return juce::String ("es"); };
    juce::Component otherEditor;
    otherEditor.setSize (640, 480);
    other->open (otherEditor, {});
    int changes = 0;
    // Set after opening, so it counts only changes from here on.
    other->onVisibilityChanged = [&] (bool) { ++changes; };
    other->view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Destroying the host removes its view from the editor; the close still queued must then run
    // without touching either or calling back.
    other.reset();
    EXPECT_EQ (otherEditor.getNumChildComponents(), 0);
    runMessages();
    EXPECT_EQ (changes, 0);
}

TEST_F (ManualWindow, PicturesAreDecodedOnceAndMissingNamesRemembered)
{
    stand.addJpeg ("vco.jpg", 320, 200);
    stand.asked.clear();
    // The loader wraps the lookup with a cache; the copy shares it, so neither asks twice for a
    // name either has loaded.
    const auto load = nv::manual::makeImageLoader (stand.lookup());
    const auto copy = load;

    const auto first = load ("vco.jpg");
    EXPECT_EQ (first.getWidth(), 320);
    EXPECT_EQ (first.getHeight(), 200);
    EXPECT_EQ (copy ("vco.jpg").getWidth(), 320);
    EXPECT_FALSE (load ("nothing.jpg").isValid());
    EXPECT_FALSE (copy ("nothing.jpg").isValid());
    EXPECT_EQ (stand.asked["vco.jpg"], 1);
    // Misses are remembered too: two requests for a missing name ask the lookup once.
    EXPECT_EQ (stand.asked["nothing.jpg"], 1);

    // Bytes that are no picture give a null image.
    stand.add ("broken.jpg", "not a jpeg");
    EXPECT_FALSE (load ("broken.jpg").isValid());
    // A loader without resources gives null images.
    EXPECT_FALSE (nv::manual::makeImageLoader (nullptr) ("vco.jpg").isValid());
}

TEST_F (ManualWindow, ThePageShowsTheManualsPictures)
{
    stand.addJpeg ("vco.jpg", 320, 200);
    // Heading, picture, missing picture and paragraph: the missing picture still takes a block,
    // making four.
    stand.add ("en.md", "# Pictures\n\n![The VCOs](img/vco.jpg)\n\n![Missing](img/none.jpg)\n\nAfter.\n");
    auto& view = openManual();
    ASSERT_EQ (view.page.blocks.size(), 4u);
    // A picture block is the image height (200, unscaled since 320 fits the column), 10 pixels,
    // the caption's height and 16 pixels after.
    EXPECT_NEAR (view.page.blockTop[2] - view.page.blockTop[1],
                 200.0f + 10.0f + view.page.layout ("The VCOs", view.page.columnWidth(), {}).getHeight() + 16.0f,
                 1e-3f);
    const auto shot = snapshot (view);
    const int y = (int) view.page.blockTop[1] + 100;
    // 230 for the contents column, 36 for the margin and 160 for half the picture's width put the
    // sample at its middle.
    const auto drawn = shot.getPixelAt (230 + 36 + 160, y);
    EXPECT_NEAR (drawn.getRed(), juce::Colours::orange.getRed(), 6);
    EXPECT_NEAR (drawn.getGreen(), juce::Colours::orange.getGreen(), 6);
    EXPECT_NEAR (drawn.getBlue(), juce::Colours::orange.getBlue(), 6);
}

TEST (ManualResources, EmbeddedManualIsFoundByItsFileName)
{
#if DRV9_HAS_MANUAL_DATA
    // The resource generator renames "en.md" to "en_md": only the file name finds it.
    const auto en = nv::manual::embeddedResource ("en.md");
    ASSERT_NE (en.data, nullptr);
    EXPECT_GT (en.size, 0);
    // Only the original file name finds the resource; the generated name does not.
    EXPECT_EQ (nv::manual::embeddedResource ("en_md").data, nullptr);
    EXPECT_EQ (nv::manual::readManuals (nv::manual::embeddedResource).count ("en"), 1u);
#else
    // Built without the manual's files: nothing is found and nothing fails.
    EXPECT_EQ (nv::manual::embeddedResource ("en.md").data, nullptr);
    // Without the data, a lookup gives a null pointer and reading manuals gives no documents.
    EXPECT_TRUE (nv::manual::readManuals (nv::manual::embeddedResource).empty());
#endif
}

} // namespace

namespace
{

// Every kind of block in one page; DRV9_MANUAL_PNG names a file to write the
// rendered window into, for looking at it.
TEST_F (ManualWindow, RendersEveryKindOfBlock)
{
    stand.addJpeg ("vco.jpg", 900, 300);
    // The text makes 14 blocks: each list item is a block of its own, with the quote at 9, the
    // picture at 10, the table at 11 and the last heading at 12.
    stand.add ("en.md", juce::String::fromUTF8 (
                            "# The VCOs\n\n"
                            "Two oscillators, **VCO A** and **VCO B**, each reach the mixer through an envelope; "
                            "the pitch jack is `vcoa_voct`.\n\n"
                            "## Ranges\n\n"
                            "### Octave switch\n\n"
                            "- **32'** is the lowest range\n"
                            "- `2'` the highest\n"
                            "1. Turn the **TUNE** knob.\n"
                            "2. Listen.\n"
                            "12. A two-digit item with text long enough to wrap onto a second line in this column "
                            "so that the indent shows.\n\n"
                            "> Keep the output low while patching: a loose cable can be loud.\n\n"
                            "![VCO A and B with their envelopes.](img/vco.jpg)\n\n"
                            "| Jack | Normal | Range |\n|---|---|---|\n"
                            "| `vcoa_voct` | keyboard pitch | 1 V per octave |\n"
                            "| **vcoa_fm** | LFO A | \xc2\xb1"
                            "5 V |\n"
                            "| gate |\n\n"
                            "## After the table\n\nThe end.\n"));
    editor.setSize (900, 1000);
    auto& view = openManual();
    const auto shot = snapshot (view);
    // The rendered window is written as a PNG only when the variable names a file; the checks
    // below do not depend on it.
    if (const char* path = std::getenv ("DRV9_MANUAL_PNG"))
    {
        juce::File file (path);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    // Page x coordinates begin after the 230-pixel contents column.
    const int x0 = 230;
    const auto& page = view.page;
    const auto top = [&] (size_t block) { return (int) page.blockTop[block]; };
    ASSERT_EQ (page.blocks.size(), 14u);
    // A pixel matches a colour when each channel is within 3.
    const auto is = [&] (int x, int y, juce::Colour c)
    {
        const auto p = shot.getPixelAt (x0 + x, y);
        return std::abs (p.getRed() - c.getRed()) < 4 && std::abs (p.getGreen() - c.getGreen()) < 4 &&
               std::abs (p.getBlue() - c.getBlue()) < 4;
    };
    const auto background = view.theme.background;
    // The line above "Ranges", in the gap above it.
    EXPECT_FALSE (is (200, top (2) - 14, background));
    EXPECT_TRUE (is (200, top (2) - 10, background));
    // The bullet's dot, beside the middle of the text's lower-case letters.
    const float middle = juce::Font (16.0f).getAscent() - 0.27f * 16.0f;
    EXPECT_TRUE (is (42, top (4) + (int) middle, view.theme.accent));
    // The quote: its bar and its box.
    EXPECT_TRUE (is (37, top (9) + 5, view.theme.accent));
    EXPECT_TRUE (is (45, top (9) + 3, view.theme.surface));
    // The picture, scaled to the column, and its frame.
    const float P = page.columnWidth();
    // The 900 by 300 picture is scaled to the column width P, so its height is 300 * P / 900.
    const int hi = (int) (300.0f * P / 900.0f);
    EXPECT_NEAR (shot.getPixelAt (x0 + 36 + (int) P / 2, top (10) + hi / 2).getRed(), 255, 6);
    // The table's header row is filled, its data rows are not.
    EXPECT_TRUE (is ((int) P, top (11) + 3, view.theme.surface));
    // The header row's height comes from the page's own row-height routine, so the check lands 3
    // pixels inside the first data row.
    const float header = page.rowHeight (page.blocks[11].rows[0], page.columnWidths (page.blocks[11].rows, P), true);
    EXPECT_TRUE (is ((int) P, top (11) + (int) header + 3, background));
    // Under the table its last row line alone separates it from the next heading 2.
    EXPECT_FALSE (is (200, top (12) - 17, background));
    EXPECT_TRUE (is (200, top (12) - 14, background));
}

} // namespace
