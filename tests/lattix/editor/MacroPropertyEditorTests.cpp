/*
 * Checks the editor that lists the connections of one parameter as rows with goto, delete and
 * local buttons. EditorRig builds a chain whose macro drives a chosen number of gains, and open()
 * makes an editor for that macro. Row actions change the network's value tree, and the tests let
 * the message loop run before they look at the result. Changes that can be undone are compared as
 * XML of the whole network, before the action and after a single undo.
 */
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/LocalCableConversion.h"
#include "lattix/editor/MacroPropertyEditor.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A chain "chain1" with the macro "Gain" connected to the given gains inside it. */
juce::ValueTree macroContainer (int numTargets)
{
    auto c = makeNode ("container.chain", "chain1");
    auto nodes = c.getOrCreateChildWithName ("Nodes", nullptr);

    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Gain", nullptr);
    p.setProperty ("MinValue", -100.0, nullptr);
    p.setProperty ("MaxValue", 0.0, nullptr);
    p.setProperty ("Value", 0.0, nullptr);
    auto connections = p.getOrCreateChildWithName ("Connections", nullptr);

    for (int i = 0; i < numTargets; ++i)
    {
        // The names alternate: 4 targets give gain0, volume1, gain2 and volume3, so a search for
        // one word finds half of them.
        const auto id = (i % 2 == 0 ? "gain" : "volume") + juce::String (i);
        auto g = nettest::makeLinearGain (id);

        // Just the first gain gets a colour, so one rig has both a coloured row and one without.
        if (i == 0)
            g.setProperty ("NodeColour", "0xff00ff00", nullptr);

        nodes.addChild (g, -1, nullptr);

        juce::ValueTree connection ("Connection");
        connection.setProperty ("NodeId", id, nullptr);
        connection.setProperty ("ParameterId", "Gain", nullptr);
        connections.addChild (connection, -1, nullptr);
    }

    juce::ValueTree parameters ("Parameters");
    parameters.addChild (p, -1, nullptr);
    c.addChild (parameters, -1, nullptr);
    return c;
}

struct EditorRig  : public GraphRig
{
    explicit EditorRig (int numTargets) : GraphRig (makeNode ("container.chain", "net", { macroContainer (numTargets) }))
    {
        network->setUndoEnabled (true);
        network->getUndoManager (true)->clearUndoHistory();
    }

    juce::ValueTree macroTree() const   { return node ("chain1")->getValueTree().getChildWithName ("Parameters").getChild (0); }

    // Makes a new editor at each call, owned by the caller. Keep it in a variable declared after
    // the rig, so that it is destroyed before the network.
    std::unique_ptr<MacroPropertyEditor> open()
    {
        return std::make_unique<MacroPropertyEditor> (node ("chain1"), macroTree(), "Connections");
    }
};
} // namespace

TEST (MacroPropertyEditor, HeightGrowsWithTheConnectionsUpToACap)
{
    struct Case { int targets; int height; bool viewport; bool resizer; };

    for (auto c : { Case { 0, 10, false, false }, Case { 2, 320, true, false }, Case { 7, 700, true, true } })
    {
        EditorRig rig (c.targets);
        auto editor = rig.open();
        EXPECT_EQ (editor->getHeight(), c.height) << c.targets;
        EXPECT_EQ (editor->getNumRows(), c.targets);
        EXPECT_EQ (editor->getViewport().isVisible(), c.viewport) << c.targets;
        EXPECT_EQ (editor->getResizer().isVisible(), c.resizer) << c.targets;
        // Hidden for 0 targets too: a container's macro with no connections gets no add button,
        // unlike the gain's own parameter further down.
        EXPECT_FALSE (editor->addButton.isVisible());
    }
}

TEST (MacroPropertyEditor, RowsStackBelowTheSearchBarAndTheSearchFilters)
{
    EditorRig rig (4);
    auto editor = rig.open();

    ASSERT_EQ (editor->getNumRows(), 4);
    // Rows start below the 84 pixels at the top and repeat every 34: row 1 is at 84 + 34 = 118. A
    // row is 24 high, which leaves a gap of 10.
    EXPECT_EQ (editor->getRow (1)->getBounds(), juce::Rectangle<int> (0, 118, 400, 24));
    EXPECT_EQ (editor->getContent().getHeight(), 84 + 4 * 34);

    // Upper case on purpose: the search ignores case and has to find volume1 and volume3.
    editor->getContent().searchBar.setText ("VOLUME", true);
    rig.settle();   // the text editor reports the change from the message loop
    ASSERT_EQ (editor->getNumRows(), 2);
    // Row numbers count the rows that passed the filter, so row 0 is now volume1 and no longer
    // gain0.
    EXPECT_EQ (MacroPropertyEditor::ConnectionEditor::getConnectionText (false, editor->getRow (0)->getData()), "volume1.Gain");

    editor->getContent().searchBar.setText ("nothing", true);
    rig.settle();
    EXPECT_EQ (editor->getNumRows(), 0);
    EXPECT_EQ (editor->getContent().getHeight(), 84);
}

TEST (MacroPropertyEditor, ARowTakesItsTargetsColourAndDeletesThroughTheUndoManager)
{
    EditorRig rig (2);
    auto editor = rig.open();
    const auto first = rig.network->getValueTree().toXmlString();

    auto* row = editor->getRow (0);
    EXPECT_EQ (row->getColour(), juce::Colour (0xff00ff00));
    EXPECT_TRUE (editor->getRow (1)->getColour().isTransparent());
    // Rows are 400 wide, so the button starts at 400 - 20 - 2 = 378, with the same margin of 2 as
    // the goto button at the left.
    EXPECT_EQ (row->deleteButton.getBounds(), juce::Rectangle<int> (378, 2, 20, 20));
    EXPECT_EQ (row->gotoButton.getBounds(), juce::Rectangle<int> (2, 2, 20, 20));

    // the colour bars beside the name
    const auto image = paint (*row);
    EXPECT_GT (image.getPixelAt (60, 12).getGreen(), 200);
    EXPECT_LT (image.getPixelAt (60, 12).getRed(), 60);

    // `row` shows the connection that is being deleted, so the pointer must not be used after
    // this.
    row->buttonClicked (&row->deleteButton);
    rig.settle();
    EXPECT_EQ (editor->getNumRows(), 1);
    EXPECT_EQ (rig.macroTree().getChildWithName ("Connections").getNumChildren(), 1);

    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
}

TEST (MacroPropertyEditor, GotoUnfoldsAndSelectsTheTarget)
{
    EditorRig rig (1);
    // Folded first, so that the goto has something to open on its way to the gain inside.
    rig.node ("chain1")->getValueTree().setProperty ("Folded", true, nullptr);
    auto editor = rig.open();

    editor->getRow (0)->buttonClicked (&editor->getRow (0)->gotoButton);
    rig.settle();
    EXPECT_FALSE ((bool) rig.node ("chain1")->getValueTree()["Folded"]);
    EXPECT_TRUE (rig.network->getSelection().isSelected (rig.node ("gain0")));
    EXPECT_EQ (rig.network->getSelection().getNumSelected(), 1);
}

TEST (MacroPropertyEditor, AnUnconnectedParameterOffersTheMacrosAboveIt)
{
    EditorRig rig (1);
    auto gainTree = rig.node ("gain0")->getValueTree().getChildWithName ("Parameters").getChildWithProperty ("ID", "ResetValue");   // not driven
    MacroPropertyEditor editor (rig.node ("gain0"), gainTree, "Connections");

    EXPECT_TRUE (editor.addButton.isVisible());
    EXPECT_EQ (editor.getNumRows(), 0);

    const auto entries = editor.getAddMenuEntries();
    // The chain's macro is the one entry, as the network above it has no macros. The text joins
    // node id and parameter id with nothing between them: "chain1" + "Gain".
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].itemId, 9000);
    EXPECT_EQ (entries[0].text, "chain1Gain");
    EXPECT_EQ (entries[0].description["ParameterId"].toString(), "Gain");
    EXPECT_FALSE ((bool) entries[0].description["Automated"]);
}

TEST (MacroPropertyEditor, LocalReplacesTheConnectionByANamedCablePairUndoably)
{
    // An empty answer stands for a cancelled prompt, which has to leave the network as it was.
    struct Case { const char* answer; bool converts; };

    for (auto c : { Case { "vol_v", true }, Case { "", false } })
    {
        EditorRig rig (1);
        auto editor = rig.open();
        const auto first = rig.network->getValueTree().toXmlString();

        auto* row = editor->getRow (0);
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->localButton.isVisible());
        EXPECT_EQ (row->localButton.getBounds(), juce::Rectangle<int> (26, 2, 20, 20));

        juce::StringArray prompts;
        // The prompt appears during settle() and not in the click, so the provider has to stay set
        // until then. It refers to locals of this loop pass and is cleared before they end.
        orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String&, const juce::String& message)
        {
            prompts.add (message);
            return juce::var (c.answer);
        });

        row->buttonClicked (&row->localButton);
        EXPECT_TRUE (prompts.isEmpty()) << "the conversion runs after the click";
        rig.settle();
        orvo::MessageWithIcon::setAnswerProvider ({});

        EXPECT_EQ (prompts, juce::StringArray (LocalCableConversion::namePrompt));
        const auto cables = LocalCableConversion::findLocalCableTrees (rig.network->getValueTree(), "vol_v");
        // A conversion makes two cables of the same name, one that the macro feeds and one that
        // drives the gain.
        EXPECT_EQ (cables.size(), c.converts ? 2 : 0) << c.answer;

        if (! c.converts)
        {
            EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
            continue;
        }

        // the macro now feeds a cable; the gain hangs on the other one
        const auto connections = rig.macroTree().getChildWithName ("Connections");
        ASSERT_EQ (connections.getNumChildren(), 1);
        EXPECT_NE (connections.getChild (0)["NodeId"].toString(), "gain0");

        // a row of a connection into a cable offers no second conversion
        auto cableEditor = std::make_unique<MacroPropertyEditor> (rig.node ("chain1"), rig.macroTree(), "Connections");

        if (rig.network->findNodeById (connections.getChild (0)["NodeId"].toString()) != nullptr)
        {
            EXPECT_FALSE (cableEditor->getRow (0)->localButton.isVisible());
        }

        // Both editors are closed before the undo, so none is left showing the connections while
        // the tree is changed back.
        cableEditor = nullptr;
        editor = nullptr;
        // One step has to take back both cables and restore the direct connection.
        rig.network->undo();
        rig.settle();
        EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
    }
}

TEST (MacroPropertyEditor, AConnectionReadsAsItsTargetOrAsTheParameterThatOwnsIt)
{
    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "g", nullptr);
    connection.setProperty ("ParameterId", "Gain", nullptr);

    // Builds Node > Parameters > Parameter > Connections > Connection without a network, since the
    // text is made from the tree alone.
    juce::ValueTree node ("Node"), parameters ("Parameters"), parameter ("Parameter"), connections ("Connections");
    node.setProperty ("ID", "net", nullptr);
    parameter.setProperty ("ID", "Macro", nullptr);
    connections.addChild (connection, -1, nullptr);
    parameter.addChild (connections, -1, nullptr);
    parameters.addChild (parameter, -1, nullptr);
    node.addChild (parameters, -1, nullptr);

    EXPECT_EQ (MacroPropertyEditor::ConnectionEditor::getConnectionText (false, connection), "g.Gain");
    // With true, the connection's own ids (g.Gain) are ignored. The name comes from its parents:
    // the parameter "Macro" two levels up and the node "net" two above that.
    EXPECT_EQ (MacroPropertyEditor::ConnectionEditor::getConnectionText (true, connection), "net.Macro");
}
