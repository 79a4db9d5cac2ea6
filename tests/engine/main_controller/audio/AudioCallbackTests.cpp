/*
 * Drives a probe instrument through the audio callback and compares the output samples, the events
 * that reach its synth and the controller's state with values worked out by hand. A test prepares
 * the instrument, renders one or more blocks, then reads the probe's log of block sizes and
 * received events. Chunks sent through processBlockCommon arrive as they are, while processBlock
 * and renderInBlocks also involve padding and carried samples. Preparing has to come first,
 * because an unprepared controller gives silence. The suspension tests render one chunk beforehand
 * so that the audio side is running, and the watchdog tests need a message loop to receive their
 * reports.
 */
#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"
#include "tests/support/MessageLoop.h"
#include "tests/engine/main_controller/support/TempoTestPlayHead.h"
#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "engine/main_controller/services/CodeHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace orvo
{
namespace
{
using testing::ProbeInstrument;

// The MIDI buffer is passed by reference because the callback changes it: after the call it holds
// the instrument's MIDI output, not the input, and several tests check that it is empty.
juce::AudioSampleBuffer renderChunk (MainController& mc, int numSamples, juce::MidiBuffer& midi, int numChannels = 2)
{
    juce::AudioSampleBuffer buffer (numChannels, numSamples);
    // A new JUCE buffer has uninitialised samples, so without this a test for silence could see
    // leftovers from memory.
    buffer.clear();
    mc.processBlockCommon (buffer, midi);
    return buffer;
}

// Gives the time stamps in order of arrival over all blocks logged so far. They count from the
// start of their own block, so the result is unambiguous just for tests that send events in one
// block.
std::vector<int> receivedTimeStamps (const testing::AudioCallbackProbeSynth& probe)
{
    std::vector<int> result;

    for (const auto& r : probe.received)
        result.push_back (r.event.getTimeStamp());

    return result;
}

// Empties the queue while reading it, so a second call returns just what was logged in between.
// Calling it once and ignoring the result discards the messages from construction.
juce::StringArray takeConsoleMessages (MainController& mc)
{
    juce::StringArray texts;

    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        texts.add (m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    return texts;
}
}

TEST (AudioCallback, EventsMoveToTheNearestRasterPointBelowTheChunkEnd)
{
    struct Case { int chunkSize; int position; int expected; };

    // The raster is 8 samples and a tie goes down: 4 becomes 0 and 12 becomes 8, while 5 becomes
    // 8. A point at the chunk end is not allowed: 6 in a chunk of 8 would round to 8 and falls
    // back to 0, and 29 in a chunk of 32 would round to 32 and falls back to 24.
    const Case cases[] = { { 32, 4, 0 }, { 32, 5, 8 }, { 32, 12, 8 }, { 8, 6, 0 }, { 32, 29, 24 } };

    for (const auto& c : cases)
    {
        // A new instrument for each case keeps the probe's log down to the one event under test.
        ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, 512);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), c.position);
        renderChunk (p.instrument, c.chunkSize, midi);

        EXPECT_EQ (receivedTimeStamps (*p.probe), std::vector<int> ({ c.expected }))
            << "event at " << c.position << " in a chunk of " << c.chunkSize;
    }
}

TEST (AudioCallback, PaddedChunkKeepsItsEventsWithinTheSamplesTheHostGets)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    juce::MidiBuffer none;
    // 13 samples are rendered as 16, the next multiple of 8, which leaves 16 - 13 = 3 for the next
    // block.
    juce::AudioSampleBuffer first (2, 13);
    p.instrument.processBlock (first, none);    // leaves 3 samples carried

    // 23 samples with 3 carried: 20 are rendered for this block, padded to 24.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 22);
    juce::AudioSampleBuffer second (2, 23);
    p.instrument.processBlock (second, midi);

    EXPECT_EQ (p.probe->blockSizes.back(), 24);
    // The host gets 20 of the 24 rendered samples, and 16 is the last multiple of 8 below 20. An
    // event at 24 would lie outside the chunk altogether.
    EXPECT_EQ (receivedTimeStamps (*p.probe), std::vector<int> ({ 16 }));
}

TEST (AudioCallback, NoteOffsOfASuspendedChunkOpenTheNextRenderedChunkOnce)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    juce::MidiBuffer first;
    // Gets the audio side running before the ticket is issued. It also accounts for the one block
    // size that is expected during the suspension.
    renderChunk (p.instrument, 64, first);

    const auto ticket = killState.issueTicket();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);     // identical: stored once
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.0f), 9); // velocity 0 counts as a note-off
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 17);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.5f), 20);

    // This chunk meets the pending ticket. It must come back silent with its MIDI consumed, while
    // the releases are stored so that no note hangs after the suspension.
    const auto silent = renderChunk (p.instrument, 64, midi);

    EXPECT_EQ (p.probe->blockSizes.size(), 1u) << "nothing renders while suspended";
    EXPECT_EQ (silent.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    // Five events leave three stored: notes 60, 62 and 64. The second release of 60 is a
    // duplicate, and the real note-on for 67 is dropped.
    EXPECT_EQ (p.instrument.getNumStoredNoteOffs(), 3);

    killState.removeTicket (ticket);

    // Resuming may take more than one callback, so up to ten chunks are tried. The loop stops at
    // the first one rendered, because that is the chunk that has to contain the stored note-offs.
    for (int i = 0; i < 10 && p.probe->blockSizes.size() < 2; ++i)
    {
        juce::MidiBuffer empty;
        renderChunk (p.instrument, 64, empty);
    }

    ASSERT_EQ (p.probe->blockSizes.size(), 2u);
    ASSERT_EQ (p.probe->received.size(), 3u);

    for (const auto& r : p.probe->received)
    {
        EXPECT_TRUE (r.event.isNoteOff());
        // The original positions 5, 9 and 17 belong to a chunk that has passed, so the releases
        // are due at once, at sample 0.
        EXPECT_EQ (r.event.getTimeStamp(), 0);
    }

    EXPECT_EQ (p.instrument.getNumStoredNoteOffs(), 0);
}

TEST (AudioCallback, BusyAudioLockGivesSilenceAndKeepsOnlyTheNoteOffs)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    std::atomic<bool> locked { false }, release { false };

    // The lock has to be held by another thread. A JUCE critical section is re-entrant, so the
    // callback would get it without trouble if this thread were the holder.
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (p.instrument.getLock());
        locked = true;

        while (! release)
            std::this_thread::yield();
    });

    // Rendering before the holder owns the lock would let the callback take it and render
    // normally.
    while (! locked)
        std::this_thread::yield();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 62), 9);
    const auto output = renderChunk (p.instrument, 64, midi);

    // The holder spins until this is set, so it must come before the join. The checks follow the
    // join so that a failing one cannot leave the thread running.
    release = true;
    holder.join();

    EXPECT_TRUE (p.probe->blockSizes.empty());
    EXPECT_EQ (output.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (p.instrument.getCpuUsage(), 0.0f);

    // A note released in that chunk still ends, at the start of the next one.
    EXPECT_EQ (p.instrument.getNumStoredNoteOffs(), 1);
}

TEST (AudioCallback, HostChannelsBeyondTheRoutedSourcesStaySilent)
{
    ProbeInstrument p;
    p.instrument.getMainSynthChain()->getMatrix().setNumSourceChannels (4);
    p.instrument.prepareToPlay (44100.0, 512);

    juce::MidiBuffer midi;
    const auto output = renderChunk (p.instrument, 64, midi, 6);

    // Shows that the instrument did render, without which the silence in channels 4 and 5 would
    // prove nothing. With four routed sources, the channels from index 4 up have nothing to play.
    EXPECT_GT (output.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_EQ (output.getMagnitude (4, 0, 64), 0.0f);
    EXPECT_EQ (output.getMagnitude (5, 0, 64), 0.0f);
}

TEST (AudioCallback, TheHostGetsTheRenderedSamplesWhateverItsBufferHeldOnEntry)
{
    // What a host may leave in its buffer. "Flagged clear" is data written through pointers
    // kept from before the buffer's clear(): JUCE's flag still says clear, the samples are not.
    enum class Entry { Silence, InputAudio, FlaggedClear };

    struct Case { int numChannels; Entry entry; };

    const Case cases[] = { { 2, Entry::Silence }, { 2, Entry::InputAudio }, { 2, Entry::FlaggedClear },
                           { 3, Entry::Silence }, { 3, Entry::InputAudio }, { 3, Entry::FlaggedClear },
                           { 1, Entry::FlaggedClear } };

    constexpr int blockSize = 64;
    constexpr int numBlocks = 3;

    for (const auto& c : cases)
    {
        // Two instruments advance in step, one block each per round. The probe's signal changes
        // from sample to sample, so a block that is lost or rendered twice in one of them shows up
        // as a difference.
        ProbeInstrument reference, tested;
        reference.instrument.prepareToPlay (44100.0, 512);
        tested.instrument.prepareToPlay (44100.0, 512);

        for (int block = 0; block < numBlocks; ++block)
        {
            juce::MidiBuffer none, alsoNone;
            const auto expected = renderChunk (reference.instrument, blockSize, none, 2);

            juce::AudioSampleBuffer host (c.numChannels, blockSize);
            // Must be fetched before clear(): asking a JUCE buffer for write pointers resets its
            // clear flag, so fetching them later would turn the FlaggedClear case into InputAudio.
            auto* const* channels = host.getArrayOfWritePointers();
            host.clear();

            if (c.entry == Entry::InputAudio)
                host.setNotClear();

            // The pattern is non-zero throughout and differs between channels: channel 0 runs from
            // 0.25 down to 0.187, channel 1 from 0.75 down to 0.687. Any of it left in the output
            // breaks the exact comparison.
            if (c.entry != Entry::Silence)
                for (int ch = 0; ch < c.numChannels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        channels[ch][i] = 0.25f + 0.5f * (float) ch - 0.001f * (float) i;

            tested.instrument.processBlockCommon (host, alsoNone);

            // Channels from index 2 up must be zero even if the host left audio there. A mono host
            // gets the left channel unchanged, not a mix of both.
            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (host.getReadPointer (ch)[i], ch < 2 ? expected.getSample (ch, i) : 0.0f)
                        << c.numChannels << " channels, entry " << (int) c.entry << ", block " << block
                        << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST (AudioCallback, AStereoHostHearsWhatTheFirstTwoChannelsOfAWiderHostHear)
{
    // A stereo chain renders straight into a stereo host's buffer, and through the controller's
    // own buffer for any other: both must give the same samples, in every host block size,
    // with a preview mixed through the instrument and with the adapter's chunks and carries.
    struct Case { int blockSize; bool preview; };

    // 64 and 512 are multiples of 8, whereas 1, 13, 100 and 700 need padding and carries. 700 also
    // exceeds the prepared maximum of 512, so it takes more than one chunk.
    const Case cases[] = { { 64, false }, { 13, false }, { 100, true }, { 512, true }, { 700, false }, { 1, true } };

    juce::AudioSampleBuffer previewSource (2, 900);

    // The second channel is offset by -0.5, so swapped or merged preview channels would be
    // noticed. The 900 samples are fewer than the 1400 rendered.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < previewSource.getNumSamples(); ++i)
            previewSource.setSample (c, i, 0.001f * (float) (i % 97) - 0.5f * (float) c);

    for (const auto& c : cases)
    {
        ProbeInstrument stereo, wide;
        std::vector<juce::AudioSampleBuffer> outputs;

        // The order matters: outputs[0] is the stereo render and outputs[1] the three-channel one,
        // which the comparisons below rely on.
        for (auto* p : { &stereo, &wide })
        {
            p->instrument.prepareToPlay (44100.0, 512);

            if (c.preview)
                p->instrument.setBufferToPlay (previewSource, 44100.0, {}, BufferPreview::ThroughInstrument, {});

            outputs.push_back (p->instrument.renderInBlocks ({}, 1400, c.blockSize, p == &stereo ? 2 : 3));
        }

        EXPECT_GT (outputs[0].getMagnitude (0, 0, 1400), 0.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1400; ++i)
                ASSERT_EQ (outputs[0].getSample (ch, i), outputs[1].getSample (ch, i))
                    << "blocks of " << c.blockSize << (c.preview ? " with a preview" : "") << ", channel " << ch << ", sample " << i;

        EXPECT_EQ (outputs[1].getMagnitude (2, 0, 1400), 0.0f);
    }
}

TEST (AudioCallback, AStereoRenderStaysWithinHostChannelsOfExactlyTheBlocksLength)
{
    // As the export hands over its last, short block: channels that end with the block, each an
    // allocation of its own, so that a write past the end shows (under AddressSanitizer) and
    // no padding of a larger buffer hides it.
    ProbeInstrument reference, tested;
    reference.instrument.prepareToPlay (44100.0, 512);
    tested.instrument.prepareToPlay (44100.0, 512);

    // The lengths go up and down on the same two instruments, so a short block also follows a full
    // one of 512, as at the end of an export.
    for (const auto length : { 1, 13, 37, 512, 7 })
    {
        juce::MidiBuffer none, alsoNone;
        const auto expected = renderChunk (reference.instrument, length, none, 2);

        std::vector<std::unique_ptr<float[]>> channels;
        float* pointers[2] = {};

        for (int c = 0; c < 2; ++c)
        {
            channels.push_back (std::make_unique<float[]> ((size_t) length));
            pointers[c] = channels.back().get();
            std::fill (pointers[c], pointers[c] + length, 0.5f);
        }

        // This constructor refers to the given memory and neither copies nor owns it. The rendered
        // samples can therefore be read through the raw pointers, and the allocations must outlive
        // the buffer.
        juce::AudioSampleBuffer host (pointers, 2, length);
        tested.instrument.processBlockCommon (host, alsoNone);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (pointers[c][i], expected.getSample (c, i)) << "a block of " << length << ", channel " << c << ", sample " << i;
    }
}

TEST (AudioCallback, ModuleMidiOutputReachesTheHostInTheBlockItBelongsTo)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    // Both events are queued before any rendering. The first chunk covers samples 0 to 63, so 10
    // belongs to it and 100 has to wait.
    for (const auto timeStamp : { 10, 100 })
    {
        auto e = OrvoEvent (OrvoEvent::Type::NoteOn, 72, 100, 1);
        e.setTimeStamp (timeStamp);
        p.instrument.addMidiOutputEvent (e);
    }

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    renderChunk (p.instrument, 64, midi);

    ASSERT_EQ (midi.getNumEvents(), 1) << "the input is replaced by the output";
    // Position 10 is kept exactly: outgoing events are not moved to the raster of 8 that incoming
    // ones follow.
    EXPECT_EQ ((*midi.begin()).samplePosition, 10);

    juce::MidiBuffer next;
    renderChunk (p.instrument, 64, next);

    ASSERT_EQ (next.getNumEvents(), 1);
    // 100 - 64 = 36: an event that waits has the length of the passed chunk taken off its time
    // stamp.
    EXPECT_EQ ((*next.begin()).samplePosition, 36);
}

TEST (AudioCallback, AChunkDuringAHostStateRestoreIsSilentAndItsNoteOffsPlayAfterwards)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    juce::MidiBuffer first;
    renderChunk (p.instrument, 64, first);
    const auto numRenderedBefore = p.probe->blockSizes.size();

    // What the host-state restore sets for its whole length.
    killState.setStopFlag (true);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.5f), 20);

    juce::AudioSampleBuffer leftByTheHost (2, 64);
    leftByTheHost.clear();
    // One non-zero sample proves that the callback clears the buffer itself and does not merely
    // leave a silent one alone.
    leftByTheHost.setSample (1, 10, 0.5f);
    p.instrument.processBlockCommon (leftByTheHost, midi);

    EXPECT_EQ (p.probe->blockSizes.size(), numRenderedBefore) << "nothing renders during the restore";
    EXPECT_EQ (leftByTheHost.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (midi.isEmpty());

    killState.setStopFlag (false);

    // A single chunk is enough here, since clearing the stop flag lets the very next callback
    // render.
    juce::MidiBuffer next;
    renderChunk (p.instrument, 64, next);

    // The note-on for 67 was dropped, so the release of 60 is the one event left, moved from
    // position 5 to 0.
    ASSERT_EQ (p.probe->received.size(), 1u);
    EXPECT_TRUE (p.probe->received[0].event.isNoteOff());
    EXPECT_EQ (p.probe->received[0].event.getTimeStamp(), 0);
}

TEST (AudioCallback, ASustainPedalLiftedDuringAHostStateRestoreIsLiftedAfterwards)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    auto& killState = p.instrument.getKillStateHandler();

    juce::MidiBuffer first;
    renderChunk (p.instrument, 64, first);

    killState.setStopFlag (true);

    juce::MidiBuffer midi;
    // The lift has to survive like a note-off, or notes held by the pedal would sound on after the
    // restore. It is kept even though a press follows it in the same chunk.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 4);    // a press is dropped
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 66, 0), 5);      // so is another pedal
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 6);
    renderChunk (p.instrument, 64, midi);

    killState.setStopFlag (false);

    juce::MidiBuffer next;
    renderChunk (p.instrument, 64, next);

    ASSERT_EQ (p.probe->received.size(), 2u);
    // The stored events keep their order, pedal lift first and note-off second, although both are
    // now at time stamp 0.
    EXPECT_TRUE (p.probe->received[0].event.isController());
    EXPECT_EQ (p.probe->received[0].event.getControllerNumber(), 64);
    EXPECT_EQ (p.probe->received[0].event.getControllerValue(), 0);
    EXPECT_EQ (p.probe->received[0].event.getTimeStamp(), 0);
    EXPECT_TRUE (p.probe->received[1].event.isNoteOff());
}

TEST (AudioCallback, AllNotesOffRequestOpensTheChunkAndTheChunksEventsStillPlay)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    p.instrument.allNotesOff();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 16);
    renderChunk (p.instrument, 64, midi);

    ASSERT_EQ (p.probe->received.size(), 3u);
    // The request has to come before the note-on at sample 0. In the other order it would end the
    // note that has just started.
    EXPECT_TRUE (p.probe->received[0].event.isAllNotesOff());
    EXPECT_TRUE (p.probe->received[1].event.isNoteOn());
    EXPECT_EQ (p.probe->received[1].event.getTimeStamp(), 0);
    EXPECT_TRUE (p.probe->received[2].event.isController());
    EXPECT_EQ (p.probe->received[2].event.getTimeStamp(), 16);
    // The request is used up by the chunk that delivers it, otherwise the following chunks would
    // cut their notes off too.
    EXPECT_FALSE (p.instrument.isAllNotesOffPending());
}

TEST (AudioCallback, AllNotesOffRequestInAFullChunkGivesUpTheLastEvent)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    p.instrument.allNotesOff();

    juce::MidiBuffer midi;

    // Fills the event buffer to its last slot. The controller value encodes the index, so the last
    // event received tells which one was given up.
    for (int i = 0; i < OrvoEventBuffer::bufferSize; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), i);

    renderChunk (p.instrument, 512, midi);

    ASSERT_EQ ((int) p.probe->received.size(), OrvoEventBuffer::bufferSize);
    EXPECT_TRUE (p.probe->received.front().event.isAllNotesOff());
    // The all-notes-off takes one slot, so indices 0 to bufferSize - 2 remain and the event at
    // bufferSize - 1 is dropped. The modulo matches the 7-bit values sent above.
    EXPECT_EQ (p.probe->received.back().event.getControllerValue(), (OrvoEventBuffer::bufferSize - 2) % 128);
}

TEST (AudioCallback, PrepareLimitsTheChunkAndReportsNewBufferSettingsOnce)
{
    ProbeInstrument p;
    takeConsoleMessages (p.instrument);

    p.instrument.prepareToPlay (48000.0, 2048);

    // The host's 2048 is cut to 512, and the message below reports this limited size, not the one
    // asked for.
    EXPECT_EQ (p.instrument.getMaximumBlockSize(), 512);
    EXPECT_EQ (p.instrument.getProcessingSampleRate(), 48000.0);
    EXPECT_EQ (takeConsoleMessages (p.instrument).joinIntoString ("|"),
               "New Buffer Specifications: Samplerate: 48000.0, Buffersize: 512");

    p.instrument.prepareToPlay (48000.0, 2048);
    EXPECT_TRUE (takeConsoleMessages (p.instrument).isEmpty());
}

TEST (AudioCallback, UnpreparedControllerRendersNothingAndKeepsItsUptime)
{
    ProbeInstrument p;

    // -1 marks both settings as not yet prepared.
    EXPECT_EQ (p.instrument.getMaximumBlockSize(), -1);
    EXPECT_EQ (p.instrument.getProcessingSampleRate(), -1.0);

    juce::MidiBuffer midi;
    const auto output = renderChunk (p.instrument, 64, midi);

    EXPECT_TRUE (p.probe->blockSizes.empty());
    EXPECT_EQ (output.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (p.instrument.getUptime(), 0.0);
}

TEST (AudioCallback, UptimeAdvancesByTheRenderedDuration)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (48000.0, 480);
    // Ten blocks of 480 samples at 48000 Hz make 0.1 s. The tolerance allows for rounding when the
    // block durations are added up.
    p.instrument.renderInBlocks ({}, 4800, 480);

    EXPECT_NEAR (p.instrument.getUptime(), 0.1, 1e-9);
}

TEST (AudioCallback, MinimumProcessingRateChoosesAPowerOfTwoFactor)
{
    struct Case { double hostRate; double minimumRate; int expectedFactor; };

    // The factor is the power of two nearest to the ratio, so the result can stay below the rate
    // asked for: 96000 / 44100 is about 2.18 and gives 2, or 88200 Hz, while 96000 / 30000 = 3.2
    // gives 4. A host rate that is already high enough gives 1.
    const Case cases[] = { { 44100.0, 96000.0, 2 }, { 30000.0, 96000.0, 4 }, { 48000.0, 44100.0, 1 }, { 44100.0, 384000.0, 8 } };

    for (const auto& c : cases)
    {
        ProbeInstrument p;
        p.instrument.prepareToPlay (c.hostRate, 256);
        p.instrument.setMinimumProcessingRate (c.minimumRate);

        // The change happens on the loading thread once the audio side let the voices go.
        for (int i = 0; i < 500 && p.instrument.getOversamplingFactor() != c.expectedFactor; ++i)
        {
            // The callbacks have to go on while waiting, because the audio side lets its voices go
            // from within them.
            p.instrument.renderInBlocks ({}, 256, 256);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        EXPECT_EQ (p.instrument.getOversamplingFactor(), c.expectedFactor) << c.minimumRate << " at " << c.hostRate;
        EXPECT_EQ (p.instrument.getProcessingSampleRate(), c.hostRate * c.expectedFactor);

        // Drops the blocks rendered during the wait, which may still have the old factor.
        p.probe->blockSizes.clear();
        const auto output = p.instrument.renderInBlocks ({}, 256, 256);

        ASSERT_FALSE (p.probe->blockSizes.empty());
        // The synth sees the oversampled length, for example 256 * 2 = 512, while the host still
        // gets 256 samples.
        EXPECT_EQ (p.probe->blockSizes.back(), 256 * c.expectedFactor);
        EXPECT_GT (output.getMagnitude (0, 0, 256), 0.0f);
    }
}

TEST (AudioCallback, BypassBroadcasterReportsWhenTheHostStopsAndResumesCalling)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (48000.0, 512);

    struct Receiver
    {
        std::vector<bool> reports;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    Receiver receiver;
    auto& reports = receiver.reports;
    auto& bypass = p.instrument.getPluginBypassHandler();
    bypass.getBypassBroadcaster().addListener (receiver, [] (Receiver& r, bool isBypassed) { r.reports.push_back (isBypassed); }, false);

    p.instrument.renderInBlocks ({}, 512, 512);

    // Ten block durations (107 ms) without a callback.
    testing::runMessageLoopUntil ([&] { return ! reports.empty(); }, 2000);
    EXPECT_EQ (reports, std::vector<bool> ({ true }));

    p.instrument.renderInBlocks ({}, 512, 512);
    // Waits for the second report and compares straight away, since a further pause without
    // callbacks could add another one.
    testing::runMessageLoopUntil ([&] { return reports.size() > 1; }, 2000);
    EXPECT_EQ (reports, std::vector<bool> ({ true, false }));

    // The receiver is a local object, so it is taken off the broadcaster before it goes out of
    // scope.
    bypass.getBypassBroadcaster().removeListener (&receiver);
}

TEST (AudioCallback, TheCallbackWatchdogRestsWithoutCallbacksAndTellsWhenTheyStartAndStop)
{
    ProbeInstrument p;
    p.instrument.prepareToPlay (48000.0, 512);

    struct Receiver
    {
        std::vector<bool> reports;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    Receiver receiver;
    auto& reports = receiver.reports;
    auto& watchdog = p.instrument.getPluginBypassHandler();
    watchdog.getActivityBroadcaster().addListener (receiver, [] (Receiver& r, bool running) { r.reports.push_back (running); }, false);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! watchdog.isTimerRunning(); }, 1000));
    // The extra 100 ms would catch a late report after the timer has stopped: an instrument that
    // never had a callback must not announce anything.
    testing::runMessageLoopFor (100);
    EXPECT_TRUE (reports.empty());

    for (int round = 0; round < 2; ++round)
    {
        // Callbacks for 300 ms, then none.
        std::thread audio ([&p]
        {
            for (int i = 0; i < 60; ++i)
            {
                p.instrument.renderInBlocks ({}, 512, 512);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

        // Round 0 expects one report here and two after the callbacks end, round 1 three and four.
        // The exact count also makes a surplus report fail the test.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return reports.size() == (size_t) (2 * round + 1); }, 2000));
        audio.join();

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return reports.size() == (size_t) (2 * round + 2); }, 2000));
        // The timer has to be at rest before the next round, which then shows that callbacks wake
        // it again.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! watchdog.isTimerRunning(); }, 1000));
    }

    EXPECT_EQ (reports, std::vector<bool> ({ true, false, true, false }));
    watchdog.getActivityBroadcaster().removeListener (&receiver);
}

TEST (AudioCallback, HostTransportReachesTheMainChainAsStartStopAndClockEvents)
{
    ProbeInstrument p;
    testing::TempoTestPlayHead host;
    p.instrument.setPlayHead (&host);
    p.instrument.prepareToPlay (48000.0, 512);
    p.instrument.getMainSynthChain()->setClockSpeedExponent (0);    // one tick per quarter note

    auto eventsOfBlock = [&] (bool playing, double ppq)
    {
        host.set (playing, ppq, 120.0);
        // Cleared before each block so that the result holds the events of this block alone.
        p.probe->received.clear();

        juce::MidiBuffer midi;
        renderChunk (p.instrument, 512, midi);

        std::vector<std::pair<OrvoEvent::Type, int>> result;

        for (const auto& r : p.probe->received)
            result.push_back ({ r.event.getType(), r.event.getTimeStamp() });

        return result;
    };

    using T = OrvoEvent::Type;
    using Events = std::vector<std::pair<OrvoEvent::Type, int>>;

    EXPECT_EQ (eventsOfBlock (true, 0.5), Events ({ { T::MidiStart, 0 } }));
    // From 0.99 to the next quarter is 0.01 * 24000 = 240 samples, inside the block of 512. The
    // block before it spans just 0.5 to about 0.521, so no tick falls into it.
    EXPECT_EQ (eventsOfBlock (true, 0.99), Events ({ { T::SongPosition, 240 } })) << "a quarter at 120 bpm is 24000 samples";
    EXPECT_EQ ((bool) p.instrument.getPlayHeadObject()->getProperty ("isPlaying"), true);
    EXPECT_EQ (eventsOfBlock (false, 1.2), Events ({ { T::MidiStop, 0 } }));
    // Stop is sent on the change from playing to stopped, not for each stopped block.
    EXPECT_TRUE (eventsOfBlock (false, 1.2).empty());

    // The play head is declared after the instrument and so is destroyed first. Detaching it keeps
    // the instrument from holding a dangling pointer.
    p.instrument.setPlayHead (nullptr);
}

} // namespace orvo
