/*  Times the oscillator, gain, smoother and compressor nodes against the engine's own DSP doing
    the same work, in one run: stereo blocks of 512 samples; the oscillator as its 256-voice node
    object rendering eight voices in turn against eight of the waveform generator's band-limited
    oscillators; the others as one-voice node objects against the engine's compressor, a one-pole
    smoother and a vector multiply. Prints each time per block and voice and their ratio.

    node_library2_benchmark [seconds=2]
*/

#include "NodeBenchmarkHelpers.h"
#include "engine/modules/dsp/PolyBLEP.h"
#include "engine/modules/dsp/SimpleCompressor.h"
#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/nodes/core/SmootherNode.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"

#include <iostream>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 8;

void report (const char* name, double node, double engine, int perVoice)
{
    std::cout << name << ": node " << node * 1.0e6 / perVoice << " us, engine " << engine * 1.0e6 / perVoice
              << " us per block and voice, ratio " << node / engine << "\n";
}
}

int main (int argc, char** argv)
{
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

        report ("oscillator (saw, 8 voices)", node, peer, numVoices);
    }

    {
        lattix::dynamics::comp node;
        lattix::parameter::data::List list;
        node.createParameters (list);

        for (auto& p : list)
            p.callback.call (p.defaultValue);

        node.prepare ({ sampleRate, blockSize, numChannels, nullptr });
        node.setThreshold (-20.0);
        node.setRatio (4.0);

        orvo::SimpleCompressor engine;
        engine.setSampleRate (sampleRate);
        engine.setThreshold (-20.0);
        engine.setRatio (0.25);
        engine.setAttack (50.0);
        engine.setRelease (50.0);

        const auto n = timePerCall ([&] { fillWithTestSignal (buffer); node.process (d); }, seconds);
        const auto e = timePerCall ([&]
        {
            fillWithTestSignal (buffer);
            auto* l = buffer.getWritePointer (0);
            auto* r = buffer.getWritePointer (1);

            for (int i = 0; i < blockSize; ++i)
                engine.process (l[i], r[i]);
        }, seconds);

        report ("compressor", n, e, 1);
    }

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

        report ("smoother", n, e, 1);
    }

    return 0;
}
