/*
 * Tests the matrix modulation node by feeding it sources whose values are known and comparing its
 * output, sample by sample, with the same formula worked out in the test. Most tests go through a
 * rig that creates the parameters, applies the settings, binds a fake table, prepares the node and
 * sends a note-on, in that order, and then renders a rising ramp in blocks. The fake table answers
 * through pointers into its container, so the container has to be filled before the rig is built
 * and has to outlive it. Connecting and disconnecting are tested apart, with a source that
 * remembers which target took its table.
 */
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/MatrixModNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace matrix_mod_tests
{
constexpr double rate = 44100.0;
// Serves as the length of the fake source's block and of the longest renders, so value i belongs
// to sample i and a render never runs past the source's block. It is a multiple of 8, which the
// control-rate test divides by.
constexpr int blockCount = 4096;

/** A global modulator container's table: slots 0 and 1 answer constants, slot 2 a block of
    values that moves through one sine cycle.
*/
struct FakeContainer
{
    // The values stay within 0 and 1: they start at 0.5, reach 1 at index 1024 and 0 at index
    // 3072.
    FakeContainer()
    {
        for (int i = 0; i < blockCount; ++i)
            values.push_back (0.5f + 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / blockCount));
    }

    static modulation::ModulationSignal query (void* object, const orvo::OrvoEvent&, bool)
    {
        // The object is one of the pairs in slotObjects, which carries both the container and the
        // slot number, so one static function can answer for three slots.
        auto* slot = static_cast<std::pair<FakeContainer*, int>*> (object);
        modulation::ModulationSignal m;
        m.tag = 1;

        if (slot->second == 2)
        {
            // Values and count are handed out as addresses, not copies, so both must stay valid
            // while the node renders.
            m.values = slot->first->values.data();
            m.count = &slot->first->count;
        }
        else
        {
            m.constant = slot->first->constants[slot->second];
        }

        return m;
    }

    // The sample rate is copied here, so a change to sourceRate has to come before this call. The
    // slots point back into this object, which must not move or be destroyed while a node uses the
    // table.
    modulation::SignalSource table()
    {
        modulation::SignalSource t;
        t.sampleRate = sourceRate;
        t.blockSize = blockCount;

        for (int i = 0; i < 3; ++i)
            t.slots[(size_t) i] = { &slotObjects[i], &FakeContainer::query };

        return t;
    }

    float constants[2] = { 0.0f, 0.0f };
    std::vector<float> values;
    int count = blockCount;
    double sourceRate = rate;
    // The pairs hold this object's own address. A copied container would carry pairs that still
    // point to the one it was copied from.
    std::pair<FakeContainer*, int> slotObjects[3] = { { this, 0 }, { this, 1 }, { this, 2 } };
};

// The order of the members matters, because the tests fill them by position. An index of -1
// selects no source, and zero chooses between scaling towards 0 (0) and towards 0.5 (1).
struct Settings
{
    double sourceIndex = 0, intensity = 1, mode = 0, inverted = 0, auxIndex = -1, auxIntensity = 0, zero = 0;
};

template <int NV = 1>
struct MatrixRig
{
    MatrixRig (FakeContainer& c, const Settings& s, int blockSize = 512, VoiceIndexHandler* h = nullptr)
    {
        node.createParameters (parameters);

        // The values are matched to the parameters by position alone. The loop runs to the number
        // of parameters, which is 7, so a parameter added to the node needs a value here and in
        // the connection test below.
        const double values[] = { s.sourceIndex, s.intensity, s.mode, s.inverted, s.auxIndex, s.auxIntensity, s.zero };

        for (int i = 0; i < parameters.size(); ++i)
            parameters.getReference (i).callback.call (values[i]);

        // bound and prepared after the settings: the ramps start at their targets
        node.onSignalSource (c.table());
        node.prepare ({ rate, blockSize, 2, h });

        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        node.handleOrvoEvent (e);
    }

    /** Channel 0 of a signal x[i] = -1 + 2 i / length, in blocks of the size. */
    std::vector<float> render (int length, int blockSize)
    {
        juce::AudioBuffer<float> b (2, length);

        for (int i = 0; i < length; ++i)
        {
            b.setSample (0, i, input (i, length));
            b.setSample (1, i, 0.25f);
        }

        for (int pos = 0; pos < length; pos += blockSize)
        {
            // The last block may be shorter: 1024 samples in blocks of 3 give 341 full blocks and
            // one of a single sample.
            const auto n = juce::jmin (blockSize, length - pos);
            float* channels[] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
            BlockData d { channels, nullptr, n, 0, 2 };
            node.process (d);
        }

        for (int i = 0; i < length; ++i)
            EXPECT_EQ (b.getSample (1, i), 0.25f) << "channel 1 is not touched";

        return { b.getReadPointer (0), b.getReadPointer (0) + length };
    }

    // Static so that the tests derive their expected values from the very signal that was
    // rendered. It runs from -1 to just below 1; input (512, 1024) is 0.
    static float input (int i, int length)     { return -1.0f + 2.0f * (float) i / (float) length; }

    core::matrix_mod<NV> node;
    parameter::data::List parameters;
};

/** A stand-in for the global modulator container's runtime source: it sends its table to a
    target that takes tables, as the container does, and forgets the target on disconnect.
*/
struct ContainerSource  : public orvo::runtime_target::source_base
{
    using Container = orvo::GlobalModulatorContainer;

    int getRuntimeHash() const override     { return Container::RuntimeSource::runtimeHash; }
    int getType() const override            { return Container::RuntimeSource::runtimeSourceType; }

    orvo::runtime_target::connection createConnection() override
    {
        // The base class makes the connection and the two functions are then replaced. They
        // capture nothing and find their object through the source pointer they are passed.
        auto c = source_base::createConnection();
        c.connectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
        {
            auto* self = static_cast<ContainerSource*> (s);
            // The cast gives null for a target that doesn't take tables; connecting then reports
            // false and no target is held.
            self->target = dynamic_cast<Container::SourceTableTarget*> (t);

            if (self->target != nullptr)
                self->target->setSourceTable (self->table);

            return self->target != nullptr;
        };
        c.disconnectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
        {
            auto* self = static_cast<ContainerSource*> (s);
            // The null check is needed because a target of another type also casts to null and
            // would otherwise match an empty slot.
            const auto found = self->target != nullptr && self->target == dynamic_cast<Container::SourceTableTarget*> (t);

            if (found)
                self->target = nullptr;

            return found;
        };
        return c;
    }

    // The record is the address of a float that is read at each query, so the float must outlive
    // the table's use.
    static Container::SourceQuery readConstant (const void* record, const orvo::OrvoEvent&)
    {
        return { Container::SourceQuery::Constant, nullptr, 0, *static_cast<const float*> (record) };
    }

    Container::SourceTable table;
    Container::SourceTableTarget* target = nullptr;
};
} // namespace matrix_mod_tests

using namespace matrix_mod_tests;

TEST (MatrixModNode, CombinesSourceAndIntensityAsAMatrixRowInEveryMode)
{
    struct Case
    {
        const char* name;
        Settings s;
        float source, aux;
        std::function<float (float)> expected;
    };

    // Scaling multiplies by 1 - intensity + intensity * source: in the second case 1 - 0.5 + 0.5 *
    // 0 = 0.5, applied around 0.5. Bipolar maps the source 0 to -1 before adding. The aux value
    // scales the intensity in the same manner: 0.8 * (1 - 0.5 + 0.5 * 0.5) = 0.6 is added for a
    // source of 1. With no source the value counts as 0, so an intensity of 0.25 leaves a factor
    // of 0.75 and the constant 0.9 must have no effect.
    const Case cases[] = {
        { "scale halves", { 0, 1, 0, 0, -1, 0, 0 }, 0.5f, 0.0f, [] (float x) { return x * 0.5f; } },
        { "scale to the centre", { 0, 0.5, 0, 0, -1, 0, 1 }, 0.0f, 0.0f, [] (float x) { return (x - 0.5f) * 0.5f + 0.5f; } },
        { "unipolar adds", { 0, 0.5, 1, 0, -1, 0, 0 }, 1.0f, 0.0f, [] (float x) { return x + 0.5f; } },
        { "bipolar subtracts", { 0, 1, 2, 0, -1, 0, 0 }, 0.0f, 0.0f, [] (float x) { return x - 1.0f; } },
        { "inverted to the left", { 0, 1, 0, 1, -1, 0, 0 }, 1.0f, 0.0f, [] (float) { return 0.0f; } },
        { "inverted to the centre", { 0, 1, 0, 1, -1, 0, 1 }, 1.0f, 0.0f, [] (float) { return 0.5f; } },
        { "aux of 0 at full aux intensity", { 0, 1, 0, 0, 1, 1, 0 }, 0.3f, 0.0f, [] (float x) { return x; } },
        { "aux scales the intensity", { 0, 0.8, 1, 0, 1, 0.5, 0 }, 1.0f, 0.5f, [] (float x) { return x + 0.8f * (1.0f - 0.5f + 0.5f * 0.5f); } },
        { "no source in scale", { -1, 0.25, 0, 0, -1, 0, 1 }, 0.9f, 0.0f, [] (float x) { return (x - 0.5f) * 0.75f + 0.5f; } },
        { "an unknown mode", { 0, 1, 3, 0, -1, 0, 0 }, 0.5f, 0.0f, [] (float x) { return x; } },
    };

    for (const auto& c : cases)
    {
        for (int blockSize : { 1, 3, 64, 4096 })
        {
            // A new container and rig for every block size, so no ramp or read position carries
            // over from the run before.
            FakeContainer container;
            container.constants[0] = c.source;
            container.constants[1] = c.aux;
            MatrixRig<> rig (container, c.s, blockSize);
            const auto out = rig.render (1024, blockSize);

            for (int i = 0; i < 1024; ++i)
                ASSERT_NEAR (out[(size_t) i], c.expected (MatrixRig<>::input (i, 1024)), 1e-6f) << c.name << ", block size " << blockSize << ", sample " << i;
        }
    }
}

TEST (MatrixModNode, ABlockSourceIsAppliedSampleBySampleAtEveryBlockSize)
{
    // unipolar, "Intensity" 1 scaled by a constant aux of 0.5 at full aux intensity: x + 0.5 s[i]
    Settings s { 2, 1, 1, 0, 1, 1, 0 };

    // Sizes such as 3, 7 and 333 don't divide 4096, so the last block is a short one: 333 gives 12
    // full blocks and one of 100. There is a single note-on, so the read position has to carry on
    // across the blocks.
    for (int blockSize : { 1, 2, 3, 4, 7, 64, 333, 512, 4096 })
    {
        FakeContainer container;
        container.constants[1] = 0.5f;
        MatrixRig<> rig (container, s, blockSize);
        const auto out = rig.render (blockCount, blockSize);

        for (int i = 0; i < blockCount; ++i)
            ASSERT_NEAR (out[(size_t) i], MatrixRig<>::input (i, blockCount) + 0.5f * container.values[(size_t) i], 1e-6f)
                << "block size " << blockSize << ", sample " << i;

        double v = 0.0;
        // Nothing is processed between the two calls, so the second has no new value to report.
        ASSERT_TRUE (rig.node.handleModulation (v));
        EXPECT_FALSE (rig.node.handleModulation (v)) << "sent once";
    }
}

TEST (MatrixModNode, AControlRateSourceKeepsEveryValueWhenALongBlockRunsInParts)
{
    // one value per 8 samples; blocks longer than prepared run in parts of the prepared size,
    // which must read the values an unsplit block reads
    Settings s { 2, 1, 1, 0, -1, 0, 0 };
    constexpr int numValues = blockCount / 8;

    // Blocks of 1024 split unevenly here: a prepared size of 100 gives ten parts and one of 24, so
    // parts begin in the middle of an 8-sample step.
    for (int preparedSize : { 8, 12, 100, 333, 1000 })
    {
        FakeContainer container;
        container.sourceRate = rate / 8.0;
        container.count = numValues;
        MatrixRig<> rig (container, s, preparedSize);
        const auto out = rig.render (blockCount, 1024);

        for (int i = 0; i < blockCount; ++i)
        {
            // The output glides from the previous value to the current one over 8 samples. Sample
            // 20 has k = 2 and a fraction of 0.5, halfway between values 1 and 2. The first 8
            // samples have no previous value and stay at value 0.
            const auto k = i / 8;
            const auto fraction = (float) (i % 8) * 0.125f;
            const auto from = container.values[(size_t) juce::jmax (0, k - 1)];
            const auto to = container.values[(size_t) k];
            const auto expected = from * (1.0f - fraction) + to * fraction;

            ASSERT_NEAR (out[(size_t) i], MatrixRig<>::input (i, blockCount) + expected, 1e-6f)
                << "prepared size " << preparedSize << ", sample " << i;
        }
    }
}

TEST (MatrixModNode, BindsToTheContainersTableForBothReadersAndLeavesItWhenItGoes)
{
    const float sourceValue = 0.75f, auxValue = 0.5f;
    ContainerSource container;
    container.table.controlSampleRate = rate / 8.0;
    container.table.controlBlockSize = 64;
    container.table.entries[3] = { &sourceValue, &ContainerSource::readConstant };
    container.table.entries[5] = { &auxValue, &ContainerSource::readConstant };

    {
        // The inner scope destroys the node before the container, so the container's target can
        // still be checked afterwards.
        core::matrix_mod<1> node;
        parameter::data::List parameters;
        node.createParameters (parameters);

        // unipolar, "Intensity" 1 scaled by the aux at full aux intensity
        const double values[] = { 3, 1, 1, 0, 5, 1, 0 };

        for (int i = 0; i < parameters.size(); ++i)
            parameters.getReference (i).callback.call (values[i]);

        node.connectToRuntimeTarget (true, container.createConnection());
        ASSERT_TRUE (node.isConnected());
        ASSERT_NE (container.target, nullptr) << "the node takes the container's tables";

        node.prepare ({ rate, 64, 1, nullptr });
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        node.handleOrvoEvent (e);

        // With a silent input the output is the modulation alone: 0 + 0.75 * 0.5 = 0.375.
        std::vector<float> out (64, 0.0f);
        float* ch[] = { out.data() };
        BlockData d { ch, nullptr, 64, 0, 1 };
        node.process (d);

        for (auto v : out)
            ASSERT_FLOAT_EQ (v, sourceValue * auxValue);

        // This is a newly created connection, which works because the disconnect function compares
        // the target and not the connection.
        node.connectToRuntimeTarget (false, container.createConnection());
        EXPECT_EQ (container.target, nullptr);
        EXPECT_EQ (node.getSourceReader().active, 0) << "a node that left the container reads nothing";
        EXPECT_EQ (node.getAuxReader().active, 0);

        // Connected again so that the node is destroyed while bound and its destructor has a
        // connection to give up.
        node.connectToRuntimeTarget (true, container.createConnection());
        ASSERT_NE (container.target, nullptr) << "the node takes the container's tables";
    }

    EXPECT_EQ (container.target, nullptr) << "a destroyed node leaves the container";
}

TEST (MatrixModNode, WithoutAContainerTheLastCombinedValuesGoOn)
{
    FakeContainer container;
    container.constants[0] = 0.5f;
    MatrixRig<> rig (container, { 0, 1, 0, 0, -1, 0, 0 }, 64);
    // This render brings the factor of 0.5 into the node's buffers; its output isn't needed.
    rig.render (64, 64);

    // the container goes: the readers stop and the buffers keep their values
    rig.node.onSignalSource ({});
    const auto out = rig.render (64, 64);

    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (out[(size_t) i], MatrixRig<>::input (i, 64) * 0.5f, 1e-6f);
}

TEST (MatrixModNode, TheDisplayFollowsTheVoiceOfTheLatestEventAndTheFactoryMakesBothForms)
{
    VoiceIndexHandler handler (true);
    FakeContainer container;
    // The voice is set before the rig is built, because the rig's constructor sends the note-on
    // whose voice the display takes.
    handler.setVoiceIndex (9);
    MatrixRig<256> rig (container, {}, 64, &handler);
    EXPECT_EQ (rig.node.getDisplayVoice(), 9);

    // The factories have to be registered before a network can create the node from its path.
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = network->createFromValueTree (poly, nettest::makeNode ("core.matrix_mod", "m"), true);

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->getNumParameters(), 7);
        EXPECT_EQ (n->isPolyphonic(), poly);
    }
}
