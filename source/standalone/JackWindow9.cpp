/*
 * Shows the processor's editor in a window with minimise and close buttons, placed at the position
 * kept in the settings, else centred, and writes that position back when the window is destroyed.
 * The close button only calls onClose, so the app decides what closing means.
 */
#include "standalone/JackWindow9.h"

namespace nv
{
JackWindow9::JackWindow9 (const juce::String& title, juce::AudioProcessor& processor, juce::PropertySet* s)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      settings (s)
{
    if (auto* editor = processor.createEditorIfNeeded())
    {
        setContentOwned (editor, true);
        setResizable (editor->isResizable(), false);
    }

    // The sentinel -100 marks a missing key, and both coordinates must be present; otherwise the
    // window is centred at the editor's size.
    constexpr int unset = -100;
    const int x = settings != nullptr ? settings->getIntValue ("windowX", unset) : unset;
    const int y = settings != nullptr ? settings->getIntValue ("windowY", unset) : unset;
    if (x != unset && y != unset)
        setBoundsConstrained ({ x, y, getWidth(), getHeight() });
    else
        centreWithSize (getWidth(), getHeight());
}

JackWindow9::~JackWindow9()
{
    if (settings != nullptr)
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
    clearContentComponent();
}

void JackWindow9::closeButtonPressed()
{
    if (onClose)
        onClose();
}
} // namespace nv
