/*  Times the node library's filter nodes against the engine's own multichannel filter doing the
    same work, in one run: a biquad and a state-variable filter on stereo blocks of 512 samples,
    the node inside a network (monophonic) and the 256-voice node object rendering eight voices
    in turn, each against the engine filter (one per voice). Prints each time per block and
    voice and their ratio.

    node_library_benchmark [seconds=2]
*/

#include "NodeBenchmarkHelpers.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/filters/FilterNodes.h"

#include <iostream>
#include <vector>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 8;
constexpr double frequency = 800.0;
constexpr double q = 2.0;

template <typename SubType>
void setUp (orvo::MultiChannelFilter<SubType>& f, int mode)
{
    setUpPeerFilter (f, frequency, mode);
    f.setQ (q);
}

template <typename SubType, typename PolyNode>
void compare (const char* name, const char* path, int mode, double seconds)
{
    // the monophonic node in a network against one engine filter
    {
        nettest::TestNetworkHolder holder;
        auto* network = makeNetworkOf (holder, { nettest::makeNode (path, "f") });
        auto* node = network->findNodeById ("f");
        node->getParameterFromName ("Frequency")->setValueSync (frequency);
        node->getParameterFromName ("Q")->setValueSync (q);
        node->getParameterFromName ("Mode")->setValueSync ((double) mode);
        prepareNetwork (*network);

        orvo::MultiChannelFilter<SubType> engine;
        setUp (engine, mode);

        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        fillWithTestSignal (a);
        fillWithTestSignal (b);

        const auto nodeTime = timePerCall ([&] { fillWithTestSignal (a); network->process (a, nullptr, 0); }, seconds);
        const auto engineTime = timePerCall ([&]
        {
            fillWithTestSignal (b);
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
            node->setFrequency (frequency);
            node->setQ (q);
            node->setMode ((double) mode);
        }

        std::vector<orvo::MultiChannelFilter<SubType>> engine (numVoices);

        for (auto& f : engine)
            setUp (f, mode);

        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        float* channels[numChannels];
        auto d = blockOf (a, channels);

        const auto nodeTime = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (a);
                handler.setVoiceIndex (v);
                node->process (d);
            }

            handler.setVoiceIndex (-1);
        }, seconds) / numVoices;

        const auto engineTime = timePerCall ([&]
        {
            for (auto& f : engine)
            {
                fillWithTestSignal (b);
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
    const double seconds = secondsToTime (argc, argv);

    lattix::NodeLibrary::registerFactories();

    compare<orvo::StaticBiquadSubType, lattix::filters::biquad_poly> ("biquad (resonant low pass)", "filters.biquad", 5, seconds);
    compare<orvo::StateVariableFilterSubType, lattix::filters::svf_poly> ("state variable (low pass)", "filters.svf", 0, seconds);
    return 0;
}
