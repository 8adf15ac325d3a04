// The settings page, headless: its layout, the option lists' hit areas, knob
// drags, the learn/clear/reset menu, change gestures and the timer's repaint.

#include "ui/panel/ExtView9.h"
#include "ui/panel/LearnMenu9.h"
#include "PresetTestSupport.h"
#include "UiTestSupport.h"
#include "processor/CableLook9.h"
#include "processor/ParamFormat9.h"
#include "processor/Params9.h"
#include "ui/panel/Assets9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using uitest::click;
using uitest::mouse;

// Each test gets a view built over the processor that makeProcessor returns, inside the temporary
// preset folder that the base fixture sets up and removes.
class ExtView9Test : public TempPresetFolder
{
protected:
    void SetUp() override
    {
        TempPresetFolder::SetUp();
        auto& p = makeProcessor();
        view = std::make_unique<nv::ExtView9> (p);
        // The coordinates expected below assume this 1527 by 992 size, so it is set before build()
        // places the sections and items.
        view->setSize (1527, 992);
        view->build();
    }

    void TearDown() override
    {
        // The view is destroyed before the base tear-down, so it never outlives the processor it
        // was built from.
        view.reset();
        TempPresetFolder::TearDown();
    }

    // Looks an item up by id; a missing id is recorded as a failure that names the id.
    const nv::ExtView9::Item& item (const char* id)
    {
        const auto* found = view->findItem (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // Centre of option i of a list, through its grid.
    juce::Point<float> optionCentre (const char* id, int i)
    {
        // Options run down a column and then on to the next, so option i sits in column i / rows
        // and row i % rows; for kb_scale with 10 rows, option 18 is column 1, row 8.
        const auto& it = item (id);
        const auto grid = view->gridOf (it);
        return { it.x + (float) (i / grid.rows) * grid.colW + grid.colW * 0.5f,
                 it.y + (float) (i % grid.rows) * grid.rowH + grid.rowH * 0.5f };
    }

    // The centre of the item's whole box, which for a knob is where presses and double clicks
    // land.
    juce::Point<float> knobCentre (const char* id)
    {
        const auto& it = item (id);
        return { it.x + it.w * 0.5f, it.y + it.h * 0.5f };
    }

    // One plain value per parameter, in parameterIds() order, so two snapshots compare element by
    // element.
    std::vector<float> allValues()
    {
        std::vector<float> v;
        for (const auto& id : processor->parameterIds())
            v.push_back (plain (id));
        return v;
    }

    std::unique_ptr<nv::ExtView9> view;
};

// Counts the change gestures of one parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Each start of a gesture bumps begun and each end bumps ended, so begun minus ended is the
    // number of gestures still open.
    int begun = 0, ended = 0;
    // Value changes are ignored; only gestures are counted.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
};

TEST_F (ExtView9Test, SectionsAreLaidOutSideBySideInTheirBands)
{
    struct Row
    {
        const char* title;
        float x, y, w, h;
    };
    // Three bands at y 34, 290 and 600, each split into two sections that share a top and a
    // height.
    const Row expected[] = {
        { "CHARACTER", 30, 34, 638, 230 },         { "SYNC", 682, 34, 826, 230 },
        { "TOUCH KEYBOARD", 30, 290, 1062, 280 },  { "CABLES", 1106, 290, 402, 280 },
        { "EXPRESSION", 30, 600, 762, 280 },       { "MIDI AND SYSTEM", 806, 600, 702, 280 },
    };
    const auto& sections = view->getSections();
    ASSERT_EQ (sections.size(), std::size (expected));
    for (size_t i = 0; i < sections.size(); ++i)
    {
        SCOPED_TRACE (expected[i].title);
        EXPECT_EQ (sections[i].title, expected[i].title);
        EXPECT_FLOAT_EQ (sections[i].x, expected[i].x);
        EXPECT_FLOAT_EQ (sections[i].y, expected[i].y);
        EXPECT_FLOAT_EQ (sections[i].w, expected[i].w);
        EXPECT_FLOAT_EQ (sections[i].h, expected[i].h);
        // Every section stays on the card.
        EXPECT_LE (sections[i].x + sections[i].w, 1527.0f - 12.0f);
    }
    // The sum of the per-section item counts, 35 items across the six sections.
    EXPECT_EQ (view->getItems().size(), 7u + 6u + 7u + 2u + 8u + 5u);
    // The boxes' outer edges line up: every band starts at one left edge and
    // ends at one right edge.
    for (size_t i = 0; i < sections.size(); ++i)
    {
        // The first section of the page, or the first whose top differs from the one before it,
        // opens a band.
        if (i == 0 || sections[i - 1].y != sections[i].y)
        {
            EXPECT_FLOAT_EQ (sections[i].x, 30.0f) << sections[i].title;
        }
        // The last section, or one followed by a different top, closes its band.
        if (i + 1 == sections.size() || sections[i + 1].y != sections[i].y)
        {
            EXPECT_FLOAT_EQ (sections[i].x + sections[i].w, 1508.0f) << sections[i].title;
        }
    }

    // A knob, a list and a wide list, placed from the running x.
    const auto& ambient = item ("ambient");
    // 30 + 12 + 13 = 55, counted from the CHARACTER section's left edge.
    EXPECT_FLOAT_EQ (ambient.x, 30 + 12 + 13);
    // 96 is the section top of 34 plus 62.
    EXPECT_FLOAT_EQ (ambient.y, 34 + 62);
    EXPECT_FLOAT_EQ (ambient.w, 48);
    const auto& scale = item ("kb_scale");
    EXPECT_TRUE (scale.isList);
    // 30 + 12 + 124 + 4 = 170.
    EXPECT_FLOAT_EQ (scale.x, 30 + 12 + 124 + 4);
    EXPECT_FLOAT_EQ (scale.w, 226);
    // 216 is the 280 band height less 64.
    EXPECT_FLOAT_EQ (scale.h, 280 - 64);
    EXPECT_EQ (item ("kb_bpm").sprite, "KL_red");
}

TEST_F (ExtView9Test, OptionListsFillColumnsOfAtMostSeventeenPixelRows)
{
    struct Row
    {
        const char* id;
        int cols, rows;
        float rowH;
    };
    // SCALE: 19 options in columns of 10 and 9; BEND: 13 in 7 and 6.
    const Row rows[] = {
        { "kb_scale", 2, 10, 17.0f }, { "bend_range", 2, 7, 17.0f }, { "sync_lfoa", 1, 2, 17.0f },
        { "kb_root", 2, 6, 17.0f },   { "kb_dir", 1, 5, 17.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        const auto grid = view->gridOf (item (r.id));
        EXPECT_EQ (grid.cols, r.cols);
        EXPECT_EQ (grid.rows, r.rows);
        EXPECT_FLOAT_EQ (grid.rowH, r.rowH);
    }

    // The last option of each column, then the empty cell after it.
    const auto& scale = item ("kb_scale");
    // Columns are 113 wide and rows 17 high; 40 in keeps the point inside a column, and 8.5 down
    // is the middle of a row.
    auto at = [&] (int column, int row)
    { return juce::Point<float> (scale.x + 113.0f * (float) column + 40.0f, scale.y + 17.0f * (float) row + 8.5f); };
    // Option 9 is the tenth and last row of column 0, and option 10 is the top of column 1.
    EXPECT_EQ (view->optionAt (scale, at (0, 9)), 9);
    EXPECT_EQ (view->optionAt (scale, at (1, 0)), 10);
    EXPECT_EQ (view->optionAt (scale, at (1, 8)), 18);
    // Column 1 holds only 9 options, rows 0 to 8, so its tenth row is empty and gives -1.
    EXPECT_EQ (view->optionAt (scale, at (1, 9)), -1);

    const auto& bend = item ("bend_range");
    // With 7 rows, x + 150 is in column 1, and row 5 there is option 7 + 5 = 12, the last of the
    // 13.
    EXPECT_EQ (view->optionAt (bend, { bend.x + 150.0f, bend.y + 17.0f * 5 + 8 }), 12);
    // Row 6 of column 1 would be option 13, past the end, so -1.
    EXPECT_EQ (view->optionAt (bend, { bend.x + 150.0f, bend.y + 17.0f * 6 + 8 }), -1);
    // The same row in column 0 is option 6.
    EXPECT_EQ (view->optionAt (bend, { bend.x + 20.0f, bend.y + 17.0f * 6 + 8 }), 6);
}

TEST_F (ExtView9Test, ClickingAnOptionSelectsIt)
{
    struct Row
    {
        const char* id;
        int option;
        const char* text;
    };
    // Each row checks the stored index and also the text that formatExt9 makes from it, so a list
    // showing options in a different order than the parameter stores them would fail.
    const Row rows[] = { { "kb_scale", 18, "Whole tone" }, { "kb_scale", 10, "Pentatonic major" },
                         { "bend_range", 12, "12" },       { "sync_lfoa", 1, "Host" },
                         { "panel", 3, "Blue" },           { "quality", 0, "1x" } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.id) + " " + r.text);
        click (*view, optionCentre (r.id, r.option));
        // A list's plain value is the index of the selected option.
        EXPECT_FLOAT_EQ (plain (r.id), (float) r.option);
        const auto& param = nv::extParams9()[(size_t) nv::extIndex9 (r.id)];
        EXPECT_EQ (nv::formatExt9 (param, plain (r.id)), r.text);
    }
}

// A click counts only on a real row of a list: not below its last option, not
// on its label, not in the gap to the next list, not on the blank card.
TEST_F (ExtView9Test, ClicksOffTheRowsChangeNothing)
{
    const auto& lfoa = item ("sync_lfoa");
    const auto& cycle = item ("lfoa_beats");
    const auto& mode = item ("kb_mode");
    struct Row
    {
        const char* what;
        juce::Point<float> p;
    };
    // Two options at 17 pixels each end 34 below the list's top, so the first point, at 40, is
    // just under the second option.
    const Row rows[] = {
        { "below LFO A's two options", { lfoa.x + 30.0f, lfoa.y + 2 * 17.0f + 6.0f } },
        { "deep below LFO A's options", { lfoa.x + 30.0f, lfoa.y + lfoa.h + 10.0f } },
        { "on LFO A's label", { lfoa.x + 10.0f, lfoa.y - 9.0f } },
        { "between LFO A and its cycle", { lfoa.x + lfoa.w + 2.0f, lfoa.y + 25.0f } },
        { "just left of the cycle list", { cycle.x - 3.0f, cycle.y + 8.0f } },
        { "below the keys mode list", { mode.x + 20.0f, mode.y + 3 * 17.0f + 1.0f } },
        { "between two sections", { 675.0f, 150.0f } },
        { "on the card's margin", { 20.0f, 500.0f } },
        { "under the sections, by the help line", { 700.0f, 960.0f } },
        { "beside a knob", { item ("ambient").x - 10.0f, item ("ambient").y + 24.0f } },
    };
    // Start from non-default options so that "first option" would show.
    processor->setExtValue ("sync_lfoa", 0.0f);
    processor->setExtValue ("lfoa_beats", 4.0f);
    processor->setExtValue ("kb_mode", 1.0f);
    // The snapshot is taken after the non-default values are set, so any click that selects a
    // first option, or resets to a default, shows up as a difference.
    const auto before = allValues();
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        click (*view, r.p);
        // A double click is tried at each point as well, since on a knob a double click resets the
        // value.
        view->mouseDoubleClick (mouse (*view, r.p, uitest::leftButton(), r.p, 2));
        EXPECT_EQ (allValues(), before);
    }
    // Nothing opened either: the page's children are its screen reader stand-ins.
    EXPECT_EQ ((size_t) view->getNumChildComponents(), view->getItems().size());
}

TEST_F (ExtView9Test, KnobsAreDrawnFromTheSharedSpriteCache)
{
    nv::PanelSpriteCache9 cache;
    view->setSpriteCache (&cache);
    const auto first = uitest::paintToImage (*view);
    // Cells the first paint put in the cache; the second paint must reuse them all.
    const size_t cells = cache.size();
    EXPECT_GT (cells, 0u);
    // The next paint copies the same cells: nothing resampled, nothing added,
    // and the same pixels.
    const auto second = uitest::paintToImage (*view);
    EXPECT_EQ (cache.size(), cells);
    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (second, juce::Image::BitmapData::readOnly);
    ASSERT_EQ (a.height, b.height);
    // Rows are compared byte for byte over the full line stride, so any pixel that differs between
    // the two paints fails with its row.
    for (int y = 0; y < a.height; ++y)
        ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.lineStride), 0) << "row " << y;
}

TEST_F (ExtView9Test, AScreenReaderHearsEveryItemAndSetsItInOneUndoStep)
{
    nv::PanelEdits9 edits (*processor);
    view->setEditPath (&edits);
    ASSERT_EQ ((size_t) view->getNumChildComponents(), view->getItems().size());
    for (size_t i = 0; i < view->getItems().size(); ++i)
    {
        const auto& it = view->getItems()[i];
        // Cable-look items get their row from the cable look's table and the rest from the
        // settings table; in both cases the row supplies the name and the maximum.
        const auto& row = nv::ExtView9::rowOf (it); // a settings row, or a cable look's
        SCOPED_TRACE (it.id);
        // The page's children follow the same order as getItems(), one reader per item.
        auto* reader = dynamic_cast<nv::ExtView9::Reader*> (view->getChildComponent ((int) i));
        ASSERT_NE (reader, nullptr);
        // Made as the screen reader's bridge makes it (for a window on the desktop).
        const auto owned = reader->createAccessibilityHandler();
        auto* handler = owned.get();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), juce::String (row.name));
        // Lists are announced as combo boxes and knobs as sliders.
        EXPECT_EQ (handler->getRole(), it.isList ? juce::AccessibilityRole::comboBox : juce::AccessibilityRole::slider);
        EXPECT_TRUE (
            reader->getBounds().toFloat().contains (juce::Point<float> (it.x + it.w * 0.5f, it.y + it.h * 0.5f)));
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr);
        // The spoken value matches the view's own formatting of the current plain value.
        EXPECT_EQ (value->getCurrentValueAsString(), nv::ExtView9::valueText (it, edits.plain (it.id)));

        // The top of the range (a list's last option), as one step undone at once.
        const float before = edits.plain (it.id);
        // A value far above any range is clamped, so every item lands on its maximum, a list's
        // last option.
        value->setValue (1.0e6);
        EXPECT_EQ (edits.plain (it.id), row.max);
        // An item already at its maximum changes nothing, and then no undo step is expected.
        if (before != row.max)
        {
            ASSERT_TRUE (edits.undo.canUndo());
            edits.undo.undo();
            EXPECT_EQ (edits.plain (it.id), before);
        }
        // After the one undo, or when nothing changed, the history is empty: the edit made exactly
        // one step.
        EXPECT_FALSE (edits.undo.canUndo());
    }
}

TEST_F (ExtView9Test, OutputDraggedAHundredPixelsUpGainsFifteenDecibels)
{
    const auto at = knobCentre ("output");
    struct Row
    {
        float start, dy;
        bool fine;
        float expected;
    };
    // The range is -24 to 6 dB, 30 dB in 200 pixels, so 100 up is 15 dB: -20 goes to -5; -10 moved
    // 50 down loses 7.5 to reach -17.5; 600 down from 0 would be -90 and stops at -24; with Shift,
    // 15 × 0.15 = 2.25 takes -20 to -17.75.
    const Row rows[] = {
        { -20.0f, -100.0f, false, -5.0f },                                     // half the 30 dB range
        { -24.0f, -200.0f, false, 6.0f },                                      // a full sweep
        { 0.0f, -100.0f, false, 6.0f },                                        // stops at the top
        { 0.0f, 600.0f, false, -24.0f },                                       // and at the bottom
        { -10.0f, 50.0f, false, -17.5f },  { -20.0f, -100.0f, true, -17.75f }, // Shift: 0.15 of the movement
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.start) + " by " + juce::String (r.dy));
        processor->setExtValue ("output", r.start);
        // Negative dy drags upward, which raises the value.
        uitest::dragBy (*view, at, r.dy,
                        r.fine ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
        EXPECT_NEAR (plain ("output"), r.expected, 0.01f);
    }
    // Pressed on the knob's label, the drag still moves the knob.
    processor->setExtValue ("output", -20.0f);
    const auto& out = item ("output");
    // 12 pixels below the item's box, on its label, the press still grabs the knob.
    uitest::dragBy (*view, { at.x, out.y + out.h + 12.0f }, -100.0f);
    EXPECT_NEAR (plain ("output"), -5.0f, 0.01f);
}

TEST_F (ExtView9Test, EveryEditIsOneChangeGesture)
{
    GestureCount output, panel, scale;
    // Listeners sit on the processor's parameter objects, so they count gestures whichever path
    // the view takes to reach them.
    processor->parameterTree().getParameter ("output")->addListener (&output);
    processor->parameterTree().getParameter ("panel")->addListener (&panel);
    processor->parameterTree().getParameter ("kb_scale")->addListener (&scale);

    // A whole drag, from press to release, is one gesture however far it moves.
    uitest::dragBy (*view, knobCentre ("output"), -40.0f);
    EXPECT_EQ (output.begun, 1);
    EXPECT_EQ (output.ended, 1);

    // A click on a list option opens and closes its gesture at once.
    click (*view, optionCentre ("panel", 2));
    EXPECT_EQ (panel.begun, 1);
    EXPECT_EQ (panel.ended, 1);

    // A double click on the knob: two presses, one gesture each, never nested.
    const auto at = knobCentre ("output");
    // The first press and its release make one gesture.
    view->mouseDown (mouse (*view, at, uitest::leftButton()));
    view->mouseUp (mouse (*view, at));
    view->mouseDown (mouse (*view, at, uitest::leftButton(), at, 2));
    view->mouseDoubleClick (mouse (*view, at, uitest::leftButton(), at, 2));
    // After the double click one gesture is still open, waiting for the final release.
    EXPECT_EQ (output.begun - output.ended, 1);
    view->mouseUp (mouse (*view, at, {}, at, 2));
    // Three gestures in all, each one closed, and output is left at 0, the value a double click
    // resets it to.
    EXPECT_EQ (output.begun, 3);
    EXPECT_EQ (output.ended, 3);
    EXPECT_FLOAT_EQ (plain ("output"), 0.0f);

    // Menu item 3 is the reset, as the learn menu test shows; it too is one gesture.
    view->applyMenuResult ("kb_scale", 3);
    EXPECT_EQ (scale.begun, 1);
    EXPECT_EQ (scale.ended, 1);

    // Listeners come off before the test ends, so none stays on a parameter after the counters are
    // gone.
    processor->parameterTree().getParameter ("output")->removeListener (&output);
    processor->parameterTree().getParameter ("panel")->removeListener (&panel);
    processor->parameterTree().getParameter ("kb_scale")->removeListener (&scale);
}

TEST_F (ExtView9Test, DoubleClickOnAKnobResetsIt)
{
    processor->setExtValue ("kb_bpm", 200.0f);
    processor->setExtValue ("kb_vib", 0.8f);
    // 200 goes back to 120, the tempo default.
    view->mouseDoubleClick (mouse (*view, knobCentre ("kb_bpm"), uitest::leftButton(), {}, 2));
    EXPECT_FLOAT_EQ (plain ("kb_bpm"), 120.0f);
    // Only the knob's square counts, not its label.
    const auto& vib = item ("kb_vib");
    // Ten pixels under the knob's box, on its label, the double click leaves 0.8 in place.
    view->mouseDoubleClick (mouse (*view, { vib.x + 24.0f, vib.y + vib.h + 10.0f }, uitest::leftButton(), {}, 2));
    EXPECT_FLOAT_EQ (plain ("kb_vib"), 0.8f);
}

TEST_F (ExtView9Test, LearnMenuLearnsClearsAndResets)
{
    // Each entry is written as its id, then " (off) " when it is disabled, then its text, so the
    // checks cover ids and enabled states as well as the wording.
    auto texts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            out.add (juce::String (it.getItem().itemID) + (it.getItem().isEnabled ? " " : " (off) ") +
                     it.getItem().text);
        return out;
    };
    // The typed value (item 4) comes before the reset.
    auto withTyped = [] (juce::StringArray names)
    {
        // The typed-value entry, id 4, goes in just before the last entry, the reset.
        names.insert (names.size() - 1, "4 " + nv::LearnMenu9::typedItemText());
        return names;
    };
    const auto& bpm = item ("kb_bpm");
    EXPECT_EQ (texts (view->learnMenu (bpm)),
               withTyped (juce::StringArray ({ "1 MIDI Learn", "2 (off) No MIDI CC assigned", "3 Reset to default" })));

    // Item 1 arms learning with kb_bpm as the target, given by its index in parameterIds().
    view->applyMenuResult ("kb_bpm", 1);
    EXPECT_TRUE (processor->midiLearn().isArmed());
    EXPECT_EQ (processor->midiLearn().target(), processor->parameterIds().indexOf ("kb_bpm"));
    // While armed, the first entry is disabled and says it is waiting.
    EXPECT_EQ (texts (view->learnMenu (bpm))[0], "1 (off) Waiting for a MIDI CC...");

    // A controller arrives; the next block maps it.
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Controller 21 on channel 1 arrives in the first block.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    processor->processBlock (buffer, midi);
    midi.clear();
    // A second, empty block follows, and after it the mapping is in place.
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->midiLearnedCc ("kb_bpm"), 21);
    EXPECT_EQ (texts (view->learnMenu (bpm)),
               withTyped (juce::StringArray ({ "1 MIDI Learn", "2 Clear MIDI CC 21", "3 Reset to default" })));

    // Item 2, now enabled, clears the mapping, and the CC reads -1 again.
    view->applyMenuResult ("kb_bpm", 2);
    EXPECT_EQ (processor->midiLearnedCc ("kb_bpm"), -1);

    processor->setExtValue ("kb_bpm", 77.0f);
    // Item 3 puts 77 back to the default of 120.
    view->applyMenuResult ("kb_bpm", 3);
    EXPECT_FLOAT_EQ (plain ("kb_bpm"), 120.0f);
    processor->releaseResources();
}

TEST_F (ExtView9Test, ALearnedTempoControllerShowsWithinOneTick)
{
    // The component takes ownership of each recorder it is given, and setting nullptr deletes the
    // current one, so a new recorder is made for every stretch that counts requests.
    auto* recorder = new uitest::RepaintRecorder();
    view->setVisible (true);
    view->setCachedComponentImage (recorder);
    // The first tick may repaint while the view settles; the second, with nothing changed, must
    // request nothing.
    view->timerCallback();
    const int settled = recorder->requests;
    view->timerCallback();
    EXPECT_EQ (recorder->requests, settled) << "nothing changed, nothing to repaint";

    const auto& bpm = item ("kb_bpm");
    // A 30 by 12 strip above the right end of the tempo knob's box, where a learned CC is shown in
    // red.
    const juce::Rectangle<int> ccArea ((int) (bpm.x + bpm.w) - 30, (int) bpm.y - 16, 30, 12);
    const auto red = juce::Colour (0xFFD8352B);
    view->setCachedComponentImage (nullptr);
    // Before any mapping, nothing in the strip is red.
    EXPECT_EQ (uitest::countNear (uitest::paintToImage (*view), ccArea, red), 0);

    // The mapping is made straight on the learn state, and one tick is enough for the view to ask
    // for a repaint.
    processor->midiLearn().assign (17, processor->parameterIds().indexOf ("kb_bpm"));
    recorder = new uitest::RepaintRecorder();
    view->setCachedComponentImage (recorder);
    view->timerCallback();
    EXPECT_GE (recorder->requests, 1);
    view->setCachedComponentImage (nullptr);
    EXPECT_GT (uitest::countNear (uitest::paintToImage (*view), ccArea, red), 10);

    // Armed for learning, the waiting control is marked; disarming removes it.
    recorder = new uitest::RepaintRecorder();
    view->setCachedComponentImage (recorder);
    view->timerCallback();
    // Arming happens between two ticks, so only the view's change check can cause the extra
    // repaint requests.
    view->applyMenuResult ("kb_porta", 1);
    const int before = recorder->requests;
    view->timerCallback();
    EXPECT_GT (recorder->requests, before);
    view->setCachedComponentImage (nullptr);
    const auto& porta = item ("kb_porta");
    // A 5-pixel strip just left of the portamento knob's box, where the waiting marker is drawn.
    const juce::Rectangle<int> frameLeft ((int) porta.x - 7, (int) porta.y, 5, (int) porta.h);
    EXPECT_GT (uitest::countNear (uitest::paintToImage (*view), frameLeft, red), 10);
    processor->midiLearn().cancel();
    // After cancel, the next paint shows no marker, with no timer tick needed first.
    EXPECT_EQ (uitest::countNear (uitest::paintToImage (*view), frameLeft, red), 0);
}

TEST_F (ExtView9Test, ThePanelColourChangesTheCardAndTheInk)
{
    // The card's margin left of the sections, and the left end of the first
    // section's title tab (filled with ink).
    const juce::Point<int> cardAt (20, 500), tabAt (33, 43);
    struct Row
    {
        int panel;
        juce::uint32 card, ink;
    };
    // Panels 1 and 3 pair a dark card with light ink; panels 0 and 2 pair a light card with dark
    // ink.
    const Row rows[] = { { 0, 0xFFE6D8C4, 0xFF161616 },
                         { 1, 0xFF1E1E20, 0xFFEEECE6 },
                         { 2, 0xFFD99A22, 0xFF161616 },
                         { 3, 0xFF2C5A88, 0xFFEEECE6 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.panel);
        click (*view, optionCentre ("panel", r.panel));
        ASSERT_FLOAT_EQ (plain ("panel"), (float) r.panel);
        const auto image = uitest::paintToImage (*view);
        // A distance of 2 allows for small rounding in the drawn colour.
        EXPECT_LE (uitest::colourDistance (image.getPixelAt (cardAt.x, cardAt.y), juce::Colour (r.card)), 2);
        EXPECT_LE (uitest::colourDistance (image.getPixelAt (tabAt.x, tabAt.y), juce::Colour (r.ink)), 2);
    }
}

TEST_F (ExtView9Test, SelectedOptionIsLitAndTheOthersAreNot)
{
    processor->setExtValue ("kb_scale", 11.0f);
    const auto image = uitest::paintToImage (*view);
    const auto& scale = item ("kb_scale");
    auto dotArea = [&] (int i)
    {
        // The same grid as kb_scale: 10 rows, columns 113 wide, rows 17 high.
        const float x = scale.x + (float) (i / 10) * 113.0f, y = scale.y + (float) (i % 10) * 17.0f + 8.5f;
        // A 4 by 4 square 3 pixels in from the column's left, centred on the row, where each
        // option's dot sits.
        return juce::Rectangle<int> ((int) x + 3, (int) y - 2, 4, 4);
    };
    const auto core = juce::Colour (0xFFFF3A24), dark = juce::Colour (0xFF4A2020);
    EXPECT_GT (uitest::countNear (image, dotArea (11), core, 20), 8);
    // The selected option's neighbours 10 and 12, plus the first option and the last, each show
    // the dark dot and no lit core.
    for (int i : { 0, 10, 12, 18 })
    {
        EXPECT_EQ (uitest::countNear (image, dotArea (i), core, 20), 0) << i;
        EXPECT_GT (uitest::countNear (image, dotArea (i), dark, 20), 8) << i;
    }
}

} // namespace

namespace
{
// At a display scale of 2 one device pixel is one photograph pixel: the margin
// around the card shows the photograph itself, not a copy resampled to the
// view's logical size and blown up again.
TEST_F (ExtView9Test, AtScaleTwoThePhotographIsDrawnAtFullResolution)
{
    const auto photo = nv::Assets9::get().background (0);
    ASSERT_TRUE (photo.isValid());
    // The photograph is twice the view's logical width, so at scale 2 its pixels and the device
    // pixels match one for one.
    ASSERT_EQ (photo.getWidth(), 2 * 1527);
    const auto image = uitest::paintToImage (*view, 2.0f);
    ASSERT_EQ (image.getWidth(), photo.getWidth());
    // The left margin: the cabinet's grain, fine detail from pixel to pixel.
    long difference = 0, paintedDetail = 0, photoDetail = 0;
    int n = 0;
    // Rows 100 to 1899 of the 20 leftmost device columns, all in the margin left of the sections.
    for (int y = 100; y < 1900; ++y)
        for (int x = 0; x < 20; ++x, ++n)
        {
            difference += uitest::colourDistance (image.getPixelAt (x, y), photo.getPixelAt (x, y));
            // Detail is the colour step from each pixel to its right neighbour, in the painted
            // image and in the photograph alike.
            paintedDetail += uitest::colourDistance (image.getPixelAt (x, y), image.getPixelAt (x + 1, y));
            photoDetail += uitest::colourDistance (photo.getPixelAt (x, y), photo.getPixelAt (x + 1, y));
        }
    // Drawn from a copy at the logical size: 1.5 apart on average, with 57 %
    // of the detail.
    EXPECT_LT ((double) difference / n, 0.75);
    EXPECT_GT ((double) paintedDetail, 0.85 * (double) photoDetail);
}
} // namespace

TEST_F (ExtView9Test, TooltipsNameTheSettingAndItsValue)
{
    processor->setExtValue ("kb_mode", 1.0f);
    processor->setExtValue ("output", -6.0f);
    // Settings rows add this hint after the value.
    const juce::String hint = " (right-click for MIDI Learn, a typed value or the default)";
    // The pointer is over option 2 while the stored value is 1.
    EXPECT_EQ (view->tooltipAt (optionCentre ("kb_mode", 2)), "Keys Mode: Arpeggiator" + hint);
    EXPECT_EQ (view->tooltipAt (knobCentre ("output")),
               "Output: " + nv::formatExt9 (nv::extParams9()[(size_t) nv::extIndex9 ("output")], -6.0f) + hint);
    // The cable slack item gets a shorter hint that offers only the default.
    EXPECT_EQ (view->tooltipAt (knobCentre (nv::CableLook9::kSlackId)), "Cable slack: 100 % (right-click for the default)");
    // A point in the top-left corner is over no item, and it gives an empty tooltip.
    EXPECT_TRUE (view->tooltipAt ({ 2.0f, 2.0f }).isEmpty());
}
