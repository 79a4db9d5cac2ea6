/*
 * Sweeps a mono or stereo signal through two allpass chains, one per channel, and blends the
 * result with the dry input. Attributes arrive through atomics. At the start of each block
 * applyEffect() loads them, steps the frequency smoothers once and hands range and feedback to
 * both modulators, and the modulation chain then places the sweep inside that range per sample or
 * per block. prepareToPlay() has to supply a sample rate first, because the modulators can only
 * normalise their range once they know it.
 */
#include "engine/modules/effects/PhaseFX.h"

#include "engine/foundation/dsp/VectorMath.h"
#include "engine/processors/modulators/Modulation.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Indexed by the Parameters values for saving and restoring, so the order here must match that
    // enum.
    const juce::Identifier phaseParameterIds[] = { "Frequency1", "Frequency2", "Feedback", "Mix" };
}

//==============================================================================
void PhaseModulator::setSampleRate (double newSampleRate) noexcept
{
    // The rate goes in before the range is set again, since setRange() divides by half of it.
    sampleRate = newSampleRate;
    setRange (lowerHz, upperHz);
}

void PhaseModulator::setRange (float newLowerHz, float newUpperHz) noexcept
{
    lowerHz = newLowerHz;
    upperHz = newUpperHz;

    if (sampleRate > 0.0)
    {
        // At 48000 Hz the half rate is 24000, so 440 Hz becomes about 0.018 and 1600 Hz about
        // 0.067. Before a rate is known both normalised limits stay at 0.
        const auto nyquist = (float) (sampleRate * 0.5);
        lowerNormalised = lowerHz / nyquist;
        upperNormalised = upperHz / nyquist;
    }
}

//==============================================================================
PhaseFX::PhaseFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    // applyEffect() and getPhaseModulationChain() fetch this slot as index 0, so a slot added
    // ahead of it would be taken for the phase modulation.
    auto& slot = addChainSlot ({ this, "Phase Modulation", ModulatorChain::NormalChain, Modulation::CombinedMode });
    slot.setApplyMonophonicValuesToVoices (true);
    slot.setSlotOptionB (true);
    slot.setExpandToAudioRate (true);
    editorStateIdentifiers.add ("PhaseModulationChainShown");

    completeChainSetup();

    for (const auto& p : phaseParameterIds)
        parameterNames.add (p);

    // The chain's handler keeps the lambda, so it holds a weak reference instead of a bare this;
    // once the effect is gone the text is empty.
    juce::WeakReference<Processor> self (this);

    getPhaseModulationChain()->getModulatorChainHandler().setTableConverterFunction ([self] (float v)
    {
        auto* fx = dynamic_cast<PhaseFX*> (self.get());

        if (fx == nullptr)
            return juce::String();

        // Read on every call, so the text follows the current attributes: with 400 and 1600 Hz, a
        // value of 0.5 gives 1000 Hz, shown as "1.0 kHz".
        const auto f1 = (double) fx->getAttribute (Frequency1);
        const auto f2 = (double) fx->getAttribute (Frequency2);
        return getFrequencyText ((f2 - f1) * (double) v + f1);
    });
}

PhaseFX::~PhaseFX() = default;

ModulatorChain* PhaseFX::getPhaseModulationChain() noexcept
{
    return getChainSlot (0)->getChain();
}

juce::String PhaseFX::getFrequencyText (double hz)
{
    if (hz < 30.0)
        return juce::String (hz, 1) + " Hz";

    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return juce::String (hz / 1000.0, 1) + " kHz";
}

//==============================================================================
float PhaseFX::getAttribute (int index) const
{
    switch (index)
    {
        case Frequency1:    return frequency1.load();
        case Frequency2:    return frequency2.load();
        case Feedback:      return feedback.load();
        case Mix:           return mix.load();
        default:            break;
    }

    return 0.0f;
}

void PhaseFX::applyAttribute (int index, float newValue)
{
    // A value that is not a number or infinite would reach the sweep, the feedback or the
    // mix and make every later sample NaN: the attribute keeps its value instead.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        case Frequency1:
            frequency1 = newValue;
            break;

        case Frequency2:
            frequency2 = newValue;
            break;

        case Feedback:
            // The raw value is kept for getAttribute() and the saved state, while the audio uses
            // the limited gain: 1.5 reads back as 1.5 but loops at 0.99.
            feedback = newValue;
            feedbackGain = juce::jlimit (-1.0f, 1.0f, newValue) * 0.99f;     // a loop gain below 1
            break;

        case Mix:
            mix = newValue;
            break;

        default:
            break;
    }
}

void PhaseFX::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    // A repeated call at the same rate leaves running ramps and the modulators' range alone.
    if (newSampleRate > 0.0 && newBlockSize > 0 && newSampleRate != lastSampleRate)
    {
        lastSampleRate = newSampleRate;

        // applyEffect() takes one smoother value per block, so the ramp is counted in blocks per
        // second: 48000 / 512 = 93.75, and 0.05 s of that is 4 steps. With the plain sample rate
        // it would last 2400 blocks.
        frequency1Smoother.reset (newSampleRate / (double) newBlockSize, smoothingSeconds);
        frequency2Smoother.reset (newSampleRate / (double) newBlockSize, smoothingSeconds);
        frequency1Smoother.setCurrentAndTargetValue (frequency1.load());
        frequency2Smoother.setCurrentAndTargetValue (frequency2.load());

        for (auto& m : modulators)
            m.setSampleRate (newSampleRate);
    }
}

#if ORVO_PHASER_FMA_KERNEL
namespace
{
    /** The loops of applyEffect() with fused multiply-adds; the mix is fused as well. */
    __attribute__ ((target ("fma"))) void processFused (PhaseModulator& left, PhaseModulator& right, float* l, float* r,
                                                        const float* values, int numSamples, float dry, float wet) noexcept
    {
        if (r != nullptr)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // Null values mean that applyEffect() has already set one sweep position for the
                // whole block.
                if (values != nullptr)
                {
                    left.setSweepPosition (values[i]);
                    right.setSweepPosition (values[i]);
                }

                const auto xl = l[i], xr = r[i];
                l[i] = __builtin_fmaf (wet, left.processFused (xl), dry * xl);
                r[i] = __builtin_fmaf (wet, right.processFused (xr), dry * xr);
            }

            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            if (values != nullptr)
                left.setSweepPosition (values[i]);

            const auto x = l[i];
            l[i] = __builtin_fmaf (wet, left.processFused (x), dry * x);
        }
    }
}
#endif

void PhaseFX::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    frequency1Smoother.setTargetValue (frequency1.load());
    frequency2Smoother.setTargetValue (frequency2.load());

    const auto f1 = frequency1Smoother.getNextValue();
    const auto f2 = frequency2Smoother.getNextValue();
    const auto gain = feedbackGain.load();

    for (auto& m : modulators)
    {
        // Sorted, so that sweep position 0 is the lower frequency whichever attribute holds it.
        m.setRange (juce::jmin (f1, f2), juce::jmax (f1, f2));
        m.setFeedback (gain);
    }

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    auto* slot = getChainSlot (0);
    const auto* values = slot->getModulationValues (startSample);

    // Must happen before the modulators are copied below, as the copies carry the coefficients
    // into the loops.
    if (values == nullptr)
    {
        for (auto& m : modulators)
            m.setSweepPosition (slot->getConstantValue());
    }

    // The modulator's output already contains the input, so a mix of 0.5 gives the full input plus
    // half of the allpass chain's output.
    const auto wetAmount = mix.load();
    const auto dryAmount = 1.0f - wetAmount;

    // Comes after the smoother steps, so ramps advance even for a buffer without channels.
    if (numChannels == 0)
        return;

    // The channels run side by side in one loop, each chain's latency hiding the other's,
    // on copies of the modulators that the compiler keeps in registers.
    auto left = modulators[0], right = modulators[1];
    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

   #if ORVO_PHASER_FMA_KERNEL
    if (VectorMath::useFmaPaths())
        processFused (left, right, l, r, values, numSamples, dryAmount, wetAmount);
    else
   #endif
    if (r != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (values != nullptr)
            {
                left.setSweepPosition (values[i]);
                right.setSweepPosition (values[i]);
            }

            const auto xl = l[i], xr = r[i];
            l[i] = dryAmount * xl + wetAmount * left.process (xl);
            r[i] = dryAmount * xr + wetAmount * right.process (xr);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (values != nullptr)
                left.setSweepPosition (values[i]);

            const auto x = l[i];
            l[i] = dryAmount * x + wetAmount * left.process (x);
        }
    }

    // Stores the stage states and last outputs for the next block, which would otherwise start
    // from stale ones and click. With one channel the right modulator's filter state returns
    // unchanged.
    modulators[0] = left;
    modulators[1] = right;
}

//==============================================================================
juce::ValueTree PhaseFX::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numEffectParameters; ++i)
        v.setProperty (phaseParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void PhaseFX::restoreState (const juce::ValueTree& previouslyExportedState)
{
    MasterEffectProcessor::restoreState (previouslyExportedState);

    for (int i = 0; i < numEffectParameters; ++i)
        setAttribute (i, (float) previouslyExportedState.getProperty (phaseParameterIds[i], 0.0f),
                      dispatch::DispatchType::ignore);
}

} // namespace orvo
