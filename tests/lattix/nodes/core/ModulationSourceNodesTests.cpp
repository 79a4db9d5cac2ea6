/*
 * Runs the modulation source nodes global_mod, pitch_mod and extra_mod against known signals and
 * compares their output with closed forms or fixed values. A signal test creates the node's
 * parameters, pushes the defaults through their callbacks, changes some of them, hands over a
 * source and prepares; render then runs the node in place over a buffer. ValueSource gives its
 * slots straight to onSignalSource, while TableSource goes through a runtime connection. Both hand
 * out pointers into vectors the test owns, so these must outlive the reads. The remaining tests
 * check the plot scale, error messages, factory traits and runtime hashes.
 */
#include "lattix/nodes/core/ModulationSourceNodes.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

// A named namespace: the area's test sources are compiled together.
namespace modulation_source_nodes_tests
{
using namespace lattix;
using modulation::ModulationSignal;
using modulation::SignalSource;

/** One slot of values at audio rate, in slot 2; an empty slot elsewhere. */
struct ValueSource
{
    // Static, because a slot holds a plain object pointer next to the function; the object comes
    // back as the untyped first argument.
    static ModulationSignal query (void* o, const orvo::OrvoEvent&, bool)
    {
        auto& s = *static_cast<ValueSource*> (o);
        ModulationSignal m;
        m.tag = 1;
        // Both pointers lead into the live object: the samples are not copied, and count is handed
        // over by address. Resizing values or destroying the source while a node still holds the
        // table would leave them dangling.
        m.values = s.values.data();
        m.count = &s.count;
        return m;
    }

    // Builds a fresh table on each call, but slot 2 holds this, so the object must stay in place
    // as long as a node uses any of these tables.
    SignalSource table()
    {
        SignalSource t;
        t.sampleRate = 44100.0;
        t.blockSize = 512;
        t.slots[2] = { this, &ValueSource::query };
        return t;
    }

    std::vector<float> values;
    int count = 0;
};

// Sends each default through its callback, so the node starts from the values its parameter list
// declares and a test states only what differs from them.
template <typename T>
void initParameters (T& node, parameter::data::List& list)
{
    node.createParameters (list);

    for (auto& p : list)
        p.callback.call (p.defaultValue);
}

// T plays no part in the body and can't be deduced, so callers pass void. A name that matches no
// id changes nothing and reports nothing, so the spelling must match the parameter's id exactly.
template <typename T>
void setParameter (parameter::data::List& list, const char* name, double v)
{
    for (auto& p : list)
        if (p.id == name)
            p.callback.call (v);
}

// Renders total samples on one channel. The buffer is the node's input and output at once, and the
// fill of -9 lies outside every range expected here, so a sample the node doesn't write, or adds
// to, fails the comparison.
template <typename T>
std::vector<float> render (T& node, int total, int blockSize)
{
    std::vector<float> out ((size_t) total, -9.0f);

    for (int pos = 0; pos < total; pos += blockSize)
    {
        // Block size 1 stands for the frame path: it calls processMonoFrame per sample and never
        // reaches process, so a loop over block sizes that includes 1 covers both entry points.
        if (blockSize == 1)
        {
            node.processMonoFrame (out[(size_t) pos]);
            continue;
        }

        float* ch[1] = { out.data() + pos };
        // The last block is cut to what is left, so a total that is no multiple of the block size
        // doesn't run past the buffer.
        BlockData d { ch, nullptr, juce::jmin (blockSize, total - pos), 0, 1 };
        node.process (d);
    }

    return out;
}

// A sine moved into 0..1, with a period of about 299 samples (2 pi / 0.021). It starts at 0.5, and
// neighbouring samples differ, so a read that is off by one sample shows up.
std::vector<float> signal (int n)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 0.5f + 0.5f * std::sin (0.021f * (float) i);

    return v;
}

TEST (GlobalModNode, TheModeStepMapsTheModulatorAtEveryBlockSize)
{
    constexpr int total = 2048;
    ValueSource source;
    source.values = signal (total);
    // The signal covers the whole run of 2048 samples, longer than the table's block size of 512,
    // so the node has to read on from where its last block ended.
    source.count = total;

    struct Case { int mode; double value, intensity; };

    // the mode step's closed forms, clamped to 0..1
    auto expected = [] (const Case& c, float x)
    {
        const auto v = (float) c.value, i = (float) c.intensity;

        switch (c.mode)
        {
            case 0:  return juce::jlimit (0.0f, 1.0f, v - i + i * v * x);
            case 1:  return juce::jlimit (0.0f, 1.0f, v + i * x);
            default: return juce::jlimit (0.0f, 1.0f, v + i * (2.0f * x - 1.0f));
        }
    };

    // Value 0.2 with intensity -0.7 in mode 1 is the case that needs the clamp: 0.2 - 0.7 * x
    // falls below 0 once x passes about 0.286. Mode 0 with 1 and 1, and mode 2 with 0.5 and 0.5,
    // both reduce to the signal itself.
    for (auto c : { Case { 0, 1.0, 1.0 }, Case { 0, 1.0, 0.0 }, Case { 2, 0.5, 0.5 }, Case { 1, 0.2, -0.7 }, Case { 0, 0.6, 0.4 } })
    {
        // 1 takes the frame path, 16 and 512 split the signal, and 2048 reads it in one go; all
        // four have to give the same samples.
        for (int blockSize : { 1, 16, 512, 2048 })
        {
            // A new node for each run, so no read position or ramp carries over from the last
            // case.
            core::global_mod<1> node;
            parameter::data::List parameters;
            initParameters (node, parameters);
            setParameter<void> (parameters, "ProcessSignal", 1.0);
            setParameter<void> (parameters, "Mode", c.mode);
            setParameter<void> (parameters, "Value", c.value);
            setParameter<void> (parameters, "Intensity", c.intensity);
            setParameter<void> (parameters, "Index", 2.0);
            // The source and all parameters are in place before prepare, so the first sample
            // already has the full value and intensity, with no ramp to allow for in the expected
            // curve.
            node.onSignalSource (source.table());
            node.prepare ({ 44100.0, blockSize, 1, nullptr });

            const auto out = render (node, total, blockSize);

            for (int i = 0; i < total; ++i)
                ASSERT_NEAR (out[(size_t) i], expected (c, source.values[(size_t) i]), 1e-6f)
                    << "mode " << c.mode << " block " << blockSize << " sample " << i;
        }
    }

    // "Bipolar", 0.5, 0.5 spreads a signal of 0..1 over the whole range around 0.5
    EXPECT_FLOAT_EQ (expected ({ 2, 0.5, 0.5 }, 0.0f), 0.0f);
    // By the formula: 0.5 + 0.5 * (2 * 0.5 - 1) = 0.5, so the middle of the signal leaves the
    // value where it is.
    EXPECT_FLOAT_EQ (expected ({ 2, 0.5, 0.5 }, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (expected ({ 2, 0.5, 0.5 }, 1.0f), 1.0f);
}

TEST (GlobalModNode, AnEmptySlotOutputsTheRampedValue)
{
    ValueSource source;
    core::global_mod<1> node;
    parameter::data::List parameters;
    initParameters (node, parameters);
    setParameter<void> (parameters, "ProcessSignal", 1.0);
    // The table fills slot 2 alone, so index 5 selects an empty slot.
    setParameter<void> (parameters, "Index", 5.0);
    setParameter<void> (parameters, "Value", 0.2);
    node.onSignalSource (source.table());
    node.prepare ({ 44100.0, 256, 1, nullptr });

    // The value was set before prepare, so there is no ramp: all 256 samples are exactly 0.2.
    EXPECT_EQ (render (node, 256, 256), std::vector<float> (256, 0.2f));

    // 20 ms: 882 samples to the new value, straight
    setParameter<void> (parameters, "Value", 0.8);
    // Blocks of 256 make the ramp of 882 samples cross three block edges, so its state has to
    // carry over from block to block.
    const auto out = render (node, 1024, 256);

    // Compares each sample with the one before, hence the start at 1. A ramp that restarted or
    // paused at a block edge would break the strict rise.
    for (int i = 1; i < 882; ++i)
        ASSERT_GT (out[(size_t) i], out[(size_t) i - 1]) << i;

    // The first output sample is already one step along, so index 440 has made 441 of 882 steps:
    // 0.2 + 0.6 / 2 = 0.5.
    EXPECT_NEAR (out[440], 0.2f + 0.6f * 441.0f / 882.0f, 1e-3f);
    // Index 1000 lies past the end of the ramp at 882, so the new value must be reached.
    EXPECT_FLOAT_EQ (out[1000], 0.8f);

    // "Value" and "Intensity" are held to -1..1
    setParameter<void> (parameters, "Value", 7.0);
    // Checks the ramp's target rather than the output, since the output would need another 882
    // samples to get there.
    EXPECT_FLOAT_EQ (node.voices.getFirst().value.target, 1.0f);
    setParameter<void> (parameters, "Intensity", -3.0);
    EXPECT_FLOAT_EQ (node.voices.getFirst().intensity.target, -1.0f);
}

/** A stand-in for the global modulator container's runtime source: it sends its table to a
    target that takes tables, as the container's does, and forgets it on disconnect.
*/
struct TableSource  : public orvo::runtime_target::source_base
{
    using Container = orvo::GlobalModulatorContainer;

    // Hash and type are those of the container's own runtime source, so a node that looks for the
    // container accepts this source as well.
    int getRuntimeHash() const override     { return Container::RuntimeSource::runtimeHash; }
    int getType() const override            { return Container::RuntimeSource::runtimeSourceType; }

    orvo::runtime_target::connection createConnection() override
    {
        // Starts from the base class's connection and replaces just the two functions. The lambdas
        // capture nothing: the source they act on arrives as their first argument.
        auto c = source_base::createConnection();
        c.connectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
        {
            auto* target = dynamic_cast<Container::SourceTableTarget*> (t);
            // Stored even when the cast gives null, so a target that takes no tables also clears
            // an earlier one, and connecting reports false.
            static_cast<TableSource*> (s)->target = target;

            // The table is sent once, at connection time; a later change to the member reaches the
            // node only through another call of setSourceTable.
            if (target != nullptr)
                target->setSourceTable (static_cast<TableSource*> (s)->table);

            return target != nullptr;
        };
        c.disconnectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
        {
            auto* self = static_cast<TableSource*> (s);
            // Disconnects only the target that is connected now. Another target, or a second
            // disconnect, returns false and leaves the state alone. The node is told nothing here,
            // so it has to drop the table itself.
            const auto found = self->target != nullptr && self->target == dynamic_cast<Container::SourceTableTarget*> (t);

            if (found)
                self->target = nullptr;

            return found;
        };
        return c;
    }

    // The record is the vector itself. Size and data pointer are taken at query time and point
    // into its storage, so a reader that keeps them depends on that vector staying alive and
    // unchanged in size.
    static Container::SourceQuery readSignal (const void* record, const orvo::OrvoEvent&)
    {
        auto& v = *static_cast<const std::vector<float>*> (record);
        return { Container::SourceQuery::Signal, v.data(), (int) v.size(), 0.0f };
    }

    // Ignores the record, which is why an entry with a null record works with this function.
    static Container::SourceQuery readConstant (const void*, const orvo::OrvoEvent&)
    {
        return { Container::SourceQuery::Constant, nullptr, 0, 0.375f };
    }

    Container::SourceTable table;
    Container::SourceTableTarget* target = nullptr;
};

TEST (GlobalModNode, BindsToTheContainersSourceTableAndLeavesItWhenItGoes)
{
    const auto values = signal (64);     // one control block of 512 samples
    TableSource source;
    // 44100 / 8 is 5512.5 control values per second, so 64 of them span 8 * 64 = 512 audio
    // samples.
    source.table.controlSampleRate = 44100.0 / 8.0;
    source.table.controlBlockSize = 64;
    // Entry 1 carries a signal, entry 4 a constant, and entry 2 stays empty; the index changes
    // below go through all three.
    source.table.entries[1] = { &values, &TableSource::readSignal };
    source.table.entries[4] = { nullptr, &TableSource::readConstant };

    {
        core::global_mod<1> node;
        parameter::data::List parameters;
        initParameters (node, parameters);
        setParameter<void> (parameters, "ProcessSignal", 1.0);
        setParameter<void> (parameters, "Mode", 3.0);      // beyond the three modes: the signal as it is

        // Connecting calls connectFunction, which records the node as target and passes the table
        // on. The assertion after it stops the test if the node isn't a table target.
        node.connectToRuntimeTarget (true, source.createConnection());
        ASSERT_NE (source.target, nullptr);

        setParameter<void> (parameters, "Index", 1.0);
        node.prepare ({ 44100.0, 512, 1, nullptr });
        EXPECT_EQ (node.rateMode, (int) core::global_mod<1>::ControlRate);

        // the control values expanded to eighths, from the start value 1 ("Value")
        const auto out = render (node, 512, 512);
        // Each control value is approached from the one before it and reached only at the start of
        // the next eight samples. The signal starts at 0.5, so the output begins with 1 at sample
        // 0, passes 0.75 at sample 4 and arrives at 0.5 at sample 8.
        float previous = 1.0f;

        for (int k = 0; k < 64; ++k)
        {
            for (int s = 0; s < 8; ++s)
                ASSERT_NEAR (out[(size_t) (8 * k + s)], previous + (values[(size_t) k] - previous) * (float) s / 8.0f, 1e-6f) << k;

            previous = values[(size_t) k];
        }

        // The constant arrives at once: all 512 samples are equal, with no glide from the last
        // signal value.
        setParameter<void> (parameters, "Index", 4.0);
        EXPECT_EQ (render (node, 512, 512), std::vector<float> (512, 0.375f));

        setParameter<void> (parameters, "Index", 2.0);
        EXPECT_EQ (render (node, 512, 512), std::vector<float> (512, 1.0f)) << "an empty entry outputs the value";

        // the container sends nothing when the node leaves: it must not read the old table
        node.connectToRuntimeTarget (false, source.createConnection());
        // The source forgot the node, and the node marks itself inactive without a message from
        // the source.
        EXPECT_EQ (source.target, nullptr);
        EXPECT_EQ (node.active, 0);
        // Connects again so that the node is still bound when the scope ends; the check after the
        // scope then depends on the destructor disconnecting it.
        node.connectToRuntimeTarget (true, source.createConnection());
        EXPECT_EQ (node.active, 1);
    }

    // The source is declared outside the scope, so the destructor has a live source to disconnect
    // from.
    EXPECT_EQ (source.target, nullptr) << "a destroyed node leaves the container";
}

TEST (GlobalModNode, ANewSourceTableLeavesNoVoiceReadingTheStoreItReplaced)
{
    // the container hands a new table when its modulators change and frees the old stores
    auto oldValues = std::make_unique<std::vector<float>> (64, 0.25f);
    const std::vector<float> newValues (64, 0.75f);

    TableSource source;
    source.table.controlSampleRate = 44100.0;
    source.table.controlBlockSize = 512;
    source.table.entries[1] = { oldValues.get(), &TableSource::readSignal };

    // One voice and 256 voices are both tried, since every voice can hold its own pointer into the
    // store.
    for (int nv : { 1, 256 })
    {
        // A generic lambda, as the two voice counts are different types. A failed ASSERT inside
        // leaves only this lambda, not the test.
        auto run = [&] (auto& node)
        {
            parameter::data::List parameters;
            initParameters (node, parameters);
            setParameter<void> (parameters, "ProcessSignal", 1.0);
            setParameter<void> (parameters, "Mode", 3.0);
            node.connectToRuntimeTarget (true, source.createConnection());
            setParameter<void> (parameters, "Index", 1.0);
            node.prepare ({ 44100.0, 64, 1, nullptr });

            orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
            // The note-on makes the voice look up its signal, and the render after it confirms
            // that the voice really reads the old store before the swap.
            node.handleOrvoEvent (on);
            ASSERT_EQ (render (node, 64, 64), std::vector<float> (64, 0.25f)) << nv;

            // Works on a copy: source.table keeps the old entry, so the second voice count starts
            // from the same state.
            auto table = source.table;
            table.entries[1] = { &newValues, &TableSource::readSignal };
            source.target->setSourceTable (table);

            // what the old store holds once it is gone
            std::fill (oldValues->begin(), oldValues->end(), -99.0f);

            // The old store is overwritten, not freed, so a voice still reading it yields -99 and
            // fails plainly instead of reading released memory.
            EXPECT_EQ (render (node, 64, 64), std::vector<float> (64, 0.75f)) << nv;
            node.connectToRuntimeTarget (false, source.createConnection());
            // Puts 0.25 back for the next run, after the node has been disconnected.
            std::fill (oldValues->begin(), oldValues->end(), 0.25f);
        };

        if (nv == 1)
        {
            core::global_mod<1> node;
            run (node);
        }
        else
        {
            core::global_mod<256> node;
            run (node);
        }
    }
}

TEST (PitchAndExtraModNodes, PassTheSlotUnchangedAndOutputZeroWhereItGivesNoSignal)
{
    ValueSource source;
    // Values above 1 are there on purpose: a node that clamped to 0..1 would turn 2, 1.5 and 4
    // into 1.
    source.values = { 2.0f, 0.5f, 1.5f, 4.0f };
    source.count = 4;

    core::pitch_mod<1> pitch;
    parameter::data::List parameters;
    initParameters (pitch, parameters);
    setParameter<void> (parameters, "ProcessSignal", 1.0);

    // the pitch node reads slot 0: an empty slot gives 0
    pitch.onSignalSource (source.table());
    pitch.prepare ({ 44100.0, 4, 1, nullptr });
    EXPECT_EQ (render (pitch, 4, 4), std::vector<float> (4, 0.0f));

    // Copies the filled slot 2 to slot 0. The copy keeps the pointer to source, so both slots read
    // the same four values.
    auto table = source.table();
    table.slots[0] = table.slots[2];
    pitch.onSignalSource (table);
    pitch.prepare ({ 44100.0, 4, 1, nullptr });
    EXPECT_EQ (render (pitch, 4, 4), source.values) << "pitch factors pass unclamped";

    core::extra_mod<1> extra;
    parameter::data::List extraParameters;
    initParameters (extra, extraParameters);
    setParameter<void> (extraParameters, "ProcessSignal", 1.0);
    setParameter<void> (extraParameters, "Index", 7.0);
    extra.onSignalSource (source.table());
    extra.prepare ({ 44100.0, 4, 1, nullptr });
    // Unlike global_mod, which falls back to its value, an empty slot here gives 0.
    EXPECT_EQ (render (extra, 4, 4), std::vector<float> (4, 0.0f));

    setParameter<void> (extraParameters, "Index", 2.0);
    // The signal is only four values long, so equality also shows that the new slot is read from
    // its first sample, although four samples were rendered before.
    EXPECT_EQ (render (extra, 4, 4), source.values);
}

TEST (PitchModNode, ThePlotDrawsFactorsOnAnOctaveScale)
{
    // The three points fit 0.5 + 0.5 * log2 (factor): an octave up lands at the top, no change in
    // the middle and an octave down at the bottom.
    EXPECT_FLOAT_EQ (core::pitch_mod<1>::getPlotPosition (2.0f), 1.0f);
    EXPECT_FLOAT_EQ (core::pitch_mod<1>::getPlotPosition (1.0f), 0.5f);
    EXPECT_FLOAT_EQ (core::pitch_mod<1>::getPlotPosition (0.5f), 0.0f);
}

TEST (ExtraModNode, NeedsAMidiContextAndReportsAnIndexThatDrivesNoParameter)
{
    NodeLibrary::registerFactories();

    for (bool inMidiChain : { false, true })
    {
        nettest::TestNetworkHolder holder (false);
        // The two networks differ only in the MIDI chain, so a change of error comes from the
        // node's surroundings alone.
        auto root = inMidiChain ? nettest::makeNode ("container.chain", "net", { nettest::makeNode ("container.midichain", "m") })
                                : nettest::makeNode ("container.chain", "net");
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", root));

        auto parent = inMidiChain ? network->findNodeById ("m")->getValueTree() : network->getRootNode()->getValueTree();
        auto tree = nettest::makeNode ("core.extra_mod", "x");
        auto* node = network->createFromValueTree (false, tree, true);
        ASSERT_NE (node, nullptr);
        // The node is created from this same tree first and then placed under its parent; -1
        // appends it, and the null pointer means no undo step.
        parent.getChildWithName (PropertyIds::Nodes).addChild (tree, -1, nullptr);

        node->getParameterFromName ("Index")->setValueSync (3.0);
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        const auto error = network->getErrorHandler().getErrorForNode (node);

        if (! inMidiChain)
        {
            // Outside a MIDI chain the missing parent is what gets reported, so the slot message
            // can't be checked in this round.
            EXPECT_EQ (error.code, (uint32_t) Error::NoMatchingParent);
            continue;
        }

        EXPECT_EQ (error.code, (uint32_t) Error::RootIdMismatch);
        // The message counts slots from one: index 3 is reported as #4, and index -1 below as #0.
        EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (node).endsWith ("No parameter assigned to modulation slot #4"))
            << network->getErrorHandler().getErrorMessageForNode (node);

        // The message has to follow the index as soon as it changes; the network is not prepared
        // again.
        node->getParameterFromName ("Index")->setValueSync (-1.0);
        EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (node).endsWith ("slot #0"));
    }
}

TEST (ModulationSourceNodes, TheFactoryMakesEveryFormWithItsParametersAndTraits)
{
    // The shared registry lives while some pointer to it exists. This one holds it from before the
    // factories are registered until the trait checks at the end.
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    NodeLibrary::registerFactories();
    struct Case { const char* id; juce::StringArray parameters; bool normalised; };

    const Case cases[] = {
        { "extra_mod", { "Index", "ProcessSignal" }, true },
        { "global_mod", { "Index", "Value", "ProcessSignal", "Mode", "Intensity" }, true },
        { "pitch_mod", { "ProcessSignal" }, false },
    };

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        for (const auto& c : cases)
        {
            // The cast gives null for a node that was not registered as a modulation node, so the
            // assertion checks the kind of wrapper as well as the creation.
            auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode (juce::String ("core.") + c.id, "n"), true));
            ASSERT_NE (n, nullptr) << c.id;
            EXPECT_EQ (n->isPolyphonic(), poly) << c.id;
            EXPECT_EQ (n->isUsingNormalisedRange(), c.normalised) << c.id;
            EXPECT_NE (n->getDataSlot (kurn::ExternalData::DataType::DisplayBuffer, 0), nullptr) << c.id;
            // Stops the test on a wrong count, since the loop after it looks up parameters by
            // position.
            ASSERT_EQ (n->getNumParameters(), c.parameters.size()) << c.id;

            for (int i = 0; i < c.parameters.size(); ++i)
                EXPECT_EQ (n->getParameterFromIndex (i)->getId(), c.parameters[i]) << c.id;
        }
    }

    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("extra_mod", "NeedsModConfig"));
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("global_mod", "NeedsModConfig"));
    // Traits are looked up by the id without its "core." prefix. pitch_mod takes no index and
    // sends factors that may exceed 1, which fits its unnormalised range in the table above.
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("pitch_mod", "NeedsModConfig"));
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("pitch_mod", "UseUnnormalisedModulation"));
}

TEST (ModulationSourceNodes, EachReaderBindsOnlyToTheHashItsIndexerFixes)
{
    namespace indexers = orvo::runtime_target::indexers;
    using modulation::config::dynamic_internal;
    using modulation::config::pitch_config_internal;

    // the factory registers the short names: they are the readers over their fixed hashes
    static_assert (std::is_same_v<core::global_mod<256>, core::global_mod<256, indexers::fix_hash<1>, dynamic_internal<1>>>);
    // Compares types at compile time: if a default template argument changes, this file stops
    // compiling.
    static_assert (std::is_same_v<core::pitch_mod<1>, core::pitch_mod<1, indexers::fix_hash<90001>, pitch_config_internal<1>>>);
    static_assert (std::is_same_v<core::extra_mod<256>, core::extra_mod<256, indexers::fix_hash<5000>, core::ec>>);

    core::global_mod<1> global;
    core::pitch_mod<256> pitch;
    core::extra_mod<1> extra;
    // Gives another indexer and leaves the configuration at its default. The hash can be asked of
    // a node that was never connected or prepared.
    core::extra_mod<1, indexers::fix_hash<42>> extra42;

    EXPECT_EQ (global.getRuntimeHash(), 1);
    EXPECT_EQ (pitch.getRuntimeHash(), 90001);
    EXPECT_EQ (extra.getRuntimeHash(), 5000);
    EXPECT_EQ (extra42.getRuntimeHash(), 42) << "the indexer, not the node type, fixes the hash";
}

} // namespace modulation_source_nodes_tests
