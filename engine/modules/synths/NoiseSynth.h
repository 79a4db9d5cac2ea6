#pragma once

#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

/** The sound of the noise generator: applies to every note. */
class NoiseSound  : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override       { return true; }
    bool appliesToChannel (int) override    { return true; }
};

//==============================================================================
/** A voice of uniform white noise in -1..1, before the voice gain. */
class NoiseVoice  : public ModulatorSynthVoice
{
public:
    explicit NoiseVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;

    /** Audio thread: no allocation, no locks. */
    void computeBlock (int startSample, int numSamples) override;

private:
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseVoice)
};

//==============================================================================
/** A white-noise generator. Its pitch chain is bypassed: noise has no pitch. */
class NoiseSynth  : public ModulatorSynth
{
public:
    NoiseSynth (MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override       { return "Noise"; }
    juce::String getName() const override           { return "Noise Generator"; }
    juce::String getDescription() const override    { return "A simple noise generator."; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseSynth)
};

} // namespace orvo
