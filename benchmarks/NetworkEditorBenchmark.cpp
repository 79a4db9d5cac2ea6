// How long the network editor takes to open a network of 500 nodes, and to repaint one screen of
// it while it scrolls, against the aims of half a second and one 60 Hz frame.

#include "NodeBenchmarkHelpers.h"
#include "lattix/editor/DspNetworkGraph.h"

#include <iostream>

namespace
{
/** 50 chains of 9 gains under the root: 500 nodes with the root. A root macro drives the
    first gain of every chain, so that every repaint also walks the cables of 50 connections.
*/
juce::ValueTree makeLargeRoot()
{
    auto root = nettest::makeNode ("container.chain", "net");
    auto nodes = root.getOrCreateChildWithName ("Nodes", nullptr);
    juce::ValueTree macro ("Parameter");
    macro.setProperty ("ID", "Macro", nullptr);
    macro.setProperty ("MinValue", 0.0, nullptr);
    macro.setProperty ("MaxValue", 1.0, nullptr);
    macro.setProperty ("Value", 0.5, nullptr);
    auto connections = macro.getOrCreateChildWithName ("Connections", nullptr);
    root.getOrCreateChildWithName ("Parameters", nullptr).addChild (macro, -1, nullptr);
    int gainIndex = 0;

    for (int c = 0; c < 50; ++c)
    {
        auto chain = nettest::makeNode ("container.chain", "chain" + juce::String (c));
        auto chainNodes = chain.getOrCreateChildWithName ("Nodes", nullptr);

        for (int g = 0; g < 9; ++g)
        {
            auto gain = nettest::makeLinearGain ("gain" + juce::String (gainIndex++));

            if (g == 0)
            {
                juce::ValueTree connection ("Connection");
                connection.setProperty ("NodeId", gain["ID"], nullptr);
                connection.setProperty ("ParameterId", "Gain", nullptr);
                connections.addChild (connection, -1, nullptr);
                gain.getChildWithName ("Parameters").getChild (0).setProperty ("Automated", true, nullptr);
            }

            chainNodes.addChild (gain, -1, nullptr);
        }

        nodes.addChild (chain, -1, nullptr);
    }

    return root;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", makeLargeRoot()));

    const auto openStart = juce::Time::getMillisecondCounterHiRes();
    lattix::DspNetworkGraph graph (network);
    const auto openMs = juce::Time::getMillisecondCounterHiRes() - openStart;

    // One 1920 x 1080 screen of the graph at ten scroll positions from top to bottom.
    juce::Image screen (juce::Image::ARGB, 1920, 1080, true);
    double worstMs = 0.0, totalMs = 0.0;
    constexpr int numPositions = 10;

    for (int i = 0; i < numPositions; ++i)
    {
        const auto y = (graph.getHeight() - 1080) * i / (numPositions - 1);
        juce::Graphics g (screen);
        g.setOrigin ({ 0, -juce::jmax (0, y) });
        g.reduceClipRegion ({ 0, juce::jmax (0, y), 1920, 1080 });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        graph.paintEntireComponent (g, false);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        worstMs = juce::jmax (worstMs, ms);
        totalMs += ms;
    }

    std::cout << "network editor, 500 nodes (graph " << graph.getWidth() << " x " << graph.getHeight() << ")\n"
              << "  open: " << openMs << " ms (aim 500 ms)\n"
              << "  screen repaint while scrolling: mean " << totalMs / numPositions << " ms, worst " << worstMs
              << " ms (aim 16 ms)\n";
    return 0;
}
