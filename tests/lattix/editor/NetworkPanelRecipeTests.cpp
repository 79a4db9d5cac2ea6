#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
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
    NodeLibrary::registerFactories();
    NetworkPanel::registerPanelTypes();

    orvo::testing::ScriptModuleInstrument rig;
    using Place = orvo::testing::ScriptModuleInstrument::Place;
    auto* fx = rig.add<orvo::JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "NetFX");
    ASSERT_NE (fx, nullptr);

    rig.setCallback (*fx, orvo::JavascriptMasterEffect::onInit,
                     "const var n = Engine.createDspNetwork(\"Net\");\n"
                     "if (n.get(\"g\") == undefined)\n"
                     "    n.createAndAdd(\"core.gain\", \"g\", n);\n");
    const auto result = rig.compile (*fx);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto* holder = dynamic_cast<NetworkHolder*> (static_cast<orvo::Processor*> (fx));
    ASSERT_NE (holder, nullptr);
    ASSERT_EQ (holder->getNetworkIds(), juce::StringArray ("Net"));

    // the content data of the README's tile
    orvo::FloatingTile tile (&rig.instrument, nullptr);
    auto data = new juce::DynamicObject();
    data->setProperty ("Type", "DspNetworkGraph");
    data->setProperty ("ProcessorId", "NetFX");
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
        juce::Graphics g (image);
        graph->paintEntireComponent (g, false);
    }

    const auto box = graph->getLocalArea (gainComponent->getParentComponent(), gainComponent->getBounds()).getIntersection (image.getBounds());
    ASSERT_FALSE (box.isEmpty());
    int drawn = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (drawn, box.getWidth() * box.getHeight() / 2);
}
