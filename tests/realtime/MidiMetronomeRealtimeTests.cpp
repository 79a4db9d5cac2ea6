// The metronome reads its player's current sequence on the audio thread while the message
// thread replaces and clears the player's sequences.
#include "engine/processors/effects/MidiMetronome.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace midi_metronome_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

orvo::OrvoMidiSequence::Ptr makeSequence (double lengthInQuarters)
{
    orvo::OrvoMidiSequence::Ptr s (new orvo::OrvoMidiSequence());
    s->setLengthInQuarters (lengthInQuarters);
    return s;
}

TEST (MidiMetronomeRealtime, ClearingThePlayersSequencesNeverLeavesTheAudioThreadToFreeOne)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    orvo::testing::TestInstrumentProcessor instrument;

    // Only the metronome reads the player on the render thread: the player itself is not
    // rendered, so what the watch counts is the metronome's.
    orvo::MidiPlayer player (&instrument, "Player");
    player.addSequence (makeSequence (16.0), true);
    ASSERT_TRUE (player.play (0));

    orvo::MidiMetronome metronome (&instrument, "Metronome");
    metronome.setPlayer (&player);
    metronome.setAttribute (orvo::MidiMetronome::Enabled, 1.0f, orvo::dispatch::DispatchType::ignore);

    // Short blocks, so that reading the sequence is most of what the render thread does.
    constexpr int blockSize = 8;
    juce::AudioSampleBuffer block (2, blockSize);
    RenderThread thread;
    thread.run ([&] { metronome.applyEffect (block, 0, blockSize); });

    std::atomic<bool> rendering { true };
    RealtimeCounts counts;
    int numBlocks = 0;

    std::thread audio ([&]
    {
        thread.run ([&]
        {
            RealtimeWatch watch;

            while (rendering.load())
            {
                block.clear();
                metronome.applyEffect (block, 0, blockSize);
                ++numBlocks;
            }

            counts = watch.getCounts();
        });
    });

    for (int i = 0; i < 100000; ++i)
    {
        player.addSequence (makeSequence (4.0 + (double) (i % 5)), true);
        player.clearSequences (false);
    }

    rendering.store (false);
    audio.join();

    EXPECT_GT (numBlocks, 100);

    // A spin of the read lock while a clear writes is allowed; freeing a sequence is not.
    EXPECT_EQ (counts.allocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.deallocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

} // namespace midi_metronome_guard
