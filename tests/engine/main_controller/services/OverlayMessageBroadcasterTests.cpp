/*
 * Checks that overlay messages reach the listeners from the message loop rather than inside
 * setOverlayMessage(), that several changes merge into the last one, and that a critical error
 * blocks later ones. The tests set messages, run the loop for tickMs and then read what a
 * recording listener collected. They also cover duplicate, removed and deleted listeners, and the
 * fixed text of the states.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/OverlayMessageBroadcaster.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{

namespace
{
    // Each call appends to both arrays, so equal indices belong to the same message and the size
    // is the number of calls.
    struct RecordingOverlayListener  : public OverlayMessageBroadcaster::Listener
    {
        void overlayMessageSent (int state, const juce::String& message) override
        {
            states.add (state);
            messages.add (message);
        }

        juce::Array<int> states;
        juce::StringArray messages;
    };

    // How long the loop runs in each step. A message has to arrive within this time, and the
    // checks that nothing arrives cover only this time.
    constexpr int tickMs = 50;
}

TEST (OverlayMessageBroadcaster, SeveralChangesBeforeTheMessageThreadRunsArriveAsTheLastOne)
{
    OverlayMessageBroadcaster broadcaster;
    RecordingOverlayListener listener;
    broadcaster.addOverlayListener (&listener);

    broadcaster.setOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "first");
    broadcaster.setOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "second");

    // The loop has not run yet, so a direct call from setOverlayMessage() would show up here.
    EXPECT_TRUE (listener.states.isEmpty());

    testing::runMessageLoopFor (tickMs);

    ASSERT_EQ (listener.states.size(), 1);
    EXPECT_EQ (listener.states[0], OverlayMessageBroadcaster::CustomErrorMessage);
    EXPECT_EQ (listener.messages[0], juce::String ("second"));
}

TEST (OverlayMessageBroadcaster, ACriticalErrorStaysAndSilencesLaterChanges)
{
    OverlayMessageBroadcaster broadcaster;
    RecordingOverlayListener listener;
    broadcaster.addOverlayListener (&listener);

    broadcaster.setOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, "broken");
    testing::runMessageLoopFor (tickMs);
    // The critical message has to be delivered before the next one is set; otherwise the two could
    // merge and a single call would prove nothing.
    ASSERT_EQ (listener.states.size(), 1);

    broadcaster.setOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "later");
    testing::runMessageLoopFor (tickMs);

    // The later error neither reaches the listener nor replaces the stored state and text.
    EXPECT_EQ (listener.states.size(), 1);
    EXPECT_EQ (broadcaster.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_EQ (broadcaster.getCurrentOverlayMessage(), juce::String ("broken"));
}

TEST (OverlayMessageBroadcaster, ListenersGoneOrRemovedHearNothingAndTheRestStillDo)
{
    OverlayMessageBroadcaster broadcaster;
    RecordingOverlayListener kept, removed;
    auto deleted = std::make_unique<RecordingOverlayListener>();

    broadcaster.addOverlayListener (deleted.get());
    broadcaster.addOverlayListener (&removed);
    broadcaster.addOverlayListener (&kept);
    // Registered twice on purpose: the single call expected below shows that the duplicate is
    // ignored.
    broadcaster.addOverlayListener (&kept);

    // Destroyed without being removed first, so the broadcaster has to notice by itself that this
    // entry is dead and go on to the others.
    deleted.reset();
    broadcaster.removeOverlayListener (&removed);

    broadcaster.setOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound);
    testing::runMessageLoopFor (tickMs);

    EXPECT_TRUE (removed.states.isEmpty());
    ASSERT_EQ (kept.states.size(), 1);
    EXPECT_EQ (kept.states[0], OverlayMessageBroadcaster::SamplesNotFound);
}

TEST (OverlayMessageBroadcaster, FixedTextsBelongOnlyToTheStatesWithoutACustomMessage)
{
    // The state is a plain int, so the table can also pass the bare number 5. Like the three
    // custom states it gives an empty text.
    struct Case { int state; juce::String text; };

    const Case cases[] =
    {
        { OverlayMessageBroadcaster::AppDataDirectoryNotFound, "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)" },
        { OverlayMessageBroadcaster::SamplesNotInstalled,      "This should never show :)" },
        { OverlayMessageBroadcaster::SamplesNotFound,          "The sample directory could not be located. \nClick below to choose the sample folder." },
        { OverlayMessageBroadcaster::IllegalBufferSize,        "The audio buffer size should be a multiple of 8. Please adjust your audio settings" },
        { OverlayMessageBroadcaster::CriticalCustomErrorMessage, {} },
        { OverlayMessageBroadcaster::CustomErrorMessage,       {} },
        { OverlayMessageBroadcaster::CustomInformation,        {} },
        { 5,                                                   {} }
    };

    for (const auto& c : cases)
        EXPECT_EQ (OverlayMessageBroadcaster::getOverlayTextMessage (c.state), c.text) << "state " << c.state;
}

} // namespace orvo
