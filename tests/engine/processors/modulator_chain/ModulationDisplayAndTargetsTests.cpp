/*
 * Covers what a chain shows to the interface and what it hands to connected networks. The first
 * tests read the display record, which derives its range from the modulators' intensities, and
 * move those intensities by drags. The later ones let a runtime target source take over the slots
 * from a given index, then connect it, so that each computed block is also written to a buffer
 * that exists only during the connection. The source has to be initialised and the slot prepared
 * before connecting, since the connection's rate and length follow from the prepared block. The
 * last test repeats connecting while another thread computes.
 */
#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"

#include "tests/engine/processors/support/ModchainTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{

using testing::ModchainEnvelope;
using testing::ModchainOwner;
using testing::ModchainTestController;
using testing::ModchainTimeVariant;
using testing::ModchainVoiceStart;

class ModulationDisplayTest  : public ::testing::Test
{
protected:
    ModulatorChain::ChainSlot& makeSlot (int mode)
    {
        // Room for the slots of one test is reserved up front, so references to earlier slots stay
        // valid when more are added.
        owner.slots.reserve (8);
        return owner.addSlot ("Slot" + juce::String ((int) owner.slots.size()), mode);
    }

    template <class ModulatorType, typename... Args>
    ModulatorType* addTo (ModulatorChain& chain, Args&&... args)
    {
        auto* m = new ModulatorType (&mc, "Mod" + juce::String (counter++), std::forward<Args> (args)...);
        chain.getHandler()->add (m, nullptr);
        return m;
    }

    // The owner takes the controller's address, so the controller must come first here and be
    // destroyed last.
    ModchainTestController mc { 64 };
    ModchainOwner owner { &mc, 8 };
    // With a range of 0 to 1 a slider's value equals its normalised position, so expected numbers
    // need no conversion.
    juce::NormalisableRange<double> unitRange { 0.0, 1.0 };
    int counter = 0;
};

TEST_F (ModulationDisplayTest, DragMovesEveryIntensityFromItsStartWithinTheModesLimits)
{
    struct Case { int childMode; float delta; float expected; };

    // Every case starts from an intensity of 0.2. Gain children stop at 1 and 0. For offset
    // children the drag counts by a factor of 0.333: 0.2 - 3 * 0.333 = -0.799 and 0.2 + 0.3 *
    // 0.333 = 0.2999.
    const Case cases[] = { { Modulation::GainMode,   3.0f,  1.0f },
                           { Modulation::GainMode,   -3.0f, 0.0f },
                           { Modulation::OffsetMode, -3.0f, -0.799f },
                           { Modulation::OffsetMode, 0.3f,  0.2999f } };

    for (const auto& c : cases)
    {
        auto& chain = *makeSlot (Modulation::CombinedMode).getChain();
        auto* m = addTo<ModchainVoiceStart> (chain, 8, c.childMode);
        m->setIntensity (0.2f);

        // The call with true opens the drag and records the start intensity; the deltas that
        // follow are measured from it.
        ASSERT_TRUE (chain.onModulationDrag (true, 0.0f));
        // A half-way step comes first to show that deltas do not add up. If they did, the last
        // case would end near 0.35 instead of 0.2999.
        EXPECT_TRUE (chain.onModulationDrag (false, c.delta * 0.5f));
        EXPECT_TRUE (chain.onModulationDrag (false, c.delta));     // always from the start intensity
        EXPECT_NEAR (m->getIntensity(), c.expected, 1.0e-5f) << c.childMode << " " << c.delta;
    }
}

TEST_F (ModulationDisplayTest, BypassedOrEmptyChainShowsNoModulation)
{
    auto& chain = *makeSlot (Modulation::GainMode).getChain();

    // Run once on the empty chain and once on the bypassed one. The lambda holds the chain by
    // reference, so the second run sees the envelope added in between.
    auto check = [&]
    {
        const auto d = chain.getModulationDisplayValue (0.25, unitRange);
        EXPECT_FALSE (d.modulationActive);
        EXPECT_DOUBLE_EQ (d.valueNormalized, 0.25);
        // Without modulation a gain chain reports its neutral factor of 1, and both range ends
        // stay at 0 instead of following the slider.
        EXPECT_DOUBLE_EQ (d.scaledValue, 1.0);
        EXPECT_DOUBLE_EQ (d.modMinValue, 0.0);
        EXPECT_DOUBLE_EQ (d.modMaxValue, 0.0);
    };

    check();

    addTo<ModchainEnvelope> (chain, 8, Modulation::GainMode);
    chain.setBypassed (true, dispatch::DispatchType::sync);
    check();

    // A bypassed chain refuses the drag at its opening call, although it holds a modulator.
    EXPECT_FALSE (chain.onModulationDrag (true, 0.0f));
}

TEST_F (ModulationDisplayTest, DisplayShowsTheRangeTheModulatorsReach)
{
    struct Case { int mode; float intensity; double min; double max; };

    // Slider at 0.5: a gain modulator can pull it down by its intensity; an offset or pan
    // modulator adds its intensity on top (a bipolar one also below).
    const Case cases[] = { { Modulation::GainMode,   0.4f, 0.3, 0.5 },
                           { Modulation::OffsetMode, 0.25f, 0.5, 0.75 },
                           { Modulation::PanMode,    0.25f, 0.25, 0.75 } };

    // Gain scales the slider's position, so its lower end is 0.5 * (1 - 0.4) = 0.3. Pan reaches
    // 0.25 to either side of 0.5.
    for (const auto& c : cases)
    {
        auto& chain = *makeSlot (c.mode).getChain();
        addTo<ModchainTimeVariant> (chain, c.mode)->setIntensity (c.intensity);
        // No block is rendered here. The output value is set by hand, and the range must come from
        // the intensity alone.
        chain.setOutputValue (0.8f);

        const auto d = chain.getModulationDisplayValue (0.5, unitRange);
        EXPECT_TRUE (d.modulationActive);
        // The chain keeps its output as a float, so the comparison needs 0.8f widened to double;
        // the double 0.8 differs from it.
        EXPECT_DOUBLE_EQ (d.scaledValue, 0.8f) << c.mode;
        EXPECT_NEAR (d.modMinValue, c.min, 1.0e-6) << c.mode;
        EXPECT_NEAR (d.modMaxValue, c.max, 1.0e-6) << c.mode;
    }
}

TEST_F (ModulationDisplayTest, ClipKeepsTheRecordInsideTheUnitRange)
{
    // All fields set here except scaledValue break a bound, and the minimum also lies above the
    // maximum.
    ModulationDisplayValue d;
    d.valueNormalized = 1.5;
    d.scaledValue = 0.75;
    d.addValue = 0.5;
    d.modMinValue = -0.2;
    d.modMaxValue = -0.5;

    d.clip();

    EXPECT_DOUBLE_EQ (d.valueNormalized, 1.0);
    // The added part may only fill the room above the scaled value: 1 - 0.75 = 0.25.
    EXPECT_DOUBLE_EQ (d.addValue, 0.25);
    EXPECT_DOUBLE_EQ (d.modMinValue, 0.0);
    EXPECT_DOUBLE_EQ (d.modMaxValue, 0.0);
}

// The record a slider's owner left in the slider's properties, read back for the painters:
// what is missing reads 0, and a range end that is no normal number can't reach a drawing.
TEST (ModulationDisplayValue, ReadingPropertiesZeroesAbnormalRangeEndsAndRaisesTheMaximumToTheMinimum)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const auto subnormal = std::numeric_limits<double>::denorm_min();

    struct Case { juce::var minValue, maxValue; double expectedMin, expectedMax; };
    // Abnormal ends are zeroed before the limits apply, which is why infinity gives 0 and not 1.
    // Ordinary numbers outside the range are limited, so -3 and 5 become 0 and 1. A maximum of 0.2
    // below a minimum of 0.8 is raised to 0.8.
    const Case cases[] = {
        { nan, inf, 0.0, 0.0 },
        { -inf, subnormal, 0.0, 0.0 },
        { 0.8, 0.2, 0.8, 0.8 },
        { -3.0, 5.0, 0.0, 1.0 },
        { 0.25, 0.5, 0.25, 0.5 },
        { 1.0e-39, 0.5, 0.0, 0.5 },     // a normal double, but no normal float
    };

    for (const auto& c : cases)
    {
        // Only the two range keys are set, so the other fields of the record test the reading of
        // missing keys.
        juce::NamedValueSet properties;
        properties.set ("modMinValue", c.minValue);
        properties.set ("modMaxValue", c.maxValue);
        const auto d = ModulationDisplayValue::readFromProperties (properties);

        // The range ends are read as floats.
        EXPECT_NEAR (d.modMinValue, c.expectedMin, 1.0e-6) << c.minValue.toString() << " " << c.maxValue.toString();
        EXPECT_NEAR (d.modMaxValue, c.expectedMax, 1.0e-6) << c.minValue.toString() << " " << c.maxValue.toString();
        EXPECT_EQ (d.scaledValue, 0.0) << "a missing key reads 0";
        EXPECT_EQ (d.valueNormalized, 0.0);
        EXPECT_FALSE (d.modulationActive);
    }

    // The second half writes a full record and reads it back. A negative addValue has to survive
    // the trip.
    ModulationDisplayValue written;
    written.valueNormalized = 0.3;
    written.scaledValue = 0.6;
    written.addValue = -0.1;
    written.modulationActive = true;
    written.modMinValue = 0.1;
    written.modMaxValue = 0.9;
    written.lastModValue = 0.45;

    juce::NamedValueSet properties;
    written.writeToObject (properties);
    const auto read = ModulationDisplayValue::readFromProperties (properties);

    EXPECT_EQ (read.valueNormalized, 0.3);
    EXPECT_EQ (read.scaledValue, 0.6);
    EXPECT_EQ (read.addValue, -0.1);
    EXPECT_TRUE (read.modulationActive);
    // The range ends pass through float and come back slightly off 0.1 and 0.9, so they get a
    // tolerance; the other numbers must match exactly.
    EXPECT_NEAR (read.modMinValue, 0.1, 1.0e-6);
    EXPECT_NEAR (read.modMaxValue, 0.9, 1.0e-6);
    EXPECT_EQ (read.lastModValue, 0.45);
}

TEST_F (ModulationDisplayTest, QueryObjectsForwardToTheirChain)
{
    auto& chain = *makeSlot (Modulation::GainMode).getChain();
    auto* m = addTo<ModchainTimeVariant> (chain, Modulation::GainMode);
    m->setIntensity (0.5f);

    // The first object keeps its own chain and needs no processor, hence the null passed to it
    // below. The second finds chain 0 in the processor it is given.
    ModulationDisplayValue::QueryFunction::Ptr self = new ModulatorChain::SelfQueryFunction (&chain);
    ModulationDisplayValue::QueryFunction::Ptr byIndex = new ModulatorChain::GetModulationOutput<0>();

    EXPECT_TRUE (self->getDisplayValue (nullptr, 0.5, unitRange).modulationActive);
    EXPECT_TRUE (byIndex->getDisplayValue (&owner, 0.5, unitRange).modulationActive);

    // The drag is opened through one object and continued through the other. This works because
    // the start intensity is not kept in the query object. The result, far above the limit, stops
    // at 1.
    EXPECT_TRUE (byIndex->applyIntensityDrag (&owner, true, 0.0f));
    EXPECT_TRUE (self->applyIntensityDrag (nullptr, false, 3.0f));
    EXPECT_FLOAT_EQ (m->getIntensity(), 1.0f);
}

//==============================================================================
TEST_F (ModulationDisplayTest, RuntimeHashOfAChainOutsideASoundGenerator)
{
    auto& chain = *makeSlot (Modulation::GainMode).getChain();
    EXPECT_EQ (chain.getRuntimeTargetSource().getRuntimeHash(), 5000);

    // A chain its parent does not list has no hash.
    ModulatorChain orphan (&mc, "Orphan", 8, Modulation::GainMode, &owner);
    EXPECT_EQ (orphan.getRuntimeTargetSource().getRuntimeHash(), -1);
}

TEST_F (ModulationDisplayTest, ExtraChainsReceiveValuesOnlyWhileANetworkIsConnected)
{
    // Slot 0 is an ordinary chain; the source is told to begin at index 1, so it takes over just
    // the second slot.
    makeSlot (Modulation::GainMode);
    auto& extra = makeSlot (Modulation::CombinedMode);
    addTo<ModchainTimeVariant> (*extra.getChain(), Modulation::GainMode, 0.5f);

    ModulatorChain::ExtraModulatorRuntimeTargetSource source;
    source.initialise (owner.slots, 1);

    ASSERT_EQ (source.getNumExtraChains(), 1);
    // Initialising switches these flags itself. The slot then computes on every block, keeps its
    // values within 0 to 1 and does not point its voice values at the monophonic ones.
    EXPECT_TRUE (extra.alwaysComputeValues);
    EXPECT_TRUE (extra.clampToUnitRange);
    EXPECT_FALSE (extra.pointToMonophonicValues);

    // Has to come before connecting: the table's control rate, 44100 / 8, and its length, 64 / 8 =
    // 8 values, are taken from these numbers.
    extra.prepareToPlay (44100.0, 64);

    auto connection = source.createConnection();
    EXPECT_EQ (connection.getRuntimeHash(), 5000);
    EXPECT_EQ (connection.getType(), 5);
    // The source accepts a connection without a target object, so a null pointer is enough here.
    ASSERT_TRUE (connection.connectFunction (connection.source, nullptr));

    auto& target = extra.getChain()->getRuntimeTargetSource();
    const auto& table = source.getConnectionTable();
    // The table has one host entry for each extra chain, in order, and null after the last one.
    EXPECT_EQ (table.hosts[0], &target);
    EXPECT_EQ (table.hosts[1], nullptr);
    EXPECT_DOUBLE_EQ (table.controlRate, 44100.0 / 8.0);
    EXPECT_EQ (table.numControlValues, 8);
    EXPECT_EQ (target.getConnectionLength(), 8);

    extra.computeMonophonicValues (0, 64);
    // The first block may still ramp towards 0.5; after the second even the last value, index 7,
    // is settled.
    extra.computeMonophonicValues (0, 64);
    EXPECT_FALSE (target.isUnchanged());
    ASSERT_NE (target.getConnectionValues(), nullptr);
    EXPECT_FLOAT_EQ (target.getConnectionValues()[7], 0.5f);

    // Disconnecting takes the buffer away, so a pointer read from the target before this call must
    // not be used afterwards.
    ASSERT_TRUE (connection.disconnectFunction (connection.source, nullptr));
    EXPECT_FALSE (target.isConnected());
    EXPECT_EQ (target.getConnectionLength(), 0);
    EXPECT_EQ (target.getConnectionValues(), nullptr);

    // Nothing is written without a buffer.
    extra.computeMonophonicValues (0, 64);
    extra.computeVoiceValues (0, 0, 64);
    EXPECT_EQ (target.getConnectionValues(), nullptr);
}

TEST_F (ModulationDisplayTest, NetworkOutputsSetTheModeConstantAndBypassOfExtraChains)
{
    makeSlot (Modulation::GainMode);
    auto& first = makeSlot (Modulation::CombinedMode);
    auto& second = makeSlot (Modulation::CombinedMode);

    ModulatorChain::ExtraModulatorRuntimeTargetSource source;
    source.initialise (owner.slots, 1);

    using InitData = ModulatorChain::ExtraModulatorRuntimeTargetSource::ParameterInitData;
    juce::Array<InitData> outputs;
    InitData pan;
    pan.connected = true;
    pan.parameterIndex = 2;
    pan.modulationKind = 4;
    // A value of 1 in a range of 0 to 4 sits at 0.25, which is what the chain's initial value is
    // checked against below.
    pan.range = { 0.0, 4.0 };   // the constant is the value within the parameter's range
    pan.value = 1.0f;
    outputs.add (pan);
    // A default entry is not connected. Entries match the extra chains by position, so this one
    // belongs to the second chain.
    outputs.add (InitData());

    source.updateFromNetwork (outputs);

    auto* c1 = first.getChain();
    EXPECT_FALSE (c1->isBypassed());
    EXPECT_TRUE (first.alwaysComputeValues);
    EXPECT_FLOAT_EQ (c1->getAuxiliaryValue(), 0.5f);
    // A kind of 4 leaves the chain in combined mode.
    EXPECT_EQ (c1->getMode(), Modulation::CombinedMode);
    EXPECT_FLOAT_EQ (c1->getInitialValue(), 0.25f);

    // The unconnected chain is bypassed and loses the flag that initialise had set, so it no
    // longer computes on every block.
    EXPECT_TRUE (second.getChain()->isBypassed());
    EXPECT_FALSE (second.alwaysComputeValues);

    // The index counts extra chains, not slots: with two of them, 1 is the last valid index and 2
    // gives null.
    EXPECT_NE (source.getQueryFunction (1), nullptr);
    EXPECT_EQ (source.getQueryFunction (2), nullptr);

    EXPECT_EQ (ModulatorChain::ExtraModulatorRuntimeTargetSource::getModeForModulationKind (1), Modulation::CombinedMode);
    EXPECT_EQ (ModulatorChain::ExtraModulatorRuntimeTargetSource::getModeForModulationKind (3), Modulation::OffsetMode);
    // A kind with no matching mode is answered with -1, which callers have to check before using
    // it as a mode.
    EXPECT_EQ (ModulatorChain::ExtraModulatorRuntimeTargetSource::getModeForModulationKind (7), -1);
}

} // namespace
//==============================================================================
using RuntimeTargetConcurrency = ModulationDisplayTest;

TEST_F (RuntimeTargetConcurrency, NetworksConnectAndDisconnectWhileTheAudioThreadWritesTheChainsValues)
{
    makeSlot (Modulation::GainMode);
    auto& extra = makeSlot (Modulation::CombinedMode);
    addTo<ModchainTimeVariant> (*extra.getChain(), Modulation::GainMode, 0.5f);

    ModulatorChain::ExtraModulatorRuntimeTargetSource source;
    source.initialise (owner.slots, 1);
    // The buffers must be ready before the thread starts, because it computes at once.
    extra.prepareToPlay (44100.0, 64);

    auto connection = source.createConnection();
    auto& target = extra.getChain()->getRuntimeTargetSource();

    // Both are shared between the two threads, so they are atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    // Each connection change gives the chain a new buffer or takes it away, while the
    // audio thread writes the chain's values into whatever buffer is there.
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            extra.computeMonophonicValues (0, 64);
            ++numBlocks;
        }
    });

    // Runs until both counts reach 2000. If the audio thread starts late, the connection changes
    // go on until it has computed enough blocks to overlap with them.
    for (int i = 0; i < 2000 || numBlocks.load() < 2000; ++i)
    {
        connection.connectFunction (connection.source, nullptr);
        connection.disconnectFunction (connection.source, nullptr);
    }

    // The thread uses this function's locals by reference, so it has to end before they are
    // checked or destroyed.
    stop = true;
    audio.join();

    // Each round ends with a disconnect, so whatever the timing, no buffer may be left.
    EXPECT_FALSE (target.isConnected());
    EXPECT_EQ (target.getConnectionValues(), nullptr);

    connection.connectFunction (connection.source, nullptr);
    // One block is enough this time, because the many blocks before it have already settled the
    // value at 0.5.
    extra.computeMonophonicValues (0, 64);
    ASSERT_NE (target.getConnectionValues(), nullptr);
    EXPECT_FLOAT_EQ (target.getConnectionValues()[7], 0.5f);
    // The chain lives on in the fixture longer than the local source, so the buffer is taken back
    // before the source is destroyed.
    connection.disconnectFunction (connection.source, nullptr);
}

} // namespace orvo
