// One edit path, one undo history, through the editor: RANDOM and a preset
// chosen in the top bar are one step each that brings back the whole patch
// before them; a host's restore or program change starts the history anew;
// the settings page's edits undo like the panel's, in the same history.

#include "EditorTestSupport.h"
#include "UiTestSupport.h"
#include "ui/panel/LearnMenu9.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// Everything a patch holds, as the processor has it now.
struct Patch
{
    std::vector<float> panel;
    juce::NamedValueSet settings;
    std::vector<nv::Cable9> cables;
    std::vector<int32_t> keySeq;
    juce::String name;
    int program = 0;

    bool operator== (const Patch& o) const
    {
        return panel == o.panel && settings == o.settings && cables == o.cables && keySeq == o.keySeq
               && name == o.name && program == o.program;
    }
};

Patch patchOf (DRV9Processor& p)
{
    const auto preset = p.currentAsPreset (p.getCurrentPresetName(), {});
    Patch patch;
    patch.panel.assign (std::begin (preset.panel), std::end (preset.panel));
    patch.settings = preset.settings;
    patch.cables = preset.cables;
    patch.keySeq.assign (preset.keySeq, preset.keySeq + preset.keySeqLength);
    patch.name = preset.name;
    patch.program = p.getCurrentProgram();
    return patch;
}


class EditPath : public EditorOnTempFolder
{
protected:
    int program (const juce::String& name) const
    {
        for (int i = 0; i < processor->getNumPrograms(); ++i)
            if (processor->getProgramName (i) == name)
                return i;
        ADD_FAILURE() << "no preset " << name;
        return 0;
    }

    // The preset menu's answer for a preset (its number is the program plus one).
    void choose (const juce::String& name) { editor->topBar.presetMenuResult (program (name) + 1); }

    float value (const char* id) const { return editor->panelView.edits.plain (id); }

    bool undo() { return editor->panelView.keyPressed (undoKey); }
    bool redo() { return editor->panelView.keyPressed (redoKey); }
};

TEST_F (EditPath, EachTopBarPatchChangeIsOneStepThatBringsBackTheWholePatch)
{
    // A patch of every kind of part: a key sequence (from the preset), a
    // cable of the player's, a knob turned.
    choose ("Sequenced Plates");
    ASSERT_EQ (processor->getCurrentPresetName(), "Sequenced Plates");
    auto& edits = editor->panelView.edits;
    edits.cables (patchOf (*processor).cables, { { nv::jk9::jackIndex ("lfoa_out"), nv::jk9::jackIndex ("d1_cvin") } });
    edits.setOnce ("d1_volt", 0.35f);

    struct Row
    {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        { "RANDOM", [this] { editor->topBar.randomButton.onClick(); } },
        { "a preset from the menu", [this] { choose ("Berlin Five"); } },
        { "the next preset", [this] { editor->topBar.nextButton.onClick(); } },
        { "the previous preset", [this] { editor->topBar.prevButton.onClick(); } },
        { "Init from the menu", [this] { editor->topBar.presetMenuResult (10000); } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const auto before = patchOf (*processor);
        ASSERT_EQ (before.keySeq.size(), 16u);
        ASSERT_EQ (before.cables.size(), 1u);
        r.change();
        const auto after = patchOf (*processor);
        ASSERT_FALSE (after == before);

        EXPECT_TRUE (undo());
        EXPECT_TRUE (patchOf (*processor) == before);
        EXPECT_EQ (processor->getCurrentPresetName(), "Sequenced Plates");
        EXPECT_TRUE (redo());
        EXPECT_TRUE (patchOf (*processor) == after);
        EXPECT_TRUE (undo());
        // The view's tick in between must not take the step for a host's change.
        editor->panelView.tick();
    }

    // The steps before them are still there: the knob, then the cable, then
    // the preset load itself.
    EXPECT_NEAR (value ("d1_volt"), 0.35f, 1.0e-6f);
    EXPECT_TRUE (undo());
    EXPECT_NE (value ("d1_volt"), 0.35f);
    EXPECT_TRUE (undo());
    EXPECT_TRUE (patchOf (*processor).cables.empty());
    EXPECT_TRUE (undo());
    EXPECT_EQ (processor->getCurrentPresetName(), "Init");
    EXPECT_EQ (patchOf (*processor).keySeq.size(), 0u);
}

TEST_F (EditPath, AHostsRestoreOrProgramChangeStartsAFreshHistory)
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    struct Row
    {
        const char* what;
        std::function<void()> hostChange;
    };
    const Row rows[] = {
        { "state restore", [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); } },
        { "program change", [this] { processor->setCurrentProgram (program ("Swarm")); } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        editor->panelView.edits.setOnce ("d1_volt", 0.6f);
        editor->topBar.randomButton.onClick();
        r.hostChange();
        const auto restored = patchOf (*processor);
        editor->panelView.tick();
        undo();
        EXPECT_TRUE (patchOf (*processor) == restored);
        // Edits after it undo as usual.
        editor->panelView.edits.setOnce ("d2_volt", 0.9f);
        EXPECT_TRUE (undo());
        EXPECT_TRUE (patchOf (*processor) == restored);
    }
}

TEST_F (EditPath, SettingsPageEditsUndoLikePanelEditsInTheSameHistory)
{
    editor->panelView.edits.setOnce ("d1_volt", 0.25f);
    editor->topBar.selectTab (1);
    auto& page = editor->extView;
    const auto* item = page.findItem ("ambient");
    ASSERT_NE (item, nullptr);
    const float before = value ("ambient");
    // A knob drag on the page: one gesture, one step.
    uitest::dragBy (page, { item->x + item->w * 0.5f, item->y + item->h * 0.5f }, -60.0f);
    const float dragged = value ("ambient");
    ASSERT_NE (dragged, before);

    // Ctrl+Z reaches the history from the page (the editor has the keys).
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (value ("ambient"), before);
    EXPECT_NEAR (value ("d1_volt"), 0.25f, 1.0e-6f);
    EXPECT_TRUE (editor->keyPressed (redoKey));
    EXPECT_EQ (value ("ambient"), dragged);
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_TRUE (editor->keyPressed (undoKey)); // then the panel's knob
    EXPECT_NE (value ("d1_volt"), 0.25f);

    // Back on the panel, the page's edit is one of its steps too.
    editor->topBar.selectTab (0);
    EXPECT_TRUE (redo());
    EXPECT_NEAR (value ("d1_volt"), 0.25f, 1.0e-6f);
    EXPECT_TRUE (redo());
    EXPECT_EQ (value ("ambient"), dragged);
}

} // namespace

TEST_F (EditPath, ThePresetNameIsMarkedWhileTheSoundDiffersFromTheLoadedPreset)
{
    auto& bar = editor->topBar;
    auto& edits = editor->panelView.edits;
    // Two looks in a row (the bar's clock looks four times a second).
    auto look = [&bar] { bar.checkModified(); bar.checkModified(); };
    auto marked = [&bar]
    {
        const bool mark = bar.presetButton.getButtonText().endsWith (nv::TopBar9::kModifiedMark);
        EXPECT_EQ (mark, bar.showsModified());
        return mark;
    };

    choose ("Berlin Five");
    look();
    ASSERT_FALSE (marked());

    // A single look does not mark: a difference must last.
    edits.setOnce ("d1_volt", 0.35f);
    bar.checkModified();
    EXPECT_FALSE (marked());
    bar.checkModified();
    EXPECT_TRUE (marked());
    EXPECT_TRUE (bar.presetButton.getButtonText().contains ("Berlin Five"));

    // Undo back to the loaded sound clears it, redo brings it back.
    EXPECT_TRUE (undo());
    look();
    EXPECT_FALSE (marked());
    EXPECT_TRUE (redo());
    look();
    EXPECT_TRUE (marked());

    // Saved: the saved patch is the loaded one.
    ASSERT_TRUE (processor->saveUserPreset ("Berlin Mine"));
    EXPECT_FALSE (marked());
    look();
    EXPECT_FALSE (marked());

    struct Row
    {
        const char* what;
        std::function<void()> change;
    };
    const Row changes[] = {
        { "a cable", [&] { edits.cables (processor->cables(), { { nv::jk9::jackIndex ("lfoa_out"), nv::jk9::jackIndex ("d1_cvin") } }); } },
        { "a setting", [&] { edits.setOnce ("ambient", value ("ambient") > 0.5f ? 0.1f : 0.9f); } },
        { "RANDOM", [&] { bar.randomButton.onClick(); } },
    };
    for (const auto& r : changes)
    {
        SCOPED_TRACE (r.what);
        r.change();
        look();
        EXPECT_TRUE (marked());
        // Undone, the patch is the saved one again (RANDOM's undo brings
        // back what the mark compared with too).
        EXPECT_TRUE (undo());
        look();
        EXPECT_FALSE (marked());
    }

    // A reload, and a host's restore, make the running patch the loaded one.
    edits.setOnce ("d2_volt", 0.9f);
    look();
    ASSERT_TRUE (marked());
    choose ("Berlin Mine");
    EXPECT_FALSE (marked());
    // Undoing the reload brings back the changed sound, still marked.
    EXPECT_TRUE (undo());
    look();
    EXPECT_TRUE (marked());
    EXPECT_TRUE (redo());
    look();
    EXPECT_FALSE (marked());
    edits.setOnce ("d2_volt", 0.1f);
    look();
    ASSERT_TRUE (marked());
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    look();
    EXPECT_FALSE (marked());
}

TEST_F (EditPath, LearningOrClearingAControllerIsOneStep)
{
    auto& learn = processor->midiLearn();
    const int volt = processor->parameterIds().indexOf ("d1_volt");
    ASSERT_GE (volt, 0);
    processor->prepareToPlay (48000.0, 256);
    auto playController = [this] (int cc)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 90), 0);
        processor->processBlock (buffer, midi);
        midi.clear();
        processor->processBlock (buffer, midi); // mapped at the start of the next block
    };

    // CC 20 moves the knob already; learning CC 21 maps it alone.
    learn.assign (20, volt);
    editor->panelView.edits.setOnce ("d2_volt", 0.4f);
    nv::LearnMenu9::apply (*processor, editor->panelView.edits, "d1_volt", nv::LearnMenu9::learn);
    ASSERT_TRUE (learn.isArmed());
    playController (21);
    editor->beat (true);
    ASSERT_EQ (learn.mapping (21), volt);
    ASSERT_EQ (learn.mapping (20), -1);

    // One undo brings back the map before it; the knob step before is still there.
    EXPECT_TRUE (undo());
    EXPECT_EQ (learn.mapping (21), -1);
    EXPECT_EQ (learn.mapping (20), volt);
    EXPECT_NEAR (value ("d2_volt"), 0.4f, 1.0e-6f);
    EXPECT_TRUE (redo());
    EXPECT_EQ (learn.mapping (21), volt);
    EXPECT_EQ (learn.mapping (20), -1);

    // Clearing is a step too.
    nv::LearnMenu9::apply (*processor, editor->panelView.edits, "d1_volt", nv::LearnMenu9::clear);
    EXPECT_EQ (processor->midiLearnedCc ("d1_volt"), -1);
    EXPECT_TRUE (undo());
    EXPECT_EQ (learn.mapping (21), volt);
    EXPECT_TRUE (undo());
    EXPECT_EQ (learn.mapping (20), volt);
    EXPECT_TRUE (undo());
    EXPECT_NE (value ("d2_volt"), 0.4f);
    processor->releaseResources();
}
