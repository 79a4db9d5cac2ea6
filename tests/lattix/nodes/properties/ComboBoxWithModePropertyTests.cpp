/*
 * Binds a combo box to a named property entry in a node's tree and checks both directions. A
 * choice is written to the tree at once, while a change of the tree reaches the box through a
 * posted call. Tests that look at the shown text therefore run the message loop first, and those
 * that look at the tree need not.
 */
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/editors/ComplexDataLafFactory.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
// Runs the message loop for 30 ms, long enough for updates posted to the box to be carried out.
void deliverPostedCalls()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

juce::var storedValue (const juce::ValueTree& node, const char* id)
{
    // If the container or the entry does not exist, the lookups give an invalid tree and the
    // result is a void var.
    return node.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, id)[PropertyIds::Value];
}
}

TEST (ComboBoxWithModeProperty, BindingCreatesTheEntryWithTheDefaultAndShowsIt)
{
    controltest::Source node;
    ComboBoxWithModeProperty box ("Linear", "Mode");
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xffaaaaaa));

    box.initModes ({ "Switch", "Linear", "Overlap" }, &node);
    EXPECT_EQ (box.getNumItems(), 3);
    // Item ids start at 1, because a combo box uses 0 for no selection. Hence "Linear", the second
    // item, has id 2.
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (storedValue (node.tree, "Mode").toString(), "Linear");

    deliverPostedCalls();
    EXPECT_EQ (box.getText(), "Linear");
    EXPECT_EQ (box.getSelectedId(), 2);

    // the entry and its container are undoable
    node.undoManager.undo();
    EXPECT_FALSE (node.tree.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, "Mode").isValid());
}

TEST (ComboBoxWithModeProperty, AStoredValueWinsOverTheDefault)
{
    controltest::Source node;
    juce::ValueTree props (PropertyIds::Properties), p (PropertyIds::Property);
    p.setProperty (PropertyIds::ID, "NumParameters", nullptr);
    p.setProperty (PropertyIds::Value, "5", nullptr);
    props.addChild (p, -1, nullptr);
    node.tree.addChild (props, -1, nullptr);

    ComboBoxWithModeProperty box ("2", "NumParameters");
    box.initModes ({ "2", "3", "4", "5" }, &node);
    deliverPostedCalls();
    EXPECT_EQ (box.getText(), "5");
    EXPECT_EQ (box.mode.getValue(), "5");
}

TEST (ComboBoxWithModeProperty, AChoiceIsStoredAndAChangeElsewhereIsShown)
{
    controltest::Source node;
    ComboBoxWithModeProperty box ("Linear", "Mode");

    // before binding a choice stores nothing
    box.addItem ("Overlap", 1);
    // The synchronous notification runs the change handler inside this call, so the result can be
    // checked right away.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (box.mode.getValue(), "Linear");

    box.initModes ({ "Switch", "Linear", "Overlap" }, &node);
    box.initModes ({ "Other" }, &node);
    EXPECT_EQ (box.getNumItems(), 3) << "only the first binding counts";

    // A transaction of its own separates the choice from the binding, so the undo below takes back
    // the choice and leaves the entry in place.
    node.undoManager.beginNewTransaction();
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (storedValue (node.tree, "Mode").toString(), "Overlap");
    EXPECT_EQ (box.mode.getValue(), "Overlap");

    node.undoManager.beginNewTransaction();
    node.undoManager.undo();
    EXPECT_EQ (storedValue (node.tree, "Mode").toString(), "Linear");
    deliverPostedCalls();
    EXPECT_EQ (box.getText(), "Linear") << "an undo comes back to the box";

    // a text that is no item is shown as it is
    node.tree.getChildWithName (PropertyIds::Properties).getChild (0).setProperty (PropertyIds::Value, "Custom", nullptr);
    deliverPostedCalls();
    EXPECT_EQ (box.getText(), "Custom");
    EXPECT_EQ (box.getSelectedId(), 0);
}

TEST (ComboBoxWithModeProperty, AnUpdatePostedForABoxThatIsGoneIsSkipped)
{
    controltest::Source node;
    auto box = std::make_unique<ComboBoxWithModeProperty> ("Linear", "Mode");
    box->initModes ({ "Linear" }, &node);
    box->onModeChange ("Value", "Linear");
    // The order matters: the update is posted, the box is destroyed, and only then does the loop
    // run the call.
    box.reset();
    deliverPostedCalls();
    SUCCEED();
}

TEST (ComboBoxWithModeProperty, DrawsWithTheInstalledDataEditorLook)
{
    struct Look  : public juce::LookAndFeel_V4 {};

    ComplexDataLafFactory::set ([] { return std::unique_ptr<juce::LookAndFeel> (new Look()); });
    ComboBoxWithModeProperty styled ("Linear", "Mode");
    // The box takes its look when it is constructed, so clearing the factory afterwards leaves the
    // first box styled. It also keeps the look from later tests, since the factory is shared.
    ComplexDataLafFactory::set ({});
    ComboBoxWithModeProperty plain ("Linear", "Mode");

    EXPECT_NE (dynamic_cast<Look*> (&styled.getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<Look*> (&plain.getLookAndFeel()), nullptr);
}
