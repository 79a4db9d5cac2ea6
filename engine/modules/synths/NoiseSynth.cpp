#include "engine/modules/synths/NoiseSynth.h"

#include "engine/processors/effects/EffectProcessorChain.h"

namespace orvo
{

namespace
{
    /** The range of the C library's generator that the noise level is scaled from. */
    constexpr int randomMax = 32767;
}

void NoiseVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    uptime = 0.0;
    uptimeDelta = 1.0;
}

void NoiseVoice::computeBlock (int startSample, int numSamples)
{
    auto* out = voiceBuffer.getWritePointer (0, startSample);

    // A generator per voice rather than the C library's shared one: std::rand is not safe
    // to call from several rendering threads and would correlate the voices.
    for (int s = 0; s < numSamples; ++s)
    {
        out[s] = (float) random.nextInt (randomMax + 1) / (float) randomMax * 2.0f - 1.0f;
        uptime += uptimeDelta;
    }

    applyGainModulationToVoice (startSample, numSamples, true);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

//==============================================================================
NoiseSynth::NoiseSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    getPitchChain()->setBypassed (true, dispatch::DispatchType::ignore);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new NoiseVoice (this));

    addSound (new NoiseSound());
    completeChainSetup();
}

} // namespace orvo
