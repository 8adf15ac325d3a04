// The engine's sleep: a patch that cannot sound costs nothing, and the call
// that brings a key, a note, an input signal, a cable or a moved control
// plays at once, with no click and with the sound of an engine that never
// slept.

#include "engine/Engine9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kChunk = 32;

// "Init" (the panel defaults) with the external input open in the mixer.
std::unique_ptr<nv::Engine9> makeEngine (bool allowSleep, int oversampling = 2)
{
    auto e = std::make_unique<nv::Engine9>();
    e->panel[nv::mix_vol4] = 0.6f;
    e->allowSleep = allowSleep;
    e->prepare (kRate, kChunk, oversampling);
    return e;
}

// Renders `samples` in 32-sample calls; returns the left channel. `in` (if
// given) is the left input, read from the start.
std::vector<float> render (nv::Engine9& e, int samples, const std::vector<float>* in = nullptr)
{
    std::vector<float> left ((size_t) samples), right ((size_t) samples);
    for (int pos = 0; pos < samples; pos += kChunk)
    {
        const int n = std::min (kChunk, samples - pos);
        e.render (left.data() + pos, right.data() + pos, in != nullptr ? in->data() + pos : nullptr, nullptr, n);
    }
    return left;
}

float peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::fabs (x[i]));
    return p;
}

// Asleep, the modulation row runs on bit for bit (its lights show it).
TEST (EngineSleep, SilentInitSleepsAfterASecondOfQuietAndWritesZerosWhileItsLfosRunOn)
{
    for (int factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (factor);
        auto e = makeEngine (true, factor);
        auto awake = makeEngine (false, factor);
        e->panel[nv::lfoa_rate] = awake->panel[nv::lfoa_rate] = 0.7f;
        render (*e, 44800); // 0.93 s: still counting the quiet
        EXPECT_FALSE (e->sleeping);
        const auto out = render (*e, 9600);
        EXPECT_TRUE (e->sleeping);
        EXPECT_EQ (peak (out), 0.0f);

        render (*awake, 44800 + 9600);
        for (int j : { nv::jk9::lfoa_out, nv::jk9::lfob_out, nv::jk9::seq_cvout, nv::jk9::seq_clkout })
            EXPECT_EQ (e->jackVolts[j], awake->jackVolts[j]) << "jack " << j;
        EXPECT_EQ (e->modMeters[2], awake->modMeters[2]);
        EXPECT_EQ (e->seqStep, awake->seqStep);
    }
}

// Asleep, every light and clock jack of the modulation row matches an engine
// that never sleeps after every call, bit for bit: free and host-synced
// clocks, the sequencer's step and gate, and an input below the wake level.
TEST (EngineSleep, TheSleepingModulationRowShowsWhatAWakeOneShowsAfterEveryCall)
{
    struct Case
    {
        const char* name;
        float lfoARate, lfoBSpeed, pulser, stages;
        bool syncA, syncB, syncPulser;
        float input; // every input sample
    };
    const Case cases[] = {
        { "free clocks, fast pulser, five steps", 0.7f, 2.0f, 0.95f, 2.0f, false, false, false, 0.0f },
        { "slow LFO A, LFO B at /6, three steps", 0.05f, 0.0f, 0.6f, 0.0f, false, false, false, 0.0f },
        { "LFOs and pulser on the host clock", 0.7f, 1.0f, 0.5f, 1.0f, true, true, true, 0.0f },
        { "only the pulser on the host clock", 0.3f, 2.0f, 0.5f, 2.0f, false, false, true, 0.0f },
        { "input below the wake level", 0.7f, 1.0f, 0.9f, 2.0f, false, false, false, 5.0e-7f },
    };
    auto lights = [] (const nv::Engine9& e)
    {
        using J = nv::jk9::Jack;
        std::vector<float> v { e.modMeters[2], e.modMeters[3], (float) e.seqStep, e.seqGate, e.followerLevel,
                               e.followerGate ? 1.0f : 0.0f };
        for (int j : { J::lfoa_out, J::lfob_out, J::seq_clkout, J::seq_cvout, J::seq_gateout, J::ef_env })
            v.push_back (e.jackVolts[j]);
        return v;
    };
    for (int factor : { 1, 2, 4 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (factor) + "x");
            auto e = makeEngine (true, factor);
            auto awake = makeEngine (false, factor);
            for (auto* x : { e.get(), awake.get() })
            {
                x->panel[nv::lfoa_rate] = c.lfoARate;
                x->panel[nv::lfob_speed] = c.lfoBSpeed;
                x->panel[nv::seq_pulser] = c.pulser;
                x->panel[nv::seq_stages] = c.stages;
                x->panel[nv::seq_gate1 + 1] = 0.0f;
                x->syncLfoA = c.syncA;
                x->syncLfoB = c.syncB;
                x->syncPulser = c.syncPulser;
                x->hostBpm = 137.0;
            }
            const std::vector<float> in ((size_t) kChunk, c.input);
            int mismatches = 0;
            unsigned stepsShown = 0; // the sequencer's steps seen while asleep
            for (int pos = 0; pos < 72000; pos += kChunk)
            {
                std::vector<float> l ((size_t) kChunk), r ((size_t) kChunk);
                for (auto* x : { e.get(), awake.get() })
                {
                    x->hostPpq = 0.37 + (double) pos * 137.0 / 60.0 / kRate;
                    x->render (l.data(), r.data(), in.data(), nullptr, kChunk);
                }
                if (! e->sleeping)
                    continue;
                const auto asleep = lights (*e), shown = lights (*awake);
                mismatches += std::memcmp (asleep.data(), shown.data(), asleep.size() * sizeof (float)) != 0;
                stepsShown |= 1u << e->seqStep;
            }
            EXPECT_TRUE (e->sleeping);
            EXPECT_EQ (mismatches, 0);
            EXPECT_EQ (stepsShown, (1u << ((int) c.stages + 3)) - 1u); // 3, 4 or 5 steps
        }
}

// What wakes a sleeping engine, each in the first call after it.
struct Wake
{
    const char* name;
    std::function<void (nv::Engine9&)> act;
    bool sounds; // the call itself must already carry sound
};

TEST (EngineSleep, WakesInTheCallThatBringsAKeyANoteAnInputACableOrAControl)
{
    const Wake cases[] = {
        { "drone key 1", [] (nv::Engine9& e) { e.droneKeyHeld[0] = true; }, true },
        { "MIDI note on the keyboard", [] (nv::Engine9& e) { e.keys.press (60, 0.8f, true, -1); }, false },
        { "input signal", nullptr, true },
        { "cable", [] (nv::Engine9& e) { e.cableSource[nv::jk9::d1_gate] = (int8_t) nv::jk9::lfoa_out; }, false },
        { "filter frequency moved", [] (nv::Engine9& e) { e.panel[nv::flt_freq_l] += 0.01f; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto e = makeEngine (true);
        render (*e, 96000);
        ASSERT_TRUE (e->sleeping);

        std::vector<float> in ((size_t) kChunk, 0.0f);
        if (c.act)
        {
            c.act (*e);
        }
        else
        {
            for (int i = 0; i < kChunk; ++i)
                in[(size_t) i] = 0.25f * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / 48000.0f);
        }
        const auto out = render (*e, kChunk, &in);
        EXPECT_FALSE (e->sleeping);
        if (c.sounds)
        {
            EXPECT_GT (peak (out), 0.0f);
        }
    }
}

// Patches that play by themselves, or could, never sleep however quiet they are.
TEST (EngineSleep, PatchesThatCanPlayByThemselvesStayAwake)
{
    const Wake cases[] = {
        { "key sequence in sequencer mode",
          [] (nv::Engine9& e)
          {
              e.kbMode = nv::TouchKeys::kSequencer;
              e.keySeqLength = 2;
          },
          false },
        { "latched arpeggio",
          [] (nv::Engine9& e)
          {
              e.kbMode = nv::TouchKeys::kArpeggiator;
              e.kbHold = true;
              e.keys.press (60, 0.8f, true, -1);
              e.keys.release (60);
          },
          false },
        { "looping envelope", [] (nv::Engine9& e) { e.panel[nv::ega_loop] = 1.0f; }, false },
        { "a cable", [] (nv::Engine9& e) { e.cableSource[nv::jk9::flt_cvl] = (int8_t) nv::jk9::lfob_out; }, false },
        { "drone key held, drone silenced in the mixer",
          [] (nv::Engine9& e)
          {
              e.panel[nv::mix_vol1] = 0.0f;
              e.droneKeyHeld[0] = true;
          },
          false },
        { "input hum at -110 dBFS, input closed in the mixer", [] (nv::Engine9& e) { e.panel[nv::mix_vol4] = 0.0f; },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto e = makeEngine (true);
        for (int ch = 0; ch < 10; ++ch)
            e->panel[nv::mix_vol1 + 2 * ch] = 0.0f; // nothing reaches the output
        c.act (*e);
        std::vector<float> hum (96000, 0.0f);
        if (std::string (c.name).find ("hum") != std::string::npos)
            for (size_t i = 0; i < hum.size(); ++i)
                hum[i] = 3.2e-6f * std::sin (2.0f * 3.14159265f * 50.0f * (float) i / 48000.0f);
        render (*e, 96000, &hum);
        EXPECT_FALSE (e->sleeping);
    }
}

// Level of each octave band from 50 Hz to 16 kHz, dB, averaged over
// 4096-sample Hann frames.
std::vector<double> bandLevels (const std::vector<float>& x)
{
    constexpr int kN = 4096;
    std::vector<double> power (kN / 2, 0.0);
    std::vector<std::complex<double>> buf (kN);
    for (size_t start = 0; start + kN <= x.size(); start += kN / 2)
    {
        for (int i = 0; i < kN; ++i)
            buf[(size_t) i] = x[start + (size_t) i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * i / kN));
        // Radix-2 FFT in place.
        for (int i = 1, j = 0; i < kN; ++i)
        {
            int bit = kN >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (buf[(size_t) i], buf[(size_t) j]);
        }
        for (int len = 2; len <= kN; len <<= 1)
        {
            const std::complex<double> w (std::cos (-2.0 * M_PI / len), std::sin (-2.0 * M_PI / len));
            for (int i = 0; i < kN; i += len)
            {
                std::complex<double> wk (1.0, 0.0);
                for (int k = 0; k < len / 2; ++k)
                {
                    const auto u = buf[(size_t) (i + k)], v = buf[(size_t) (i + k + len / 2)] * wk;
                    buf[(size_t) (i + k)] = u + v;
                    buf[(size_t) (i + k + len / 2)] = u - v;
                    wk *= w;
                }
            }
        }
        for (int k = 0; k < kN / 2; ++k)
            power[(size_t) k] += std::norm (buf[(size_t) k]);
    }
    std::vector<double> bands;
    const double kBandRatio = 2.0;
    for (double lo = 50.0; lo < 16000.0; lo *= kBandRatio)
    {
        const double hi = lo * kBandRatio;
        double sum = 1.0e-30;
        for (int k = 0; k < kN / 2; ++k)
        {
            const double f = k * kRate / kN;
            if (f >= lo && f < hi)
                sum += power[(size_t) k];
        }
        bands.push_back (10.0 * std::log10 (sum));
    }
    return bands;
}

// A woken engine is not bit for bit the one that never slept (its free-running
// oscillators, drift and LFOs stood still while it slept), but it plays the
// same sound: every octave band within 40 dB of the loudest lies within 3 dB
// of the never-sleeping engine's (over 4 s of drones 1 and 2; the same engine
// with its keys two seconds later differs by up to 1.8 dB, the coupled
// oscillators and their drift being free-running), the peaks within 20 %, and
// its first samples start from silence (no click: the state it stopped in was
// below -100 dBFS).
TEST (EngineSleep, AWokenEngineSoundsLikeOneThatNeverSleptAndStartsWithoutAClick)
{
    for (int factor : { 1, 2 })
    {
        SCOPED_TRACE (factor);
        auto slept = makeEngine (true, factor);
        auto awake = makeEngine (false, factor);
        render (*slept, 3 * 48000);
        render (*awake, 3 * 48000);
        ASSERT_TRUE (slept->sleeping);
        ASSERT_FALSE (awake->sleeping);

        for (auto* e : { slept.get(), awake.get() })
            e->droneKeyHeld[0] = e->droneKeyHeld[1] = true;
        const auto a = render (*slept, 4 * 48000);
        const auto b = render (*awake, 4 * 48000);

        EXPECT_LT (std::fabs (a[0]), 10.0f * nv::Engine9::kQuietLevel);
        float firstStep = 0.0f;
        for (size_t i = 1; i < 480; ++i)
            firstStep = std::max (firstStep, std::fabs (a[i] - a[i - 1]));
        float steadyStep = 0.0f;
        for (size_t i = 48000; i < 96000; ++i)
            steadyStep = std::max (steadyStep, std::fabs (b[i] - b[i - 1]));
        EXPECT_LT (firstStep, steadyStep); // the first 10 ms move less than the sounding drones do

        const auto la = bandLevels (a), lb = bandLevels (b);
        const double loudest = *std::max_element (lb.begin(), lb.end());
        for (size_t k = 0; k < lb.size(); ++k)
        {
            if (lb[k] > loudest - 40.0)
            {
                EXPECT_NEAR (la[k], lb[k], 3.0) << "octave band " << k;
            }
        }
        EXPECT_NEAR (peak (a, 48000), peak (b, 48000), 0.2f * peak (b, 48000));
    }
}

} // namespace

namespace
{

// "Init" with drones 1 and 2 held: drones 3 to 6 and the VCOs are out of the
// mixer, so drones 3 and 6 and the VCOs rest, and so do the oscillators of
// drones 4 and 5 (their envelopes are closed).
std::unique_ptr<nv::Engine9> makeDronesOneAndTwo (bool allowSleep)
{
    auto e = std::make_unique<nv::Engine9>();
    e->allowSleep = allowSleep;
    e->prepare (kRate, kChunk, 2);
    e->droneKeyHeld[0] = e->droneKeyHeld[1] = true;
    return e;
}

std::vector<float> renderStereo (nv::Engine9& e, int samples)
{
    std::vector<float> both ((size_t) (2 * samples));
    for (int pos = 0; pos < samples; pos += kChunk)
    {
        const int n = std::min (kChunk, samples - pos);
        e.render (both.data() + pos, both.data() + samples + pos, nullptr, nullptr, n);
    }
    return both;
}

} // namespace

TEST (EngineRestingVoices, ChangeNoOutputBitWhileTheyRest)
{
    auto resting = makeDronesOneAndTwo (true);
    auto running = makeDronesOneAndTwo (false);
    const auto tonePhase = resting->ember[0].tonePhase;
    const auto vcoPhase = resting->vcoA.phase;
    const auto first = renderStereo (*resting, kChunk); // a call that sets controls runs every drone
    ASSERT_EQ (std::memcmp (first.data(), renderStereo (*running, kChunk).data(), first.size() * sizeof (float)), 0);
    const float drone4Phase = resting->classic[2].phase[0], drone5Phase = resting->classic[3].phase[4];
    const float drone1Phase = resting->classic[0].phase[0];
    const auto a = renderStereo (*resting, 2 * 48000 - kChunk);
    const auto b = renderStereo (*running, 2 * 48000 - kChunk);
    EXPECT_EQ (resting->ember[0].tonePhase, tonePhase); // it rested
    EXPECT_EQ (resting->vcoA.phase, vcoPhase);
    EXPECT_EQ (resting->classic[2].phase[0], drone4Phase);
    EXPECT_EQ (resting->classic[3].phase[4], drone5Phase);
    EXPECT_NE (resting->classic[0].phase[0], drone1Phase); // drone 1 sounds
    EXPECT_NE (running->classic[2].phase[0], drone4Phase);
    EXPECT_NE (running->ember[0].tonePhase, tonePhase);
    ASSERT_EQ (a.size(), b.size());
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
}

// A voice that rested plays from the call that opens its channel and gates
// it, without a click, and sounds as the voice that never rested: the two
// renders differ only by that voice's free-running phases, and every octave
// band within 40 dB of the loudest lies within 1 dB (0.5 dB measured: the
// lowest band, where the noise drones' square modulator sits).
TEST (EngineRestingVoices, WakeInTheirCallWithoutAClickAndSoundTheSame)
{
    const Wake cases[] = {
        { "drone 3",
          [] (nv::Engine9& e)
          {
              e.panel[nv::mix_vol3] = 0.6f;
              e.droneKeyHeld[2] = true;
          },
          true },
        { "drone 6",
          [] (nv::Engine9& e)
          {
              e.panel[nv::mix_vol10] = 0.6f;
              e.droneKeyHeld[5] = true;
          },
          true },
        { "VCO A and B on a keyboard note",
          [] (nv::Engine9& e)
          {
              e.panel[nv::mix_vol5] = e.panel[nv::mix_vol6] = 0.6f;
              e.keys.press (60, 0.8f, true, -1);
          },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto resting = makeDronesOneAndTwo (true);
        auto running = makeDronesOneAndTwo (false);
        renderStereo (*resting, 2 * 48000);
        renderStereo (*running, 2 * 48000);
        c.act (*resting);
        c.act (*running);
        const auto a = renderStereo (*resting, 4 * 48000);
        const auto b = renderStereo (*running, 4 * 48000);
        const std::vector<float> la (a.begin(), a.begin() + 4 * 48000), lb (b.begin(), b.begin() + 4 * 48000);

        // No click: no step between samples in the first 10 ms larger than
        // the voice that never rested takes anywhere in 4 s.
        float firstStep = 0.0f, anyStep = 0.0f;
        for (size_t i = 1; i < lb.size(); ++i)
        {
            anyStep = std::max (anyStep, std::fabs (lb[i] - lb[i - 1]));
            if (i < 480)
                firstStep = std::max (firstStep, std::fabs (la[i] - la[i - 1]));
        }
        EXPECT_LE (firstStep, anyStep);

        const auto ba = bandLevels (la), bb = bandLevels (lb);
        const double loudest = *std::max_element (bb.begin(), bb.end());
        for (size_t k = 0; k < bb.size(); ++k)
        {
            if (bb[k] > loudest - 40.0)
            {
                EXPECT_NEAR (ba[k], bb[k], 1.0) << "octave band " << k;
            }
        }
    }
}

namespace
{

struct ClassicWake
{
    const char* name;
    int key;  // drone key index
    int slot; // classic bank slot
    int volume;
};

// Drones 4 and 5 are closed in "Init" with drones 1 and 2 held.
const ClassicWake kClassicWakes[] = {
    { "drone 4", 3, 2, nv::mix_vol8 },
    { "drone 5", 4, 3, nv::mix_vol9 },
};

} // namespace

// A closed classic drone's oscillators (phases, drift values, supply sag)
// stand still while the rest of it (light, LED, drift draws, envelope) runs
// on, and once its key opens it the voice plays from exactly that state: the
// same bits as a drone that never rested with those oscillator values put
// back, and no step in its first 10 ms larger than the drones take anywhere.
TEST (EngineRestingVoices, ClosedClassicDronesResumeFromTheOscillatorsTheyStoppedWith)
{
    for (const auto& c : kClassicWakes)
    {
        SCOPED_TRACE (c.name);
        auto resting = makeDronesOneAndTwo (true);
        auto running = makeDronesOneAndTwo (false);
        // The first call sets every control, and a call that moves one runs
        // every drone.
        renderStereo (*resting, kChunk);
        renderStereo (*running, kChunk);
        const nv::ClassicVoice before = resting->classic[c.slot];
        renderStereo (*resting, 2 * 48000);
        renderStereo (*running, 2 * 48000);

        auto& stood = resting->classic[c.slot];
        auto& ran = running->classic[c.slot];
        EXPECT_EQ (std::memcmp (stood.phase, before.phase, sizeof stood.phase), 0);
        EXPECT_EQ (std::memcmp (stood.driftValue, before.driftValue, sizeof stood.driftValue), 0);
        EXPECT_EQ (stood.sag, before.sag);
        EXPECT_NE (std::memcmp (ran.phase, before.phase, sizeof ran.phase), 0);
        EXPECT_EQ (std::memcmp (stood.driftTarget, ran.driftTarget, sizeof ran.driftTarget), 0);
        EXPECT_EQ (stood.lightState, ran.lightState);
        EXPECT_EQ (stood.counter, ran.counter);

        std::memcpy (ran.phase, stood.phase, sizeof ran.phase);
        std::memcpy (ran.driftValue, stood.driftValue, sizeof ran.driftValue);
        std::memcpy (ran.wrapped, stood.wrapped, sizeof ran.wrapped);
        ran.sag = stood.sag;
        for (auto* e : { resting.get(), running.get() })
            e->droneKeyHeld[c.key] = true; // its channel is open in "Init"
        const auto a = renderStereo (*resting, 2 * 48000);
        const auto b = renderStereo (*running, 2 * 48000);
        ASSERT_EQ (a.size(), b.size());
        EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);

        float firstStep = 0.0f, anyStep = 0.0f;
        for (size_t i = 1; i < 2 * 48000; ++i)
        {
            anyStep = std::max (anyStep, std::fabs (b[i] - b[i - 1]));
            if (i < 480)
                firstStep = std::max (firstStep, std::fabs (a[i] - a[i - 1]));
        }
        EXPECT_LE (firstStep, anyStep);
    }
}

// A drone that rested from the start sounds as the same drone played from the
// start: drones 1 and 2 held but out of the mixer, the rested drone opened
// after 2 s against it opened at once, 4 s each, every octave band within
// 40 dB of the loudest within 1.5 dB (1.2 dB measured, at 1.6-3.2 kHz: the
// modulation row and the lights ran 2 s longer, and the drift targets drawn
// meanwhile differ). The drone's coupled oscillators make its spectrum depend
// on their history: opened at other moments, the never-rested drone moves its
// bands by up to 8 dB, and 1 % more TUNE moves them by 9 dB.
TEST (EngineRestingVoices, ADroneThatRestedFromTheStartSoundsAsOnePlayedFromTheStart)
{
    for (const auto& c : kClassicWakes)
    {
        SCOPED_TRACE (c.name);
        auto rested = makeDronesOneAndTwo (true);
        auto fresh = makeDronesOneAndTwo (false);
        for (auto* e : { rested.get(), fresh.get() })
            e->panel[nv::mix_vol1] = e->panel[nv::mix_vol2] = 0.0f;
        renderStereo (*rested, 2 * 48000);
        for (auto* e : { rested.get(), fresh.get() })
        {
            e->panel[c.volume] = 0.6f;
            e->droneKeyHeld[c.key] = true;
        }
        const auto a = renderStereo (*rested, 4 * 48000);
        const auto b = renderStereo (*fresh, 4 * 48000);
        const std::vector<float> la (a.begin(), a.begin() + 4 * 48000), lb (b.begin(), b.begin() + 4 * 48000);
        const auto ba = bandLevels (la), bb = bandLevels (lb);
        const double loudest = *std::max_element (bb.begin(), bb.end());
        ASSERT_GT (loudest, 40.0); // the drone sounds
        for (size_t k = 0; k < bb.size(); ++k)
        {
            if (bb[k] > loudest - 40.0)
            {
                EXPECT_NEAR (ba[k], bb[k], 1.5) << "octave band " << k;
            }
        }
    }
}
