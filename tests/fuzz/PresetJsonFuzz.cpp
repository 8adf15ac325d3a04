// libFuzzer target: preset text through juce::JSON::parse and presetFromJson9.
#include "FuzzTargets9.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nv::fuzz::presetJson (data, size);
    return 0;
}
