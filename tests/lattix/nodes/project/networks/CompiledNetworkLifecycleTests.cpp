/*
 * Checks what the project factory builds against two tables of expected values: flags and
 * parameters of the networks and the Faust effects, the errors a node throws when it is prepared
 * wrongly, and sound in both hosts. The tests look an id up with findIndex, have initOpaqueNode
 * fill an OpaqueNode from that index, then query or prepare it. The last test also registers a
 * process-wide factory, which it has to take out again at its end.
 */
#include "lattix/core/Error.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <iterator>

// a named namespace: the suite's sources are compiled together
namespace compiled_network_lifecycle_tests
{
/** Every network of the instrument, with its parameter count and the flags of its table:
    whether the node takes the voice's note events and whether a host may skip it on silence.
*/
struct Network
{
    const char* id;
    int numParameters;
    // Both flags default to false, so { "Comp", 7 } expects neither, while { "ColorDiode", 5,
    // false, true } has to spell out the first to reach the second.
    bool processesEvents = false;
    bool canBeSuspended = false;
};

const Network builtNetworks[] = {
    { "AutoPanner", 6, true },          { "Chorus", 8, true },              { "ColorDiode", 5, false, true },
    { "ColorTube", 5, false, true },    { "Comp", 7 },                      { "ConvolutionSpace", 5 },
    { "GlistenReverb", 6 },             { "Grains", 7 },                    { "HazeDistortion", 4, false, true },
    { "InfiniteReverb", 8 },            { "LushReverb", 7, false, true },   { "MultiTapDelay", 8, true },
    { "PingPongDelay", 8, true },       { "PitchReflections", 6, true },    { "ReverbHall", 7 },
    { "ReverbPlate", 7 },               { "ShredDistortion", 4 },           { "SimpleReverb", 4 },
    { "ToneCore", 1 },                  { "Tremolo", 8, true },             { "VFSlotRadio", 3 },
    { "VFSlotTelephone", 3 },           { "Vibrato", 7, true },             { "Widener", 5 },
    { "WowFilter", 5 },
};

// The tests loop over the table, so a row lost by accident would shrink their coverage without a
// failure; the count stops the build instead.
static_assert (std::size (builtNetworks) == 25, "the instrument has 25 networks");

/** The compiled Faust effects by node id, with the tail and suspend flags their single-voice
    creator leaves: the three that run in one voice only report neither; the others keep the
    holder's (a tail, never skipped).
*/
struct FaustEffect
{
    const char* id;
    // The suspend flag has no field here, because the test expects false for each effect.
    bool hasTail;
};

const FaustEffect faustEffects[] = {
    { "VarnoColorDiode", false }, { "VarnoColorTube", false },  { "VarnoLushJPVerb", false },
    { "AllPassLoopReverb", true }, { "Compressor", true },      { "CrossStereoDelay", true },
    { "cryBaby", true },           { "FuzzTone", true },        { "granulator", true },
    { "GritAmp", true },           { "mp3Reverb", true },       { "pitchShifter48", true },
    { "reverbDattorro", true },    { "wahWah", true },          { "zitaRev", true },
};

static_assert (std::size (faustEffects) == 15, "the instrument has 15 Faust effects");

using network_rig::findIndex;

// Takes the channel count, which the refusals below hinge on. The rig has a function of the same
// name, but only findIndex is imported from it, so the two don't clash.
lattix::PrepareSpecs makeSpecs (int numChannels)
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 256;
    specs.numChannels = numChannels;
    return specs;
}

TEST (CompiledNetworkLifecycle, EachNetworkIsCreatedByItsIdWithItsFlagsAndParameters)
{
    const auto f = project::createProjectFactory();

    for (const auto& n : builtNetworks)
    {
        SCOPED_TRACE (n.id);
        const auto index = findIndex (*f, n.id);
        // A missing id shows as a negative index. The assertion leaves the whole test, so the rows
        // after it aren't run; the trace names the row it stopped at.
        ASSERT_GE (index, 0);

        lattix::OpaqueNode mono;
        ASSERT_TRUE (f->initOpaqueNode (&mono, index, false));
        EXPECT_FALSE (mono.isPolyphonic());
        EXPECT_EQ (mono.getDescription(), juce::String());
        EXPECT_TRUE (mono.isNormalisedModulation());
        EXPECT_EQ (mono.numChannels, 2);
        EXPECT_TRUE (mono.hasTail);
        EXPECT_EQ (mono.canBeSuspended, n.canBeSuspended);
        EXPECT_EQ (mono.isProcessingOrvoEvent(), n.processesEvents);

        const auto parameters = mono.createParameters();
        ASSERT_EQ (parameters.size(), n.numParameters);

        // A parameter's index has to equal its place in the list, counted from 0.
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i].index, i);
    }

    for (const auto& e : faustEffects)
    {
        SCOPED_TRACE (e.id);
        const auto index = findIndex (*f, e.id);
        ASSERT_GE (index, 0);

        lattix::OpaqueNode mono;
        ASSERT_TRUE (f->initOpaqueNode (&mono, index, false));
        EXPECT_FALSE (mono.isPolyphonic());
        EXPECT_EQ (mono.getDescription(), juce::String());
        EXPECT_EQ (mono.hasTail, e.hasTail);
        EXPECT_FALSE (mono.canBeSuspended);
        EXPECT_GT (mono.createParameters().size(), 0);
    }
}

TEST (CompiledNetworkLifecycle, ThePolyphonicFormIsDescribedButRefusesToBePrepared)
{
    const auto f = project::createProjectFactory();

    for (const auto& n : builtNetworks)
    {
        SCOPED_TRACE (n.id);
        lattix::OpaqueNode poly;
        // Creating the polyphonic form succeeds and its parameters can be listed; the refusal
        // comes from prepare.
        ASSERT_TRUE (f->initOpaqueNode (&poly, findIndex (*f, n.id), true));
        EXPECT_EQ (poly.getDescription(), lattix::NodeCatalogue::notAvailableDescription);
        EXPECT_EQ (poly.createParameters().size(), n.numParameters);

        try
        {
            poly.prepare (makeSpecs (2));
            // FAIL returns from the test rather than throwing a lattix::Error, so the catch below
            // can't swallow it.
            FAIL() << "prepared";
        }
        catch (const lattix::Error& e)
        {
            EXPECT_EQ (e.code, (uint32_t) lattix::Error::IllegalPolyphony);
            EXPECT_EQ (e.expected, 0);
            EXPECT_EQ (e.actual, 0);
        }
    }
}

TEST (CompiledNetworkLifecycle, ThePolyphonicFormInTheMonoFormsHolderCarriesItsDescriptionsAndTakesAnyChannelCount)
{
    const auto f = project::createProjectFactory();

    for (const auto& n : builtNetworks)
    {
        SCOPED_TRACE (n.id);
        lattix::OpaqueNode holder;
        ASSERT_TRUE (f->initOpaqueNode (&holder, findIndex (*f, n.id), false));
        const auto mono = holder.createParameters();

        // The same holder is filled a second time, and nothing of the mono form may survive in it:
        // the channel count goes from 2 to -1, which stands for any count, and normalised
        // modulation from true to false. The mono list was taken before this for the comparison
        // below.
        ASSERT_TRUE (f->initOpaqueNode (&holder, findIndex (*f, n.id), true));
        EXPECT_EQ (holder.numChannels, -1);
        EXPECT_FALSE (holder.isNormalisedModulation());

        const auto poly = holder.createParameters();
        ASSERT_EQ (poly.size(), mono.size());

        for (int i = 0; i < poly.size(); ++i)
        {
            EXPECT_EQ (poly[i].id, mono[i].id);
            EXPECT_EQ (poly[i].defaultValue, mono[i].defaultValue);
            EXPECT_EQ (poly[i].range.start, mono[i].range.start);
            EXPECT_EQ (poly[i].range.end, mono[i].range.end);
        }
    }
}

TEST (CompiledNetworkLifecycle, PreparingWithOtherThanTwoChannelsNamesTwo)
{
    const auto f = project::createProjectFactory();

    for (const auto& n : builtNetworks)
    {
        for (const auto channels : { 1, 3 })
        {
            SCOPED_TRACE (juce::String (n.id) + " " + juce::String (channels));
            lattix::OpaqueNode mono;
            ASSERT_TRUE (f->initOpaqueNode (&mono, findIndex (*f, n.id), false));

            try
            {
                mono.prepare (makeSpecs (channels));
                FAIL() << "prepared";
            }
            catch (const lattix::Error& e)
            {
                EXPECT_EQ (e.code, (uint32_t) lattix::Error::ChannelMismatch);
                EXPECT_EQ (e.expected, 2);
                EXPECT_EQ (e.actual, channels);
            }

            // The same node is prepared again after the refusal, so a throwing prepare must leave
            // it usable.
            EXPECT_NO_THROW (mono.prepare (makeSpecs (2)));
        }
    }
}
} // namespace compiled_network_lifecycle_tests

namespace orvo
{
TEST (CompiledNetworkLifecycle, EachNetworkRunsInANetworkAndInTheMasterEffectHost)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    FrontendHostFactory f (network);
    // The registration isn't tied to a local object, so it outlasts this test unless the call with
    // nullptr at the end clears it.
    project::Factory::registerAsCompiledNetworkFactory();

    for (const auto& n : compiled_network_lifecycle_tests::builtNetworks)
    {
        SCOPED_TRACE (n.id);
        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode ("project." + juce::String (n.id), "x"), false);
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->getNumParameters(), n.numParameters);

        // Inside namespace orvo, testing means orvo::testing, not gtest's namespace. The effect is
        // given the controller's address, so the controller is declared first and destroyed last.
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "FX");
        // The host is prepared before it has an effect and not again afterwards, so setEffect has
        // to leave the new network ready to render.
        fx.prepareToPlay (44100.0, 256);
        ASSERT_TRUE (fx.setEffect (n.id, true));
        EXPECT_EQ (fx.getNumNetworkParameters(), n.numParameters);

        juce::AudioSampleBuffer buffer (2, 256);

        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.3f * std::sin ((float) (b * 256 + i) * 0.05f)), buffer.setSample (1, i, buffer.getSample (0, i));

            fx.applyEffect (buffer, 0, 256);
        }

        // Each round overwrites the buffer, so this looks at the last of the eight blocks, after
        // 1792 samples have passed; a node that starts late still has time to sound.
        EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
    }

    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}
} // namespace orvo
