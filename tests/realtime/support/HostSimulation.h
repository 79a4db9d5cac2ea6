#pragma once

#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace orvo::testing
{

/** A host that plays a MIDI sequence through a processor on a render thread, in blocks whose
    sizes follow a repeating pattern, and watches every call of processBlock.

    The first block of each size is the engine's to settle in and is not watched; every later
    block must neither allocate nor wait. The host's own work (filling its MIDI buffer) happens
    outside the watch. Rendering can stop at any sample and go on later, so that the message
    thread can change the instrument in between, as a host restoring a state does.
*/
class HostSimulation
{
public:
    /** Lays out the blocks of the whole render; nothing is rendered yet. */
    HostSimulation (juce::AudioProcessor& processorToUse, RenderThread& threadToUse, const juce::MidiBuffer& input,
                    const std::vector<int>& blockSizes, int totalSamples, int numChannels = 2)
        : processor (processorToUse),
          renderThread (threadToUse),
          output (numChannels, totalSamples)
    {
        output.clear();

        // A host reuses one MIDI buffer with some room reserved.
        hostMidi.ensureSize (2048);

        std::vector<int> seenSizes;

        for (int start = 0, i = 0; start < totalSamples; ++i)
        {
            const auto length = std::min (blockSizes[(size_t) i % blockSizes.size()], totalSamples - start);

            Block b;
            b.start = start;
            b.length = length;
            b.watched = std::find (seenSizes.begin(), seenSizes.end(), length) != seenSizes.end();
            b.input.addEvents (input, start, length, -start);

            seenSizes.push_back (length);
            blocks.push_back (std::move (b));
            start += length;
        }
    }

    /** The largest block of the pattern: what the host passes to prepareToPlay. */
    static int getLargestBlock (const std::vector<int>& blockSizes)
    {
        return *std::max_element (blockSizes.begin(), blockSizes.end());
    }

    /** Renders the blocks that start before the sample position (all when -1), on the render
        thread.
    */
    void renderUntil (int endSample = -1)
    {
        if (endSample < 0)
            endSample = output.getNumSamples();

        renderThread.run ([this, endSample]
        {
            while (nextBlock < blocks.size() && blocks[nextBlock].start < endSample)
            {
                renderBlock (blocks[nextBlock++]);

                if (betweenBlocks)
                    betweenBlocks();
            }
        });
    }

    const juce::AudioSampleBuffer& getOutput() const noexcept      { return output; }

    /** What the watched blocks did, together. */
    const RealtimeCounts& getCounts() const noexcept                { return counts; }

    /** The samples rendered so far. */
    int getNumRenderedSamples() const noexcept                      { return nextBlock < blocks.size() ? blocks[nextBlock].start : output.getNumSamples(); }

    /** Something the host does on its render thread after every block, outside the watch
        (wait for the disk, as the time between a real device's blocks lets it catch up).
    */
    void setBetweenBlocks (std::function<void()> f)                 { betweenBlocks = std::move (f); }

    /** Watches the first block of each size as well: for a host that has played the same
        pattern of sizes through the engine before, so that its blocks have nothing left to
        settle in and a setter's first call is watched too.
    */
    void watchEveryBlock() noexcept
    {
        for (auto& b : blocks)
            b.watched = true;
    }

    /** The number of blocks rendered under a watch. */
    int getNumWatchedBlocks() const noexcept                        { return numWatchedBlocks; }

private:
    struct Block
    {
        int start = 0;
        int length = 0;
        bool watched = false;
        juce::MidiBuffer input;
    };

    void renderBlock (const Block& b)
    {
        hostMidi.clear();
        hostMidi.addEvents (b.input, 0, -1, 0);

        juce::AudioSampleBuffer chunk (output.getArrayOfWritePointers(), output.getNumChannels(), b.start, b.length);

        if (! b.watched)
        {
            processor.processBlock (chunk, hostMidi);
            return;
        }

        RealtimeCounts blockCounts;

        {
            const RealtimeWatch watch;
            processor.processBlock (chunk, hostMidi);
            blockCounts = watch.getCounts();
        }

        counts += blockCounts;
        ++numWatchedBlocks;
    }

    juce::AudioProcessor& processor;
    RenderThread& renderThread;
    juce::AudioSampleBuffer output;
    juce::MidiBuffer hostMidi;
    std::vector<Block> blocks;
    size_t nextBlock = 0;
    RealtimeCounts counts;
    int numWatchedBlocks = 0;
    std::function<void()> betweenBlocks;
};

} // namespace orvo::testing
