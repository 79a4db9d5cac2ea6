/*
 * Events sent by a data object are followed to its listeners, either at once or through the shared
 * updater that runs on the message loop. Asynchronous events wait in one pending place where the
 * higher type wins, and a content change or redirection is followed by the current display
 * position. Most checks therefore compare a short text of the events in order, with 1 for a
 * position, 2 for a content change and 3 for a redirection. Further tests cover who owns an
 * editor's look and feel, how a source watcher announces changes, and what happens when other
 * threads send during rest or delivery.
 */
#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/threading/AudioThreadMark.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TimerThreadWakeUps.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvo;
using EventType = ComplexDataUIUpdaterBase::EventType;

namespace
{
    /** A data object without data of its own. */
    struct TestData  : public ComplexDataUIBase
    {
        bool fromBase64String (const juce::String&) override    { return true; }
        juce::String toBase64String() const override            { return {}; }
    };

    /** Records each event as "type:value". */
    struct RecordingListener  : public ComplexDataUIUpdaterBase::EventListener
    {
        // The lock lets a test read the list while an event is being added. It is also what
        // getEvents takes before it copies, so callers work on a snapshot and hold no lock.
        void onComplexDataEvent (EventType t, juce::var v) override
        {
            const juce::ScopedLock sl (lock);
            events.add (juce::String ((int) t) + ":" + v.toString());
        }

        juce::StringArray getEvents() const
        {
            const juce::ScopedLock sl (lock);
            return events;
        }

        /** The events joined by blanks, so that a failure prints them readably. */
        std::string text() const
        {
            return getEvents().joinIntoString (" ").toStdString();
        }

        juce::CriticalSection lock;
        juce::StringArray events;
    };

    struct NotifierFixture  : public ::testing::Test
    {
        NotifierFixture()
        {
            data.setGlobalUIUpdater (&updater);
            data.getUpdater().addEventListener (&listener);
        }

        // The listener leaves before any member is destroyed, while the notifier it is registered
        // with still exists.
        ~NotifierFixture() override
        {
            data.getUpdater().removeEventListener (&listener);
        }

        /** Runs the message loop until the listener has this many events, then a little longer. */
        void runUntilEvents (int num)
        {
            // Running out of time is not reported here; the comparison in the calling test then
            // fails and prints what did arrive.
            orvo::testing::runMessageLoopUntil ([&] { return listener.getEvents().size() >= num; }, 1000);
            // The extra ticks give a surplus event time to show up, so that an exact comparison
            // also proves that nothing more was sent.
            orvo::testing::runMessageLoopFor (2 * PooledUIUpdater::tickIntervalMs);
        }

        // Members are destroyed in reverse order, so the updater outlives the data object that was
        // given a pointer to it.
        PooledUIUpdater updater;
        TestData data;
        RecordingListener listener;
    };
}

TEST_F (NotifierFixture, PendingContentChangeIsDeliveredBeforeTheDisplayPosition)
{
    data.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 3);
    // The position is the lower event and does not displace the pending change. It is stored,
    // though, and goes out as the position that follows the change.
    data.setDisplayedValue (0.5f);
    EXPECT_TRUE (listener.getEvents().isEmpty());

    runUntilEvents (2);
    EXPECT_EQ (listener.text(), "2:3 1:0.5");
}

TEST_F (NotifierFixture, LaterContentChangeReplacesThePendingOne)
{
    data.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 3);
    data.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 7);

    runUntilEvents (2);
    // No position was set in this test, so 1.0 is the value a new notifier starts with.
    EXPECT_EQ (listener.text(), "2:7 1:1.0");
}

TEST_F (NotifierFixture, AsynchronousDisplayPositionsAreDeliveredAlone)
{
    data.getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationAsync);
    data.getUpdater().sendDisplayIndexMessage (0.75f, juce::sendNotificationAsync);

    runUntilEvents (1);
    // Both positions were sent before the loop ran, so they share one delivery with the later
    // value. A position brings no content change along with it.
    EXPECT_EQ (listener.text(), "1:0.75");
    EXPECT_FLOAT_EQ (data.getUpdater().getLastDisplayValue(), 0.75f);
}

TEST_F (NotifierFixture, SynchronousRepeatOfThePendingDisplayValueIsSentOnlyWhenForced)
{
    struct Case { bool force; std::string expected; };
    const Case cases[] = { { false, "" }, { true, "1:0.25" } };

    for (const auto& tc : cases)
    {
        // Clearing without the lock works because no event is pending at this point and no other
        // thread is sending.
        listener.events.clear();
        data.getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationAsync);
        // The value equals the one just stored, so without force it counts as already known and is
        // not delivered. The call still takes away the pending asynchronous event, which is why
        // the first case stays empty.
        data.getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationSync, tc.force);
        EXPECT_EQ (listener.text(), tc.expected);

        // Either way, nothing stays pending.
        orvo::testing::runMessageLoopFor (3 * PooledUIUpdater::tickIntervalMs);
        EXPECT_EQ (listener.text(), tc.expected);
    }
}

TEST_F (NotifierFixture, LowerSynchronousEventDoesNotSwallowAPendingContentChange)
{
    data.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 4);
    // Although synchronous, the position is not delivered here. Sending it at once would clear the
    // pending slot and the listeners would never hear of change 4, so it only updates the value
    // that follows that change.
    data.getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync);
    EXPECT_TRUE (listener.getEvents().isEmpty());

    runUntilEvents (2);
    EXPECT_EQ (listener.text(), "2:4 1:0.5");
}

TEST_F (NotifierFixture, RedirectionReachesEveryListenerAtOnceFollowedByThePosition)
{
    RecordingListener second;
    data.getUpdater().addEventListener (&second);
    data.setDisplayedValue (0.125f);

    // No message loop runs in this test, so whatever the listeners have recorded was delivered
    // inside this call. A redirection carries no value, hence the blank after \"3:\" in the
    // expected text.
    data.getUpdater().sendContentRedirectedMessage();

    EXPECT_EQ (listener.text(), "3: 1:0.125");
    EXPECT_EQ (second.text(), "3: 1:0.125");

    // The local listener is destroyed before the fixture's data object, so it has to be taken out
    // here.
    data.getUpdater().removeEventListener (&second);
}

TEST_F (NotifierFixture, DontSendNotificationSendsNothing)
{
    data.getUpdater().sendContentChangeMessage (juce::dontSendNotification, 1);
    orvo::testing::runMessageLoopFor (3 * PooledUIUpdater::tickIntervalMs);
    EXPECT_TRUE (listener.getEvents().isEmpty());
}

TEST (ComplexDataUIUpdater, WithoutGlobalUpdaterAsynchronousEventsWaitUntilOneIsSet)
{
    PooledUIUpdater first, second;
    TestData data;
    RecordingListener listener;
    data.getUpdater().addEventListener (&listener);

    data.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 2);
    orvo::testing::runMessageLoopFor (3 * PooledUIUpdater::tickIntervalMs);
    EXPECT_TRUE (listener.getEvents().isEmpty());

    data.setGlobalUIUpdater (&first);
    // The first updater set stays in charge and a later one is ignored. The change sent before
    // either existed is kept, and it is delivered once the first updater is in place.
    data.setGlobalUIUpdater (&second);
    EXPECT_EQ (data.getUpdater().getGlobalUIUpdater(), &first);

    orvo::testing::runMessageLoopUntil ([&] { return ! listener.getEvents().isEmpty(); }, 1000);
    EXPECT_EQ (listener.text(), "2:2 1:1.0");

    data.getUpdater().removeEventListener (&listener);
}

TEST (ComplexDataUIUpdater, RemovedListenerHearsNothingFurther)
{
    TestData data;
    RecordingListener kept, removed;
    data.getUpdater().addEventListener (&kept);
    data.getUpdater().addEventListener (&removed);
    // The second add has no effect, since a single removal below is enough to silence the
    // listener.
    data.getUpdater().addEventListener (&removed);

    data.getUpdater().removeEventListener (&removed);
    data.getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 1);

    // Two events are one change plus the position that follows it.
    EXPECT_EQ (kept.getEvents().size(), 2);
    EXPECT_TRUE (removed.getEvents().isEmpty());
    data.getUpdater().removeEventListener (&kept);
}

TEST (ComplexDataUIUpdater, OnlyOneHundredTwentySevenListenersAreServedAndDeadOnesArePruned)
{
    TestData data;
    auto& notifier = data.getUpdater();
    std::vector<std::unique_ptr<RecordingListener>> served;

    // One slot less than the table has is filled, which is the 127 of the test's name.
    for (int i = 0; i < ComplexDataUIUpdaterBase::numListenerSlots - 1; ++i)
    {
        served.push_back (std::make_unique<RecordingListener>());
        notifier.addEventListener (served.back().get());
    }

    RecordingListener extra;
    notifier.addEventListener (&extra);
    notifier.sendContentChangeMessage (juce::sendNotificationSync, 1);
    // A listener beyond the limit is turned away without an error; the one way to notice is that
    // it hears nothing.
    EXPECT_TRUE (extra.getEvents().isEmpty());
    EXPECT_EQ (served.front()->getEvents().size(), 2);

    // A listener that dies without removing itself frees its slot at the next add.
    served.erase (served.begin());
    // This add finds the slot of the destroyed listener and reuses it. The expected text holds
    // just change 2, because the refused add was not remembered.
    notifier.addEventListener (&extra);
    notifier.sendContentChangeMessage (juce::sendNotificationSync, 2);
    EXPECT_EQ (extra.text(), "2:2 1:1.0");

    for (auto& l : served)
        notifier.removeEventListener (l.get());

    notifier.removeEventListener (&extra);
}

//==============================================================================
namespace
{
    // Counts its own destruction in a variable of the test, which has to outlive the object.
    struct CountingLookAndFeel  : public juce::LookAndFeel_V4
    {
        explicit CountingLookAndFeel (int& counter) : deletions (counter) {}
        ~CountingLookAndFeel() override     { ++deletions; }

        int& deletions;
    };

    struct TestEditor  : public juce::Component,
                         public ComplexDataUIBase::EditorBase
    {
        // EditorBase is destroyed before Component, as bases go in reverse order of declaration,
        // and it deletes a look and feel it owns. The component must let go of it first, or it
        // would still refer to a deleted object.
        ~TestEditor() override              { setLookAndFeel (nullptr); }
        void setComplexDataUIBase (ComplexDataUIBase*) override {}
    };
}

TEST (ComplexDataEditorBase, OwnedLookAndFeelIsDeletedWhenReplaced)
{
    int deletions = 0;

    {
        TestEditor editor;
        auto* first = new CountingLookAndFeel (deletions);
        auto* second = new CountingLookAndFeel (deletions);

        editor.setSpecialLookAndFeel (first, true);
        // Setting the same object again must not delete it as the replaced one, or the editor
        // would be left with a dangling pointer.
        editor.setSpecialLookAndFeel (first, true);
        EXPECT_EQ (deletions, 0);
        EXPECT_EQ (&editor.getLookAndFeel(), first);

        editor.setSpecialLookAndFeel (second, true);
        EXPECT_EQ (deletions, 1);
        EXPECT_EQ (&editor.getLookAndFeel(), second);
        EXPECT_EQ (editor.getSpecialLookAndFeel(), second);
    }

    // The second object was still set when the editor went out of scope, so the editor's end
    // accounts for the second deletion.
    EXPECT_EQ (deletions, 2);
}

TEST (ComplexDataEditorBase, LookAndFeelThatIsNotOwnedIsNeverDeleted)
{
    int deletions = 0;
    // Declared after the counter, so it is destroyed first and can still count. That happens after
    // the check below, which therefore sees 0.
    CountingLookAndFeel laf (deletions);

    {
        TestEditor editor;
        editor.setSpecialLookAndFeel (&laf, false);
        EXPECT_EQ (&editor.getLookAndFeel(), &laf);
    }

    EXPECT_EQ (deletions, 0);
}

//==============================================================================
namespace
{
    struct RecordingSourceListener  : public ComplexDataUIBase::SourceListener
    {
        explicit RecordingSourceListener (ComplexDataUIBase::SourceWatcher& w) : watcher (w) {}

        void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override
        {
            changes.push_back ({ oldSource, newSource });
            // Asks the watcher during the call, which shows whether listeners are told before or
            // after the new source is stored.
            storedDuringCall = watcher.getCurrentSource();
        }

        ComplexDataUIBase::SourceWatcher& watcher;
        std::vector<std::pair<ComplexDataUIBase*, ComplexDataUIBase*>> changes;
        ComplexDataUIBase* storedDuringCall = nullptr;
    };
}

TEST (ComplexDataSourceWatcher, AnnouncesEachChangeOnceBeforeStoringIt)
{
    ComplexDataUIBase::SourceWatcher watcher;
    RecordingSourceListener listener (watcher);
    watcher.addSourceListener (&listener);
    watcher.addSourceListener (&listener);

    // The pointers keep both objects alive, because the watcher itself does not hold on to a
    // source.
    ComplexDataUIBase::Ptr a (new TestData()), b (new TestData());

    watcher.setNewSource (a.get());
    watcher.setNewSource (a.get());
    watcher.setNewSource (b.get());

    using Change = std::pair<ComplexDataUIBase*, ComplexDataUIBase*>;
    const std::vector<Change> expected { { nullptr, a.get() }, { a.get(), b.get() } };
    EXPECT_EQ (listener.changes, expected);
    // While the change from a to b was announced the watcher still returned a, so a listener can
    // reach the old source through it.
    EXPECT_EQ (listener.storedDuringCall, a.get());
    EXPECT_EQ (watcher.getCurrentSource(), b.get());
}

TEST (ComplexDataSourceWatcher, RemovedAndDeadListenersAreNotCalled)
{
    ComplexDataUIBase::SourceWatcher watcher;
    RecordingSourceListener removed (watcher);
    watcher.addSourceListener (&removed);
    watcher.removeSourceListener (&removed);

    {
        // Goes out of scope while still registered. The watcher has to notice this by itself, as a
        // call would reach a destroyed object.
        RecordingSourceListener dead (watcher);
        watcher.addSourceListener (&dead);
    }

    ComplexDataUIBase::Ptr a (new TestData());
    watcher.setNewSource (a.get());

    EXPECT_TRUE (removed.changes.empty());
    EXPECT_EQ (watcher.getCurrentSource(), a.get());
}

TEST (ComplexDataSourceWatcher, ADeletedSourceReadsAsNone)
{
    ComplexDataUIBase::SourceWatcher watcher;
    ComplexDataUIBase::Ptr a (new TestData());
    watcher.setNewSource (a.get());

    a = nullptr;
    EXPECT_EQ (watcher.getCurrentSource(), nullptr);
}

//==============================================================================
TEST (ComplexDataConcurrency, DisplayPositionsFromAnotherThreadReachTheListeners)
{
    PooledUIUpdater updater;
    TestData data;
    RecordingListener listener;
    data.setGlobalUIUpdater (&updater);
    data.getUpdater().addEventListener (&listener);

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        // Far more positions are sent than the updater has ticks, so most are replaced before they
        // are delivered. The last one is 20000 / 20000 = 1.0, and that one must arrive.
        for (int i = 1; i <= 20000; ++i)
            data.setDisplayedValue ((float) i / 20000.0f);

        done = true;
    });

    // The loop runs while the thread is still sending, so that deliveries and new positions
    // overlap.
    orvo::testing::runMessageLoopUntil ([&] { return done.load(); }, 2000);
    audio.join();
    orvo::testing::runMessageLoopFor (3 * PooledUIUpdater::tickIntervalMs);

    const auto events = listener.getEvents();
    ASSERT_FALSE (events.isEmpty());
    EXPECT_EQ (events[events.size() - 1].toStdString(), "1:1.0");

    data.getUpdater().removeEventListener (&listener);
}

TEST_F (NotifierFixture, AListenedNotifierWakesNoTimerAtRestAndStillDeliversAPositionFromAnotherThread)
{
    // An envelope's display buffer is listened to from its creation on: at rest it must not
    // keep the interface updater ticking.
    for (int round = 0; round < 2; ++round)
    {
        orvo::testing::runMessageLoopFor (4 * PooledUIUpdater::tickIntervalMs);
        const auto sleeps = orvo::testing::countTimerThreadSleepsWhileRunningFor (1000);
        ASSERT_GE (sleeps, 0);
        EXPECT_LE (sleeps, orvo::testing::timerThreadOwnWakeUpsPerSecond + 3) << "round " << round;

        // The two values differ so that the second is not a repeat of the first, and both are
        // exact as floats, which keeps their text predictable.
        const auto position = round == 0 ? 0.25f : 0.75f;
        std::thread sender ([&] { data.setDisplayedValue (position); });
        sender.join();

        // The list is not cleared between the rounds, so the expected count grows by one each
        // time.
        runUntilEvents (round + 1);
        ASSERT_EQ (listener.getEvents().size(), round + 1) << listener.text();
        EXPECT_EQ (listener.getEvents()[round], "1:" + juce::String (position));
    }
}

// Listeners must know that the thread calling them holds a listener lock (what they reach from
// there must not wait for a thread that waits for that lock): every delivery, at once or by the
// timer, marks its own thread for each listener it calls, and only for that time.
TEST_F (NotifierFixture, EveryDeliveryMarksItsOwnThreadWhileItCallsTheListeners)
{
    struct MarkListener  : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType, juce::var) override
        {
            // Starts as true, so the check fails unless the other thread really ran and answered
            // false.
            bool markedElsewhere = true;
            std::thread other ([&] { markedElsewhere = ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread(); });
            other.join();

            marks.add (ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread());
            othersMarked |= markedElsewhere;
        }

        juce::Array<bool> marks;
        bool othersMarked = false;
    };

    MarkListener marks;
    data.getUpdater().addEventListener (&marks);
    EXPECT_FALSE (ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread());

    data.getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 1);
    EXPECT_EQ (marks.marks.size(), 2) << "the change and the position";
    EXPECT_FALSE (ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread()) << "the mark outlived the delivery";

    data.getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 2);
    // The total is four, two from the synchronous change and two from this one.
    orvo::testing::runMessageLoopUntil ([&] { return marks.marks.size() >= 4; }, 1000);
    EXPECT_EQ (marks.marks.size(), 4) << "the timer's delivery";
    EXPECT_FALSE (ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread());

    EXPECT_FALSE (marks.marks.contains (false)) << "a listener was called without the mark";
    EXPECT_FALSE (marks.othersMarked) << "the mark reached another thread";
    data.getUpdater().removeEventListener (&marks);
}

// A change sent by another thread while a redirection is being delivered happened after the
// listeners may have read the data for the redirection: it must still reach them, by the timer
// when the sending thread may not wait (the audio thread's synchronous change, an asynchronous
// one). A waiting redirection may cover a lower event, one under way must be told again.
TEST_F (NotifierFixture, AChangeSentDuringTheDeliveryOfARedirectionIsNotLost)
{
    struct Row
    {
        const char* what;
        bool marked;
        juce::NotificationType n;
    };

    const Row rows[] = {
        { "the audio thread's synchronous change", true, juce::sendNotificationSync },
        { "another thread's asynchronous change", false, juce::sendNotificationAsync },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        struct SendingListener  : public ComplexDataUIUpdaterBase::EventListener
        {
            SendingListener (ComplexDataUIUpdaterBase& u, const Row& r) : updater (u), row (r) {}

            void onComplexDataEvent (EventType t, juce::var) override
            {
                // Answering the content change or the position as well would send a new change for
                // each delivery, with no end.
                if (t != EventType::ContentRedirected)
                    return;

                std::thread sender ([this]
                {
                    // The mark belongs to the sending thread and makes it count as one that
                    // renders audio, which may not wait for the delivery under way.
                    AudioThreadMark::setCallingThreadRendersAudio (row.marked);
                    updater.sendContentChangeMessage (row.n, 7);
                    AudioThreadMark::setCallingThreadRendersAudio (false);
                });

                // Joining inside the callback makes sure the change is sent while the redirection
                // is still being delivered. It also means that a sender waiting for this delivery
                // to end would block both threads for good.
                sender.join();
            }

            ComplexDataUIUpdaterBase& updater;
            const Row& row;
        };

        listener.events.clear();
        SendingListener sending (data.getUpdater(), row);
        data.getUpdater().addEventListener (&sending);

        data.getUpdater().sendContentRedirectedMessage();
        // Four events are the redirection and the change, each with its position.
        runUntilEvents (4);
        data.getUpdater().removeEventListener (&sending);

        // the change itself, or the redirection told again (which covers it)
        const auto events = listener.getEvents();
        int numRedirections = 0;

        for (const auto& e : events)
            numRedirections += e.startsWith ("3:") ? 1 : 0;

        EXPECT_TRUE (events.contains ("2:7") || numRedirections > 1) << listener.text();
    }
}
