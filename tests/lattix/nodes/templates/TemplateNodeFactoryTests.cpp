/*
 * Checks that template paths expand into ordinary containers, in three ways: by reading the stored
 * value tree, by driving the live nodes and by comparing rendered audio. The Templates fixture
 * inserts templates into a running network and offers read helpers over its tree, while
 * TemplateSound loads a network whose stored tree names the template and pushes stereo blocks
 * through it. Inner nodes get fresh ids when a name is taken, so the ids a test expects depend on
 * what was inserted before. The node library is registered before a network is built.
 */
#include "lattix/core/NodeContainer.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/templates/TemplateNodeFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <pthread.h>

namespace lattix
{
namespace
{
using nettest::makeNetwork;
using nettest::makeNode;

// Gives each test its own network with an empty root chain, so the numbering of inner ids starts
// anew per test. The read helpers answer a missing item with an invalid tree or an empty string;
// an invalid juce::ValueTree can still be queried, and its properties read as void.
struct Templates  : public ::testing::Test
{
    Templates()
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    }

    /** The template created under the id and put into the root chain. */
    NodeBase* insert (const juce::String& templateId, const juce::String& nodeId = "t")
    {
        // A path that can't be built leaves the cast with nullptr. The node is then not parented,
        // and the caller learns from the nullptr that nothing was inserted.
        auto* n = dynamic_cast<NodeBase*> (network->create ("template." + templateId, nodeId).getObject());

        if (n != nullptr)
            n->setParent (juce::var (network->getRootNode()), -1);

        return n;
    }

    // Searches depth first, a node before its children, and returns the first match or an invalid
    // tree. Only Node trees are compared, so a parameter or property that carries the same ID is
    // passed over.
    juce::ValueTree find (const juce::String& id) const
    {
        juce::ValueTree found;

        // The lambda calls itself, which needs a named std::function captured by reference; a
        // plain auto lambda can't refer to its own variable.
        std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t)
        {
            if (t.hasType (PropertyIds::Node) && t[PropertyIds::ID].toString() == id)
                found = t;

            // The check sits inside the loop because a sibling's walk may just have found the
            // node. Without it a later match would overwrite the first.
            for (auto c : t)
                if (! found.isValid())
                    walk (c);
        };

        walk (network->getValueTree());
        return found;
    }

    // An absent parameter gives an invalid tree whose Value casts to 0, so a check that expects 0
    // can't by itself tell a missing parameter from a zero one.
    static juce::ValueTree parameterOf (const juce::ValueTree& node, const juce::String& name)
    {
        return node.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, name);
    }

    // Node properties of this kind are child trees with an ID and a Value, unlike FactoryPath or
    // Folded, which sit directly on the node tree. The value is compared as text, so a stored
    // number 8 reads as "8".
    static juce::String propertyOf (const juce::ValueTree& node, const juce::String& name)
    {
        return node.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, name)[PropertyIds::Value].toString();
    }

    // Lists direct children in stored order and does not descend. Comparing two StringArrays is
    // sensitive to order, so the tests that use this also pin the processing order of the nodes.
    static juce::StringArray childIds (const juce::ValueTree& node)
    {
        juce::StringArray ids;

        for (auto c : node.getChildWithName (PropertyIds::Nodes))
            ids.add (c[PropertyIds::ID].toString());

        return ids;
    }

    /** "node.parameter" of every connection in the list. */
    static juce::StringArray targetsOf (const juce::ValueTree& connections)
    {
        // Works on each kind of list whose entries carry NodeId and ParameterId: the Connections
        // of a parameter, the Connections of a switch output and the ModulationTargets of a node.
        juce::StringArray targets;

        for (auto c : connections)
            targets.add (c[PropertyIds::NodeId].toString() + "." + c[PropertyIds::ParameterId].toString());

        return targets;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};

//==============================================================================
TEST_F (Templates, EachTemplateBecomesItsContainerUnderTheSameId)
{
    struct Case { const char* templateId; const char* containerPath; bool showsParameters; };

    // The order of the rows matters, since they also form the list that getModuleList() must equal
    // entry by entry.
    const Case cases[] = {
        { "mid_side", "container.chain", false },        { "dry_wet", "container.split", true },
        { "feedback_delay", "container.fix32_block", false }, { "bipolar_mod", "container.modchain", true },
        { "freq_split2", "container.split", true },      { "freq_split3", "container.split", true },
        { "freq_split4", "container.split", true },      { "freq_split5", "container.split", true },
        { "softbypass_switch2", "container.chain", true }, { "softbypass_switch3", "container.chain", true },
        { "softbypass_switch4", "container.chain", true }, { "softbypass_switch5", "container.chain", true },
        { "softbypass_switch6", "container.chain", true }, { "softbypass_switch7", "container.chain", true },
        { "softbypass_switch8", "container.chain", true },
    };

    // This factory is made just to read its module list; the nodes below are created through the
    // network.
    TemplateNodeFactory factory (network);
    juce::StringArray expectedList;

    for (const auto& c : cases)
        expectedList.add (juce::String ("template.") + c.templateId);

    EXPECT_EQ (factory.getModuleList(), expectedList);

    for (const auto& c : cases)
    {
        // The templates pile up in one network, so later ones must cope with inner ids the earlier
        // ones have taken. The error count below is cumulative: the first template that logs an
        // error fails its own check and those after it.
        auto* n = insert (c.templateId, juce::String ("my_") + c.templateId);
        ASSERT_NE (n, nullptr) << c.templateId;

        auto tree = n->getValueTree();
        EXPECT_EQ (tree[PropertyIds::FactoryPath].toString(), c.containerPath) << c.templateId;
        EXPECT_EQ (tree[PropertyIds::ID].toString(), juce::String ("my_") + c.templateId);
        // Tests that the property is present at all, not its value: a template without shown
        // parameters must not store the property even as false.
        EXPECT_EQ (tree.hasProperty (PropertyIds::ShowParameters), c.showsParameters) << c.templateId;
        EXPECT_NE (dynamic_cast<NodeContainer*> (n), nullptr);
        EXPECT_GT (dynamic_cast<NodeContainer*> (n)->getChildNodesRecursive().size(), 0) << c.templateId;
        EXPECT_EQ (network->getErrorHandler().getNumEntries(), 0) << c.templateId;
    }

    // The ids given above read "my_..." and hold no "template." with its dot, so a hit in the XML
    // can only come from a stored path.
    EXPECT_FALSE (network->getValueTree().toXmlString().contains ("template.")) << "no stored path names a template";
    EXPECT_FALSE (network->getFactoryIdsWithNodes().contains ("template")) << "the network lists no template factory";
}

// The ids lie just outside the ranges on offer: six bands where five is the largest split, and one
// switch slot where two is the smallest. The last call names the factory without a node.
TEST_F (Templates, AnUnknownTemplateIdBuildsNothing)
{
    EXPECT_EQ (insert ("freq_split6"), nullptr);
    EXPECT_EQ (insert ("softbypass_switch1"), nullptr);
    EXPECT_EQ (network->create ("template", "x").getObject(), nullptr);
}

TEST (TemplateRoot, ATemplateAsTheStoredRootBecomesTheNetworksRootContainer)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;

    // children the stored tree already holds stay in front of the template's own
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("template.dry_wet", "net", { makeNode ("core.gain", "kept") })));
    ASSERT_NE (network->getRootNode(), nullptr);
    EXPECT_EQ (network->getRootNode()->getValueTree()[PropertyIds::FactoryPath].toString(), "container.split");
    EXPECT_EQ (network->getRootNode()->getValueTree().getChildWithName (PropertyIds::Nodes).getChild (0)[PropertyIds::ID].toString(), "kept");
    EXPECT_NE (network->getRootNode()->getParameterFromName ("DryWet"), nullptr);
    // The root now carries DryWet, and the network's own handler must see that parameter too.
    EXPECT_EQ (network->getNetworkParameterHandler().getNumParameters(), 1);
}

// Runs six builds, three templates at two depths, each on its own thread. The limit on stored
// depth has to stop the recursion before the stack runs out, and the result has to be the same for
// each template.
TEST (TemplateRoot, StoredTemplatesNestedDeeplyBuildWithoutCrashOnASmallStack)
{
    NodeLibrary::registerFactories();

    struct Job { juce::ValueTree tree; bool hasRoot = false; };

    // 100 levels fit the stored depth limit (the inner ones stay out past the nesting limit);
    // 250 exceed it and leave the network without root
    for (int depth : { 100, 250 })
    {
        for (auto path : { "template.dry_wet", "template.mid_side", "template.freq_split2" })
        {
            auto inner = makeNode (path, "deep0");

            // Wraps from the inside out: deep0 is the innermost node, and depth 100 ends with
            // deep99 outermost. The root chain adds one more level around them.
            for (int i = 1; i < depth; ++i)
                inner = makeNode (path, "deep" + juce::String (i), { inner });

            Job job { makeNetwork ("net", makeNode ("container.chain", "net", { inner })) };

            // a host's thread with a small stack
            pthread_attr_t attr;
            // The stack size can only be chosen through the attributes before the thread starts,
            // which is why raw pthreads are used here; std::thread offers no way to set it.
            pthread_attr_init (&attr);
            pthread_attr_setstacksize (&attr, 512 * 1024);
            pthread_t thread;

            // The lambda captures nothing, as it must to convert to the function pointer
            // pthread_create takes, so the job travels through the void pointer. The holder lives
            // inside the thread, so tearing down the deep network happens on the small stack as
            // well.
            ASSERT_EQ (pthread_create (&thread, &attr, [] (void* p) -> void*
            {
                auto* j = static_cast<Job*> (p);
                nettest::TestNetworkHolder holder;
                auto* n = holder.getOrCreate (j->tree);
                j->hasRoot = n != nullptr && n->getRootNode() != nullptr;
                return nullptr;
            }, &job), 0);

            // The join keeps job alive until the thread is done with it and makes hasRoot readable
            // here.
            pthread_join (thread, nullptr);
            pthread_attr_destroy (&attr);
            EXPECT_EQ (job.hasRoot, depth == 100) << path << " " << depth;
        }
    }
}

TEST_F (Templates, FreqSplitWiresEveryCrossoverToTheFilterOfItsNumberInEveryBand)
{
    // A split into n bands has n - 1 crossovers, so only the first bands - 1 entries of defaults
    // are filled and the rest are zero.
    struct Case { int bands; double defaults[4]; };

    const Case cases[] = { { 2, { 187.99 } }, { 3, { 68.07, 1000.0 } }, { 4, { 38.21, 391.28, 2185.88 } },
                           { 5, { 28.24, 187.99, 1000.0, 3445.02 } } };

    for (const auto& c : cases)
    {
        const auto id = "fs" + juce::String (c.bands);
        auto* n = insert ("freq_split" + juce::String (c.bands), id);
        ASSERT_NE (n, nullptr);
        auto tree = n->getValueTree();

        EXPECT_EQ (tree.getChildWithName (PropertyIds::Parameters).getNumChildren(), c.bands - 1);
        EXPECT_EQ (tree.getChildWithName (PropertyIds::Nodes).getNumChildren(), c.bands);

        // Parameter names count from 1 and the array from 0. With three bands, k runs over 1 and
        // 2, and "Band 2" is compared with defaults[1], 1000 Hz.
        for (int k = 1; k < c.bands; ++k)
        {
            auto p = parameterOf (tree, "Band " + juce::String (k));
            ASSERT_TRUE (p.isValid()) << id << " Band " << k;
            EXPECT_NEAR ((double) p[PropertyIds::Value], c.defaults[k - 1], 0.01) << id << " Band " << k;
            EXPECT_EQ ((double) p[PropertyIds::MinValue], 20.0);
            EXPECT_EQ ((double) p[PropertyIds::MaxValue], 20000.0);
            EXPECT_EQ ((double) p[PropertyIds::StepSize], 0.0);
            EXPECT_NEAR ((double) p[PropertyIds::SkewFactor], 0.2299046, 1e-6);
            // The value is read a second time from the live parameter object, since a right value
            // in the stored tree doesn't show that the running node received it.
            EXPECT_NEAR (n->getParameterFromName ("Band " + juce::String (k))->getValue(), c.defaults[k - 1], 0.01);
        }
    }

    // the first freq_split2 holds band1, band2: its filters and the types of a two-band split
    auto lr11 = find ("lr1_1"), lr21 = find ("lr2_1");
    EXPECT_EQ ((int) parameterOf (lr11, "Type")[PropertyIds::Value], 0);
    EXPECT_EQ ((int) parameterOf (lr21, "Type")[PropertyIds::Value], 1);
    EXPECT_TRUE ((bool) parameterOf (lr11, "Frequency")[PropertyIds::Automated]);
    EXPECT_TRUE ((bool) parameterOf (lr21, "Frequency")[PropertyIds::Automated]);
    // One crossover knob must move the filters of both bands together; if one lagged behind, the
    // two bands would no longer meet at the same frequency.
    EXPECT_EQ (targetsOf (parameterOf (find ("fs2"), "Band 1").getChildWithName (PropertyIds::Connections)),
               juce::StringArray ({ "lr1_1.Frequency", "lr2_1.Frequency" }));
    EXPECT_EQ (childIds (find ("band1")), juce::StringArray ({ "lr1_1", "dummy1" }));
    EXPECT_TRUE ((bool) lr11[PropertyIds::Folded]);
    // Compared as 64-bit integers because 0xFFFFFFFF does not fit a signed 32-bit int.
    EXPECT_EQ ((juce::int64) find ("dummy1")[PropertyIds::NodeColour], (juce::int64) 0xFFFFFFFF);

    // each later split numbers its bands on: the three bands of freq_split3 are band3 ... band5
    auto typesOfBand = [this] (const juce::String& bandId)
    {
        // Joins the filter types of one band, in processing order, into a string with one digit
        // per filter. Other nodes in the band, such as the dummy, are skipped.
        juce::String types;

        for (auto f : find (bandId).getChildWithName (PropertyIds::Nodes))
            if (f[PropertyIds::FactoryPath].toString() == "jdsp.jlinkwitzriley")
                types << (int) parameterOf (f, "Type")[PropertyIds::Value];

        return types;
    };

    // The digits read 0 for LP, 1 for HP and 2 for AP, as the band12 case below spells out. "02"
    // thus means LP at the first crossover and AP at the second, so that each band passes one
    // filter per crossover.
    EXPECT_EQ (childIds (find ("fs3")), juce::StringArray ({ "band3", "band4", "band5" }));
    EXPECT_EQ (typesOfBand ("band3"), "02");
    EXPECT_EQ (typesOfBand ("band4"), "10");
    EXPECT_EQ (typesOfBand ("band5"), "21");

    // freq_split5 comes fourth: its third band is band12 (after 2 + 3 + 4 bands), types AP HP LP AP
    EXPECT_EQ (childIds (find ("fs5"))[2], "band12");
    EXPECT_EQ (typesOfBand ("band12"), "2102");
}

TEST_F (Templates, ASecondFreqSplitNumbersItsBandsOn)
{
    ASSERT_NE (insert ("freq_split2", "a"), nullptr);
    ASSERT_NE (insert ("freq_split2", "b"), nullptr);

    EXPECT_EQ (childIds (find ("b")), juce::StringArray ({ "band3", "band4" }));
    // The count is checked first, because the loop below would pass without a single check on an
    // empty list.
    EXPECT_EQ (targetsOf (parameterOf (find ("b"), "Band 1").getChildWithName (PropertyIds::Connections)).size(), 2);

    // Looks up each target by id in the whole network and requires it to lie below b. A connection
    // that still named a filter of the first split would be found below a and fail.
    for (auto target : targetsOf (parameterOf (find ("b"), "Band 1").getChildWithName (PropertyIds::Connections)))
        EXPECT_TRUE (find (target.upToFirstOccurrenceOf (".", false, false)).isAChildOf (find ("b"))) << target;
}

TEST_F (Templates, SoftBypassSwitchDrivesTheBypassOfOneSlotPerOutput)
{
    auto* n = insert ("softbypass_switch8", "sw");
    ASSERT_NE (n, nullptr);
    auto tree = n->getValueTree();

    auto sw = parameterOf (tree, "Switch");
    EXPECT_EQ ((double) sw[PropertyIds::MinValue], 0.0);
    EXPECT_EQ ((double) sw[PropertyIds::MaxValue], 7.0);
    EXPECT_EQ ((double) sw[PropertyIds::StepSize], 1.0);
    EXPECT_EQ (targetsOf (sw.getChildWithName (PropertyIds::Connections)), juce::StringArray ({ "switcher.Value" }));

    auto switcher = find ("switcher");
    EXPECT_EQ (propertyOf (switcher, "NumParameters"), "8");
    EXPECT_EQ (propertyOf (switcher, "Mode"), "Switch");

    auto outputs = switcher.getChildWithName (PropertyIds::SwitchTargets);
    ASSERT_EQ (outputs.getNumChildren(), 8);

    // Outputs count from 0 and slots from 1, so output 0 drives sb1 and output 7 drives sb8.
    for (int l = 0; l < 8; ++l)
        EXPECT_EQ (targetsOf (outputs.getChild (l).getChildWithName (PropertyIds::Connections)),
                   juce::StringArray ({ "sb" + juce::String (l + 1) + ".Bypassed" })) << "output " << l;

    EXPECT_EQ (childIds (tree), juce::StringArray ({ "switcher", "sb_container" }));
    EXPECT_EQ (propertyOf (find ("sb_container"), "IsVertical"), "0");

    // The first placeholder keeps the bare id "dummy" and the following ones are numbered from 1,
    // so the number trails the slot by one: sb2 holds dummy1 and sb8 holds dummy7.
    juce::StringArray placeholders;

    for (int l = 1; l <= 8; ++l)
    {
        auto slot = find ("sb" + juce::String (l));
        EXPECT_EQ (slot[PropertyIds::FactoryPath].toString(), "container.soft_bypass");
        placeholders.addArray (childIds (slot));
        EXPECT_EQ (slot[PropertyIds::NodeColour], switcher[PropertyIds::NodeColour]);
    }

    EXPECT_EQ (placeholders, juce::StringArray ({ "dummy", "dummy1", "dummy2", "dummy3", "dummy4", "dummy5", "dummy6", "dummy7" }));
    EXPECT_EQ ((juce::int64) find ("dummy7")[PropertyIds::NodeColour], (juce::int64) 0xFFFFFFFF);

    // the switch bypasses every slot but the chosen one
    n->getParameterFromName ("Switch")->setValueSync (2.0);

    // Value 2 selects the third output, so sb3 alone stays active. The bypass state is read from
    // the live nodes, which covers the whole path from Switch through the switcher to the slots.
    for (int l = 1; l <= 8; ++l)
        EXPECT_EQ (network->findNodeById ("sb" + juce::String (l))->isBypassed(), l != 3) << "sb" << l;
}

TEST_F (Templates, BipolarModDryWetFeedbackDelayAndMidSideHoldTheirGraphs)
{
    // The order of the four insertions matters: bipolar_mod comes first and gets the id "dummy"
    // for its ramp, so the placeholder of dry_wet is looked up as dummy1 further down.
    auto bipolar = insert ("bipolar_mod", "bm")->getValueTree();
    EXPECT_EQ (childIds (bipolar), juce::StringArray ({ "mod_signal", "sig2mod", "peak", "bipolar", "pma" }));
    EXPECT_EQ (find ("mod_signal")[PropertyIds::Comment].toString(), "Create a signal between 0...1 here");
    EXPECT_EQ ((double) parameterOf (find ("dummy"), "PeriodTime")[PropertyIds::Value], 1000.0);
    EXPECT_EQ (find ("dummy")[PropertyIds::FactoryPath].toString(), "core.ramp");
    // Follows the modulation chain link by link: peak feeds bipolar, whose output is added in pma.
    // Value sets the centre through pma.Value, and Intensity sets the depth through bipolar.Scale.
    EXPECT_EQ (targetsOf (find ("peak").getChildWithName (PropertyIds::ModulationTargets)), juce::StringArray ({ "bipolar.Value" }));
    EXPECT_EQ (targetsOf (find ("bipolar").getChildWithName (PropertyIds::ModulationTargets)), juce::StringArray ({ "pma.Add" }));
    EXPECT_EQ (targetsOf (parameterOf (bipolar, "Value").getChildWithName (PropertyIds::Connections)), juce::StringArray ({ "pma.Value" }));
    EXPECT_EQ (targetsOf (parameterOf (bipolar, "Intensity").getChildWithName (PropertyIds::Connections)), juce::StringArray ({ "bipolar.Scale" }));
    EXPECT_EQ (find ("pma")[PropertyIds::Comment].toString(), "Connect this to the target knob");
    EXPECT_TRUE ((bool) find ("peak")[PropertyIds::Folded]);
    EXPECT_FALSE ((bool) find ("pma")[PropertyIds::Folded]);

    auto dryWet = insert ("dry_wet", "dw")->getValueTree();
    EXPECT_EQ (childIds (dryWet), juce::StringArray ({ "dry_path", "wet_path" }));
    EXPECT_EQ (childIds (find ("dry_path")), juce::StringArray ({ "dry_wet_mixer", "dry_gain" }));
    EXPECT_EQ (childIds (find ("wet_path")), juce::StringArray ({ "dummy1", "wet_gain" }));
    EXPECT_EQ (find ("dummy1")[PropertyIds::Comment].toString(), "Add the wet DSP processing here...");
    EXPECT_EQ (targetsOf (parameterOf (dryWet, "DryWet").getChildWithName (PropertyIds::Connections)), juce::StringArray ({ "dry_wet_mixer.Value" }));

    // Output 0 must go to the dry gain and output 1 to the wet gain; swapped, the mix knob would
    // run backwards.
    auto mixerOutputs = find ("dry_wet_mixer").getChildWithName (PropertyIds::SwitchTargets);
    ASSERT_EQ (mixerOutputs.getNumChildren(), 2);
    EXPECT_EQ (targetsOf (mixerOutputs.getChild (0).getChildWithName (PropertyIds::Connections)), juce::StringArray ({ "dry_gain.Gain" }));
    EXPECT_EQ (targetsOf (mixerOutputs.getChild (1).getChildWithName (PropertyIds::Connections)), juce::StringArray ({ "wet_gain.Gain" }));
    EXPECT_EQ (dryWet[PropertyIds::NodeColour], find ("wet_gain")[PropertyIds::NodeColour]);

    auto feedback = insert ("feedback_delay", "fd")->getValueTree();
    EXPECT_EQ (childIds (feedback), juce::StringArray ({ "fb_out", "delay", "fb_in" }));
    EXPECT_EQ (propertyOf (find ("fb_in"), "Connection"), "fb_out");
    EXPECT_NEAR ((double) parameterOf (find ("fb_out"), "Feedback")[PropertyIds::Value], 0.4, 1e-9);
    // Accepts a tree without a Parameters list as well as one whose list is empty.
    EXPECT_FALSE (feedback.getChildWithName (PropertyIds::Parameters).isValid() && feedback.getChildWithName (PropertyIds::Parameters).getNumChildren() > 0);

    auto midSide = insert ("mid_side", "ms")->getValueTree();
    EXPECT_EQ (childIds (midSide), juce::StringArray ({ "decoder", "ms_splitter", "encoder" }));
    EXPECT_EQ (childIds (find ("ms_splitter")), juce::StringArray ({ "mid_chain", "side_chain" }));
    EXPECT_EQ (childIds (find ("mid_chain")), juce::StringArray ({ "mid_gain" }));
    EXPECT_EQ (childIds (find ("side_chain")), juce::StringArray ({ "side_gain" }));
    EXPECT_EQ (find ("ms_splitter")[PropertyIds::FactoryPath].toString(), "container.multi");
}

TEST_F (Templates, UndoAndRedoOfAnInsertedTemplateGiveBackTheTreesAndTheWiring)
{
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (true);
    // A ValueTree is a handle to shared data, so a deep copy is needed; a plain assignment would
    // change along with the network and make the comparison meaningless.
    const auto before = network->getValueTree().createCopy();

    // The new transaction sets the insertion apart from earlier edits, and the one begun after it
    // closes it off. A single undo must then take back the whole template, its nodes and
    // connections included.
    um->beginNewTransaction();
    ASSERT_TRUE (network->createAndAdd ("template.softbypass_switch3", "sw", juce::var (network->getRootNode())).isObject());
    const auto inserted = network->getValueTree().createCopy();
    um->beginNewTransaction();

    ASSERT_TRUE (network->undo());
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (before)) << network->getValueTree().toXmlString();

    ASSERT_TRUE (um->redo());
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (inserted)) << network->getValueTree().toXmlString();

    // the redone graph still switches
    network->findNodeById ("sw")->getParameterFromName ("Switch")->setValueSync (1.0);

    // Value 1 selects the second slot. Equal trees alone would not show that the redone nodes are
    // wired up again, so the switch is operated once more.
    for (int l = 1; l <= 3; ++l)
        EXPECT_EQ (network->findNodeById ("sb" + juce::String (l))->isBypassed(), l != 2) << "sb" << l;
}

//==============================================================================
/** A network whose root chain holds one template, prepared for stereo blocks. */
struct TemplateSound
{
    // Names the template in the stored tree, so it is expanded while loading rather than inserted
    // afterwards. If it could not be built, node is nullptr, which tests check before using it.
    explicit TemplateSound (const juce::String& templateId)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("template." + templateId, "t") })));
        node = network->findNodeById ("t");
        network->setChannelCount (2);
        network->prepareToPlay (sampleRate, blockSize);
    }

    // Renders in place and needs a buffer with at least two channels. The last block may be
    // shorter: 44100 samples make 86 blocks of 512 and one of 68.
    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
        {
            float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
            BlockData d { channels, nullptr, juce::jmin (blockSize, buffer.getNumSamples() - pos), 0, 2 };
            network->process (d);
        }
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* node = nullptr;
};

// Fills both channels with the same sine, peak 0.5 and phase 0 at sample 0. The phase is worked
// out from the sample index, so no rounding error builds up over long buffers.
juce::AudioBuffer<float> makeSine (double frequency, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / TemplateSound::sampleRate));

    return b;
}

TEST (TemplateSounds, FreqSplitBandsSumBackToTheInputLevelAtEveryFrequency)
{
    for (int bands = TemplateNodeFactory::minBands; bands <= TemplateNodeFactory::maxBands; ++bands)
    {
        for (double frequency : { 40.0, 190.0, 1000.0, 3000.0, 9000.0 })
        {
            // A new rig for each frequency keeps filter state left by one sine out of the next
            // measurement.
            TemplateSound rig ("freq_split" + juce::String (bands));
            ASSERT_NE (rig.node, nullptr);
            ASSERT_EQ (rig.network->getErrorHandler().getNumEntries(), 0);

            constexpr int length = 44100;
            auto buffer = makeSine (frequency, length);
            rig.process (buffer);

            // the allpass-matched bands leave the level and change only the phase
            const auto tail = length / 2;
            // Only the second half is measured, once the filters have settled; even 40 Hz fits 20
            // periods into it. At 9000 Hz the samples repeat after 49, so one lies within 1/98 of
            // a period of the crest and reads above 0.498, inside the tolerance.
            EXPECT_NEAR (buffer.getMagnitude (0, tail, length - tail), 0.5f, 0.005f) << bands << " bands at " << frequency << " Hz";
            EXPECT_NEAR (buffer.getMagnitude (1, tail, length - tail), 0.5f, 0.005f) << bands << " bands at " << frequency << " Hz";
        }
    }
}

TEST (TemplateSounds, DryWetGivesTheDrySignalAtZeroAndTheWetSignalAtOne)
{
    for (double mix : { 0.0, 1.0 })
    {
        TemplateSound rig ("dry_wet");
        ASSERT_NE (rig.node, nullptr);

        // the wet path halves the signal, so that the two paths differ
        rig.network->findNodeById ("dummy")->getParameterFromName ("Value")->setValueSync (0.5);
        rig.node->getParameterFromName ("DryWet")->setValueSync (mix);

        auto buffer = makeSine (440.0, 22050);
        // The copy is needed because processing overwrites buffer.
        const auto input = buffer;
        rig.process (buffer);

        const float wetFactor = 0.5f;
        const float expectedFactor = mix == 0.0 ? 1.0f : wetFactor;

        // The first 11025 samples are left out to give the gains time to reach their values. An
        // input of 0.4 must come out as 0.4 at mix 0 and as 0.2 at mix 1.
        for (int i = 11025; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (0, i), expectedFactor * input.getSample (0, i), 1e-3f) << "mix " << mix << " sample " << i;
    }
}

TEST (TemplateSounds, MidSideGivesBackTheStereoInput)
{
    TemplateSound rig ("mid_side");
    ASSERT_NE (rig.node, nullptr);

    // The fixed seed gives the same noise on each run. The channels are filled one after the other
    // and so differ, which makes a swapped channel or a lost side signal show up.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 2048);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    const auto input = buffer;
    rig.process (buffer);

    // Compares from the first sample on, so the template may add neither latency nor a fade-in.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (c, i), input.getSample (c, i), 1e-5f) << c << " " << i;
}

TEST (TemplateSounds, FeedbackDelayLoopIsTheSameAtEveryBlockSize)
{
    // Has its own processing loop because TemplateSound fixes the block size and offers no choice
    // of poly. The network is prepared for 512 samples whatever the block size, so smaller blocks
    // must work without preparing again.
    auto render = [] (bool poly, int blockSize)
    {
        NodeLibrary::registerFactories();
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("template.feedback_delay", "t") })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> out (2, 9000);
        out.clear();
        // The impulses sit at different positions in the two channels, so an echo in the wrong
        // channel can't pass for the right one.
        out.setSample (0, 0, 1.0f);
        out.setSample (1, 3, 1.0f);

        for (int pos = 0; pos < out.getNumSamples(); pos += blockSize)
        {
            float* channels[2] = { out.getWritePointer (0, pos), out.getWritePointer (1, pos) };
            BlockData d { channels, nullptr, juce::jmin (blockSize, out.getNumSamples() - pos), 0, 2 };
            network->process (d);
        }

        return out;
    };

    for (bool poly : { false, true })
    {
        const auto expected = render (poly, 512);

        // the 100 ms delay, then one round of the loop: the send feeds the receive one chunk later
        const int delay = 4410, loop = delay + 32;
        // At 44100 Hz, 100 ms are 4410 samples and one round of the loop takes 4442. The second
        // echo lands at 8852, or 8855 in channel 1, just inside the 9000 samples rendered, and is
        // scaled by the feedback of 0.4.
        EXPECT_NEAR (expected.getSample (0, delay), 1.0f, 1e-6f);
        EXPECT_NEAR (expected.getSample (0, delay + loop), 0.4f, 1e-6f);
        EXPECT_NEAR (expected.getSample (1, 3 + delay + loop), 0.4f, 1e-6f);

        // None of these sizes is a multiple of 32, so the host's blocks never line up evenly with
        // the chunks of the loop: 100, for one, is three chunks and 4 samples.
        for (int blockSize : { 1, 7, 20, 31, 33, 100, 333 })
        {
            const auto out = render (poly, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-6f)
                        << (poly ? "poly" : "mono") << " block size " << blockSize << " channel " << c << " sample " << i;
        }
    }
}

//==============================================================================
juce::MemoryBlock storeTree (const juce::ValueTree& t)
{
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out (mb, false);
    t.writeToStream (out);
    // The stream reserves more memory than it has written, and flush() trims the block to the true
    // size. It must come before the return, since the stream's destructor runs too late for the
    // returned value.
    out.flush();
    return mb;
}

TEST (TemplateStorage, AStoredNetworkHoldsTheExpandedContainersAndReloadsByteForByte)
{
    NodeLibrary::registerFactories();

    // an old network that still names templates: loading it expands them in place
    auto old = makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("template.freq_split3", "split"), makeNode ("template.softbypass_switch4", "switch"),
        makeNode ("template.dry_wet", "mix"), makeNode ("template.bipolar_mod", "mod"),
        makeNode ("template.feedback_delay", "fb"), makeNode ("template.mid_side", "ms") }));

    nettest::TestNetworkHolder first;
    auto* network = first.getOrCreate (old);
    ASSERT_NE (network, nullptr);

    // Saved as bytes before the later insertion, so this snapshot keeps the state right after
    // loading.
    const auto stored = storeTree (network->getValueTree());
    EXPECT_FALSE (network->getValueTree().toXmlString().contains ("template.")) << network->getValueTree().toXmlString();

    for (auto id : { "split", "switch", "mix", "mod", "fb", "ms" })
        EXPECT_TRUE (network->findNodeById (id) != nullptr && network->findNodeById (id)->getValueTree()[PropertyIds::FactoryPath].toString().startsWith ("container.")) << id;

    // a template inserted later is stored the same way
    auto* later = dynamic_cast<NodeBase*> (network->create ("template.freq_split2", "later").getObject());
    ASSERT_NE (later, nullptr);
    later->setParent (juce::var (network->getRootNode()), -1);
    const auto storedWithLater = storeTree (network->getValueTree());

    // Each snapshot is loaded into a network of its own. Equal bytes mean that loading adds,
    // renames and reorders nothing, so saving again leaves a stored network as it was.
    for (const auto& bytes : { stored, storedWithLater })
    {
        auto reloadedTree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        nettest::TestNetworkHolder second;
        auto* reloaded = second.getOrCreate (reloadedTree);
        ASSERT_NE (reloaded, nullptr);
        EXPECT_EQ (reloaded->getErrorHandler().getNumEntries(), 0);
        EXPECT_TRUE (storeTree (reloaded->getValueTree()) == bytes)
            << "first:\n" << juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()).toXmlString()
            << "\nreloaded:\n" << reloaded->getValueTree().toXmlString();
    }
}

} // namespace
} // namespace lattix
