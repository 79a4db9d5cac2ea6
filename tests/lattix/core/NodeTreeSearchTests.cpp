#include "lattix/core/NodeTreeSearch.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
juce::ValueTree connection (const char* nodeId, const char* parameterId, const char* tag)
{
    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", nodeId, nullptr);
    c.setProperty ("ParameterId", parameterId, nullptr);
    c.setProperty ("Tag", tag, nullptr);
    return c;
}

/** A network whose macro drives the gain of "g" and the bypass of "b" twice over (the first in
    depth-first order is the macro's), and whose inner node's output drives the bypass of "c".
*/
juce::ValueTree network()
{
    juce::ValueTree macroConnections ("Connections");
    macroConnections.addChild (connection ("g", "Gain", "gain"), -1, nullptr);
    macroConnections.addChild (connection ("b", "Bypassed", "macro"), -1, nullptr);

    juce::ValueTree macro ("Parameter");
    macro.addChild (macroConnections, -1, nullptr);

    juce::ValueTree outputConnections ("Connections");
    outputConnections.addChild (connection ("c", "Bypassed", "output"), -1, nullptr);
    outputConnections.addChild (connection ("b", "Bypassed", "later"), -1, nullptr);

    juce::ValueTree inner ("Node");
    inner.addChild (juce::ValueTree ("SwitchTargets"), -1, nullptr);
    inner.getChild (0).addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);
    inner.getChild (0).getChild (0).addChild (outputConnections, -1, nullptr);

    juce::ValueTree root ("Node");
    root.addChild (juce::ValueTree ("Parameters"), -1, nullptr);
    root.getChild (0).addChild (macro, -1, nullptr);
    root.addChild (juce::ValueTree ("Nodes"), -1, nullptr);
    root.getChild (1).addChild (inner, -1, nullptr);

    juce::ValueTree n ("Network");
    n.addChild (root, -1, nullptr);
    return n;
}
} // namespace

TEST (NodeTreeSearch, TheFirstConnectionToANodesBypassIsFoundDepthFirst)
{
    const auto tree = network();

    struct Case { const char* nodeId; const char* tag; };
    const Case cases[] = {
        { "b", "macro" },    // the macro's comes before the inner node's in child order
        { "c", "output" },
        { "g", "" },         // a connection to another parameter does not drive the bypass
        { "x", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (findBypassConnection (tree, c.nodeId)["Tag"].toString(), c.tag) << c.nodeId;

    // the tree itself counts
    const auto single = connection ("b", "Bypassed", "self");
    EXPECT_EQ (findBypassConnection (single, "b"), single);
}

TEST (NodeTreeSearch, TheNearestTreeOfATypeAtOrAboveIsFound)
{
    const auto tree = network();
    const auto output = findBypassConnection (tree, "c");
    const auto inner = tree.getChild (0).getChild (1).getChild (0);

    struct Case { const char* type; juce::ValueTree expected; };
    const Case cases[] = {
        { "Connection",   output },          // the tree itself
        { "SwitchTarget", inner.getChild (0).getChild (0) },
        { "Node",         inner },           // the nearest, not the root
        { "Network",      tree },
        { "Parameter",    {} },              // not above this connection
    };

    for (auto& c : cases)
        EXPECT_EQ (findParentOfType (output, c.type), c.expected) << c.type;

    EXPECT_FALSE (findParentOfType (tree, "Node").isValid());
    EXPECT_FALSE (findParentOfType ({}, "Node").isValid());
}
