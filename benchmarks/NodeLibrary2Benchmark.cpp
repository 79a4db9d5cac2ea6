/*  Times the oscillator, gain, smoother, delay and dynamics nodes against the engine's own DSP
    doing the same work, in one run, on stereo blocks of 512 samples:
    - the oscillator as its 256-voice node object rendering eight voices in turn against eight of
      the waveform generator's band-limited oscillators;
    - the gain node (made in a network, its block timed as the node's own call; the steady gain
      also as the network's whole block) against the gain module's paths: one vector multiply
      per channel for a steady gain, its per-channel smoothed values while the gain moves (the
      gain changes every block over 20 ms), and eight voices of the polyphonic form against
      eight steady multiplies;
    - the smoother as a one-voice node object and eight voices of its 256-voice form against a
      one-pole smoother per voice;
    - the fixed delay against the delay module's two crossfading lines, and eight voices of the
      256-voice JUCE delay node against eight of the JUCE delay lines it wraps;
    - the compressor, limiter and gate nodes against the engine's dynamics cores.
    Prints each time per block and voice, the peer, and their ratio (aim 1.1).

    node_library2_benchmark [seconds=2]
*/

#include "NodeBenchmarkHelpers.h"
#include "engine/modules/dsp/PolyBLEP.h"
#include "engine/modules/dsp/DelayLine.h"
#include "engine/modules/dsp/SimpleComp.h"
#include "engine/modules/dsp/SimpleGate.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/FixDelayNode.h"
#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/nodes/core/SmootherNode.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"
#include "lattix/nodes/jdsp/JDelay.h"

#include <array>
#include <iostream>
#include <vector>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 8;

constexpr double gainDb = -6.0;

void report (const char* name, double node, double engine, int perVoice, const char* peer = "the engine's DSP")
{
    std::cout << name << ": node " << node * 1.0e6 / perVoice << " us, " << peer << " " << engine * 1.0e6 / perVoice
              << " us per block and voice, ratio " << node / engine << " (aim 1.1)" << std::endl;
}

/** A network of one gain node at the benchmark's gain with the smoothing given. */
lattix::DspNetwork* makeGainNetwork (nettest::TestNetworkHolder& holder, double smoothingMs)
{
    auto* network = makeNetworkOf (holder, { nettest::makeNode ("core.gain", "gain") });

    if (network == nullptr)
        return nullptr;

    auto* g = network->findNodeById ("gain");
    g->getParameterFromName ("Smoothing")->setValueSync (smoothingMs);
    g->getParameterFromName ("Gain")->setValueSync (gainDb);
    prepareNetwork (*network);
    network->reset();
    return network;
}

void compareGain (double seconds, juce::AudioBuffer<float>& buffer)
{
    const auto gain = juce::Decibels::decibelsToGain ((float) gainDb);

    {
        nettest::TestNetworkHolder holder;
        auto* network = makeGainNetwork (holder, 0.0);

        if (network == nullptr)
            return;

        auto* node = network->findNodeById ("gain");
        float* pointers[numChannels];
        auto d = blockOf (buffer, pointers);

        const auto n = timePerCall ([&] { fillWithTestSignal (buffer); node->process (d); }, seconds);
        const auto inNetwork = timePerCall ([&] { fillWithTestSignal (buffer); network->process (buffer, nullptr, 0); }, seconds);
        const auto e = timePerCall ([&]
        {
            fillWithTestSignal (buffer);

            for (int c = 0; c < numChannels; ++c)
                buffer.applyGain (c, 0, blockSize, gain);
        }, seconds);

        report ("gain (steady)", n, e, 1, "gain module's multiply");
        report ("gain (steady, the whole network's block)", inNetwork, e, 1, "gain module's multiply");
    }

    {
        // the gain alternates between two values every block, so that it always moves
        nettest::TestNetworkHolder holder;
        auto* network = makeGainNetwork (holder, 20.0);

        if (network == nullptr)
            return;

        auto* node = network->findNodeById ("gain");
        auto* parameter = node->getParameterFromName ("Gain");
        float* pointers[numChannels];
        auto d = blockOf (buffer, pointers);
        juce::SmoothedValue<float> smoothers[numChannels];

        for (auto& s : smoothers)
        {
            s.reset (sampleRate, 0.02);
            s.setCurrentAndTargetValue (gain);
        }

        bool up = false;

        const auto n = timePerCall ([&]
        {
            up = ! up;
            parameter->setValueSync (up ? gainDb - 6.0 : gainDb);
            fillWithTestSignal (buffer);
            node->process (d);
        }, seconds);

        const auto e = timePerCall ([&]
        {
            up = ! up;
            const auto target = juce::Decibels::decibelsToGain ((float) (up ? gainDb - 6.0 : gainDb));
            fillWithTestSignal (buffer);

            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = smoothers[c];
                s.setTargetValue (target);
                auto* x = buffer.getWritePointer (c);

                for (int i = 0; i < blockSize; ++i)
                    x[i] *= s.getNextValue();
            }
        }, seconds);

        report ("gain (moving)", n, e, 1, "gain module's smoothed values");
    }

    {
        nettest::TestNetworkHolder holder (true);
        auto* network = makeGainNetwork (holder, 0.0);

        if (network == nullptr)
            return;

        auto& handler = network->getVoiceIndexHandler();
        auto* node = network->findNodeById ("gain");
        float* pointers[numChannels];
        auto d = blockOf (buffer, pointers);

        const auto n = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (buffer);
                handler.setVoiceIndex (v);
                node->process (d);
            }

            handler.setVoiceIndex (-1);
        }, seconds);

        const auto e = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (buffer);

                for (int c = 0; c < numChannels; ++c)
                    buffer.applyGain (c, 0, blockSize, gain);
            }
        }, seconds);

        report ("gain (steady, 8 voices of its polyphonic form)", n, e, numVoices, "gain module's multiply");
    }
}

void compareDelays (double seconds, juce::AudioBuffer<float>& buffer, lattix::BlockData& d)
{
    constexpr double delayMs = 100.0;
    constexpr int fadeLength = 512;

    {
        lattix::core::fix_delay node;
        lattix::parameter::data::List list;
        node.createParameters (list);
        node.setDelayTimeMilliseconds (delayMs);
        node.setFadeTime (fadeLength);
        node.prepare ({ sampleRate, blockSize, numChannels, nullptr });

        // the delay module's two lines, set up as it sets them
        using Line = lattix::core::fix_delay::Line;
        auto lines = std::make_unique<std::array<Line, numChannels>>();

        for (auto& l : *lines)
        {
            l.setFadeLength (0);
            l.setSampleRate (sampleRate);
            l.setDelayTimeSeconds (delayMs * 0.001);
            l.setFadeLength (fadeLength);
        }

        const auto n = timePerCall ([&] { fillWithTestSignal (buffer); node.process (d); }, seconds);
        const auto e = timePerCall ([&]
        {
            fillWithTestSignal (buffer);

            for (int c = 0; c < numChannels; ++c)
                (*lines)[(size_t) c].processBlock (buffer.getWritePointer (c), blockSize);
        }, seconds);

        report ("fixed delay (100 ms)", n, e, 1, "delay module's lines");
    }

    {
        constexpr double limitMs = 50.0, timeMs = 10.0;
        using Node = lattix::jdsp::jdelay<256>;
        lattix::VoiceIndexHandler handler (true);
        auto node = std::make_unique<Node>();
        lattix::parameter::data::List list;
        node->createParameters (list);
        node->setLimit (limitMs);
        node->setDelayTime (timeMs);
        node->prepare ({ sampleRate, blockSize, numChannels, &handler });

        using JuceLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
        std::vector<JuceLine> lines ((size_t) numVoices);

        for (auto& l : lines)
        {
            l.setMaximumDelayInSamples ((int) std::nearbyint (limitMs * 0.001 * sampleRate));
            l.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
            l.setDelay ((float) (timeMs * 0.001 * sampleRate));
        }

        const auto n = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (buffer);
                handler.setVoiceIndex (v);
                node->process (d);
            }

            handler.setVoiceIndex (-1);
        }, seconds);

        const auto e = timePerCall ([&]
        {
            for (auto& l : lines)
            {
                fillWithTestSignal (buffer);

                for (int c = 0; c < numChannels; ++c)
                {
                    auto* x = buffer.getWritePointer (c);

                    for (int i = 0; i < blockSize; ++i)
                    {
                        l.pushSample (c, x[i]);
                        x[i] = l.popSample (c);
                    }
                }
            }
        }, seconds);

        report ("JUCE delay (linear, 10 ms, 8 voices)", n, e, numVoices, "JUCE delay lines");
    }
}

/** A dynamics node against its engine core, both at -20 dB, ratio 4 (where it has one) and the
    node's default attack and release.
*/
template <typename Core>
void compareDynamics (const char* name, double seconds, juce::AudioBuffer<float>& buffer, lattix::BlockData& d)
{
    lattix::dynamics::dynamics_wrapper<Core> node;
    lattix::parameter::data::List list;
    node.createParameters (list);

    double attack = 0.0, release = 0.0;

    for (auto& p : list)
    {
        p.callback.call (p.defaultValue);

        if (p.id == "Attack")     attack = p.defaultValue;
        if (p.id == "Release")    release = p.defaultValue;
    }

    node.prepare ({ sampleRate, blockSize, numChannels, nullptr });
    node.setThreshold (-20.0);
    node.setRatio (4.0);

    Core engine;
    engine.setSampleRate (sampleRate);
    engine.setThreshold (-20.0);
    lattix::dynamics::CoreTraits<Core>::setRatio (engine, 4.0);
    engine.setAttack (attack);
    engine.setRelease (release);

    const auto n = timePerCall ([&] { fillWithTestSignal (buffer); node.process (d); }, seconds);
    const auto e = timePerCall ([&]
    {
        fillWithTestSignal (buffer);
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
            engine.process (l[i], r[i]);
    }, seconds);

    report (name, n, e, 1, "the engine's core");
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lattix::NodeLibrary::registerFactories();

    const double seconds = juce::jmax (0.1, secondsToTime (argc, argv));
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    float* pointers[numChannels];
    fillWithTestSignal (buffer);
    auto d = blockOf (buffer, pointers);

    {
        // eight voices of a 256-voice saw oscillator against eight of the engine's oscillators
        lattix::VoiceIndexHandler handler (true);
        auto osc = std::make_unique<lattix::core::oscillator<256>>();
        osc->prepare ({ sampleRate, blockSize, numChannels, &handler });
        osc->setMode (1.0);

        for (int v = 0; v < numVoices; ++v)
        {
            handler.setVoiceIndex (v);
            osc->setFrequency (110.0 * (v + 1));
        }

        std::vector<mf::PolyBLEP> engine;

        for (int v = 0; v < numVoices; ++v)
            engine.emplace_back (sampleRate, mf::PolyBLEP::sawtooth, 110.0 * (v + 1));

        const auto node = timePerCall ([&]
        {
            buffer.clear();

            for (int v = 0; v < numVoices; ++v)
            {
                handler.setVoiceIndex (v);
                osc->process (d);
            }
        }, seconds);

        const auto peer = timePerCall ([&]
        {
            buffer.clear();

            for (auto& o : engine)
            {
                auto* l = buffer.getWritePointer (0);
                auto* r = buffer.getWritePointer (1);

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto s = (float) o.getValue();
                    o.advancePhase();
                    l[i] += s;
                    r[i] += s;
                }
            }
        }, seconds);

        report ("oscillator (saw, 8 voices)", node, peer, numVoices, "waveform generator's oscillators");
    }

    compareGain (seconds, buffer);
    compareDelays (seconds, buffer, d);
    compareDynamics<chunkware_simple::SimpleComp> ("compressor", seconds, buffer, d);
    compareDynamics<chunkware_simple::SimpleLimit> ("limiter", seconds, buffer, d);
    compareDynamics<chunkware_simple::SimpleGate> ("gate", seconds, buffer, d);

    {
        lattix::core::smoother<1> node;
        node.prepare ({ sampleRate, blockSize, numChannels, nullptr });

        const auto b0 = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (100.0 * sampleRate));
        float previous = 0.0f;

        const auto n = timePerCall ([&] { fillWithTestSignal (buffer); node.process (d); }, seconds);
        const auto e = timePerCall ([&]
        {
            fillWithTestSignal (buffer);
            auto* x = buffer.getWritePointer (0);

            for (int i = 0; i < blockSize; ++i)
                x[i] = previous = (1.0f - b0) * x[i] + b0 * previous;
        }, seconds);

        report ("smoother", n, e, 1, "a one-pole smoother");
    }

    {
        // eight voices of the 256-voice smoother against a one-pole smoother per voice
        lattix::VoiceIndexHandler handler (true);
        auto node = std::make_unique<lattix::core::smoother<256>>();
        node->prepare ({ sampleRate, blockSize, numChannels, &handler });

        const auto b0 = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / (100.0 * sampleRate));
        float previous[numVoices] {};

        const auto n = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (buffer);
                handler.setVoiceIndex (v);
                node->process (d);
            }

            handler.setVoiceIndex (-1);
        }, seconds);

        const auto e = timePerCall ([&]
        {
            for (int v = 0; v < numVoices; ++v)
            {
                fillWithTestSignal (buffer);
                auto* x = buffer.getWritePointer (0);
                auto y = previous[v];

                for (int i = 0; i < blockSize; ++i)
                    x[i] = y = (1.0f - b0) * x[i] + b0 * y;

                previous[v] = y;
            }
        }, seconds);

        report ("smoother (8 voices)", n, e, numVoices, "a one-pole smoother per voice");
    }

    return 0;
}
