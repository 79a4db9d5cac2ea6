#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <ctime>
#include <initializer_list>

/*  What the node benchmarks share: the block they all time, the clock and timing loop, the
    test signal, and the set-up of a network and of an engine filter as the peer.
*/
namespace orvo::benchmarks
{

constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr double sampleRate = 44100.0;

/** The CPU time of this thread, so that other work on the machine does not count. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Seconds per call of f, over about the given time; the clock is read after every batch of
    callsPerBatch calls, so that reading it costs little against the calls.
*/
template <typename F>
double timePerCall (F&& f, double seconds, int callsPerBatch = 64)
{
    int calls = 0;
    const auto start = threadCpuSeconds();
    double elapsed = 0.0;

    while (elapsed < seconds)
    {
        for (int i = 0; i < callsPerBatch; ++i)
            f();

        calls += callsPerBatch;
        elapsed = threadCpuSeconds() - start;
    }

    return elapsed / (double) calls;
}

/** The seconds to time each measurement for: the first argument, or 2. */
inline double secondsToTime (int argc, char** argv)
{
    return argc > 1 ? juce::String (argv[1]).getDoubleValue() : 2.0;
}

/** Copies the test signal (two sines) into a block, so that every block runs on the same input
    (a copy costs far less than the DSP being timed).
*/
inline void fillWithTestSignal (juce::AudioBuffer<float>& b)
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

/** The block of a buffer as a node object takes it; pointers must hold a pointer per channel
    and outlive the block.
*/
inline lattix::BlockData blockOf (juce::AudioBuffer<float>& b, float** pointers)
{
    for (int c = 0; c < numChannels; ++c)
        pointers[c] = b.getWritePointer (c);

    return { pointers, nullptr, blockSize, 0, numChannels };
}

/** A network whose root chain holds the given nodes, or nullptr where it could not be made.
    Set the parameters, then call prepareNetwork().
*/
inline lattix::DspNetwork* makeNetworkOf (nettest::TestNetworkHolder& holder, std::initializer_list<juce::ValueTree> nodes)
{
    return holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", nodes)));
}

/** Prepares a network for the benchmarks' block. */
inline void prepareNetwork (lattix::DspNetwork& network)
{
    network.setChannelCount (numChannels);
    network.prepareToPlay (sampleRate, blockSize);
}

/** Sets up one of the engine's multichannel filters as the peer of a filter node. */
template <typename Filter>
void setUpPeerFilter (Filter& f, double frequency, int type)
{
    f.setNumChannels (numChannels);
    f.setSampleRate (sampleRate);
    f.setFrequency (frequency);
    f.setType (type);
}

} // namespace orvo::benchmarks
