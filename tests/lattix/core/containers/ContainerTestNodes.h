/*
 * Builds the rig on which the container tests run: a network with one container under its root
 * chain, plus nodes whose effect on the signal is simple to predict or read back. A test picks the
 * container path, adds children, calls prepare, then sends a ramp buffer through process and
 * compares it with values computed from input and apply. Children added before prepare get their
 * specs from that call. The nodes keep their records as plain public members, which grow or count
 * up until a test clears them.
 */
#pragma once

#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <vector>

namespace nettest
{

/** y = gain * x + offset on every channel, in blocks and frames; counts its calls. */
class AffineNode  : public NodeBase
{
public:
    AffineNode (DspNetwork* n, const juce::ValueTree& d, float g, float o) : NodeBase (n, d), gain (g), offset (o) {}

    void process (BlockData& d) override
    {
        // The counter rises on each call, even for an empty block, so an unchanged count shows
        // that a container skipped this child.
        ++numBlocks;
        lastChannels = d.numChannels;
        lastLength = d.numSamples;

        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] = gain * d.channels[c][i] + offset;
    }

    void processFrame (FrameSamples& f) override
    {
        // Frames have a counter of their own, and lastLength keeps its value from the latest block
        // call.
        ++numFrames;
        lastChannels = f.numChannels;

        for (int c = 0; c < f.numChannels; ++c)
            f.data[c] = gain * f.data[c] + offset;
    }

    // Gives a test the expected result without touching the counters. With gain 2 and offset 0.5,
    // an input of 0.25 gives 1.0.
    float apply (float x) const noexcept        { return gain * x + offset; }

    float gain, offset;
    int numBlocks = 0, numFrames = 0, lastChannels = 0, lastLength = 0;
};

/** Records the channel count, length and first value of each channel per block. */
class ProbeNode  : public NodeBase
{
public:
    ProbeNode (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d) {}

    void process (BlockData& d) override
    {
        channels.push_back (d.numChannels);
        lengths.push_back (d.numSamples);

        // One entry per channel: the largest absolute sample, so -0.5 next to 0.2 gives 0.5. It is
        // measured before writeValue is added below, so it shows what the container delivered; an
        // empty block gives 0.
        std::vector<float> firsts;

        for (int c = 0; c < d.numChannels; ++c)
        {
            float peak = 0.0f;

            for (int i = 0; i < d.numSamples; ++i)
                peak = juce::jmax (peak, std::abs (d.channels[c][i]));

            firsts.push_back (peak);
        }

        peaks.push_back (firsts);

        for (int i = 0; i < d.numEvents; ++i)
            eventTimes.push_back (d.events[i].getTimeStamp());

        // writes into every channel, so that a container that drops extra channels shows it
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] += writeValue;
    }

    void processFrame (FrameSamples& f) override
    {
        frameChannels.push_back (f.numChannels);
        frameValues.push_back (std::vector<float> (f.data, f.data + f.numChannels));
    }

    std::vector<int> channels, lengths, frameChannels, eventTimes;
    std::vector<std::vector<float>> peaks, frameValues;
    float writeValue = 0.0f;
};

/** Adds a test node under a container (the network keeps it as a created node). */
template <typename T, typename... Args>
T* addTestNode (DspNetwork& network, NodeContainer& parent, const juce::String& id, Args... args)
{
    auto tree = makeNode ("test." + id, id);
    auto* node = new T (&network, tree, args...);
    // The node joins the network's list before its tree joins the parent, so whatever reacts to
    // the new child can already find it. The pointer handed back is for inspection; the caller
    // does not delete it.
    network.nodes.add (node);
    parent.getNodeTree().addChild (tree, -1, nullptr);
    return node;
}

/** A network "net" whose root chain holds one container "c"; nothing prepared yet. */
struct SingleContainerNetwork
{
    explicit SingleContainerNetwork (const juce::String& path, bool poly = false)
        : holder (poly)
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode (path, "c") })));
    }

    NodeBase* node() const                      { return network->findNodeById ("c"); }
    // The result of the cast is dereferenced at once, so the path given to the constructor must
    // create a container.
    NodeContainer& container() const            { return *dynamic_cast<NodeContainer*> (node()); }

    template <typename T, typename... Args>
    T* add (const juce::String& id, Args... args)    { return addTestNode<T> (*network, container(), id, args...); }

    void prepare (int numChannels, int blockSize, double sampleRate = 44100.0)
    {
        // The channel count is set first, so that the preparation that follows already works with
        // it.
        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, blockSize);
    }

    /** A block whose channel c, sample i holds (c + 1) * 0.01 * (i + 1). */
    static juce::AudioBuffer<float> ramp (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, input (c, i));

        return b;
    }

    // Both ramp and the expectations use this formula, so they cannot drift apart. Channel 1,
    // sample 33 gives 2 * 0.01 * 34 = 0.68.
    static float input (int c, int i)           { return (float) (c + 1) * 0.01f * (float) (i + 1); }

    void process (juce::AudioBuffer<float>& b, orvo::OrvoEvent* events = nullptr, int numEvents = 0)
    {
        network->process (b, events, numEvents);
    }

    uint32_t errorCode (NodeBase* n) const      { return network->getErrorHandler().getErrorForNode (n).code; }

    TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};

} // namespace nettest
