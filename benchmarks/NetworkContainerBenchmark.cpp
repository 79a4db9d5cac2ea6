/*  Times networks of containers against the same DSP written as plain calls (one per gain,
    not inlined), in one run: a chain of three gains per block, a frame2_block of three gains (per-sample frames) and
    a split of two gains, on stereo blocks of 512 samples. Prints each network's time per block,
    the plain code's, and their ratio.

    network_container_benchmark [seconds=2]
*/

#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <ctime>
#include <iostream>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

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

/** Seconds per call of f, over about the given time. */
template <typename F>
double timePerCall (F&& f, double seconds)
{
    int calls = 0;
    const auto start = threadCpuSeconds();
    double elapsed = 0.0;

    while (elapsed < seconds)
    {
        for (int i = 0; i < 256; ++i)
            f();

        calls += 256;
        elapsed = threadCpuSeconds() - start;
    }

    return elapsed / (double) calls;
}

struct Measurement
{
    const char* name;
    juce::String containerPath;
    int numGains;
    std::function<void (float* const*)> plain;
};

void fill (juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, 0.5f * std::sin (0.01f * (float) i));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 2.0;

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

        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { container })));

        for (int i = 0; i < m.numGains; ++i)
            network->findNodeById ("g" + juce::String (i))->getParameterFromName ("Gain")->setValueSync (-1.0 - i);

        network->setChannelCount (numChannels);
        network->prepareToPlay (44100.0, blockSize);

        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        fill (a);
        fill (b);

        const auto networkTime = timePerCall ([&] { network->process (a, nullptr, 0); if (std::abs (a.getSample (0, 7)) < 1.0e-20f) fill (a); }, seconds);
        const auto plainTime = timePerCall ([&] { m.plain (b.getArrayOfWritePointers()); if (std::abs (b.getSample (0, 7)) < 1.0e-20f) fill (b); }, seconds);

        std::cout << m.name << ": network " << networkTime * 1.0e6 << " us per block, plain " << plainTime * 1.0e6
                  << " us, ratio " << networkTime / plainTime << std::endl;
    }

    return 0;
}
