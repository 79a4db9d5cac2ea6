/*  Times the node library's filter nodes against the engine's own multichannel filter doing the
    same work, in one run: a biquad and a state-variable filter on stereo blocks of 512 samples,
    the node inside a network (monophonic) and the 256-voice node object rendering eight voices
    in turn, each against the engine filter (one per voice). Prints each time per block and
    voice and their ratio.

    node_library_benchmark [seconds=2]
*/

#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/filters/FilterNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <ctime>
#include <iostream>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int numVoices = 8;
constexpr double sampleRate = 44100.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

template <typename F>
double timePerCall (F&& f, double seconds)
{
    int calls = 0;
    const auto start = threadCpuSeconds();
    double elapsed = 0.0;

    while (elapsed < seconds)
    {
        for (int i = 0; i < 64; ++i)
            f();

        calls += 64;
        elapsed = threadCpuSeconds() - start;
    }

    return elapsed / (double) calls;
}

/** Copies the test signal in, so that every block filters the same input (a copy costs far
    less than the filter).
*/
void fill (juce::AudioBuffer<float>& b)
{
    static const juce::AudioBuffer<float> source = []
    {
        juce::AudioBuffer<float> s (numChannels, blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                s.setSample (c, i, 0.5f * std::sin (0.05f * (float) i) + 0.2f * std::sin (0.7f * (float) i));

        return s;
    }();

    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, source, c, 0, blockSize);
}

template <typename SubType>
void setUp (orvo::MultiChannelFilter<SubType>& f, int mode)
{
    f.setNumChannels (numChannels);
    f.setSampleRate (sampleRate);
    f.setFrequency (800.0);
    f.setQ (2.0);
    f.setType (mode);
}

template <typename SubType, typename PolyNode>
void compare (const char* name, const char* path, int mode, double seconds)
{
    // the monophonic node in a network against one engine filter
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "f") })));
        auto* node = network->findNodeById ("f");
        node->getParameterFromName ("Frequency")->setValueSync (800.0);
        node->getParameterFromName ("Q")->setValueSync (2.0);
        node->getParameterFromName ("Mode")->setValueSync ((double) mode);
        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, blockSize);

        orvo::MultiChannelFilter<SubType> engine;
        setUp (engine, mode);

        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        fill (a);
        fill (b);

        const auto nodeTime = timePerCall ([&] { fill (a); network->process (a, nullptr, 0); }, seconds);
        const auto engineTime = timePerCall ([&]
        {
            fill (b);
            orvo::FilterRenderData r (b, -1, 0, blockSize);
            engine.process (r);
        }, seconds);

        std::cout << name << " node in a network: " << nodeTime * 1.0e6 << " us per block, engine filter "
                  << engineTime * 1.0e6 << " us, ratio " << nodeTime / engineTime << std::endl;
    }

    // the 256-voice node object rendering eight voices against eight engine filters
    {
        auto node = std::make_unique<PolyNode>();
        lattix::parameter::data::List parameters;
        node->createParameters (parameters);

        lattix::VoiceIndexHandler handler (true);
        node->prepare ({ sampleRate, blockSize, numChannels, &handler });

        {
            lattix::VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
            node->setFrequency (800.0);
            node->setQ (2.0);
            node->setMode ((double) mode);
        }

        std::vector<orvo::MultiChannelFilter<SubType>> engine (numVoices);

        for (auto& f : engine)
            setUp (f, mode);

        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);

        const auto nodeTime = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fill (a);
                handler.setVoiceIndex (v);
                float* channels[numChannels] = { a.getWritePointer (0), a.getWritePointer (1) };
                lattix::BlockData d { channels, nullptr, blockSize, 0, numChannels };
                node->process (d);
            }

            handler.setVoiceIndex (-1);
        }, seconds) / numVoices;

        const auto engineTime = timePerCall ([&]
        {
            for (auto& f : engine)
            {
                fill (b);
                orvo::FilterRenderData r (b, -1, 0, blockSize);
                f.process (r);
            }
        }, seconds) / numVoices;

        std::cout << name << " polyphonic node: " << nodeTime * 1.0e6 << " us per block and voice, engine filter "
                  << engineTime * 1.0e6 << " us, ratio " << nodeTime / engineTime << std::endl;
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 2.0;

    lattix::NodeLibrary::registerFactories();

    compare<orvo::StaticBiquadSubType, lattix::filters::biquad_poly> ("biquad (resonant low pass)", "filters.biquad", 5, seconds);
    compare<orvo::StateVariableFilterSubType, lattix::filters::svf_poly> ("state variable (low pass)", "filters.svf", 0, seconds);
    return 0;
}
