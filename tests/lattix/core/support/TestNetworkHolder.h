#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeContainer.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <vector>

namespace nettest
{

using namespace lattix;

/** A script processor as far as networks need one: the engine owner and the network holder. */
class TestNetworkHolder  : public orvo::ScriptEngineOwner,
                           public NetworkHolder
{
public:
    explicit TestNetworkHolder (bool poly = false) : polyphonic (poly) {}
    ~TestNetworkHolder() override { clearAllNetworks(); }

    bool isPolyphonic() const override      { return polyphonic; }

    const bool polyphonic;
};

/** Builds "Node" trees in a line: node ("core.gain", "g1") etc. */
inline juce::ValueTree makeNode (const juce::String& path, const juce::String& id, std::initializer_list<juce::ValueTree> children = {})
{
    juce::ValueTree t ("Node");
    t.setProperty ("FactoryPath", path, nullptr);
    t.setProperty ("ID", id, nullptr);

    if (children.size() > 0)
    {
        juce::ValueTree nodes ("Nodes");

        for (auto c : children)
            nodes.addChild (c, -1, nullptr);

        t.addChild (nodes, -1, nullptr);
    }

    return t;
}

/** A "core.gain" tree whose "Gain" and "ResetValue" are stored on a linear -100..0 dB range,
    for tests of connections and macros that want round target values. The parameters stand in
    the node's order, as a stored gain keeps them ("Smoothing" with its own range).
*/
inline juce::ValueTree makeLinearGain (const juce::String& id)
{
    auto t = makeNode ("core.gain", id);
    juce::ValueTree parameters ("Parameters");

    struct Stored { const char* name; double min, max, skew, value; };

    for (auto s : { Stored { "Gain", -100.0, 0.0, 1.0, 0.0 }, Stored { "Smoothing", 0.0, 1000.0, 0.30103, 20.0 },
                    Stored { "ResetValue", -100.0, 0.0, 1.0, 0.0 } })
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", s.name, nullptr);
        p.setProperty ("MinValue", s.min, nullptr);
        p.setProperty ("MaxValue", s.max, nullptr);
        p.setProperty ("StepSize", 0.1, nullptr);
        p.setProperty ("SkewFactor", s.skew, nullptr);
        p.setProperty ("Value", s.value, nullptr);
        p.setProperty ("DefaultValue", s.value, nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    t.addChild (parameters, -1, nullptr);
    return t;
}

/** A "Network" tree with its root. */
inline juce::ValueTree makeNetwork (const juce::String& id, juce::ValueTree root)
{
    juce::ValueTree t ("Network");
    t.setProperty ("ID", id, nullptr);
    t.addChild (root, -1, nullptr);
    return t;
}

/** A node that records what reaches it: block lengths, events with their position, frames. */
class RecorderNode  : public NodeBase
{
public:
    RecorderNode (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d) {}

    void process (BlockData& d) override
    {
        blockLengths.push_back (d.numSamples);
        samplesSeen += d.numSamples;
        lastSampleRate = lastSpecs.sampleRate;
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) override      { eventPositions.push_back (samplesSeen); juce::ignoreUnused (e); }
    void processFrame (FrameSamples& f) override            { ++numFrames; juce::ignoreUnused (f); }
    void reset() override                                   { ++numResets; }

    std::vector<int> blockLengths;
    std::vector<int> eventPositions;
    int samplesSeen = 0;
    int numFrames = 0;
    int numResets = 0;
    double lastSampleRate = 0.0;
};

/** Adds a recorder node under a container (the network keeps it like any created node). */
inline RecorderNode* addRecorder (DspNetwork& network, NodeContainer& parent, const juce::String& id)
{
    auto tree = makeNode ("test.recorder", id);
    auto* r = new RecorderNode (&network, tree);
    network.nodes.add (r);
    parent.getNodeTree().addChild (tree, -1, nullptr);
    return r;
}

} // namespace nettest
