/*
 * Checks that host blocks of arbitrary length come out as one gapless stream, although rendering
 * happens in separate chunks whose asserted sizes are multiples of 8 samples, up to 512. Audio and
 * MIDI go in through processBlock, while the probe records the size of each rendered chunk and the
 * events that arrived, with the index of their chunk. Surplus samples and events that meet no
 * rendered chunk carry over to later calls, so expected numbers build on the calls made before
 * them. Each test prepares a fresh ProbeInstrument before its first block.
 */
#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvo
{
namespace
{
using testing::ProbeInstrument;

/** Processes one host block and answers it. */
juce::AudioSampleBuffer processBlock (testing::TestInstrumentProcessor& instrument, int numSamples,
                                      juce::MidiBuffer& midi, int numChannels = 2)
{
    // Zero samples is a valid request: the call then carries only MIDI. The caller's MIDI buffer
    // is both input and output, so after the call it holds what the instrument sent back, not what
    // was passed in.
    juce::AudioSampleBuffer buffer (numChannels, numSamples);
    buffer.clear();
    instrument.processBlock (buffer, midi);
    return buffer;
}

juce::AudioSampleBuffer processBlock (testing::TestInstrumentProcessor& instrument, int numSamples)
{
    juce::MidiBuffer midi;
    // The local MIDI buffer is dropped on return, so this overload suits blocks where only the
    // audio or the probe's records matter.
    return processBlock (instrument, numSamples, midi);
}

/** The probe writes the running index of each rendered sample plus one: a host block that
    continues the rendered stream without a gap holds consecutive values.
*/
void expectContinuousStream (const juce::AudioSampleBuffer& buffer, float firstValue)
{
    // ASSERT leaves only this helper, not the calling test: the first gap ends the comparison, and
    // the caller's later checks still run. Only channel 0 is compared.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), firstValue + (float) i) << "sample " << i;
}
}

// Rendering rounds up to 8: 13 samples need a chunk of 16, which leaves 3. The second call takes
// those 3, needs 10 more, renders 16 again and keeps 3 + 16 - 13 = 6.
TEST (BlockSizeAdapter, UnalignedBlockRendersAheadAndServesTheSurplusNextTime)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 13);

    expectContinuousStream (processBlock (p.instrument, 13), 1.0f);
    EXPECT_EQ (p.probe->blockSizes, std::vector<int> ({ 16 }));
    EXPECT_EQ (p.instrument.getBlockSizeAdapter().getNumCarriedSamples(), 3);

    expectContinuousStream (processBlock (p.instrument, 13), 14.0f);
    EXPECT_EQ (p.probe->blockSizes, std::vector<int> ({ 16, 16 }));
    EXPECT_EQ (p.instrument.getBlockSizeAdapter().getNumCarriedSamples(), 6);
}

TEST (BlockSizeAdapter, BlockCoveredByTheCarryRendersNothingAndHoldsItsMidiForTheNextChunk)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 13);
    // Two blocks of 13 leave 6 samples carried, enough to serve the next block of 4 without
    // rendering.
    processBlock (p.instrument, 13);
    processBlock (p.instrument, 13);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 2);

    // 26 samples have been delivered, so this block starts at value 27. It takes 4 of the 6
    // carried samples and leaves 2; the probe's list of chunks stays at two entries.
    expectContinuousStream (processBlock (p.instrument, 4, midi), 27.0f);
    EXPECT_EQ (p.probe->blockSizes.size(), 2u);
    EXPECT_EQ (p.instrument.getBlockSizeAdapter().getNumCarriedSamples(), 2);
    EXPECT_TRUE (midi.isEmpty()) << "the held input is not handed back as output";

    // The first two samples (31 and 32) still come from the carry, the rest from a new chunk. That
    // chunk has index 2 and receives the held note at its very start, not at the offset 2 it had
    // in its host block.
    expectContinuousStream (processBlock (p.instrument, 16), 31.0f);
    ASSERT_EQ (p.probe->received.size(), 1u);
    EXPECT_EQ (p.probe->received[0].block, 2);
    EXPECT_TRUE (p.probe->received[0].event.isNoteOn());
    EXPECT_EQ (p.probe->received[0].event.getTimeStamp(), 0);
}

TEST (BlockSizeAdapter, EventsOfACallWithoutSamplesPlayAtTheStartOfTheNextChunk)
{
    // Without a carry, and with samples carried from an unaligned block.
    for (const int hostBlockSize : { 512, 13 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (hostBlockSize));

        ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, hostBlockSize);

        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        processBlock (p.instrument, hostBlockSize, noteOn);

        juce::MidiBuffer noteOff;
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        // No samples are requested, so no chunk is due that could take the note-off. It has to
        // wait for the next call; if it were lost, the key would hang and the list below would
        // lack its first false.
        processBlock (p.instrument, 0, noteOff);
        EXPECT_TRUE (noteOff.isEmpty()) << "the held input is not handed back as output";

        // The key played again and released in an ordinary block.
        juce::MidiBuffer again;
        again.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 8);
        again.addEvent (juce::MidiMessage::noteOff (1, 60), hostBlockSize - 1);
        processBlock (p.instrument, hostBlockSize, again);
        // One more block, so that an event held over from the block before would still reach the
        // probe and be counted.
        processBlock (p.instrument, hostBlockSize);

        std::vector<bool> noteOns;

        for (const auto& r : p.probe->received)
            noteOns.push_back (r.event.isNoteOn());

        EXPECT_EQ (noteOns, std::vector<bool> ({ true, false, true, false }));
        // The EXPECT above does not stop the test, so the size is checked again before index 1 is
        // read.
        ASSERT_GE (p.probe->received.size(), 2u);
        EXPECT_EQ (p.probe->received[1].event.getTimeStamp(), 0) << "the held note-off comes first in its chunk";
    }
}

TEST (BlockSizeAdapter, LongHostBlockIsRenderedInChunksAtTheirHostPositions)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 2048);

    std::vector<int> hostOffsets;
    // Records the host position offset while each chunk is being rendered, since it is back at 0
    // once the call has returned.
    p.probe->onRender = [&] { hostOffsets.push_back (p.instrument.getTransportHandler().getHostPositionOffset()); };

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 700);

    expectContinuousStream (processBlock (p.instrument, 1300, midi), 1.0f);

    // 1300 splits into 512 + 512 + 276, and the last part is rounded up to 280. The offsets are
    // the chunk starts within the host block.
    EXPECT_EQ (p.probe->blockSizes, std::vector<int> ({ 512, 512, 280 }));
    EXPECT_EQ (hostOffsets, std::vector<int> ({ 0, 512, 1024 }));
    EXPECT_EQ (p.instrument.getTransportHandler().getHostPositionOffset(), 0);

    ASSERT_EQ (p.probe->received.size(), 1u);
    EXPECT_EQ (p.probe->received[0].block, 1);
    // Sample 700 lies in the second chunk at 700 - 512 = 188, which the engine moves down to the
    // 8-sample raster: 23 * 8 = 184.
    EXPECT_EQ (p.probe->received[0].event.getTimeStamp(), 184);
}

TEST (BlockSizeAdapter, LongHostBlockReturnsEachChunksMidiOutputAtItsPlaceAndNoInput)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    p.probe->onRender = [&]
    {
        // The probe has already listed the current chunk when this runs, so a size of 2 means the
        // second chunk. The event's time of 10 is relative to that chunk.
        if (p.probe->blockSizes.size() == 2)
        {
            auto e = OrvoEvent (OrvoEvent::Type::NoteOn, 72, 100, 1);
            e.setTimeStamp (10);
            p.instrument.addMidiOutputEvent (e);
        }
    };

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 100);

    processBlock (p.instrument, 1024, midi);

    // The single event left is the one added while rendering, shifted by its chunk's start to 522.
    // The note 60 passed in at sample 100 must not come back.
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto meta = *midi.begin();
    EXPECT_EQ (meta.samplePosition, 512 + 10);
    EXPECT_EQ (meta.getMessage().getNoteNumber(), 72);
}

TEST (BlockSizeAdapter, HostBlocksOfAnySizeDeliverTheSameContinuousStream)
{
    for (const auto hostBlockSize : { 1, 5, 13, 64, 100, 512, 1300, 4096 })
    {
        ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, hostBlockSize);

        // Sizes from 1 to 4096 cover blocks served wholly from the carry as well as blocks split
        // into several chunks. Channel 1 is read here, whereas the helper above reads channel 0.
        const auto output = p.instrument.renderInBlocks ({}, 6000, hostBlockSize);

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (output.getSample (1, i), 1.0f + (float) i) << "block size " << hostBlockSize << ", sample " << i;
    }
}

TEST (BlockSizeAdapter, EveryEventIsRenderedAtItsHostTimeWhateverTheBlockSizes)
{
    // Host times on the 8-sample raster, so that no rounding of the engine moves them.
    const int noteTimes[] = { 0, 8, 24, 48, 104, 200, 336, 512, 1000 };
    const std::vector<std::vector<int>> patterns = { { 13 }, { 7 }, { 1 }, { 5, 3, 17, 2, 100, 9 }, { 64 } };

    for (const auto& pattern : patterns)
    {
        ProbeInstrument p;
        // Prepared with the pattern's largest block, as a host announces its maximum and may then
        // send shorter ones.
        p.instrument.prepareToPlay (44100.0, *std::max_element (pattern.begin(), pattern.end()));

        // Runs past the last note time of 1000, so that the note's chunk is rendered before the
        // results are read.
        for (int hostStart = 0, i = 0; hostStart < 1100; ++i)
        {
            const auto numSamples = pattern[(size_t) i % pattern.size()];
            juce::MidiBuffer midi;

            // The note number is the index into noteTimes, which lets a received event look up its
            // own expected time. The half-open range puts each time into exactly one host block.
            for (int n = 0; n < (int) std::size (noteTimes); ++n)
                if (noteTimes[n] >= hostStart && noteTimes[n] < hostStart + numSamples)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n, 0.5f), noteTimes[n] - hostStart);

            processBlock (p.instrument, numSamples, midi);
            hostStart += numSamples;
        }

        ASSERT_EQ (p.probe->received.size(), std::size (noteTimes));

        for (const auto& r : p.probe->received)
        {
            int chunkStart = 0;

            // Adding up the sizes of the earlier chunks gives this chunk's place in the stream.
            // With blocks of 13, time 24 is offset 11 in the second block; 3 samples are carried,
            // so it lands at 8 in the chunk starting at 16, and 16 + 8 = 24.
            for (int b = 0; b < r.block; ++b)
                chunkStart += p.probe->blockSizes[(size_t) b];

            EXPECT_EQ (chunkStart + r.event.getTimeStamp(), noteTimes[r.event.getNoteNumber()])
                << "blocks of " << pattern[0] << "..., note " << r.event.getNoteNumber();
        }
    }
}

} // namespace orvo

namespace orvo
{
TEST (BlockSizeAdapter, PreparingAgainForgetsTheCarryAndTheHeldInput)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 13);
    processBlock (p.instrument, 13);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    processBlock (p.instrument, 1, midi);
    // Confirms the setup: the first block left 3 samples, the one-sample block was served from
    // them, and so its note is still held when the host prepares again.
    ASSERT_TRUE (p.probe->received.empty());

    p.instrument.releaseResources();
    p.instrument.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.instrument.getBlockSizeAdapter().getNumCarriedSamples(), 0);

    processBlock (p.instrument, 512);
    EXPECT_TRUE (p.probe->received.empty()) << "a note held before the host prepared again plays after it";
    EXPECT_EQ (p.probe->blockSizes.back(), 512);
}
} // namespace orvo
