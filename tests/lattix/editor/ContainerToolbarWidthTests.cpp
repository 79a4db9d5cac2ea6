#include "lattix/core/containers/ContainerLayout.h"
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A chain "c" with that many macro parameters, all shown in its header. */
juce::ValueTree chainWithMacros (int numMacros)
{
    auto c = makeNode ("container.chain", "c");
    c.setProperty ("CurrentPageIndex", -1, nullptr);
    juce::ValueTree parameters ("Parameters");

    for (int i = 0; i < numMacros; ++i)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "M" + juce::String (i), nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.0, nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    c.addChild (parameters, -1, nullptr);
    return c;
}
} // namespace

// The header is as wide as its toolbar component plus 100 per parameter shown: the macro
// toolbar's own width counts, not nothing.
TEST (ContainerToolbarWidth, TheMacroToolbarsWidthWidensTheHeader)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    for (int numMacros : { 0, 3 })
    {
        GraphRig rig (makeNode ("container.chain", "net", { chainWithMacros (numMacros) }));
        auto* c = rig.node ("c");
        ASSERT_NE (c, nullptr);
        ASSERT_EQ (c->getNumParameters(), numMacros);

        const auto toolbarWidth = ContainerComponent::MacroToolbar (c).getWidth();
        ASSERT_GT (toolbarWidth, 0);

        // a vertical chain adds 10 on each side of its content
        const auto expectedWidth = juce::jmax (128, toolbarWidth + 100 * numMacros) + 20;
        EXPECT_EQ (ContainerComponent::getChildBounds (*c, {}).getWidth(), expectedWidth) << numMacros << " macros";
    }
}

// Each container makes its own header component, and the layout measures that one: the clone
// buttons, the block-size selector, the macro toolbar, and the oversamplers' empty column.
TEST (ContainerToolbarWidth, EachContainerKindIsMeasuredByItsOwnHeaderComponent)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "chain"), makeNode ("container.clone", "clone"),
                                                       makeNode ("container.fix_blockx", "fix"), makeNode ("container.oversample4x", "os") }));
    installParameterToolbarFactory();

    struct Case { const char* id; int width; };
    const Case cases[] = { { "chain", ContainerComponent::MacroToolbar (rig.node ("chain")).getWidth() },
                           { "clone", CloneOptionComponent (rig.node ("clone")).getWidth() },
                           { "fix", 148 },
                           { "os", 0 } };

    for (const auto& c : cases)
    {
        auto* container = dynamic_cast<NodeContainer*> (rig.node (c.id));
        ASSERT_NE (container, nullptr) << c.id;
        EXPECT_EQ (ContainerLayout::getToolbarWidth (*rig.node (c.id)), c.width) << c.id;

        const auto toolbar = container->createToolbarComponent();
        ASSERT_NE (toolbar, nullptr) << c.id;
        EXPECT_EQ (toolbar->getWidth(), c.width) << c.id;
    }

    EXPECT_NE (dynamic_cast<CloneOptionComponent*> (dynamic_cast<NodeContainer*> (rig.node ("clone"))->createToolbarComponent().get()), nullptr);
}
