#include "tests/engine/processors/support/MidiplayerTestFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace orvo
{
namespace midi_player_hook_tests
{

using testing::midiplayer::PlayerTest;
using MidiPlayerHookConcurrency = PlayerTest;
using MidiPlayerHooks = PlayerTest;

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

/** A playback listener and record processor in one, that writes its name into a log. */
struct NamedHook  : public MidiPlayer::PlaybackListener,
                    public MidiPlayer::EventRecordProcessor
{
    NamedHook (char n, std::string& l) : name (n), log (l) {}

    void playbackChanged (int, int) override        { log += name; }
    void processRecordEvent (OrvoEvent&) override   { log += name; }

    const char name;
    std::string& log;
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
TEST_F (MidiPlayerHooks, AReplacingHookTakesTheOldOnesPlaceInTheOrderOfCalls)
{
    addNotes ({ { 60, 0.0, 480.0 } });

    // "abc" are listed in that order; 'x' is a hook that is not listed, '-' is none.
    struct Case
    {
        char oldHook, newHook;
        const char* expectedOrder;
    };

    const Case cases[] = {
        { 'b', 'd', "adc" },      // in the old one's place
        { 'b', '-', "ac" },       // none: the old one only goes
        { 'x', 'd', "abcd" },     // an old one that is not listed: the new one comes last
        { '-', 'd', "abcd" },
        { 'b', 'c', "ac" },       // a new one that is listed already stays once, in its place
        { 'b', 'b', "abc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("replacing ") + c.oldHook + " with " + c.newHook);

        std::string log;
        NamedHook a ('a', log), b ('b', log), cHook ('c', log), d ('d', log), x ('x', log);

        const auto find = [&] (char name) -> NamedHook*
        {
            for (auto* h : { &a, &b, &cHook, &d, &x })
                if (h->name == name)
                    return h;

            return nullptr;
        };

        for (auto* h : { &a, &b, &cHook })
        {
            player->addPlaybackListener (h);
            player->addEventRecordProcessor (h);
        }

        player->replacePlaybackListener (find (c.oldHook), find (c.newHook));
        player->replaceEventRecordProcessor (find (c.oldHook), find (c.newHook));

        player->record (0);
        EXPECT_EQ (log, c.expectedOrder) << "transport change";

        log.clear();
        OrvoEvent on (OrvoEvent::Type::NoteOn, 60, 90, 1);
        on.setEventId (1);
        player->processEvent (on);
        EXPECT_EQ (log, c.expectedOrder) << "recorded event";

        player->discardPendingOverdub();
        player->stop (0);

        for (auto* h : { &a, &b, &cHook, &d, &x })
        {
            player->removePlaybackListener (h);
            player->removeEventRecordProcessor (h);
        }
    }
}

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
