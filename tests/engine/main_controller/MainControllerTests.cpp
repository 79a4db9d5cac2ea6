/*
 * Checks the central controller through its public calls and a few flags set directly: default
 * state, limits on values, locks, event buffers, undo, keyboard colours, documentation and
 * shutdown. Each test builds a controller of its own, so settings held in it do not carry over.
 * Undo steps and key colour notifications depend on the message loop, so those tests run it until
 * a condition holds or the wait times out.
 */
#include <gtest/gtest.h>

#include "tests/engine/main_controller/support/SpineTestController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/PoolCollection.h"
#include "tests/support/MessageLoop.h"

#include <thread>

namespace orvo
{

TEST (MainController, BuildsTheDispatchRootOnItsOwnUpdater)
{
    testing::SpineTestController mc;

    EXPECT_EQ (mc.getRootDispatcher().getUpdater(), mc.getGlobalUIUpdater());
    EXPECT_EQ (mc.getRootDispatcher().getState(), dispatch::State::Running);
    EXPECT_EQ (mc.getRootDispatcher().getNumSourceManagers(), 2);
    EXPECT_EQ (mc.getProcessorHandler().getDispatchId().toString(), juce::String ("modules"));
}

TEST (MainController, SampleMapsComeFromTheProjectsPoolOutsideFullExpansionMode)
{
    testing::SpineTestController mc;
    EXPECT_EQ (&mc.getCurrentSampleMapPool(),
               &mc.getSampleManager().getFileHandler().getPoolCollection().getSampleMapPool());

    const MainController& constController = mc;
    EXPECT_EQ (&constController.getCurrentSampleMapPool(), &mc.getCurrentSampleMapPool());
}

TEST (MainController, MasterClockStartsInactiveAtTheDefaults)
{
    testing::SpineTestController mc;
    auto& clock = mc.getMasterClock();

    EXPECT_EQ (clock.getSyncMode(), MasterClock::Inactive);
    EXPECT_FALSE (clock.isGridEnabled());
    EXPECT_EQ (clock.getClockGrid(), 19);
    EXPECT_FALSE (clock.isPlaying());
}

// Both events are note 60 on channel 1, so the note-off at sample 64 belongs to the note-on at 0.
// The ids are compared with each other and not with a fixed number, so the test does not depend on
// where the numbering starts.
TEST (MainController, NoteOffsOfTheMasterBufferTakeTheIdsOfTheirNoteOns)
{
    testing::SpineTestController mc;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 64);

    auto& buffer = mc.getMasterEventBuffer();
    buffer.addEvents (midi);
    mc.getEventIdHandler().handleEventIds();

    ASSERT_EQ (buffer.getNumUsed(), 2);
    EXPECT_EQ (buffer.getEvent (0).getEventId(), buffer.getEvent (1).getEventId());
}

} // namespace orvo

namespace orvo
{

TEST (MainController, MaximumBlockSizeIsARasterMultipleWithinLimits)
{
    struct Case { int requested; int stored; };

    // Values are rounded down to a multiple of 16 and kept within 16 to 512: 100 becomes 6 * 16 =
    // 96, 23 becomes 16, 2000 is cut to 512, and 7 and -8 are raised to 16.
    const Case cases[] = { { 100, 96 }, { 7, 16 }, { 2000, 512 }, { 512, 512 }, { 16, 16 }, { 23, 16 }, { -8, 16 } };

    testing::SpineTestController mc;
    EXPECT_EQ (mc.getMaximumChunkSize(), 512);

    for (const auto& c : cases)
    {
        mc.setMaximumBlockSize (c.requested);
        EXPECT_EQ (mc.getMaximumChunkSize(), c.stored) << "requested " << c.requested;
    }
}

TEST (MainController, AnUnpreparedControllerReportsNoSpecs)
{
    testing::SpineTestController mc;

    // -1 marks a value that is not known yet; the maximum chunk size is a separate value and reads
    // 512 on a new controller.
    EXPECT_EQ (mc.getMaximumBlockSize(), -1);
    EXPECT_EQ (mc.getProcessingSampleRate(), -1.0);
}

TEST (MainController, MidiInputFlagIsTakenOnce)
{
    testing::SpineTestController mc;
    EXPECT_FALSE (mc.takeMidiInputFlag());

    // The flag is set directly, without sending MIDI. Taking it also clears it, so the second take
    // below finds nothing.
    mc.midiInputFlag = true;

    EXPECT_TRUE (mc.takeMidiInputFlag());
    EXPECT_FALSE (mc.takeMidiInputFlag());
}

TEST (MainController, OnlyTheRenderingThreadIsInTheAudioCallback)
{
    testing::SpineTestController mc;
    // The thread id alone is not enough: the answer stays false until the callback is also marked
    // active.
    mc.audioCallbackThread = juce::Thread::getCurrentThreadId();
    EXPECT_FALSE (mc.isCallingThreadInAudioCallback());

    mc.audioCallbackActive = true;
    EXPECT_TRUE (mc.isCallingThreadInAudioCallback());

    // Starts as true, so a final false must have been written by the other thread. The join makes
    // the plain bool readable here.
    bool answerOnOtherThread = true;
    std::thread other ([&] { answerOnOtherThread = mc.isCallingThreadInAudioCallback(); });
    other.join();

    EXPECT_FALSE (answerOnOtherThread);
}

TEST (MainController, TempoReadsAs120UnlessPositive)
{
    testing::SpineTestController mc;
    EXPECT_EQ (mc.getBpm(), 120.0);

    mc.setCurrentBpm (140.0);
    EXPECT_EQ (mc.getBpm(), 140.0);
    EXPECT_EQ (mc.getMasterClock().createInternalPlayHead().bpm, 140.0);

    // At a tempo of zero a beat would have no finite length, so the getter falls back to 120
    // instead of returning the stored value.
    mc.setCurrentBpm (0.0);
    EXPECT_EQ (mc.getBpm(), 120.0);
}

TEST (MainController, AllNotesOffOnlyRaisesTheRequest)
{
    testing::SpineTestController mc;
    EXPECT_FALSE (mc.isAllNotesOffPending());

    mc.allNotesOff();

    EXPECT_TRUE (mc.isAllNotesOffPending());
}

TEST (MainController, SwitchesStartAtTheirDefaults)
{
    testing::SpineTestController mc;

    EXPECT_TRUE (mc.isSmoothBypassEnabled());
    EXPECT_TRUE (mc.shouldUseSoftBypassRamps());
    EXPECT_FALSE (mc.isSilenceSuspensionDisabled());
    EXPECT_FALSE (mc.isBeingDeleted());
    EXPECT_FALSE (mc.isNonRealtime());
    EXPECT_EQ (mc.getGlobalPlaybackRatio(), 1.0);
    EXPECT_EQ (mc.getGlobalPitchFactor(), 1.0);
    EXPECT_EQ (mc.getCustomAutomationSourceManager().getDispatchId().toString(), juce::String ("automation"));
}

TEST (MainController, CodeFontSizeIsAtLeast14)
{
    struct Case { float setting; float answer; };
    const Case cases[] = { { 0.0f, 14.0f }, { 14.0f, 14.0f }, { 9.0f, 14.0f }, { 17.5f, 17.5f } };

    testing::SpineTestController mc;

    for (const auto& c : cases)
    {
        // The value has to reach the getter even though no listener is notified: 9 is raised to
        // 14, while 17.5 passes through unchanged.
        mc.getFontSizeChangeBroadcaster().sendMessage (juce::dontSendNotification, c.setting);
        EXPECT_EQ (mc.getCodeFontSize(), c.answer);
    }
}

TEST (MainController, LockTypesMapToTheControllersSections)
{
    testing::SpineTestController mc;

    // The addresses are compared because two different sections would lock independently and not
    // exclude each other.
    EXPECT_EQ (&mc.getLockForType (4), &mc.getLock());
    EXPECT_EQ (&mc.getLockForType (3), &mc.getIteratorLock());
    EXPECT_NE (&mc.getLockForType (3), &mc.getLockForType (4));

    // Types without a section of their own share one static section.
    EXPECT_EQ (&mc.getLockForType (0), &mc.getLockForType (7));
    EXPECT_EQ (&mc.getLockForType (-1), &mc.getLockForType (0));
}

TEST (MainController, MidiOutputEventsAreCollectedInOrder)
{
    testing::SpineTestController mc;

    OrvoEvent late (OrvoEvent::Type::NoteOn, 64, 100, 1);
    // This event is added first but stamped 32, while the other keeps its lower initial stamp. The
    // buffer orders by time, so note 60 comes out before 64.
    late.setTimeStamp (32);
    OrvoEvent early (OrvoEvent::Type::NoteOn, 60, 100, 1);

    mc.addMidiOutputEvent (late);
    mc.addMidiOutputEvent (early);

    auto& out = mc.getMidiOutputBuffer();
    ASSERT_EQ (out.getNumUsed(), 2);
    EXPECT_EQ (out.getEvent (0).getNoteNumber(), 60);
    EXPECT_EQ (out.getEvent (1).getNoteNumber(), 64);
}

TEST (MainController, ChangesWithinOneTimerPeriodFormOneUndoStep)
{
    testing::SpineTestController mc;
    auto* um = mc.getControlUndoManager();

    juce::ValueTree tree ("Data");
    tree.setProperty ("a", 1, um);
    tree.setProperty ("b", 2, um);

    // A new transaction is started from a timer, which needs the message loop to run. A count of 0
    // shows that a and b are closed off; without the wait, c could join them and undo would remove
    // all three.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return um->getNumActionsInCurrentTransaction() == 0; }, 1000));

    tree.setProperty ("c", 3, um);
    um->undo();

    EXPECT_TRUE (tree.hasProperty ("a"));
    EXPECT_TRUE (tree.hasProperty ("b"));
    EXPECT_FALSE (tree.hasProperty ("c"));
}

} // namespace orvo

namespace orvo
{

namespace
{
    struct ChangeCounter  : public SafeChangeListener
    {
        void changeListenerCallback (SafeChangeBroadcaster*) override    { ++count; }
        // A plain int is enough, as the callback is delivered while the test itself runs the
        // message loop.
        int count = 0;
    };

    /** Documentation holders that remember the root they were given, installed for one test. */
    struct RootRecordingDocHooks  : public MainController::ProjectDocHooks
    {
        struct Holder  : public MarkdownDatabaseHolder
        {
            void registerContentProcessor (MarkdownContentProcessor*) override {}
            void registerItemGenerators() override                              {}
            juce::File getCachedDocFolder() const override                      { return root; }
            juce::File getDatabaseRootDirectory() const override                { return root; }

            juce::File root;
        };

        // The hooks are a global setting, so the former ones are kept here and put back by the
        // destructor; otherwise later tests would be left with a pointer to a dead object.
        RootRecordingDocHooks() : previous (MainController::getProjectDocHooks())  { MainController::setProjectDocHooks (this); }
        ~RootRecordingDocHooks() override                                          { MainController::setProjectDocHooks (previous); }

        std::unique_ptr<MarkdownDatabaseHolder> createProjectDocHolder (MainController&) const override
        {
            ++numCreated;
            return std::make_unique<Holder>();
        }

        void setProjectDocBaseURL (MarkdownDatabaseHolder&, const juce::URL&) const override {}

        void setProjectDocRoot (MarkdownDatabaseHolder& holder, const juce::File& root) const override
        {
            if (auto* h = dynamic_cast<Holder*> (&holder))
                h->root = root;
        }

        const MainController::ProjectDocHooks* previous;
        mutable int numCreated = 0;
    };
}

TEST (MainController, KeyColoursOutsideTheKeyboardChangeNothingButStillNotify)
{
    testing::SpineTestController mc;
    ChangeCounter counter;
    mc.getKeyboardState().addChangeListener (&counter);

    struct Case { int key; bool stored; };
    const Case cases[] = { { 0, true }, { 127, true }, { 128, false }, { -1, false } };

    for (const auto& c : cases)
    {
        // Taken before the call, so a notification counts whether it arrives during the call or
        // later from the message loop.
        const auto before = counter.count;
        mc.setKeyboardKeyColour (c.key, juce::Colours::red);

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return counter.count > before; })) << c.key;
        EXPECT_EQ (mc.getKeyboardState().getColourForSingleKey (c.key) == juce::Colours::red, c.stored) << c.key;
    }

    EXPECT_FALSE (mc.getKeyboardState().isColourDefinedForKey (126));

    mc.setLowestKeyToDisplay (24);
    EXPECT_EQ (mc.getKeyboardState().getLowestKeyToDisplay(), 24);

    // The counter is declared after mc and destroyed first, so it is taken off the listener list
    // while both still exist.
    mc.getKeyboardState().removeChangeListener (&counter);
}

TEST (MainController, TheProjectDocRootGoesToTheHolderMadeOnFirstUse)
{
    // Declared before the controller, so the hooks are in place when it is built and are put back
    // after it is gone.
    RootRecordingDocHooks hooks;
    testing::SpineTestController mc;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ProjectDocs");

    // The root is set before the test asks for a holder, so it must not get lost if none exists
    // yet.
    mc.setProjectDocRoot (folder);

    auto* holder = dynamic_cast<RootRecordingDocHooks::Holder*> (mc.getProjectDocHolder());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->getDatabaseRootDirectory(), folder);
    EXPECT_EQ (hooks.numCreated, 1) << "the holder is made once";
}

TEST (MainController, EachInstrumentHasItsOwnMultiSamplePool)
{
    testing::SpineTestController first;
    testing::SpineTestController second;

    ASSERT_NE (first.getXYZPool(), nullptr);
    ASSERT_NE (second.getXYZPool(), nullptr);
    EXPECT_NE (first.getXYZPool(), second.getXYZPool());
    // Asking twice gives the same pool, so the difference above does not come from making a new
    // pool on each call.
    EXPECT_EQ (first.getXYZPool(), first.getXYZPool());
}

// A value that left the globals while something else still held it, and that holds the globals
// in turn (a script object with a property set to Globals), must not keep them alive once the
// instrument is gone: the holder here is a module that goes only after the controller's own
// clean-up, as one still queued for deletion does.
TEST (MainController, AReplacedValueHoldingTheGlobalsDoesNotKeepThemAliveAfterShutdown)
{
    struct Counted  : public juce::DynamicObject
    {
        explicit Counted (bool& f) : freed (f) {}
        ~Counted() override    { freed = true; }
        bool& freed;
    };

    bool globalsFreed = false;
    juce::var heldByAModule;

    {
        auto mc = std::make_unique<testing::SpineTestController>();
        auto* globals = mc->getGlobalVariableObject();
        // This property holds the one reference to the probe, so the probe's destructor reports
        // when the globals release their properties.
        globals->setProperty ("probe", juce::var (new Counted (globalsFreed)));

        heldByAModule = juce::var (new juce::DynamicObject());
        heldByAModule.getDynamicObject()->setProperty ("g", juce::var (globals));
        // From here the two objects refer to each other, a cycle that reference counting alone
        // cannot free.
        globals->setProperty ("x", heldByAModule);
        // Replacing the value ends the reference from the globals to the object; the object still
        // holds the globals through g.
        globals->setProperty ("x", 0);

        mc.reset();
    }

    // The globals are still alive through g. Clearing the last holder must then free the object,
    // the globals and the probe in turn.
    EXPECT_FALSE (globalsFreed);
    heldByAModule = juce::var();
    EXPECT_TRUE (globalsFreed) << "the globals leaked";
}

} // namespace orvo
