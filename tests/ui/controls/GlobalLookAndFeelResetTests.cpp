/*
 * Tests how components in a tree are moved onto the controller's global look-and-feel, and which
 * of them also receive the default colours. The fixture tests call the reset directly on a small
 * tree in which some components use a scripted look and one uses an unrelated look. The later
 * tests install the controller hooks first and then go through the controller itself:
 * construction, setting the look on a component, resetting it and changing the global font. Both
 * the scripted-look test and the hooks are static state, so each is put in place and undone around
 * every test that uses it.
 */
#include "ui/controls/GlobalLookAndFeelReset.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{

namespace
{
    /** Stands for the script area's look-and-feel type. */
    struct FakeScriptedLookAndFeel  : public juce::LookAndFeel_V4 {};

    /** Stands for the script object that defines a scripted look-and-feel. */
    struct FakeScriptObject  : public juce::ReferenceCountedObject {};

    // Being both a component and a MacroControlledObject is what matters here: the reset gives
    // default colours to this kind of control. The overrides only satisfy the interface.
    struct MacroKnob  : public juce::Component,
                        public MacroControlledObject
    {
        void updateValue (juce::NotificationType) override {}
        juce::NormalisableRange<double> getRange() const override       { return { 0.0, 1.0 }; }
        ValueToTextConverter getValueToTextConverter() const override   { return {}; }
    };

    // Scripted panel and knob start out alike, with the same look and the same red, so any
    // difference after a reset comes from the knob being macro-controlled.
    struct LookAndFeelResetFixture  : public ::testing::Test
    {
        LookAndFeelResetFixture()
        {
            // Decides by runtime type, so otherLaf, a plain LookAndFeel_V4, does not match
            // although the scripted type derives from that class.
            GlobalLookAndFeelReset::setScriptedLookAndFeelTest ([] (juce::LookAndFeel& laf)
            {
                return dynamic_cast<FakeScriptedLookAndFeel*> (&laf) != nullptr;
            });

            root.addChildComponent (scriptedPanel);
            // The knob sits two levels below the root, so a reset that looked only at direct
            // children would miss it.
            scriptedPanel.addChildComponent (knob);
            root.addChildComponent (other);

            for (auto* c : { (juce::Component*) &scriptedPanel, (juce::Component*) &knob })
            {
                c->setLookAndFeel (&scripted);
                c->setColour (GlobalOrvoLookAndFeel::itemColour1, juce::Colours::red);
            }

            // The control case: neither scripted nor the controller's global look, so a reset has
            // to leave it alone.
            other.setLookAndFeel (&otherLaf);
        }

        ~LookAndFeelResetFixture() override
        {
            // Components must let go of their looks before the members are destroyed, since JUCE
            // asserts when a look-and-feel is deleted while still in use.
            for (auto* c : { (juce::Component*) &root, (juce::Component*) &scriptedPanel, (juce::Component*) &knob, (juce::Component*) &other })
                c->setLookAndFeel (nullptr);

            GlobalLookAndFeelReset::setScriptedLookAndFeelTest ({});
        }

        // Members are destroyed in reverse order, so the controller and both looks outlive the
        // components declared below them.
        testing::TestMainController mc;
        FakeScriptedLookAndFeel scripted;
        juce::LookAndFeel_V4 otherLaf;
        juce::Component root, scriptedPanel, other;
        MacroKnob knob;
    };
}

TEST_F (LookAndFeelResetFixture, ScriptedComponentsGetTheNewGlobalLookAndFeel)
{
    GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, &root);

    auto* global = dynamic_cast<GlobalOrvoLookAndFeel*> (mc.getGlobalLookAndFeel());
    ASSERT_NE (global, nullptr);

    EXPECT_EQ (&scriptedPanel.getLookAndFeel(), global);
    EXPECT_EQ (&knob.getLookAndFeel(), global);
    EXPECT_EQ (&other.getLookAndFeel(), &otherLaf);
}

TEST_F (LookAndFeelResetFixture, OnlyMacroControlledControlsGetTheDefaultColours)
{
    GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, &root);

    EXPECT_EQ (knob.findColour (GlobalOrvoLookAndFeel::itemColour1), juce::Colour (0x66333333));
    EXPECT_EQ (knob.findColour (GlobalOrvoLookAndFeel::textColour), juce::Colours::white);
    // The panel changed its look but keeps the red set on the component itself, because a
    // component's own colour wins over its look-and-feel's.
    EXPECT_EQ (scriptedPanel.findColour (GlobalOrvoLookAndFeel::itemColour1), juce::Colours::red);
}

TEST_F (LookAndFeelResetFixture, TheScriptedObjectIsDroppedAndThePreviousGlobalOneReplaced)
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> scriptObject (new FakeScriptObject());
    mc.setCurrentScriptLookAndFeelObject (scriptObject.get());

    GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, &root);
    auto* first = mc.getGlobalLookAndFeel();
    EXPECT_EQ (mc.getGlobalScriptedLookAndFeel(), nullptr);
    // The one remaining reference is the local pointer, which shows that the controller released
    // its own.
    EXPECT_EQ (scriptObject->getReferenceCount(), 1);

    // A component that kept the previous global look moves to the new one instead of being
    // left with a deleted look-and-feel.
    juce::Component plain;
    root.addChildComponent (plain);
    // This look is not a scripted one, so the second reset can only pick the component up because
    // it uses the outgoing global look.
    plain.setLookAndFeel (first);

    GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, &root);

    EXPECT_NE (mc.getGlobalLookAndFeel(), nullptr);
    EXPECT_NE (mc.getGlobalLookAndFeel(), first);
    EXPECT_EQ (&plain.getLookAndFeel(), mc.getGlobalLookAndFeel());
    EXPECT_EQ (&scriptedPanel.getLookAndFeel(), mc.getGlobalLookAndFeel());

    plain.setLookAndFeel (nullptr);
}

TEST (GlobalOrvoLookAndFeel, DefaultColoursOfTheFramework)
{
    juce::Component c;
    // Works on a plain component too: the restriction to macro-controlled controls belongs to the
    // reset, not to this function.
    GlobalOrvoLookAndFeel::setDefaultColours (c);

    EXPECT_EQ (c.findColour (GlobalOrvoLookAndFeel::componentBackgroundColour), juce::Colour (0x00000000));
    EXPECT_EQ (c.findColour (GlobalOrvoLookAndFeel::itemColour2), juce::Colour (0xfb111111));
    EXPECT_EQ (c.findColour (GlobalOrvoLookAndFeel::bgColour), juce::Colours::white.withAlpha (0.3f));
}

} // namespace orvo

namespace orvo
{

namespace
{
    /** Installs the interface's controller hooks for one test and removes them again. */
    struct ScopedLookAndFeelHooks
    {
        // Must be declared before the controller in a test, because the controller creates its
        // global look during construction, when the hooks have to be in place already. It is then
        // also destroyed after the controller.
        ScopedLookAndFeelHooks() : previous (MainController::getLookAndFeelHooks())
        {
            GlobalLookAndFeelReset::installControllerHooks();
        }

        ~ScopedLookAndFeelHooks()   { MainController::setLookAndFeelHooks (previous); }

        const MainController::LookAndFeelHooks* previous;
    };
}

TEST (GlobalLookAndFeelHooks, AControllerOwnsAGlobalLookAndFeelFromItsConstruction)
{
    ScopedLookAndFeelHooks hooks;
    testing::TestMainController mc;

    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (mc.getGlobalLookAndFeel()), nullptr);
}

TEST (GlobalLookAndFeelHooks, TheControllerGivesComponentsItsLookAndFeelAndPutsScriptedOnesBack)
{
    ScopedLookAndFeelHooks hooks;
    testing::TestMainController mc;

    juce::Component plain;
    plain.setColour (GlobalOrvoLookAndFeel::itemColour1, juce::Colours::red);
    // Unlike the tree reset, this call overwrites the red even though the component is not
    // macro-controlled.
    mc.setGlobalLookAndFeel (&plain);

    EXPECT_EQ (&plain.getLookAndFeel(), mc.getGlobalLookAndFeel());
    EXPECT_EQ (plain.findColour (GlobalOrvoLookAndFeel::itemColour1), juce::Colour (0x66333333)) << "the default colours";

    // Resetting replaces the look-and-feel everywhere it was used.
    auto* first = mc.getGlobalLookAndFeel();
    mc.resetGlobalLookAndFeel (&plain);

    EXPECT_NE (mc.getGlobalLookAndFeel(), first);
    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (mc.getGlobalLookAndFeel()), nullptr);
    EXPECT_EQ (&plain.getLookAndFeel(), mc.getGlobalLookAndFeel());

    plain.setLookAndFeel (nullptr);
}

TEST (GlobalLookAndFeelHooks, TheGlobalLookAndFeelTakesANewGlobalFontAtOnce)
{
    ScopedLookAndFeelHooks hooks;
    testing::TestMainController mc;

    auto* global = dynamic_cast<GlobalOrvoLookAndFeel*> (mc.getGlobalLookAndFeel());
    ASSERT_NE (global, nullptr);

    mc.setGlobalFont ("Courier New Bold");

    // Combo boxes and popups of the instrument draw with it without a look-and-feel reset.
    EXPECT_EQ (global, mc.getGlobalLookAndFeel());
    // The pointer is unchanged, so the new font was put into the existing object.
    EXPECT_EQ (global->getComboBoxFont(), mc.getGlobalFont());
    EXPECT_TRUE (global->getComboBoxFont().isBold());
    EXPECT_FLOAT_EQ (global->getComboBoxFont().getHeight(), 14.0f);
}

TEST (GlobalLookAndFeelHooksConcurrency, AFontSetByAScriptThreadReachesTheLookAndFeelOnTheMessageThread)
{
    ScopedLookAndFeelHooks hooks;
    testing::TestMainController mc;

    auto* global = dynamic_cast<GlobalOrvoLookAndFeel*> (mc.getGlobalLookAndFeel());
    ASSERT_NE (global, nullptr);
    const auto before = global->getComboBoxFont();

    // The message thread may be painting with the look-and-feel meanwhile: the worker leaves
    // the font to it.
    std::thread worker ([&mc] { mc.setGlobalFont ("Courier New Bold"); });
    worker.join();

    // The worker has finished, but this thread has not dispatched any messages since, so the old
    // font must still be there.
    EXPECT_EQ (global->getComboBoxFont(), before);
    // Running the loop lets the pending update arrive; the check fails if the condition is never
    // met.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return global->getComboBoxFont() == mc.getGlobalFont(); }));
}

} // namespace orvo
