#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

class MainController;

/** Turns host blocks of any length into the chunks the controller renders.

    The controller renders at most its maximum chunk size at a time and always a multiple of 8
    samples. The adapter cuts longer host blocks into chunks and, for lengths that are not a
    multiple of 8, renders up to 7 samples ahead and serves them at the start of the next
    block, so the host always gets all of its samples at once (at the cost of a delay of at
    most 7 samples). The instrument's processor calls prepare() from its prepareToPlay and
    process() for every host block.
*/
class BlockSizeAdapter
{
public:
    /** Channels beyond this count of a host block that is not a multiple of 8 stay silent. */
    static constexpr int maxNumChannels = 31;
    static constexpr int rasterSize = 8;

    explicit BlockSizeAdapter (MainController& mc);
    ~BlockSizeAdapter();

    /** Raises the block size to a multiple of 8, sizes the scratch buffers and prepares the
        controller. Not on the audio thread.
    */
    void prepare (double sampleRate, int blockSize);

    /** Renders the host block; afterwards `midi` holds the MIDI output of the whole block.
        Audio thread: allocates nothing once prepared.
    */
    void process (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);

    /** The number of samples rendered ahead and waiting for the next block (0..7). */
    int getNumCarriedSamples() const noexcept          { return numCarried; }

    /** The samples the rendered audio lags behind the host's timeline: the carry count. */
    int getLatency() const noexcept                     { return numCarried; }

private:
    void processChunk (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);
    void processAligned (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);
    void processWithCarry (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);
    void serveFromCarry (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);

    /** Keeps the block's events for the next rendered chunk and empties `midi`. */
    void holdEvents (juce::MidiBuffer& midi);

    /** Puts the pending events first and the block's messages after them, moved back by the
        block's samples that precede the chunk (no further than the chunk's start) and kept
        at or below maxPosition.
    */
    void mergePendingEvents (juce::MidiBuffer& midi, int numSamplesBeforeChunk, int maxPosition);

    MainController& controller;

    juce::MidiBuffer scratchMidi, mergedMidi, gatheredOutput;

    /** Events of blocks served wholly from the carry, at the start of the next chunk. */
    OrvoEventBuffer pendingEvents;

    juce::AudioSampleBuffer workStorage;

    float carry[maxNumChannels][rasterSize] = {};
    int numCarried = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockSizeAdapter)
};

} // namespace orvo
