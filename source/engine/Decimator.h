#pragma once

// Half-band decimation from the oversampled rate down to the host rate.

namespace nv
{

struct Decimator
{
    int stageCount = 0; // 0 at 1x, 1 at 2x, 2 at 4x

    void prepare (int oversampling);
    // Reads n * 2^stageCount samples from `in` and adds n samples into `out`.
    void process (const float* in, float* out, int n);
};

} // namespace nv
