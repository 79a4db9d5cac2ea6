#pragma once

#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace orvo::testing
{

/** The unwatched blocks that come first and size what the engine keeps for later ones: note 60
    on at the start of every period-th block and off at the start of the block halfway; with a
    period of 0, empty blocks.
*/
struct WarmUp
{
    int numBlocks = 16;
    int period = 8;
};

/** A guard test's MIDI: a note every period blocks, on at sample 64 (48 to 71 in turn) and off
    at sample 32 halfway through the period; with withVolume, a volume controller (i % 128) at
    sample 100 three quarters through. Each block has room for what the engine writes back into
    the host's buffer.
*/
inline std::vector<juce::MidiBuffer> makeNoteBlocks (int numBlocks, int period, bool withVolume = false)
{
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        const auto note = 48 + (i / period) % 24;

        if (i % period == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 64);
        else if (i % period == period / 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, note), 32);
        else if (withVolume && i % period == period * 3 / 4)
            blocks[(size_t) i].addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 100);

        blocks[(size_t) i].ensureSize (1024);
    }

    return blocks;
}

/** Plays the blocks through the instrument on a render thread of its own, as a host's audio
    thread: the warm-up unwatched, then every block under one watch, with the call sites of
    earlier watches forgotten. Returns what the watched blocks did; the places are left for
    RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().
*/
template <typename Instrument>
RealtimeCounts playUnderWatch (Instrument& instrument, std::vector<juce::MidiBuffer>& blocks, int blockSize, WarmUp warmUp = {})
{
    juce::AudioSampleBuffer audio (2, blockSize);
    RealtimeCounts counts;
    RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < warmUp.numBlocks; ++i)
        {
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            if (warmUp.period > 0 && i % warmUp.period == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (warmUp.period > 0 && i % warmUp.period == warmUp.period / 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            instrument.processBlock (audio, midi);
        }

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (auto& midi : blocks)
            instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    return counts;
}

/** The same with the first numSettling of the blocks themselves as the warm-up: only the
    blocks after them are watched.
*/
template <typename Instrument>
RealtimeCounts playUnderWatchAfter (int numSettling, Instrument& instrument, std::vector<juce::MidiBuffer>& blocks, int blockSize)
{
    juce::AudioSampleBuffer audio (2, blockSize);
    RealtimeCounts counts;
    RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < numSettling; ++i)
            instrument.processBlock (audio, blocks[(size_t) i]);

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (size_t i = (size_t) numSettling; i < blocks.size(); ++i)
            instrument.processBlock (audio, blocks[i]);

        counts = watch.getCounts();
    });

    return counts;
}

} // namespace orvo::testing
