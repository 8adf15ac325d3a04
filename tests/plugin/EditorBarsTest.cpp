// The editor's bars, headless: preset stepping and the preset menu, the preset
// text, the save dialog's name rules and messages, the status bar's MIDI light.

#include "PresetTestSupport.h"
#include "UiTestSupport.h"
#include "processor/Preset9.h"
#include "ui/shell/FolderOpener9.h"
#include "ui/shell/FontFallback9.h"
#include "ui/shell/LowerBar9.h"
#include "ui/shell/TopBar9.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{

// Caps the size of any file this process writes, as a full disk would (a
// read-only folder does not stop root, who runs the tests in containers).
struct FileSizeCap
{
    // Lowers only the soft file-size limit and leaves the hard limit as it was, so the destructor
    // can raise it back to the copy saved in `previous`.
    explicit FileSizeCap (rlim_t bytes)
    {
        // The handler is set before the limit takes effect. Under POSIX, a write past RLIMIT_FSIZE
        // raises SIGXFSZ, whose default action ends the process. With the signal ignored, the
        // write fails with an error instead, and the save code under test has to deal with that
        // failure.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        // All the current limits are copied, so the limit set below differs from the old one only
        // in rlim_cur.
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    // The limit is restored before the handler, so no write can raise an unhandled SIGXFSZ between
    // the two steps.
    ~FileSizeCap()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

// Each test gets the processor that makeProcessor builds over the temporary preset folder, plus a
// top bar bound to it. Every dialog the bar would open is captured in `shown`, and the tests
// answer those dialogs by calling their stored completions.
class TopBar9Test : public TempPresetFolder
{
protected:
    void SetUp() override
    {
        TempPresetFolder::SetUp();
        auto& p = makeProcessor();
        bar = std::make_unique<nv::TopBar9> (p);
        // The layout test works out its expected positions from this width and height, so the two
        // must change together.
        bar->setSize (1527, 46);
        // Routes the processor's preset-changed notice to refresh, so the preset text follows
        // loads made directly on the processor as well as those made through the bar.
        p.setUiCallback (DRV9Processor::UiNotice::presetChanged, [this] { bar->refresh(); });
        // Dialogs are recorded instead of shown; the test answers them.
        bar->presentDialog = [this] (const nv::TopBar9::Dialog& d, nv::TopBar9::DialogDone done) {
            // Dialogs are kept in the order they were opened. The tests read the count and the
            // index to tell how many steps a save flow took.
            shown.push_back ({ d, std::move (done) });
        };
    }

    // The callback is cleared before the bar is destroyed, because the lambda calls refresh
    // through `bar`, and a late notice would otherwise reach a bar that no longer exists.
    void TearDown() override
    {
        processor->setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr);
        bar.reset();
        TempPresetFolder::TearDown();
    }

    // Pairs what a dialog asked with the callback that answers it. Calling the callback is the
    // same as the user pressing a button.
    struct Shown
    {
        nv::TopBar9::Dialog dialog;
        nv::TopBar9::DialogDone done;
    };

    // Presses SAVE, types `name` and presses Save.
    void typeAndSave (const juce::String& name)
    {
        bar->saveButton.onClick();
        // A failed ASSERT here returns only from this helper, not from the test. The callers
        // therefore check `shown.size()` again afterwards.
        ASSERT_FALSE (shown.empty());
        ASSERT_TRUE (shown.back().dialog.askName);
        // Result 1 stands for the confirming button (Save, Replace or OK) and 0 for Cancel or
        // Escape, as the tests use them throughout.
        answer (1, name);
    }

    // Answers the last dialog; a name dialog keeps the text it opened with.
    void answer (int result)
    {
        // The completion is copied before it is called. Answering may open a new dialog, whose
        // push_back can reallocate `shown` and move the stored function while it is still running.
        auto done = shown.back().done;
        // The re-opened name dialog carries the text that was typed before, so answering it
        // unchanged submits that same text again.
        done (result, shown.back().dialog.askName ? shown.back().dialog.name : juce::String());
    }

    void answer (int result, const juce::String& typed)
    {
        auto done = shown.back().done;
        done (result, typed);
    }

    // Lists only the files directly inside the preset folder, not those in subfolders. The save
    // tests count these files to see what a save wrote.
    juce::Array<juce::File> presetFiles() const { return folder.findChildFiles (juce::File::findFiles, false); }

    std::unique_ptr<nv::TopBar9> bar;
    std::vector<Shown> shown;
};

// The bar's arrows step through the preset list and wrap at both ends. The list starts with 29
// factory entries, numbered 0 to 28.
TEST_F (TopBar9Test, ArrowsWrapAroundTheList)
{
    auto& p = *processor;
    ASSERT_EQ (p.presetList()->size(), 29u);
    struct Row
    {
        int from;
        int direction;
        int expected;
    };
    // Each row gives a start index, a step and the expected result. For example, 0 stepped back
    // gives 28, and 28 stepped forward gives 0.
    const Row rows[] = { { 0, -1, 28 }, { 0, 1, 1 }, { 28, 1, 0 }, { 28, -1, 27 }, { 14, 1, 15 } };
    for (const auto& r : rows)
    {
        p.loadPreset (r.from);
        (r.direction < 0 ? bar->prevButton : bar->nextButton).onClick();
        EXPECT_EQ (p.getCurrentProgram(), r.expected) << r.from << " " << r.direction;
        // Checking the name as well as the index shows that the arrow loaded that entry, not just
        // moved the index.
        EXPECT_EQ (p.getCurrentPresetName(), (*p.presetList())[(size_t) r.expected].name);
    }

    // Two user presets, the last one current, then the files go and the list
    // shrinks back to 29: the arrows still land on real presets.
    writeFile ("a.json", R"({"name": "A"})");
    // The two user presets follow the 29 factory entries. The assertion below confirms that "B"
    // lands at index 30.
    writeFile ("b.json", R"({"name": "B"})");
    p.rescanUserPresets();
    p.loadPreset (30);
    ASSERT_EQ (p.getCurrentPresetName(), "B");
    folder.getChildFile ("a.json").deleteFile();
    folder.getChildFile ("b.json").deleteFile();
    // After the rescan the list is back to 29 entries, but the current index is still 30, which is
    // past the end of the list.
    p.rescanUserPresets();
    ASSERT_EQ (p.presetList()->size(), 29u);
    ASSERT_EQ (p.getCurrentProgram(), 30);
    // The stale index is stepped to 31 and then reduced modulo 29, landing on 2. It is not clamped
    // to the first or last entry.
    bar->nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 2); // (31 mod 29)
    p.loadPreset (0);
    bar->prevButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 28);
    bar->nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 0);
    bar->nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 1);

    // An empty list: the arrows do nothing.
    p.replacePresets ({});
    // With no presets at all, neither arrow may step. Reducing modulo a size of 0 would be
    // undefined, and the index stays 1.
    bar->nextButton.onClick();
    bar->prevButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 1);
}

// The button shows the category, three spaces, then the name. The category is shown only while the
// current name equals the name of the list entry at the current index.
TEST_F (TopBar9Test, PresetTextShowsTheCategoryOnlyWhileTheNameMatches)
{
    auto& p = *processor;
    p.loadPreset (3);
    EXPECT_EQ (bar->presetButton.getButtonText(), "DRONE   Swarm");
    p.loadPreset (17);
    EXPECT_EQ (bar->presetButton.getButtonText(), "SEQUENCE   Berlin Five");
    // Random renames the patch but keeps index 17. The name no longer matches entry 17, so the
    // category is dropped from the text.
    bar->randomButton.onClick();
    EXPECT_EQ (bar->presetButton.getButtonText(), "Random");
    EXPECT_EQ (p.getCurrentProgram(), 17);
    // Menu item 10000 applies Init without moving the index, so the text is the bare "Init".
    bar->presetMenuResult (10000);
    EXPECT_EQ (bar->presetButton.getButtonText(), "Init");
    // Loading entry 0 gives the factory Init with its category, because the name and the entry now
    // match.
    p.loadPreset (0);
    EXPECT_EQ (bar->presetButton.getButtonText(), "INIT   Init");
}

// "Init" in the menu is the factory preset "Init", not the table defaults.
TEST_F (TopBar9Test, InitAppliesTheFactoryInit)
{
    // The menu's Init must give the same values as loading factory entry 0, and must not reset
    // parameters to their table defaults.
    auto& p = *processor;
    p.loadPreset (17);
    // Both values are moved away from Init first, so the checks below prove that the menu item
    // overwrote them.
    p.setValue (nv::master, 0.2f);
    p.setValue (nv::mix_vol4, 0.9f);
    bar->presetMenuResult (10000);
    EXPECT_NEAR (plain ("master"), 0.664f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol1"), 0.6f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol2"), 0.6f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol4"), 0.0f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol5"), 0.0f, 1.0e-4f);
    // An empty cable list in the snapshot shows that Init also clears every cable.
    EXPECT_TRUE (p.currentAsPreset ("", "").cables.empty());
    // Only the values and the name change; the program index stays where it was.
    EXPECT_EQ (p.getCurrentProgram(), 17);
    EXPECT_EQ (p.getCurrentPresetName(), "Init");

    // The same values as loading the factory preset itself.
    const auto viaMenu = p.currentAsPreset ("", "");
    p.loadPreset (0);
    const auto viaPreset = p.currentAsPreset ("", "");
    // Every panel row is compared, not a sample, so any parameter Init left untouched would show
    // up here.
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_FLOAT_EQ (viaMenu.panel[row], viaPreset.panel[row]) << nv::panelParam9 (row).id;
}

TEST_F (TopBar9Test, PresetMenuGroupsByCategoryInOrderOfFirstAppearance)
{
    auto& p = *processor;
    auto entry = [] (const char* name, const char* category)
    {
        DRV9Processor::PresetEntry e;
        e.name = name;
        e.category = category;
        e.isFactory = true;
        return e;
    };
    // Entries with an empty category are grouped as "Other". Groups appear in the order their
    // first entry appears: Drones at index 0, Other at 1, User at 3.
    p.replacePresets ({ entry ("Low", "Drones"), entry ("Loose", ""), entry ("High", "Drones"), entry ("Mine", "User"),
                        entry ("Stray", "") });
    // Index 2 is "High". Its item is the one expected to carry the tick.
    p.setProgramIndex (2);

    juce::StringArray top;
    std::vector<juce::StringArray> subs;
    const auto menu = bar->presetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Only items with a nonzero ID get " #ID" added. Category headers have ID 0, so they print
        // bare.
        top.add (item.isSeparator ? "---" : item.text + (item.itemID != 0 ? " #" + juce::String (item.itemID) : ""));
        if (item.subMenu != nullptr)
        {
            juce::StringArray names;
            for (juce::PopupMenu::MenuItemIterator s (*item.subMenu); s.next();)
                names.add (s.getItem().text + " #" + juce::String (s.getItem().itemID) +
                           (s.getItem().isTicked ? " ticked" : ""));
            subs.push_back (names);
        }
    }
    // The two fixed items come after a separator and have IDs above any preset ID, so the two
    // ranges cannot collide.
    EXPECT_EQ (top, juce::StringArray (
                        { "Drones", "Other", "User", "---", "Init #10000", "Show user presets folder #10001" }));
    ASSERT_EQ (subs.size(), 3u);
    // A preset's item ID is its list index plus 1: Low is index 0 and gets #1, High is index 2 and
    // gets #3. This keeps 0 free to mean "dismissed".
    EXPECT_EQ (subs[0], juce::StringArray ({ "Low #1", "High #3 ticked" }));
    EXPECT_EQ (subs[1], juce::StringArray ({ "Loose #2", "Stray #5" }));
    EXPECT_EQ (subs[2], juce::StringArray ({ "Mine #4" }));
}

TEST_F (TopBar9Test, PresetMenuResultsLoadTheChosenPreset)
{
    auto& p = *processor;
    // ID 8 maps back to index 7.
    bar->presetMenuResult (8);
    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_EQ (bar->presetButton.getButtonText(), "AMBIENT   Shimmer Garden");
    // Both an ID of 0 and an ID with no matching entry leave the current preset as it was.
    bar->presetMenuResult (0);   // dismissed
    bar->presetMenuResult (500); // no such preset
    EXPECT_EQ (p.getCurrentProgram(), 7);
}

// Tab 0 is synth and tab 1 is settings. The two toggles are exclusive, and onTab hears each switch
// in order.
TEST_F (TopBar9Test, TabsToggleTheirButtonsAndTellTheEditor)
{
    std::vector<int> told;
    // The vector is captured by reference, so the callback must not outlive this test.
    bar->onTab = [&] (int t) { told.push_back (t); };
    EXPECT_TRUE (bar->synthButton.getToggleState());
    EXPECT_FALSE (bar->settingsButton.getToggleState());
    bar->settingsButton.onClick();
    EXPECT_EQ (bar->tab, 1);
    EXPECT_FALSE (bar->synthButton.getToggleState());
    EXPECT_TRUE (bar->settingsButton.getToggleState());
    bar->synthButton.onClick();
    EXPECT_EQ (bar->tab, 0);
    EXPECT_EQ (told, (std::vector<int>{ 1, 0 }));
}

TEST_F (TopBar9Test, ButtonsSitWhereTheLayoutSays)
{
    bar->resized();
    struct Row
    {
        juce::TextButton* button;
        int x, width;
    };
    // Integer division gives c = 763. The centred group then runs prev 513–541, preset 543–873,
    // next 875–903, save 909–963 and random 967–1041. The right group ends with manual at
    // 1427–1509.
    const int c = 1527 / 2;
    // Every button is 26 high at y 10, leaving 10 pixels above and below in the 46-high bar. The
    // gaps are 2 pixels around the preset text and 4 or 6 pixels between the other buttons.
    const Row rows[] = { { &bar->prevButton, c - 250, 28 },        { &bar->presetButton, c - 220, 330 },
                         { &bar->nextButton, c + 112, 28 },        { &bar->saveButton, c + 146, 54 },
                         { &bar->randomButton, c + 204, 74 },      { &bar->manualButton, 1527 - 100, 82 },
                         { &bar->settingsButton, 1427 - 106, 96 }, { &bar->synthButton, 1321 - 76, 72 } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.button->getBounds(), juce::Rectangle<int> (r.x, 10, r.width, 26)) << r.button->getButtonText();
        EXPECT_TRUE (r.button->isVisible());
    }
    EXPECT_EQ (bar->randomButton.getTooltip(),
               "Random patch: new drone chords, characters and effects (keeps cables and mixer)");
    // Every laid-out button must have a tooltip, not only the random button checked above.
    for (const auto& r : rows)
        EXPECT_TRUE (r.button->getTooltip().isNotEmpty()) << r.button->getButtonText();
}

// The save dialog's rules, one typed name after another.
TEST_F (TopBar9Test, SaveDialogNameTable)
{
    auto& p = *processor;
    // The name field opens pre-filled with the current preset's name. Cancelling it at once writes
    // no file.
    bar->saveButton.onClick();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].dialog.message,
               "The preset keeps the panel, the cables, the keyboard sequence and the settings.");
    EXPECT_EQ (shown[0].dialog.confirm, "Save");
    EXPECT_EQ (shown[0].dialog.name, "Init");
    answer (0);
    EXPECT_TRUE (presetFiles().isEmpty());

    struct Refused
    {
        juce::String typed;
        const char* says;
    };
    // Names that are empty after trimming, names that leave no usable file name, and names over 64
    // characters are refused. The value 65 is the first length over the limit.
    const Refused refused[] = {
        { "", "Type a name" },
        { "   ", "Type a name" },
        { "???", "cannot name a preset file" },
        { "..", "cannot name a preset file" },
        { " / ", "cannot name a preset file" },
        { juce::String::repeatedString ("x", 300), "at most 64 characters" },
        { juce::String::repeatedString ("y", 65), "at most 64 characters" },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE ("typed \"" + r.typed + "\"");
        shown.clear();
        typeAndSave (r.typed);
        // A refused name opens exactly one message after the name dialog. It writes no file and
        // adds no list entry.
        ASSERT_EQ (shown.size(), 2u);
        EXPECT_TRUE (shown[1].dialog.message.contains (r.says)) << shown[1].dialog.message;
        EXPECT_TRUE (presetFiles().isEmpty());
        EXPECT_EQ (p.presetList()->size(), 29u);
        // OK goes back to the name as typed.
        answer (1);
        // Confirming the message re-opens the name field with the refused text, so the user can
        // edit it. Cancelling that field ends the save.
        ASSERT_EQ (shown.size(), 3u);
        EXPECT_EQ (shown[2].dialog.name, r.typed);
        answer (0);
    }

    // A fresh name of 64 four-byte characters is cut to fit the file system
    // (said first) and saved whole inside the file.
    const juce::String longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 64);
    // Sixty-four characters is within the limit, but 64 four-byte characters make 256 bytes, which
    // is past the 255 bytes a file name may hold once ".json" is added.
    ASSERT_EQ (longName.length(), 64);
    shown.clear();
    p.setValue (nv::d2_tune4, 0.8125f);
    typeAndSave (longName);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (shown[1].dialog.message.endsWith ("the name is too long for a file name and is cut short.")) << shown[1].dialog.message;
    // Save on that notice writes the file with no further dialog.
    answer (1); // Save
    EXPECT_EQ (shown.size(), 2u);
    ASSERT_EQ (presetFiles().size(), 1);
    // The file name is cut to fit, while the name stored inside the file and in the list is the
    // full one.
    EXPECT_LE (presetFiles()[0].getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_EQ (p.getCurrentPresetName(), longName);
    EXPECT_EQ ((*p.presetList())[(size_t) p.getCurrentProgram()].name, longName);

    // "ab", then "a/b", which maps to the same file: asked first.
    shown.clear();
    p.setValue (nv::d2_tune4, 0.25f);
    // A fresh plain name is saved at once, without any notice.
    typeAndSave ("ab");
    const auto ab = folder.getChildFile ("ab.json");
    ASSERT_TRUE (ab.existsAsFile());
    const auto abText = ab.loadFileAsString();
    p.setValue (nv::d2_tune4, 0.5f);
    shown.clear();
    // "a/b" maps to the existing ab.json. The replace question is the only dialog shown; no
    // separate notice about the dropped "/" appears.
    typeAndSave ("a/b");
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (shown[1].dialog.message.contains ("\"ab\"")) << shown[1].dialog.message;
    EXPECT_EQ (shown[1].dialog.confirm, "Replace");
    // Declining the replace leaves the earlier file byte for byte and goes back to the name field.
    answer (0); // keep it: back to the name
    EXPECT_EQ (ab.loadFileAsString(), abText);
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (shown[2].dialog.name, "a/b");
    // Submitting the same name again asks the same question, so Replace (the next answer) is what
    // finally writes the file.
    answer (1);
    ASSERT_EQ (shown.size(), 4u);
    answer (1); // Replace
    // ab.json now holds the name "a/b". There are 2 files: the cut long name and ab.json.
    EXPECT_EQ (nv::presetFromJson9 (juce::JSON::parse (ab)).name, "a/b");
    EXPECT_EQ (presetFiles().size(), 2);

    // An existing name: asked, replaced, and the one entry is current.
    p.setValue (nv::d2_tune4, 0.75f);
    shown.clear();
    // The list size of 31 is 29 factory entries plus 2 user entries. Replacing reuses the entry
    // for ab.json and does not add a third.
    typeAndSave ("ab");
    ASSERT_EQ (shown.size(), 2u);
    answer (1);
    EXPECT_EQ (presetFiles().size(), 2);
    EXPECT_EQ (p.presetList()->size(), 31u);
    const int current = p.getCurrentProgram();
    ASSERT_GE (current, 29);
    EXPECT_EQ ((*p.presetList())[(size_t) current].file, ab);
    EXPECT_EQ (bar->presetButton.getButtonText(), "USER   ab");

    // The saved preset reads back equal.
    const auto saved = p.currentAsPreset ("", "");
    // Loading another preset and then coming back reads the user preset again, so the comparison
    // below tests the saved copy, not values still held in memory.
    p.loadPreset (5);
    p.loadPreset (current);
    const auto back = p.currentAsPreset ("", "");
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_FLOAT_EQ (back.panel[row], saved.panel[row]) << nv::panelParam9 (row).id;
    EXPECT_EQ (back.settings, saved.settings);
    // The value 0.75 comes from the last save, which proves that the replace wrote the newest
    // values.
    EXPECT_FLOAT_EQ (plain ("d2_tune4"), 0.75f);

    // The pre-filled "Random", saved twice: the second time asks.
    bar->randomButton.onClick();
    shown.clear();
    // Random pre-fills the name field with "Random". The first save finds no file of that name and
    // writes it without asking.
    typeAndSave ("Random");
    EXPECT_EQ (shown.size(), 1u);
    bar->randomButton.onClick();
    shown.clear();
    // The second save finds Random.json, so it asks first. Cancelling leaves the first file in
    // place.
    typeAndSave ("Random");
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (shown[1].dialog.message.contains ("Replace it")) << shown[1].dialog.message;
    answer (0);
}

TEST_F (TopBar9Test, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    auto& p = *processor;
    p.setValue (nv::d1_tune1, 0.25f);
    // The good file must exceed the 1000-byte cap set below, so that writing it again cannot fit.
    typeAndSave ("Keep");
    const auto file = folder.getChildFile ("Keep.json");
    const auto good = file.loadFileAsString();
    ASSERT_GT (good.length(), 2000);

    // Another preset is loaded so that, after the failed save, both the index and the text can be
    // seen to remain on it.
    p.loadPreset (5);
    shown.clear();
    {
        // The cap lasts only for this block, so reading the file back below is not limited.
        const FileSizeCap full (1000);
        typeAndSave ("Keep");
        ASSERT_EQ (shown.size(), 2u);
        answer (1); // Replace
    }
    // After the name dialog and the replace question, the third dialog reports the failure and
    // names the folder.
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_TRUE (shown[2].dialog.message.contains ("could not be saved")) << shown[2].dialog.message;
    EXPECT_TRUE (shown[2].dialog.message.contains (folder.getFullPathName()));
    // The earlier file must survive whole. Any in-place write of the larger preset would have been
    // cut short at 1000 bytes.
    EXPECT_EQ (file.loadFileAsString(), good);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (bar->presetButton.getButtonText(), "DRONE   Microtonal Fog");

    // A folder that cannot be made at all (its parent is a file).
    writeFile ("plain", "x");
    // "plain" is a file, so the folder "plain/Presets" cannot be created. This bar has its own
    // dialog capture and no preset-changed callback.
    DRV9Processor elsewhere (folder.getChildFile ("plain/Presets"));
    nv::TopBar9 other (elsewhere);
    std::vector<juce::String> texts;
    nv::TopBar9::DialogDone last;
    // `last` is replaced by each new dialog's callback, so calling it answers the most recent
    // dialog.
    other.presentDialog = [&] (const nv::TopBar9::Dialog& d, nv::TopBar9::DialogDone done)
    {
        texts.push_back (d.message);
        last = std::move (done);
    };
    other.saveButton.onClick();
    // This answers the name dialog. The write then fails and opens the second dialog.
    last (1, "Anything");
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_TRUE (texts[1].contains ("could not be saved")) << texts[1];
}

// A name whose characters a file name cannot hold: the save says which file
// it will write before writing it; Cancel goes back to the name.
TEST_F (TopBar9Test, ANameChangedForItsFileIsToldBeforeSaving)
{
    auto& p = *processor;
    struct Row
    {
        juce::String typed;
        juce::String file;
        juce::String says;
    };
    // Sixty four-byte characters (240 bytes) leave fifty in the file name (200 bytes).
    const auto moon = juce::String::fromUTF8 ("\xF0\x9F\x8C\x91");
    // "/" and the characters "?" and ":" are dropped, leaving the spaces around them. For length,
    // the file name keeps whole characters up to 200 bytes: 50 moons fit, and after "A" only 49 do
    // (1 + 196 = 197 bytes).
    const Row rows[] = {
        { "Drones/Night", "DronesNight.json", "file names cannot hold \"/\"." },
        { "Why? Because: drones", "Why Because drones.json", "file names cannot hold \"?\" or \":\"." },
        { juce::String::repeatedString (moon, 60), juce::String::repeatedString (moon, 50) + ".json",
          "the name is too long for a file name and is cut short." },
        { "A/" + juce::String::repeatedString (moon, 60), "A" + juce::String::repeatedString (moon, 49) + ".json",
          "file names cannot hold \"/\"; the name is too long for a file name and is cut short." },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.typed);
        shown.clear();
        typeAndSave (r.typed);
        ASSERT_EQ (shown.size(), 2u);
        // The notice quotes the typed name and the file name, then gives the reasons joined by ";
        // ", with the dropped characters before the cutting.
        EXPECT_EQ (shown[1].dialog.message, "\"" + r.typed + "\" will be saved in the file \"" + r.file + "\": " + r.says);
        EXPECT_EQ (shown[1].dialog.confirm, "Save");
        // The notice is a plain message without a name field, so its answer carries no text.
        EXPECT_FALSE (shown[1].dialog.askName);
        EXPECT_TRUE (presetFiles().isEmpty());
        answer (0); // back to the name, as typed
        ASSERT_EQ (shown.size(), 3u);
        EXPECT_TRUE (shown[2].dialog.askName);
        EXPECT_EQ (shown[2].dialog.name, r.typed);
        // Submitting the same name again shows the notice again; Save on it then writes the file
        // with no further dialog.
        answer (1);
        ASSERT_EQ (shown.size(), 4u);
        answer (1); // Save
        EXPECT_EQ (shown.size(), 4u);
        const auto file = folder.getChildFile (r.file);
        ASSERT_TRUE (file.existsAsFile());
        // The stored name is the name as typed, not the changed file name.
        EXPECT_EQ (nv::presetFromJson9 (nv::parseJson9 (file.loadFileAsString())).name, r.typed);
        EXPECT_EQ (p.getCurrentPresetName(), r.typed);
        // The file is removed and the list rescanned, so the next row starts from an empty folder
        // and is not asked to replace.
        file.deleteFile();
        p.rescanUserPresets();
    }
    // A name the file takes as it is: no word, saved at once.
    shown.clear();
    // A name the file system takes unchanged gets no notice and is written at once.
    typeAndSave ("Night Drones");
    EXPECT_EQ (shown.size(), 1u);
    EXPECT_TRUE (folder.getChildFile ("Night Drones.json").existsAsFile());
}

// Escape (or Cancel) on a message about the name goes back to the name, as
// on the question before replacing.
TEST_F (TopBar9Test, EscapeOnANameMessageGoesBackToTheName)
{
    // There is one name for each kind of refusal: empty, no usable file name, and too long.
    const juce::String names[] = { "", "???", juce::String::repeatedString ("y", 65) };
    for (const auto& typed : names)
    {
        SCOPED_TRACE ("typed \"" + typed + "\"");
        shown.clear();
        typeAndSave (typed);
        ASSERT_EQ (shown.size(), 2u);
        ASSERT_FALSE (shown[1].dialog.askName);
        // Escape on the message behaves like its OK: the name field comes back with the text.
        answer (0); // Escape
        ASSERT_EQ (shown.size(), 3u);
        EXPECT_TRUE (shown[2].dialog.askName);
        EXPECT_EQ (shown[2].dialog.name, typed);
        // Escape on the name field ends the flow with no further dialog.
        answer (0); // Escape on the name ends the save
        EXPECT_EQ (shown.size(), 3u);
    }
    EXPECT_TRUE (presetFiles().isEmpty());
}

// The factory "Init" is in the preset menu once: the "Init" item.
TEST_F (TopBar9Test, PresetMenuHoldsInitOnce)
{
    // Entry 0 is the factory Init. It must appear only as the fixed item, never inside a category
    // submenu.
    ASSERT_EQ ((*processor->presetList())[0].name, "Init");
    int inits = 0;
    juce::StringArray categories;
    const auto menu = bar->presetMenu();
    // The second argument makes the iterator walk into submenus too, so the count covers the whole
    // menu.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        inits += it.getItem().text == "Init" ? 1 : 0;
    // This walk stays at the top level, where the category headers are.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            categories.add (it.getItem().text);
    EXPECT_EQ (inits, 1);
    EXPECT_FALSE (categories.contains ("Init", true)) << categories.joinIntoString (", ");
    EXPECT_GE (categories.size(), 4);
    // The item loads it.
    processor->loadPreset (17);
    // Item 10000 applies Init even while another preset is current.
    bar->presetMenuResult (10000);
    EXPECT_EQ (processor->getCurrentPresetName(), "Init");
}

// "Show user presets folder" where nothing can show it: a message with the
// folder's path, to copy.
TEST_F (TopBar9Test, AFolderNothingCanShowIsToldWithItsPath)
{
    std::vector<juce::File> asked;
    bool opens = false;
    // The stub answers synchronously with whatever `opens` holds at the time of the call.
    bar->openFolder = [&] (const juce::File& f, std::function<void (bool)> done)
    {
        asked.push_back (f);
        done (opens);
    };
    // This folder does not exist yet; the check below shows that the menu item creates it before
    // asking the opener.
    const auto presets = folder.getChildFile ("made on demand");
    DRV9Processor other (presets);
    nv::TopBar9 otherBar (other);
    // The copied functions still capture the fixture and the locals by reference, so the dialogs
    // land in `shown`.
    otherBar.openFolder = bar->openFolder;
    otherBar.presentDialog = bar->presentDialog;
    // Item 10001 asks the opener for the user folder.
    otherBar.presetMenuResult (10001);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], presets);
    // The folder was made before it was passed to the opener.
    EXPECT_TRUE (presets.isDirectory());
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].dialog.title, "User presets");
    EXPECT_EQ (shown[0].dialog.message, "No file manager could show the folder. The user presets are in:");
    EXPECT_EQ (shown[0].dialog.path, presets.getFullPathName());
    EXPECT_EQ (shown[0].dialog.confirm, "OK");
    EXPECT_FALSE (shown[0].dialog.askName);

    // Shown: nothing more to say.
    opens = true;
    // When the opener succeeds, nothing is shown: the dialog count stays at 1.
    otherBar.presetMenuResult (10001);
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_EQ (shown.size(), 1u);
}

// The opener behind it: xdg-open where PATH has it, its exit status as the answer.
TEST_F (TopBar9Test, FolderOpenerAnswersWhatXdgOpenDid)
{
    const auto bin = folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto other = folder.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    // The search path holds an empty folder, a relative entry, and the folder the scripts go into.
    const auto searchPath = other.getFullPathName() + ":relative/dir:" + bin.getFullPathName();
    // An empty File means that no program of that name was found.
    EXPECT_EQ (nv::findProgram9 ("xdg-open", searchPath), juce::File());

    nv::FolderOpener9 opener;
    std::vector<bool> answers;
    auto record = [&] (bool opened) { answers.push_back (opened); };
    // No xdg-open at all: "no" at once.
    opener.open (folder, record, searchPath);
    // With nothing to run, the answer comes back before open returns, without needing the message
    // loop.
    EXPECT_EQ (answers, std::vector<bool> ({ false }));

    struct Row
    {
        const char* script;
        bool opened;
    };
    // Exit statuses 3 and 4 both answer no. The last script exits 0 only when its first argument
    // is a directory, so a yes also shows that the folder's path was passed first.
    const Row rows[] = {
        { "#!/bin/sh\nexit 3\n", false }, // xdg-open: "a required tool could not be found"
        { "#!/bin/sh\nexit 4\n", false }, // "the action failed"
        { "#!/bin/sh\n[ -d \"$1\" ] || exit 2\nexit 0\n", true },
    };
    const auto script = bin.getChildFile ("xdg-open");
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.script);
        // The script is rewritten for each row with "\n" line endings and then made executable.
        ASSERT_TRUE (script.replaceWithText (r.script, false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
        EXPECT_EQ (nv::findProgram9 ("xdg-open", searchPath), script);
        answers.clear();
        opener.open (folder, record, searchPath);
        // Here the answer comes back through the message loop, so the loop is polled in steps of
        // 50 ms, up to 100 times (5 s), until it arrives.
        for (int i = 0; i < 100 && answers.empty(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (answers, std::vector<bool> ({ r.opened }));
    }
}

// Names in scripts the interface font lacks (Chinese, Japanese) are drawn
// with an installed font that has them, not as empty boxes.
TEST_F (TopBar9Test, NamesInChineseAndJapaneseAreDrawnNotBoxed)
{
    const juce::Font base (12.0f, juce::Font::bold);
    // When the base font covers every character, including accented Latin, fontForText9 returns it
    // unchanged.
    EXPECT_EQ (nv::fontForText9 (base, "Berlin Five"), base);
    EXPECT_EQ (nv::fontForText9 (base, juce::String::fromUTF8 ("Fl\xc3\xbcstern \xc3\xa0 l'\xc3\xa9t\xc3\xa9")), base);
    const auto rain = juce::String::fromUTF8 ("\xe9\x9b\xa8"), sound = juce::String::fromUTF8 ("\xe9\x9f\xb3"),
               hiragana = juce::String::fromUTF8 ("\xe3\x81\xae");
    // Without an installed fallback family there is nothing to choose, so the rest of the test is
    // skipped.
    if (nv::fallbackFamilies9().isEmpty())
        GTEST_SKIP() << "no font for Chinese and Japanese is installed (tools/deps.sh installs fonts-droid-fallback)";
    EXPECT_FALSE (nv::fontCovers9 (base, rain)) << "the interface font lacks it";
    for (const auto& text : { rain, sound + hiragana + rain, "Drone " + rain })
    {
        // For text containing uncovered characters, the font returned is a different family that
        // covers the whole string, at the same height as the base font.
        const auto font = nv::fontForText9 (base, text);
        EXPECT_NE (font.getTypefaceName(), base.getTypefaceName()) << text;
        EXPECT_TRUE (nv::fontCovers9 (font, text)) << text;
        EXPECT_FLOAT_EQ (font.getHeight(), base.getHeight());
    }

    // The preset button: two different characters draw two different
    // pictures (empty boxes would be the same).
    auto drawn = [this] (const juce::String& name)
    {
        // The button is painted into a fresh black RGB image of its own size, so two paintings can
        // be compared pixel by pixel.
        bar->presetButton.setButtonText (name);
        bar->presetButton.setSize (330, 26);
        juce::Image image (juce::Image::RGB, 330, 26, true);
        juce::Graphics g (image);
        bar->presetButton.paintEntireComponent (g, false);
        return image;
    };
    const auto one = drawn (rain + rain), other = drawn (sound + hiragana);
    {
        // The mixed-text picture is written next to the test binary for inspection. Nothing below
        // reads it.
        const auto file =
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("preset_name_cjk.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (drawn ("Drone " + sound + hiragana + rain), out);
    }
    // `differ` counts pixels where the two names' pictures differ clearly. `ink` counts bright
    // pixels in the first picture, showing that something was drawn at all.
    int differ = 0, ink = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 330; ++x)
        {
            differ += uitest::colourDistance (one.getPixelAt (x, y), other.getPixelAt (x, y)) > 60 ? 1 : 0;
            ink += one.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        }
    // More than 20 bright pixels means that text was drawn, not an empty image.
    EXPECT_GT (ink, 20);
    EXPECT_GT (differ, 20);
    // Latin letters beside them keep the interface font's shapes.
    const auto mixedFont = nv::fontForText9 (base, "Dr" + rain);
    auto letters = [&mixedFont] (const juce::String& text)
    {
        juce::Image image (juce::Image::RGB, 60, 20, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (mixedFont);
        g.drawSingleLineText (text, 2, 15);
        return image;
    };
    // Base "D" is the reference picture. Zero pixels differing by more than 40 means an identical
    // glyph.
    const auto plainLetters = [&base]
    {
        juce::Image image (juce::Image::RGB, 60, 20, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (base);
        g.drawSingleLineText ("D", 2, 15);
        return image;
    }();
    // D and o are drawn in the same mixed font. If both came out as the same box, `unlike` would
    // stay near 0.
    const auto d = letters ("D"), o = letters ("o");
    int same = 0, unlike = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
        {
            same += uitest::colourDistance (d.getPixelAt (x, y), plainLetters.getPixelAt (x, y)) > 40 ? 1 : 0;
            unlike += uitest::colourDistance (d.getPixelAt (x, y), o.getPixelAt (x, y)) > 60 ? 1 : 0;
        }
    EXPECT_EQ (same, 0) << "a D as the interface font draws it";
    EXPECT_GT (unlike, 10) << "D and o are letters, not boxes";

    // The menu's items and the dialogs' messages choose the same way.
    bar->barLook.dialogText = "\"" + rain + "\" will be saved";
    // The alert look chooses its message font from dialogText. With a CJK character in the text it
    // returns a covering font; with plain text it returns the stock typeface.
    EXPECT_TRUE (nv::fontCovers9 (bar->barLook.getAlertWindowMessageFont(), rain));
    bar->barLook.dialogText = "Type a name for the preset.";
    EXPECT_EQ (bar->barLook.getAlertWindowMessageFont().getTypefaceName(),
               juce::LookAndFeel_V4().getAlertWindowMessageFont().getTypefaceName());
}

// A dialog answered after its bar is gone does nothing.
TEST_F (TopBar9Test, ADialogOutlivingTheBarIsIgnored)
{
    // The save dialog's callback is kept, then the bar is torn down in the same order as TearDown.
    bar->saveButton.onClick();
    auto done = shown.back().done;
    shown.clear();
    processor->setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr);
    bar.reset();
    // Answering afterwards must neither write a file nor open another dialog. The callback
    // therefore has to notice that its bar is gone.
    done (1, "Late");
    EXPECT_TRUE (presetFiles().isEmpty());
    EXPECT_TRUE (shown.empty());
}

TEST (LowerBar9, MidiLightStaysLitForThreeTicks)
{
    // LowerBar9 tests build their own GUI setup, because they do not use the fixture.
    juce::ScopedJuceInitialiser_GUI gui;
    DRV9Processor p (juce::File{});
    nv::LowerBar9 bar (p);
    bar.setSize (1527, 30);
    const juce::Colour lit (0xFFFF5A3C), dark (0xFF3A3A3E);
    // The pixel at (364, 15) is where the light is painted; each call repaints the whole bar.
    auto light = [&] { return uitest::paintToImage (bar).getPixelAt (364, 15); };

    EXPECT_LE (uitest::colourDistance (light(), dark), 3);
    // noteMidiActivity only sets a latch. Nothing lights until a timer tick takes it.
    p.display().noteMidiActivity();
    // Taking the latch clears it and sets the hold to 3.
    bar.timerCallback();
    EXPECT_FALSE (p.display().midiActivitySet()) << "the latch is taken";
    // Each tick lowers the hold by one: 3 to 2, 2 to 1, 1 to 0. The light is therefore lit for the
    // three paints before those ticks.
    for (int tick = 0; tick < 3; ++tick)
    {
        EXPECT_LE (uitest::colourDistance (light(), lit), 3) << tick;
        bar.timerCallback();
    }
    // Once the hold reaches 0, the light paints dark again.
    EXPECT_EQ (bar.midiHold, 0);
    EXPECT_LE (uitest::colourDistance (light(), dark), 3);
}

// The bar repaints when what it shows changes, and not otherwise.
TEST (LowerBar9, RepaintsOnlyWhatChanged)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DRV9Processor p (juce::File{});
    nv::LowerBar9 bar (p);
    bar.setSize (1527, 30);
    bar.setVisible (true);
    // The raw pointer is handed to the component as its cached image, which JUCE's Component then
    // owns. `requests` counts how many times a repaint was asked for.
    auto* recorder = new uitest::RepaintRecorder();
    bar.setCachedComponentImage (recorder);
    bar.timerCallback();
    // The first tick may repaint while the bar picks up its starting values; the count after it is
    // the baseline. Two more ticks with nothing changed must not add to it.
    const int settled = recorder->requests;
    bar.timerCallback();
    bar.timerCallback();
    EXPECT_EQ (recorder->requests, settled);

    struct Row
    {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        { "CPU load", [&] { p.display().addBlockLoad (1.23f); } },
        { "MIDI light", [&] { p.display().noteMidiActivity(); } },
        { "keys scale", [&] { p.setExtValue ("kb_scale", 4.0f); } },
        { "left cartridge", [&] { p.setValue (nv::fx_cart_l, 5.0f); } },
    };
    // Each row changes one shown value. One tick after the change must request a repaint.
    for (const auto& r : rows)
    {
        const int before = recorder->requests;
        r.change();
        bar.timerCallback();
        EXPECT_GT (recorder->requests, before) << r.what;
    }
    // The MIDI light goes out on the third tick after the MIDI: a repaint.
    ASSERT_EQ (bar.midiHold, 1);
    // The MIDI tick set the hold to 3, and the two later rows each took one, leaving 1. The next
    // tick brings it to 0, turns the light off, and so must repaint.
    const int lit = recorder->requests;
    bar.timerCallback();
    EXPECT_EQ (bar.midiHold, 0);
    EXPECT_GT (recorder->requests, lit);
    // Detaching the recorder before the bar is destroyed ends the counting.
    bar.setCachedComponentImage (nullptr);
}

} // namespace
