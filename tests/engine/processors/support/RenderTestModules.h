#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthSound.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

namespace orvo::testing
{

/** A voice that renders a constant 1.0 into both channels and sounds until it is released
    (then it ends at once) or its kill fade has made it silent.
*/
class RenderTestVoice  : public ModulatorSynthVoice
{
public:
    explicit RenderTestVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    void computeBlock (int startSample, int numSamples) override
    {
        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (voiceBuffer.getWritePointer (c, startSample), 1.0f, numSamples);
    }

    void checkRelease() override
    {
        if (isReleased() || (isBeingKilled() && getKillFadeLevel() < 0.001f))
            resetVoice();
    }
};

/** A sound for the notes lowNote..highNote on every channel and velocity. */
class RenderTestSound  : public ModulatorSynthSound
{
public:
    RenderTestSound (int lowNote = 0, int highNote = 127) : low (lowNote), high (highNote) {}

    bool appliesToNote (int n) override         { return n >= low && n <= high; }
    bool appliesToChannel (int) override        { return true; }
    bool appliesToVelocity (int) override       { return true; }

private:
    const int low, high;
};

/** Starts the synth's first sound with the configured delay and gain. */
class RenderTestCollector  : public ModulatorSynth::SoundCollectorBase
{
public:
    explicit RenderTestCollector (ModulatorSynth& ownerSynth) : synth (ownerSynth) {}

    ModulatorSynth::VoiceStartData getVoiceStartData (const OrvoEvent& e, juce::SynthesiserSound* sound) override
    {
        ModulatorSynth::VoiceStartData d;
        d.event = e;
        d.sound = sound;
        d.delay = delay;
        d.gain = gain;
        return d;
    }

    void collectSounds (const OrvoEvent&, ModulatorSynth::SoundList& soundsToStart) override
    {
        soundsToStart.add (synth.getSound (0).get());
    }

    double delay = 0.0, gain = 1.0;

private:
    ModulatorSynth& synth;
};

/** A sound generator of render test voices and one sound, unity gain, prepared for blocks
    of blockSize samples at 44100 Hz. Voices start without a gain envelope unless a test asks
    for one.
*/
class RenderTestSynth  : public ModulatorSynth
{
public:
    static constexpr int blockSize = 64;

    RenderTestSynth (MainController* mc, int numVoices, juce::SynthesiserSound* sound = new RenderTestSound())
        : ModulatorSynth (mc, "Render", numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new RenderTestVoice (this));

        addSound (sound);
        completeChainSetup();
        setGain (1.0f);
        prepareToPlay (44100.0, blockSize);
        requiresGainEnvelope = false;
    }

    void setRequiresGainEnvelope (bool shouldRequire) noexcept  { requiresGainEnvelope = shouldRequire; }

    juce::Identifier getType() const override          { return "RenderTestSynth"; }
    juce::String getDescription() const override       { return "a sound generator for render tests"; }

    ModulatorSynthVoice* getSynthVoice (int index)     { return static_cast<ModulatorSynthVoice*> (getVoice (index)); }
};

} // namespace orvo::testing
