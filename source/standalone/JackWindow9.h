#pragma once

// The standalone app's window while it runs as a JACK client: the
// instrument's editor in a window placed where the app's window last was.
// (Without JACK, JUCE's own standalone window serves, with its Options menu
// for the audio and MIDI devices.)

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace nv
{
class JackWindow9 : public juce::DocumentWindow
{
public:
    // settings keeps the window's position ("windowX", "windowY", as JUCE's
    // standalone window does); may be null.
    JackWindow9 (const juce::String& title, juce::AudioProcessor& processor, juce::PropertySet* settings);
    ~JackWindow9() override;

    // The close button: the app decides whether that quits or hides.
    std::function<void()> onClose;

private:
    void closeButtonPressed() override;

    juce::PropertySet* settings;
};
} // namespace nv
