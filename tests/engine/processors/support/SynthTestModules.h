/*
 * Supplies a small generator whose output and note matching a test can predict. The synth creates
 * its voices while it is constructed, each voice writes one constant level into its own buffer,
 * and the sound answers to one note on one channel within a velocity range. The synth adds no
 * sound itself, so a test that wants one has to add it.
 */
#pragma once

#include "tests/support/TestMainController.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthSound.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

namespace orvo::testing
{

/** A voice that renders a constant level into both channels and advances its uptime. */
class SynthTestVoice  : public ModulatorSynthVoice
{
public:
    explicit SynthTestVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    void computeBlock (int startSample, int numSamples) override
    {
        for (int c = 0; c < voiceBuffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (voiceBuffer.getWritePointer (c, startSample), level, numSamples);

        // Uptime moves by one per sample with no pitch factor, so a block of 64 samples adds
        // exactly 64.
        uptime += numSamples;
    }

    void setUptime (double t) noexcept      { uptime = t; }
    double getUptime() const noexcept       { return uptime; }

    float level = 1.0f;
};

/** A sound limited to a note, channel and velocity range. */
class SynthTestSound  : public ModulatorSynthSound
{
public:
    SynthTestSound (int note, int channel, int minVelocity, int maxVelocity)
        : noteNumber (note), midiChannel (channel), lowVelocity (minVelocity), highVelocity (maxVelocity) {}

    bool appliesToNote (int n) override         { return n == noteNumber; }
    bool appliesToChannel (int c) override      { return c == midiChannel; }
    // Both limits are inclusive: with 10 and 100, velocities 10 and 100 match while 9 and 101 do
    // not.
    bool appliesToVelocity (int v) override     { return v >= lowVelocity && v <= highVelocity; }

private:
    const int noteNumber, midiChannel, lowVelocity, highVelocity;
};

/** A sound generator that keeps every attribute of the base and owns test voices. */
class SynthTestSynth  : public ModulatorSynth
{
public:
    SynthTestSynth (MainController* mc, const juce::String& id, int numVoices = 8)
        : ModulatorSynth (mc, id, numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            addVoice (new SynthTestVoice (this));

        completeChainSetup();
    }

    juce::Identifier getType() const override          { return "SynthTestSynth"; }
    juce::String getDescription() const override       { return "a sound generator for tests"; }

    // The cast is unchecked and holds because the constructor adds only SynthTestVoice objects.
    SynthTestVoice* getTestVoice (int index)           { return static_cast<SynthTestVoice*> (getVoice (index)); }
};

} // namespace orvo::testing
