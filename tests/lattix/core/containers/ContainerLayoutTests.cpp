/*
 * Computes the boxes of containers and plain nodes on the canvas and compares them with sizes
 * worked out by hand. A rig replaces the two inputs that would depend on the editor, the header
 * component and the title width, with fixed ones. Boxes are measured anew on each call, so a test
 * can change a tree property or the metrics and simply measure again.
 */
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "tests/lattix/core/containers/ContainerTestNodes.h"
#include "tests/lattix/core/support/TestModulationNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** The width of the header components the stand-in for the editor's factory makes. */
int standInToolbarWidth = 50;

// The width is taken from the variable above when a component is made, so a test can change it
// without another factory.
std::unique_ptr<juce::Component> makeStandInToolbar (NodeBase&)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (standInToolbarWidth, 40);
    return c;
}

/** Installs the stand-in header factory for its lifetime (none when asked). */
struct ScopedToolbarFactory
{
    // The factory belongs to the class and not to one container, so the previous one is kept and
    // put back at the end. The width is reset too, because a test may have left it at another
    // value.
    explicit ScopedToolbarFactory (NodeContainer::ToolbarFactory f = makeStandInToolbar)
        : previous (NodeContainer::setToolbarFactory (f))
    {
        standInToolbarWidth = 50;
    }

    ~ScopedToolbarFactory()     { NodeContainer::setToolbarFactory (previous); }

    NodeContainer::ToolbarFactory previous;
};

/** A network holding one container; titles are 20 pixels wide, header components 50. */
struct LayoutRig
{
    explicit LayoutRig (juce::ValueTree container, NodeContainer::ToolbarFactory f = makeStandInToolbar)
        : toolbars (f)
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { container })));
        // A constant width keeps the expected numbers independent of the fonts on the machine.
        metrics.titleWidth = [] (const juce::String&) { return 20.0f; };
    }

    // Has to stay ahead of the holder: members are built in order and destroyed in reverse, so the
    // factory is in place before the network is made and is restored after it is gone.
    ScopedToolbarFactory toolbars;

    NodeBase* node (const char* id) const       { return network->findNodeById (id); }

    juce::Rectangle<int> bounds (const char* id) const
    {
        return ContainerLayout::getPositionInCanvas (*node (id), {}, metrics);
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    ContainerLayout::Metrics metrics;
};

// The tree is passed by value but refers to shared data, so the caller's container gets the
// parameters too. With a count of zero only the empty Parameters child is made.
juce::ValueTree withMacros (juce::ValueTree container, int numMacros)
{
    auto parameters = container.getOrCreateChildWithName ("Parameters", nullptr);

    for (int i = 0; i < numMacros; ++i)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "P" + juce::String (i), nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.0, nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    return container;
}
} // namespace

TEST (ContainerLayout, EmptyOversamplerWithAShortNameIs148By82)
{
    LayoutRig rig (makeNode ("container.oversample2x", "os"));
    // The width is the least header width of 128 plus 20, without the factory's 50. The height is
    // 34 + 24 + 24 = 82, the same terms as for the chain with children below, less the children.
    EXPECT_EQ (rig.bounds ("os"), juce::Rectangle<int> (0, 0, 148, 82));
}

TEST (ContainerLayout, ParametersShownOnAllPagesWidenTheHeader)
{
    auto chain = withMacros (makeNode ("container.chain", "c"), 3);
    // Page index -1 shows the parameters of all pages side by side, 100 pixels each.
    chain.setProperty ("CurrentPageIndex", -1, nullptr);
    LayoutRig rig (chain);

    ASSERT_EQ (rig.node ("c")->getNumParameters(), 3);
    EXPECT_EQ (rig.bounds ("c").getWidth(), 300 + 50 + 20);
}

// The header is as wide as the component the container makes for it: the editor's factory
// for most, the oversampling containers' own empty one whatever the factory, nothing without
// a factory. Each container shows its parameters on one page (100 each).
TEST (ContainerLayout, TheHeaderIsAsWideAsTheContainersOwnComponent)
{
    struct Case { const char* path; int numMacros; bool withFactory; int width; };

    for (auto c : { Case { "container.chain", 3, true, 50 + 300 + 20 },
                    Case { "container.chain", 3, false, 300 + 20 },
                    Case { "container.oversample2x", 0, true, 128 + 20 },      // one fixed parameter: 100, at least 128
                    Case { "container.split", 2, true, 50 + 200 } })
    {
        // The oversampler gets no macros, as it brings a parameter of its own. In the split's
        // width the additional 20 of the other containers doesn't appear.
        auto container = withMacros (makeNode (c.path, "c"), c.numMacros);
        container.setProperty ("CurrentPageIndex", -1, nullptr);
        LayoutRig rig (container, c.withFactory ? makeStandInToolbar : nullptr);
        EXPECT_EQ (rig.bounds ("c").getWidth(), c.width) << c.path << " " << c.withFactory;
    }
}

TEST (ContainerLayout, ChildrenStackVerticallyOrSideBySide)
{
    struct Case { const char* path; bool showParameters; juce::Rectangle<int> expected; };

    // two gains, each a box of one row of three knobs (320 x 110) at its running point
    for (auto c : { Case { "container.chain", false, { 0, 0, 320 + 20, 34 + 24 + 2 * (110 + 10) + 24 } },
                    Case { "container.split", false, { 0, 0, 128 + 0, 0 } },
                    Case { "container.chain", true, { 0, 0, 320 + 20, 140 + 24 + 2 * (110 + 10) + 24 } } })
    {
        auto container = makeNode (c.path, "c", { makeNode ("core.gain", "a"), makeNode ("core.gain", "b") });
        // Showing the parameters makes the top part 140 high instead of 34, so the chain grows
        // from 322 to 428 while its width stays 340.
        container.setProperty ("ShowParameters", c.showParameters, nullptr);
        LayoutRig rig (container);
        const auto r = rig.bounds ("c");

        if (juce::String (c.path) == "container.split")
        {
            // the children follow each other 10 apart from x 10: 10 + 320 + 10, then + 320 + 10;
            // bottom: 58 + 110
            EXPECT_EQ (r.getWidth(), 10 + 2 * (320 + 10)) << c.path;
            EXPECT_EQ (r.getHeight(), 58 + 110 + 34) << c.path;
        }
        else
        {
            EXPECT_EQ (r, c.expected) << c.path << " " << c.showParameters;
        }
    }
}

TEST (ContainerLayout, HiddenClonesAddRoomForTheStack)
{
    auto clone = makeNode ("container.clone", "cl", { makeNode ("container.chain", "c0"), makeNode ("container.chain", "c1"),
                                                      makeNode ("container.chain", "c2") });
    LayoutRig rig (clone);
    // Set after the rig was made, because its constructor puts the width back to 50. At zero the
    // header component adds nothing to the widths compared below.
    standInToolbarWidth = 0;
    auto* node = rig.node ("cl");

    for (double mode : { 0.0, 2.0 })   // serial: vertical, copy: side by side
    {
        node->getParameterFromName ("SplitSignal")->setValueSync (mode);
        // Both properties are put back first, since the pass for the previous mode left the clones
        // folded with a selection stored.
        node->getValueTree().setProperty ("ShowClones", true, nullptr);
        node->getValueTree().removeProperty ("DisplayedClones", nullptr);
        const auto all = rig.bounds ("cl");

        node->getValueTree().setProperty ("ShowClones", false, nullptr);
        // Two of the three clones stay visible, and c0, whose size is used below, is one of them.
        node->getValueTree().setProperty ("DisplayedClones", "1-2", nullptr);
        const auto one = rig.bounds ("cl");

        const auto child = ContainerLayout::getPositionInCanvas (*rig.node ("c0"), {}, rig.metrics);

        if (mode == 0.0)
        {
            // Stacked vertically, the hidden clone frees its own height plus the gap of 10, and
            // the stack standing in for it takes 128.
            EXPECT_EQ (one.getHeight(), all.getHeight() - (child.getHeight() + 10) + 128);
        }
        else
        {
            // Side by side there is a margin of 10, then each visible clone with its gap of 10,
            // then 128 for the stack. With all three shown, no stack is added.
            EXPECT_EQ (one.getWidth(), 10 + 2 * (child.getWidth() + 10) + 128);
            EXPECT_EQ (all.getWidth(), 10 + 3 * (child.getWidth() + 10));
        }
    }
}

TEST (ContainerLayout, LockedContainerIsAPlainNode)
{
    auto chain = makeNode ("container.chain", "c", { makeNode ("core.gain", "a") });
    chain.setProperty ("Locked", true, nullptr);
    LayoutRig rig (chain);
    // The result equals the node's own box, so the gain inside doesn't count towards the size of a
    // locked container.
    EXPECT_EQ (rig.bounds ("c"), rig.node ("c")->getPositionInCanvas ({}));
}

TEST (ContainerLayout, ContainerColours)
{
    struct Case { const char* path; juce::uint32 argb; };

    for (auto c : { Case { "container.clone", 0xff949494 }, Case { "container.midichain", 0xffc65638 },
                    Case { "container.modchain", 0xffbe952c }, Case { "container.chain", 0 }, Case { "container.split", 0 } })
    {
        LayoutRig rig (makeNode (c.path, "c"));
        auto* container = dynamic_cast<NodeContainer*> (rig.node ("c"));
        ASSERT_NE (container, nullptr) << c.path;
        // An ARGB value of 0 is fully transparent, which is what chain and split return; the other
        // colours are opaque.
        EXPECT_EQ (container->getContainerColour().getARGB(), c.argb) << c.path;
    }
}

TEST (ContainerLayout, AWrappedNodesBoxIsWideEnoughForItsHeader)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    auto* root = dynamic_cast<NodeContainer*> (network->getRootNode());
    ASSERT_NE (root, nullptr);

    // two knobs: a grid of 220 x 110
    auto* mod = nettest::addNode<nettest::TestModSourceNode> (*network, *root, makeNode ("test.mod", "m"));
    // The expected widths rest on a grid of two knobs, so another parameter count should stop the
    // test here.
    ASSERT_EQ (mod->getNumParameters(), 2);

    ContainerLayout::Metrics metrics;
    metrics.titleWidth = [] (const juce::String& s) { return 10.5f * (float) s.length(); };

    struct Case { const char* name; int width; };
    // The box takes the larger of the grid's 220 and the title width plus 96. At 10.5 per
    // character, 11 characters need 211.5 and still fit, while 12 need 222 and widen the box. An
    // empty name falls back to the id.
    const Case cases[] = {
        { "", 220 },                        // the id "m": 10.5 + 96
        { "a title of twenty ch", 306 },    // 210 + 96
        { "twelve chars", 222 },            // 126 + 96, truncated
    };

    for (const auto& c : cases)
    {
        mod->getValueTree().setProperty ("Name", c.name, nullptr);
        EXPECT_EQ (ContainerLayout::getPositionInCanvas (*mod, { 5, 6 }, metrics), juce::Rectangle<int> (5, 6, c.width, 110)) << c.name;
    }
}

TEST (ContainerLayout, AGainsBoxIsWideEnoughForItsHeaderToo)
{
    LayoutRig rig (makeNode ("core.gain", "g"));
    // Replaces the rig's constant title width, so that the length of the name matters.
    rig.metrics.titleWidth = [] (const juce::String& s) { return 10.0f * (float) s.length(); };
    auto* gain = rig.node ("g");
    ASSERT_EQ (gain->getNumParameters(), 3);

    // three knobs: a row of 320 x 110
    struct Case { const char* name; int width; };
    // The limit lies between 22 and 23 characters: 220 + 96 = 316 still fits in the row of 320,
    // while 230 + 96 = 326 doesn't.
    const Case cases[] = {
        { "", 320 },                                            // the id "g": 10 + 96
        { "a name of 23 characters", 326 },                     // 230 + 96
        { "a name of forty-one characters for a gain", 506 },   // 410 + 96
    };

    for (const auto& c : cases)
    {
        gain->getValueTree().setProperty ("Name", c.name, nullptr);
        // The given position comes back unchanged and the height stays 110; a long name only
        // widens the box.
        EXPECT_EQ (ContainerLayout::getPositionInCanvas (*gain, { 5, 6 }, rig.metrics), juce::Rectangle<int> (5, 6, c.width, 110)) << c.name;
    }
}
