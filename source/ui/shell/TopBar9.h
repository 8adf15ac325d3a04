#pragma once

// The bar above the panel: preset stepping and the preset menu, save, random
// patch, the switch between the synth panel and the settings page, and the
// manual button.

#include "ui/shell/BarLookAndFeel9.h"
#include "ui/shell/FolderOpener9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DRV9Processor;

namespace nv
{

class PanelEdits9;

class TopBar9 : public juce::Component
{
public:
    explicit TopBar9 (DRV9Processor& processor);
    ~TopBar9() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // A right click on the bar opens the zoom menu.
    void mouseDown (const juce::MouseEvent&) override;

    // The window's zoom steps, in percent of the natural size; the menu
    // answers 20000 + the step's index, and onZoom gets the factor.
    static constexpr int kZoomSteps[] = { 50, 75, 100, 125, 140 };
    juce::PopupMenu zoomMenu (float currentScale) const;
    void zoomMenuResult (int result);
    std::function<void (float scale)> onZoom;

    // Shows the current preset (with its category while its name still matches)
    // and, once the sound differs from it, the modified mark.
    void refresh();
    // Compares the running patch with the loaded one (the editor's clock
    // calls it every tenth beat):
    // the mark appears when two looks in a row find a difference (a key
    // sequence on its way to the audio thread can look different for one
    // block) and goes at the first look that finds none.
    void checkModified();
    bool showsModified() const { return modifiedShown; }
    // Follows the preset name when the sound differs from the loaded preset.
    static constexpr const char* kModifiedMark = " *";
    // Switches the page: 0 = synth panel, 1 = settings page; calls onTab.
    void selectTab (int newTab);

    // The preset menu: a submenu per category in order of first appearance,
    // a separator, "Init" (10000) and "Show user presets folder" (10001).
    // The factory "Init" appears only as that item.
    juce::PopupMenu presetMenu();
    void presetMenuResult (int result);

    // One window of the save dialog: a message, an optional name field and
    // two buttons, the first answering 1 (Return), "Cancel" answering 0 (Escape).
    // A dialog with a path shows it in a field to copy, and only its one button.
    struct Dialog
    {
        juce::String message;
        juce::String confirm; // "Save", "Replace", "OK"
        bool askName = false;
        juce::String name;  // the field's text at opening
        juce::String title; // the save dialog's when empty
        juce::String path;  // shown to copy
    };
    using DialogDone = std::function<void (int result, const juce::String& typedName)>;

    // The save dialog, from the press on SAVE to the last message.
    void openSaveDialog (const juce::String& prefill);
    // Shows a dialog and calls back with the answer; by default an alert
    // window owned by the bar. Replaceable, to drive the dialogs without a screen.
    std::function<void (const Dialog&, DialogDone)> presentDialog;
    juce::AlertWindow* getOpenDialog() const { return dialog.get(); }

    // Shows a folder in the file manager and calls back whether it could;
    // replaceable, FolderOpener9 with xdg-open by default.
    std::function<void (const juce::File&, std::function<void (bool opened)>)> openFolder;

    DRV9Processor& processor;
    BarLookAndFeel9 barLook; // before the buttons: they use it until they go
    juce::TextButton prevButton{ "<" }, nextButton{ ">" }, saveButton{ "SAVE" }, randomButton{ "RANDOM" }, presetButton,
        synthButton{ "SYNTH" }, settingsButton{ "SETTINGS" }, manualButton{ "MANUAL" };
    int tab = 0;                     // 0 = synth panel, 1 = settings page
    std::function<void (int)> onTab; // called with the new tab
    std::function<void()> onManual;

    // The edit path whose undo history the bar's patch changes join (RANDOM,
    // the preset menu and arrows: one step each); without one they change the
    // patch directly.
    void setEditPath (PanelEdits9* path) { edits = path; }

private:
    void changePatch (const std::function<void()>& change);
    PanelEdits9* edits = nullptr;
    void step (int direction);
    void showPresetMenu();
    // The answer is dropped when the bar is gone by then.
    void showDialog (const Dialog& d, DialogDone then);
    void showAlertWindow (const Dialog& d, DialogDone done);
    void saveDialogDone (int result, const juce::String& typed);
    void commitSave (const juce::String& name);
    void tellUser (const juce::String& message, const juce::String& typed);

    void showPresetFolder();

    std::unique_ptr<juce::AlertWindow> dialog;
    FolderOpener9 folderOpener;
    bool menuOpen = false; // the preset menu, drawn with barLook, is showing
    bool modifiedShown = false, modifiedSeen = false; // the mark, and a difference seen at the last look

    JUCE_DECLARE_WEAK_REFERENCEABLE (TopBar9)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar9)
};

} // namespace nv
