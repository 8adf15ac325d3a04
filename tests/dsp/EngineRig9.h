#pragma once

// A prepared engine with every mixer channel closed and the effector dry, so
// a test opens only the path it measures.

#include "engine/Engine9.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace nv::test
{

struct EngineRig
{
    std::unique_ptr<Engine9> engine = std::make_unique<Engine9>();
    std::vector<float> outL, outR;
    // The oversampled filter outputs of every rendered sample, in order.
    std::vector<float> osStreamL;

    EngineRig (double sampleRate, int oversampling)
    {
        Engine9& e = *engine;
        for (int k = 0; k < 10; ++k)
            e.panel[mix_vol1 + 2 * k] = 0.0f;
        e.panel[fx_blend] = 0.0f;
        e.prepare (sampleRate, 32, oversampling);
    }

    Engine9& operator*() { return *engine; }
    Engine9* operator->() { return engine.get(); }

    // A cable from output jack src into input jack dst.
    void patch (int src, int dst) { engine->cableSource[dst] = (int8_t) src; }

    // Renders n samples in chunks of up to 32, as the processor does. The
    // left input (may be null) is read from `in` at the current position.
    void render (int n, const float* in = nullptr)
    {
        const size_t start = outL.size();
        outL.resize (start + (size_t) n);
        outR.resize (start + (size_t) n);
        for (int pos = 0; pos < n;)
        {
            const int len = std::min (32, n - pos);
            engine->render (outL.data() + start + pos, outR.data() + start + pos,
                            in != nullptr ? in + pos : nullptr, nullptr, len);
            const int os = engine->oversampling;
            osStreamL.insert (osStreamL.end(), engine->osBufL.begin(), engine->osBufL.begin() + len * os);
            engine->hostPpq += (double) len * engine->hostBpm / 60.0 / (double) engine->sampleRate;
            pos += len;
        }
    }

    // Renders n samples one at a time, calling probe(engine, i) after each.
    template <typename Probe>
    void renderEach (int n, Probe&& probe)
    {
        for (int i = 0; i < n; ++i)
        {
            render (1);
            probe (*engine, i);
        }
    }
};

} // namespace nv::test
