// The player plays and records its current sequence on the audio thread, and a script asks
// about it there, while another thread replaces and clears the player's sequences.
#include "engine/processors/midi/player/MidiPlayer.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace midi_player_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

// Only the threads that change the list may free a sequence; the counting hooks leave
// sanitizer builds, the destructor's own count does not.
thread_local bool mayFreeSequences = false;
std::atomic<int> numFreedElsewhere { 0 };

struct WatchedSequence  : public orvo::OrvoMidiSequence
{
    ~WatchedSequence() override
    {
        if (! mayFreeSequences)
            ++numFreedElsewhere;
    }
};

/** A bar of eight notes, so that every block plays some. */
orvo::OrvoMidiSequence::Ptr makeSequence (double lengthInQuarters)
{
    orvo::OrvoMidiSequence::Ptr s (new WatchedSequence());
    s->createEmptyTrack();

    juce::MidiMessageSequence track;

    for (int i = 0; i < 8; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 60 + i, 0.8f), i * 480.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480.0 + 240.0);
    }

    track.updateMatchedPairs();
    s->swapCurrentSequence (new juce::MidiMessageSequence (track));
    s->setLengthInQuarters (lengthInQuarters);
    return s;
}

/** Adds and clears sequences on a thread of its own until it is told to stop. */
struct ListChanger
{
    explicit ListChanger (orvo::MidiPlayer& p)
        : player (p),
          thread ([this]
          {
              mayFreeSequences = true;

              for (int i = 0; running.load() || i < 1000; ++i)
              {
                  player.addSequence (makeSequence (4.0 + (double) (i % 5)), true);

                  if (i % 3 != 0)
                      player.clearSequences (false);
              }
          })
    {
    }

    ~ListChanger()
    {
        running.store (false);
        thread.join();
    }

    orvo::MidiPlayer& player;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST (MidiPlayerRealtime, ClearingTheSequencesWhileThePlayerPlaysAndRecordsNeverLeavesTheAudioThreadToFreeOne)
{
    mayFreeSequences = true;
    numFreedElsewhere = 0;

    orvo::testing::TestInstrumentProcessor instrument;

    // The player is not in a chain: what the render thread does is only its own.
    orvo::MidiPlayer player (&instrument, "Player");
    constexpr int blockSize = 16;
    player.prepareToPlay (44100.0, blockSize);
    player.addSequence (makeSequence (4.0), true);
    player.record (0);

    orvo::OrvoEventBuffer buffer;
    RealtimeCounts counts;
    int numBlocks = 0;
    std::atomic<bool> rendering { true };

    const auto renderBlock = [&] (int i)
    {
        buffer.clear();
        player.prepareEventBuffer (buffer, blockSize);

        // Recorded events read the sequence as well.
        orvo::OrvoEvent played (i % 2 == 0 ? orvo::OrvoEvent::Type::NoteOn : orvo::OrvoEvent::Type::NoteOff, 40, 100, 1);
        played.setEventId ((juce::uint16) (1 + i / 2 % 100));
        player.processEvent (played);
    };

    RenderThread audio;
    audio.run ([&] { renderBlock (0); });

    {
        const ListChanger changer (player);

        std::thread watched ([&]
        {
            audio.run ([&]
            {
                RealtimeWatch::forgetCallSites();
                const RealtimeWatch watch;

                while (rendering.load())
                    renderBlock (++numBlocks);

                counts = watch.getCounts();
            });
        });

        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        rendering.store (false);
        watched.join();
    }

    EXPECT_GT (numBlocks, 1000);
    EXPECT_EQ (numFreedElsewhere.load(), 0);

    if (RealtimeWatch::isAvailable())
    {
        // A spin of the list's lock while a clear writes is allowed; freeing is not.
        EXPECT_EQ (counts.allocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.deallocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

TEST (MidiPlayerRealtime, ScriptQueriesOfTheSequenceWhileAnotherThreadClearsTheListNeverFreeOneOnTheAudioThread)
{
    mayFreeSequences = true;
    numFreedElsewhere = 0;

    orvo::testing::ScriptInstrument s;

    auto* player = new orvo::MidiPlayer (&s.instrument, "Player");
    player->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);

    const auto r = s.compile (R"(
        const var mp = Synth.getMidiPlayer ("Player");
        reg sum = 0;
        reg i = 0;

        function onNoteOn()
        {
            for (i = 0; i < 500; i++)
                sum = (sum + mp.getNumTracks() + mp.isSequenceEmpty (-1) + mp.isSequenceEmpty (1)) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // Stopped, the player reads no sequence itself: only the script's calls do.
    player->addSequence (makeSequence (4.0), true);

    auto blocks = orvo::testing::makeNoteBlocks (1000, 2);
    RealtimeCounts counts;

    {
        const ListChanger changer (*player);
        counts = orvo::testing::playUnderWatch (s.instrument, blocks, orvo::testing::ScriptInstrument::blockSize);
    }

    EXPECT_EQ (s.script->firstError, "");
    EXPECT_EQ (numFreedElsewhere.load(), 0);

    if (RealtimeWatch::isAvailable())
    {
        EXPECT_EQ (counts.allocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.deallocations, 0) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

} // namespace midi_player_guard
