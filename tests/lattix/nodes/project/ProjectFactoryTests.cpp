/*
 * Checks the compiled node registry from project::createProjectFactory by index: which ids it
 * lists, which form a mono or polyphonic context gets, and what happens outside the list. The
 * tests address entries by position, so expectedIds, polyphonicIndices and the literal indices all
 * depend on the same order. createRegistryWithToneCore gives a second registry with PassThrough as
 * its only entry, for tests that need a node with known behaviour. The last tests go through a
 * hosting effect and a FrontendHandler, and the hosting test replaces a process-wide registration
 * that it clears at the end.
 */
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace
{
// The registration order as the registry's table gives it.
const char* const expectedIds[] =
{
    "zitaRev", "wahWah", "RnboTubeTapeSaturation", "reverbDattorro", "pitchShifter48", "mp3Reverb",
    "GritAmp", "granulator", "FuzzTone", "cryBaby", "CrossStereoDelay", "Compressor",
    "VarnoLushJPVerb", "VarnoFilter", "VarnoColorTube", "VarnoColorDiode", "AllPassLoopReverb",
    "AutoPanner", "Chorus", "ColorDiode", "ColorTube", "Comp", "ConvolutionSpace", "GlistenReverb",
    "Grains", "HazeDistortion", "InfiniteReverb", "LushReverb", "MultiTapDelay", "PingPongDelay",
    "PitchReflections", "ReverbHall", "ReverbPlate", "ShredDistortion", "SimpleReverb", "ToneCore",
    "Tremolo", "VFSlotRadio", "VFSlotTelephone", "Vibrato", "Widener", "WowFilter",
};

// The indices whose polyphonic form is the 256-voice Faust wrapper.
const int polyphonicIndices[] = { 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16 };

/** A stand-in node with one parameter, registered the way a compiled network is. */
struct PassThrough
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numChannels = 2;
    static juce::Identifier getStaticId()                       { return "ToneCore"; }
    static juce::String getDescription()                        { return "passes its input"; }

    void prepare (lattix::PrepareSpecs)                         { ++numPrepares; }
    void reset()                                                {}
    void process (lattix::BlockData&)                           {}
    void processMonoFrame (float&)                              {}
    void processStereoFrame (float&, float&)                    {}
    void handleOrvoEvent (orvo::OrvoEvent&)                     {}
    bool handleModulation (double&)                             { return false; }

    // The single parameter lets the tests see that the refusing form still reports the list of the
    // node it wraps.
    void createParameters (lattix::parameter::data::List& l)    { l.add (lattix::parameter::data ("Tone", lattix::ParameterRange (0.0, 1.0), 0.5)); }

    int numPrepares = 0;
};

// The hosting test passes the address of this function as the registry creator, which is why it
// takes no arguments and returns the base type.
std::unique_ptr<lattix::dll::FactoryBase> createRegistryWithToneCore()
{
    auto f = std::make_unique<lattix::dll::StaticLibraryHostFactory>();
    // The first type is created for mono contexts and the second for polyphonic ones.
    f->registerNode<PassThrough, lattix::wrap::illegal_poly<PassThrough>> ("ToneCore");
    return f;
}
} // namespace

TEST (ProjectFactory, ListsTheFortyTwoCompiledNodesInTheirFixedOrder)
{
    const auto f = project::createProjectFactory();

    // The count is asserted first because the loop below uses the registry's size to index
    // expectedIds.
    ASSERT_EQ (f->getNumNodes(), (int) std::size (expectedIds));

    for (int i = 0; i < f->getNumNodes(); ++i)
        EXPECT_EQ (f->getId (i), juce::String (expectedIds[i])) << "index " << i;

    // An index one past the end or below zero gives an empty id.
    EXPECT_TRUE (f->getId (42).isEmpty());
    EXPECT_TRUE (f->getId (-1).isEmpty());

    // a second registry lists the same ids in the same order
    const auto g = project::createProjectFactory();

    for (int i = 0; i < f->getNumNodes(); ++i)
        EXPECT_EQ (f->getId (i), g->getId (i));
}

TEST (ProjectFactory, OnlyTheTwelveFaustEffectsHaveARealPolyphonicForm)
{
    const auto& entries = project::Factory::getEntries();

    for (int i = 0; i < project::Factory::numCompiledNodes; ++i)
    {
        // The expectation is whether the index is in polyphonicIndices. Index 2,
        // RnboTubeTapeSaturation, is not, although its neighbours 1 and 3 are.
        const auto expected = std::find (std::begin (polyphonicIndices), std::end (polyphonicIndices), i) != std::end (polyphonicIndices);
        EXPECT_EQ (project::Factory::hasPolyphonicForm (entries[(size_t) i].kind), expected) << entries[(size_t) i].id;
    }
}

TEST (ProjectFactory, OnlyConvolutionSpaceHasADataSlotAndNoEntryIsAModulationSource)
{
    const auto f = project::createProjectFactory();

    // The loop deliberately includes the index one past the last entry, which must answer with the
    // same neutral values as an ordinary entry.
    for (int i = 0; i <= f->getNumNodes(); ++i)
    {
        // Index 22 is ConvolutionSpace in expectedIds. Only that entry has a data object, and only
        // for data type 2; each other pair must give 0.
        for (int t = 0; t < kurn::ExternalData::numDataTypes; ++t)
            EXPECT_EQ (f->getNumDataObjects (i, t), (i == 22 && t == 2) ? 1 : 0) << i << " " << t;

        EXPECT_EQ (f->getWrapperType (i), 0);
        EXPECT_EQ (f->getHash (i), -1);
        EXPECT_FALSE (f->isThirdPartyNode (i));
    }

    // The queries above, including those past the end, must leave no error behind in the registry.
    EXPECT_EQ (f->getError(), lattix::Error {});
}

TEST (ProjectFactory, AnEntryWithoutItsNodeClassCreatesNothingAndLeavesTheNodeAlone)
{
    const auto f = project::createProjectFactory();

    for (const auto index : { -1, 42 })   // before the first entry, and one past the last
    {
        for (const auto poly : { false, true })
        {
            // The node is new in each pass, so the checks below see only what this one call did to
            // it.
            lattix::OpaqueNode n;
            EXPECT_FALSE (f->initOpaqueNode (&n, index, poly)) << index;
            // A refused call must leave the node as it was constructed: not created, no polyphonic
            // flag and no data objects.
            EXPECT_FALSE (n.isCreated());
            EXPECT_FALSE (n.canBePolyphonic);
            EXPECT_EQ (n.getNumDataObjects (kurn::ExternalData::DataType::AudioFile), 0);
        }
    }
}

TEST (ProjectFactory, TheFaustEffectsGiveAPolyphonicContextTheirVoiceForm)
{
    const auto f = project::createProjectFactory();

    for (const auto index : { 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16 })
    {
        lattix::OpaqueNode mono, poly;
        // The assertions stop the test if creation fails, since the calls after them need a
        // created node.
        ASSERT_TRUE (f->initOpaqueNode (&mono, index, false)) << index;
        ASSERT_TRUE (f->initOpaqueNode (&poly, index, true)) << index;
        EXPECT_TRUE (mono.canBePolyphonic);
        EXPECT_GT (mono.getNumParameters(), 0);
        // The voice form must expose as many parameters as the mono form.
        EXPECT_EQ (mono.getNumParameters(), poly.getNumParameters());

        lattix::PrepareSpecs specs;
        specs.sampleRate = 44100.0;
        specs.blockSize = 64;
        specs.numChannels = index == 6 ? 1 : 2; // the shred amp's grit is mono
        // Only the mono form is prepared here. The voice form is judged by its creation and its
        // parameter count.
        EXPECT_NO_THROW (mono.prepare (specs)) << index;
    }
}

TEST (ProjectFactory, OnlyTheVoiceFormsOfTheFaustEffectsAskForNoteEvents)
{
    const auto f = project::createProjectFactory();

    for (const auto index : polyphonicIndices)
    {
        lattix::OpaqueNode mono, poly;
        ASSERT_TRUE (f->initOpaqueNode (&mono, index, false)) << index;
        ASSERT_TRUE (f->initOpaqueNode (&poly, index, true)) << index;
        // The event flag belongs to the form and not to the entry: the same index answers false
        // for mono and true for the voice form.
        EXPECT_FALSE (mono.isProcessingOrvoEvent()) << expectedIds[index];
        EXPECT_TRUE (poly.isProcessingOrvoEvent()) << expectedIds[index];
    }

    // the Varno effects have no voice form: neither of their forms asks for events
    for (const auto index : { 12, 14, 15 })
    {
        lattix::OpaqueNode mono, poly;
        ASSERT_TRUE (f->initOpaqueNode (&mono, index, false)) << index;
        // Creation succeeds for a polyphonic context too. For these entries the refusal comes
        // later, in prepare.
        ASSERT_TRUE (f->initOpaqueNode (&poly, index, true)) << index;
        EXPECT_FALSE (mono.isProcessingOrvoEvent()) << expectedIds[index];
        EXPECT_FALSE (poly.isProcessingOrvoEvent()) << expectedIds[index];
    }
}

TEST (ProjectFactory, TheTapeSaturationTheLushReverbAndTheDiodeAndTubeColoursRefuseAPolyphonicContext)
{
    const auto f = project::createProjectFactory();

    for (const auto index : { 2, 12, 14, 15 })
    {
        lattix::OpaqueNode mono, poly;
        ASSERT_TRUE (f->initOpaqueNode (&mono, index, false)) << index;
        ASSERT_TRUE (f->initOpaqueNode (&poly, index, true)) << index;
        // Index 12 has 6 parameters, index 2 has 5, and the remaining two, 14 and 15, have 4 each.
        EXPECT_EQ (mono.getNumParameters(), index == 12 ? 6 : (index == 2 ? 5 : 4));
        EXPECT_EQ (poly.getNumParameters(), mono.getNumParameters());

        lattix::PrepareSpecs specs;
        specs.sampleRate = 44100.0;
        specs.blockSize = 64;
        specs.numChannels = 2;
        // The mono form accepts exactly these specs, so the exception below can't be blamed on the
        // specs.
        EXPECT_NO_THROW (mono.prepare (specs)) << index;

        try
        {
            poly.prepare (specs);
            // ADD_FAILURE records the failure without leaving the test, so the remaining indices
            // are still checked. FAIL would return at the first one.
            ADD_FAILURE() << "the refusing form prepared: " << index;
        }
        catch (const lattix::Error& e)
        {
            EXPECT_EQ (e.code, (uint32_t) lattix::Error::IllegalPolyphony) << index;
        }
    }
}

TEST (ProjectFactory, AnEntryThatExistsGivesAPolyphonicContextTheFormThatRefusesToPrepare)
{
    const auto f = createRegistryWithToneCore();

    lattix::OpaqueNode mono, poly;
    // Index 0 is ToneCore here because this registry has a single entry. In the project registry
    // the same id sits at index 35.
    ASSERT_TRUE (f->initOpaqueNode (&mono, 0, false));
    ASSERT_TRUE (f->initOpaqueNode (&poly, 0, true));

    // both record that a polyphonic form exists, whichever creator ran
    EXPECT_TRUE (mono.canBePolyphonic);
    EXPECT_TRUE (poly.canBePolyphonic);

    EXPECT_EQ (mono.getDescription(), "passes its input");
    EXPECT_EQ (poly.getDescription(), "(not available in a poly network)");
    // The description is replaced in the refusing form, but the parameter of PassThrough is still
    // there.
    EXPECT_EQ (poly.getNumParameters(), 1);

    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 64;
    specs.numChannels = 2;

    EXPECT_NO_THROW (mono.prepare (specs));

    try
    {
        poly.prepare (specs);
        // FAIL returns from the test and throws nothing by default, so the catch block below
        // handles only what prepare threw.
        FAIL() << "the refusing form prepared";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::IllegalPolyphony);
        EXPECT_EQ (e.expected, 0);
        EXPECT_EQ (e.actual, 0);
    }
}

namespace orvo
{
TEST (ProjectFactory, AHostListsTheRegistryAndHostsOnlyAnEntryThatExists)
{
    // The registration is shared by the whole process. This test sets it, replaces it and finally
    // clears it, and builds a new controller and effect after each change.
    project::Factory::registerAsCompiledNetworkFactory();

    {
        // The effect is given a pointer to the controller. Declaring mc first means that fx is
        // destroyed before it.
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Project FX");
        fx.prepareToPlay (44100.0, 64);

        const auto ids = fx.getModuleList();
        ASSERT_EQ (ids.size(), 42);
        // 35 is the position of ToneCore in expectedIds, so the host keeps the registry's order.
        EXPECT_EQ (ids[35], "ToneCore");

        // an id the registry doesn't list
        EXPECT_FALSE (fx.setEffect ("MultiTapDelayX", false));

        // the tone control is built and hosted by its id
        EXPECT_TRUE (fx.setEffect ("ToneCore", false));
    }

    // From here on a host sees only ToneCore, built from PassThrough.
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&createRegistryWithToneCore);

    {
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Project FX");
        fx.prepareToPlay (44100.0, 64);
        EXPECT_TRUE (fx.setEffect ("ToneCore", false));
        // AutoPanner is in the project registry but not in the one registered now, which shows
        // that the replacement took effect.
        EXPECT_FALSE (fx.setEffect ("AutoPanner", false));
    }

    // Clearing the pointer keeps the one-entry registry from leaking into tests that run later in
    // the same process.
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

TEST (ProjectFactory, TheNetworkLookupWrapsARegisteredIdInAChainNetwork)
{
    testing::TestMainController mc;
    // The cast is to a reference, so a file handler of another type ends the test with
    // std::bad_cast instead of giving a null pointer.
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());
    // The handler gets a function that supplies the ids, and it has to be set before the lookup
    // below.
    handler.setCompiledNetworkIdProvider (&project::Factory::getCompiledNodeIds);

    const auto network = handler.getEmbeddedNetwork ("Tremolo");
    EXPECT_EQ (network.getType(), juce::Identifier ("Network"));
    EXPECT_EQ (network["ID"].toString(), "Tremolo");
    ASSERT_EQ (network.getNumChildren(), 1);
    // The returned tree is a thin wrapper: a Network node with one container.chain child, both
    // named after the requested id.
    EXPECT_EQ (network.getChild (0)["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (network.getChild (0)["ID"].toString(), "Tremolo");

    // The lookup is case-sensitive, and an unknown id gives an invalid tree.
    EXPECT_FALSE (handler.getEmbeddedNetwork ("tremolo").isValid());
}
} // namespace orvo
