#include "ui/panel/PanelReaders9.h"

#include "engine/PatchBay9.h"
#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "ui/panel/PanelView9.h"

namespace nv
{
namespace
{

using Reader = PanelReader9;

// A knob, button or toggle: name and display text, set through the panel's edits.
class ControlReader : public Reader
{
public:
    ControlReader (PanelView9& v, const PanelCtl9& c)
        : Reader (v, c.hit)
        , ctl (c)
    {
        setTitle (panelParam9 (ctl.param).name);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        struct Value : juce::AccessibilityValueInterface
        {
            Value (ControlReader& r)
                : reader (r)
            {
            }
            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return reader.ctl.value(); }
            // Every screen reader write, typed text included, goes through the same edits.setOnce
            // path as the panel, narrowed to float.
            void setValue (double v) override { reader.view.edits.setOnce (reader.ctl.id, (float) v); }
            juce::String getCurrentValueAsString() const override
            {
                return formatPanel9 (reader.ctl.param, reader.ctl.value());
            }
            // Text is parsed with getDoubleValue, so text that isn't a number sets 0.
            void setValueAsString (const juce::String& text) override { setValue (text.getDoubleValue()); }
            AccessibleValueRange getRange() const override
            {
                const auto& row = panelParam9 (reader.ctl.param);
                // A row of kind 2 or more is stepped: 0 to kind - 1 in steps of 1, so kind 3 gives
                // 0..2. Any other kind is continuous: 0..1 in steps of 0.01.
                const double top = row.kind >= 2 ? (double) row.kind - 1.0 : 1.0;
                return { { 0.0, top }, row.kind >= 2 ? 1.0 : 0.01 };
            }
            ControlReader& reader;
        };
        // A knob is a slider and a button is a button; every other kind is treated as a toggle.
        const auto role = ctl.kind == CtlKind9::knob   ? juce::AccessibilityRole::slider
                          : ctl.kind == CtlKind9::button ? juce::AccessibilityRole::button
                                          : juce::AccessibilityRole::toggleButton;
        juce::AccessibilityActions actions;
        // Knobs get no press action; they are only changed through the value interface.
        if (ctl.kind != CtlKind9::knob)
            actions.addAction (juce::AccessibilityActionType::press,
                               [this]
                               {
                                   // A toggle press steps to the next position and wraps: with 3
                                   // positions, value 2 rounds to 2, plus 1 is 3, and 3 % 3 gives
                                   // 0.
                                   if (ctl.kind == CtlKind9::button)
                                       view.gestures.pressButton (ctl);
                                   else
                                       view.edits.setOnce (
                                           ctl.id, (float) ((juce::roundToInt (ctl.value()) + 1) % ctl.positions));
                               });
        return std::make_unique<juce::AccessibilityHandler> (
            *this, role, std::move (actions),
            juce::AccessibilityHandler::Interfaces{ std::make_unique<Value> (*this) });
    }

    const PanelCtl9& ctl;
};

class JackReader : public Reader
{
public:
    JackReader (PanelView9& v, int j)
        : Reader (v, juce::Rectangle<float> (18.0f, 18.0f).withCentre (v.jacks[(size_t) j].socket))
        , jack (j)
    {
        // A dir of 1 is announced as an output and any other value as an input.
        setTitle (juce::String (jk9::jacks[j].id) + (jk9::jacks[j].dir == 1 ? " output" : " input"));
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        struct Text : juce::AccessibilityTextValueInterface
        {
            Text (JackReader& r)
                : reader (r)
            {
            }
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override
            {
                return jackDescription9 (reader.view, reader.jack);
            }
            void setValueAsString (const juce::String&) override {}
            JackReader& reader;
        };
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
            juce::AccessibilityHandler::Interfaces{ std::make_unique<Text> (*this) });
    }

    int jack;
};

} // namespace

PanelReader9::PanelReader9 (PanelView9& v, juce::Rectangle<float> area)
    : view (v)
{
    // Neither this component nor any child takes the mouse, so clicks reach the panel view
    // underneath.
    setInterceptsMouseClicks (false, false);
    setBounds (area.getSmallestIntegerContainer());
}

PanelReader9* makeControlReader9 (PanelView9& view, const PanelCtl9& ctl)
{
    return new ControlReader (view, ctl);
}

PanelReader9* makeJackReader9 (PanelView9& view, int jack)
{
    return new JackReader (view, jack);
}

juce::String jackDescription9 (const PanelView9& view, int jack)
{
    juce::StringArray ends;
    for (const auto& c : view.cables)
        if (c.from == jack || c.to == jack)
        {
            // The far end of the cable is whichever end is not this jack.
            const int other = c.from == jack ? c.to : c.from;
            ends.add (c.colour + " cable to " + jk9::jacks[other].id);
        }
    // Each cable gives "<colour> cable to <other jack id>", joined with commas; a jack with no
    // cables reads "not patched".
    return ends.isEmpty() ? juce::String ("not patched") : ends.joinIntoString (", ");
}

} // namespace nv
