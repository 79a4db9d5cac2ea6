/*
 * Checks the macro knob from its value tree up to its pixels: the range warning, the layout, edit
 * mode, keys, undo, and the external modulation slot of a macro on the root node. MacroRig covers
 * a macro inside a container, rootWithMacro() one on the network itself, where the slider has a
 * sticker. Tests change the tree and then look at the slider. Some changes must show at once,
 * while others need a turn of the message loop first, and the tests check which is which.
 */
#include "lattix/editor/ContainerParameterComponent.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "tests/lattix/editor/ProcessorNetworkRig.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace lattix;
using namespace edtest;

namespace
{
/** A chain "c" with the macro "M" (0..1) connected to the gain "g" (-100..0) inside it. */
struct MacroRig  : public GraphRig
{
    // The base class has built the network by the time the slider looks up "c". The history is
    // cleared last, so the first undo() in a test takes back the test's own action and nothing
    // from the setup.
    MacroRig() : GraphRig (makeNode ("container.chain", "net", { container() }))
    {
        network->setUndoEnabled (true);
        macro = std::make_unique<MacroParameterSlider> (node ("c"), 0);
        macro->setSize (100, 92);
        network->getUndoManager (true)->clearUndoHistory();
    }

    // Static, because the base class needs the tree before MacroRig exists, and because another
    // test uses it without the knob made here.
    static juce::ValueTree container()
    {
        auto c = makeNode ("container.chain", "c");
        c.getOrCreateChildWithName ("Nodes", nullptr).addChild (nettest::makeLinearGain ("g"), -1, nullptr);

        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "M", nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);

        // A connection names its target by node id and parameter id. The ranges, 0..1 here and
        // -100..0 at the gain, differ on purpose, so a new rig starts with a mismatch.
        juce::ValueTree connection ("Connection");
        connection.setProperty ("NodeId", "g", nullptr);
        connection.setProperty ("ParameterId", "Gain", nullptr);
        p.getOrCreateChildWithName ("Connections", nullptr).addChild (connection, -1, nullptr);

        juce::ValueTree parameters ("Parameters");
        parameters.addChild (p, -1, nullptr);
        c.addChild (parameters, -1, nullptr);
        return c;
    }

    juce::ValueTree macroTree() const   { return node ("c")->getValueTree().getChildWithName ("Parameters").getChild (0); }
    juce::ValueTree gainTree() const    { return node ("g")->getValueTree().getChildWithName ("Parameters").getChild (0); }

    // As a member of the derived struct it is destroyed before the GraphRig base, so the slider
    // goes before the network it refers to.
    std::unique_ptr<MacroParameterSlider> macro;
};
} // namespace

TEST (MacroParameterSlider, WarnsWhileTheTargetRangeDiffersFromTheMacros)
{
    MacroRig rig;
    EXPECT_TRUE (rig.macro->warningButton.isVisible());

    // Brings the gain to the macro's 0..1. The macro has no StepSize of its own, so the step is
    // set to 0 as well. These writes come from the message thread, and the warning has to follow
    // without a turn of the message loop.
    auto gain = rig.gainTree();
    gain.setProperty ("MinValue", 0.0, nullptr);
    gain.setProperty ("MaxValue", 1.0, nullptr);
    gain.setProperty ("StepSize", 0.0, nullptr);
    EXPECT_FALSE (rig.macro->warningButton.isVisible());

    // Now the macro is the one that moves: 0..2 against the gain's 0..1.
    rig.macroTree().setProperty ("MaxValue", 2.0, nullptr);
    EXPECT_TRUE (rig.macro->warningButton.isVisible());

    // The macro still has 0..2, but with no target left there is nothing to differ from.
    rig.macroTree().getChildWithName ("Connections").removeAllChildren (nullptr);
    EXPECT_FALSE (rig.macro->warningButton.isVisible());
}

// A script's range change or addConnectionFrom on the script thread: the warning, which the
// message thread paints, changes only on the message thread.
TEST (MacroParameterSliderConcurrency, ChangesOnAnotherThreadReachTheWarningOnTheMessageThread)
{
    MacroRig rig;
    ASSERT_TRUE (rig.macro->warningButton.isVisible());

    // join() makes each call wait until the writes are done, and it runs no messages meanwhile.
    // The check right after it therefore sees the warning as the other thread left it, and
    // runMessageLoopUntil() then lets the message thread catch up.
    const auto onScriptThread = [] (std::function<void()> f) { std::thread t (f); t.join(); };

    onScriptThread ([&]
    {
        auto gain = rig.gainTree();
        gain.setProperty ("MinValue", 0.0, nullptr);
        gain.setProperty ("MaxValue", 1.0, nullptr);
        gain.setProperty ("StepSize", 0.0, nullptr);
    });

    EXPECT_TRUE (rig.macro->warningButton.isVisible()) << "the warning changed on the script thread";
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! rig.macro->warningButton.isVisible(); }));

    onScriptThread ([&] { rig.macroTree().setProperty ("MaxValue", 2.0, nullptr); });

    EXPECT_FALSE (rig.macro->warningButton.isVisible()) << "the warning changed on the script thread";
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.macro->warningButton.isVisible(); }));

    onScriptThread ([&] { rig.macroTree().getChildWithName ("Connections").removeAllChildren (nullptr); });

    EXPECT_TRUE (rig.macro->warningButton.isVisible()) << "the warning changed on the script thread";
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! rig.macro->warningButton.isVisible(); }));
}

TEST (MacroParameterSlider, LaysOutTheDraggerBelowAndTheButtonsInTheTopCorners)
{
    MacroRig rig;
    // The dragger takes the lowest 20 of the 92 pixels, which leaves 72 for the slider. The
    // buttons are 18 wide, so the right one starts at 100 - 18 = 82. They lie on top of the
    // slider's area.
    EXPECT_EQ (rig.macro->dragger.getBounds(), juce::Rectangle<int> (0, 72, 100, 20));
    EXPECT_EQ (rig.macro->slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 72));
    EXPECT_EQ (rig.macro->warningButton.getBounds(), juce::Rectangle<int> (82, 0, 18, 18));
    EXPECT_EQ (rig.macro->deleteButton.getBounds(), juce::Rectangle<int> (0, 0, 18, 18));
    EXPECT_EQ ((int) rig.macro->getProperties()["circleOffsetY"], 12);
}

TEST (MacroParameterSlider, TheDraggerCarriesTheMacroAsAPlainConnection)
{
    MacroRig rig;
    const auto d = rig.macro->dragger.createDragDescription();
    EXPECT_EQ (d["ID"].toString(), "c");
    EXPECT_EQ (d["ParameterId"].toString(), "M");
    EXPECT_FALSE ((bool) d["Automated"]);
}

TEST (MacroParameterSlider, EditModeLocksTheKnobShowsDeleteAndPaintsAFrame)
{
    MacroRig rig;
    // x = 50 lies between the two corner buttons (0 to 18 and 82 to 100), so a button that appears
    // cannot cause the change measured here.
    const auto before = paint (*rig.macro).getPixelAt (50, 3);

    rig.macro->setEditEnabled (true);
    EXPECT_FALSE (rig.macro->slider.isEnabled());
    EXPECT_TRUE (rig.macro->deleteButton.isVisible());
    EXPECT_NE (paint (*rig.macro).getPixelAt (50, 3), before);   // the green tint

    rig.macro->setEditEnabled (false);
    EXPECT_TRUE (rig.macro->slider.isEnabled());
    EXPECT_FALSE (rig.macro->deleteButton.isVisible());
}

TEST (MacroParameterSlider, TheAreasDragButtonSwitchesEveryMacroIntoEditMode)
{
    // No MacroRig here: its slider is made by hand, while this one has to be the slider that the
    // parameter area creates.
    GraphRig rig (makeNode ("container.chain", "net", { MacroRig::container() }));
    auto* owner = dynamic_cast<ContainerComponent*> (rig.component ("c"));
    ContainerComponent::ParameterComponent area (*owner);
    auto* macro = dynamic_cast<MacroParameterSlider*> (area.getSlider (0));
    ASSERT_NE (macro, nullptr);

    auto* toolbar = dynamic_cast<ContainerComponent::MacroToolbar*> (area.getToolbar());
    // The state is set silently and the handler is then called directly, so it runs once, at once,
    // with the button already on.
    toolbar->dragButton.setToggleState (true, juce::dontSendNotification);
    toolbar->buttonClicked (&toolbar->dragButton);
    EXPECT_TRUE (macro->isEditEnabled());
}

TEST (MacroParameterSlider, DeleteRemovesTheParameterUndoablyAndF11SelectsItsTargets)
{
    MacroRig rig;
    const auto first = rig.network->getValueTree().toXmlString();

    // Selecting comes before deleting, because the targets are found through the macro's
    // connections, which go away with the parameter.
    EXPECT_TRUE (rig.macro->keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (rig.network->getSelection().isSelected (rig.node ("g")));
    EXPECT_EQ (rig.network->getSelection().getNumSelected(), 1);

    EXPECT_TRUE (rig.macro->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    rig.settle();
    EXPECT_EQ (rig.node ("c")->getValueTree().getChildWithName ("Parameters").getNumChildren(), 0);

    // A single undo has to bring back the parameter with its range, value and connection, hence
    // the comparison of the whole network as XML.
    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
    // A key the slider does not use returns false, which lets JUCE offer it to the parent
    // components.
    EXPECT_FALSE (rig.macro->keyPressed (juce::KeyPress ('a')));
}

TEST (MacroParameterSlider, TheWarningCopiesTheFirstTargetRangeWhenConfirmedUndoably)
{
    MacroRig rig;
    const auto first = rig.network->getValueTree().toXmlString();
    bool answer = false;
    juce::String asked;
    // Answers in place of a dialog. It captures the locals by reference, so setting `answer` later
    // changes the reply without a new provider, and it has to be removed before those locals go
    // out of scope.
    orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String& title, const juce::String&) { asked = title; return juce::var (answer); });

    rig.macro->warningButton.triggerClick();
    rig.settle();
    EXPECT_EQ (asked, "Range mismatch");
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);   // declined

    answer = true;
    rig.macro->warningButton.triggerClick();
    rig.settle();
    orvo::MessageWithIcon::setAnswerProvider ({});

    // The macro takes the gain's range, -100..0, in place of its own 0..1; the gain is not the one
    // that adapts.
    EXPECT_EQ ((double) rig.macroTree()["MinValue"], -100.0);
    EXPECT_EQ ((double) rig.macroTree()["MaxValue"], 0.0);
    EXPECT_FALSE (rig.macro->warningButton.isVisible());

    // Both limits have to return in one undo step.
    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
}

namespace
{
/** The network's own macro "Volume", optionally connected to a green gain "g". */
juce::ValueTree rootWithMacro (const char* mode, bool connected)
{
    auto g = nettest::makeLinearGain ("g");
    // 0xff00ff00 does not fit a signed 32-bit int, so the colour is stored as a 64-bit value.
    g.setProperty ("NodeColour", (juce::int64) 0xff00ff00, nullptr);
    auto root = makeNode ("container.chain", "net", { g });

    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Volume", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    p.setProperty ("ExternalModulation", mode, nullptr);
    // The empty Connections child is made in both cases, so an unconnected macro differs by its
    // missing entry alone.
    auto connections = p.getOrCreateChildWithName ("Connections", nullptr);

    if (connected)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", "g", nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        connections.addChild (c, -1, nullptr);
    }

    root.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
    return root;
}

// Matches the exact ARGB value. Blended pixels at smooth edges do not count, so callers ask for a
// minimum and not for an exact number.
int countColour (const juce::Image& image, juce::Colour c)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == c.getARGB())
                ++n;

    return n;
}
} // namespace

TEST (MacroParameterSlider, ARootMacroShowsItsExternalModulationSlotAndTheKnobFollowsIt)
{
    // A slot of -1 means no external modulation. The colour is read for the cases that have a
    // slot; the disabled case is checked for the absence of the warning red instead.
    struct Case { const char* mode; bool connected; int slot; const char* icon; juce::uint32 colour; };

    for (auto c : { Case { "Disabled", false, -1, "", 0 },
                    Case { "Gain", true, 0, "Gain", 0xff00ff00 },          // the connection's colour
                    Case { "Gain", false, 0, "warning", 0xffbb3434 } })    // a slot nothing uses
    {
        GraphRig rig (rootWithMacro (c.mode, c.connected));
        MacroParameterSlider macro (rig.network->getRootNode(), 0);
        macro.setSize (100, 92);

        ASSERT_NE (macro.sticker, nullptr);
        EXPECT_EQ (macro.sticker->getSlot(), c.slot) << c.mode << c.connected;
        EXPECT_EQ (macro.sticker->getMode() != 0, c.slot != -1);
        EXPECT_EQ (macro.sticker->getIconName(), juce::String (c.icon)) << c.mode << c.connected;
        EXPECT_EQ (macro.slider.getModulationIndex(), c.slot);

        const auto image = paint (macro);

        if (c.slot == -1)
            EXPECT_EQ (countColour (image, juce::Colour (0xffbb3434)), 0);
        else
            EXPECT_GT (countColour (image, juce::Colour (c.colour)), 5) << "the sticker in the slot's colour";
    }
}

TEST (MacroParameterSlider, SwitchingTheExternalModulationOffDropsTheStickerOnTheNextTurn)
{
    GraphRig rig (rootWithMacro ("Gain", true));
    MacroParameterSlider macro (rig.network->getRootNode(), 0);
    ASSERT_EQ (macro.slider.getModulationIndex(), 0);

    macro.slider.getParameterTree().setProperty ("ExternalModulation", "Disabled", nullptr);
    // The tree already says "Disabled", but the slider keeps slot 0 until the message loop has
    // run. Code that changes the mode must not expect the index to follow at once.
    EXPECT_EQ (macro.slider.getModulationIndex(), 0) << "asynchronous";
    rig.settle();

    EXPECT_EQ (macro.sticker->getMode(), 0);
    EXPECT_EQ (macro.slider.getModulationIndex(), -1);
}

TEST (MacroParameterSlider, AContainersMacroHasNoSticker)
{
    MacroRig rig;
    // The sticker is a null pointer here and not a hidden component, so code that uses it has to
    // check for null first.
    EXPECT_EQ (rig.macro->sticker, nullptr);
    EXPECT_EQ (rig.macro->slider.getModulationIndex(), -1);
}

TEST (MacroParameterSlider, TheStickerKnowsItsFiveIconsAndOffsetSharesTheCombinedOne)
{
    GraphRig rig (rootWithMacro ("Gain", true));
    MacroParameterSlider macro (rig.network->getRootNode(), 0);
    ASSERT_NE (macro.sticker, nullptr);
    auto& sticker = *macro.sticker;

    for (auto id : { "Combined", "Gain", "Offset", "Pan", "warning" })
        EXPECT_FALSE (sticker.createPath (id).isEmpty()) << id;

    // Names are case sensitive: "Gain" has a path, "gain" gives an empty one, and so does an
    // unknown name.
    for (auto id : { "", "Disabled", "gain", "help" })
        EXPECT_TRUE (sticker.createPath (id).isEmpty()) << id;

    const auto combined = sticker.createPath ("Combined");
    const auto offset = sticker.createPath ("Offset");
    EXPECT_EQ (combined.getBounds(), offset.getBounds());
    // Equal bounds alone could come from different shapes, so a point near the top centre has to
    // be inside both.
    EXPECT_TRUE (combined.contains (0.5f, 0.1f) && offset.contains (0.5f, 0.1f));
}

TEST (MacroParameterSlider, ARootMacroWithExternalModulationTakesTheProcessorsQueryForItsPosition)
{
    ProcessorNetworkRig rig (rootWithMacro ("Gain", true));

    // A stub that does nothing: what counts is which object the knob holds, as the pointer
    // comparison below shows.
    struct NoQuery  : public orvo::ModulationDisplayValue::QueryFunction
    {
        orvo::ModulationDisplayValue getDisplayValue (orvo::Processor*, double, juce::NormalisableRange<double>) const override { return {}; }
        bool applyIntensityDrag (orvo::Processor*, bool, double) override { return false; }
    };

    // Set before the slider is made, because the query is expected right after construction, with
    // no message loop in between.
    rig.fx->query = new NoQuery();
    MacroParameterSlider macro (rig.network->getRootNode(), 0);

    EXPECT_EQ (macro.slider.getModulationIndex(), 0);
    EXPECT_EQ (macro.slider.getModulationQuery(), rig.fx->query.get());
    EXPECT_TRUE (rig.fx->askedIndexes.contains (0)) << "the parameter's place among its siblings";

    // switched off, the knob drops the query
    macro.slider.getParameterTree().setProperty ("ExternalModulation", "Disabled", nullptr);
    orvo::testing::runMessageLoopUntil ([&] { return macro.slider.getModulationIndex() == -1; });
    EXPECT_EQ (macro.slider.getModulationIndex(), -1);
    EXPECT_EQ (macro.slider.getModulationQuery(), nullptr);
}

TEST (MacroParameterSlider, ASlotFreedBeforeItMovesTheNextMacroDownOnTheNextTurn)
{
    // two root macros with external modulation: "Volume" takes slot 0, "Second" slot 1
    auto root = rootWithMacro ("Gain", true);
    // A tree can have one parent, so the second macro starts as a deep copy. It keeps the "Gain"
    // mode, which earns it a slot, and loses its connections.
    auto second = root.getChildWithName ("Parameters").getChild (0).createCopy();
    second.setProperty ("ID", "Second", nullptr);
    second.getChildWithName ("Connections").removeAllChildren (nullptr);
    root.getChildWithName ("Parameters").addChild (second, -1, nullptr);

    GraphRig rig (root);
    // This 1 is the parameter's position in the tree. It equals the slot for now, but after the
    // change below the position stays 1 while the slot becomes 0.
    MacroParameterSlider macro (rig.network->getRootNode(), 1);
    ASSERT_EQ (macro.slider.getModulationIndex(), 1);

    // The write goes to the first macro, not to the one shown, so the slider has to react to a
    // sibling's property as well.
    rig.network->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0).setProperty ("ExternalModulation", "Disabled", nullptr);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return macro.slider.getModulationIndex() == 0; }))
        << macro.slider.getModulationIndex();
    EXPECT_EQ (macro.sticker->getSlot(), 0);
}
