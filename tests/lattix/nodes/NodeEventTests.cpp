// Events and modulation values as a network carries them to the library's nodes: through nested
// containers, at every block size, and to connected parameters in the block that made them.
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace
{
using nettest::makeNetwork;
using nettest::makeNode;

constexpr int length = 600;

/** The network's output for a block of ones on two channels, rendered in blocks of the given length. */
juce::AudioBuffer<float> renderOnes (lattix::DspNetwork& network, int blockLength, std::vector<orvo::OrvoEvent> events = {})
{
    juce::AudioBuffer<float> out (2, length);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 1.0f, length);

    for (int start = 0; start < length; start += blockLength)
    {
        const auto n = juce::jmin (blockLength, length - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);

        std::vector<orvo::OrvoEvent> inBlock;

        for (auto e : events)
        {
            if (e.getTimeStamp() >= start && e.getTimeStamp() < start + n)
            {
                e.setTimeStamp (e.getTimeStamp() - start);
                inBlock.push_back (e);
            }
        }

        network.process (block, inBlock.data(), (int) inBlock.size());
    }

    return out;
}

/** The tree of a container path around a child, innermost last. */
juce::ValueTree nest (std::initializer_list<const char*> containers, juce::ValueTree child)
{
    std::vector<const char*> paths (containers);
    int index = (int) paths.size();

    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        child = makeNode (*it, "c" + juce::String (--index), { child });

    return child;
}
} // namespace

namespace lattix
{

// A one-voice envelope deep inside block-cutting, fixed-block and frame containers opens at the
// sample of its note-on and closes at the sample of its note-off, whatever the host's block size.
TEST (NodeEvents, NotesReachAnEnvelopeThroughNestedContainersAtTheirSampleAtEveryBlockSize)
{
    NodeLibrary::registerFactories();

    constexpr int noteOnAt = 45, noteOffAt = 413;

    const std::initializer_list<const char*> nestings[] = {
        { "container.midichain" },
        { "container.midichain", "container.fix32_block" },
        { "container.midichain", "container.fix32_block", "container.frame2_block" },
        { "container.midichain", "container.chain", "container.fix8_block", "container.frame2_block" },
    };

    for (const auto& containers : nestings)
    {
        for (const int blockLength : { 1, 7, 32, 100, 512 })
        {
            nettest::TestNetworkHolder holder;
            auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
                nest (containers, makeNode ("envelope.simple_ar", "env")) })));
            ASSERT_NE (network, nullptr);

            auto* env = network->findNodeById ("env");
            ASSERT_NE (env, nullptr);
            env->getParameterFromName ("Attack")->setValueSync (0.0);
            env->getParameterFromName ("Release")->setValueSync (0.0);

            network->setChannelCount (2);
            network->prepareToPlay (44100.0, 512);

            orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1), off (orvo::OrvoEvent::Type::NoteOff, 60, 0, 1);
            on.setTimeStamp (noteOnAt);
            off.setTimeStamp (noteOffAt);

            const auto out = renderOnes (*network, blockLength, { on, off });
            const auto where = juce::String (containers.size()) + " containers, blocks of " + juce::String (blockLength);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < noteOnAt; ++i)
                    ASSERT_EQ (out.getSample (c, i), 0.0f) << where << ", sample " << i;

                for (int i = noteOnAt; i < noteOffAt; ++i)
                    ASSERT_NEAR (out.getSample (c, i), 1.0f, 1e-6f) << where << ", sample " << i;

                for (int i = noteOffAt + 1; i < length; ++i)
                    ASSERT_NEAR (out.getSample (c, i), 0.0f, 1e-6f) << where << ", sample " << i;
            }
        }
    }
}

// The note counter travels with the events: two notes and one release keep the gate open, the
// second release closes it, and the pedal holds released notes until it goes up.
TEST (NodeEvents, HeldNotesAndThePedalDecideTheGateThroughNestedContainers)
{
    NodeLibrary::registerFactories();

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        nest ({ "container.midichain", "container.fix16_block", "container.frame2_block" }, makeNode ("envelope.simple_ar", "env")) })));
    ASSERT_NE (network, nullptr);
    auto* env = network->findNodeById ("env");
    env->getParameterFromName ("Attack")->setValueSync (0.0);
    env->getParameterFromName ("Release")->setValueSync (0.0);
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    using T = orvo::OrvoEvent::Type;
    auto event = [] (T type, int number, int value, int time)
    {
        orvo::OrvoEvent e (type, (uint8_t) number, (uint8_t) value, 1);
        e.setTimeStamp (time);
        return e;
    };

    // 0..99 closed, 100 two notes, 200 one released, 300 pedal down, 350 second released (held
    // by the pedal), 450 pedal up: closed
    const auto out = renderOnes (*network, 64, {
        event (T::NoteOn, 60, 100, 100), event (T::NoteOn, 64, 100, 100), event (T::NoteOff, 60, 0, 200),
        event (T::Controller, 64, 127, 300), event (T::NoteOff, 64, 0, 350), event (T::Controller, 64, 0, 450) });

    struct Span { int start, end; float value; };

    for (auto s : { Span { 0, 100, 0.0f }, Span { 100, 450, 1.0f }, Span { 451, length, 0.0f } })
        for (int i = s.start; i < s.end; ++i)
            ASSERT_NEAR (out.getSample (0, i), s.value, 1e-6f) << "sample " << i;
}

// A modulation source sends its value when it has processed, so a parameter it drives later in the
// chain has the new value for the same block (or frame), in nested containers too.
TEST (NodeEvents, AModulationValueReachesItsTargetInTheBlockThatMadeIt)
{
    NodeLibrary::registerFactories();

    const std::initializer_list<const char*> nestings[] = {
        { "container.chain" },
        { "container.fix32_block" },
        { "container.frame2_block" },
        { "container.fix8_block", "container.frame2_block" },
    };

    for (const auto& containers : nestings)
    {
        for (const int blockLength : { 1, 7, 64, 512 })
        {
            // a follower of the 0.7 input, its level added by the node after it
            auto follower = makeNode ("dynamics.envelope_follower", "follow");
            juce::ValueTree targets ("ModulationTargets");
            juce::ValueTree connection ("Connection");
            connection.setProperty ("NodeId", "add", nullptr);
            connection.setProperty ("ParameterId", "Value", nullptr);
            targets.addChild (connection, -1, nullptr);
            follower.addChild (targets, -1, nullptr);

            auto inner = makeNode ("container.chain", "inner", { follower, makeNode ("math.add", "add") });

            nettest::TestNetworkHolder holder;
            auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { nest (containers, inner) })));
            ASSERT_NE (network, nullptr);
            ASSERT_NE (network->findNodeById ("add"), nullptr);
            network->findNodeById ("follow")->getParameterFromName ("Attack")->setValueSync (0.0);
            network->setChannelCount (2);
            network->prepareToPlay (44100.0, 512);

            juce::AudioBuffer<float> block (2, blockLength);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.7f, blockLength);

            network->process (block, nullptr, 0);

            const auto where = juce::String (containers.size()) + " containers, blocks of " + juce::String (blockLength);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockLength; ++i)
                    ASSERT_NEAR (block.getSample (c, i), 1.4f, 1e-5f) << where << ", sample " << i;
        }
    }
}

} // namespace lattix
