/*
 * Keeps the undo history for edits from the panel and the settings page. Each edit becomes one
 * `juce::UndoableAction`: a `ParamStep` for control gestures (`begin`, any number of `set`, then
 * `end`), a `CableStep` for cable lists, a `LearnStep` for controller-map changes and a
 * `PatchStep` for whole patches. Starting any new edit first closes an open gesture with `end`. A
 * count of patch replacements seen lets the history be dropped when the patch was replaced by
 * something outside this path.
 */
#include "ui/panel/PanelEdits9.h"

#include "processor/DRV9Processor.h"

#include <utility>

namespace nv
{
namespace
{

struct Change
{
    juce::String id;
    float before, after;
};

void write (DRV9Processor& proc, const juce::String& id, float plain, bool gesture)
{
    // The cable look is the session's, not a parameter: no host gesture.
    if (CableLook9::isLookId (id))
    {
        // Cable-look ids change the processor's cable look and never reach `parameter`, so no host
        // gesture is sent for them.
        proc.setCableLook (proc.cableLook().with (id, plain));
        return;
    }
    auto* p = proc.parameter (id);
    if (p == nullptr)
        return;
    if (gesture)
        p->beginChangeGesture();
    // Values travel as plain values and are normalised only at the parameter.
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
    if (gesture)
        p->endChangeGesture();
}

// Control values changed by one gesture; undo and redo are gestures of their own.
class ParamStep : public juce::UndoableAction
{
public:
    ParamStep (DRV9Processor& p, std::vector<Change> c)
        : proc (p)
        , changes (std::move (c))
    {
    }
    bool perform() override
    {
        // The gesture itself already wrote the values: only a redo writes them.
        if (!std::exchange (live, false))
            for (const auto& c : changes)
                write (proc, c.id, c.after, true);
        return true;
    }
    bool undo() override
    {
        for (const auto& c : changes)
            write (proc, c.id, c.before, true);
        return true;
    }

private:
    DRV9Processor& proc;
    std::vector<Change> changes;
    bool live = true;
};

class CableStep : public juce::UndoableAction
{
public:
    CableStep (DRV9Processor& p, std::vector<Cable9> b, std::vector<Cable9> a)
        : proc (p)
        , before (std::move (b))
        , after (std::move (a))
    {
    }
    bool perform() override
    {
        // Unlike the other steps, this one has no `live` flag, so the first `perform` also sets
        // `after` on the processor.
        proc.setCables (after);
        return true;
    }
    bool undo() override
    {
        proc.setCables (before);
        return true;
    }

private:
    DRV9Processor& proc;
    std::vector<Cable9> before, after;
};

// A change of the controller map (a controller learned or cleared).
class LearnStep : public juce::UndoableAction
{
public:
    LearnStep (DRV9Processor& p, const MidiLearn9::Map& b, const MidiLearn9::Map& a)
        : proc (p)
        , before (b)
        , after (a)
    {
    }
    bool perform() override
    {
        // The map already holds the change: only a redo writes it.
        if (!std::exchange (live, false))
            proc.midiLearn().setMap (after);
        return true;
    }
    bool undo() override
    {
        proc.midiLearn().setMap (before);
        return true;
    }

private:
    DRV9Processor& proc;
    MidiLearn9::Map before, after;
    bool live = true;
};

} // namespace

// A whole patch replaced on this path; undo and redo load the patch before or
// after it, with the program it was, as one change.
class PatchStep : public juce::UndoableAction
{
public:
    struct Patch
    {
        Preset9 preset;
        int program = 0;
        LoadedPatch9::Patch loaded; // what the modified mark compared with
    };

    PatchStep (PanelEdits9& e, Patch b, Patch a)
        : edits (e)
        , before (std::move (b))
        , after (std::move (a))
    {
    }
    bool perform() override
    {
        // The change itself already loaded the new patch: only a redo loads it.
        if (!std::exchange (live, false))
            load (after);
        return true;
    }
    bool undo() override
    {
        load (before);
        return true;
    }

    static Patch current (DRV9Processor& proc)
    {
        // Captures the preset, the program index and the loaded-patch record that the modified
        // mark compares against.
        return { proc.currentAsPreset (proc.getCurrentPresetName(), {}), proc.getCurrentProgram(), proc.loadedPatch() };
    }

private:
    void load (const Patch& patch)
    {
        edits.proc.loadPresetData (patch.preset);
        edits.proc.setProgramIndex (patch.program);
        edits.proc.setLoadedPatch (patch.loaded);
        // Marks this load's replacement as seen, so `forgetReplacedPatch` does not clear the
        // history over an undo or redo of this path's own patch.
        edits.notePatchReplaced();
    }

    PanelEdits9& edits;
    Patch before, after;
    bool live = true;
};

PanelEdits9::PanelEdits9 (DRV9Processor& processor)
    : proc (processor)
    , patchSeen (processor.patchReplacements())
{
}

void PanelEdits9::replacePatch (const std::function<void()>& change)
{
    // Closing an open gesture first keeps its step in the history before the patch step.
    end();
    // Must run before the snapshot: if the patch was replaced elsewhere, the older steps are
    // dropped.
    forgetReplacedPatch();
    auto was = PatchStep::current (proc);
    change();
    notePatchReplaced();
    undo.beginNewTransaction();
    undo.perform (new PatchStep (*this, std::move (was), PatchStep::current (proc)));
}

void PanelEdits9::startLearn (const juce::String& id)
{
    end();
    mapBeforeLearn = proc.midiLearn().map();
    // The learned count at this point is the baseline that `noteLearned` compares against.
    learnSeen = proc.midiLearn().learnedCount();
    learnWaiting = true;
    proc.startMidiLearn (id);
}

void PanelEdits9::clearLearn (const juce::String& id)
{
    end();
    const auto was = proc.midiLearn().map();
    proc.clearMidiLearn (id); // compare-exchange: a controller the audio thread maps meanwhile survives
    const auto now = proc.midiLearn().map();
    // A clear that changed nothing adds no undo step.
    if (now != was)
    {
        undo.beginNewTransaction();
        undo.perform (new LearnStep (proc, was, now));
    }
}

void PanelEdits9::noteLearned()
{
    const auto count = proc.midiLearn().learnedCount();
    // Returns early until the learned count moves past the value last seen.
    if (count == learnSeen)
        return;
    learnSeen = count;
    // `std::exchange` reads and clears the flag. A learn this path did not start only updates the
    // count and adds no step.
    if (!std::exchange (learnWaiting, false))
        return;
    const auto now = proc.midiLearn().map();
    if (now != mapBeforeLearn)
    {
        undo.beginNewTransaction();
        undo.perform (new LearnStep (proc, mapBeforeLearn, now));
    }
}

void PanelEdits9::forgetReplacedPatch()
{
    const auto replaced = proc.patchReplacements();
    if (replaced != patchSeen)
    {
        patchSeen = replaced;
        // The stored steps hold values from a patch that is no longer loaded, so the whole history
        // is dropped.
        undo.clearUndoHistory();
    }
}

void PanelEdits9::notePatchReplaced()
{
    patchSeen = proc.patchReplacements();
}

float PanelEdits9::plain (const juce::String& id) const
{
    if (CableLook9::isLookId (id))
        return proc.cableLook().get (id);
    if (auto* p = proc.parameter (id))
        return p->convertFrom0to1 (p->getValue());
    // Unknown ids read as 0; `begin` skips such ids, so a gesture never records this value.
    return 0.0f;
}

void PanelEdits9::begin (const juce::StringArray& ids)
{
    end();
    for (const auto& id : ids)
    {
        auto* p = proc.parameter (id);
        // Skipping unknown ids keeps `gestureIds` and `before` the same length, with matching
        // indices, for `end`.
        if (p == nullptr && !CableLook9::isLookId (id))
            continue;
        gestureIds.add (id);
        before.push_back (plain (id));
        if (p != nullptr)
            p->beginChangeGesture();
    }
}

void PanelEdits9::set (const juce::String& id, float value)
{
    // No gesture here, because `begin` already opened one for each parameter id.
    write (proc, id, value, false);
}

void PanelEdits9::end()
{
    if (gestureIds.isEmpty())
        return;
    std::vector<Change> changes;
    for (int i = 0; i < gestureIds.size(); ++i)
    {
        const auto& id = gestureIds[i];
        if (auto* p = proc.parameter (id))
            p->endChangeGesture();
        const float now = plain (id);
        // Exact comparison, so a drag that ends where it began, for example 0.5 to 0.5, adds no
        // step.
        if (now != before[(size_t) i])
            changes.push_back ({ id, before[(size_t) i], now });
    }
    gestureIds.clear();
    before.clear();
    if (!changes.empty())
    {
        undo.beginNewTransaction();
        // All ids changed in one gesture become one undo step.
        undo.perform (new ParamStep (proc, std::move (changes)));
    }
}

void PanelEdits9::setOnce (const juce::String& id, float value)
{
    // Opens and closes its own gesture, so one call is one undo step and ends any gesture that was
    // open.
    begin ({ id });
    set (id, value);
    end();
}

void PanelEdits9::cables (const std::vector<Cable9>& was, const std::vector<Cable9>& now)
{
    // The transaction is started even when nothing changed. Equal lists are still written to the
    // processor but leave no undoable step.
    undo.beginNewTransaction();
    if (was == now)
    {
        proc.setCables (now);
        return;
    }
    undo.perform (new CableStep (proc, was, now));
}

} // namespace nv
