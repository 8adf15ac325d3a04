#include "engine/Engine9.h"

#include "engine/Dsp9.h"
#include "engine/Lanes9.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace nv
{

Engine9::Engine9()
{
    std::fill (std::begin (cableSource), std::end (cableSource), (int8_t) -1);
    fxL.verb.sharedSine = &verbSine;
    fxR.verb.sharedSine = &verbSine;
    for (int i = 0; i < kPanelCount9; ++i)
        panel[i] = std::clamp (panelParam9 (i).def, 0.0f, panelParam9 (i).kind == 0 ? 1.0f : 1.0e9f);
}

void Engine9::prepare (double newSampleRate, int blockSize, int factor)
{
    ++prepareCount;
    sampleRate = (float) newSampleRate;
    oversampling = std::max (1, factor);
    osRate = sampleRate * (float) oversampling;

    prepareVoices();

    decimL.prepare (oversampling);
    decimR.prepare (oversampling);

    // Room for the largest factor: a change of factor on the audio thread
    // (a prepare with the same block size) then allocates nothing.
    const size_t osFrame = (size_t) (std::max (blockSize, 1) + 64);
    osBufL.reserve (osFrame * (size_t) std::max (oversampling, Decimator::kMaxFactor));
    osBufR.reserve (osFrame * (size_t) std::max (oversampling, Decimator::kMaxFactor));
    const size_t osSize = osFrame * (size_t) oversampling;
    osBufL.assign (osSize, 0.0f);
    osBufR.assign (osSize, 0.0f);

    fxL.prepare (sampleRate, 1.0f);
    fxR.prepare (sampleRate, 1.0f + 0.03f * mismatch);
    fxL.outCoef = (float) (1.0 - std::exp (-2.0 * kPiD * 14000.0 / newSampleRate));
    fxR.outCoef = (float) (1.0 - std::exp (-2.0 * kPiD * 13600.0 / newSampleRate));

    for (auto& dc : droneDc)
        dc.reset (6.0f, osRate);
    outDcL.reset (4.0f, sampleRate);
    outDcR.reset (4.0f, sampleRate);

    std::fill (std::begin (jackVolts), std::end (jackVolts), 0.0f);
    quietSamples = 0;
    sleeping = false;
}

bool Engine9::mayRest (const float* inL, const float* inR, int n)
{
    // Controls moved since the last call: run (and count the quiet anew).
    const float settings[16] = { ambient, drift, mismatch, busDrive, vintage, outputGain, chromatic ? 1.0f : 0.0f,
                                 longRelease ? 1.0f : 0.0f, orbShadow[0], orbShadow[1], orbShadow[2], orbShadow[3],
                                 joyX, joyY, (float) keys.kbMode, (float) keys.keySeqLength };
    const bool still = std::memcmp (stillPanel, panel, sizeof panel) == 0
                       && std::memcmp (stillSettings, settings, sizeof settings) == 0;
    controlsMoved = ! still;
    if (! still)
    {
        std::memcpy (stillPanel, panel, sizeof panel);
        std::memcpy (stillSettings, settings, sizeof settings);
        return false;
    }
    for (int j = 0; j < jk9::kJackCount; ++j)
        if (cableSource[j] >= 0)
            return false;
    for (bool held : droneKeyHeld)
        if (held)
            return false;
    // The keyboard plays by itself while keys are held or latched, and in
    // sequencer mode with a recorded sequence.
    if (! keys.held.empty() || (keys.kbHold && ! keys.arpList.empty()) || keys.gateL != 0.0f || keys.gateR != 0.0f
        || keys.gateCount != 0 || (keys.kbMode == TouchKeys::kSequencer && keys.keySeqLength >= 1))
        return false;
    // A looping envelope starts again from idle without a gate.
    if (panel[ega_loop] > 0.5f || panel[egb_loop] > 0.5f)
        return false;
    if (inL != nullptr)
        for (int i = 0; i < n; ++i)
            if (! (std::fabs (inL[i]) < kWakeInput))
                return false;
    if (inR != nullptr)
        for (int i = 0; i < n; ++i)
            if (! (std::fabs (inR[i]) < kWakeInput))
                return false;
    return true;
}

void Engine9::countQuiet (const float* outL, const float* outR, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (std::fabs (outL[i]) < kQuietLevel && std::fabs (outR[i]) < kQuietLevel)
            ++quietSamples;
        else
            quietSamples = 0;
    }
}

float Engine9::readCable (int source) const
{
    const float v = jackVolts[source];
    return std::isfinite (v) ? clampf (v, -15.0f, 15.0f) : 0.0f;
}

float Engine9::readJack (int j) const
{
    if (cableSource[j] >= 0)
        return readCable (cableSource[j]);

    const int normal = jk9::jacks[j].normal;
    if (normal >= 0 && normal < jk9::kJackCount)
    {
        // An input normalled to another input follows that input's cable.
        if (cableSource[normal] >= 0)
            return readCable (cableSource[normal]);
        return jackVolts[normal];
    }
    if (normal >= jk9::kDroneKeyNormal && normal < jk9::kDroneKeyNormal + 6)
        return droneKeyHeld[normal - jk9::kDroneKeyNormal] ? 10.0f : 0.0f;
    if (normal == jk9::kNoise3Normal)
        return 5.0f * ember[0].noise;
    if (normal == jk9::kNoise6Normal)
        return 5.0f * ember[1].noise;
    if (normal == jk9::kAudioInNormal)
        return 5.0f * extIn;
    return 0.0f;
}

void Engine9::routeJacks()
{
    // The routes point at fixed places; only the cables and the drone keys
    // choose between them.
    if (routesValid && std::memcmp (routedCables, cableSource, sizeof cableSource) == 0
        && std::memcmp (routedKeys, droneKeyHeld, sizeof droneKeyHeld) == 0)
        return;
    routesValid = true;
    std::memcpy (routedCables, cableSource, sizeof cableSource);
    std::memcpy (routedKeys, droneKeyHeld, sizeof droneKeyHeld);

    static constexpr float kZeroVolts = 0.0f, kGateVolts = 10.0f;
    std::fill (std::begin (jackRead), std::end (jackRead), false);
    keysPitchReadBeyondVcos = false;
    for (int j = 0; j < jk9::kJackCount; ++j)
    {
        JackRoute9& r = jackRoute[j];
        r = JackRoute9 {};
        r.volts = &kZeroVolts;
        const int normal = jk9::jacks[j].normal;
        int source = -1; // the jack whose volts this input reads
        if (cableSource[j] >= 0)
        {
            source = cableSource[j];
            r.volts = &jackVolts[source];
            r.cable = true;
        }
        else if (normal >= 0 && normal < jk9::kJackCount)
        {
            source = cableSource[normal] >= 0 ? cableSource[normal] : normal;
            r.volts = &jackVolts[source];
            r.cable = cableSource[normal] >= 0;
        }
        else if (normal >= jk9::kDroneKeyNormal && normal < jk9::kDroneKeyNormal + 6)
        {
            r.volts = droneKeyHeld[normal - jk9::kDroneKeyNormal] ? &kGateVolts : &kZeroVolts;
        }
        else if (normal == jk9::kNoise3Normal || normal == jk9::kNoise6Normal)
        {
            r.volts = &noiseVolts[normal == jk9::kNoise3Normal ? 0 : 1];
        }
        else if (normal == jk9::kAudioInNormal)
        {
            r.volts = &extInVolts;
        }
        if (source >= 0 && j != jk9::vcob_fm)
            jackRead[source] = true;
        if (source == jk9::kb_voct && j != jk9::vcoa_voct && j != jk9::vcob_voct)
            keysPitchReadBeyondVcos = true;
    }
}

void Engine9::render (float* outL, float* outR, const float* inL, const float* inR, int n)
{
    if (n <= 0)
        return;

    controlsMoved = true; // mayRest() tells
    quietCall = allowSleep && mayRest (inL, inR, n);
    if (quietCall)
    {
        if ((float) quietSamples >= kQuietSeconds * sampleRate)
        {
            sleeping = true;
            restModulation (inL, inR, n);
            std::fill (outL, outL + n, 0.0f);
            std::fill (outR, outR + n, 0.0f);
            return;
        }
    }
    else
        quietSamples = 0;
    sleeping = false;

    fxR.xRatio = 1.0f + 0.03f * mismatch;

    const size_t needed = (size_t) oversampling * (size_t) n;
    if (osBufL.size() < needed)
    {
        osBufL.resize (needed);
        osBufR.resize (needed);
    }

    setupVoices();
    setupVcos();
    setupFilters();
    setupModulation();
    routeJacks();
    chooseClassicPath (n * oversampling);
    chooseResting();
    chooseIdleEnvelopes();

    // Mixer gains: channels 1..10 are drone 1, drone 2, drone 3, ext in,
    // VCO A, VCO B, preamp, drone 4, drone 5, drone 6.
    for (int k = 0; k < 10; ++k)
    {
        const float pan = panel[mix_pan1 + 2 * k];
        const float vol = panel[mix_vol1 + 2 * k];
        uint32_t panBits;
        std::memcpy (&panBits, &pan, sizeof panBits);
        if (! panValid || panBits != panKey[k])
        {
            panKey[k] = panBits;
            panL[k] = std::cos (pan * kPi * 0.5f);
            panR[k] = std::sin (pan * kPi * 0.5f);
        }
        volGain[k] = 1.4f * vol * vol;
    }
    panValid = true;

    const float drive = 0.4f + 2.5f * busDrive;
    const float widthGain = 2.0f * panel[width];
    const double ppqPerSample = hostBpm / 60.0 / (double) sampleRate;

    // The frame's per-sub-step arithmetic runs as lanes, each lane the plain
    // scalar operation of the channel or side it carries (same bits): the six
    // drone DC blockers as drones 1..4 and 5, 6 (two idle lanes that stay 0),
    // the mixer's left and right sums and the bus drive as lanes 0 and 1.
    using F = lanes::Float4;
    using I = lanes::Int4;
    F dcCoefA = { droneDc[0].coef, droneDc[1].coef, droneDc[2].coef, droneDc[3].coef };
    F dcCoefB = { droneDc[4].coef, droneDc[5].coef, 0.0f, 0.0f };
    F dcX1A = { droneDc[0].x1, droneDc[1].x1, droneDc[2].x1, droneDc[3].x1 };
    F dcX1B = { droneDc[4].x1, droneDc[5].x1, 0.0f, 0.0f };
    F dcY1A = { droneDc[0].y1, droneDc[1].y1, droneDc[2].y1, droneDc[3].y1 };
    F dcY1B = { droneDc[4].y1, droneDc[5].y1, 0.0f, 0.0f };
    F panLR[10];
    for (int k = 0; k < 10; ++k)
        panLR[k] = F { panL[k], panR[k], 0.0f, 0.0f };

    // The bus saturator runs on two sub-steps at once: an even sub-step's
    // mixer sums wait in busHeld (lanes 0 and 1) for the next one's, which
    // join them as lanes 2 and 3, each lane its own scalar operation.
    //
    // The filter pair runs two sub-steps behind the rest of the frame, in two
    // halves: sub-step s's first half after sub-step s + 2's modulation row,
    // its second half after that sub-step's voices. Neither reads or writes
    // anything of theirs (its inputs are taken where the sub-step ends), and
    // each half's chain of latencies then overlaps their work. filterIn holds
    // up to two sub-steps' inputs (oldest first, beginAt their indices) until
    // their first halves; finishAt is the sub-step whose second half waits.
    float filterIn[2][4] {}; // left, right, left CV, right CV
    ptrdiff_t beginAt[2] { -1, -1 };
    int waiting = 0;
    ptrdiff_t finishAt = -1;
    const auto beginFilter = [&] {
        filters.begin (filterIn[0][0], filterIn[0][1], filterIn[0][2], filterIn[0][3]);
        finishAt = beginAt[0];
        std::memcpy (filterIn[0], filterIn[1], sizeof filterIn[0]);
        beginAt[0] = beginAt[1];
        --waiting;
    };
    const auto finishFilter = [&] {
        filters.finish (osBufL[(size_t) finishAt], osBufR[(size_t) finishAt]);
        finishAt = -1;
    };
    // The held sub-step's sums (lanes 0 and 1), its filter CV and index.
    F busHeld = {};
    float heldIn[4] {};
    ptrdiff_t heldAt = -1;
    const auto saturateBus = [&] (const F& next, int count) {
        F bus;
        lanes::fastTanh<F, I> (lanes::shuffle<0, 1, 4, 5> (busHeld, next) * drive, bus);
        bus = bus / drive * 1.2f;
        for (int k = 0; k < count; ++k)
        {
            const float busL = bus[2 * k], busR = bus[2 * k + 1];
            const float mid = (busL + busR) * 0.5f;
            const float side = (busL - busR) * 0.5f * widthGain;
            filterIn[waiting][0] = mid + side;
            filterIn[waiting][1] = mid - side;
            ++waiting;
        }
    };
    const bool pitchRead = keysPitchReadBeyondVcos || ! vcosResting;

    for (int i = 0; i < n; ++i)
    {
        takeInput (inL, inR, i);

        const double ppq = hostPpq + (double) i * ppqPerSample;
        const bool preampResting = preampAtRest();

        for (int s = 0; s < oversampling; ++s)
        {
            stepModulation (ppq, preampResting);
            // The keyboard's pitch (a sine of its vibrato) only where some
            // input reads kb_voct, and on the call's last sub-step, which
            // leaves the jack as the next call's first readers expect it.
            keys.pitchWanted = pitchRead || (i == n - 1 && s == oversampling - 1);
            if (waiting > 0)
                beginFilter();
            stepKeys (ppq);

            // The effector reads its CV inputs once per call, as they stand
            // at this point of the last sub-step.
            if (i == n - 1 && s == oversampling - 1)
            {
                fxCvX = jack (jk9::fx_cvx);
                fxCvY = jack (jk9::fx_cvy);
                fxCvZ = jack (jk9::fx_cvz);
            }

            float drone[8] = {}; // drones 1..6 and the blockers' idle lanes
            stepDrones (drone);

            float vcoOutA = 0.0f, vcoOutB = 0.0f, vcaA = 0.0f, vcaB = 0.0f;
            stepVcos (vcoOutA, vcoOutB, vcaA, vcaB);
            if (finishAt >= 0)
                finishFilter();

            // DcBlocker9::process on the six drones.
            F dcXA, dcXB;
            lanes::load (drone, dcXA);
            lanes::load (drone + 4, dcXB);
            dcY1A = dcCoefA * dcY1A + (dcXA - dcX1A);
            dcY1B = dcCoefB * dcY1B + (dcXB - dcX1B);
            dcX1A = dcXA;
            dcX1B = dcXB;
            lanes::store (drone, dcY1A);
            lanes::store (drone + 4, dcY1B);

            const float channel[10] = {
                drone[0] * volGain[0],
                drone[1] * volGain[1],
                drone[2] * volGain[2],
                extIn * volGain[3],
                vcoOutA * vcaA * 0.9f * volGain[4],
                vcoOutB * vcaB * 0.9f * volGain[5],
                clampf (mod.preampSignal, -1.5f, 1.5f) * volGain[6],
                drone[3] * volGain[7],
                drone[4] * volGain[8],
                drone[5] * volGain[9],
            };

            F sum = {}; // left, right: sumL += panL[k] * channel[k], channel by channel
            for (int k = 0; k < 10; ++k)
                sum += panLR[k] * channel[k];

            const ptrdiff_t at = (ptrdiff_t) (i * oversampling + s);
            if (heldAt < 0)
            {
                busHeld = sum;
                takeFilterInputs (0.0f, 0.0f, heldIn);
                heldAt = at;
            }
            else
            {
                // Nothing waits here: sub-steps at - 1 and at each began one.
                std::memcpy (filterIn[0], heldIn, sizeof heldIn);
                beginAt[0] = heldAt;
                takeFilterInputs (0.0f, 0.0f, filterIn[1]);
                beginAt[1] = at;
                saturateBus (sum, 2);
                heldAt = -1;
            }
        }
    }
    if (heldAt >= 0)
    {
        std::memcpy (filterIn[waiting], heldIn, sizeof heldIn);
        beginAt[waiting] = heldAt;
        saturateBus (F {}, 1);
    }
    if (finishAt >= 0)
        finishFilter();
    while (waiting > 0)
    {
        beginFilter();
        finishFilter();
    }

    for (int d = 0; d < 4; ++d)
    {
        droneDc[d].x1 = dcX1A[d];
        droneDc[d].y1 = dcY1A[d];
    }
    for (int d = 4; d < 6; ++d)
    {
        droneDc[d].x1 = dcX1B[d - 4];
        droneDc[d].y1 = dcY1B[d - 4];
    }

    finishClassicBank();
    finishDrones();
    finishVcos();
    finishModulation();

    std::fill (outL, outL + n, 0.0f);
    std::fill (outR, outR + n, 0.0f);
    decimL.process (osBufL.data(), outL, n);
    decimR.process (osBufR.data(), outR, n);

    // A new cartridge or program on one side silences only that side's memory.
    const int cartL = (int) panel[fx_cart_l], progL = (int) panel[fx_prog_l];
    if (cartL != fxCartL || progL != fxProgL)
    {
        fxCartL = cartL;
        fxProgL = progL;
        fxL.cartridge = cartL;
        fxL.program = progL;
        fxL.reset();
    }
    const int cartR = (int) panel[fx_cart_r], progR = (int) panel[fx_prog_r];
    if (cartR != fxCartR || progR != fxProgR)
    {
        fxCartR = cartR;
        fxProgR = progR;
        fxR.cartridge = cartR;
        fxR.program = progR;
        fxR.reset();
    }

    const float fxX = clampf (panel[fx_x] + 0.1f * fxCvX, 0.0f, 1.0f);
    const float fxY = clampf (panel[fx_y] + 0.1f * fxCvY, 0.0f, 1.0f);
    const float fxZ = clampf (panel[fx_z] + 0.1f * fxCvZ, 0.0f, 1.0f);

    masterGain = 1.6f * panel[master] * panel[master];
    dryGain = 1.0f - 0.5f * panel[fx_blend];
    wetGain = 1.1f * panel[fx_blend];

    float wetBlockL[Verb9::kMaxBlock], wetBlockR[Verb9::kMaxBlock];
    for (int j = 0; j < n; ++j)
    {
        // The effectors run a block ahead of the mix.
        const int at = j % Verb9::kMaxBlock;
        if (at == 0)
        {
            const int count = std::min (n - j, Verb9::kMaxBlock);
            fxL.processBlock (outL + j, wetBlockL, count, fxX, fxY, fxZ);
            fxR.processBlock (outR + j, wetBlockR, count, fxX, 1.01f * fxY, fxZ);
        }
        const float wetL = wetBlockL[at];
        const float wetR = wetBlockR[at];

        float mixL = outL[j] * dryGain + wetL * wetGain;
        float mixR = outR[j] * dryGain + wetR * wetGain;

        if (vintage > 0.0f)
        {
            const float a = bipolarNoise (noiseState);
            const float b = bipolarNoise (noiseState);
            mixL += a * 0.004f * vintage * masterGain;
            mixR += b * 0.004f * vintage * masterGain;
        }

        outL[j] = softLimit9 (outDcL.process (mixL) * masterGain * outputGain);
        outR[j] = softLimit9 (outDcR.process (mixR) * masterGain * outputGain);
    }

    if (allowSleep)
        countQuiet (outL, outR, n);
}

} // namespace nv
