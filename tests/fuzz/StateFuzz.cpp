// libFuzzer target: plug-in state blobs through setStateInformation.
#include "FuzzTargets9.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI init;
    static DRV9Processor processor{ juce::File() };
    nv::fuzz::stateBlob (processor, data, size);
    return 0;
}
