#pragma once

#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

namespace orvo::testing
{

/** numNotes notes 1200 samples apart, on at sample 5 of their span (notes 40 up) and off at
    sample 900: time between them for the message thread.
*/
inline juce::MidiBuffer makeSpacedNotes (int numNotes)
{
    juce::MidiBuffer midi;

    for (int i = 0; i < numNotes; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 1200 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 900 + 1200 * i);
    }

    return midi;
}

/** Plays the MIDI through a prepared instrument with a HostSimulation of blockSize blocks over
    numSamples, the call sites of earlier watches forgotten. With messageLoopMs, the message
    loop runs that long after every 1200 samples, so that the interface takes each update
    between the notes. Returns what the watched blocks did.
*/
inline RealtimeCounts playWithTheHost (juce::AudioProcessor& instrument, const juce::MidiBuffer& midi, int blockSize, int numSamples, int messageLoopMs = 0)
{
    RenderThread renderThread;
    HostSimulation host (instrument, renderThread, midi, { blockSize }, numSamples);
    RealtimeWatch::forgetCallSites();

    if (messageLoopMs > 0)
    {
        for (int end = 1200; end <= numSamples; end += 1200)
        {
            host.renderUntil (end);
            runMessageLoopFor (messageLoopMs);
        }
    }

    host.renderUntil();
    return host.getCounts();
}

} // namespace orvo::testing
