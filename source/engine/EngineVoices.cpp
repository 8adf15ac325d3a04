// The six drone voices inside the engine's sub-step.

#include "engine/Engine9.h"

#include <algorithm>
#include <functional>

namespace nv
{

namespace
{
// Classic slot 0..3 is drone 1, 2, 4, 5; noise slot 0..1 is drone 3, 6.
constexpr int kClassicDrone[4] = { 1, 2, 4, 5 };
constexpr int kEmberDrone[2] = { 3, 6 };

struct ClassicIds
{
    int tune1, sw1;                 // first knob (tune 1) and first switch (mute 1)
    int gateJack, cvJack, envJack; // patch-bay jacks
};

constexpr ClassicIds kClassicIds[4] = {
    { d1_tune1, d1_mute1, jk9::d1_gate, jk9::d1_cvin, jk9::d1_env },
    { d2_tune1, d2_mute1, jk9::d2_gate, jk9::d2_cvin, jk9::d2_env },
    { d4_tune1, d4_mute1, jk9::d4_gate, jk9::d4_cvin, jk9::d4_env },
    { d5_tune1, d5_mute1, jk9::d5_gate, jk9::d5_cvin, jk9::d5_env },
};

// Every classic drone lays out its knobs and switches the same way.
constexpr int kVolt = d1_volt - d1_tune1, kAtt = d1_att - d1_tune1, kRls = d1_rls - d1_tune1, kCv = d1_cv - d1_tune1;
constexpr int kHold = d1_hold - d1_mute1;
static_assert (d2_cv - d2_tune1 == kCv && d4_cv - d4_tune1 == kCv && d5_cv - d5_tune1 == kCv);
static_assert (d2_hold - d2_mute1 == kHold && d4_hold - d4_mute1 == kHold && d5_hold - d5_mute1 == kHold);
static_assert (d1_mod5 - d1_mute1 == 9 && d1_tune5 - d1_tune1 == 4);

struct EmberIds
{
    int rate, fmamt, div, pitch, att, rls, noise;
    int x10, fm, am, hi, hold;
    int gateJack, fmJack, shInJack, shClockJack, modOutJack, envJack, shOutJack;
};

constexpr EmberIds kEmberIds[2] = {
    { d3_rate, d3_fmamt, d3_div, d3_pitch, d3_att, d3_rls, d3_noise, d3_x10, d3_fm, d3_am, d3_hi, d3_hold, jk9::d3_gate,
      jk9::d3_fmin, jk9::d3_shin, jk9::d3_shclk, jk9::d3_modout, jk9::d3_env, jk9::d3_shout },
    { d6_rate, d6_fmamt, d6_div, d6_pitch, d6_att, d6_rls, d6_noise, d6_x10, d6_fm, d6_am, d6_hi, d6_hold, jk9::d6_gate,
      jk9::d6_fmin, jk9::d6_shin, jk9::d6_shclk, jk9::d6_modout, jk9::d6_env, jk9::d6_shout },
};
} // namespace

void Engine9::prepareVoices()
{
    for (int v = 0; v < 4; ++v)
        classic[v].prepare (osRate, v);
    for (int v = 0; v < 2; ++v)
        ember[v].prepare (osRate, v);
    setupVoices();
}

void Engine9::setupVoices()
{
    const float longRel = longRelease ? 1.0f : 0.0f;

    for (int v = 0; v < 4; ++v)
    {
        auto& voice = classic[v];
        const auto& ids = kClassicIds[v];
        for (int i = 0; i < 5; ++i)
        {
            voice.tune[i] = panel[ids.tune1 + i];
            voice.mute[i] = panel[ids.sw1 + 2 * i] > 0.5f;
            voice.mod[i] = panel[ids.sw1 + 2 * i + 1] > 0.5f;
        }
        voice.volt = panel[ids.tune1 + kVolt];
        voice.attack = panel[ids.tune1 + kAtt];
        voice.release = panel[ids.tune1 + kRls];
        voice.cvAmount = panel[ids.tune1 + kCv];
        voice.hold = panel[ids.sw1 + kHold] > 0.5f;
        voice.chromatic = chromatic;
        voice.drift = drift;
        voice.longRelease = longRel;
    }

    for (int v = 0; v < 2; ++v)
    {
        auto& voice = ember[v];
        const auto& ids = kEmberIds[v];
        voice.modRate = panel[ids.rate];
        voice.fmAmount = panel[ids.fmamt];
        voice.divider = panel[ids.div];
        voice.pitch = panel[ids.pitch];
        voice.noiseMix = clampf (panel[ids.noise], 0.0f, 1.0f);
        voice.attack = panel[ids.att];
        voice.release = panel[ids.rls];
        voice.x10 = panel[ids.x10] > 0.5f;
        voice.fmOn = panel[ids.fm] > 0.5f;
        voice.amOn = panel[ids.am] > 0.5f;
        voice.hiRange = panel[ids.hi] > 0.5f;
        voice.hold = panel[ids.hold] > 0.5f;
        voice.longRelease = longRel;
    }

    // Drones 1, 2, 4, 5, then 3 and 6.
    for (auto& voice : classic)
        voice.updateBlock();
    for (auto& voice : ember)
        voice.updateBlock();
}

bool Engine9::holdsStill (int input) const
{
    const float* volts = jackRoute[input].volts;
    if (volts == &jackVolts[jk9::joy_xout] || volts == &jackVolts[jk9::joy_yout])
        return true;
    // Every other jack, the noise normals and the audio input move from one
    // sub-step to the next; what is left are the fixed 0 V and gate volts.
    const std::less<const float*> before;
    const bool onJack = ! before (volts, jackVolts) && before (volts, jackVolts + jk9::kJackCount);
    return ! onJack && volts != &noiseVolts[0] && volts != &noiseVolts[1] && volts != &extInVolts;
}

void Engine9::chooseClassicPath (int subSteps)
{
    classicAsBank = true;
    classicMovingCount = 0;
    for (int slot = 0; slot < 8; ++slot)
    {
        const int input = slot < 4 ? kClassicIds[slot].gateJack : kClassicIds[slot - 4].cvJack;
        for (const auto& source : kClassicIds)
            if (jackRoute[input].volts == &jackVolts[source.envJack])
                classicAsBank = false;
        if (holdsStill (input))
            classicIn[slot] = jack (input);
        else
            classicMoving[classicMovingCount++] = { slot, input };
    }
    classicBatched = classicAsBank && classicMovingCount == 0;
    classicStepsLeft = subSteps;
    classicBatchAt = 0;
    classicBatchCount = 0;
    if (classicAsBank)
    {
        // A drone whose envelope is closed, its gate held low through the
        // call and HOLD off, gives 0 whatever its oscillators do: they rest
        // (its light, LED and envelope run on).
        int resting = 0;
        for (int v = 0; v < 4 && allowSleep && ! quietCall && ! controlsMoved; ++v)
        {
            bool gateFixed = true;
            for (int m = 0; m < classicMovingCount; ++m)
                gateFixed = gateFixed && classicMoving[m].slot != v;
            const auto& voice = classic[v];
            if (gateFixed && ! (classicIn[v] > 1.0f) && ! voice.hold && voice.envState == 0.0f && ! voice.attacking)
                resting |= 1 << v;
        }
        classicBank.load (classic, resting);
    }

    for (int v = 0; v < 2; ++v)
    {
        const auto& ids = kEmberIds[v];
        emberMovingCount[v] = 0;
        const int inputs[4] = { ids.gateJack, ids.fmJack, ids.shInJack, ids.shClockJack };
        for (int slot = 0; slot < 4; ++slot)
        {
            if (holdsStill (inputs[slot]))
                emberIn[v][slot] = jack (inputs[slot]);
            else
                emberMoving[v][emberMovingCount[v]++] = { slot, inputs[slot] };
        }
    }
}

void Engine9::chooseResting()
{
    for (int v = 0; v < 2; ++v)
    {
        const auto& ids = kEmberIds[v];
        const auto& voice = ember[v];
        // Its gate and S&H clock hold still: the envelope stays at 0 through
        // the call (gate off, release from 0) and the sample and hold takes no
        // sample (its light would blink). Its FM and S&H inputs only reach
        // what cannot be heard.
        bool gateAndClockFixed = true;
        for (int m = 0; m < emberMovingCount[v]; ++m)
            if (emberMoving[v][m].slot == 0 || emberMoving[v][m].slot == 3)
                gateAndClockFixed = false;
        emberResting[v] = allowSleep && panel[v == 0 ? mix_vol3 : mix_vol10] == 0.0f && gateAndClockFixed
                          && ! (emberIn[v][0] > 1.0f) && (emberIn[v][3] > 1.5f) == voice.clockHigh && ! voice.hold
                          && voice.envState == 0.0f && ! voice.attacking && ! jackRead[ids.modOutJack] && ! jackRead[ids.envJack] && ! jackRead[ids.shOutJack];
    }
    vcosResting = allowSleep && panel[mix_vol5] == 0.0f && panel[mix_vol6] == 0.0f && ! jackRead[jk9::vcoa_out];
}

void Engine9::stepClassicBank (float* droneOut)
{
    if (classicBatched)
    {
        if (classicBatchAt == classicBatchCount)
        {
            const int count = std::min (kClassicBatch, classicStepsLeft);
            classicBank.processSteps (count, classicIn, classicIn + 4, ambient, orbShadow, classicAudio, classicEnv);
            classicStepsLeft -= count;
            classicBatchAt = 0;
            classicBatchCount = count;
        }
        const int k = classicBatchAt++;
        for (int v = 0; v < 4; ++v)
        {
            droneOut[kClassicDrone[v] - 1] = classicAudio[k][v];
            jackVolts[kClassicIds[v].envJack] = classicEnv[k][v] * 10.0f;
        }
        return;
    }

    for (int m = 0; m < classicMovingCount; ++m)
        classicIn[classicMoving[m].slot] = jack (classicMoving[m].jack);
    float audio[4];
    classicBank.process (classicIn, classicIn + 4, ambient, orbShadow, audio);
    for (int v = 0; v < 4; ++v)
    {
        droneOut[kClassicDrone[v] - 1] = audio[v];
        jackVolts[kClassicIds[v].envJack] = classicBank.envelope (v) * 10.0f;
    }
}

void Engine9::finishClassicBank()
{
    if (! classicAsBank)
        return;
    classicBank.store (classic);
    for (int v = 0; v < 4; ++v)
    {
        const int d = kClassicDrone[v];
        droneEnvMeter[d] = classic[v].env;
        droneLightMeter[d] = classic[v].light;
        droneLedMeter[d] = classic[v].led;
    }
}

void Engine9::stepDrones (float* droneOut)
{
    // Each voice reads its jacks just before it runs and writes its outputs
    // straight after, so a cable from a voice later in this order (or from the
    // VCOs and envelopes) arrives one sub-step late.
    for (int v = 0; v < 4 && ! classicAsBank; ++v)
    {
        auto& voice = classic[v];
        const auto& ids = kClassicIds[v];
        const int d = kClassicDrone[v];
        const float gate = jack (ids.gateJack);
        const float cv = jack (ids.cvJack);
        droneOut[d - 1] = voice.process (gate, cv, ambient, orbShadow[v]);
        jackVolts[ids.envJack] = voice.env * 10.0f;
        droneEnvMeter[d] = voice.env;
        droneLightMeter[d] = voice.light;
        droneLedMeter[d] = voice.led;
    }

    if (classicAsBank)
        stepClassicBank (droneOut);

    for (int v = 0; v < 2; ++v)
    {
        if (emberResting[v])
            continue; // its slot in droneOut stays 0
        auto& voice = ember[v];
        const auto& ids = kEmberIds[v];
        const int d = kEmberDrone[v];
        // The shin normal is this voice's noise from the previous sub-step.
        noiseVolts[v] = 5.0f * voice.noise;
        float* in = emberIn[v]; // gate, FM, S&H input, S&H clock
        for (int m = 0; m < emberMovingCount[v]; ++m)
            in[emberMoving[v][m].slot] = jack (emberMoving[v][m].jack);
        droneOut[d - 1] = voice.process (in[0], in[1], in[2], in[3]);
        jackVolts[ids.modOutJack] = voice.modOut;
        jackVolts[ids.envJack] = voice.env * 10.0f;
        jackVolts[ids.shOutJack] = voice.shOut;
        if (voice.sampled)
            droneSampleBlink[d] = true;
    }
}

void Engine9::finishDrones()
{
    // The noise drones' envelope meters show the last sub-step of the call.
    for (int v = 0; v < 2; ++v)
        droneEnvMeter[kEmberDrone[v]] = ember[v].env;
}

} // namespace nv
