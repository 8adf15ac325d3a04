#include "manual/ManualHost.h"

namespace nv
{
namespace manual
{

ManualHost::~ManualHost()
{
    *alive = false;
    view.reset();
}

void ManualHost::open (juce::Component& parent, const Theme& theme)
{
    if (view != nullptr)
        return;

    auto v = std::make_unique<ManualView> (readManuals (resources), makeImageLoader (resources), theme);
    v->setLanguage (chosenLanguage.isNotEmpty()
                        ? chosenLanguage
                        : languageForLocale (localeLanguage ? localeLanguage() : juce::String()));
    v->onClose = [this] { closeLater(); };
    v->onLanguageChanged = [this] (const juce::String& id)
    {
        chosenLanguage = id;
        if (onLanguageChosen)
            onLanguageChosen (id);
    };

    parent.addAndMakeVisible (*v);
    v->setBounds (parent.getLocalBounds());
    if (v->isShowing())
        v->grabKeyboardFocus();

    view = std::move (v);
    if (onVisibilityChanged)
        onVisibilityChanged (true);
}

void ManualHost::close()
{
    if (view == nullptr)
        return;
    view.reset();
    if (onVisibilityChanged)
        onVisibilityChanged (false);
}

void ManualHost::closeLater()
{
    // Not inside the click or key handler that asked for it: the view would
    // be deleted under its own call stack. The close is for this view only,
    // not for one opened in the meantime.
    std::weak_ptr<bool> token = alive;
    juce::Component::SafePointer<ManualView> asked (view.get());
    juce::MessageManager::callAsync (
        [this, token, asked]
        {
            if (token.lock() == nullptr || asked == nullptr || asked.getComponent() != view.get())
                return;
            close();
        });
}

} // namespace manual
} // namespace nv
