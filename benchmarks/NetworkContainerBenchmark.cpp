/*  Times networks of containers against the same DSP written as plain calls (one per gain,
    not inlined), in one run: a chain of three gains per block, a frame2_block of three gains (per-sample frames) and
    a split of two gains, on stereo blocks of 512 samples. Prints each network's time per block,
    the plain code's, and their ratio.

    network_container_benchmark [seconds=2]
*/

#include "NodeBenchmarkHelpers.h"
#include "lattix/nodes/NodeLibrary.h"

#include <iostream>

namespace
{
using namespace orvo::benchmarks;

const float gains[3] = { juce::Decibels::decibelsToGain (-1.0f), juce::Decibels::decibelsToGain (-2.0f), juce::Decibels::decibelsToGain (-3.0f) };

/** The peer's DSP: one gain as a plain call that the compiler can't inline into the loop,
    as a node's processing is one call per node.
*/
__attribute__ ((noinline)) void gainBlock (float* const* ch, float g)
{
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::multiply (ch[c], g, blockSize);
}

__attribute__ ((noinline)) void gainFrame (float* frame, float g)
{
    for (int c = 0; c < numChannels; ++c)
        frame[c] *= g;
}

/** Seconds per call of f: the calls here are short, so the clock is read less often. */
template <typename F>
double timeShortCall (F&& f, double seconds)
{
    return timePerCall (std::forward<F> (f), seconds, 256);
}

struct Measurement
{
    const char* name;
    juce::String containerPath;
    int numGains;
    std::function<void (float* const*)> plain;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lattix::NodeLibrary::registerFactories();
    const double seconds = secondsToTime (argc, argv);

    const Measurement measurements[] = {
        { "chain of 3 gains", "container.chain", 3, [] (float* const* ch)
          {
              for (auto g : gains)
                  gainBlock (ch, g);
          } },
        { "frame2_block of 3 gains", "container.frame2_block", 3, [] (float* const* ch)
          {
              for (int i = 0; i < blockSize; ++i)
              {
                  float frame[2] = { ch[0][i], ch[1][i] };

                  for (auto g : gains)
                      gainFrame (frame, g);

                  ch[0][i] = frame[0];
                  ch[1][i] = frame[1];
              }
          } },
        { "split of 2 gains", "container.split", 2, [] (float* const* ch)
          {
              for (int c = 0; c < numChannels; ++c)
                  for (int i = 0; i < blockSize; ++i)
                      ch[c][i] = ch[c][i] * gains[0] + ch[c][i] * gains[1];
          } },
    };

    for (auto& m : measurements)
    {
        nettest::TestNetworkHolder holder;
        auto container = nettest::makeNode (m.containerPath, "c");
        auto nodes = container.getOrCreateChildWithName ("Nodes", nullptr);

        for (int i = 0; i < m.numGains; ++i)
            nodes.addChild (nettest::makeNode ("core.gain", "g" + juce::String (i)), -1, nullptr);

        auto* network = makeNetworkOf (holder, { container });

        for (int i = 0; i < m.numGains; ++i)
            network->findNodeById ("g" + juce::String (i))->getParameterFromName ("Gain")->setValueSync (-1.0 - i);

        prepareNetwork (*network);

        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        fillWithTestSignal (a);
        fillWithTestSignal (b);

        const auto networkTime = timeShortCall ([&] { network->process (a, nullptr, 0); if (std::abs (a.getSample (0, 7)) < 1.0e-20f) fillWithTestSignal (a); }, seconds);
        const auto plainTime = timeShortCall ([&] { m.plain (b.getArrayOfWritePointers()); if (std::abs (b.getSample (0, 7)) < 1.0e-20f) fillWithTestSignal (b); }, seconds);

        std::cout << m.name << ": network " << networkTime * 1.0e6 << " us per block, plain " << plainTime * 1.0e6
                  << " us, ratio " << networkTime / plainTime << std::endl;
    }

    return 0;
}
