/*
 * Drives the MPE panel against a real processor and checks its rows, its enable button and how
 * both follow the controller's MPE data. Most tests connect modulators to that data, load the
 * panel into a tile and then compare the panel's model, list and button with it. Changes reach the
 * panel through the message loop, so what follows an action is mostly polled with
 * runMessageLoopUntil instead of being read at once. Some tests build a row directly on a
 * modulator, without a panel. The last tests change the data from a second thread, act while audio
 * renders, and delete a modulator that is on show.
 */
#include "ui/floating_tiles/panels/MPEPanel.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{
using Row = MPEPanel::Model::Row;

/** A sine whose gain chain holds two MPE modulators and whose pitch chain holds one. */
struct MpePanelFixture  : public PanelFixture
{
    // The sine joins the main chain first, then the modulators join its inner chains. They are not
    // connected to the MPE data here, so a panel loaded without addConnection shows just the add
    // row.
    MpePanelFixture()
    {
        auto* chain = processor.getMainSynthChain();
        sine = new SineSynth (&processor, "Sine", 4);
        chain->getHandler()->add (sine, nullptr);

        // The pointers kept here are for access; the fixture never deletes the modules it adds to
        // the chains.
        gainMpe = add (sine->getGainChain(), new MPEModulator (&processor, "GainMPE", 4, Modulation::GainMode));
        secondMpe = add (sine->getGainChain(), new MPEModulator (&processor, "SlideMPE", 4, Modulation::GainMode));
        pitchMpe = add (sine->getPitchChain(), new MPEModulator (&processor, "PitchMPE", 4, Modulation::PitchMode));
    }

    // A template because the chain type is left to the caller. Returning the modulator lets a test
    // create, insert and keep it in one expression.
    template <class ChainType>
    MPEModulator* add (ChainType* c, MPEModulator* m)
    {
        c->getHandler()->add (m, nullptr);
        return m;
    }

    // Looks the data up through the processor on each call, so the tests work on the controller's
    // own connection list and mode flag rather than on a copy.
    MidiControllerAutomationHandler::MPEData& mpeData()
    {
        return processor.getMacroManager().getMidiControlAutomationHandler()->getMPEData();
    }

    // Returns null when the tile built some other content, so callers assert on the result before
    // they use it.
    MPEPanel* load()
    {
        tile.setContent (objectWith (R"({"Type": "MPEPanel"})"));
        auto* panel = dynamic_cast<MPEPanel*> (tile.getContent());

        // The size matters to the layout checks: with a height of 300 and a list that starts at
        // 32, the list is 268 high.
        if (panel != nullptr)
            panel->setSize (600, 300);

        return panel;
    }

    // Filled by the constructor. A test that has a modulator deleted must also clear its pointer
    // here, since nothing else does.
    SineSynth* sine = nullptr;
    MPEModulator* gainMpe = nullptr;
    MPEModulator* secondMpe = nullptr;
    MPEModulator* pitchMpe = nullptr;
};

using MPEPanelView = MpePanelFixture;
} // namespace

//==============================================================================
TEST_F (MPEPanelView, TheLayoutTypeGivesThePanelWithItsIconsAndOneTypeface)
{
    auto* panel = load();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPanelTypeId().toString(), "MPEPanel");
    EXPECT_EQ (MPEPanel::Factory().getId(), "MPE Icons");

    // The look and feel receives the typeface from outside, so the same object can be compared by
    // address below.
    auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (20.0f));
    MPEPanel::LookAndFeel laf (typeface);

    // The three fonts differ in size, name and style, yet each must resolve to the one typeface
    // object handed in.
    for (const auto& font : { juce::Font (10.0f), juce::Font ("Serif", 30.0f, juce::Font::bold), juce::Font() })
        EXPECT_EQ (laf.getTypefaceForFont (font).get(), typeface.get());
}

TEST_F (MPEPanelView, ARowShowsItsModulatorsVoiceModeAndDisablesTheValuesWhenBypassed)
{
    struct Case
    {
        // A pointer to member, so that the table names which modulator a case uses;
        // this->*c.modulator turns it into the fixture's pointer.
        MPEModulator* MpePanelFixture::* modulator;
        float monophonic, retrigger;
        bool bipolar, bypassed;
        int expectedItem;
        const char* expectedText;
    };

    // The first case shows that retrigger has no effect while monophonic is 0: the pair 0 and 1
    // still gives Polyphonic. With monophonic at 1, retrigger decides between Legato and
    // Retrigger.
    const Case cases[] = {
        { &MpePanelFixture::gainMpe,  0.0f, 1.0f, false, false, Row::Polyphonic, "Polyphonic" },
        { &MpePanelFixture::gainMpe,  1.0f, 0.0f, false, false, Row::Legato, "Legato" },
        { &MpePanelFixture::gainMpe,  1.0f, 1.0f, false, true,  Row::Retrigger, "Retrigger" },
        // Bipolar counts only for a modulator in mode 2.
        { &MpePanelFixture::gainMpe,  1.0f, 1.0f, true,  false, Row::Retrigger, "Retrigger" },
        { &MpePanelFixture::pitchMpe, 0.0f, 0.0f, true,  false, Row::Polyphonic, "Polyphonic" },
    };

    for (const auto& c : cases)
    {
        auto* m = this->*c.modulator;
        // Attribute 0 is the monophonic flag and attribute 1 the retrigger flag. The row is built
        // after these calls and reads the state then, so no notification is needed.
        m->setAttribute (0, c.monophonic, dispatch::DispatchType::ignore);
        m->setAttribute (1, c.retrigger, dispatch::DispatchType::ignore);
        m->setIsBipolar (c.bipolar);
        m->setBypassed (c.bypassed, dispatch::DispatchType::ignore);

        // A new row for each case: what is tested is the state a row takes up when it is made, not
        // how an existing row is updated.
        Row row (m);
        EXPECT_EQ (row.modeBox.getSelectedId(), c.expectedItem) << m->getId();
        EXPECT_EQ (row.modeBox.getText(), c.expectedText) << m->getId();

        // The third case is the bypassed one, where these three controls must be disabled; in the
        // other four they must be enabled.
        for (auto* control : { &row.smoothing, &row.defaultValue, &row.intensity })
            EXPECT_EQ (control->isEnabled(), ! c.bypassed) << m->getId();

        m->setBypassed (false, dispatch::DispatchType::ignore);
    }
}

TEST_F (MPEPanelView, ABipolarModulatorInModeTwoShowsTheBipolarItems)
{
    // The fixture has no modulator in this mode, so the test adds its own to the gain chain.
    auto* pan = add (sine->getGainChain(), new MPEModulator (&processor, "PanMPE", 4, Modulation::PanMode));

    struct Case { float monophonic, retrigger; int expectedItem; const char* expectedText; };
    const Case cases[] = {
        { 0.0f, 0.0f, Row::PolyphonicBipolar, "Polyphonic Bipolar" },
        { 1.0f, 0.0f, Row::LegatoBipolar, "Legato Bipolar" },
        { 1.0f, 1.0f, Row::RetriggerBipolar, "Retrigger Bipolar" },
    };

    // Set once for the three cases, since the loop changes just the two voice flags. The same flag
    // pairs without it give the plain items in the test above.
    pan->setIsBipolar (true);

    for (const auto& c : cases)
    {
        pan->setAttribute (0, c.monophonic, dispatch::DispatchType::ignore);
        pan->setAttribute (1, c.retrigger, dispatch::DispatchType::ignore);
        Row row (pan);
        EXPECT_EQ (row.modeBox.getSelectedId(), c.expectedItem);
        EXPECT_EQ (row.modeBox.getText(), c.expectedText);
    }
}

TEST_F (MPEPanelView, TheRowValuesFollowTheModulator)
{
    // Attributes are floats, so the gesture is stored as the enum's number and the row has to turn
    // it back into the text Glide.
    gainMpe->setAttribute (MPEModulator::GestureCC, (float) MPEModulator::Glide, dispatch::DispatchType::ignore);
    gainMpe->setAttribute (MPEModulator::SmoothingTime, 150.0f, dispatch::DispatchType::ignore);
    gainMpe->setAttribute (MPEModulator::DefaultValue, 0.25f, dispatch::DispatchType::ignore);

    // The row must be made after the attributes are set, because the expectations below read it
    // straight away without running the message loop.
    Row row (gainMpe);
    EXPECT_EQ (row.gestureBox.getText(), "Glide");
    EXPECT_DOUBLE_EQ (row.smoothing.getValue(), 150.0);
    EXPECT_DOUBLE_EQ (row.defaultValue.getValue(), 0.25);

    // A choice in the row goes back to the modulator.
    row.modeBox.setSelectedId (Row::Retrigger, juce::sendNotificationSync);
    // The flags are stored as floats, and 0.5 divides off from on. Retrigger needs both of them
    // on, so a row that wrote just one would fail here.
    EXPECT_GT (gainMpe->getAttribute (0), 0.5f);
    EXPECT_GT (gainMpe->getAttribute (1), 0.5f);
    // The synchronous notification runs the row's callback before setValue returns, so the
    // modulator can be read on the next line.
    row.smoothing.setValue (400.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gainMpe->getAttribute (MPEModulator::SmoothingTime), 400.0f);
}

//==============================================================================
TEST_F (MPEPanelView, TheEnableButtonSwitchesMpeModeAndFollowsIt)
{
    auto* panel = load();
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (mpeData().isMpeEnabled());

    // The state is changed silently and the callback is then called by hand, in the order of a
    // real click. With a notification JUCE would run onClick itself, and the action would be
    // started twice.
    panel->getEnableButton().setToggleState (true, juce::dontSendNotification);
    panel->getEnableButton().onClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return mpeData().isMpeEnabled(); }));

    // A change from elsewhere reaches the button.
    mpeData().setMpeMode (false);
    // The button is polled because the change of the data is passed on to it through the message
    // loop.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return ! panel->getEnableButton().getToggleState(); }));
}

TEST_F (MPEPanelView, RemovingTakesOnlyMpeModulatorsOutOfTheList)
{
    // Both are connected before the panel is loaded, so its list already has their two rows when
    // it is first read.
    mpeData().addConnection (gainMpe);
    mpeData().addConnection (secondMpe);
    auto* panel = load();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getModel().getNumRows(), 3) << "two modulators and the add row";

    // A processor of the wrong type is passed over without an error: the result is still OK and
    // the count stays at 2.
    EXPECT_EQ (MPEPanel::removeModulator (sine), SafeFunctionCall::OK);
    EXPECT_EQ (mpeData().getNumConnected(), 2) << "a synth is no MPE modulator";

    EXPECT_EQ (MPEPanel::removeModulator (gainMpe), SafeFunctionCall::OK);
    EXPECT_FALSE (mpeData().contains (gainMpe));
    EXPECT_TRUE (mpeData().contains (secondMpe));
    // The data changes at once, while the list follows later. From three rows, one modulator less
    // leaves two: secondMpe and the add row.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getModel().getNumRows() == 2; }));
    EXPECT_EQ (panel->getModel().getModulator (0), secondMpe);

    // The list's delete key does the same through a safe call.
    panel->getModel().deleteKeyPressed (0);
    // Row 0 is now secondMpe, which moved up when gainMpe left, so deleting row 0 again empties
    // the connections.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return mpeData().getNumConnected() == 0; }));
    // With no modulators left, the remaining row is the add row.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getModel().getNumRows() == 1; }));
}

TEST_F (MPEPanelView, AnAddedModulatorIsSelectedAtTheEndOfTheListAfterAMoment)
{
    mpeData().addConnection (gainMpe);
    auto* panel = load();
    ASSERT_NE (panel, nullptr);

    // The list is passed along because the new row is selected in it later; the connection itself
    // exists as soon as the call returns.
    EXPECT_EQ (MPEPanel::addModulator (pitchMpe, &panel->getList()), SafeFunctionCall::OK);
    EXPECT_TRUE (mpeData().contains (pitchMpe));

    // gainMpe has row 0, so the new modulator takes row 1 and the add row moves to row 2. Waiting
    // for the selection also makes sure that the list has been rebuilt before the rows are read.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getList().getSelectedRow() == 1; }, 5000));
    EXPECT_EQ (panel->getModel().getNumRows(), 3);
    EXPECT_EQ (panel->getModel().getModulator (1), pitchMpe);
    EXPECT_EQ (panel->getModel().getSelectedModulator(), pitchMpe);
    EXPECT_EQ (panel->getList().getNumSelectedRows(), 1);

    // A list gone before the moment passes is left alone.
    {
        // This list box is destroyed at the end of the block, before the message loop runs again,
        // so a selection still pending for it finds its target gone.
        juce::ListBox gone;
        EXPECT_EQ (MPEPanel::addModulator (secondMpe, &gone), SafeFunctionCall::OK);
    }

    // Runs the loop after the list's end to give pending work the chance to touch it. The
    // connection must remain although the list is gone.
    runMessageLoopFor (100);
    EXPECT_TRUE (mpeData().contains (secondMpe));
}

TEST_F (MPEPanelView, TheListShowsARowPerModulatorAndTheAddRowBelow)
{
    mpeData().addConnection (gainMpe);
    mpeData().addConnection (secondMpe);
    auto* panel = load();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([panel] { return panel->getModel().getNumRows() == 3; }));
    // The painting is done for its effect on the panel; the image is dropped.
    juce::ignoreUnused (paintToImage (*panel));

    auto& list = panel->getList();
    // The list starts 32 below the top and takes the rest of the height: 300 - 32 = 268.
    EXPECT_EQ (list.getY(), 32);
    EXPECT_EQ (list.getHeight(), 268);

    // The casts tell the two kinds of row apart: a modulator has a Row component, while the last
    // row is a plain text button.
    auto* first = dynamic_cast<Row*> (list.getComponentForRowNumber (0));
    auto* second = dynamic_cast<Row*> (list.getComponentForRowNumber (1));
    auto* addRow = dynamic_cast<juce::TextButton*> (list.getComponentForRowNumber (2));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (addRow, nullptr);
    EXPECT_EQ (first->getModulator(), gainMpe);
    EXPECT_EQ (second->getModulator(), secondMpe);
    EXPECT_EQ (addRow->getButtonText(), "Add MPE Modulation");
    EXPECT_EQ (first->getHeight(), MPEPanel::Model::rowHeight);

    // The panel's background fills what the list leaves free.
    const auto image = paintToImage (*panel);
    // This pixel lies 258 below the top of the list, so it shows the background just as long as
    // the three rows end above it.
    EXPECT_EQ (image.getPixelAt (300, 290).getARGB(), panel->getPanelColour (FloatingTileContent::bgColour).getARGB());
}


//==============================================================================
TEST_F (MPEPanelView, ConcurrencyTheMpeDataToldOnAnotherThreadChangesThePanelOnlyOnTheMessageThread)
{
    // The MPE data calls its listeners on whichever thread changes it: a preset restore
    // switches the mode on the loading thread.
    auto* panel = load();
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getModel().getNumRows(), 1);
    // Connected silently, so the panel still has one row when the thread starts and the later
    // change can come from that thread alone.
    mpeData().addConnection (gainMpe, juce::dontSendNotification);

    std::thread other ([this]
    {
        // The two calls reach the panel separately: the first concerns the button, the second the
        // list.
        mpeData().setMpeMode (true);
        mpeData().sendModulatorListChange();
    });

    // After the join the other thread has finished, and the message loop has not run since. Any
    // change already visible in the panel would therefore have been made directly on that thread.
    other.join();

    EXPECT_FALSE (panel->getEnableButton().getToggleState()) << "the button was changed on the other thread";
    EXPECT_EQ (panel->getModel().getNumRows(), 1) << "the list was rebuilt on the other thread";

    // Once the loop runs, both changes must arrive: the button is on, and the list has gainMpe and
    // the add row.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getEnableButton().getToggleState(); }));
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getModel().getNumRows() == 2; }));
}

TEST_F (MPEPanelView, ConcurrencyThePanelsActionsRunWhileTheAudioPlays)
{
    // The processor must be prepared before the audio thread calls processBlock; the block size
    // matches the 256 samples of the buffer below.
    processor.prepareToPlay (48000.0, 256);
    mpeData().addConnection (gainMpe);
    auto* panel = load();
    ASSERT_NE (panel, nullptr);

    /** Renders blocks on its own thread for as long as it lives. */
    struct AudioThread
    {
        explicit AudioThread (TestInstrumentProcessor& p)
            : thread ([this, &p]
              {
                  juce::AudioSampleBuffer block (2, 256);

                  while (running.load())
                  {
                      juce::MidiBuffer midi;
                      // The buffer is reused, so it is cleared before each block. The MIDI buffer
                      // is made anew for each round.
                      block.clear();
                      p.processBlock (block, midi);
                      // A block lasts about 5.3 ms (256 / 48000), so a pause of 1 ms keeps blocks
                      // coming often while it gives way to the other threads.
                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  }
              })
        {
        }

        ~AudioThread()
        {
            // The flag must be cleared before the join, or the loop would never end. Without the
            // join, destroying a running std::thread would terminate the program.
            running.store (false);
            thread.join();
        }

        // Declared before the thread, because members are initialised in this order and the thread
        // reads the flag as soon as it starts.
        std::atomic<bool> running { true };
        std::thread thread;
    };

    // Being a local, it stops before the fixture's processor is destroyed, also when an ASSERT
    // leaves the test early.
    const AudioThread audio (processor);

    // Each action waits for the audio to let go of the module tree, then runs.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return processor.getKillStateHandler().isRunningNormally(); }));
    panel->getEnableButton().setToggleState (true, juce::dontSendNotification);
    panel->getEnableButton().onClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return mpeData().isMpeEnabled(); }, 5000)) << "MPE mode switched";

    // Row 0 is gainMpe, the one modulator connected so far.
    panel->getModel().deleteKeyPressed (0);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! mpeData().contains (gainMpe); }, 5000)) << "modulator removed";

    // The action may run later than this line, so it holds the list through a SafePointer, which
    // turns null if the list is deleted in the meantime.
    panel->callOn (pitchMpe, [list = juce::Component::SafePointer<juce::Component> (&panel->getList())] (Processor* p) { return MPEPanel::addModulator (p, list); });
    EXPECT_TRUE (runMessageLoopUntil ([this] { return mpeData().contains (pitchMpe); }, 5000)) << "modulator added";
    // gainMpe has already been removed, so pitchMpe is the first modulator and its row is 0.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getList().getSelectedRow() == 0; }, 5000));
}


TEST_F (MPEPanelView, AModulatorRemovedFromTheTreeLeavesTheList)
{
    mpeData().addConnection (gainMpe);
    mpeData().addConnection (secondMpe);
    auto* panel = load();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([panel] { return panel->getModel().getNumRows() == 3; }));
    juce::ignoreUnused (paintToImage (*panel));

    // The callback takes the modulator out of the chain when the removal is carried out, which may
    // be after this call returns. It must not rely on the fixture's pointer, so it uses the one
    // passed in.
    processor.removeProcessorAsync (gainMpe, [this] (Processor* p)
    {
        sine->getGainChain()->getHandler()->remove (p, false);
        return SafeFunctionCall::OK;
    });

    // The modulator is about to be deleted, so the fixture's pointer is cleared before it can
    // dangle.
    gainMpe = nullptr;

    // The list goes on painting; the row of the deleted modulator goes, the others stay.
    EXPECT_TRUE (runMessageLoopUntil ([panel]
    {
        // Painting on each poll covers the time around the deletion, when a row that still used
        // its modulator would reach freed memory.
        juce::ignoreUnused (paintToImage (*panel));
        return panel->getModel().getNumRows() == 2;
    }, 5000));

    EXPECT_EQ (panel->getModel().getModulator (0), secondMpe);
    // Row 0 belonged to gainMpe before. Its component must now stand for secondMpe, so checking
    // the model alone would not be enough.
    auto* first = dynamic_cast<Row*> (panel->getList().getComponentForRowNumber (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getModulator(), secondMpe);
}

} // namespace orvo::testing
