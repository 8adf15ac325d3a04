#pragma once

// Every change the panel makes to the instrument goes through here: parameter
// writes inside the host's change gestures, cable list edits, and the undo
// history (one step per gesture).

#include "engine/PatchBay9.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class DRV9Processor;

namespace nv
{

class PanelEdits9
{
public:
    explicit PanelEdits9 (DRV9Processor& processor);

    // Opens a gesture on these parameter ids (panel or settings ids, or the
    // cable look's two ids, which are the session's and no parameters): the
    // host sees beginChangeGesture, and the values before it are kept for
    // undo. An open gesture is ended first.
    void begin (const juce::StringArray& ids);
    // Writes a plain value (0..1, a choice index, a setting's min..max, or a
    // cable look percentage); unknown ids do nothing.
    void set (const juce::String& id, float plain);
    // Closes the gesture: endChangeGesture, and one undo step when a value changed.
    void end();
    bool open() const { return !gestureIds.isEmpty(); }
    // A whole gesture of one write: a button press, a toggle flip, a double click.
    void setOnce (const juce::String& id, float plain);

    // A finished cable edit: `after` goes to the processor, and one undo step
    // leads back to `before` (nothing when they are equal).
    void cables (const std::vector<Cable9>& before, const std::vector<Cable9>& after);

    // A change of the whole patch made here (RANDOM, a preset chosen in the
    // top bar): `change` replaces it, and one undo step brings back the whole
    // patch before it (values, cables, key sequence, preset name and program).
    void replacePatch (const std::function<void()>& change);

    // Ends the history when the patch was replaced from elsewhere since it was
    // last looked at (a host's state restore or program change: the host owns
    // that change, and older steps would put pieces of the old patch into the
    // new one). Call before undo or redo.
    void forgetReplacedPatch();

    // MIDI learn as steps of the history. startLearn arms learning for the
    // parameter; once a controller is learned (the audio thread maps it),
    // noteLearned makes that one step. clearLearn removes the parameter's
    // controllers in one step.
    void startLearn (const juce::String& id);
    void clearLearn (const juce::String& id);
    // Call regularly on the message thread (the editor's clock does).
    void noteLearned();

    // The current plain value of a parameter id (0 for unknown ids).
    float plain (const juce::String& id) const;

    juce::UndoManager undo{ 0, 200 }; // no unit limit, up to 200 steps kept

private:
    friend class PatchStep;
    // The processor's patch replacements seen so far, this path's own included.
    void notePatchReplaced();

    DRV9Processor& proc;
    juce::StringArray gestureIds;
    std::vector<float> before;
    uint32_t patchSeen = 0;
    std::array<int32_t, 128> mapBeforeLearn{}; // the controller map when learning was armed here
    uint32_t learnSeen = 0;                    // learned controllers counted so far
    bool learnWaiting = false;                 // learning was armed here and not yet noted
};

} // namespace nv
