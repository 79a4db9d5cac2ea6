#include "engine/modules/effects/NoiseGrainPlayer.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/modulators/Modulation.h"

namespace orvo
{

namespace noise_grain_helpers
{
    const juce::Identifier ids[NoiseGrainPlayer::numParameters] = { "Position", "Mix", "WhiteNoise", "GrainSize" };
    constexpr float initialValues[NoiseGrainPlayer::numParameters] = { 0.0f, 1.0f, 0.0f, 6.0f };

    NoiseGrainPlayer::SliceAnalyser& getAnalyser()
    {
        static NoiseGrainPlayer::SliceAnalyser analyser;
        return analyser;
    }
}

void NoiseGrainPlayer::setSliceAnalyser (SliceAnalyser newAnalyser)
{
    noise_grain_helpers::getAnalyser() = std::move (newAnalyser);
}

//==============================================================================
NoiseGrainPlayer::NoiseGrainPlayer (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      ProcessorWithStaticExternalData (mc, 0, 0, 1, 0),
      voiceStates ((size_t) maxVoices)
{
    for (const auto& p : noise_grain_helpers::ids)
        parameterNames.add (p);

    auto& index = addChainSlot ({ this, "Table Index Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    index.setIncludeMonophonicValues (true);

    auto& bipolar = addChainSlot ({ this, "Table Index Bipolar", ModulatorChain::NormalChain, Modulation::OffsetMode });
    bipolar.setIncludeMonophonicValues (true);

    completeChainSetup();
}

NoiseGrainPlayer::~NoiseGrainPlayer() = default;

float NoiseGrainPlayer::getDefaultValue (int) const
{
    return 0.0f;
}

float NoiseGrainPlayer::getAttribute (int index) const
{
    switch (index)
    {
        case Position:      return position;
        case Mix:           return mix;
        case WhiteNoise:    return whiteNoise;
        case GrainSize:     return (float) grainSize;
        default:            return 0.0f;
    }
}

void NoiseGrainPlayer::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        case Position:      position = newValue; break;
        case Mix:           mix = newValue; break;
        // An infinite jitter would make the read index NaN, which indexes outside the slice.
        case WhiteNoise:    whiteNoise = std::isfinite (newValue) ? newValue : 0.0f; break;

        case GrainSize:
            grainSize = juce::jlimit (1, 6, (int) newValue);
            requestRebuild();
            break;

        default: break;
    }
}

//==============================================================================
void NoiseGrainPlayer::requestRebuild()
{
    if (rebuildPending.exchange (true))
        return;

    getMainController()->getKillStateHandler().killVoicesAndCall (this, [] (Processor* p)
    {
        static_cast<NoiseGrainPlayer*> (p)->rebuildSlices();
        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);
}

void NoiseGrainPlayer::rebuildSlices()
{
    SliceList newSlices;
    const auto& analyser = noise_grain_helpers::getAnalyser();

    if (auto* file = getAudioFile (0); file != nullptr && analyser && file->getBuffer().getNumSamples() > 0)
        newSlices = analyser (file->getBuffer(), grainSize + 7);

    setSlices (std::move (newSlices));
}

void NoiseGrainPlayer::setSlices (SliceList newSlices)
{
    {
        const SpinReadWriteLock::ScopedWriteLock sl (dataLock);
        std::swap (slices, newSlices);
        grainLength = slices.empty() ? 0 : slices.front().getNumSamples() / 4;
    }

    updateVoiceGrainLengths();
    rebuildPending = false;
}

void NoiseGrainPlayer::updateVoiceGrainLengths() noexcept
{
    for (auto& v : voiceStates)
        v.grainLength = (double) grainLength;
}

void NoiseGrainPlayer::prepareToPlay (double newSampleRate, int newBlockSize)
{
    VoiceEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);
    updateVoiceGrainLengths();
}

void NoiseGrainPlayer::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    lastStartedVoice = voiceIndex;
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);

    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices))
        return;

    auto& v = voiceStates[(size_t) voiceIndex];

    for (auto& g : v.grains)
        g.slice = nullptr;

    v.lastSlice = -1;
    v.jitter = whiteNoise;
}

//==============================================================================
void NoiseGrainPlayer::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices))
        return;

    const SpinReadWriteLock::ScopedTryReadLock sl (dataLock);

    if (! sl.isHeld())
        return;

    const auto indexValue = getChainSlot (TableIndexModulation)->getModulationValueAtSample (startSample);
    const auto offsetValue = getChainSlot (TableIndexBipolar)->getModulationValueAtSample (startSample);
    const auto pos = juce::jlimit (0.0f, 1.0f, position) * indexValue + offsetValue;

    const auto m = juce::jlimit (0.0f, 1.0f, mix) * 2.0f;
    const auto dry = juce::jlimit (0.0f, 1.0f, 2.0f - m);
    const auto wet = juce::jlimit (0.0f, 1.0f, m);
    const auto numChannels = buffer.getNumChannels();

    for (int c = 0; c < numChannels; ++c)
        buffer.applyGain (c, startSample, numSamples, dry);

    auto& v = voiceStates[(size_t) voiceIndex];

    if (v.grainLength <= 0.0 || slices.empty())
        return;

    const auto g = (int) (v.voiceCounter / v.grainLength);

    if (g != v.lastGrainIndex)
    {
        const auto n = (int) slices.size() - 1;
        auto slice = juce::jlimit (0, n, juce::roundToInt ((float) n * pos));

        if (slice == v.lastSlice)
            slice = juce::jlimit (0, n, slice + systemRandom.nextInt (juce::Range<int> (-5, 5)));

        for (auto& grain : v.grains)
        {
            if (grain.slice == nullptr)
            {
                grain.slice = &slices[(size_t) slice];
                grain.jitter = (double) v.jitter * 10.0;
                grain.readPosition = 0.0;
                break;
            }
        }

        v.lastGrainIndex = g;
        v.lastSlice = slice;
    }

    for (auto& grain : v.grains)
    {
        if (grain.slice == nullptr)
            continue;

        const auto& s = *grain.slice;
        const auto length = s.getNumSamples();

        // A slice shorter than two samples has nothing to interpolate (and its wrap length
        // would be 0): the grain ends at once.
        if (length < 2 || s.getNumChannels() == 0)
        {
            grain.slice = nullptr;
            continue;
        }

        const auto wrap = (double) (length - 1);

        for (int i = 0; i < numSamples; ++i)
        {
            if (grain.readPosition >= (double) length)
            {
                grain.slice = nullptr;
                break;
            }

            const auto r = (double) grain.random.nextFloat();
            const auto p = (r - 0.5) * grain.jitter + grain.readPosition;
            const auto readIndex = p >= 0.0 ? std::fmod (p, wrap) : std::fmod (wrap - std::fmod (-p, wrap), wrap);
            const auto i0 = (int) readIndex;
            const auto i1 = juce::jmin (i0 + 1, length - 1);
            const auto t = (float) (readIndex - (double) i0);

            for (int c = 0; c < numChannels; ++c)
            {
                const auto* data = s.getReadPointer (c % s.getNumChannels());
                const auto value = data[i0] + t * (data[i1] - data[i0]);
                buffer.addSample (c, startSample + i, value * wet);
            }

            grain.readPosition += speedRatio;
        }
    }

    v.voiceCounter += (double) numSamples * speedRatio;
}

//==============================================================================
juce::ValueTree NoiseGrainPlayer::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();

    if (auto* file = const_cast<NoiseGrainPlayer*> (this)->getAudioFile (0))
        v.setProperty ("FileName", file->toBase64String(), nullptr);

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (noise_grain_helpers::ids[i], (double) getAttribute (i), nullptr);

    return v;
}

void NoiseGrainPlayer::restoreState (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreState (v);

    if (auto* file = getAudioFile (0); file != nullptr && v.hasProperty ("FileName"))
        file->fromBase64String (v.getProperty ("FileName").toString());

    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (noise_grain_helpers::ids[i], noise_grain_helpers::initialValues[i]),
                      dispatch::DispatchType::ignore);
}

} // namespace orvo
