/*
 * Exercises the property editing widgets against real value trees: the panel that lays out rows,
 * the editors for single properties, and the view that follows the network's selection. A typical
 * test puts properties on a tree without undo, builds a component over them and then compares what
 * the widget shows with what the tree holds. Tests that undo an edit begin a new transaction
 * before it, so the undo takes back that edit alone. Clicks, keys and selection changes arrive
 * through the message loop, so the rig has to be settled between such an action and its check.
 */
#include "lattix/editor/ColourSelectorPropertyComponent.h"
#include "lattix/editor/NodePropertyComponent.h"
#include "lattix/editor/NodePropertyContent.h"
#include "lattix/editor/PropertyEditor.h"
#include "lattix/editor/SliderWithLimit.h"
#include "lattix/editor/ToggleButtonPropertyComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "ui/data_editors/OrvoModulationColours.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lattix;
using namespace edtest;

namespace
{
// Three gains side by side, because the selection test needs three nodes; the tests of single
// components use g1 alone.
juce::ValueTree makePropertyRoot()
{
    return makeNode ("container.chain", "net", { nettest::makeLinearGain ("g1"), nettest::makeLinearGain ("g2"),
                                                 nettest::makeLinearGain ("g3") });
}

// A node property is a child tree holding ID and Value, unlike a plain attribute such as
// NodeColour, which sits on the node's tree itself. A ValueTree is a shared handle, so a test that
// keeps the returned tree after appending it sees what a component writes.
juce::ValueTree propertyChild (const char* id, const juce::var& value)
{
    juce::ValueTree p ("Property");
    p.setProperty ("ID", id, nullptr);
    p.setProperty ("Value", value, nullptr);
    return p;
}
} // namespace

// Five components in two columns need three rows, and 3 * 25 gives the height of 75 that the
// editor takes by itself on construction.
TEST (MultiColumnPropertyPanel, TwoColumnsAlternateAndWidenTheLastOfAnOddCount)
{
    juce::ValueTree data ("Data");

    // A ValueTree keeps its properties in the order they were first set, so the components can be
    // checked by index.
    for (auto id : { "p1", "p2", "p3", "p4", "p5" })
        data.setProperty (id, "x", nullptr);

    PropertyEditor editor (nullptr, true, data, {}, false);
    EXPECT_EQ (editor.getHeight(), 75);
    EXPECT_EQ (editor.getWidth(), 400);

    editor.setSize (400, 75);
    auto& comps = editor.getPanel().getComponents();
    // Asserted, not just expected, since the loop below indexes five entries.
    ASSERT_EQ (comps.size(), 5);

    // Component i goes to column i % 2 and row i / 2: i = 3 lands at x = 200, y = 25. The last
    // one, i = 4, has no neighbour in its row and so spans the full 400.
    const juce::Rectangle<int> expected[] = { { 0, 0, 200, 25 }, { 200, 0, 200, 25 }, { 0, 25, 200, 25 },
                                              { 200, 25, 200, 25 }, { 0, 50, 400, 25 } };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (comps[i]->getBounds(), expected[i]) << i;

    EXPECT_EQ (comps[0]->findColour (juce::PropertyComponent::labelTextColourId), juce::Colour (0xffaaaaaa));
}

// The ids in the fourth argument are hidden. With p2 left out, two rows of 25 make 50, and p3
// moves up into the second slot at y = 25 instead of leaving a gap.
TEST (MultiColumnPropertyPanel, OneColumnStacksEveryVisibleComponent)
{
    juce::ValueTree data ("Data");

    for (auto id : { "p1", "p2", "p3" })
        data.setProperty (id, "x", nullptr);

    PropertyEditor editor (nullptr, false, data, { "p2" }, false);
    EXPECT_EQ (editor.getHeight(), 50);

    editor.setSize (300, 50);
    auto& comps = editor.getPanel().getComponents();
    ASSERT_EQ (comps.size(), 2);
    EXPECT_EQ (comps[0]->getName(), "p1");
    EXPECT_EQ (comps[1]->getBounds(), juce::Rectangle<int> (0, 25, 300, 25));
}

// HasTail accounts for the one toggle and NodeColour for the one colour row. Both children of
// Properties become node property rows, which the last argument, true here and false in the layout
// tests, asks for.
TEST (PropertyEditor, ChoosesTheComponentByPropertyAndAddsTheNodeProperties)
{
    GraphRig rig (makePropertyRoot());
    auto* node = rig.node ("g1");
    auto tree = node->getValueTree();
    tree.setProperty ("HasTail", true, nullptr);
    tree.setProperty ("NodeColour", "0xff336699", nullptr);

    // The node may already come with properties of its own; emptying the list makes the count of
    // two depend only on the children appended here.
    auto properties = tree.getOrCreateChildWithName ("Properties", nullptr);
    properties.removeAllChildren (nullptr);
    properties.appendChild (propertyChild ("core.FillMode", true), nullptr);
    properties.appendChild (propertyChild ("Expression", "x"), nullptr);

    PropertyEditor editor (node, false, tree, { "ID", "FactoryPath", "Bypassed" }, true);

    int toggles = 0, colours = 0, nodeProperties = 0;

    for (auto* c : editor.getPanel().getComponents())
    {
        // Each comparison adds 1 on a match. The boolean core.FillMode counts as a node property
        // and not as a toggle, because the toggle type is used for attributes of the node's tree.
        toggles += dynamic_cast<ToggleButtonPropertyComponent*> (c) != nullptr;
        colours += dynamic_cast<ColourSelectorPropertyComponent*> (c) != nullptr;
        nodeProperties += dynamic_cast<NodePropertyComponent*> (c) != nullptr;
        EXPECT_NE (c->getName(), "ID");
    }

    EXPECT_EQ (toggles, 1);
    EXPECT_EQ (colours, 1);
    EXPECT_EQ (nodeProperties, 2);
    // Measured against the actual number of rows, so the test does not depend on which other
    // attributes the node's tree carries.
    EXPECT_EQ (editor.getHeight(), 25 * editor.getPanel().getComponents().size());
}

// Colours may be stored as text or as a number, but an edit writes a number. An opaque ARGB value
// such as 0xff00ff00 (4278255360) is larger than a 32-bit signed int can hold, hence the
// comparison as int64.
TEST (ColourSelectorPropertyComponent, ShowsATextColourInHexAndStoresEditsAsIntegers)
{
    GraphRig rig (makePropertyRoot());
    rig.network->setUndoEnabled (true);
    auto tree = rig.node ("g1")->getValueTree();
    tree.setProperty ("NodeColour", "0xff336699", nullptr);

    ColourSelectorPropertyComponent c (tree, "NodeColour", rig.network->getUndoManager());
    auto& comp = c.getColourComp();
    EXPECT_EQ (comp.label.getText(), "#FF336699");

    // The synchronous notification runs the label's listeners inside this call, so the tree can be
    // read without settling.
    comp.label.setText ("#ff00ff00", juce::sendNotificationSync);
    EXPECT_TRUE (tree["NodeColour"].isInt64() || tree["NodeColour"].isInt());
    EXPECT_EQ ((juce::int64) tree["NodeColour"], (juce::int64) 0xff00ff00);
    EXPECT_EQ (comp.label.getText(), "#FF00FF00");

    // Text that is no colour is parsed, not rejected. Colour::fromString skips characters that are
    // not hex digits, so only the two letters e count and the result is 0xee.
    comp.label.setText ("#nonsense", juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) tree["NodeColour"], (juce::int64) juce::Colour::fromString ("nonsense").getARGB());
}

// Needs no network: the component also works on a loose tree and with a null undo manager.
TEST (ColourSelectorPropertyComponent, PaintsTheColourBesideTheLabel)
{
    juce::ValueTree tree ("Node");
    tree.setProperty ("NodeColour", (juce::int64) 0xff336699, nullptr);

    ColourSelectorPropertyComponent c (tree, "NodeColour", nullptr);
    auto& comp = c.getColourComp();
    comp.setSize (200, 25);

    auto image = paint (comp);
    // The label takes the left 80 of 200 pixels, which leaves 120 for the colour; x = 140 and y =
    // 12 is the middle of that part.
    EXPECT_EQ (image.getPixelAt (140, 12), juce::Colour (0xff336699));
    EXPECT_EQ (comp.label.getBounds(), juce::Rectangle<int> (0, 0, 80, 25));
}

// The button text mirrors the property, so it has to change both after a click and after an undo
// that the button did not start.
TEST (ToggleButtonPropertyComponent, FollowsThePropertyAndWritesClicksUndoably)
{
    GraphRig rig (makePropertyRoot());
    rig.network->setUndoEnabled (true);
    auto* um = rig.network->getUndoManager();
    auto tree = rig.node ("g1")->getValueTree();
    tree.setProperty ("HasTail", false, nullptr);

    ToggleButtonPropertyComponent c (tree, "HasTail", um);
    EXPECT_EQ (c.getButton().getButtonText(), "Disabled");

    // Keeps the click in a transaction of its own. The initial false was set without an undo
    // manager, so undoing cannot go behind it.
    um->beginNewTransaction();
    // triggerClick() only posts the click; without settling, the tree would still hold the old
    // value.
    c.getButton().triggerClick();
    rig.settle();
    EXPECT_TRUE ((bool) tree["HasTail"]);
    EXPECT_EQ (c.getButton().getButtonText(), "Enabled");

    um->undo();
    rig.settle();
    EXPECT_FALSE ((bool) tree["HasTail"]);
    EXPECT_EQ (c.getButton().getButtonText(), "Disabled");
}

// The same text is entered twice without a notification, so the key alone decides: escape puts the
// stored text back and leaves the tree as it was, return writes the new text.
TEST (NodePropertyComponent, TextCommitsOnReturnAndEscapeRestores)
{
    GraphRig rig (makePropertyRoot());
    auto p = propertyChild ("Expression", "x * 2");
    rig.node ("g1")->getValueTree().getOrCreateChildWithName ("Properties", nullptr).appendChild (p, nullptr);

    NodePropertyComponent c (rig.node ("g1"), p);
    EXPECT_EQ (c.getName(), "Expression");
    auto* te = dynamic_cast<juce::TextEditor*> (c.getComp().getEditor());
    ASSERT_NE (te, nullptr);
    EXPECT_EQ (te->getText(), "x * 2");

    te->setText ("y", juce::dontSendNotification);
    te->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    rig.settle();   // the editor tells its listeners of keys one turn later
    EXPECT_EQ (te->getText(), "x * 2");
    EXPECT_EQ (p["Value"].toString(), "x * 2");

    te->setText ("y", juce::dontSendNotification);
    te->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    rig.settle();
    EXPECT_EQ (p["Value"].toString(), "y");

    // A change of the value from elsewhere shows without being written back.
    p.setProperty ("Value", "z", nullptr);
    rig.settle();
    EXPECT_EQ (te->getText(), "z");
}

TEST (NodePropertyComponent, OnOffPropertiesBecomeAToggle)
{
    GraphRig rig (makePropertyRoot());
    auto p = propertyChild ("core.UseResetValue", false);
    rig.node ("g1")->getValueTree().getOrCreateChildWithName ("Properties", nullptr).appendChild (p, nullptr);

    NodePropertyComponent c (rig.node ("g1"), p);
    // The kind of editor follows from the property: this one yields a button where Expression
    // yields a text editor.
    auto* b = dynamic_cast<juce::TextButton*> (c.getComp().getEditor());
    ASSERT_NE (b, nullptr);
    // The button reads "Enabled" while the value is still false, so its text does not tell the
    // state; the check after the click reads the tree instead.
    EXPECT_EQ (b->getButtonText(), "Enabled");

    b->triggerClick();
    rig.settle();
    EXPECT_TRUE ((bool) p["Value"]);
}

// Each editor starts where the one before it ends, and the content is just as tall as the stack,
// down to 0 when nothing is selected.
TEST (NodePropertyContent, StacksOneEditorPerSelectedNode)
{
    GraphRig rig (makePropertyRoot());
    NodePropertyContent content (rig.network);
    content.setSize (420, 300);
    rig.settle();   // the network tells its selection listeners from its first message on

    auto& s = rig.network->getSelection();

    for (auto id : { "g1", "g2", "g3" })
        s.addToSelection (rig.node (id));

    rig.settle();
    // A reference to the live list, so it also shows the list emptied after the deselection below.
    auto& editors = content.getEditors();
    ASSERT_EQ (editors.size(), 3);
    EXPECT_EQ (editors[0]->getY(), 0);
    EXPECT_EQ (editors[1]->getY(), editors[0]->getBottom());
    EXPECT_EQ (editors[2]->getY(), editors[1]->getBottom());
    EXPECT_EQ (content.getContent().getHeight(), editors[2]->getBottom());
    EXPECT_EQ (editors[0]->getWidth(), content.getContent().getWidth());

    s.deselectAll();
    rig.settle();
    EXPECT_EQ (editors.size(), 0);
    EXPECT_EQ (content.getContent().getHeight(), 0);
}

// The widget is chosen by the property's id, not by its value's type: the range ends and values
// get limited sliders, while the equally numeric StepSize gets a single-line text field.
TEST (PropertyEditor, ParameterPropertiesGetTheirOwnWidgets)
{
    GraphRig rig (makePropertyRoot());
    rig.network->setUndoEnabled (true);
    auto* um = rig.network->getUndoManager();
    auto parameter = rig.node ("g1")->getValueTree().getChildWithName ("Parameters").getChild (0);
    parameter.setProperty ("ExternalModulation", "Disabled", nullptr);
    parameter.setProperty ("TextToValueConverter", "Undefined", nullptr);
    parameter.setProperty ("Comment", "first\nsecond", nullptr);
    parameter.setProperty ("ModColour", 0, nullptr);

    // A predicate per case, because some widgets need more than a type check: Comment and StepSize
    // are both text components and differ only in being multi-line.
    struct Case { const char* id; std::function<bool (juce::PropertyComponent*)> isRight; };

    auto isChoice = [] (juce::PropertyComponent* c) { return dynamic_cast<juce::ChoicePropertyComponent*> (c) != nullptr; };
    auto isSlider = [] (juce::PropertyComponent* c) { return dynamic_cast<SliderWithLimit*> (c) != nullptr; };

    const Case cases[] = {
        { "MinValue", isSlider }, { "MaxValue", isSlider }, { "Value", isSlider }, { "DefaultValue", isSlider },
        { "ExternalModulation", isChoice }, { "TextToValueConverter", isChoice },
        { "ModColour", [] (juce::PropertyComponent* c) { return dynamic_cast<orvo::OrvoModulationColours::Selector*> (c) != nullptr
                                                                && c->getPreferredHeight() == 25; } },
        { "Comment", [] (juce::PropertyComponent* c)
          {
              auto* t = dynamic_cast<juce::TextPropertyComponent*> (c);
              return t != nullptr && t->isTextEditorMultiLine();
          } },
        { "StepSize", [] (juce::PropertyComponent* c)
          {
              auto* t = dynamic_cast<juce::TextPropertyComponent*> (c);
              return t != nullptr && ! t->isTextEditorMultiLine();
          } },
    };

    for (auto& c : cases)
    {
        // The function returns a raw pointer that the caller has to delete, so each result goes
        // straight into a unique_ptr.
        std::unique_ptr<juce::PropertyComponent> comp (PropertyEditor::createPropertyComponent (parameter, c.id, um));
        EXPECT_TRUE (c.isRight (comp.get())) << c.id;
    }

    // a choice writes the name itself, undoably
    std::unique_ptr<juce::PropertyComponent> converter (PropertyEditor::createPropertyComponent (parameter, "TextToValueConverter", um));
    auto* choice = dynamic_cast<juce::ChoicePropertyComponent*> (converter.get());
    ASSERT_NE (choice, nullptr);
    // A ChoicePropertyComponent holds its combo box as its first child and has no accessor for it.
    auto* box = dynamic_cast<juce::ComboBox*> (choice->getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Undefined");

    um->beginNewTransaction();
    box->setText ("Frequency", juce::sendNotificationSync);
    rig.settle();
    EXPECT_EQ (parameter["TextToValueConverter"].toString(), "Frequency");

    // Undo changes the tree within the call, so reading the tree needs no settling here.
    um->undo();
    EXPECT_EQ (parameter["TextToValueConverter"].toString(), "Undefined");

    std::unique_ptr<juce::PropertyComponent> modulation (PropertyEditor::createPropertyComponent (parameter, "ExternalModulation", um));
    auto* modBox = dynamic_cast<juce::ComboBox*> (modulation->getChildComponent (0));
    ASSERT_NE (modBox, nullptr);
    EXPECT_EQ (modBox->getNumItems(), 5) << "each mode once";
    EXPECT_EQ (modBox->getText(), "Disabled");
}
