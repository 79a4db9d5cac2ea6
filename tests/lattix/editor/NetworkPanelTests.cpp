/*
 * Checks the floating tile panels that show a network: that a layout creates each by its type
 * name, and what component each makes for a network. Tiles here have no controller behind them, so
 * no processor is connected, and the tests hand a network straight to createComponentForNetwork()
 * instead. The component it returns belongs to the caller.
 */
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
#include "lattix/editor/NetworkPanel.h"
#include "lattix/editor/NodePropertyContent.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// Registers the panel types before the tile looks one up by name, then returns the content the
// tile created. A further call on the same tile replaces that content, so a pointer from an
// earlier call should not be used afterwards.
orvo::FloatingTileContent* panelNamed (orvo::FloatingTile& tile, const char* type)
{
    NetworkPanel::registerPanelTypes();

    auto data = new juce::DynamicObject();
    data->setProperty ("Type", type);
    tile.setContent (juce::var (data));
    return tile.getContent();
}
} // namespace

TEST (NetworkPanel, ALayoutNamingAPanelTypeCreatesIt)
{
    orvo::FloatingTile tile (nullptr, nullptr);

    auto* graphPanel = dynamic_cast<DspNetworkGraphPanel*> (panelNamed (tile, "DspNetworkGraph"));
    ASSERT_NE (graphPanel, nullptr);
    EXPECT_EQ (graphPanel->getPanelTypeId().toString(), "DspNetworkGraph");
    EXPECT_EQ (graphPanel->getProcessorTypeId().toString(), "ScriptProcessor");

    EXPECT_NE (dynamic_cast<NodePropertyPanel*> (panelNamed (tile, "NodePropertyPanel")), nullptr);
    EXPECT_NE (dynamic_cast<FaustEditorPanel*> (panelNamed (tile, "FaustEditorPanel")), nullptr);
}

TEST (NetworkPanel, ShowsNothingWithoutAConnectedHolder)
{
    orvo::FloatingTile tile (nullptr, nullptr);
    auto* panel = dynamic_cast<NetworkPanel*> (panelNamed (tile, "DspNetworkGraph"));
    ASSERT_NE (panel, nullptr);

    // With no holder connected there are no ids to list, and asking for index 0 gives no component
    // rather than an empty window.
    juce::StringArray indexes;
    panel->fillIndexList (indexes);
    EXPECT_TRUE (indexes.isEmpty());
    EXPECT_EQ (panel->createContentComponent (0), nullptr);
}

TEST (NetworkPanel, TheGraphPanelWrapsANewGraphOfTheNetworkInTheWindow)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    orvo::FloatingTile tile (nullptr, nullptr);
    auto* panel = dynamic_cast<DspNetworkGraphPanel*> (panelNamed (tile, "DspNetworkGraph"));
    ASSERT_NE (panel, nullptr);

    std::unique_ptr<juce::Component> content (panel->createComponentForNetwork (rig.network));
    auto* window = dynamic_cast<DspNetworkGraph::WrapperWithMenuBar*> (content.get());
    ASSERT_NE (window, nullptr);

    auto* graph = dynamic_cast<DspNetworkGraph*> (window->getViewport().getContentComponent());
    ASSERT_NE (graph, nullptr);
    // The panel has to make a graph of its own: the rig already shows one for the same network,
    // and the two exist side by side.
    EXPECT_NE (graph, rig.graph.get());
    EXPECT_EQ (graph->getNetwork(), rig.network);
    EXPECT_EQ (window->getGraph(), graph);
    // Deletes the window while its network lives on, then runs the loop so that anything still
    // pending is delivered without it.
    content = nullptr;
    rig.settle();

    panel->setSize (50, 50);
    juce::Image image (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (image);
    // paint() draws the panel itself without its children, so the middle pixel shows the plain
    // background colour.
    panel->paint (g);
    EXPECT_EQ (image.getPixelAt (25, 25), juce::Colour (0xff1d1d1d));
}

TEST (NetworkPanel, ThePropertyPanelShowsThePropertiesOfTheSelection)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    orvo::FloatingTile tile (nullptr, nullptr);
    auto* panel = dynamic_cast<NodePropertyPanel*> (panelNamed (tile, "NodePropertyPanel"));
    ASSERT_NE (panel, nullptr);

    std::unique_ptr<juce::Component> content (panel->createComponentForNetwork (rig.network));
    auto* properties = dynamic_cast<NodePropertyContent*> (content.get());
    ASSERT_NE (properties, nullptr);
    rig.settle();   // the network tells its selection listeners from its first message on

    rig.network->getSelection().addToSelection (rig.node ("g"));
    rig.settle();
    // One node is selected, so one property editor is expected.
    EXPECT_EQ (properties->getEditors().size(), 1);

    auto* faust = dynamic_cast<FaustEditorPanel*> (panelNamed (tile, "FaustEditorPanel"));
    ASSERT_NE (faust, nullptr);
    // The same network that gives the property panel its content gives this panel none.
    EXPECT_EQ (faust->createComponentForNetwork (rig.network), nullptr);
}
