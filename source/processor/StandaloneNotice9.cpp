// The standalone app on a machine where no audio device opens (no sound card,
// no JACK server): it keeps running silently, and says so on the console.

#include "processor/DRV9Processor.h"

#include <cstdio>

void DRV9Processor::noticeMissingAudioDevice()
{
    // The wrapper opens its device right after constructing the processor,
    // before the message loop runs; a device that opened has called
    // prepareToPlay by the time this fires.
    juce::WeakReference<DRV9Processor> weak (this);
    juce::Timer::callAfterDelay (1500, [weak] {
        if (weak.get() != nullptr && ! weak->preparedOnce.load())
            std::fprintf (stderr, "DRV9: no audio device could be opened, so the instrument runs silently. "
                                  "Choose one under Options > Audio/MIDI Settings...\n");
    });
}
