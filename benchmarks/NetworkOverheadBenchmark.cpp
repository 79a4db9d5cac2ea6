/*  Times what a network adds to the DSP it runs, in one run: a chain of an oscillator (sine),
    a gain and a one-pole filter node against the same DSP written as plain calls (the engine's
    sine ticks, a gain loop and the engine's own one-pole filter, which the nodes use), on
    stereo blocks of 512 samples; the same chain in a
    frame container (per-sample frames) against the same per-sample calls; and a 256-voice
    polyphonic network of the chain rendering every voice in turn against 256 plain chains.
    Prints each time per block and the ratio network / plain. The aims: at most 1.1 per block,
    at most 2 per frame.

    network_overhead_benchmark [seconds=2]
*/

#include "NodeBenchmarkHelpers.h"
#include "engine/modules/dsp/OscillatorDisplayProvider.h"
#include "engine/modules/dsp/OscillatorWaveforms.h"
#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"
#include "lattix/nodes/NodeLibrary.h"

#include <iostream>
#include <vector>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 256;
constexpr double gainDb = -6.0;
constexpr double frequency = 800.0;
constexpr double toneFrequency = 440.0;

using OnePole = orvo::MultiChannelFilter<orvo::SimpleOnePoleSubType>;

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

/** The plain DSP: one call per processor, not inlined, as a node's processing is one call. */
__attribute__ ((noinline)) void sineBlock (orvo::OscillatorVoiceData& v, float* const* ch)
{
    static const float* table = orvo::OscillatorDisplayProvider::getSharedSineTable();

    for (int i = 0; i < blockSize; ++i)
    {
        const auto s = (float) orvo::OscillatorWaveforms::tickSine (v, table);
        ch[0][i] += s;
        ch[1][i] += s;
    }
}

__attribute__ ((noinline)) void sineFrame (orvo::OscillatorVoiceData& v, float* frame)
{
    static const float* table = orvo::OscillatorDisplayProvider::getSharedSineTable();
    const auto s = (float) orvo::OscillatorWaveforms::tickSine (v, table);
    frame[0] += s;
    frame[1] += s;
}

__attribute__ ((noinline)) void gainBlock (float* const* ch, float g)
{
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::multiply (ch[c], g, blockSize);
}

__attribute__ ((noinline)) void filterBlock (OnePole& f, juce::AudioBuffer<float>& b)
{
    orvo::FilterRenderData r (b, -1, 0, blockSize);
    f.process (r);
}

__attribute__ ((noinline)) void gainFrame (float* frame, float g)
{
    for (int c = 0; c < numChannels; ++c)
        frame[c] *= g;
}

__attribute__ ((noinline)) void filterFrame (OnePole& f, float* frame)
{
    f.processFrame (frame, numChannels);
}

void setUp (OnePole& f)
{
    setUpPeerFilter (f, frequency, 0);
    f.reset();
}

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

/** Times the chain of nodes inside the container given against plain, which runs the same DSP
    on a block of the test signal with a filter and tone of its own; false where the network
    could not be made. The first block of each is compared, so that the times are of the same work.
*/
template <typename Plain>
bool compareChain (const char* name, const juce::String& containerPath, double aim, double seconds, Plain&& plain)
{
    nettest::TestNetworkHolder holder;
    auto* network = buildNetwork (holder, containerPath);

    if (network == nullptr)
        return false;

    OnePole filter;
    setUp (filter);
    auto tone = makeTone();

    juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
    const auto plainBlock = [&] { fillWithTestSignal (b); plain (tone, filter, b); };

    fillWithTestSignal (a);
    network->process (a, nullptr, 0);
    plainBlock();
    std::cout << "first block, largest difference network / plain: " << largestDifference (a, b) << std::endl;

    const auto networkTime = timeLongCall ([&] { fillWithTestSignal (a); network->process (a, nullptr, 0); }, seconds);
    const auto plainTime = timeLongCall (plainBlock, seconds);
    print (name, networkTime, plainTime, aim);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = secondsToTime (argc, argv);
    const auto gain = juce::Decibels::decibelsToGain ((float) gainDb);

    lattix::NodeLibrary::registerFactories();

    // the chain per block
    const auto chainTimed = compareChain ("chain of oscillator, gain and one-pole, per block of 512", "container.chain", 1.1, seconds,
                                          [gain] (orvo::OscillatorVoiceData& tone, OnePole& filter, juce::AudioBuffer<float>& buffer)
    {
        sineBlock (tone, buffer.getArrayOfWritePointers());
        gainBlock (buffer.getArrayOfWritePointers(), gain);
        filterBlock (filter, buffer);
    });

    if (! chainTimed)
        return 1;

    // the chain in per-sample frames
    const auto framesTimed = compareChain ("chain of oscillator, gain and one-pole in a frame container, per block of 512", "container.frame2_block", 2.0, seconds,
                                           [gain] (orvo::OscillatorVoiceData& tone, OnePole& filter, juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            float frame[numChannels] = { l[i], r[i] };
            sineFrame (tone, frame);
            gainFrame (frame, gain);
            filterFrame (filter, frame);
            l[i] = frame[0];
            r[i] = frame[1];
        }
    });

    if (! framesTimed)
        return 1;

    juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);

    // 256 voices of the chain, each voice one block
    {
        nettest::TestNetworkHolder holder (true);
        auto* network = buildNetwork (holder, "container.chain");

        if (network == nullptr)
            return 1;

        std::vector<OnePole> filters (numVoices);
        std::vector<orvo::OscillatorVoiceData> tones (numVoices, makeTone());

        for (auto& f : filters)
            setUp (f);

        auto& handler = network->getVoiceIndexHandler();

        const auto networkTime = timeLongCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (a);
                handler.setVoiceIndex (v);
                network->process (a, nullptr, 0);
            }

            handler.setVoiceIndex (-1);
        }, seconds) / numVoices;

        const auto plainTime = timeLongCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (b);
                sineBlock (tones[(size_t) v], b.getArrayOfWritePointers());
                gainBlock (b.getArrayOfWritePointers(), gain);
                filterBlock (filters[(size_t) v], b);
            }
        }, seconds) / numVoices;

        print ("256-voice network of the chain of oscillator, gain and one-pole, per voice and block of 512", networkTime, plainTime, 1.1);
    }

    return 0;
}
