// libFuzzer target: plug-in state blobs through setStateInformation.
#include "FuzzTargets9.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built once and never destroyed: the fuzzer ends the process with exit(),
    // where tearing JUCE down after its own statics are gone frees twice.
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new DRV9Processor (juce::File());
    juce::ignoreUnused (init);
    nv::fuzz::stateBlob (*processor, data, size);
    return 0;
}
