/*  Times the AHDSR envelope node against the engine's own AHDSR core doing the same work, in one
    run: the same attack, hold, decay, sustain and release on stereo blocks of 512 samples, a note
    opened at the first block of a cycle and closed halfway, so that every stage and the idle tail
    are timed. The node runs inside a network (monophonic) and as the 256-voice node object
    rendering eight voices in turn; the peer is the engine's envelope state, rendered into a block
    of values the way the engine's modulator renders it and applied to the signal. Prints each
    time per block and voice and their ratio.

    ahdsr_node_benchmark [seconds=2]
*/

#include "NodeBenchmarkHelpers.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/AhdsrNode.h"

#include <iostream>
#include <vector>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 8;
constexpr int blocksPerCycle = 16;  // 186 ms: note on at block 0, off at block 8
constexpr int noteOffBlock = 8;

constexpr double attackMs = 10.0, holdMs = 10.0, decayMs = 50.0, sustainLevel = 0.5, releaseMs = 50.0;

/** The engine's side: one envelope state per voice on the shared core. */
struct EnginePeer
{
    explicit EnginePeer (int numStates) : states ((size_t) numStates)
    {
        core.setSampleRate (sampleRate);
        core.setAttackTime ((float) attackMs);
        core.setHoldTime ((float) holdMs);
        core.setDecayTime ((float) decayMs);
        core.setSustainLevel ((float) sustainLevel);
        core.setReleaseTime ((float) releaseMs);

        for (auto& s : states)
        {
            s.envelope = &core;
            s.applyAttackTime (core.attack);
            s.applyDecayTime (core.decay);
            s.applyReleaseTime (core.release);
            s.updateAttackCoefficients();
            s.updateDecayCoefficients();
            s.updateReleaseCoefficients();
        }
    }

    void noteOn (int v)     { auto& s = states[(size_t) v]; s.startCounter = 0; s.currentValue = 0.0f; s.currentState = lattix::envelope::pimpl::ahdsr_base::Attack; }
    void noteOff (int v)    { states[(size_t) v].currentState = lattix::envelope::pimpl::ahdsr_base::Release; }

    void process (int v, juce::AudioBuffer<float>& b)
    {
        auto& s = states[(size_t) v];
        int i = 0;

        while (i < blockSize)
        {
            if (const auto n = s.tickSteadyStage (values + i, blockSize - i); n > 0)
                i += n;
            else
                values[i++] = s.tick();
        }

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (b.getWritePointer (c), values, blockSize);
    }

    lattix::envelope::pimpl::ahdsr_base core;
    std::vector<lattix::envelope::pimpl::ahdsr_base::state_base> states;
    float values[blockSize] {};
};

void setTimes (lattix::NodeBase& node)
{
    node.getParameterFromName ("Attack")->setValueSync (attackMs);
    node.getParameterFromName ("Hold")->setValueSync (holdMs);
    node.getParameterFromName ("Decay")->setValueSync (decayMs);
    node.getParameterFromName ("Sustain")->setValueSync (sustainLevel);
    node.getParameterFromName ("Release")->setValueSync (releaseMs);
}

void compare (double seconds)
{
    // the monophonic node in a network against one engine envelope
    {
        nettest::TestNetworkHolder holder;
        auto* network = makeNetworkOf (holder, { nettest::makeNode ("envelope.ahdsr", "env") });
        auto* node = network->findNodeById ("env");
        setTimes (*node);
        prepareNetwork (*network);
        auto* gate = node->getParameterFromName ("Gate");

        EnginePeer engine (1);
        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);

        const auto nodeTime = timePerCall ([&]
        {
            for (int k = 0; k < blocksPerCycle; ++k)
            {
                if (k == 0)             gate->setValueSync (1.0);
                if (k == noteOffBlock)  gate->setValueSync (0.0);

                fillWithTestSignal (a);
                network->process (a, nullptr, 0);
            }
        }, seconds, 4) / blocksPerCycle;

        const auto engineTime = timePerCall ([&]
        {
            for (int k = 0; k < blocksPerCycle; ++k)
            {
                if (k == 0)             engine.noteOn (0);
                if (k == noteOffBlock)  engine.noteOff (0);

                fillWithTestSignal (b);
                engine.process (0, b);
            }
        }, seconds, 4) / blocksPerCycle;

        std::cout << "AHDSR node in a network: " << nodeTime * 1.0e6 << " us per block, engine envelope "
                  << engineTime * 1.0e6 << " us, ratio " << nodeTime / engineTime << std::endl;
    }

    // the 256-voice node object rendering eight voices against eight engine envelope states
    {
        using PolyNode = lattix::envelope::ahdsr<256>;
        auto node = std::make_unique<PolyNode>();
        lattix::parameter::data::List parameters;
        node->createParameters (parameters);

        lattix::VoiceIndexHandler handler (true);
        node->prepare ({ sampleRate, blockSize, numChannels, &handler });

        {
            lattix::VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
            node->setParameter<PolyNode::Attack> (attackMs);
            node->setParameter<PolyNode::Hold> (holdMs);
            node->setParameter<PolyNode::Decay> (decayMs);
            node->setParameter<PolyNode::Sustain> (sustainLevel);
            node->setParameter<PolyNode::Release> (releaseMs);
        }

        EnginePeer engine (numVoices);
        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        float* channels[numChannels];
        auto d = blockOf (a, channels);

        const auto nodeTime = timePerCall ([&]
        {
            for (int k = 0; k < blocksPerCycle; ++k)
            {
                for (int v = 0; v < numVoices; ++v)
                {
                    handler.setVoiceIndex (v);

                    if (k == 0)             node->setParameter<PolyNode::Gate> (1.0);
                    if (k == noteOffBlock)  node->setParameter<PolyNode::Gate> (0.0);

                    fillWithTestSignal (a);
                    node->process (d);
                }
            }

            handler.setVoiceIndex (-1);
        }, seconds, 4) / (blocksPerCycle * numVoices);

        const auto engineTime = timePerCall ([&]
        {
            for (int k = 0; k < blocksPerCycle; ++k)
            {
                for (int v = 0; v < numVoices; ++v)
                {
                    if (k == 0)             engine.noteOn (v);
                    if (k == noteOffBlock)  engine.noteOff (v);

                    fillWithTestSignal (b);
                    engine.process (v, b);
                }
            }
        }, seconds, 4) / (blocksPerCycle * numVoices);

        std::cout << "AHDSR polyphonic node: " << nodeTime * 1.0e6 << " us per block and voice, engine envelope "
                  << engineTime * 1.0e6 << " us, ratio " << nodeTime / engineTime << std::endl;
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = secondsToTime (argc, argv);

    lattix::NodeLibrary::registerFactories();
    compare (seconds);
    return 0;
}
