#include "tests/engine/processors/support/MidiplayerTestFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace orvo
{
namespace midi_player_hook_tests
{

using testing::midiplayer::PlayerTest;
using MidiPlayerHookConcurrency = PlayerTest;

/** A playback listener that answers a stop by starting again from within the notification,
    as a synchronous script callback may.
*/
struct RestartingListener  : public MidiPlayer::PlaybackListener
{
    explicit RestartingListener (MidiPlayer& p) : player (p) {}

    void playbackChanged (int timestamp, int playState) override
    {
        ++numCalls;

        if (playState == MidiPlayer::Stop)
            player.play (timestamp);
    }

    MidiPlayer& player;
    std::atomic<int> numCalls { 0 };
};

struct CountingListener  : public MidiPlayer::PlaybackListener
{
    void playbackChanged (int, int) override    { ++numCalls; }

    std::atomic<int> numCalls { 0 };
};

/** A record processor that stops the player from within, as a record callback may. */
struct StoppingRecordProcessor  : public MidiPlayer::EventRecordProcessor
{
    explicit StoppingRecordProcessor (MidiPlayer& p) : player (p) {}

    void processRecordEvent (OrvoEvent&) override
    {
        ++numCalls;
        player.stop (0);
    }

    MidiPlayer& player;
    std::atomic<int> numCalls { 0 };
};

/** Runs the body on a thread of its own; a body that does not end within the time is a hang,
    which ends the test program (the hung threads cannot be joined).
*/
template <typename Body>
void expectToEndWithin (std::chrono::seconds limit, Body&& body)
{
    auto result = std::async (std::launch::async, std::forward<Body> (body));

    if (result.wait_for (limit) == std::future_status::timeout)
    {
        std::fprintf (stderr, "hung: the player's hook walk did not end within %d s\n", (int) limit.count());
        std::fflush (stderr);
        std::_Exit (1);
    }

    result.get();
}

//==============================================================================
TEST_F (MidiPlayerHookConcurrency, ATransportChangeFromWithinAHookNeverWaitsForAWaitingWriter)
{
    addNotes ({ { 60, 0.0, 480.0 } });

    RestartingListener restarting (*player);
    StoppingRecordProcessor stopping (*player);
    CountingListener other;
    player->addPlaybackListener (&restarting);
    player->addEventRecordProcessor (&stopping);

    // Bounded: a fixed number of nested changes against a writer that adds and removes a hook.
    constexpr int numRounds = 20000;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        while (! done.load())
        {
            player->addPlaybackListener (&other);
            player->removePlaybackListener (&other);
        }
    });

    expectToEndWithin (std::chrono::seconds (60), [&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            // A stop whose listener plays again from within...
            player->stop (0);

            // ...and a recorded note whose record processor stops from within.
            player->record (0);
            OrvoEvent on (OrvoEvent::Type::NoteOn, 60, 90, 1);
            on.setEventId ((juce::uint16) (i % 60000 + 1));
            player->processEvent (on);
            player->discardPendingOverdub();
        }
    });

    done = true;
    writer.join();

    player->removePlaybackListener (&restarting);
    player->removeEventRecordProcessor (&stopping);

    EXPECT_GE (restarting.numCalls.load(), numRounds * 2);
    EXPECT_EQ (stopping.numCalls.load(), numRounds);
}

} // namespace midi_player_hook_tests
} // namespace orvo
