/*
 * Turns normalised modulation values into changes of a target buffer, according to mode, intensity
 * and bipolar flag. For a block, setValueBufferToRefer() sets the memory, calculateBlock() fills
 * it, and applyTimeModulation() chooses between a fixed and a ramping intensity before
 * applyRange() does the arithmetic of the mode. prepareToPlay() has to come first, as it sets the
 * control rate and the ramp length. The rest links a plotter that may disappear at any time and
 * formats values as text.
 */
#include "engine/processors/modulators/Modulation.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/dsp/VectorMath.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace orvo
{

namespace
{
    bool isValidMode (int m) noexcept           { return m >= Modulation::GainMode && m < Modulation::numModes; }

    // Pitch starts at 0 octaves, a frequency ratio of 1, so a new pitch modulation changes nothing
    // until its intensity is set.
    float initialIntensityFor (int m) noexcept  { return m == Modulation::PitchMode ? 0.0f : 1.0f; }

    bool initialBipolarFlagFor (int m) noexcept { return m == Modulation::PitchMode || m == Modulation::PanMode; }
}

//==============================================================================
void Modulation::PitchHelpers::octavesToFrequencyRatios (float* data, int numValues) noexcept
{
    VectorMath::pow2 (data, numValues);
}

void Modulation::PitchHelpers::scaleOctavesForDisplay (float* data, int numValues, bool addOffset) noexcept
{
    juce::FloatVectorOperations::multiply (data, 1.0f / 6.0f, numValues);

    if (addOffset)
        juce::FloatVectorOperations::add (data, 0.5f, numValues);
}

//==============================================================================
Modulation::PlotterInterface::~PlotterInterface()
{
    // The derived part is already destroyed here, so the callback may compare the address but must
    // not call the pure virtual functions. Weak references still resolve, because their master is
    // a member that goes after this body; the check in setPlotter() relies on that.
    if (deletionCallback)
        deletionCallback (*this);
}

//==============================================================================
Modulation::Modulation (int m)
    : mode (m),
      intensity (initialIntensityFor (m)),
      bipolar (initialBipolarFlagFor (m))
{
    smoothedIntensity.reset (0);
    // The smoother starts at 0, not at the intensity. Unless setIntensity() has moved it before,
    // the first ramp in gain mode therefore rises from 0 to 1.
    smoothedIntensity.setCurrentAndTargetValue (0.0f);
    modeBroadcaster.sendMessage (juce::dontSendNotification, mode);
    intensityBroadcaster.sendMessage (juce::dontSendNotification, intensity);
}

Modulation::~Modulation() = default;

void Modulation::setMode (int newMode, juce::NotificationType n)
{
    // Intensity and bipolar flag keep their values: going from gain to pitch mode with intensity 1
    // gives a depth of 12 semitones.
    mode = newMode;
    modeBroadcaster.sendMessage (n, mode);
}

void Modulation::setAuxiliaryValue (float newValue)
{
    auxiliaryValue = newValue;
}

//==============================================================================
void Modulation::setIntensity (float newIntensity)
{
    intensity = newIntensity;

    // With a ramp length of 0 steps this jumps; otherwise the countdown restarts.
    smoothedIntensity.setTargetValue (newIntensity);

    intensityBroadcaster.sendMessage (juce::sendNotificationAsync, newIntensity);
}

void Modulation::setIntensityFromSlider (float sliderValue)
{
    // Pitch intensity is held in octaves and pan as a fraction: 6 semitones become 0.5 and 50
    // percent becomes 0.5. An unknown mode leaves the intensity as it was.
    switch (mode)
    {
        case PitchMode:     setIntensity (sliderValue / 12.0f); break;
        case PanMode:       setIntensity (sliderValue / 100.0f); break;
        case GainMode:
        case CopyMode:
        case OffsetMode:
        case CombinedMode:  setIntensity (sliderValue); break;
        default:            break;
    }
}

float Modulation::getDisplayIntensity() const noexcept
{
    switch (mode)
    {
        case PitchMode:     return intensity * 12.0f;
        case PanMode:       return intensity * 100.0f;
        case GainMode:
        case CopyMode:
        case OffsetMode:
        case CombinedMode:  return intensity;
        default:            return 0.0f;
    }
}

float Modulation::getNeutralValue() const noexcept
{
    return (mode == PanMode || mode == OffsetMode) ? 0.0f : 1.0f;
}

float Modulation::calcIntensityValue (float value) const noexcept
{
    // In gain mode the intensity blends between 1 and the value: intensity 0.25 and value 0.5 give
    // 0.125 + 0.75 = 0.875, and intensity 0 gives 1. This uses the stored intensity, not the ramp,
    // and ignores the bipolar flag.
    switch (mode)
    {
        case GainMode:
        case CombinedMode:  return intensity * value + (1.0f - intensity);
        case PitchMode:
        case PanMode:
        case CopyMode:
        case OffsetMode:    return intensity * value;
        default:            return 0.0f;
    }
}

float Modulation::applyModulationValue (int m, float& target, float value) noexcept
{
    // Nothing is converted here, so a pitch value has to be a frequency ratio already.
    if (m == PanMode)
        target += value;
    else
        target *= value;

    return target;
}

float Modulation::applyGainValue (float& target, float value) noexcept
{
    target *= value;
    return target;
}

//==============================================================================
void Modulation::prepareIntensitySmoothing (double rate, double seconds)
{
    // At 44.1 kHz the control rate is 5512.5, and 0.05 seconds give 275.625, so 275 steps.
    const auto steps = (int) std::floor (rate * seconds);

    // Compares with the ramp's target, not its current value, so preparing again with the same
    // settings does not disturb a ramp under way.
    if (intensity == smoothedIntensity.getTargetValue() && steps == rampSteps)
        return;

    // JUCE's reset() also moves the current value to the target, so the current value is
    // put back before the ramp towards the intensity restarts from it.
    const auto current = smoothedIntensity.getCurrentValue();
    smoothedIntensity.reset (steps);
    smoothedIntensity.setCurrentAndTargetValue (current);
    smoothedIntensity.setTargetValue (intensity);
    rampSteps = steps;
}

void Modulation::resetIntensitySmoothing()
{
    smoothedIntensity.reset (0);
    // Cleared as well, so that the next prepareIntensitySmoothing() with a non-zero length sees a
    // difference and builds the ramp again.
    rampSteps = 0;
}

//==============================================================================
void Modulation::setPlotter (PlotterInterface* newPlotter)
{
    plotter = newPlotter;

    if (newPlotter == nullptr)
        return;

    newPlotter->setMode (mode);

    // The plotter can outlive the modulation, so the callback holds a weak reference to the
    // processor instead of a plain pointer and does nothing once that is gone.
    juce::WeakReference<Processor> owner (getProcessor());

    // Only the plotter still linked unlinks itself: a replaced one may go after its successor came.
    newPlotter->setDeletionCallback ([owner] (PlotterInterface& goingPlotter)
    {
        if (auto* p = owner.get())
            if (auto* m = dynamic_cast<Modulation*> (p); m != nullptr && m->plotter.get() == &goingPlotter)
                m->setPlotter (nullptr);
    });

    // A chain, or a modulator in one, shows its values with the chain's text converter.
    auto* chain = dynamic_cast<ModulatorChain*> (getProcessor());

    if (chain == nullptr && getProcessor() != nullptr)
        chain = dynamic_cast<ModulatorChain*> (getProcessor()->findAncestor (false));

    if (chain != nullptr)
        newPlotter->setValueToTextFunction (chain->getModulatorChainHandler().getTableConverterFunction());
}

void Modulation::pushPlotterValues (const float* data, int startSample, int numSamples)
{
    if (auto* p = plotter.get())
        if (shouldUpdateDisplay())
            p->addValues (data, startSample, numSamples);
}

//==============================================================================
void TimeModulation::prepareToPlay (double sampleRate, int)
{
    controlRate = sampleRate * 0.125;
    prepareIntensitySmoothing (controlRate, 0.05);
}

bool TimeModulation::isInitialised() const
{
    auto* p = const_cast<TimeModulation*> (this)->getProcessor();
    // A sample rate of exactly -1 marks a processor that has not been prepared.
    return p != nullptr && p->getSampleRate() != -1.0;
}

void TimeModulation::setValueBufferToRefer (float* data, int numSamples)
{
    // AudioBuffer copies the channel pointer, so this local array may go, but not the samples: the
    // caller's memory must stay valid while the value buffer is in use.
    float* channels[] = { data };
    valueBuffer.setDataToReferTo (channels, 1, numSamples);
}

void TimeModulation::applyTimeModulation (float* target, int startSample, int numSamples)
{
    valueBuffer.setNotClear();

    // These cases leave the target untouched and return before the intensity ramp advances.
    if (! isValidMode (mode) || mode == CombinedMode || numSamples <= 0)
        return;

    float* values = valueBuffer.getWritePointer (0) + startSample;
    target += startSample;

    if (! smoothedIntensity.isSmoothing())
    {
        applyRange (target, values, numSamples, nullptr);
        return;
    }

    // A ramping intensity is drawn per sample into a stack buffer, chunk by chunk.
    float intensities[maxRampChunkSize];

    for (int offset = 0; offset < numSamples; offset += maxRampChunkSize)
    {
        // The last chunk takes the remainder: 600 values are handled as 256, 256 and 88.
        const int num = juce::jmin (maxRampChunkSize, numSamples - offset);

        for (int k = 0; k < num; ++k)
            intensities[k] = smoothedIntensity.getNextValue();

        applyRange (target + offset, values + offset, num, intensities);
    }
}

ORVO_AUDIO_HOT_PATH bool TimeModulation::applyTimeModulationToConstant (float& target, float value) const noexcept
{
    // These are the two cases in which applyRange() uses applyGain(). Pitch, pan, offset and
    // bipolar copy return false, and the caller then has to fold the whole range.
    const auto foldsAsGain = mode == GainMode || (mode == CopyMode && ! bipolar);

    if (! foldsAsGain || smoothedIntensity.isSmoothing())
        return false;

    const float i = intensity;
    // Has to stay in step with both loops of applyGain(); another order of operations could round
    // differently, and a held value would no longer match the same value folded as a block.
    target = (i * value + (1.0f - i)) * (target - auxiliaryValue) + auxiliaryValue;
    return true;
}

void TimeModulation::applyRange (float* t, float* v, int num, const float* ramp)
{
    const float fixed = intensity;
    const float a = auxiliaryValue;
    const bool b = bipolar;

    auto in = [ramp, fixed] (int k) noexcept { return ramp != nullptr ? ramp[k] : fixed; };

    // Scales the target's distance from the auxiliary value: target 1, auxiliary value 0.2,
    // envelope value 0.5 and full intensity give 0.5 * 0.8 + 0.2 = 0.6. With an auxiliary value of
    // 0 this is a plain gain.
    auto applyGain = [&]
    {
        int k = 0;

       #if JUCE_USE_SSE_INTRINSICS
        // Every voice's gain envelope passes here each block. Four lanes with the same
        // operations in the same order as the loop below, so the values are the same.
        const auto aa = _mm_set1_ps (a), one = _mm_set1_ps (1.0f), fi = _mm_set1_ps (fixed);

        // Takes only full groups of four and leaves k where the plain loop goes on: of 10 values,
        // 8 pass here and 2 below. The loads are unaligned because a range may start at any index.
        for (; k + 4 <= num; k += 4)
        {
            const auto i = ramp != nullptr ? _mm_loadu_ps (ramp + k) : fi;
            const auto g = _mm_add_ps (_mm_mul_ps (i, _mm_loadu_ps (v + k)), _mm_sub_ps (one, i));
            _mm_storeu_ps (t + k, _mm_add_ps (_mm_mul_ps (g, _mm_sub_ps (_mm_loadu_ps (t + k), aa)), aa));
        }
       #endif

        for (; k < num; ++k)
        {
            const float i = in (k);
            t[k] = (i * v[k] + (1.0f - i)) * (t[k] - a) + a;
        }
    };

    switch (mode)
    {
        case GainMode:
            applyGain();
            break;

        case PitchMode:
            // The values become octaves in place, so the raw envelope is lost afterwards. Bipolar
            // 0.75 at full intensity maps to 0.5 octaves, a ratio of about 1.414.
            for (int k = 0; k < num; ++k)
                v[k] = (b ? 2.0f * v[k] - 1.0f : v[k]) * in (k);

            VectorMath::pow2 (v, num);

            for (int k = 0; k < num; ++k)
                t[k] *= v[k];
            break;

        case PanMode:
        case OffsetMode:
            // Bipolar values are centred before the intensity scales them: 0.25 becomes -0.5, and
            // intensity 0.5 makes it -0.25. A bipolar 0.5 adds nothing.
            for (int k = 0; k < num; ++k)
                t[k] += (b ? 2.0f * v[k] - 1.0f : v[k]) * in (k);
            break;

        case CopyMode:
            // A bipolar copy replaces the target with the raw values, whatever the intensity and
            // whatever was folded in before.
            if (b)
                juce::FloatVectorOperations::copy (t, v, num);
            else
                applyGain();
            break;

        default:
            break;
    }
}

//==============================================================================
void VoiceModulation::allNotesOff()
{
    // Reaches idle voices too, so stopVoice() has to cope with a voice that is not playing.
    for (int i = 0; i < numVoices; ++i)
        stopVoice (i);
}

//==============================================================================
juce::String velocityText (float normalisedValue)
{
    return juce::String ((int) std::nearbyint (normalisedValue * 127.0f));
}

juce::String pitchWheelText (float normalisedValue)
{
    // Centres the 14-bit wheel range: 0 gives -8192, 0.5 gives 0 and 1 gives 8192.
    return juce::String ((int) std::nearbyint (normalisedValue * 16384.0f - 8192.0f));
}

juce::String keyText (float normalisedValue)
{
    // The last argument names middle C as octave 3, so note 60 reads C3.
    return juce::MidiMessage::getMidiNoteName (juce::roundToInt (normalisedValue * 127.0f), true, true, 3);
}

juce::String decibelText (float normalisedValue)
{
    // Zero and negative values never reach the logarithm, and very small ones stop at the same
    // -100 dB floor; 0.5 reads -6.0 dB.
    const auto db = normalisedValue > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (normalisedValue))
                                           : -100.0f;
    return juce::String (db, 1) + " dB";
}

juce::String semitoneText (float normalisedValue)
{
    // A value of 1 stands for one octave and reads 12.00 st.
    return juce::String (normalisedValue * 12.0f, 2) + " st";
}

} // namespace orvo
