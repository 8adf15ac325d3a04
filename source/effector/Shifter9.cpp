#include "effector/Shifter9.h"

#include "effector/DelayLine9.h"
#include "engine/Dsp9.h"

#include <algorithm>
#include <cmath>

namespace nv
{

void Shifter9::prepare (float sampleRate)
{
    buffer.assign ((size_t) std::max (16, (int32_t) (0.2f * sampleRate)), 0.0f);
    writeIndex = 0;
    window = 0.045f * sampleRate;
}

float Shifter9::process (float input, float ratio)
{
    const int32_t n = (int32_t) buffer.size();
    buffer[(size_t) writeIndex] = input;
    if (++writeIndex >= n)
        writeIndex = 0;

    // A negative step wraps upwards.
    const float advanced = phase + (1.0f - ratio) / window;
    phase = advanced - std::floor (advanced);
    const float shifted = phase + 0.5f;
    const float phase2 = shifted - std::floor (shifted);

    // The write came first, so a delay of 1 is the sample just written. Both
    // interpolation indices wrap into the buffer.
    const float t1 = readRing9 (buffer.data(), n, writeIndex, phase * window + 4.0f);
    const float t2 = readRing9 (buffer.data(), n, writeIndex, phase2 * window + 4.0f);

    return std::sin (kPi * phase) * t1 + std::sin (kPi * phase2) * t2;
}

} // namespace nv
