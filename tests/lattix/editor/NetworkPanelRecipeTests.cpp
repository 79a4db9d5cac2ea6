/*
 * Follows a network from a script to the screen: a script effect creates it in its onInit
 * callback, a floating tile opens it by processor id and index, and the graph in that tile is then
 * inspected, painted and edited. The first test spells the whole path out, while the later ones
 * share it through RecipeTile, whose constructor compiles the script and whose open() shows the
 * tile. The message loop has to run between opening the tile and looking for node components, and
 * again after each simulated click.
 */
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/NetworkPanel.h"
#include "lattix/nodes/NodeLibrary.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

using namespace lattix;

// The way the README tells a user to edit a network of the instrument: a script effect that
// makes one, and a floating tile of the graph panel connected to it by its id.
TEST (NetworkPanelRecipe, AScriptEffectsNetworkOpensInATileNamedByItsId)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Both registrations come before their first use: the script asks for "core.gain" by name when
    // it is compiled, and the tile asks for "DspNetworkGraph" by name when its content is set.
    NodeLibrary::registerFactories();
    NetworkPanel::registerPanelTypes();

    orvo::testing::ScriptModuleInstrument rig;
    using Place = orvo::testing::ScriptModuleInstrument::Place;
    auto* fx = rig.add<orvo::JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "NetFX");
    ASSERT_NE (fx, nullptr);

    // The check for undefined lets the callback run again on a network that already holds "g"
    // without adding a second gain.
    rig.setCallback (*fx, orvo::JavascriptMasterEffect::onInit,
                     "const var n = Engine.createDspNetwork(\"Net\");\n"
                     "if (n.get(\"g\") == undefined)\n"
                     "    n.createAndAdd(\"core.gain\", \"g\", n);\n");
    const auto result = rig.compile (*fx);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The effect is first taken as a plain Processor and then cast across to NetworkHolder, so the
    // test finds the network interface at run time, from the base type.
    auto* holder = dynamic_cast<NetworkHolder*> (static_cast<orvo::Processor*> (fx));
    ASSERT_NE (holder, nullptr);
    ASSERT_EQ (holder->getNetworkIds(), juce::StringArray ("Net"));

    // the content data of the README's tile
    orvo::FloatingTile tile (&rig.instrument, nullptr);
    // The raw pointer is no leak: DynamicObject is reference counted, and the var made from it
    // below becomes its owner.
    auto data = new juce::DynamicObject();
    data->setProperty ("Type", "DspNetworkGraph");
    data->setProperty ("ProcessorId", "NetFX");
    // Index 0 picks the first network id of the holder, which is "Net", the one entry checked
    // above.
    data->setProperty ("Index", 0);
    tile.setContent (juce::var (data));
    tile.setSize (800, 600);

    auto* panel = dynamic_cast<DspNetworkGraphPanel*> (tile.getContent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getConnectedProcessor(), static_cast<orvo::Processor*> (fx));
    EXPECT_EQ (panel->getCurrentIndex(), 0);

    auto* window = dynamic_cast<DspNetworkGraph::WrapperWithMenuBar*> (panel->getContent());
    ASSERT_NE (window, nullptr) << "the tile shows the graph window";
    auto* graph = window->getGraph();
    ASSERT_NE (graph, nullptr);

    auto* network = holder->getOrCreate ("Net");
    ASSERT_EQ (graph->getNetwork(), network);
    // Gives the messages posted while the tile was opened time to arrive before node components
    // are looked up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    auto* gain = network->findNodeById ("g");
    ASSERT_NE (gain, nullptr);
    EXPECT_NE (graph->findNodeComponent (network->getRootNode()), nullptr) << "the root container";
    auto* gainComponent = graph->findNodeComponent (gain);
    ASSERT_NE (gainComponent, nullptr) << "the script's node";
    EXPECT_FALSE (gainComponent->getBounds().isEmpty());

    // painted: the node's box is drawn
    juce::Image image (juce::Image::ARGB, juce::jmax (1, graph->getWidth()), juce::jmax (1, graph->getHeight()), true);
    {
        // The Graphics object ends with this block, so the drawing is complete before pixels are
        // read. The image starts out cleared, which is why an alpha above 0 below means that
        // something was painted there.
        juce::Graphics g (image);
        graph->paintEntireComponent (g, false);
    }

    // A component's bounds are relative to its parent, so they are converted to the graph's
    // coordinates, which are also those of the image. The intersection keeps the scan inside the
    // image.
    const auto box = graph->getLocalArea (gainComponent->getParentComponent(), gainComponent->getBounds()).getIntersection (image.getBounds());
    ASSERT_FALSE (box.isEmpty());
    int drawn = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // More than half of the box has to be painted: for a box of 200 x 100 that means over 10000
    // pixels.
    EXPECT_GT (drawn, box.getWidth() * box.getHeight() / 2);
}

namespace
{
/** The README's tile on a script effect whose network holds a gain "g". */
struct RecipeTile
{
    // Leaves the network ready but the tile still empty, so a test can check the script before it
    // calls open(). The result of the compilation is kept in a flag because gtest's ASSERT macros
    // can't be used in a constructor; tests check it first.
    RecipeTile()
    {
        NodeLibrary::registerFactories();
        NetworkPanel::registerPanelTypes();
        using Place = orvo::testing::ScriptModuleInstrument::Place;
        fx = rig.add<orvo::JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "NetFX");
        rig.setCallback (*fx, orvo::JavascriptMasterEffect::onInit,
                         "const var n = Engine.createDspNetwork(\"Net\");\n"
                         "if (n.get(\"g\") == undefined)\n"
                         "    n.createAndAdd(\"core.gain\", \"g\", n);\n");
        compiled = rig.compile (*fx).wasOk();
        network = dynamic_cast<NetworkHolder*> (static_cast<orvo::Processor*> (fx))->getOrCreate ("Net");
    }

    // Fills the tile, lets pending messages arrive and then digs out the graph. If the content is
    // not the expected panel or window, graph stays null, so callers assert it before use.
    void open()
    {
        auto data = new juce::DynamicObject();
        data->setProperty ("Type", "DspNetworkGraph");
        data->setProperty ("ProcessorId", "NetFX");
        data->setProperty ("Index", 0);
        tile.setContent (juce::var (data));
        tile.setSize (800, 600);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        if (auto* panel = dynamic_cast<DspNetworkGraphPanel*> (tile.getContent()))
            if (auto* window = dynamic_cast<DspNetworkGraph::WrapperWithMenuBar*> (panel->getContent()))
                graph = window->getGraph();
    }

    // The order of the members matters. JUCE is initialised first and shut down last, and the
    // tile, which points into rig.instrument, is declared after rig so that it is destroyed before
    // it.
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::ScriptModuleInstrument rig;
    orvo::JavascriptMasterEffect* fx = nullptr;
    bool compiled = false;
    DspNetwork* network = nullptr;
    orvo::FloatingTile tile { &rig.instrument, nullptr };
    DspNetworkGraph* graph = nullptr;
};
} // namespace

// A user's edit in the editor is undone by the editor's own undo (Ctrl+Z), to the tree it
// started from.
TEST (NetworkPanelRecipe, EditsInTheTilesGraphCanBeUndone)
{
    RecipeTile t;
    ASSERT_TRUE (t.compiled);
    ASSERT_NE (t.network, nullptr);
    t.open();
    ASSERT_NE (t.graph, nullptr);
    EXPECT_TRUE (t.network->isUndoEnabled()) << "the editor turns the network's undo on";

    auto* um = t.network->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Starts a transaction of its own for the click, so the undo below takes back the click and
    // nothing that came before it.
    um->beginNewTransaction();
    const auto before = t.network->getValueTree().toXmlString();

    auto* gain = t.graph->findNodeComponent (t.network->findNodeById ("g"));
    ASSERT_NE (gain, nullptr);
    // triggerClick() posts a message instead of acting at once, so the property is checked after
    // the loop has run.
    gain->header.powerButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE ((bool) t.network->findNodeById ("g")->getValueTree()["Bypassed"]);

    // commandModifier is Ctrl on Windows and Linux and Command on macOS, so the shortcut fits each
    // platform.
    EXPECT_TRUE (t.graph->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (t.network->getValueTree().toXmlString(), before);
}

// The gain the README adds shows a box with a row of knobs below its header, not a header
// with its knobs squashed into it.
TEST (NetworkPanelRecipe, TheGainsBoxHasRoomForAFullRowOfKnobs)
{
    RecipeTile t;
    ASSERT_TRUE (t.compiled);
    t.open();
    ASSERT_NE (t.graph, nullptr);

    auto* gain = dynamic_cast<DefaultParameterNodeComponent*> (t.graph->findNodeComponent (t.network->findNodeById ("g")));
    ASSERT_NE (gain, nullptr);
    ASSERT_EQ (gain->getNumSliders(), 3);
    // The height is exactly the header, a gap of 10 pixels and one row of cells, so a second row
    // or a squashed one would fail here.
    EXPECT_EQ (gain->getHeight(), NodeComponent::headerHeight + 10 + DefaultParameterNodeComponent::cellHeight);
    EXPECT_GE (gain->getWidth(), 3 * DefaultParameterNodeComponent::cellWidth);

    for (int i = 0; i < gain->getNumSliders(); ++i)
    {
        const auto knob = gain->getSlider (i)->getBounds();
        EXPECT_TRUE (gain->getLocalBounds().contains (knob)) << i << ": " << knob.toString();
        EXPECT_GE (knob.getY(), NodeComponent::headerHeight) << i;
        EXPECT_EQ (knob.getWidth(), DefaultParameterNodeComponent::cellWidth) << i;
        // A knob may be up to 10 pixels shorter than its cell, but its width has to match the cell
        // exactly.
        EXPECT_GE (knob.getHeight(), DefaultParameterNodeComponent::cellHeight - 10) << i;
    }
}
