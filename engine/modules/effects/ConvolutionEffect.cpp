#include "engine/modules/effects/ConvolutionEffect.h"

#include "engine/main_controller/debug/DebugLogger.h"

namespace orvo
{

namespace
{
    const juce::Identifier convolutionParameterIds[] = {
        "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput",
        "UseBackgroundThread", "Predelay", "HiCut", "Damping", "FFTType"
    };

    // The names the audio-sample base stores the file reference and its range under.
    const juce::Identifier convolutionFileNameId ("FileName");
    const juce::Identifier convolutionRangeIds[] = { "min", "max", "loopStart", "loopEnd" };

    constexpr int ignoredFftType = 5;

    bool restoresDefaultWhenMissing (int index) noexcept
    {
        return index == ConvolutionEffect::Predelay || index == ConvolutionEffect::HiCut || index == ConvolutionEffect::FFTType;
    }

    float decibelsToGainOrSilence (float decibels) noexcept
    {
        return decibels <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (decibels);
    }

    /** Truncated after a limit, as the truncation is undefined for floats beyond an int; a NaN
        gives 0.
    */
    int truncateToInt (float value) noexcept
    {
        return std::isnan (value) ? 0 : (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
    }
}

ConvolutionEffect::ConvolutionEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      AudioSampleProcessor (mc),
      latencySetting (*this, Latency, 0.0f),
      impulseLengthSetting (*this, ImpulseLength, 1.0f),
      backgroundThreadSetting (*this, UseBackgroundThread, 0.0f),
      hiCutSetting (*this, HiCut, 20000.0f),
      dampingSetting (*this, Damping, 0.0f),
      fftTypeSetting (*this, FFTType, (float) ignoredFftType)
{
    getBuffer().getUpdater().addEventListener (this);

    completeChainSetup();

    for (const auto& p : convolutionParameterIds)
        parameterNames.add (p);
}

ConvolutionEffect::~ConvolutionEffect()
{
    getBuffer().getUpdater().removeEventListener (this);
}

//==============================================================================
float ConvolutionEffect::getAttribute (int index) const
{
    switch (index)
    {
        case DryGain:               return juce::Decibels::gainToDecibels (getDryGainLinear(), -100.0f);
        case WetGain:               return juce::Decibels::gainToDecibels (getWetGainLinear(), -100.0f);
        case Latency:               return (float) (latencySetting.isPending() ? truncateToInt (latencySetting.getValue()) : getLatency());
        case ImpulseLength:         return 1.0f;
        case ProcessInput:          return isProcessingInput() ? 1.0f : 0.0f;
        case UseBackgroundThread:
            if (backgroundThreadSetting.isPending())
                return backgroundThreadSetting.getValue() > 0.5f ? 1.0f : 0.0f;

            return getCurrentConvolver (0)->getThread() != nullptr ? 1.0f : 0.0f;
        case Predelay:              return getPredelay();
        case HiCut:                 return hiCutSetting.isPending() ? hiCutSetting.getValue() : (float) getHiCut();
        case Damping:
        {
            const auto gain = dampingSetting.isPending() ? decibelsToGainOrSilence (dampingSetting.getValue()) : getDampingGain();
            return juce::Decibels::gainToDecibels (gain, -100.0f);
        }
        case FFTType:
        {
            const auto pendingType = truncateToInt (fftTypeSetting.getValue());
            return (float) (fftTypeSetting.isPending() && pendingType != ignoredFftType ? pendingType : getFftType());
        }
        default:                    return 1.0f;
    }
}

float ConvolutionEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case DryGain:               return -100.0f;
        case ImpulseLength:
        case ProcessInput:          return 1.0f;
        case HiCut:                 return 20000.0f;
        case WetGain:
        case Latency:
        case UseBackgroundThread:
        case Predelay:
        case Damping:
        case FFTType:               return 0.0f;
        default:                    return 1.0f;
    }
}

void ConvolutionEffect::applyAttribute (int index, float newValue)
{
    // A value that is not a number or infinite would reach the gains, the predelay or the
    // impulse preparation and make the output NaN: the attribute keeps its value instead. The
    // whole-number attributes limit such values themselves.
    if (! std::isfinite (newValue) && index != Latency && index != FFTType)
        return;

    switch (index)
    {
        case DryGain:               setDryGainLinear (decibelsToGainOrSilence (newValue)); break;
        case WetGain:               setWetGainLinear (decibelsToGainOrSilence (newValue)); break;
        // A reload is asked for with a message to the message thread, which allocates and
        // locks: a controller's move of these applies there.
        case Latency:
            if (latencySetting.set (newValue))
            {
                setLatency (truncateToInt (newValue));
                requestReload (ReloadType::asynchronousChange);
            }
            break;

        case ImpulseLength:
            if (impulseLengthSetting.set (newValue))
                requestReload (ReloadType::asynchronousChange);
            break;

        case ProcessInput:          processInput = newValue >= 0.5f; setProcessInput (processInput); break;

        // Pointing the convolvers at their thread waits for it: a controller's move applies on
        // the message thread, as does a new FFT type, which reloads the impulse at once.
        case UseBackgroundThread:
            if (backgroundThreadSetting.set (newValue))
                setUseBackgroundThread (newValue > 0.5f);
            break;

        case Predelay:              setPredelay (newValue); break;

        case HiCut:
            if (hiCutSetting.set (newValue))
                setHiCut ((double) newValue);
            break;

        case Damping:
            if (dampingSetting.set (newValue))
            {
                setDampingGain (decibelsToGainOrSilence (newValue));
                requestReload (ReloadType::asynchronousChange);
            }
            break;

        case FFTType:
        {
            if (! fftTypeSetting.set (newValue))
                break;

            if (truncateToInt (newValue) != ignoredFftType)
            {
                setFftType (truncateToInt (newValue));
                requestReload (ReloadType::synchronous);
            }

            break;
        }
        default:                    break;
    }
}

//==============================================================================
void ConvolutionEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);
    ConvolutionEffectBase::prepareToPlay (newSampleRate, newBlockSize);
}

void ConvolutionEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    DebugLogger::ScopedPerformanceCheck performanceCheck (this, DebugLogger::ConvolutionRendering);

    float* channels[2] = {};
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    processBlock (channels, numChannels, numSamples);
}

void ConvolutionEffect::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t == ComplexDataUIUpdaterBase::EventType::ContentChange
         || t == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
        requestReload (ReloadType::synchronous);
}

//==============================================================================
juce::ValueTree ConvolutionEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (convolutionParameterIds[i], getAttribute (i), nullptr);

    saveToValueTree (v);
    return v;
}

void ConvolutionEffect::restoreState (const juce::ValueTree& previouslyExportedState)
{
    MasterEffectProcessor::restoreState (previouslyExportedState);

    // Presets saved without one of these keys have always restored it as 0 (a missing dry
    // gain opens the dry path at 0 dB, a missing ProcessInput switches the input off); only
    // the predelay, the high cut and the FFT type fall back to their defaults.
    for (int i = 0; i < numParameters; ++i)
    {
        const auto missingValue = restoresDefaultWhenMissing (i) ? getDefaultValue (i) : 0.0f;
        setAttribute (i, (float) previouslyExportedState.getProperty (convolutionParameterIds[i], missingValue),
                      dispatch::DispatchType::ignore);
    }

    const auto reference = previouslyExportedState.getProperty (convolutionFileNameId).toString();

    if (reference != getBuffer().toBase64String())
        getBuffer().fromBase64String (reference);

    // A state without a range (or with an empty one) keeps the whole file.
    const int min = previouslyExportedState.getProperty (convolutionRangeIds[0], 0);
    const int max = previouslyExportedState.getProperty (convolutionRangeIds[1], 0);

    if (max > min && getBuffer().getCurrentRange() != juce::Range<int> (min, max))
        getBuffer().setRange ({ min, max });

    const int loopStart = previouslyExportedState.getProperty (convolutionRangeIds[2], 0);
    const int loopEnd = previouslyExportedState.getProperty (convolutionRangeIds[3], 0);

    if (loopEnd > loopStart)
        getBuffer().setLoopRange ({ loopStart, loopEnd }, juce::dontSendNotification);
}

} // namespace orvo
