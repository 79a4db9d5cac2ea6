#include "engine/modules/modulators/FlexAhdsrCore.h"

#include <cmath>

namespace orvo
{

void FlexAhdsrCore::ramp::prepare (int numSteps) noexcept
{
    length = juce::jmax (0, numSteps);
    jump();
}

void FlexAhdsrCore::ramp::set (float newTarget) noexcept
{
    target = newTarget;

    if (length <= 0)
    {
        jump();
        return;
    }

    delta = (target - value) / (float) length;
    stepsLeft = length;
}

float FlexAhdsrCore::ramp::advance() noexcept
{
    if (stepsLeft > 0)
    {
        value = --stepsLeft == 0 ? target : value + delta;
    }

    return value;
}

//==============================================================================
FlexAhdsrCore::FlexAhdsrCore (int numVoices)
    : voices ((size_t) juce::jmax (1, numVoices))
{
    prepare (sampleRate);
}

float FlexAhdsrCore::curveFactor (double value) noexcept
{
    return (float) std::pow (2.0, (value - 0.5) * 8.0);
}

float FlexAhdsrCore::stageTarget (int stage) const noexcept
{
    // A level that is not finite would put out nothing but NaN or infinity: it plays as 0.
    const auto level = [this] (int index)
    {
        const auto l = (float) parameters[index];
        return std::isfinite (l) ? l : 0.0f;
    };

    const auto sustain = level (Sustain);
    const auto peak = juce::jmax (level (AttackLevel), sustain);

    switch (stage)
    {
        case AttackStage:
        case HoldStage:     return peak;
        case DecayStage:
        case SustainStage:  return sustain;
        default:            return 0.0f;
    }
}

void FlexAhdsrCore::updateVoice (state& s, int index) noexcept
{
    // A time that is no length (negative, infinite or NaN) passes over its stage as 0 ms does:
    // a stage that never ends would keep its voice sounding for ever.
    const auto samplesOf = [this] (double ms)
    {
        const auto samples = (float) (ms * 0.001 * sampleRate);
        return std::isfinite (samples) && samples > 0.0f ? samples : 0.0f;
    };

    switch (index)
    {
        case Attack:    s.lengths[AttackStage] = samplesOf (parameters[Attack]); break;
        case Hold:      s.lengths[HoldStage] = samplesOf (parameters[Hold]); break;
        case Decay:     s.lengths[DecayStage] = samplesOf (parameters[Decay]); break;
        case Release:   s.lengths[ReleaseStage] = samplesOf (parameters[Release]); break;
        case Mode:
            // Clamped before the cast: a NaN or a huge value is undefined as an integer.
            s.mode = std::isnan (parameters[Mode]) ? (int) OneShot
                                                   : (int) juce::jlimit ((double) OneShot, (double) LoopWhileHeld, parameters[Mode]);
            break;


        case Sustain:
        case AttackLevel:
            for (int stage = AttackStage; stage <= ReleaseStage; ++stage)
                s.targets[stage].set (stageTarget (stage));
            break;

        case AttackCurve:   s.curves[AttackStage].set (curveFactor (parameters[AttackCurve])); break;
        case DecayCurve:    s.curves[DecayStage].set (curveFactor (parameters[DecayCurve])); break;
        case ReleaseCurve:  s.curves[ReleaseStage].set (curveFactor (parameters[ReleaseCurve])); break;
        default:            break;
    }
}

void FlexAhdsrCore::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    const auto steps = juce::roundToInt (smoothingMs / (1000.0 / sampleRate));

    for (auto& s : voices)
    {
        for (int stage = 0; stage < numStages; ++stage)
        {
            s.targets[stage].prepare (steps);
            s.curves[stage].prepare (steps);
        }

        for (int i = 0; i < numParameters; ++i)
            updateVoice (s, i);
    }

    storeShownValues();
    reset();
}

void FlexAhdsrCore::reset() noexcept
{
    for (int voice = 0; voice < (int) voices.size(); ++voice)
    {
        auto& s = voices[(size_t) voice];

        for (int stage = 0; stage < numStages; ++stage)
        {
            s.targets[stage].jump();
            s.curves[stage].jump();
        }

        resetVoice (voice);
    }
}

void FlexAhdsrCore::setParameter (int index, double value) noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) numParameters))
        return;

    parameters[index] = value;

    for (auto& s : voices)
        updateVoice (s, index);

    storeShownValues();

    if (auto* b = displayBuffer.get())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, index);
}

double FlexAhdsrCore::getParameter (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? parameters[index] : 0.0;
}

//==============================================================================
void FlexAhdsrCore::noteOn (int voice) noexcept
{
    auto& s = voices[(size_t) voice];
    s.gate = true;
    s.stage = Idle;
    advanceStage (s);
}

void FlexAhdsrCore::noteOff (int voice) noexcept
{
    auto& s = voices[(size_t) voice];
    s.gate = false;

    if (s.stage >= ReleaseStage || s.stage == Idle)
        return;

    s.stage = ReleaseStage;
    s.position = 0.0f;
    s.length = s.lengths[ReleaseStage];
    s.startValue = s.value;

    // A release of no length would hold its stage for ever.
    if (s.length <= 0.0f)
    {
        s.value = 0.0f;
        s.stage = Done;
    }
}

void FlexAhdsrCore::resetVoice (int voice) noexcept
{
    auto& s = voices[(size_t) voice];
    s.stage = Idle;
    s.length = 0.0f;
    s.position = 0.0f;
    s.startValue = 0.0f;
    s.value = 0.0f;
    s.gate = false;
}

bool FlexAhdsrCore::isActive (int voice) const noexcept
{
    const auto stage = voices[(size_t) voice].stage;
    return stage != Idle && stage != Done;
}

void FlexAhdsrCore::advanceStage (state& s) noexcept
{
    bool restarted = false;

    for (;;)
    {
        s.startValue = s.value;
        ++s.stage;
        s.position = 0.0f;

        if (s.stage > ReleaseStage)
        {
            // A second start within one search found no stage of any length: the loop ends
            // instead of searching for ever.
            if (s.mode == LoopWhileHeld && s.gate && ! restarted)
            {
                restarted = true;
                s.stage = Idle;
                continue;
            }

            s.stage = Done;
            s.length = 0.0f;
            return;
        }

        if (s.stage == SustainStage && s.mode == SustainUntilNoteOff)
        {
            // The sustain holds without moving: any length above 0 keeps it rendering.
            s.length = 1.0f;
            return;
        }

        const auto length = s.stage == SustainStage ? 0.0f : s.lengths[s.stage];

        if (length != 0.0f)
        {
            s.length = length;
            return;
        }

        s.targets[s.stage].jump();
    }
}

float FlexAhdsrCore::tick (int voice) noexcept
{
    auto& s = voices[(size_t) voice];

    if (s.stage == Idle || s.stage == Done || ! (s.length > 0.0f))
        return 0.0f;

    // The last tick of a stage lands on its target: a stage whose length is no whole number
    // of ticks would otherwise end a release a little above silence, and the voice would stop
    // on that value at the end of whatever block the host happens to use.
    const auto isLastTick = s.length < s.position + 1.0f;
    const auto e = isLastTick ? 1.0f : juce::jlimit (0.0f, 1.0f, s.position / s.length);
    const auto target = s.targets[s.stage].advance();

    if (s.stage == HoldStage || s.stage == SustainStage)
    {
        s.value = target;
    }
    else
    {
        const auto k = s.curves[s.stage].advance();
        float w = e;

        if (std::abs (k - 1.0f) >= 0.01f)
            w = k > 1.0f ? std::pow (e, k) : 1.0f - std::pow (1.0f - e, 1.0f / k);

        s.value = (1.0f - w) * s.startValue + w * target;
    }

    const auto value = s.value;

    if (s.stage != SustainStage)
    {
        s.position += 1.0f;

        if (s.length < s.position)
            advanceStage (s);
    }
    else if (s.mode != SustainUntilNoteOff)
    {
        advanceStage (s);
    }

    return value;
}

//==============================================================================
void FlexAhdsrCore::updateDisplay (int voice) noexcept
{
    auto* b = displayBuffer.get();

    if (b == nullptr || ! juce::isPositiveAndBelow (voice, getNumVoices()) || ! isActive (voice))
        return;

    const auto& s = voices[(size_t) voice];
    const auto fraction = s.length > 0.0f ? s.position / s.length : 0.0f;

    lastShownVoice.store (voice, std::memory_order_relaxed);
    b->setDisplayedValue ((float) s.stage + juce::jlimit (0.0f, 1.0f, fraction));
}

void FlexAhdsrCore::storeShownValues() noexcept
{
    // Every voice gets the same targets from the parameters, so the snapshot taken here holds
    // for whichever voice the display shows.
    const auto& s = voices[(size_t) juce::jlimit (0, getNumVoices() - 1, lastShownVoice.load (std::memory_order_relaxed))];

    // The curve parameter of a curve factor k = 2^((value - 0.5) * 8).
    auto curveValue = [] (float k) { return k > 0.0f ? std::log2 (k) * 0.125f + 0.5f : 0.5f; };

    const float v[numParameters] = {
        (float) parameters[Attack],
        (float) parameters[Hold],
        (float) parameters[Decay],
        s.targets[SustainStage].target,
        (float) parameters[Release],
        0.0f,
        s.targets[AttackStage].target,
        curveValue (s.curves[AttackStage].target),
        curveValue (s.curves[DecayStage].target),
        curveValue (s.curves[ReleaseStage].target)
    };

    for (int i = 0; i < numParameters; ++i)
        shownValues[i].store (v[i], std::memory_order_relaxed);
}

void FlexAhdsrCore::getDisplayValues (float* values) const
{
    for (int i = 0; i < numParameters; ++i)
        values[i] = shownValues[i].load (std::memory_order_relaxed);
}

} // namespace orvo
