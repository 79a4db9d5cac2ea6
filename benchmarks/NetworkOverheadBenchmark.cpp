/*  Times what a network adds to the DSP it runs, in one run: a chain of an oscillator (sine),
    a gain and a one-pole filter node against the same DSP written as one plain inlined loop
    (the engine's sine tick, a multiply and the engine's one-pole recurrence, which the nodes
    use), on stereo blocks of 512 samples; the same chain in a frame container (per-sample
    frames, stereo and one channel) against the same loop; and each of those as a 256-voice
    polyphonic network rendering every voice in turn against 256 plain loops. Both sides must
    compute the same samples (the largest difference over the first blocks of every voice is
    printed). Prints each time per block and the ratio network / plain (the middle one of
    slices in which the two sides take turns); the aim is at most 1.15 for each.

    network_overhead_benchmark [seconds=2] [case=0]

    A case number from 1 to 6 runs that case alone (for a profiler); 0 runs them all.
*/

#include "NodeBenchmarkHelpers.h"
#include "engine/modules/dsp/OscillatorDisplayProvider.h"
#include "engine/modules/dsp/OscillatorWaveforms.h"
#include "engine/foundation/dsp/FloatSanitizers.h"
#include "lattix/nodes/NodeLibrary.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 256;
constexpr double gainDb = -6.0;
constexpr double frequency = 800.0;
constexpr double toneFrequency = 440.0;
constexpr int blocksCompared = 4;
constexpr int numSlices = 15;

/** The index of the middle value (of an even count, the upper of the two middle ones). */
size_t indexOfMedian (const std::vector<double>& values)
{
    auto sorted = values;
    std::sort (sorted.begin(), sorted.end());
    return (size_t) std::distance (values.begin(), std::find (values.begin(), values.end(), sorted[sorted.size() / 2]));
}

/** Seconds per call of f: the calls here are long, so the clock is read more often. */
template <typename F>
double timeLongCall (F&& f, double seconds)
{
    return timePerCall (std::forward<F> (f), seconds, 16);
}

/** The oscillator's state as the node keeps it per voice, at the tone's frequency. */
orvo::OscillatorVoiceData makeTone()
{
    orvo::OscillatorVoiceData v;
    v.uptimeDelta = toneFrequency / sampleRate * (double) orvo::OscillatorWaveforms::tableSize;
    return v;
}

/** The plain DSP: the oscillator, the gain and the one-pole written as one loop the compiler
    sees whole, with the arithmetic the nodes use (the engine's sine tick, a float multiply, the
    engine's one-pole recurrence with its coefficients), so that the ratio shows what the
    network adds and nothing else. A per-sample frame container does the same arithmetic per
    sample, so this loop is the peer of both chains.
*/
struct PlainChain
{
    PlainChain()
    {
        const auto c = std::exp (-2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        a0 = (float) (1.0 - c);
        b1 = (float) -c;
    }

    /** The chain on the left channel only, as a one-channel frame container runs it. */
    inline void processMono (float* l, float g) noexcept
    {
        auto last = lastOutput[0];
        auto t = tone;

        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = (float) orvo::OscillatorWaveforms::tickSine (t, table);
            const auto x = orvo::FloatSanitizers::finiteOrZero ((l[i] + s) * g);
            last = a0 * x - b1 * last;
            l[i] = last;
        }

        tone = t;
        lastOutput[0] = last;
    }

    inline void process (float* l, float* r, float g) noexcept
    {
        auto lastL = lastOutput[0], lastR = lastOutput[1];
        auto t = tone;

        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = (float) orvo::OscillatorWaveforms::tickSine (t, table);
            const auto xl = orvo::FloatSanitizers::finiteOrZero ((l[i] + s) * g);
            const auto xr = orvo::FloatSanitizers::finiteOrZero ((r[i] + s) * g);
            lastL = a0 * xl - b1 * lastL;
            lastR = a0 * xr - b1 * lastR;
            l[i] = lastL;
            r[i] = lastR;
        }

        tone = t;
        lastOutput[0] = lastL;
        lastOutput[1] = lastR;
    }

    const float* table = orvo::OscillatorDisplayProvider::getSharedSineTable();
    orvo::OscillatorVoiceData tone = makeTone();
    float a0 = 1.0f, b1 = 0.0f;
    float lastOutput[numChannels] {};
};

/** A network whose root chain holds the chain of nodes, inside the container given. */
lattix::DspNetwork* buildNetwork (nettest::TestNetworkHolder& holder, const juce::String& containerPath)
{
    auto container = nettest::makeNode (containerPath, "c", {
        nettest::makeNode ("core.oscillator", "osc"),
        nettest::makeNode ("core.gain", "gain"),
        nettest::makeNode ("filters.one_pole", "filter") });

    auto* network = makeNetworkOf (holder, { container });

    if (network == nullptr)
        return nullptr;

    if (auto* o = network->findNodeById ("osc"))
    {
        o->getParameterFromName ("Mode")->setValueSync (0.0);
        o->getParameterFromName ("Frequency")->setValueSync (toneFrequency);
        o->getParameterFromName ("Gain")->setValueSync (1.0);
    }

    if (auto* g = network->findNodeById ("gain"))
    {
        g->getParameterFromName ("Gain")->setValueSync (gainDb);

        if (auto* smoothing = g->getParameterFromName ("Smoothing"))
            smoothing->setValueSync (0.0);
    }

    if (auto* f = network->findNodeById ("filter"))
    {
        f->getParameterFromName ("Frequency")->setValueSync (frequency);

        if (auto* mode = f->getParameterFromName ("Mode"))
            mode->setValueSync (0.0);
    }

    prepareNetwork (*network);
    return network;
}

/** The largest difference of the two buffers: the network and the plain calls must compute
    the same samples, or the times compare different work.
*/
float largestDifference (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
{
    float d = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < blockSize; ++i)
            d = juce::jmax (d, std::abs (x.getSample (c, i) - y.getSample (c, i)));

    return d;
}

void print (const char* name, double networkTime, double plainTime, double aim)
{
    std::cout << name << ": network " << networkTime * 1.0e6 << " us, plain " << plainTime * 1.0e6
              << " us, ratio " << networkTime / plainTime << " (aim " << aim << ")" << std::endl;
}

/** One comparison: the chain inside a container, on both channels or (mono) the left one, for
    one voice or for every voice of a polyphonic network in turn.
*/
struct Case
{
    const char* name;
    const char* containerPath;
    bool mono;
    int voices;
};

/** Times the case's network against as many plain loops on blocks of the test signal; false
    where the network could not be made. The first blocks of every voice are compared, so that
    the times are of the same work.
*/
bool compare (const Case& c, double seconds, float gain)
{
    nettest::TestNetworkHolder holder (c.voices > 1);
    auto* network = buildNetwork (holder, c.containerPath);

    if (network == nullptr)
        return false;

    std::vector<PlainChain> plains ((size_t) c.voices);
    juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
    auto& handler = network->getVoiceIndexHandler();

    const auto networkBlock = [&] (int v)
    {
        fillWithTestSignal (a);

        if (c.voices > 1)
            handler.setVoiceIndex (v);

        network->process (a, nullptr, 0);
    };

    const auto plainBlock = [&] (int v)
    {
        auto& p = plains[(size_t) v];
        fillWithTestSignal (b);

        if (c.mono)
            p.processMono (b.getWritePointer (0), gain);
        else
            p.process (b.getWritePointer (0), b.getWritePointer (1), gain);
    };

    const auto networkBlocks = [&]
    {
        for (int v = 0; v < c.voices; ++v)
            networkBlock (v);

        if (c.voices > 1)
            handler.setVoiceIndex (-1);
    };

    const auto plainBlocks = [&]
    {
        for (int v = 0; v < c.voices; ++v)
            plainBlock (v);
    };

    // every voice's first blocks, each compared as it comes out: a voice reading another
    // voice's state, or a run boundary dropping a sample, shows here
    float difference = 0.0f;

    for (int block = 0; block < blocksCompared; ++block)
    {
        for (int v = 0; v < c.voices; ++v)
        {
            networkBlock (v);
            plainBlock (v);
            difference = juce::jmax (difference, largestDifference (a, b));
        }
    }

    if (c.voices > 1)
        handler.setVoiceIndex (-1);

    std::cout << "first " << blocksCompared << " blocks of every voice, largest difference network / plain: " << difference << std::endl;

    // the two sides take turns in short slices, and the middle slice pair counts: on a loaded
    // machine a burst of other work then slows both sides of a pair instead of one whole side
    std::vector<double> networkTimes, plainTimes, ratios;

    for (int slice = 0; slice < numSlices; ++slice)
    {
        networkTimes.push_back (timeLongCall (networkBlocks, seconds / numSlices) / c.voices);
        plainTimes.push_back (timeLongCall (plainBlocks, seconds / numSlices) / c.voices);
        ratios.push_back (networkTimes.back() / plainTimes.back());
    }

    const auto middle = indexOfMedian (ratios);
    print (c.name, networkTimes[middle], plainTimes[middle], 1.15);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = secondsToTime (argc, argv);
    const auto gain = juce::Decibels::decibelsToGain ((float) gainDb);

    lattix::NodeLibrary::registerFactories();

    static constexpr Case cases[] = {
        { "chain of oscillator, gain and one-pole, per block of 512", "container.chain", false, 1 },
        { "chain of oscillator, gain and one-pole in a frame container, per block of 512", "container.frame2_block", false, 1 },
        { "the chain in a one-channel frame container, per block of 512", "container.frame1_block", true, 1 },
        { "256-voice network of the chain of oscillator, gain and one-pole, per voice and block of 512", "container.chain", false, numVoices },
        { "256-voice network of the chain in a frame container, per voice and block of 512", "container.frame2_block", false, numVoices },
        { "256-voice network of the chain in a one-channel frame container, per voice and block of 512", "container.frame1_block", true, numVoices }
    };

    const auto only = argc > 2 ? juce::String (argv[2]).getIntValue() : 0;
    int number = 0;

    for (const auto& c : cases)
        if ((only == 0 || only == ++number) && ! compare (c, seconds, gain))
            return 1;

    return 0;
}
