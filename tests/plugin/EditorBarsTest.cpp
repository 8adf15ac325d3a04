// The editor's bars, headless: preset stepping and the preset menu, the preset
// text, the save dialog's name rules and messages, the status bar's MIDI light.

#include "PresetTestSupport.h"
#include "UiTestSupport.h"
#include "processor/Preset9.h"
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
    explicit FileSizeCap (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeCap()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

class TopBar9Test : public TempPresetFolder
{
protected:
    void SetUp() override
    {
        TempPresetFolder::SetUp();
        auto& p = makeProcessor();
        bar = std::make_unique<nv::TopBar9> (p);
        bar->setSize (1527, 46);
        p.setUiCallback (DRV9Processor::UiNotice::presetChanged, [this] { bar->refresh(); });
        // Dialogs are recorded instead of shown; the test answers them.
        bar->presentDialog = [this] (const nv::TopBar9::Dialog& d, nv::TopBar9::DialogDone done) {
            shown.push_back ({ d, std::move (done) });
        };
    }

    void TearDown() override
    {
        processor->setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr);
        bar.reset();
        TempPresetFolder::TearDown();
    }

    struct Shown
    {
        nv::TopBar9::Dialog dialog;
        nv::TopBar9::DialogDone done;
    };

    // Presses SAVE, types `name` and presses Save.
    void typeAndSave (const juce::String& name)
    {
        bar->saveButton.onClick();
        ASSERT_FALSE (shown.empty());
        ASSERT_TRUE (shown.back().dialog.askName);
        answer (1, name);
    }

    // Answers the last dialog; a name dialog keeps the text it opened with.
    void answer (int result)
    {
        auto done = shown.back().done;
        done (result, shown.back().dialog.askName ? shown.back().dialog.name : juce::String());
    }

    void answer (int result, const juce::String& typed)
    {
        auto done = shown.back().done;
        done (result, typed);
    }

    juce::Array<juce::File> presetFiles() const { return folder.findChildFiles (juce::File::findFiles, false); }

    std::unique_ptr<nv::TopBar9> bar;
    std::vector<Shown> shown;
};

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
    const Row rows[] = { { 0, -1, 28 }, { 0, 1, 1 }, { 28, 1, 0 }, { 28, -1, 27 }, { 14, 1, 15 } };
    for (const auto& r : rows)
    {
        p.loadPreset (r.from);
        (r.direction < 0 ? bar->prevButton : bar->nextButton).onClick();
        EXPECT_EQ (p.getCurrentProgram(), r.expected) << r.from << " " << r.direction;
        EXPECT_EQ (p.getCurrentPresetName(), (*p.presetList())[(size_t) r.expected].name);
    }

    // Two user presets, the last one current, then the files go and the list
    // shrinks back to 29: the arrows still land on real presets.
    writeFile ("a.json", R"({"name": "A"})");
    writeFile ("b.json", R"({"name": "B"})");
    p.rescanUserPresets();
    p.loadPreset (30);
    ASSERT_EQ (p.getCurrentPresetName(), "B");
    folder.getChildFile ("a.json").deleteFile();
    folder.getChildFile ("b.json").deleteFile();
    p.rescanUserPresets();
    ASSERT_EQ (p.presetList()->size(), 29u);
    ASSERT_EQ (p.getCurrentProgram(), 30);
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
    bar->nextButton.onClick();
    bar->prevButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 1);
}

TEST_F (TopBar9Test, PresetTextShowsTheCategoryOnlyWhileTheNameMatches)
{
    auto& p = *processor;
    p.loadPreset (3);
    EXPECT_EQ (bar->presetButton.getButtonText(), "DRONE   Swarm");
    p.loadPreset (17);
    EXPECT_EQ (bar->presetButton.getButtonText(), "SEQUENCE   Berlin Five");
    bar->randomButton.onClick();
    EXPECT_EQ (bar->presetButton.getButtonText(), "Random");
    EXPECT_EQ (p.getCurrentProgram(), 17);
    bar->presetMenuResult (10000);
    EXPECT_EQ (bar->presetButton.getButtonText(), "Init");
    p.loadPreset (0);
    EXPECT_EQ (bar->presetButton.getButtonText(), "INIT   Init");
}

// "Init" in the menu is the factory preset "Init", not the table defaults.
TEST_F (TopBar9Test, InitAppliesTheFactoryInit)
{
    auto& p = *processor;
    p.loadPreset (17);
    p.setValue (nv::master, 0.2f);
    p.setValue (nv::mix_vol4, 0.9f);
    bar->presetMenuResult (10000);
    EXPECT_NEAR (plain ("master"), 0.664f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol1"), 0.6f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol2"), 0.6f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol4"), 0.0f, 1.0e-4f);
    EXPECT_NEAR (plain ("mix_vol5"), 0.0f, 1.0e-4f);
    EXPECT_TRUE (p.currentAsPreset ("", "").cables.empty());
    EXPECT_EQ (p.getCurrentProgram(), 17);
    EXPECT_EQ (p.getCurrentPresetName(), "Init");

    // The same values as loading the factory preset itself.
    const auto viaMenu = p.currentAsPreset ("", "");
    p.loadPreset (0);
    const auto viaPreset = p.currentAsPreset ("", "");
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
    p.replacePresets ({ entry ("Low", "Drones"), entry ("Loose", ""), entry ("High", "Drones"), entry ("Mine", "User"),
                        entry ("Stray", "") });
    p.setProgramIndex (2);

    juce::StringArray top;
    std::vector<juce::StringArray> subs;
    const auto menu = bar->presetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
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
    EXPECT_EQ (top, juce::StringArray (
                        { "Drones", "Other", "User", "---", "Init #10000", "Show user presets folder #10001" }));
    ASSERT_EQ (subs.size(), 3u);
    EXPECT_EQ (subs[0], juce::StringArray ({ "Low #1", "High #3 ticked" }));
    EXPECT_EQ (subs[1], juce::StringArray ({ "Loose #2", "Stray #5" }));
    EXPECT_EQ (subs[2], juce::StringArray ({ "Mine #4" }));
}

TEST_F (TopBar9Test, PresetMenuResultsLoadTheChosenPreset)
{
    auto& p = *processor;
    bar->presetMenuResult (8);
    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_EQ (bar->presetButton.getButtonText(), "AMBIENT   Shimmer Garden");
    bar->presetMenuResult (0);   // dismissed
    bar->presetMenuResult (500); // no such preset
    EXPECT_EQ (p.getCurrentProgram(), 7);
}

TEST_F (TopBar9Test, TabsToggleTheirButtonsAndTellTheEditor)
{
    std::vector<int> told;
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
    const int c = 1527 / 2;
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
}

// The save dialog's rules, one typed name after another.
TEST_F (TopBar9Test, SaveDialogNameTable)
{
    auto& p = *processor;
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
        ASSERT_EQ (shown.size(), 2u);
        EXPECT_TRUE (shown[1].dialog.message.contains (r.says)) << shown[1].dialog.message;
        EXPECT_TRUE (presetFiles().isEmpty());
        EXPECT_EQ (p.presetList()->size(), 29u);
        // OK goes back to the name as typed.
        answer (1);
        ASSERT_EQ (shown.size(), 3u);
        EXPECT_EQ (shown[2].dialog.name, r.typed);
        answer (0);
    }

    // A fresh name of 64 four-byte characters fits the file system and is saved.
    const juce::String longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 64);
    ASSERT_EQ (longName.length(), 64);
    shown.clear();
    p.setValue (nv::d2_tune4, 0.8125f);
    typeAndSave (longName);
    EXPECT_EQ (shown.size(), 1u) << "no question, no message: " << shown.back().dialog.message;
    ASSERT_EQ (presetFiles().size(), 1);
    EXPECT_LE (presetFiles()[0].getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_EQ (p.getCurrentPresetName(), longName);
    EXPECT_EQ ((*p.presetList())[(size_t) p.getCurrentProgram()].name, longName);

    // "ab", then "a/b", which maps to the same file: asked first.
    shown.clear();
    p.setValue (nv::d2_tune4, 0.25f);
    typeAndSave ("ab");
    const auto ab = folder.getChildFile ("ab.json");
    ASSERT_TRUE (ab.existsAsFile());
    const auto abText = ab.loadFileAsString();
    p.setValue (nv::d2_tune4, 0.5f);
    shown.clear();
    typeAndSave ("a/b");
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (shown[1].dialog.message.contains ("\"ab\"")) << shown[1].dialog.message;
    EXPECT_EQ (shown[1].dialog.confirm, "Replace");
    answer (0); // keep it: back to the name
    EXPECT_EQ (ab.loadFileAsString(), abText);
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (shown[2].dialog.name, "a/b");
    answer (1);
    ASSERT_EQ (shown.size(), 4u);
    answer (1); // Replace
    EXPECT_EQ (nv::presetFromJson9 (juce::JSON::parse (ab)).name, "a/b");
    EXPECT_EQ (presetFiles().size(), 2);

    // An existing name: asked, replaced, and the one entry is current.
    p.setValue (nv::d2_tune4, 0.75f);
    shown.clear();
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
    p.loadPreset (5);
    p.loadPreset (current);
    const auto back = p.currentAsPreset ("", "");
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_FLOAT_EQ (back.panel[row], saved.panel[row]) << nv::panelParam9 (row).id;
    EXPECT_EQ (back.settings, saved.settings);
    EXPECT_FLOAT_EQ (plain ("d2_tune4"), 0.75f);

    // The pre-filled "Random", saved twice: the second time asks.
    bar->randomButton.onClick();
    shown.clear();
    typeAndSave ("Random");
    EXPECT_EQ (shown.size(), 1u);
    bar->randomButton.onClick();
    shown.clear();
    typeAndSave ("Random");
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (shown[1].dialog.message.contains ("Replace it")) << shown[1].dialog.message;
    answer (0);
}

TEST_F (TopBar9Test, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    auto& p = *processor;
    p.setValue (nv::d1_tune1, 0.25f);
    typeAndSave ("Keep");
    const auto file = folder.getChildFile ("Keep.json");
    const auto good = file.loadFileAsString();
    ASSERT_GT (good.length(), 2000);

    p.loadPreset (5);
    shown.clear();
    {
        const FileSizeCap full (1000);
        typeAndSave ("Keep");
        ASSERT_EQ (shown.size(), 2u);
        answer (1); // Replace
    }
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_TRUE (shown[2].dialog.message.contains ("could not be saved")) << shown[2].dialog.message;
    EXPECT_TRUE (shown[2].dialog.message.contains (folder.getFullPathName()));
    EXPECT_EQ (file.loadFileAsString(), good);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (bar->presetButton.getButtonText(), "DRONE   Microtonal Fog");

    // A folder that cannot be made at all (its parent is a file).
    writeFile ("plain", "x");
    DRV9Processor elsewhere (folder.getChildFile ("plain/Presets"));
    nv::TopBar9 other (elsewhere);
    std::vector<juce::String> texts;
    nv::TopBar9::DialogDone last;
    other.presentDialog = [&] (const nv::TopBar9::Dialog& d, nv::TopBar9::DialogDone done)
    {
        texts.push_back (d.message);
        last = std::move (done);
    };
    other.saveButton.onClick();
    last (1, "Anything");
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_TRUE (texts[1].contains ("could not be saved")) << texts[1];
}

// A dialog answered after its bar is gone does nothing.
TEST_F (TopBar9Test, ADialogOutlivingTheBarIsIgnored)
{
    bar->saveButton.onClick();
    auto done = shown.back().done;
    shown.clear();
    processor->setUiCallback (DRV9Processor::UiNotice::presetChanged, nullptr);
    bar.reset();
    done (1, "Late");
    EXPECT_TRUE (presetFiles().isEmpty());
    EXPECT_TRUE (shown.empty());
}

TEST (LowerBar9, MidiLightStaysLitForThreeTicks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DRV9Processor p (juce::File{});
    nv::LowerBar9 bar (p);
    bar.setSize (1527, 30);
    const juce::Colour lit (0xFFFF5A3C), dark (0xFF3A3A3E);
    auto light = [&] { return uitest::paintToImage (bar).getPixelAt (364, 15); };

    EXPECT_LE (uitest::colourDistance (light(), dark), 3);
    p.display().noteMidiActivity();
    bar.timerCallback();
    EXPECT_FALSE (p.display().midiActivitySet()) << "the latch is taken";
    for (int tick = 0; tick < 3; ++tick)
    {
        EXPECT_LE (uitest::colourDistance (light(), lit), 3) << tick;
        bar.timerCallback();
    }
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
    auto* recorder = new uitest::RepaintRecorder();
    bar.setCachedComponentImage (recorder);
    bar.timerCallback();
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
    for (const auto& r : rows)
    {
        const int before = recorder->requests;
        r.change();
        bar.timerCallback();
        EXPECT_GT (recorder->requests, before) << r.what;
    }
    // The MIDI light goes out on the third tick after the MIDI: a repaint.
    ASSERT_EQ (bar.midiHold, 1);
    const int lit = recorder->requests;
    bar.timerCallback();
    EXPECT_EQ (bar.midiHold, 0);
    EXPECT_GT (recorder->requests, lit);
    bar.setCachedComponentImage (nullptr);
}

} // namespace
