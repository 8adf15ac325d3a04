#pragma once

// The left and right 12 dB filters with the distortion.

namespace nv
{

struct Filter9
{
    // One sub-step: the two filter inputs become the two output samples.
    void step (float inL, float inR, float& outL, float& outR);
};

} // namespace nv
