/*
 * Builds a control's right-click menu from the processor's learn state and carries out its answer
 * through the edit path.
 */
#include "ui/panel/LearnMenu9.h"

#include "processor/DRV9Processor.h"
#include "ui/panel/PanelEdits9.h"

namespace nv
{

juce::PopupMenu LearnMenu9::make (const DRV9Processor& processor, const juce::String& id)
{
    juce::PopupMenu menu;
    const bool armed = processor.midiLearn().isArmed();
    // While a learn is armed, this item shows the waiting text and is disabled, so a second learn
    // cannot be started.
    menu.addItem (learn, armed ? "Waiting for a MIDI CC..." : "MIDI Learn", !armed);
    const int cc = processor.midiLearnedCc (id);
    if (cc >= 0)
        menu.addItem (clear, "Clear MIDI CC " + juce::String (cc));
    else
        menu.addItem (clear, "No MIDI CC assigned", false);
    menu.addItem (typed, typedItemText());
    menu.addItem (reset, "Reset to default");
    return menu;
}

void LearnMenu9::apply (DRV9Processor& processor, PanelEdits9& edits, const juce::String& id, int result)
{
    // Results 0 and `typed` match no branch and do nothing here; the caller handles the typed
    // value.
    if (result == learn)
        edits.startLearn (id);
    else if (result == clear)
        edits.clearLearn (id);
    else if (result == reset)
        if (auto* p = processor.parameter (id))
            edits.setOnce (id, p->convertFrom0to1 (p->getDefaultValue()));
}

} // namespace nv
