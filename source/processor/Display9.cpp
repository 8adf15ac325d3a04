/*
 * Copies each block's frame from the audio thread into atomics that painting code reads one value
 * at a time, with relaxed ordering since each value stands alone. Latches are only ever set here;
 * the reader's take clears them. The key sequence must be read whole, so it is published behind a
 * version counter that keySequence checks.
 */
#include "processor/Display9.h"

void Display9::publish (const Frame& f)
{
    for (size_t d = 0; d < 7; ++d)
    {
        droneEnvMeter[d].store (f.droneEnv[d], std::memory_order_relaxed);
        droneLightMeter[d].store (f.droneLight[d], std::memory_order_relaxed);
        droneLedMeter[d].store (f.droneLed[d], std::memory_order_relaxed);
        // A frame without a blink leaves the latch as it was, so a blink survives until the
        // interface takes it.
        if (f.droneSampleBlink[d])
            sampleBlink[d].store (true, std::memory_order_relaxed);
    }
    for (size_t m = 0; m < 4; ++m)
        modMeters[m].store (f.modMeters[m], std::memory_order_relaxed);
    follower.store (f.followerLevel, std::memory_order_relaxed);
    gate.store (f.followerGate, std::memory_order_relaxed);
    if (f.preampClip)
        clip.store (true, std::memory_order_relaxed);
    step.store (f.seqStep, std::memory_order_relaxed);
    stepGate.store (f.seqGate, std::memory_order_relaxed);
    pressure.store (f.keysPressure, std::memory_order_relaxed);
    recording.store (f.seqRecording, std::memory_order_relaxed);
    keysStep.store (f.keysSeqStep, std::memory_order_relaxed);
    seqLength.store (f.keySeq.length, std::memory_order_relaxed);
    for (size_t p = 0; p < 12; ++p)
        plates[p].store (f.plateLit[p], std::memory_order_relaxed);
    for (size_t k = 0; k < 7; ++k)
        droneKeys[k].store (f.droneKeyLit[k], std::memory_order_relaxed);

    // Only publish writes the version, so a relaxed load is enough. The odd value tells readers
    // that the steps are mid-write.
    const uint32_t version = keySeqVersion.load (std::memory_order_relaxed);
    keySeqVersion.store (version + 1); // odd: steps being written
    for (size_t i = 0; i < keySeqSteps.size(); ++i)
        keySeqSteps[i].store (f.keySeq.steps[i]);
    keySeqLengthPublished.store (f.keySeq.length);
    // Even again: a reader that started before this publication sees a changed version and
    // retries.
    keySeqVersion.store (version + 2);
}

KeySeqPatch9 Display9::keySequence() const
{
    // Retries while a publication is under way.
    KeySeqPatch9 seq;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const uint32_t before = keySeqVersion.load();
        for (size_t i = 0; i < keySeqSteps.size(); ++i)
            seq.steps[i] = keySeqSteps[i].load();
        seq.length = keySeqLengthPublished.load();
        // A copy counts only if the version was even before and unchanged after. For example,
        // before = 6 while the next publication runs makes 7, so the loop goes round again. After
        // 1000 attempts, the last copy read is returned as it is.
        if ((before & 1u) == 0 && keySeqVersion.load() == before)
            break;
    }
    return seq;
}
