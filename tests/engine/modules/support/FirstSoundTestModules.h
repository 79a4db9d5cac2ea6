/*
 * Gives a test voice a flat envelope: 1 while the key is held and 0 after release. Two flags per
 * voice carry the control: startVoice() sets one and clears the other, stopVoice() marks the
 * release, and the next calculateBlock() writes zeros and ends the voice.
 */
#pragma once

#include "engine/processors/modulators/EnvelopeModulator.h"

#include <array>

namespace orvo::testing
{

/** A gain envelope that holds full level from note-on to note-off and ends the voice in the
    block after it: the least a voice needs to sound until it is released.
*/
class FirstSoundGateEnvelope  : public EnvelopeModulator
{
public:
    // Modulation is a virtual base, so the most derived class has to initialise it itself.
    FirstSoundGateEnvelope (MainController* mc, int voiceAmount)
        : Modulation (Modulation::GainMode), EnvelopeModulator (mc, "Gate", voiceAmount, Modulation::GainMode)
    {
        // std::array leaves its bools uninitialised, and isPlaying() may be asked before the first
        // startVoice().
        playing.fill (false);
        released.fill (false);
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override                  { return "FirstSoundGateEnvelope"; }
    juce::String getDescription() const override               { return "a gate envelope for tests"; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    ModulatorState* createState (int voiceIndex) const override    { return new ModulatorState (voiceIndex); }

    bool isPlaying (int voiceIndex) const override     { return playing[(size_t) voiceIndex]; }

    float startVoice (int voiceIndex) override
    {
        playing[(size_t) voiceIndex] = true;
        released[(size_t) voiceIndex] = false;
        return 1.0f;
    }

    void stopVoice (int voiceIndex) override           { released[(size_t) voiceIndex] = true; }

    void calculateBlock (int startSample, int numSamples) override
    {
        // A negative voice index would become a huge size_t, so it falls back to slot 0.
        const auto voice = (size_t) juce::jmax (0, getCurrentVoice());
        const auto value = released[voice] ? 0.0f : 1.0f;

        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, value, numSamples);

        // Cleared after the zeros are written, so the voice counts as playing until that block is
        // done.
        if (released[voice])
            playing[voice] = false;
    }

private:
    std::array<bool, 256> playing, released;
};

} // namespace orvo::testing
