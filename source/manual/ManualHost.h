#pragma once

// Opens and closes the manual over a parent component (the editor). The view
// is built afresh on each opening, in the language the user last chose (or,
// before any choice, the language of the user's locale); a
// close asked for from inside the view (its "x" button, Escape) happens
// afterwards on the message thread, and not at all once the host is gone.

#include "manual/ManualResources.h"
#include "manual/ManualView.h"
#include "manual/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nv
{
namespace manual
{

class ManualHost
{
public:
    ManualHost() = default;
    ~ManualHost();

    // Called with true after opening and false after closing.
    std::function<void (bool open)> onVisibilityChanged;
    std::unique_ptr<ManualView> view; // the open manual; null when closed
    // Held weakly by the posted close, which does nothing once this is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    // Where the texts and pictures come from, and the user's locale language
    // ("es_ES.UTF-8"); replaceable, the embedded manual and the system by default.
    ResourceLookup resources = embeddedResource;
    std::function<juce::String()> localeLanguage = systemLanguage;

    // The language the user chose last with the EN and ES buttons ("en",
    // "es"); empty before any choice. Set before opening to start there.
    juce::String chosenLanguage;
    // Called with the language after each choice, for keeping it elsewhere.
    std::function<void (const juce::String& id)> onLanguageChosen;

    // Shows the manual over the whole of `parent`, focused; nothing when it is open already.
    void open (juce::Component& parent, const Theme& theme);
    // Closes the manual at once.
    void close();
    bool isOpen() const { return view != nullptr; }

private:
    void closeLater();

    JUCE_DECLARE_NON_COPYABLE (ManualHost)
};

} // namespace manual
} // namespace nv
