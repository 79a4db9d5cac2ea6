#pragma once

#include "tests/support/TestInstrumentProcessor.h"

#include <functional>
#include <vector>

namespace orvo::testing
{

/** A child generator that shows what the main chain hands it: it records the length of every
    block and the events it receives, and writes the running index of each rendered sample
    into its channels, so that the host output tells which rendered sample reached it.
*/
class AudioCallbackProbeSynth  : public ModulatorSynth
{
public:
    struct ReceivedEvent
    {
        int block;
        OrvoEvent event;
    };

    AudioCallbackProbeSynth (MainController* mc, const juce::String& id)
        : ModulatorSynth (mc, id, 1)
    {
        completeChainSetup();
    }

    juce::Identifier getType() const override          { return "AudioCallbackProbeSynth"; }
    juce::String getDescription() const override       { return "a generator that records its blocks"; }

    void renderSynthBlock (juce::AudioBuffer<float>& output, const OrvoEventBuffer& events) override
    {
        OrvoEventBuffer::ConstIterator it (events);
        OrvoEvent e;
        int timeStamp = 0;

        while (it.getNextEvent (e, timeStamp, false, false))
            received.push_back ({ (int) blockSizes.size(), e });

        blockSizes.push_back (output.getNumSamples());

        if (onRender)
            onRender();

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto value = (float) (numRendered + i) + signalOffset;

            for (int c = 0; c < output.getNumChannels(); ++c)
                output.setSample (c, i, output.getSample (c, i) + value);
        }

        numRendered += output.getNumSamples();
    }

    /** Called in every render, after the block was recorded. */
    std::function<void()> onRender;

    std::vector<int> blockSizes;
    std::vector<ReceivedEvent> received;
    int numRendered = 0;

    /** Added to every sample, so that the first rendered sample is not silence. */
    float signalOffset = 1.0f;
};

/** An instrument whose main chain holds one probe generator. */
struct ProbeInstrument
{
    ProbeInstrument()
    {
        probe = new AudioCallbackProbeSynth (&instrument, "Probe");
        instrument.getMainSynthChain()->getHandler()->add (probe, nullptr);
    }

    TestInstrumentProcessor instrument;
    AudioCallbackProbeSynth* probe = nullptr;
};

} // namespace orvo::testing
