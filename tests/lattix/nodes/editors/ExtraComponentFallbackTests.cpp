/*
 * Walks the module paths of the library's factories and checks what makeExtraComponent() returns
 * for nodes with neither a registered creator nor an override: a drag handle for a modulation
 * source, null for the rest. The paths are collected first through one network, then each path
 * gets a fresh network with a chain around a single node. The timer is checked separately, as a
 * source that returns no component.
 */
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/LibraryFactoryMakers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lattix;

TEST (ExtraComponentFallback, AModulationSourceWithoutAnEditorOfItsOwnShowsItsDragHandle)
{
    // Declared first so that it is destroyed last, after the shared pointers and the components
    // made below.
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    juce::SharedResourcePointer<ExtraComponentFactory> editors;
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;

    juce::StringArray paths;
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate ("list");

        for (const auto& make : nettest::libraryFactoryMakers())
        {
            std::unique_ptr<NodeFactory> f (make (network));
            paths.addArray (f->getModuleList());
        }
    }

    int bareHandles = 0, sources = 0;

    for (const auto& path : paths)
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") })));
        auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));

        if (node == nullptr)
            continue;

        // Counted before the skip below, so sources with their own editor are included, while
        // bareHandles holds only those that reach the fallback.
        const bool isSource = dynamic_cast<ModulationSourceNode*> (node) != nullptr;
        sources += isSource ? 1 : 0;
        std::unique_ptr<juce::Component> editor (node->makeExtraComponent());

        if (editors->getCreator (path) != nullptr || overrides->getFactoryPaths().contains (path))
            continue;

        if (isSource)
        {
            // without the graph, the handle is the placeholder the editors fall back to
            ASSERT_NE (editor, nullptr) << path;
            EXPECT_EQ (editor->getName(), "ModulationHandle") << path;
            ++bareHandles;
        }
        else
        {
            EXPECT_EQ (editor, nullptr) << path << ": it has no output to drag";
        }
    }

    // Paths whose node is missing or not a WrapperNode are skipped silently, so these counts keep
    // the test from passing when nothing was checked.
    EXPECT_GT (sources, 0);
    EXPECT_GT (bareHandles, 0);

    // the timer's type makes no editor at all
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.timer", "t") })));
    auto* timer = dynamic_cast<ModulationSourceNode*> (network->findNodeById ("t"));
    ASSERT_NE (timer, nullptr);
    EXPECT_EQ (std::unique_ptr<juce::Component> (timer->makeExtraComponent()), nullptr);
}
