#pragma once

// An editor on a processor of its own, whose user presets live in a fresh
// folder; and the undo keys as the panel takes them.

#include "PresetTestSupport.h"
#include "ui/shell/DRV9Editor.h"

#include <memory>

inline const juce::KeyPress undoKey ('z', juce::ModifierKeys::ctrlModifier, 0);
inline const juce::KeyPress redoKey ('z',
                                     juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier),
                                     0);

class EditorOnTempFolder : public TempPresetFolder
{
protected:
    void SetUp() override
    {
        TempPresetFolder::SetUp();
        makeProcessor();
        editor = std::make_unique<DRV9Editor> (*processor, nv::SnapshotSettings9{});
    }

    void TearDown() override
    {
        editor.reset();
        TempPresetFolder::TearDown();
    }

    nv::PanelView9& panel() { return editor->panelView; }

    std::unique_ptr<DRV9Editor> editor;
};
