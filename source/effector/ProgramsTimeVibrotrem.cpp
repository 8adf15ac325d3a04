// Time (delays) and Vibrotrem (tremolo, vibrato, chorus).

#include "effector/EffectEngine9.h"

namespace nv
{

float EffectEngine9::time (int32_t prog, float in, float p, float y, float z)
{
    if (prog == 0)
    {
        const float a = delayLine.read (ms (1000.0f * y + 20.0f));
        delayLine.write (p * a * 0.95f + in);
        const float r = verb.process (0.3f * in + a, 0.75f, 0.6f, 0.45f);
        return r * z + a;
    }

    float t;
    if (prog == 1)
    {
        // Chorused delay: a slow sweep of up to 12 ms * z around y's time.
        const float m = step (phaseA, 0.6f);
        t = (m + 1.0f) * (0.006f * sampleRate * z) + ms (800.0f * y + 30.0f);
    }
    else
    {
        // Vibrato delay around a fixed 240 ms.
        const float m = step (phaseA, 7.0f * y + 0.5f);
        t = (m + 1.0f) * (0.004f * sampleRate * z) + 0.24f * sampleRate;
    }
    const float a = delayLine.read (t);
    delayLine.write (p * a * 0.92f + in);
    return a;
}

float EffectEngine9::vibrotrem (int32_t prog, float in, float p, float y, float z)
{
    float v;
    if (prog == 0)
    {
        // Tremolo: the gain swings between 1 and 1 - p.
        const float m = step (phaseA, 12.0f * y + 0.5f);
        v = (1.0f - 0.5f * p * (m + 1.0f)) * in;
    }
    else
    {
        modLine.write (in);
        if (prog == 1)
        {
            const float m = step (phaseA, 9.0f * y + 0.3f);
            v = modLine.read ((m + 1.0f) * (0.004f * sampleRate * p) + 0.005f * sampleRate);
        }
        else
        {
            const float m = step (phaseA, 3.0f * y + 0.1f);
            const float tap = modLine.read ((m + 1.0f) * (0.007f * sampleRate * p) + 0.012f * sampleRate);
            v = 0.6f * in + 0.7f * tap; // chorus: dry and swept copy
        }
    }
    const float r = verb.process (v, 0.6f, 0.5f, 0.5f);
    return r * z + v;
}

} // namespace nv
