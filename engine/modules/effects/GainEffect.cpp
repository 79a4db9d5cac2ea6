/*
 * Flips, delays, scales, widens and pans a stereo block in place, in that order. applyAttribute
 * converts settings from display units such as dB and percent into atomics, which applyEffect
 * reads. A render call reads a modulation chain at its first sample and uses that value for the
 * whole block. Gain changes run along a per-sample ramp and balance changes through a filter that
 * steps once per call, both set up by prepareToPlay. getModulationValueText repeats the modulation
 * formulas of the render for display, so the two have to change together.
 */
#include "engine/modules/effects/GainEffect.h"

#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/effects/EffectValueTexts.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Indexed by the Parameters enum and used as property names in the saved state as well, so
    // order and spelling both matter.
    const juce::Identifier gainParameterIds[GainEffect::numParameters] = { "Gain", "Delay", "Width", "Balance", "InvertPolarity" };

    // From -100 dB down the gain is exactly 0, so silence that decibelsFromGain reports as -100
    // comes back as silence. The floor of -1000 lies below any level that reaches the conversion.
    float gainFromDecibels (float db) noexcept    { return db <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (db, -1000.0f); }

    float decibelsFromGain (float g) noexcept
    {
        // Zero is caught before the logarithm, which would return minus infinity for it. A gain of
        // 0.5 gives about -6 dB.
        return g <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (g));
    }
}

GainEffect::GainEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const auto& p : gainParameterIds)
        parameterNames.add (p);

    struct ChainRow { const char* name; int mode; const char* editorFlag; };

    // The rows have to follow the InternalChains enum: the row number becomes the slot index that
    // the render uses and the chain index that getModulationValueText receives.
    const ChainRow chains[numInternalChains] = {
        { "Gain Modulation",  Modulation::GainMode, "GainChainShown" },
        { "Delay Modulation", Modulation::GainMode, "DelayChainShown" },
        { "Width Modulation", Modulation::GainMode, "WidthChainShown" },
        { "Pan Modulation",   Modulation::PanMode,  "BalanceChainShown" },
    };

    for (int i = 0; i < numInternalChains; ++i)
    {
        auto& slot = addChainSlot ({ this, chains[i].name, ModulatorChain::NormalChain, chains[i].mode });
        editorStateIdentifiers.add (juce::Identifier (chains[i].editorFlag));

        // The text holds only a weak reference: a view may outlive the effect.
        juce::WeakReference<Processor> owner (this);

        // The row number is captured by value, since the callback runs long after the loop has
        // ended. A handler of another type keeps its own text.
        if (auto* handler = dynamic_cast<ModulatorChain::ModulatorChainHandler*> (slot.getChain()->getHandler()))
            handler->setTableConverterFunction ([owner, i] (float x)
            {
                if (auto* e = dynamic_cast<GainEffect*> (owner.get()))
                    return e->getModulationValueText (i, x);

                return Table::getDefaultValueText (x);
            });
    }

    // A provisional rate, so that a delay set before prepareToPlay can already be converted to
    // samples. prepareToPlay replaces the rate and the fade length.
    for (auto* d : { &leftDelay, &rightDelay })
    {
        d->setSampleRate (44100.0);
        d->setFadeLength (1024);
    }

    completeChainSetup();
}

GainEffect::~GainEffect() = default;

juce::String GainEffect::getDescription() const
{
    return "A utility effect that allows smooth gain changes, static delays and panning.";
}

//==============================================================================
float GainEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:              return decibelsFromGain (gain);
        case Delay:             return delay;
        case Width:             return width * 100.0f;
        case Balance:           return balance;
        case InvertPolarity:    return invertPolarity ? 1.0f : 0.0f;
        default:                return 0.0f;
    }
}

void GainEffect::applyAttribute (int index, float newValue)
{
    // A value that is not a number or infinite would stay in the gain, width, balance or delay
    // and make every later sample NaN or infinite: the attribute keeps its value instead.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        case Gain:              gain = gainFromDecibels (newValue); break;
        case Width:             width = newValue / 100.0f; break;
        case Balance:           balance = newValue; break;
        case InvertPolarity:    invertPolarity = newValue != 0.0f; break;

        case Delay:
            delay = newValue;
            // Both lines get the same time, which keeps the channels aligned. The attribute is in
            // milliseconds and the lines take seconds: 20 becomes 0.02.
            leftDelay.setDelayTimeSeconds (delay / 1000.0);
            rightDelay.setDelayTimeSeconds (delay / 1000.0);
            break;

        default: break;
    }
}

// Shows the value that results from the current setting and the modulation x. A gain of 0.5 with x
// = 0.5 shows "-12.0 dB", a delay of 100 ms with x = 0.25 shows "25 ms", a width of 200% with x =
// 0.25 shows "125%", and a balance of -50 with x = 0.5 shows "25 L".
juce::String GainEffect::getModulationValueText (int chainIndex, float x) const
{
    switch (chainIndex)
    {
        case GainChain:     return EffectValueTexts::getDecibelText (gain * x);
        case DelayChain:    return juce::String (juce::roundToInt (delay * x)) + " ms";
        case WidthChain:    return juce::String (juce::roundToInt (((width - 1.0f) * x + 1.0f) * 100.0f)) + "%";
        case BalanceChain:  return EffectValueTexts::getPanText (balance * x);
        default:            return Table::getDefaultValueText (x);
    }
}

ModulationDisplayValue::QueryFunction::Ptr GainEffect::getModulationQueryFunction (int chainIndex) const
{
    // Negative indexes are rejected along with those past the last chain, before the slot lookup.
    if (! juce::isPositiveAndBelow (chainIndex, (int) numInternalChains))
        return nullptr;

    return new ModulatorChain::SelfQueryFunction (const_cast<GainEffect*> (this)->getChainSlot (chainIndex)->getChain());
}

//==============================================================================
void GainEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    // Without a valid rate no ramp length or coefficient can be derived, so the previous ones stay
    // in place.
    if (newSampleRate <= 0.0)
        return;

    // The delay is kept in milliseconds: a new sample rate needs it again in samples.
    for (auto* d : { &leftDelay, &rightDelay })
    {
        d->setSampleRate (newSampleRate);
        d->setFadeLength (newBlockSize);
        d->setDelayTimeSeconds (delay / 1000.0);
    }

    for (auto* g : { &leftGain, &rightGain })
    {
        // At 44.1 kHz the ramp takes 2205 samples. Setting current and target value together lets
        // playback start at the set gain instead of gliding there from an older one.
        g->reset ((int) std::floor (newSampleRate * gainRampSeconds));
        g->setCurrentAndTargetValue (gain);
    }

    // The balance filter steps once per block, so its coefficient comes from the block rate. At
    // 44.1 kHz with blocks of 512 samples that is about 86 steps per second and a feedback of
    // about 0.93. The lower bound of 1 avoids a division by zero.
    const auto blockRate = newSampleRate / juce::jmax (1, newBlockSize);
    balanceFeedback = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * (1000.0 / balanceSmoothingMs) / blockRate);
    // Starts the filter at its target, so that the balance does not drift in from the centre when
    // playback begins.
    smoothedBalance = balance;
    balanceSmoothingActive = true;
}

bool GainEffect::isChainActive (int chainIndex) noexcept
{
    auto* chain = getChainSlot (chainIndex)->getChain();
    return ! chain->isBypassed() && chain->isActive();
}

float GainEffect::getChainValue (int chainIndex, int startSample) noexcept
{
    return getChainSlot (chainIndex)->getModulationValueAtSample (startSample);
}

void GainEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto numChannels = buffer.getNumChannels();

    if (invertPolarity && ! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            buffer.applyGain (c, 0, buffer.getNumSamples(), -1.0f);

    const auto gainTarget = getChainValue (GainChain, startSample) * gain;
    // Both channels get the same target. An unchanged target does not restart the ramp, so it can
    // be set on each call.
    leftGain.setTargetValue (gainTarget);
    rightGain.setTargetValue (gainTarget);

    const auto delayModulation = getChainValue (DelayChain, startSample);

    // Once more when the modulation is back at 1, or the lines keep the last modulated time.
    if (delayModulation != 1.0f || delayIsModulated)
    {
        leftDelay.setDelayTimeSeconds (delayModulation * delay / 1000.0);
        rightDelay.setDelayTimeSeconds (delayModulation * delay / 1000.0);
    }

    delayIsModulated = delayModulation != 1.0f;

    // The test looks at the setting, not at the modulated time: with a delay of 0 the lines are
    // left out, while a modulation down to 0 still runs through them.
    if (delay != 0.0f)
    {
        if (numChannels > 0)
            leftDelay.processBlock (buffer.getWritePointer (0, startSample), numSamples);

        if (numChannels > 1)
            rightDelay.processBlock (buffer.getWritePointer (1, startSample), numSamples);
    }

    juce::SmoothedValue<float>* smoothers[2] = { &leftGain, &rightGain };

    // Only the first two channels have a ramp. A mono buffer uses the left one alone.
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
    {
        auto& g = *smoothers[c];

        if (g.isSmoothing())
        {
            auto* data = buffer.getWritePointer (c, startSample);

            // The ramp may end inside the block. From there on getNextValue returns the target, so
            // the loop needs no second case.
            for (int i = 0; i < numSamples; ++i)
                data[i] *= g.getNextValue();
        }
        else
        {
            buffer.applyGain (c, startSample, numSamples, g.getTargetValue());
        }
    }

    // Width and balance work on a pair of channels, so a mono buffer is finished here.
    if (numChannels < 2)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);

    // Loaded once, because another thread may change the width between the test and the
    // calculation.
    const auto currentWidth = width.load();

    if (currentWidth != 1.0f)
    {
        const auto w = getChainValue (WidthChain, startSample);
        // The modulation moves the width between the neutral 1 and the setting: a width of 2 gives
        // 1.5 at a modulation of 0.5 and 1 at 0.
        const auto blockWidth = w == 1.0f ? currentWidth : (currentWidth - 1.0f) * w + 1.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            // The sum of the channels is kept and only their difference is scaled. Left 1 and
            // right 0 become 0.5 and 0.5 at width 0, stay as they are at width 1, and become 1.5
            // and -0.5 at width 2.
            const auto mid = (left[i] + right[i]) * 0.5f;
            const auto side = (right[i] - left[i]) * blockWidth * 0.5f;
            left[i] = mid - side;
            right[i] = mid + side;
        }
    }

    auto b = balance.load();

    // Active once prepareToPlay has supplied the coefficient. With a feedback of 0.93, a jump from
    // 0 to 50 gives 3.5 after the first call.
    if (balanceSmoothingActive)
    {
        // The same one-pole written so that a settled balance stays exactly where it is.
        smoothedBalance = b + balanceFeedback * (smoothedBalance - b);
        b = smoothedBalance;
    }

    // Modulation is applied to the local value after the smoothing, so the filter state follows
    // the setting alone and modulation acts without that delay.
    if (isChainActive (BalanceChain))
        b *= getChainValue (BalanceChain, startSample);

    const auto leftBalance = ModulatorSynth::getBalanceFactor (b, true);
    const auto rightBalance = ModulatorSynth::getBalanceFactor (b, false);

    // Equal factors cause no shift between the sides, so the multiplications are left out.
    if (leftBalance != rightBalance)
    {
        juce::FloatVectorOperations::multiply (left, leftBalance, numSamples);
        juce::FloatVectorOperations::multiply (right, rightBalance, numSamples);
    }

    const auto cleared = buffer.hasBeenCleared();
    displayValues[1].store (cleared ? 0.0f : buffer.getMagnitude (0, startSample, numSamples));
    displayValues[3].store (cleared ? 0.0f : buffer.getMagnitude (1, startSample, numSamples));
}

//==============================================================================
juce::ValueTree GainEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    // Values are saved in the units of getAttribute: gain in dB with -100 for silence, width in
    // percent.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (gainParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void GainEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (gainParameterIds[i], getDefaultValue (i)), dispatch::DispatchType::ignore);
}

} // namespace orvo
