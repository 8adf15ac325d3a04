/*
 * Opens a one-field entry for a parameter, pre-filled with its current value text, and applies the
 * confirmed text as one setOnce call on the edit path. open builds the Field and passes it to
 * present, which is showWindow unless replaced; the reply callback holds a weak reference, so an
 * answer arriving after this object is destroyed changes nothing. parse tries the panel table
 * first, then the settings table. An id in neither, or text the matching parser rejects, gives no
 * value and no edit.
 */
#include "ui/panel/ValueEntry9.h"

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "ui/panel/PanelEdits9.h"

namespace nv
{

ValueEntry9::ValueEntry9 (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
    // The default presenter; replacing present lets a reply be given with no window on screen.
    present = [this] (const Field& f, Done done) { showWindow (f, std::move (done)); };
}

ValueEntry9::~ValueEntry9() = default;

juce::String ValueEntry9::valueText (const DRV9Processor& processor, const juce::String& id)
{
    if (auto* p = processor.parameter (id))
        return p->getCurrentValueAsText();
    return {};
}

std::optional<float> ValueEntry9::parse (const juce::String& id, const juce::String& text)
{
    const auto utf8 = id.toStdString();
    // An id found among the panel rows is read by the panel parser even if the settings table also
    // lists it.
    if (const int row = panelIndex9 (utf8.c_str()); row >= 0)
        return parsePanel9 (row, text);
    if (const int i = extIndex9 (utf8.c_str()); i >= 0)
        return parseExt9 (extParams9()[(size_t) i], text);
    return std::nullopt;
}

void ValueEntry9::open (DRV9Processor& processor, PanelEdits9& edits, const juce::String& id)
{
    auto* p = processor.parameter (id);
    if (p == nullptr)
        return;
    // The title is the parameter's name cut to at most 64 characters.
    Field f{ p->getName (64), valueText (processor, id) };
    // The answer is dropped when the field's owner is gone by then.
    juce::WeakReference<ValueEntry9> alive (this);
    present (f,
             [alive, &edits, id] (const juce::String& typed)
             {
                 if (alive.get() == nullptr)
                     return;
                 if (const auto plain = parse (id, typed))
                     edits.setOnce (id, *plain);
             });
}

void ValueEntry9::showWindow (const Field& f, Done done)
{
    // One field at a time, owned here: it goes with its owner.
    window = std::make_unique<juce::AlertWindow> (f.title, juce::String(), juce::MessageBoxIconType::NoIcon, &owner);
    // Assigning window destroys any field still open, so only one exists at a time.
    window->addTextEditor ("value", f.text);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    if (auto* editor = window->getTextEditor ("value"))
        editor->selectAll();
    juce::WeakReference<ValueEntry9> alive (this);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [alive, done] (int result)
                                 {
                                     // Also returns when the window was already reset, for example
                                     // by a newer field replacing it.
                                     if (alive.get() == nullptr || alive->window == nullptr)
                                         return;
                                     // The text is read before reset, because reset destroys the
                                     // editor that holds it.
                                     const auto typed = alive->window->getTextEditorContents ("value");
                                     alive->window.reset();
                                     // Result 1 comes from OK or Return; Cancel and Escape give 0,
                                     // so done is not called.
                                     if (result == 1)
                                         done (typed);
                                 }),
                             false);
}

} // namespace nv
