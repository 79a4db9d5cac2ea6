/*
 * Tests the three node classes that wrap a compiled object for an interpreted network: the plain
 * node, the modulation node and the cable node. Each is made by its createNode function from a
 * value tree, which builds the object, its parameters and, if the type declares complex data, a
 * data holder with slots. Audio, events and resets then go through the wrapper, which applies
 * bypass, sends modulation or records errors. Later tests follow the editor: a lookup keyed by the
 * factory path is consulted at creation, and makeExtraComponent passes the object, one part of it
 * or its data slot. Lookups and property types must therefore be registered before the nodes are
 * made.
 */
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeEditorOverrides.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/core/support/TestOpaqueObjects.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::GainObject;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;

namespace
{
// The network has one chain with the gain "g1", whose parameter is the target in the modulation
// tests.
struct InterpretedFixture  : public ::testing::Test
{
    InterpretedFixture()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeLinearGain ("g1") })));
    }

    // Makes a wrapper of the given class around a GainObject and puts it into the running network,
    // both in the node list and in the root chain's tree. A NodeType that does not match what
    // createNode returns gives null from the cast.
    template <typename NodeType>
    NodeType* add (const char* id)
    {
        auto tree = makeNode ("test.object", id);
        auto* n = dynamic_cast<NodeType*> (NodeType::template createNode<GainObject> (network, tree));
        // Listed before its tree is added, so the network already has a node for the tree when the
        // root chain sees the new child.
        network->nodes.add (n);
        dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
        return n;
    }

    // The object comes back as a plain address, so this is right only where the GainObject part
    // lies at the start of the object. For the types below that begin with LeadingBase it would be
    // wrong.
    template <typename NodeType>
    static GainObject& objectOf (NodeType* n)       { return *static_cast<GainObject*> (n->getObjectPtr()); }

    Parameter* gain() const                         { return network->findNodeById ("g1")->getParameterFromName ("Gain"); }

    static PrepareSpecs stereoSpecs()               { return { 44100.0, 64, 2 }; }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};

/** Runs one of the calls a network makes into a node on a stereo signal of ones. */
using Call = std::function<void (NodeBase&)>;

struct NamedCall
{
    const char* name;
    Call call;
    bool isAudio;
};

// The entries of a network's calls into a node, so that one rule can be tried on all of them in a
// loop. Block processing has to stay first, because the cable test picks it by index 0.
std::vector<NamedCall> allCalls()
{
    return {
        { "process", [] (NodeBase& n)
          {
              // The signal lives on the stack for the length of the call, so nothing may hold on
              // to these pointers.
              float l[4] = { 1, 1, 1, 1 }, r[4] = { 1, 1, 1, 1 };
              float* ch[2] = { l, r };
              BlockData d { ch, nullptr, 4, 0, 2 };
              n.process (d);
          }, true },
        { "mono frame", [] (NodeBase& n) { float s[1] = { 1 }; FrameSamples f { 1, s }; n.processFrame (f); }, true },
        { "stereo frame", [] (NodeBase& n) { float s[2] = { 1, 1 }; FrameSamples f { 2, s }; n.processFrame (f); }, true },
        { "reset", [] (NodeBase& n) { n.reset(); }, false },
        { "event", [] (NodeBase& n) { orvo::OrvoEvent e; n.handleOrvoEvent (e); }, false },
    };
}
} // namespace

TEST_F (InterpretedFixture, ParametersDescriptionAndFlagsComeFromTheObject)
{
    auto* n = add<InterpretedNode> ("obj");
    ASSERT_EQ (n->getNumParameters(), 1);

    // Set through the node's parameter and read from the object, which shows that the parameter's
    // callback is bound to this instance.
    n->getParameterFromName ("Gain")->setValueSync (0.25);
    EXPECT_FLOAT_EQ (objectOf (n).gain, 0.25f);
    EXPECT_EQ (n->getNodeDescription(), "multiplies by its gain");
    EXPECT_TRUE (n->isProcessingOrvoEvent());
    EXPECT_FALSE (n->isPolyphonic());
}

TEST_F (InterpretedFixture, BypassedNodeStillPreparesAndTakesEventsButLeavesAudioAlone)
{
    auto* n = add<InterpretedNode> ("obj");
    n->setBypassed (true);
    // Preparing goes through although the node is bypassed, and it resets the object once. Without
    // it, switching the bypass off would run an object that was never prepared.
    n->prepare (stereoSpecs());
    EXPECT_EQ (objectOf (n).numPrepares, 1);
    EXPECT_EQ (objectOf (n).numResets, 1);

    float l[4] = { 1, 1, 1, 1 }, r[4] = { 1, 1, 1, 1 };
    float* ch[2] = { l, r };
    BlockData d { ch, nullptr, 4, 0, 2 };
    n->process (d);
    float s[2] = { 1, 1 };
    FrameSamples f { 2, s };
    n->processFrame (f);
    float mono = 1.0f, left = 1.0f, right = 1.0f;
    n->processMonoFrame (mono);
    n->processStereoFrame (left, right);
    // A reset from outside is held back during bypass, so the count stays at the 1 that preparing
    // left.
    n->reset();

    EXPECT_EQ (l[0], 1.0f);
    EXPECT_EQ (s[1], 1.0f);
    EXPECT_EQ (mono, 1.0f);
    EXPECT_EQ (right, 1.0f);
    EXPECT_EQ (objectOf (n).numResets, 1);

    orvo::OrvoEvent e;
    n->handleOrvoEvent (e);
    EXPECT_EQ (objectOf (n).numEvents, 1);

    // Takes effect on the next block with no new prepare: the object's gain of 0.5 turns the ones
    // into 0.5.
    n->setBypassed (false);
    n->process (d);
    EXPECT_FLOAT_EQ (l[0], 0.5f);
}

TEST_F (InterpretedFixture, ThreeChannelFrameIsNotProcessed)
{
    auto* plain = add<InterpretedNode> ("plain");
    auto* mod = add<InterpretedModNode> ("mod");

    for (NodeBase* n : { (NodeBase*) plain, (NodeBase*) mod })
    {
        // A frame of three channels is neither mono nor stereo. It is left as it is, not cut down
        // to the first two channels, and the frame counters confirm that the object was not
        // called.
        float s[3] = { 1, 1, 1 };
        FrameSamples f { 3, s };
        n->processFrame (f);
        EXPECT_EQ (s[0], 1.0f);
        EXPECT_EQ (s[2], 1.0f);
    }

    EXPECT_EQ (objectOf (plain).numFrames, 0);
    EXPECT_EQ (objectOf (mod).numFrames, 0);
}

TEST_F (InterpretedFixture, ModNodeSendsAReportedValueToItsTargetsAfterEveryCall)
{
    auto* n = add<InterpretedModNode> ("mod");
    n->addModulationConnection ({}, gain());
    // Prepared before the first value is reported, so that what the targets receive comes from the
    // calls in the loop.
    n->prepare (stereoSpecs());

    // Each call reports a different value, so a target left over from the call before is noticed.
    // The gain maps 0 to 1 linearly onto -100 to 0: the values 0.1, 0.25, 0.4, 0.55 and 0.7 must
    // arrive as -90, -75, -60, -45 and -30.
    double value = 0.1;

    for (auto& c : allCalls())
    {
        objectOf (n).sendModulation (value);
        c.call (*n);
        EXPECT_NEAR (gain()->getValue(), -100.0 + 100.0 * value, 1e-9) << c.name;
        value += 0.15;
    }
}

TEST_F (InterpretedFixture, ModNodeWithoutANewValueLeavesItsTargetsUnchanged)
{
    auto* n = add<InterpretedModNode> ("mod");
    n->addModulationConnection ({}, gain());
    n->prepare (stereoSpecs());
    // Set by hand, outside any modulation. A node that sent its last or its initial value after
    // every call would overwrite the -12.
    gain()->setValueAsync (-12.0);

    for (auto& c : allCalls())
    {
        c.call (*n);
        EXPECT_NEAR (gain()->getValue(), -12.0, 1e-9) << c.name;
    }
}

TEST_F (InterpretedFixture, BypassedModNodeStillPassesEventsAndTheirModulation)
{
    auto* n = add<InterpretedModNode> ("mod");
    n->addModulationConnection ({}, gain());
    n->prepare (stereoSpecs());
    n->setBypassed (true);

    for (auto& c : allCalls())
    {
        // Put back in each round, so that every call is judged on its own and not by what the
        // event call sent.
        gain()->setValueAsync (-12.0);
        objectOf (n).sendModulation (0.5);
        c.call (*n);
        // Only events reach a bypassed object, so only there is 0.5 picked up and sent, as -100 +
        // 50 = -50.
        const bool reaches = std::string (c.name) == "event";
        EXPECT_NEAR (gain()->getValue(), reaches ? -50.0 : -12.0, 1e-9) << c.name;
        // The calls held back by the bypass never collect the value. It is withdrawn here so that
        // it does not wait into the next round.
        objectOf (n).pending = false;
    }
}

TEST_F (InterpretedFixture, PrepareErrorIsRecordedAndClearedByTheNextSuccessfulPrepare)
{
    auto* plain = add<InterpretedNode> ("plain");
    auto* mod = add<InterpretedModNode> ("mod");

    for (NodeBase* n : { (NodeBase*) plain, (NodeBase*) mod })
    {
        // The object accepts two channels, so four make preparing fail. The failure does not come
        // out as an exception: the node reports it to the network's error handler under its own
        // name.
        n->prepare ({ 44100.0, 64, 4 });
        EXPECT_EQ (network->getErrorHandler().getErrorForNode (n).code, (uint32_t) Error::ChannelMismatch) << n->getId();

        // A good prepare must also remove the old entry, or the node would go on being shown as
        // faulty.
        n->prepare (stereoSpecs());
        EXPECT_EQ (network->getErrorHandler().getErrorForNode (n).code, (uint32_t) Error::OK) << n->getId();
    }
}

TEST_F (InterpretedFixture, DeclaredComplexDataGetsOneSlotPerObjectGroupedByType)
{
    using DataType = kurn::ExternalData::DataType;
    // Kept in a variable because creating the node writes the slots into this tree, which the end
    // of the test looks into.
    auto tree = makeNode ("test.object", "data");
    auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, tree));
    network->nodes.add (n);
    auto* holderOfData = n->getDataHolder();
    ASSERT_NE (holderOfData, nullptr);

    // Two tables and one audio file give three slots, with the tables first. The audio file with
    // index 0 in its type therefore sits at position 2.
    ASSERT_EQ (holderOfData->getNumSlots(), 3);
    EXPECT_EQ (holderOfData->getNumDataObjects (DataType::Table), 2);
    EXPECT_EQ (holderOfData->getNumDataObjects (DataType::AudioFile), 1);
    EXPECT_EQ (holderOfData->getNumDataObjects (DataType::SliderPack), 0);

    struct Case { DataType type; int index; int position; };

    // An index past the last object of its type gives -1, even where the position after it belongs
    // to another type: table 2 must not lead to the audio file's slot.
    for (auto c : { Case { DataType::Table, 0, 0 }, Case { DataType::Table, 1, 1 }, Case { DataType::AudioFile, 0, 2 },
                    Case { DataType::Table, 2, -1 }, Case { DataType::AudioFile, 1, -1 }, Case { DataType::SliderPack, 0, -1 } })
        EXPECT_EQ (holderOfData->getSlotPosition (c.type, c.index), c.position) << (int) c.type << " " << c.index;

    // The typed getters and the slots are two ways to the same object. Both sides are compared as
    // the common base, since the concrete pointers may differ in address.
    EXPECT_EQ (static_cast<orvo::ComplexDataUIBase*> (holderOfData->getAudioFile (0)), holderOfData->getSlot (2)->getInternalData());
    EXPECT_EQ (static_cast<orvo::ComplexDataUIBase*> (holderOfData->getTable (1)), holderOfData->getSlot (1)->getInternalData());
    EXPECT_EQ (holderOfData->getTable (2), nullptr);

    // every slot handed its embedded object to the node object, with its index within its type
    auto& received = static_cast<nettest::DataObject*> (n->getObjectPtr())->received;
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[1].type, DataType::Table);
    EXPECT_EQ (received[1].index, 1);
    EXPECT_EQ (received[2].type, DataType::AudioFile);
    EXPECT_EQ (received[2].object, holderOfData->getSlot (2)->getInternalData());

    // The tree groups the data by type in the same way, with one child for each object.
    auto tables = tree.getChildWithName ("ComplexData").getChildWithName ("Tables");
    EXPECT_EQ (tables.getNumChildren(), 2);
    EXPECT_EQ (tree.getChildWithName ("ComplexData").getChildWithName ("AudioFiles").getNumChildren(), 1);
}

TEST_F (InterpretedFixture, ObjectWithoutComplexDataGetsNoDataHolder)
{
    EXPECT_EQ (add<InterpretedNode> ("obj")->getDataHolder(), nullptr);
    EXPECT_EQ (add<InterpretedModNode> ("mod")->getDataHolder(), nullptr);
}

TEST_F (InterpretedFixture, CableNodeDrivesItsTargetsThroughTheObjectsOwnOutput)
{
    auto tree = makeNode ("test.object", "cable");
    // The last argument tells the node how to find the output inside the object, so the node
    // drives its targets through the object's own holder and not through one it makes.
    auto* n = dynamic_cast<InterpretedCableNode*> (InterpretedCableNode::createNode<nettest::CableObject> (network, tree, &nettest::CableObject::getOutput));
    network->nodes.add (n);
    dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
    auto& object = *static_cast<nettest::CableObject*> (n->getObjectPtr());

    n->addModulationConnection ({}, gain());
    n->prepare (stereoSpecs());
    EXPECT_EQ (n->getParameterHolder(), object.output.get());

    // no bypass: the object runs anyway
    n->setBypassed (true);
    n->getParameterFromName ("Gain")->setValueSync (0.25);
    allCalls()[0].call (*n);
    EXPECT_NEAR (gain()->getValue(), -75.0, 1e-9);

    // any channel count reaches the mono entry point
    float s[3] = { 1, 1, 1 };
    FrameSamples f { 3, s };
    // The plain and the modulation node leave such a frame alone, whereas here it counts as one
    // call of the object.
    n->processFrame (f);
    EXPECT_EQ (object.numFrames, 1);

    // Taken as a base because preparing may already have reset the object. The node's own reset
    // does not reach it.
    const auto resetsBefore = object.numResets;
    n->reset();
    EXPECT_EQ (object.numResets, resetsBefore);
}

TEST_F (InterpretedFixture, CableNodeWithoutAnAccessorHasNoOutput)
{
    // Without the accessor the node cannot know about the object's output, so it has no holder,
    // although the object type does have one.
    auto* n = InterpretedCableNode::createNode<nettest::CableObject> (network, makeNode ("test.object", "cable"));
    network->nodes.add (n);
    EXPECT_EQ (dynamic_cast<InterpretedCableNode*> (n)->getParameterHolder(), nullptr);
}

TEST_F (InterpretedFixture, StoredNodeRestoresTheSameTreeAndValues)
{
    auto tree = makeNode ("test.object", "data");
    auto* first = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, tree));
    network->nodes.add (first);
    first->getParameterFromName ("Gain")->setValueSync (0.3);

    // Copied after the value was set, so the copy holds the gain as well as the slots. A node made
    // from it must find everything there: a parameter or slot added a second time would make the
    // trees differ.
    auto stored = tree.createCopy();
    auto* second = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, stored));
    network->nodes.add (second);

    EXPECT_TRUE (stored.isEquivalentTo (tree)) << stored.toXmlString() << "\n" << tree.toXmlString();
    EXPECT_FLOAT_EQ (objectOf (second).gain, 0.3f);
    EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (second).isEmpty());
}

namespace
{
/** Counts the initialise calls it gets, and notes whether one came after a prepare. */
struct InitialiseCounter  : public GainObject
{
    // The flag stays set once it has been raised, so a later call in the right order cannot hide
    // an earlier one in the wrong order.
    void initialise (NodeBase* n)           { ++numInitialised; host = n; initialisedAfterPrepare = initialisedAfterPrepare || prepared; }
    // Passes the call on after noting it, so the object is still prepared the way a GainObject is.
    void prepare (PrepareSpecs s)           { prepared = true; GainObject::prepare (s); }

    int numInitialised = 0;
    NodeBase* host = nullptr;
    bool prepared = false, initialisedAfterPrepare = false;
};
}

TEST_F (InterpretedFixture, EveryWrapperInitialisesItsObjectOnceWithItselfBeforeAnyPrepare)
{
    // Generic, so that each wrapper class is checked with its own type. A failed assertion leaves
    // only this function, and the wrappers after it are still checked.
    const auto check = [this] (auto* n)
    {
        ASSERT_NE (n, nullptr);
        auto& o = *static_cast<InitialiseCounter*> (n->getObjectPtr());
        // Prepared by hand, so that an initialise call put off until preparing would be caught by
        // the flag.
        n->prepare (stereoSpecs());
        EXPECT_EQ (o.numInitialised, 1);
        // Compared as the base, which is the type the object was given.
        EXPECT_EQ (o.host, static_cast<NodeBase*> (n));
        EXPECT_FALSE (o.initialisedAfterPrepare);
        network->nodes.add (n);
    };

    check (dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<InitialiseCounter> (network, makeNode ("test.object", "a"))));
    check (dynamic_cast<InterpretedModNode*> (InterpretedModNode::createNode<InitialiseCounter> (network, makeNode ("test.object", "b"))));
    check (dynamic_cast<InterpretedCableNode*> (InterpretedCableNode::createNode<InitialiseCounter> (network, makeNode ("test.object", "c"))));
}

namespace
{
/** The editor registry for the tests: "test.object_editor" works on the node object,
    "test.slot_editor" on the node's first data slot; each editor notes the address it got.
*/
struct EditorRegistry
{
    // Installs the lookup for the life of this object. It has to exist before the nodes do,
    // because they take their editor when they are made, and the destructor removes it so that
    // other tests start without editors.
    EditorRegistry()    { WrapperNode::setEditorLookup (&lookup); }
    ~EditorRegistry()   { WrapperNode::setEditorLookup (nullptr); }

    // A function-level static, since the creator is a plain function pointer and has no object to
    // store the address in.
    static void*& lastAddress()                     { static void* a = nullptr; return a; }

    static juce::Component* create (void* address, orvo::PooledUIUpdater*)
    {
        lastAddress() = address;
        // The caller owns the component; the tests hold it in a unique_ptr.
        return new juce::Component();
    }

    static WrapperNode::EditorEntry lookup (const juce::String& path, bool)
    {
        if (path == "test.object_editor")
            return { &create, WrapperNode::EditorTarget::object };

        if (path == "test.slot_editor")
            return { &create, WrapperNode::EditorTarget::dataSlot };

        // An empty entry means that the path has no editor.
        return {};
    }
};
}

// A node takes the editor registered for its factory path when it is made; its editor gets
// the node object, or the node's data slot when that is what the editor works on, and a path
// without an editor gives no component.
TEST_F (InterpretedFixture, ANodesEditorComesFromItsPathAndGetsTheObjectOrTheDataSlot)
{
    EditorRegistry registry;

    struct Case { const char* path; bool hasEditor; bool onSlot; };

    for (auto c : { Case { "test.object_editor", true, false }, Case { "test.slot_editor", true, true },
                    Case { "test.no_editor", false, false } })
    {
        SCOPED_TRACE (c.path);
        // Cleared in each round, so an address left by the previous editor cannot satisfy the
        // check.
        EditorRegistry::lastAddress() = nullptr;

        auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, makeNode (c.path, "e")));
        network->nodes.add (n);
        ASSERT_NE (n, nullptr);
        // All three cases have a data slot, so what the editor gets depends on its target alone
        // and not on whether data is there.
        ASSERT_NE (n->getDataHolder(), nullptr);

        std::unique_ptr<juce::Component> editor (n->makeExtraComponent());
        EXPECT_EQ (editor != nullptr, c.hasEditor);

        if (c.hasEditor)
        {
            // The same kind of object leads to two different addresses: the first slot for a slot
            // editor, the object for the other.
            EXPECT_EQ (EditorRegistry::lastAddress(), c.onSlot ? static_cast<void*> (n->getDataHolder()->getSlot (0)) : n->getObjectPtr());
        }
    }

    // the modulation and cable nodes take theirs alike
    auto* mod = dynamic_cast<InterpretedModNode*> (InterpretedModNode::createNode<GainObject> (network, makeNode ("test.object_editor", "m")));
    auto* cable = dynamic_cast<InterpretedCableNode*> (InterpretedCableNode::createNode<nettest::CableObject> (network, makeNode ("test.object_editor", "c")));
    network->nodes.add (mod);
    network->nodes.add (cable);

    for (WrapperNode* w : { static_cast<WrapperNode*> (mod), static_cast<WrapperNode*> (cable) })
    {
        std::unique_ptr<juce::Component> editor (w->makeExtraComponent());
        EXPECT_NE (editor, nullptr);
        EXPECT_EQ (EditorRegistry::lastAddress(), w->getObjectPtr());
    }

    // a slot editor on a node without data has nothing to work on
    auto* plain = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<GainObject> (network, makeNode ("test.slot_editor", "p")));
    network->nodes.add (plain);
    // The path does have an editor registered, but its target is missing, so no component is made
    // and the editor is not handed a null address.
    EXPECT_EQ (std::unique_ptr<juce::Component> (plain->makeExtraComponent()), nullptr);
}

namespace
{
/** A polymorphic first base, so that the mothernode part below sits away from the object's start. */
struct LeadingBase
{
    // The virtual destructor gives this base a size and a vtable, which pushes the parts after it
    // away from the object's address.
    virtual ~LeadingBase() = default;
    int leading = 0;
};

/** A data object whose editor works on its mothernode part. */
struct MotherDataObject  : public LeadingBase,
                           public nettest::DataObject,
                           public mothernode
{
};

/** A mothernode without data. */
struct MotherGainObject  : public LeadingBase,
                           public GainObject,
                           public mothernode
{
};
}

// An object with a mothernode part gives its editor that part, and the part's dataProvider
// hands out the node's first data slot; every node class does it alike.
TEST_F (InterpretedFixture, AMothernodeReachesTheNodesDataSlotThroughItsProvider)
{
    EditorRegistry registry;

    // Hands the node to the network and returns it as the common wrapper type, so that the three
    // classes fit into one list.
    auto keep = [this] (NodeBase* n) { network->nodes.add (n); return dynamic_cast<WrapperNode*> (n); };

    auto* audio = keep (InterpretedNode::createNode<MotherDataObject> (network, makeNode ("test.object_editor", "a")));
    auto* mod = keep (InterpretedModNode::createNode<MotherDataObject> (network, makeNode ("test.object_editor", "m")));
    auto* cable = keep (InterpretedCableNode::createNode<MotherDataObject> (network, makeNode ("test.object_editor", "c")));

    for (auto* w : { audio, mod, cable })
    {
        ASSERT_NE (w, nullptr);
        // The cast back from the plain address has to name the full type first. Only the step from
        // there to mothernode moves the pointer to that part.
        auto* object = static_cast<MotherDataObject*> (w->getObjectPtr());
        auto* mother = static_cast<mothernode*> (object);
        // Makes sure the two addresses really differ. If they were equal, the editor check below
        // would also pass for a node that hands over the object's address unchanged.
        ASSERT_NE (static_cast<void*> (mother), static_cast<void*> (object));

        EditorRegistry::lastAddress() = nullptr;
        std::unique_ptr<juce::Component> editor (w->makeExtraComponent());
        EXPECT_EQ (EditorRegistry::lastAddress(), static_cast<void*> (mother));

        ASSERT_NE (mother->dataProvider, nullptr);
        auto* slot = mother->dataProvider->getDataSlot();
        ASSERT_NE (slot, nullptr);
        // The provider and the node must agree on the slot, or the editor would show data that the
        // object does not use.
        EXPECT_EQ (slot, w->getEditedDataSlot());

        // the slot is the one that hands the object its first table
        ASSERT_FALSE (object->received.empty());
        EXPECT_EQ (object->received.front().object, slot->getCurrentlyUsedData());
    }

    // a mothernode without data has no provider; an object without one gets its editor itself
    auto* plainMother = keep (InterpretedNode::createNode<MotherGainObject> (network, makeNode ("test.object_editor", "pm")));
    // With no data there is no slot to hand out, and a null provider lets an editor tell this case
    // before it asks for one.
    EXPECT_EQ (static_cast<mothernode*> (static_cast<MotherGainObject*> (plainMother->getObjectPtr()))->dataProvider, nullptr);

    auto* plain = keep (InterpretedNode::createNode<GainObject> (network, makeNode ("test.object_editor", "p")));
    std::unique_ptr<juce::Component> editor (plain->makeExtraComponent());
    EXPECT_EQ (EditorRegistry::lastAddress(), plain->getObjectPtr());
}

namespace
{
/** Display properties of their own class, made for the writer that uses the buffer. */
struct WriterProperties  : public orvo::SimpleRingBuffer::PropertyObject
{
    // Ties the writer's request to the registered creator: the buffer stores this number and the
    // properties are made by the creator registered under it.
    static constexpr int classIndex = 7101;

    explicit WriterProperties (orvo::SimpleRingBuffer::WriterBase* w) : PropertyObject (w) {}
    int getClassIndex() const override      { return classIndex; }
    orvo::SimpleRingBuffer::WriterBase* writer() const noexcept    { return getWriter(); }
};

/** Writes into a display buffer: on hand-over it names its property class and becomes the
    buffer's writer, and leaves the refresh to whoever handed the buffer over.
*/
struct DisplayWriterObject  : public GainObject,
                              public orvo::SimpleRingBuffer::WriterBase
{
    // Declaring one display buffer is what gives the node a data holder with a slot for it.
    static constexpr int numDisplayBuffers = 1;

    void setExternalData (kurn::ExternalData::DataType, orvo::ComplexDataUIBase* o, int)
    {
        // Null for complex data that is not a ring buffer, which is then ignored.
        if (auto* rb = orvo::SimpleRingBuffer::fromComplexData (o))
        {
            // The class is named before the writer is set, so a buffer that already has its writer
            // also knows which properties to make. Nothing is installed here yet.
            rb->propertyObjectClassIndex = WriterProperties::classIndex;
            rb->setCurrentWriter (this);
        }
    }
};
}

// Handing a display buffer to a node object installs the property object of the class the
// object asks for, made for the object as the buffer's writer; a buffer handed over again
// (the slot switching to another object) gets it as well.
TEST_F (InterpretedFixture, AHandedOverDisplayBufferGetsThePropertiesOfItsNewWriter)
{
    // Registered before the node is made, because creating the node already hands over the slot's
    // own buffer, and its properties are made at that point.
    orvo::SimpleRingBuffer::registerPropertyObjectType (WriterProperties::classIndex, [] (orvo::SimpleRingBuffer::WriterBase* w)
    {
        return static_cast<orvo::SimpleRingBuffer::PropertyObject*> (new WriterProperties (w));
    });

    auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<DisplayWriterObject> (network, makeNode ("test.object", "d")));
    network->nodes.add (n);
    ASSERT_NE (n, nullptr);
    ASSERT_NE (n->getDataHolder(), nullptr);

    // Goes through the full type, as the writer part is the second base and need not lie at the
    // object's address.
    auto* writer = static_cast<orvo::SimpleRingBuffer::WriterBase*> (static_cast<DisplayWriterObject*> (n->getObjectPtr()));

    // Asks for both the right class and the right writer: properties of this class made for
    // another writer would not count.
    auto installedFor = [&] (orvo::SimpleRingBuffer* rb)
    {
        auto* p = dynamic_cast<WriterProperties*> (rb->getPropertyObject().get());
        return p != nullptr && p->writer() == writer;
    };

    auto* slotBuffer = n->getDataHolder()->getDisplayBuffer (0);
    ASSERT_NE (slotBuffer, nullptr);
    EXPECT_TRUE (installedFor (slotBuffer));

    // A buffer the slot has not seen. It starts without this writer, so finding the properties in
    // it shows that the hand-over installs them each time and not only at creation.
    orvo::SimpleRingBuffer::Ptr other (new orvo::SimpleRingBuffer());
    n->getDataHolder()->setExternalData (kurn::ExternalData::DataType::DisplayBuffer, other.get(), 0);
    EXPECT_TRUE (installedFor (other.get()));
}

// The creator turns a slot editor into the slot's distance from the object address, which
// makeExtraComponent adds to that address; an object editor keeps 0, as a new node has.
TEST_F (InterpretedFixture, TheEditorDataOffsetLeadsFromTheObjectAddressToTheSlotOfASlotEditor)
{
    EditorRegistry registry;

    {
        // Built by the constructor alone, without the creator. The offset is still 0 although the
        // path has a slot editor, because the creator is what works it out.
        InterpretedNode fresh (network, makeNode ("test.slot_editor", "fresh"));
        EXPECT_EQ (fresh.editorDataOffset, 0);
    }

    auto* onSlot = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, makeNode ("test.slot_editor", "s")));
    auto* onObject = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, makeNode ("test.object_editor", "o")));
    network->nodes.add (onSlot);
    network->nodes.add (onObject);

    // Turned into a char pointer so that the difference is counted in bytes. With the object at
    // address 1000 and the slot at 1400 the offset is 400, and adding it to the object's address
    // gives the slot back.
    auto* slot = static_cast<char*> (static_cast<void*> (onSlot->getDataHolder()->getSlot (0)));
    EXPECT_EQ (onSlot->editorDataOffset, slot - static_cast<char*> (onSlot->getEditedObjectPtr()));
    // Rules out that the comparison above holds only because both sides are 0.
    EXPECT_NE (onSlot->editorDataOffset, 0);
    EXPECT_EQ (onObject->editorDataOffset, 0);

    std::unique_ptr<juce::Component> editor (onSlot->makeExtraComponent());
    EXPECT_EQ (EditorRegistry::lastAddress(), static_cast<void*> (slot));
}

namespace
{
/** Fills the shared editor overrides with one entry while it lives. */
struct ScopedEditorOverride
{
    // Sets the function that fills the overrides and takes it away again at the end, so the entry
    // does not reach other tests.
    ScopedEditorOverride()      { NodeEditorOverrides::setEntryFiller (&fill); }
    ~ScopedEditorOverride()     { NodeEditorOverrides::setEntryFiller (nullptr); }

    // Outlives the object, so a test that counts has to set it to 0 first.
    static int& numMade()       { static int n = 0; return n; }

    static void fill (NodeEditorOverrides::Entries& entries)
    {
        entries["test.object_editor"] = [] (void*, orvo::PooledUIUpdater*) -> juce::Component*
        {
            ++numMade();
            return new juce::Component();
        };
    }
};
}

// Only the plain-node creators ask the overrides: a hit replaces the plain node's own editor,
// the modulation and cable nodes of the same path keep theirs, and the path is matched whole
// and with its case.
TEST_F (InterpretedFixture, AnEditorOverrideReplacesThePlainNodesEditorOnly)
{
    EditorRegistry registry;
    // Set up together with a normal editor for the same path, so that both compete for the plain
    // node. Both must be in place before the nodes are made.
    ScopedEditorOverride overrideEntry;
    ScopedEditorOverride::numMade() = 0;

    auto keep = [this] (NodeBase* n) { network->nodes.add (n); return dynamic_cast<WrapperNode*> (n); };

    auto* plain = keep (InterpretedNode::createNode<GainObject> (network, makeNode ("test.object_editor", "p")));
    auto* mod = keep (InterpretedModNode::createNode<GainObject> (network, makeNode ("test.object_editor", "m")));
    auto* cable = keep (InterpretedCableNode::createNode<nettest::CableObject> (network, makeNode ("test.object_editor", "c")));

    // Still null after the plain node has made its component, which shows that the override took
    // the place of the registered editor and did not come on top of it.
    EditorRegistry::lastAddress() = nullptr;
    EXPECT_NE (std::unique_ptr<juce::Component> (plain->makeExtraComponent()), nullptr);
    EXPECT_EQ (ScopedEditorOverride::numMade(), 1);
    EXPECT_EQ (EditorRegistry::lastAddress(), nullptr) << "the type's own editor was made";

    for (auto* w : { mod, cable })
    {
        EXPECT_NE (std::unique_ptr<juce::Component> (w->makeExtraComponent()), nullptr);
        // The registered editor was used for these two, with the object's address as usual, and
        // the count of overrides stays at 1.
        EXPECT_EQ (EditorRegistry::lastAddress(), w->getObjectPtr());
    }

    EXPECT_EQ (ScopedEditorOverride::numMade(), 1);

    juce::SharedResourcePointer<NodeEditorOverrides> overrides;
    // Only the exact path finds the entry. A path in other letter case and one that is merely its
    // beginning both give an empty function.
    EXPECT_TRUE ((bool) overrides->getEditorFactory (makeNode ("test.object_editor", "x")));
    EXPECT_FALSE ((bool) overrides->getEditorFactory (makeNode ("Test.Object_Editor", "x")));
    EXPECT_FALSE ((bool) overrides->getEditorFactory (makeNode ("test.object", "x")));
}

// The bypass wrapper passes its object's parameter descriptions on (the plain wrapper part
// gives none) and initialises the object against the node it is handed; it starts unbypassed.
TEST_F (InterpretedFixture, TheBypassWrapperPassesTheDescriptionsAndInitialisesItsObject)
{
    auto* host = add<InterpretedNode> ("host");

    bypass::simple<OpaqueNode> wrapper;
    EXPECT_FALSE (wrapper.isBypassed());
    // The wrapper starts with an empty opaque node, and the object put in here is the one that all
    // calls below have to reach.
    wrapper.getWrappedObject().create<InitialiseCounter>();

    parameter::data::List fromWrapper, fromPlainPart;
    wrapper.createParameters (fromWrapper);
    // Naming the base class calls its version directly. It adds nothing to the list, so the
    // descriptions in the other list come from the bypass wrapper.
    wrapper.SingleWrapper<OpaqueNode>::createParameters (fromPlainPart);
    EXPECT_EQ (fromWrapper.size(), wrapper.getWrappedObject().createParameters().size());
    EXPECT_GT (fromWrapper.size(), 0);
    EXPECT_EQ (fromPlainPart.size(), 0);

    // Initialised through the plain part, which must still lead to the object. The count of 1 also
    // shows that creating the object did not initialise it already.
    SingleWrapper<OpaqueNode>& plainPart = wrapper;
    plainPart.initialise (host);
    auto& counter = *static_cast<InitialiseCounter*> (wrapper.getWrappedObject().getObjectPtr());
    EXPECT_EQ (counter.numInitialised, 1);
    EXPECT_EQ (counter.host, static_cast<NodeBase*> (host));
}
