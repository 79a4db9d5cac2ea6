/*
 * Checks that a processor change reaches the listeners inside the sending call or later from the
 * message loop, depending on the last argument of sendProcessorChangeMessage(). A recording
 * listener keeps the processor, the event type and the dispatcher's state of each call.
 * getPendingEventType() shows whether an event still waits for delivery. The last test changes the
 * listener list while it is being notified.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "tests/engine/main_controller/support/ManagerTestProcessor.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{

namespace
{
    using ChangeHandler = MainController::ProcessorChangeHandler;

    struct RecordingChangeListener  : public ChangeHandler::Listener
    {
        void onProcessorChange (Processor* p, int eventType) override
        {
            processors.add (p);
            eventTypes.add (eventType);
            // Running is only a filler when no dispatcher is set, so dispatchStates means
            // something only in a test that sets rootDispatcher.
            dispatchStates.add (rootDispatcher != nullptr ? rootDispatcher->getState() : dispatch::State::Running);

            // Runs after the recording, so a listener that removes itself here has still noted the
            // call.
            if (onCall)
                onCall();
        }

        juce::Array<Processor*> processors;
        juce::Array<int> eventTypes;
        juce::Array<dispatch::State> dispatchStates;
        dispatch::RootObject* rootDispatcher = nullptr;
        std::function<void()> onCall;
    };

    // mc is declared first because processor and handler are built with it; being destroyed in
    // reverse order, they also go before it.
    struct ProcessorChangeHandlerTest  : public ::testing::Test
    {
        testing::SpineTestController mc;
        testing::ManagerTestProcessor processor { &mc, "module" };
        ChangeHandler handler { mc };
    };
}

TEST_F (ProcessorChangeHandlerTest, ASynchronousChangeArrivesBeforeTheCallReturnsWithDispatchPaused)
{
    RecordingChangeListener listener;
    listener.rootDispatcher = &mc.getRootDispatcher();
    handler.addProcessorChangeListener (&listener);

    handler.sendProcessorChangeMessage (&processor, ChangeHandler::TreeCleared, true);

    ASSERT_EQ (listener.eventTypes.size(), 1);
    EXPECT_EQ (listener.processors[0], &processor);
    EXPECT_EQ (listener.eventTypes[0], (int) ChangeHandler::TreeCleared);
    // Dispatch is paused only during the notification; the check below finds it running again
    // after the call.
    EXPECT_EQ (listener.dispatchStates[0], dispatch::State::Paused);

    EXPECT_EQ (mc.getRootDispatcher().getState(), dispatch::State::Running);
    EXPECT_EQ (handler.getPendingEventType(), (int) ChangeHandler::NoEvent);
}

TEST_F (ProcessorChangeHandlerTest, AnAsynchronousChangeArrivesOnTheMessageThread)
{
    RecordingChangeListener listener;
    handler.addProcessorChangeListener (&listener);

    handler.sendProcessorChangeMessage (&processor, ChangeHandler::ProcessorsAdded, false);

    EXPECT_TRUE (listener.eventTypes.isEmpty());
    // Until the loop runs, the event is held as pending, and delivering it sets this back to
    // NoEvent.
    EXPECT_EQ (handler.getPendingEventType(), (int) ChangeHandler::ProcessorsAdded);

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.eventTypes.size() == 1; }));
    EXPECT_EQ (listener.eventTypes[0], (int) ChangeHandler::ProcessorsAdded);
    EXPECT_EQ (handler.getPendingEventType(), (int) ChangeHandler::NoEvent);
}

TEST_F (ProcessorChangeHandlerTest, ListenersMayRemoveThemselvesAndDeadOnesAreDropped)
{
    RecordingChangeListener selfRemoving, second;
    auto deleted = std::make_unique<RecordingChangeListener>();

    selfRemoving.onCall = [&] { handler.removeProcessorChangeListener (&selfRemoving); };

    // The dead entry comes first and the self-removing one second, so both are met before the
    // listener that must still be reached.
    handler.addProcessorChangeListener (deleted.get());
    handler.addProcessorChangeListener (&selfRemoving);
    handler.addProcessorChangeListener (&second);
    handler.addProcessorChangeListener (&second);
    deleted.reset();

    handler.sendProcessorChangeMessage (&processor, ChangeHandler::ProcessorsAdded, true);
    // The second round reaches only the listener that stayed, giving 1 and 2 calls. Counting the
    // duplicate would give 4, and skipping an entry after the removal would give less than 2.
    handler.sendProcessorChangeMessage (&processor, ChangeHandler::ProcessorsAdded, true);

    EXPECT_EQ (selfRemoving.eventTypes.size(), 1);
    EXPECT_EQ (second.eventTypes.size(), 2);
}

} // namespace orvo
