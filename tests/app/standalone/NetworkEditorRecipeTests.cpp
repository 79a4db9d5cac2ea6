/*
 * Builds the standalone's content, puts a script effect into the instrument's effect chain,
 * compiles a script that makes a network, and opens a graph tile on that network. The steps build
 * on each other: the tile names the effect by its id and the network by an index, so both exist
 * before the tile gets its content. The test pumps the message loop itself wherever work may
 * finish later.
 */
#include "app/frontend/FrontendProcessor.h"
#include "app/standalone/StandaloneContentComponent.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
#include "lattix/editor/NetworkPanel.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace orvo
{

// The README's recipe for editing a network of the demo instrument: a "ScriptFX" in its effect
// chain whose script makes a network, and a floating tile "DspNetworkGraph" connected to it.
TEST (NetworkEditorRecipe, TheDemosScriptEffectShowsItsNetworkInAGraphTile)
{
    // Declared before the content and so destroyed after it: the folder is still in place while
    // the content goes down.
    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    StandaloneContentComponent content;
    auto* instrument = content.getHolder().getCurrentProcessor();
    ASSERT_NE (instrument, nullptr);
    testing::runMessageLoopFor (300);

    auto* fxChain = dynamic_cast<Chain*> (findProcessorWithId (instrument->getMainSynthChain(), "FX"));
    ASSERT_NE (fxChain, nullptr) << "the demo's effect chain";

    auto created = fxChain->getFactoryType()->createFromType (juce::Identifier ("ScriptFX"), "NetFX");
    ASSERT_NE (created, nullptr);
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (created.get());
    ASSERT_NE (fx, nullptr);
    // After release() the unique_ptr no longer owns the effect; fx remains as the plain pointer
    // that the rest of the test uses.
    fxChain->getHandler()->add (created.release(), nullptr);

    // The script looks for the node before it creates it, so running onInit again on the same
    // network does not ask for a second "g".
    fx->getSnippet (JavascriptMasterEffect::onInit)->replaceContent ("const var n = Engine.createDspNetwork(\"Net\");\n"
                                                                     "if (n.get(\"g\") == undefined)\n"
                                                                     "    n.createAndAdd(\"core.gain\", \"g\", n);\n");
    bool done = false;
    // Starts as a failure, so a compilation that never reports back fails the assertion below.
    auto result = juce::Result::fail ("not compiled");
    fx->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result = r.r; done = true; });

    // At most 300 rounds of 10 ms, about three seconds, and fewer once the callback has set done.
    for (int i = 0; i < 300 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto* holder = dynamic_cast<lattix::NetworkHolder*> (static_cast<Processor*> (fx));
    ASSERT_NE (holder, nullptr);
    ASSERT_EQ (holder->getNetworkIds(), juce::StringArray ("Net"));

    // the tile with the README's content data, in the instrument
    FloatingTile tile (instrument, nullptr);
    auto data = new juce::DynamicObject();
    data->setProperty ("Type", "DspNetworkGraph");
    data->setProperty ("ProcessorId", "NetFX");
    // The effect has just the one network asserted above, so index 0 stands for "Net".
    data->setProperty ("Index", 0);
    // The var holds a counted reference to the object, which deletes it with the last reference.
    tile.setContent (juce::var (data));
    tile.setSize (800, 600);

    auto* panel = dynamic_cast<lattix::DspNetworkGraphPanel*> (tile.getContent());
    ASSERT_NE (panel, nullptr) << "the app registers the graph panel";
    EXPECT_EQ (panel->getConnectedProcessor(), static_cast<Processor*> (fx));

    auto* window = dynamic_cast<lattix::DspNetworkGraph::WrapperWithMenuBar*> (panel->getContent());
    ASSERT_NE (window, nullptr);
    auto* graph = window->getGraph();
    ASSERT_NE (graph, nullptr);
    // "Net" exists already, so this has to return the network the graph shows; a new one would
    // fail the comparison.
    auto* network = holder->getOrCreate ("Net");
    ASSERT_EQ (graph->getNetwork(), network);
    testing::runMessageLoopFor (100);

    EXPECT_NE (graph->findNodeComponent (network->getRootNode()), nullptr) << "the root container";
    auto* gain = network->findNodeById ("g");
    ASSERT_NE (gain, nullptr);
    auto* box = graph->findNodeComponent (gain);
    ASSERT_NE (box, nullptr) << "the script's node";
    // A box that exists but was never laid out would have empty bounds.
    EXPECT_FALSE (box->getBounds().isEmpty());
}

} // namespace orvo
