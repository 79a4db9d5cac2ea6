/*
 * Wraps juce::Reverb as a stereo master effect. Attribute changes go into a parameter record, and
 * a scaled copy of that record is handed to the reverb after each change. The record, not the
 * reverb, is what attribute reads and exported states come from. Restoring a state replays the
 * stored values through applyAttribute(), so the coupling of wet and dry holds there too.
 */
#include "engine/processors/effects/SimpleReverbEffect.h"

namespace orvo
{

namespace
{
    // The order must match the Parameters enum, because the same index picks the attribute, its
    // name and its property in a stored state.
    const juce::Identifier reverbParameterIds[SimpleReverbEffect::numParameters] =
        { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" };

    // Wet 0.2 and dry 0.8 already add up to 1, the rule applyAttribute() keeps. Freeze at 0.1 is
    // below 0.5, where JUCE's reverb still decays normally.
    const float reverbInitialValues[SimpleReverbEffect::numParameters] = { 0.8f, 0.6f, 0.2f, 0.8f, 0.8f, 0.1f };
}

SimpleReverbEffect::SimpleReverbEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const auto& p : reverbParameterIds)
        parameterNames.add (p);

    parameters.roomSize = reverbInitialValues[RoomSize];
    parameters.damping = reverbInitialValues[Damping];
    parameters.wetLevel = reverbInitialValues[WetLevel];
    parameters.dryLevel = reverbInitialValues[DryLevel];
    parameters.width = reverbInitialValues[Width];
    parameters.freezeMode = reverbInitialValues[FreezeMode];

    updateReverb();
    reverb.setSampleRate (44100.0);

    completeChainSetup();
}

SimpleReverbEffect::~SimpleReverbEffect() = default;

float SimpleReverbEffect::getAttribute (int index) const
{
    switch (index)
    {
        case RoomSize:      return parameters.roomSize;
        case Damping:       return parameters.damping;
        case WetLevel:      return parameters.wetLevel;
        case DryLevel:      return parameters.dryLevel;
        case Width:         return parameters.width;
        case FreezeMode:    return parameters.freezeMode;
        default:            return 1.0f;
    }
}

void SimpleReverbEffect::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        case RoomSize:      parameters.roomSize = newValue; break;
        case Damping:       parameters.damping = newValue; break;
        case WetLevel:      parameters.wetLevel = newValue; parameters.dryLevel = 1.0f - newValue; break;
        case DryLevel:      break; // the dry level follows the wet level
        case Width:         parameters.width = newValue; break;
        case FreezeMode:    parameters.freezeMode = newValue; break;
        // An unknown index returns before the reverb is updated.
        default:            return;
    }

    updateReverb();
}

void SimpleReverbEffect::updateReverb()
{
    // JUCE's reverb doubles its dry level; halving it here keeps a dry level of 1 at unity
    // gain before the output factor, so that wet 0 gives exactly half the input.
    auto scaled = parameters;
    // Only the copy is scaled, so getAttribute() still reads the full level. A dry level of 0.8 is
    // passed as 0.4, doubled to 0.8 by JUCE and brought to 0.4 by the output factor.
    scaled.dryLevel *= 0.5f;
    reverb.setParameters (scaled);
}

void SimpleReverbEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    // A rate of 0 or less keeps the delay lines at their previous size.
    if (newSampleRate > 0.0)
        reverb.setSampleRate (newSampleRate);

    reverb.reset();
}

void SimpleReverbEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    reverb.processStereo (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample), numSamples);

    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGain (c, 0, buffer.getNumSamples(), outputGain);
}

juce::ValueTree SimpleReverbEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (reverbParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void SimpleReverbEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    // "DryLevel" is exported but has no effect here: a stored wet level of 0.3 gives a dry level
    // of 0.7 whatever that key holds.
    for (int i = 0; i < numParameters; ++i)
        applyAttribute (i, (float) v.getProperty (reverbParameterIds[i], 0.0f));
}

} // namespace orvo
