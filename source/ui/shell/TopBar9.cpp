/*
 * Runs the top bar: stepping through presets, the preset and zoom menus, the two tab buttons, and
 * the save flow through dialogs. Every patch change goes through changePatch, which hands it to
 * the panel edits object when one is set. Dialogs go through the presentDialog hook, which by
 * default builds one alert window owned by the bar. Asynchronous callbacks hold a SafePointer, so
 * none of them runs on a deleted bar. Saving is a chain: openSaveDialog, then saveDialogDone with
 * checkPresetSave9, then an optional confirmation, then commitSave; a refusal or a failure leads
 * back to the name dialog.
 */
#include "ui/shell/TopBar9.h"

#include "processor/DRV9Processor.h"
#include "processor/Preset9.h"
#include "ui/panel/PanelEdits9.h"
#include "ui/shell/FontFallback9.h"
#include "ui/shell/PresetSave9.h"

#include <cmath>
#include <iterator>

namespace nv
{
namespace
{
// Menu ids: a preset item is its list index + 1, kept below kInitItem; the zoom items start at
// kZoomItem, one per step.
constexpr int kInitItem = 10000, kFolderItem = 10001, kZoomItem = 20000;
const char* const kSaveTitle = "Save preset";

// A dialog window that hands the keyboard focus to its name field when it
// opens: whatever in it gets the focus first (the window itself or one of its
// buttons, when the window system's focus arrives after the opening), passes
// it on to the field. Once the field has had it, the keys move freely.
class DialogWindow : public juce::AlertWindow, private juce::FocusChangeListener
{
public:
    DialogWindow (const juce::String& title, const juce::String& message)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }
    ~DialogWindow() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        // The listener removes itself once the field has the focus, or when there is no field, so
        // later focus moves are left alone.
        auto* field = getTextEditor ("name");
        if (field == nullptr || focused == field)
        {
            juce::Desktop::getInstance().removeFocusChangeListener (this);
            return;
        }
        // Only focus that lands on the window or on one of its children is passed to the field;
        // focus elsewhere on the desktop is ignored.
        if (focused != nullptr && (focused == this || isParentOf (focused)) && field->isShowing())
            field->grabKeyboardFocus();
    }
};
} // namespace

TopBar9::TopBar9 (DRV9Processor& p)
    : processor (p)
{
    // Set before the buttons are added, so they draw with the bar's look-and-feel.
    setLookAndFeel (&barLook);
    for (auto* b : { &prevButton, &nextButton, &saveButton, &randomButton, &presetButton, &synthButton, &settingsButton,
                     &manualButton })
        addAndMakeVisible (b);

    randomButton.setTooltip ("Random patch: new drone chords, characters and effects (keeps cables and mixer)");
    prevButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    saveButton.setTooltip ("Save the patch as a user preset");
    presetButton.setTooltip ("Presets (a mark after the name: the sound differs from the preset)");
    synthButton.setTooltip ("The synth panel");
    settingsButton.setTooltip ("Settings");
    manualButton.setTooltip ("The manual");

    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    saveButton.onClick = [this] { openSaveDialog (processor.getCurrentPresetName()); };
    randomButton.onClick = [this] { changePatch ([this] { processor.randomizePanel(); }); };
    presetButton.onClick = [this] { showPresetMenu(); };
    synthButton.onClick = [this] { selectTab (0); };
    settingsButton.onClick = [this] { selectTab (1); };
    manualButton.onClick = [this]
    {
        if (onManual)
            onManual();
    };

    // presentDialog and openFolder are replaceable hooks; by default they show an alert window and
    // run the folder opener.
    presentDialog = [this] (const Dialog& d, DialogDone done) { showAlertWindow (d, std::move (done)); };
    openFolder = [this] (const juce::File& folder, std::function<void (bool)> done)
    { folderOpener.open (folder, std::move (done)); };

    synthButton.setToggleState (true, juce::dontSendNotification);
    settingsButton.setToggleState (false, juce::dontSendNotification);
    refresh();
}

TopBar9::~TopBar9()
{
    // An open dialog goes with the bar; the look-and-feel is released before
    // it is destroyed.
    dialog.reset();
    // The preset menu is drawn with barLook, so an open one is dismissed before the look-and-feel
    // is released.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

void TopBar9::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xFF1F1F22), 0.0f, 0.0f, juce::Colour (0xFF121214), 0.0f, h, false));
    g.fillAll();
    g.setColour (juce::Colour (0xFF000000));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    g.setColour (juce::Colour (0xFFEEEBE2));
    g.setFont (juce::Font ("Helvetica Neue", 26.0f, juce::Font::bold).withHorizontalScale (0.8f));
    g.drawText ("DRV9", juce::Rectangle<float> (18.0f, 0.0f, 100.0f, h), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xFF8D8A82));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText ("QUENDAL", juce::Rectangle<float> (88.0f, 0.0f, 120.0f, h), juce::Justification::centredLeft, false);
}

void TopBar9::resized()
{
    // The buttons are placed around the centre c. For example, at width 1200, c = 600: the preset
    // button spans 380 to 710 and the next button starts at 712. y centres the 26-pixel-tall
    // buttons.
    const int w = getWidth(), c = w / 2, y = getHeight() / 2 - 13;
    prevButton.setBounds (c - 250, y, 28, 26);
    presetButton.setBounds (c - 220, y, 330, 26);
    nextButton.setBounds (c + 112, y, 28, 26);
    saveButton.setBounds (c + 146, y, 54, 26);
    randomButton.setBounds (c + 204, y, 74, 26);
    manualButton.setBounds (w - 100, y, 82, 26);
    settingsButton.setBounds (manualButton.getX() - 106, y, 96, 26);
    synthButton.setBounds (settingsButton.getX() - 76, y, 72, 26);
}

void TopBar9::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    // The zoom is the editor's width over the width of the bar's parent, which is taken to be the
    // content drawn at its natural size. For example, 864 over 1200 gives 0.72.
    float scale = 1.0f;
    if (auto* top = getParentComponent())
        if (auto* editor = top->getParentComponent(); editor != nullptr && top->getWidth() > 0)
            scale = (float) editor->getWidth() / (float) top->getWidth();
    juce::Component::SafePointer<TopBar9> safe (this);
    zoomMenu (scale).showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (*this),
                                    [safe] (int result)
                                    {
                                        if (safe != nullptr)
                                            safe->zoomMenuResult (result);
                                    });
}

juce::PopupMenu TopBar9::zoomMenu (float currentScale) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom");
    for (int i = 0; i < (int) std::size (kZoomSteps); ++i)
        menu.addItem (kZoomItem + i, juce::String (kZoomSteps[i]) + " %", true,
                      std::abs (currentScale * 100.0f - (float) kZoomSteps[i]) < 0.5f);
    return menu;
}

void TopBar9::zoomMenuResult (int result)
{
    const int step = result - kZoomItem;
    // A dismissed menu returns 0, which gives a negative step, so nothing happens.
    if (step >= 0 && step < (int) std::size (kZoomSteps) && onZoom)
        onZoom ((float) kZoomSteps[step] / 100.0f);
}

void TopBar9::refresh()
{
    const int i = processor.getCurrentProgram();
    const auto name = processor.getCurrentPresetName();
    juce::String category;
    const auto presets = processor.presetList();
    // The category is shown only while the current program's entry still carries the current name;
    // a program out of range, or one whose name differs, shows the name alone.
    if (i >= 0 && i < (int) presets->size() && name == (*presets)[(size_t) i].name)
        category = (*presets)[(size_t) i].category;
    // A load, a save or a restore makes the running patch the loaded one.
    if (modifiedShown && !processor.patchModified())
        modifiedShown = modifiedSeen = false;
    const auto text = (category.isNotEmpty() ? category.toUpperCase() + "   " + name : name)
                      + (modifiedShown ? kModifiedMark : "");
    if (text != presetButton.getButtonText())
    {
        presetButton.setButtonText (text);
        presetButton.repaint();
    }
    repaint();
}

void TopBar9::checkModified()
{
    const bool differs = processor.patchModified();
    // The mark appears only when two checks in a row find the patch modified, and then it stays
    // until a check finds it unmodified. A difference seen by one check alone shows nothing.
    const bool show = differs && (modifiedSeen || modifiedShown);
    modifiedSeen = differs;
    if (show != modifiedShown)
    {
        modifiedShown = show;
        refresh();
    }
}

void TopBar9::selectTab (int newTab)
{
    // The toggles change without notification, and onTab is told even when the tab has not
    // changed.
    tab = newTab;
    synthButton.setToggleState (tab == 0, juce::dontSendNotification);
    settingsButton.setToggleState (tab == 1, juce::dontSendNotification);
    if (onTab)
        onTab (tab);
}

void TopBar9::step (int direction)
{
    const int n = (int) processor.presetList()->size();
    if (n <= 0)
        return;
    // The current program may lie past the end of a list that shrank.
    const int current = processor.getCurrentProgram();
    // The index wraps both ways and is fixed when the button is clicked. With n = 5, current 0 and
    // direction -1: (5 + (-1 % 5)) % 5 = 4. With current 7 past the end of a list of 5 and
    // direction +1: (5 + 3) % 5 = 3.
    changePatch ([this, next = (n + (current + direction) % n) % n] { processor.loadPreset (next); });
}

void TopBar9::changePatch (const std::function<void()>& change)
{
    // When a panel edits object is set, the change goes through its replacePatch; otherwise it
    // runs at once.
    if (edits != nullptr)
        edits->replacePatch (change);
    else
        change();
}

//==============================================================================
juce::PopupMenu TopBar9::presetMenu()
{
    juce::StringArray categories;
    std::vector<juce::PopupMenu> submenus;
    const int current = processor.getCurrentProgram();
    const auto presets = processor.presetList();
    for (size_t i = 0; i < presets->size(); ++i)
    {
        const auto& entry = (*presets)[i];
        // The factory "Init" is the "Init" item below, not a submenu of its own.
        if (entry.isFactory && entry.name == "Init")
            continue;
        // Entries without a category go under "Other", and the submenus keep the order in which
        // their categories first appear.
        const auto category = entry.category.isNotEmpty() ? entry.category : juce::String ("Other");
        int k = categories.indexOf (category);
        if (k < 0)
        {
            categories.add (category);
            submenus.emplace_back();
            k = categories.size() - 1;
        }
        // The id is index + 1 because 0 is what a dismissed menu returns; the current program's
        // item is ticked.
        submenus[(size_t) k].addItem ((int) i + 1, entry.name, true, (int) i == current);
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&barLook);
    for (int k = 0; k < categories.size(); ++k)
        menu.addSubMenu (categories[k], submenus[(size_t) k]);
    menu.addSeparator();
    menu.addItem (kInitItem, "Init");
    menu.addItem (kFolderItem, "Show user presets folder");
    return menu;
}

void TopBar9::presetMenuResult (int result)
{
    if (result == kFolderItem)
    {
        showPresetFolder();
    }
    else if (result == kInitItem)
    {
        // "Init" is the factory preset of that name, as at start-up; the
        // current program stays.
        changePatch (
            [this]
            {
                const auto presets = processor.presetList();
                // The first entry of the list is loaded; an empty list loads a default-built
                // Preset9.
                processor.loadPresetData (presets->empty() ? Preset9() : presetFromJson9 (presets->front().json));
            });
    }
    else if (result >= 1 && result < kInitItem)
    {
        // A number past the list's end loads nothing and leaves no step.
        if (result - 1 < (int) processor.presetList()->size())
            changePatch ([this, index = result - 1] { processor.loadPreset (index); });
    }
}

void TopBar9::showPresetFolder()
{
    const auto folder = processor.getUserPresetFolder();
    if (folder == juce::File())
        return;
    // The folder is created first, so there is a folder to show even before any preset has been
    // saved.
    folder.createDirectory();
    juce::Component::SafePointer<TopBar9> safe (this);
    openFolder (folder,
                [safe, folder] (bool opened)
                {
                    // Only a failure is reported, and only while the bar still exists; the path
                    // goes in a read-only field of the dialog.
                    if (safe == nullptr || opened)
                        return;
                    Dialog d;
                    d.title = "User presets";
                    d.message = "No file manager could show the folder. The user presets are in:";
                    d.path = folder.getFullPathName();
                    d.confirm = "OK";
                    safe->showDialog (d, [] (int, const juce::String&) {});
                });
}

void TopBar9::showPresetMenu()
{
    juce::Component::SafePointer<TopBar9> safe (this);
    // menuOpen lets the destructor dismiss the menu. It is cleared only when a result comes back
    // to a live bar.
    menuOpen = true;
    presetMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&presetButton).withDeletionCheck (*this),
        [safe] (int result)
        {
            if (safe == nullptr)
                return;
            safe->menuOpen = false;
            safe->presetMenuResult (result);
        });
}

//==============================================================================
void TopBar9::showDialog (const Dialog& d, DialogDone then)
{
    juce::Component::SafePointer<TopBar9> safe (this);
    // then is dropped, never called, when the bar is deleted before the dialog answers.
    presentDialog (d,
                   [safe, then] (int result, const juce::String& typed)
                   {
                       if (safe != nullptr)
                           then (result, typed);
                   });
}

void TopBar9::showAlertWindow (const Dialog& d, DialogDone done)
{
    // One window at a time, owned here: it never outlives the bar or the
    // look-and-feel it is drawn with.
    // The message's font is chosen for its text (a name in any script).
    barLook.dialogText = d.message;
    // Assigning here destroys any window held before, so there is one dialog at a time.
    dialog = std::make_unique<DialogWindow> (d.title.isNotEmpty() ? d.title : juce::String (kSaveTitle), d.message);
    dialog->setLookAndFeel (&barLook);
    juce::TextEditor* field = nullptr;
    if (d.askName)
    {
        dialog->addTextEditor ("name", d.name);
        field = dialog->getTextEditor ("name");
        // The field's font follows what is typed into it.
        const auto plainFont = field->getFont();
        // fitFont starts from the field's first font each time, so when the text goes back to
        // characters that font draws, the field returns to it.
        auto fitFont = [field, plainFont]
        {
            const auto font = fontForText9 (plainFont, field->getText());
            if (font != field->getFont())
            {
                field->setFont (font);
                // setFont alone affects only text typed later, so the text already in the field is
                // given the font too.
                field->applyFontToAllText (font);
            }
        };
        field->onTextChange = fitFont;
        fitFont();
    }
    if (d.path.isNotEmpty())
    {
        dialog->addTextEditor ("path", d.path);
        auto* pathField = dialog->getTextEditor ("path");
        pathField->setReadOnly (true);
        pathField->setCaretVisible (false);
        pathField->setFont (fontForText9 (pathField->getFont(), d.path));
        pathField->applyFontToAllText (pathField->getFont());
        // A notice with a path has one button that answers both Return and Escape, so its result
        // is always 1.
        dialog->addButton (d.confirm, 1, juce::KeyPress (juce::KeyPress::returnKey),
                           juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        // Otherwise Return confirms with 1 and Escape cancels with 0.
        dialog->addButton (d.confirm, 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    juce::Component::SafePointer<TopBar9> safe (this);
    const bool askName = d.askName;
    // The last argument, false, keeps the window from being deleted on dismissal, because dialog
    // owns it. In the callback, the name is read before the window is reset, and the window is
    // gone before done runs, so done may open the next dialog.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe, done, askName] (int result)
                                 {
                                     if (safe == nullptr || safe->dialog == nullptr)
                                         return;
                                     const auto typed =
                                         askName ? safe->dialog->getTextEditorContents ("name") : juce::String();
                                     safe->dialog.reset();
                                     done (result, typed);
                                 }),
                             false);
    // Typing goes to the name at once (it replaces the name, which the
    // dialog's field selects when it takes the focus).
    if (field != nullptr)
        field->grabKeyboardFocus();
}

void TopBar9::openSaveDialog (const juce::String& prefill)
{
    Dialog d;
    d.message = "The preset keeps the panel, the cables, the keyboard sequence and the settings.";
    d.confirm = "Save";
    d.askName = true;
    d.name = prefill;
    // The callback captures this; showDialog's guard drops it if the bar is gone.
    showDialog (d, [this] (int result, const juce::String& typed) { saveDialogDone (result, typed); });
}

void TopBar9::saveDialogDone (int result, const juce::String& typed)
{
    // Only the confirm button, result 1, goes on to save; Cancel or Escape ends the flow here.
    if (result != 1)
        return;
    const auto check = checkPresetSave9 (processor, typed);
    if (check.outcome == SaveCheck9::refuse)
    {
        // A refusal reopens the name dialog with the text as typed, not the trimmed name.
        tellUser (check.message, typed);
    }
    else if (check.outcome == SaveCheck9::confirmFileName || check.outcome == SaveCheck9::confirmReplace)
    {
        // "Save" under the file name it will have, or "Replace" the preset of
        // that name; Cancel goes back to the name, to pick another one.
        Dialog d;
        d.message = check.message;
        d.confirm = check.outcome == SaveCheck9::confirmReplace ? "Replace" : "Save";
        // The trimmed name is copied into the callback, so Cancel reopens the name dialog with it.
        const auto name = check.name;
        showDialog (d,
                    [this, name] (int answer, const juce::String&)
                    {
                        if (answer == 1)
                            commitSave (name);
                        else
                            openSaveDialog (name);
                    });
    }
    else
    {
        commitSave (check.name);
    }
}

void TopBar9::commitSave (const juce::String& name)
{
    // A failed save reports the folder, then returns to the name dialog through tellUser.
    if (!processor.saveUserPreset (name))
        tellUser (saveFailedMessage9 (processor, name), name);
}

void TopBar9::tellUser (const juce::String& message, const juce::String& typed)
{
    Dialog d;
    d.message = message;
    d.confirm = "OK";
    // OK and Escape go back to the name as typed, to mend it (as Cancel on
    // the question before replacing does).
    showDialog (d, [this, typed] (int, const juce::String&) { openSaveDialog (typed); });
}

} // namespace nv
