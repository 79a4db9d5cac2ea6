#pragma once

#include "tests/support/TestMainController.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <memory>

namespace orvo::testing
{

/** A stand-in child generator with a known signal: each block it adds `level` to its
    first destination channel and 2 x `level` to its second, and counts the note-ons that
    reach it.
*/
class SynthChainSignalSynth  : public ModulatorSynth
{
public:
    SynthChainSignalSynth (MainController* mc, const juce::String& id, float signalLevel)
        : ModulatorSynth (mc, id, 1), level (signalLevel)
    {
        completeChainSetup();
    }

    juce::Identifier getType() const override          { return "SynthChainSignalSynth"; }
    juce::String getDescription() const override       { return "a generator with a known signal"; }

    void renderSynthBlock (juce::AudioBuffer<float>& output, const OrvoEventBuffer& events) override
    {
        ++numBlocks;

        OrvoEventBuffer::ConstIterator it (events);
        OrvoEvent e;
        int timeStamp = 0;

        while (it.getNextEvent (e, timeStamp, true, false))
            if (e.isNoteOn())
                ++numNoteOns;

        for (int c = 0; c < juce::jmin (2, output.getNumChannels()); ++c)
        {
            const auto d = getMatrix().getConnectionForSourceChannel (c);

            if (juce::isPositiveAndBelow (d, output.getNumChannels()))
                juce::FloatVectorOperations::add (output.getWritePointer (d), level * (float) (c + 1), output.getNumSamples());
        }
    }

    void killAllVoices() override       { ++numKills; ModulatorSynth::killAllVoices(); }
    void resetAllVoices() override      { ++numResets; ModulatorSynth::resetAllVoices(); }

    float level;
    int numKills = 0;
    int numResets = 0;
    int numBlocks = 0;
    int numNoteOns = 0;
};

/** A main controller whose module tree is a real main synth chain ("Master Chain", 256 voices),
    as the front end builds it.
*/
class SynthChainTestController  : public TestMainController
{
public:
    SynthChainTestController()
        : mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
    {
    }

    ~SynthChainTestController() override
    {
        mainChain = nullptr;
    }

    ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

private:
    std::unique_ptr<ModulatorSynthChain> mainChain;
};

} // namespace orvo::testing
