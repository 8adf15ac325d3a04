#pragma once

// Every change the panel makes to the instrument goes through here: parameter
// writes inside the host's change gestures, cable list edits, and the undo
// history (one step per gesture).

#include "engine/PatchBay9.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class DRV9Processor;

namespace nv
{

class PanelEdits9
{
public:
    explicit PanelEdits9 (DRV9Processor& processor);

    // Opens a gesture on these parameter ids (panel or settings ids): the
    // host sees beginChangeGesture, and the values before it are kept for
    // undo. An open gesture is ended first.
    void begin (const juce::StringArray& ids);
    // Writes a plain value (0..1, a choice index, or a setting's min..max);
    // unknown ids do nothing.
    void set (const juce::String& id, float plain);
    // Closes the gesture: endChangeGesture, and one undo step when a value changed.
    void end();
    bool open() const { return !gestureIds.isEmpty(); }
    // A whole gesture of one write: a button press, a toggle flip, a double click.
    void setOnce (const juce::String& id, float plain);

    // A finished cable edit: `after` goes to the processor, and one undo step
    // leads back to `before` (nothing when they are equal).
    void cables (const std::vector<Cable9>& before, const std::vector<Cable9>& after);

    // The current plain value of a parameter id (0 for unknown ids).
    float plain (const juce::String& id) const;

    juce::UndoManager undo{ 0, 200 }; // no unit limit, up to 200 steps kept

private:
    DRV9Processor& proc;
    juce::StringArray gestureIds;
    std::vector<float> before;
};

} // namespace nv
