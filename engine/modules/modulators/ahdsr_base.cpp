#include "engine/modules/modulators/ahdsr_base.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <cmath>

namespace lattix::envelope::pimpl
{

using orvo::FloatSanitizers;

namespace
{
    float sanitised (float x) noexcept
    {
        return FloatSanitizers::sanitizeFloatNumber (x);
    }

    float clamped01 (float x) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, sanitised (x));
    }
}

//==============================================================================
ahdsr_base::ahdsr_base()
{
    setHoldTime (hold);
    setAttackCurve (0.0f);
    setDecayCurve (0.0f);
}

ahdsr_base::~ahdsr_base()
{
    setDisplayBuffer (nullptr);
}

void ahdsr_base::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate <= 0.0)
        return;

    sampleRate = newSampleRate;
    setHoldTime (hold);
    setDecayTime (decay);
    setReleaseTime (release);
}

float ahdsr_base::calcCoefficient (float timeMs) const noexcept
{
    const auto r = targetRatio;
    return std::exp (-std::log ((r + 1.0f) / r) / ((float) sampleRate * 0.001f * timeMs));
}

void ahdsr_base::setAttackTime (float ms) noexcept
{
    attack = juce::jlimit (0.0f, maxTimeMs, sanitised (ms));
}

void ahdsr_base::setHoldTime (float ms) noexcept
{
    hold = juce::jlimit (0.0f, maxTimeMs, sanitised (ms));
    holdSamples = ((float) sampleRate / 1000.0f) * hold;
}

void ahdsr_base::setDecayTime (float ms) noexcept
{
    decay = juce::jlimit (1.0f, maxTimeMs, sanitised (ms));
    decayCoef = calcCoefficient (decay);
    decayBase = (sustain - targetRatio) * (1.0f - decayCoef);
}

void ahdsr_base::setSustainLevel (float level) noexcept
{
    sustain = juce::jlimit (0.0f, 1.0f, sanitised (level));
    decayBase = (sustain - targetRatio) * (1.0f - decayCoef);
}

void ahdsr_base::setReleaseTime (float ms) noexcept
{
    release = juce::jlimit (1.0f, maxTimeMs, sanitised (ms));
    releaseCoef = calcCoefficient (release);
    releaseBase = -targetRatio * (1.0f - releaseCoef);
}

void ahdsr_base::setAttackCurve (float x) noexcept
{
    x = sanitised (x);
    attackCurve = juce::jlimit (0.0f, 1.0f, x);

    // The base follows the argument itself, so out-of-range curves give steeper bases.
    float b = 1.2f;

    if (x > 0.5001f)
        b = (x - 0.5f) * 200.0f;
    else if (x < 0.4999f)
        b = 1.0f / ((1.0f - 2.0f * x) * 100.0f);

    attackBase = sanitised (b);
}

void ahdsr_base::setDecayCurve (float x) noexcept
{
    decayCurve = juce::jlimit (0.0f, 1.0f, sanitised (x));
    const auto r = juce::jmax (minTargetRatio, decayCurve * 0.0001f);

    decayBase = (sustain - r) * (1.0f - decayCoef);
    releaseBase = -r * (1.0f - releaseCoef);
    targetRatio = r;

    setDecayTime (decay);
    setReleaseTime (release);
}

void ahdsr_base::setTargetRatio (float r) noexcept
{
    targetRatio = juce::jmax (minTargetRatio, r);
    releaseBase = sanitised ((1.0f - releaseCoef) * -targetRatio);
    decayBase = sanitised ((1.0f - decayCoef) * (sustain - targetRatio));
}

float ahdsr_base::levelToDisplayDecibels (float level) noexcept
{
    if (level <= 0.0f)
        return -100.0f;

    return juce::jmax (-100.0f, 20.0f * std::log10 (level));
}

//==============================================================================
void ahdsr_base::state_base::applyAttackTime (float ms) noexcept
{
    const auto m = clamped01 (modValues[AttackTimeMod]);

    if (m == 0.0f)
    {
        attackCoef = 0.0f;
        attackBase = 1.0f;
        return;
    }

    attackTime = m == 1.0f ? ms : m * ms;
    updateAttackCoefficients();
}

void ahdsr_base::state_base::updateAttackCoefficients() noexcept
{
    if (attackTime < 1.0f)
    {
        attackCoef = 0.0f;
        attackBase = 1.0f;
        return;
    }

    const auto b = envelope->attackBase;
    const auto n = (float) envelope->sampleRate * attackTime / 1000.0f;
    const auto k = 1.0f / (b - 1.0f);

    // An attack level at or below the sustain level ends the attack at the sustain level, so
    // the curve aims there: a curve aimed at the lower level would flatten below the sustain
    // level and never leave the attack.
    const auto target = juce::jmax (attackLevel, envelope->sustain * modValues[SustainLevelMod]);

    attackCoef = sanitised (std::pow (b, 1.0f / n));
    attackBase = sanitised ((k * attackCoef - k) * target);
}

void ahdsr_base::state_base::applyDecayTime (float ms) noexcept
{
    const auto m = clamped01 (modValues[DecayTimeMod]);
    const auto s = clamped01 (modValues[SustainLevelMod]);
    const auto sustainLevel = juce::jlimit (0.0f, 1.0f, s * envelope->sustain);

    if (m == 0.0f)
    {
        decayTime = ms;
        decayCoef = 0.0f;
        decayBase = sustainLevel;
    }
    else if (m != 1.0f)
    {
        decayTime = m * ms;
        updateDecayCoefficients();
    }
    else if (s != 1.0f)
    {
        decayTime = envelope->decay;
        updateDecayCoefficients();
    }
    else
    {
        decayTime = ms;
        decayCoef = envelope->decayCoef;
        decayBase = envelope->decayBase;
    }
}

void ahdsr_base::state_base::updateDecayCoefficients() noexcept
{
    const auto r = envelope->targetRatio;
    const auto sustainLevel = envelope->sustain * modValues[SustainLevelMod];

    decayCoef = juce::jlimit (0.0f, 1.0f, sanitised (envelope->calcCoefficient (decayTime)));
    decayBase = sanitised ((sustainLevel - r) * (1.0f - decayCoef));
}

void ahdsr_base::state_base::applyReleaseTime (float ms) noexcept
{
    const auto m = juce::jlimit (0.0f, 1.0f, modValues[ReleaseTimeMod]);

    if (m == 1.0f)
    {
        releaseTime = ms;
        releaseCoef = envelope->releaseCoef;
        releaseBase = envelope->releaseBase;
        return;
    }

    releaseTime = m * ms;
    updateReleaseCoefficients();
}

void ahdsr_base::state_base::updateReleaseCoefficients() noexcept
{
    releaseCoef = juce::jlimit (0.0f, 1.0f, sanitised (envelope->calcCoefficient (releaseTime)));
    releaseBase = sanitised (-envelope->targetRatio * (1.0f - releaseCoef));
}

float ahdsr_base::state_base::tick() noexcept
{
    active = currentState != Idle;
    const auto sustainLevel = modValues[SustainLevelMod] * envelope->sustain;
    auto value = currentValue;

    switch (currentState)
    {
        case Retrigger:
            currentState = Attack;
            active = true;
            [[fallthrough]];

        case Attack:
            if (envelope->attack == 0.0f)
            {
                value = attackLevel;
                holdCounter = 0;
                currentState = Hold;
            }
            else
            {
                value = attackCoef * value + attackBase;

                if (attackLevel > sustainLevel)
                {
                    if (value >= attackLevel)
                    {
                        value = attackLevel;
                        holdCounter = 0;
                        currentState = Hold;
                    }
                }
                else if (value >= sustainLevel)
                {
                    value = sustainLevel;
                    currentState = Sustain;
                }

                break;
            }

            [[fallthrough]];

        case Hold:
            ++holdCounter;

            if ((float) holdCounter < envelope->holdSamples)
            {
                value = attackLevel;
                break;
            }

            currentState = Decay;
            [[fallthrough]];

        case Decay:
        {
            bool ended = false;

            if (envelope->decay == 0.0f)
            {
                value = sustainLevel;
                ended = true;
            }
            else
            {
                value = decayCoef * value + decayBase;

                if (std::abs (value - sustainLevel) < 0.001f)
                {
                    lastSustainValue = value;
                    ended = true;
                }
            }

            if (ended)
                currentState = sustainLevel == 0.0f ? Idle : Sustain;

            break;
        }

        case Sustain:
            value = sustainLevel;
            break;

        case Release:
            if (envelope->release == 0.0f)
            {
                value = 0.0f;
                currentState = Idle;
            }
            else
            {
                value = releaseCoef * value + releaseBase;

                if (std::abs (value) < 0.001f)
                {
                    value = 0.0f;
                    currentState = Idle;
                }
            }
            break;

        default:
            break;
    }

    currentValue = sanitised (value);
    return currentValue;
}

int ahdsr_base::state_base::tickSteadyStage (float* out, int numValues) noexcept
{
    const auto sustainLevel = modValues[SustainLevelMod] * envelope->sustain;

    if (currentState == Sustain)
    {
        active = true;
        auto value = sustainLevel;
        currentValue = sanitised (value);

        for (int i = 0; i < numValues; ++i)
            out[i] = currentValue;

        return numValues;
    }

    if (currentState != Decay || envelope->decay == 0.0f)
        return 0;

    active = true;
    auto value = currentValue;
    int i = 0;

    // In locals: the output could alias the members, which would load them every value.
    const auto coef = decayCoef, base = decayBase;

    while (i < numValues)
    {
        value = coef * value + base;
        const auto ended = std::abs (value - sustainLevel) < 0.001f;

        if (ended)
        {
            lastSustainValue = value;
            currentState = sustainLevel == 0.0f ? Idle : Sustain;
        }

        // What sanitised() gives, as a branch that is never taken in a decay: the bit masking
        // would sit in the recursion and double its wait.
        if (! std::isnormal (value))
            value = 0.0f;

        out[i++] = value;

        if (ended)
            break;
    }

    currentValue = value;
    return i;
}

float ahdsr_base::state_base::getDisplayPosition (float elapsedMs) const noexcept
{
    if (currentState > Release)
        return -1.0f;

    if (currentState == Sustain)
        return 3.0f;

    float stageTime = 0.0f;

    switch (currentState)
    {
        case Attack:
        case Retrigger: stageTime = attackTime; break;
        case Hold:      stageTime = envelope->hold; break;
        case Decay:     stageTime = decayTime; break;
        case Release:   stageTime = releaseTime; break;
        default:        break;
    }

    const auto fraction = stageTime > 0.0f ? elapsedMs / stageTime : 0.0f;
    return (float) currentState + fraction;
}

//==============================================================================
void ahdsr_base::setDisplayBuffer (orvo::ComplexDataUIBase* data)
{
    // The display finds the properties by class index; they are made here, in this area.
    static const bool registered = []
    {
        orvo::SimpleRingBuffer::registerPropertyObjectType (displayPropertyClassIndex, [] (orvo::SimpleRingBuffer::WriterBase* w)
        {
            return static_cast<orvo::SimpleRingBuffer::PropertyObject*> (new AhdsrRingBufferProperties (w));
        });

        return true;
    }();

    juce::ignoreUnused (registered);

    if (displayBuffer != nullptr && displayBuffer->getCurrentWriter() == this)
        displayBuffer->setCurrentWriter (nullptr);

    displayBuffer = orvo::SimpleRingBuffer::fromComplexData (data);

    if (displayBuffer != nullptr)
    {
        const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (displayBuffer.get());
        displayBuffer->propertyObjectClassIndex = displayPropertyClassIndex;
        displayBuffer->setCurrentWriter (this);
    }
}

void ahdsr_base::sendDisplayValueChange (int displayIndex) noexcept
{
    if (auto* b = displayBuffer.get())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, displayIndex);
}

//==============================================================================
ahdsr_base::AhdsrRingBufferProperties::AhdsrRingBufferProperties (orvo::SimpleRingBuffer::WriterBase* w)
    : PropertyObject (w)
{
}

bool ahdsr_base::AhdsrRingBufferProperties::validateInt (const juce::Identifier& id, int& value) const
{
    return forceFixedShape (id, value, (int) numDisplayValues, 1, false);
}

void ahdsr_base::AhdsrRingBufferProperties::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    auto* core = getTypedWriter<ahdsr_base>();

    if (core == nullptr || b.getNumChannels() == 0)
        return;

    // Each value is read whole; one changed meanwhile costs one frame.
    const auto num = juce::jmin ((int) numDisplayValues, b.getNumSamples());
    auto* destination = b.getWritePointer (0);

    for (int i = 0; i < num; ++i)
        destination[i] = core->displayValues[i].load (std::memory_order_relaxed);
}

juce::Path ahdsr_base::AhdsrRingBufferProperties::createPath (juce::Range<int>, juce::Range<float>,
                                                             juce::Rectangle<float> targetBounds, double) const
{
    auto* b = getRingBuffer();

    if (b == nullptr)
        return {};

    const auto& rb = b->getReadBuffer();

    if (rb.getNumChannels() == 0 || rb.getNumSamples() != numDisplayValues)
        return {};

    const auto* d = rb.getReadPointer (0);
    const auto w = targetBounds.getWidth() - 6.0f;
    const auto h = targetBounds.getHeight() - 6.0f;

    // Levels in decibels (0 at the top, -100 at the bottom) on a scale that gives the quiet
    // end more room; a level above 0 dB stays at the top.
    auto levelFromTop = [] (float db) { return std::pow (juce::jlimit (0.0f, 1.0f, -db / 100.0f), 0.4f); };
    auto stageWidth = [w] (float ms) { return std::pow (juce::jmax (0.0f, ms) / 20000.0f, 0.2f) * 0.2f * w; };

    const auto attackFromTop = levelFromTop (d[AttackLevelDisplay]);
    const auto sustainFromTop = levelFromTop (d[SustainLevelDisplay]);
    const auto peak = juce::jmin (attackFromTop, sustainFromTop);
    const auto bottom = h + 3.0f;
    const auto sustainEnd = 0.8f * w;

    juce::Path p;

    // A single point that makes the bounds start at the top-left corner.
    p.startNewSubPath (3.0f, 3.0f);
    p.startNewSubPath (3.0f, bottom);

    const auto peakY = h * peak + 3.0f;
    const auto x1 = 3.0f + stageWidth (d[AttackTimeDisplay]);
    p.quadraticTo ((3.0f + x1) * 0.5f, peakY + (bottom - peakY) * d[AttackCurveDisplay], x1, peakY);

    const auto x2 = x1 + stageWidth (d[HoldTimeDisplay]);
    p.lineTo (x2, peakY);

    const auto sustainY = h * sustainFromTop + 3.0f;
    p.quadraticTo (x2, sustainY, juce::jmin (sustainEnd, x2 + 4.0f * stageWidth (d[DecayTimeDisplay])), sustainY);
    p.lineTo (sustainEnd, sustainY);
    p.quadraticTo (sustainEnd, bottom, sustainEnd + stageWidth (d[ReleaseTimeDisplay]), bottom);

    return p;
}

} // namespace lattix::envelope::pimpl
