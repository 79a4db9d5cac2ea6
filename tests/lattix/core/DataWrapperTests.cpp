#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/DataWrapper.h"
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/core/support/TestOpaqueObjects.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_wrapper_tests
{
/** Display properties of their own class, made for the writer that uses the buffer. */
struct OwnProperties  : public orvo::SimpleRingBuffer::PropertyObject
{
    static constexpr int classIndex = 7203;

    explicit OwnProperties (orvo::SimpleRingBuffer::WriterBase* w) : PropertyObject (w) {}
    int getClassIndex() const override      { return classIndex; }
};

/** A display writer with a mothernode part: it keeps what it is handed, names its property
    class only after it became the buffer's writer (so the refresh is the hand-over's job) and
    notes whether its data slot was bound when its own initialise ran.
*/
struct MotherWriter  : public nettest::GainObject,
                       public mothernode,
                       public orvo::SimpleRingBuffer::WriterBase
{
    static juce::Identifier getStaticId()       { return "mother_writer"; }

    void initialise (NodeBase* n)
    {
        initialisedWith = n;
        slotWasBoundAtInitialise = dataProvider != nullptr && dataProvider->getDataSlot()->getDataTree().isValid();
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* o, int index)
    {
        ++numHandOvers;
        lastType = t;
        lastIndex = index;
        lastData = o;

        if (auto* rb = orvo::SimpleRingBuffer::fromComplexData (o))
        {
            rb->setCurrentWriter (this);
            rb->propertyObjectClassIndex = OwnProperties::classIndex;
        }
    }

    NodeBase* initialisedWith = nullptr;
    bool slotWasBoundAtInitialise = true;
    int numHandOvers = 0, lastIndex = -1;
    kurn::ExternalData::DataType lastType = kurn::ExternalData::DataType::numDataTypes;
    orvo::ComplexDataUIBase* lastData = nullptr;
};

/** A plain object without mothernode, taking a runtime source. */
struct RuntimeReader  : public nettest::GainObject
{
    static juce::Identifier getStaticId()       { return "runtime_reader"; }

    void setExternalData (kurn::ExternalData::DataType, orvo::ComplexDataUIBase*, int) {}
    void connectToRuntimeTarget (bool add, const orvo::runtime_target::connection&)    { connected = add; }

    bool connected = false;
};

using WrappedWriter = wrap::data<MotherWriter, data::dynamic::displaybuffer>;
using WrappedReader = wrap::data<RuntimeReader, data::dynamic::table>;
using WrappedGain = wrap::data<nettest::GainObject, data::dynamic::sliderpack>;

struct WrapperNetwork
{
    WrapperNetwork()
    {
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    }

    template <typename T>
    InterpretedNode* add (const juce::String& id)
    {
        auto tree = nettest::makeNode ("test.object", id);
        auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<T> (network, tree));
        network->nodes.add (n);
        dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
        return n;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace data_wrapper_tests

using namespace data_wrapper_tests;

// The provider part comes first, then the object, then its slot, which the wrapper names as its
// data slot; a mothernode object names the wrapper as the provider of its slot. Nothing is
// handed over before the slot is bound.
TEST (DataWrapper, HoldsTheObjectThenItsSlotAndNamesItselfTheProviderOfTheSlot)
{
    WrappedWriter w;
    auto* base = reinterpret_cast<const char*> (&w);
    auto* object = reinterpret_cast<const char*> (&w.getWrappedObject());
    auto* slot = reinterpret_cast<const char*> (w.getDataSlot());

    EXPECT_EQ (static_cast<void*> (static_cast<data::pimpl::provider_base*> (&w)), static_cast<void*> (&w));
    EXPECT_LT (base, object);
    EXPECT_LT (object, slot);
    EXPECT_LE (slot + sizeof (data::dynamic::displaybuffer), base + sizeof (WrappedWriter));

    EXPECT_EQ (w.getWrappedObject().numHandOvers, 0);
    EXPECT_EQ (w.getDataSlot()->getDataType(), kurn::ExternalData::DataType::DisplayBuffer);
    EXPECT_EQ (w.getWrappedObject().dataProvider, static_cast<data::pimpl::provider_base*> (&w));
    EXPECT_EQ (w.getMotherNode(), static_cast<mothernode*> (&w.getWrappedObject()));

    WrappedGain plain;
    EXPECT_EQ (plain.getMotherNode(), nullptr);
    EXPECT_EQ (plain.getDataSlot()->getDataType(), kurn::ExternalData::DataType::SliderPack);
}

// Inside a node: no separate slot holder, the editor works on the mothernode part, and the
// slot is found through the node's one query, from the object and from the mothernode alike.
TEST (DataWrapper, ANodeOfAWrappedObjectFindsTheSlotInsideTheObject)
{
    WrapperNetwork rig;
    auto* n = rig.add<WrappedWriter> ("w");
    ASSERT_NE (n, nullptr);

    auto& opaque = n->getOpaqueNode();
    auto* w = static_cast<WrappedWriter*> (n->getObjectPtr());
    EXPECT_EQ (n->getDataHolder(), nullptr);
    EXPECT_FALSE (opaque.hasComplexData()) << "the wrapper declares no data counts";

    auto* slot = n->getDataSlot (0);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot, w->getDataSlot());
    EXPECT_EQ (n->getDataSlot (1), nullptr);
    EXPECT_EQ (n->getDataSlot (kurn::ExternalData::DataType::DisplayBuffer, 0), slot);
    EXPECT_EQ (n->getDataSlot (kurn::ExternalData::DataType::Table, 0), nullptr);
    EXPECT_EQ (n->getEditedDataSlot(), static_cast<void*> (slot));

    auto* inside = reinterpret_cast<char*> (slot);
    auto* storage = static_cast<char*> (n->getObjectPtr());
    EXPECT_TRUE (inside > storage && inside < storage + opaque.getObjectSize());

    EXPECT_EQ (n->getEditedObjectPtr(), static_cast<void*> (static_cast<mothernode*> (&w->getWrappedObject())));
    ASSERT_NE (opaque.getMotherNode(), nullptr);
    ASSERT_NE (opaque.getMotherNode()->dataProvider, nullptr);
    EXPECT_EQ (opaque.getMotherNode()->dataProvider->getDataSlot(), slot);
}

// The wrapper's initialise is the object's own first, then the slot's binding into the node's
// "ComplexData" tree, after which the slot's object reaches the node object again.
TEST (DataWrapper, InitialiseRunsTheObjectsOwnFirstThenBindsTheSlotIntoTheNodeTree)
{
    WrapperNetwork rig;
    auto* n = rig.add<WrappedWriter> ("w");
    ASSERT_NE (n, nullptr);
    auto& object = static_cast<WrappedWriter*> (n->getObjectPtr())->getWrappedObject();

    EXPECT_EQ (object.initialisedWith, n);
    EXPECT_FALSE (object.slotWasBoundAtInitialise);

    auto entry = n->getValueTree().getChildWithName ("ComplexData").getChildWithName ("DisplayBuffers").getChild (0);
    ASSERT_TRUE (entry.hasType ("DisplayBuffer"));
    EXPECT_EQ ((int) entry["Index"], -1);
    EXPECT_EQ (entry["EmbeddedData"].toString(), "-1");
    EXPECT_EQ (n->getDataSlot (0)->getDataTree(), entry);

    EXPECT_GE (object.numHandOvers, 1) << "handed over when bound";
    EXPECT_EQ (object.lastType, kurn::ExternalData::DataType::DisplayBuffer);
    EXPECT_EQ (object.lastIndex, 0);
    EXPECT_EQ (object.lastData, n->getDataSlot (0)->getInternalData());
    EXPECT_EQ (object.lastData, n->getDataSlot (0)->getCurrentlyUsedData());
}

// A ring buffer handed to the wrapped object gets the property object of the class its new
// writer asks for, although the writer names it only after taking the buffer.
TEST (DataWrapper, AHandedOverRingBufferTakesThePropertiesItsNewWriterAsksFor)
{
    orvo::SimpleRingBuffer::registerPropertyObjectType (OwnProperties::classIndex, [] (orvo::SimpleRingBuffer::WriterBase* w)
    {
        return static_cast<orvo::SimpleRingBuffer::PropertyObject*> (new OwnProperties (w));
    });

    WrappedWriter w;
    orvo::SimpleRingBuffer::Ptr other (new orvo::SimpleRingBuffer());
    w.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, other.get(), 0);

    EXPECT_EQ (w.getWrappedObject().lastData, other.get());
    ASSERT_NE (other->getPropertyObject(), nullptr);
    EXPECT_EQ (other->getPropertyObject()->getClassIndex(), OwnProperties::classIndex);

}

// The runtime-target hook is the wrapped object's, and a wrapped object without one leaves the
// node without a hook.
TEST (DataWrapper, TheRuntimeTargetHookIsTheWrappedObjectsOrNone)
{
    OpaqueNode reader, gain;
    reader.create<WrappedReader>();
    gain.create<WrappedGain>();

    EXPECT_TRUE (reader.hasRuntimeTargetHook());
    EXPECT_FALSE (gain.hasRuntimeTargetHook());

    reader.connectToRuntimeTarget (true, {});
    EXPECT_TRUE (static_cast<WrappedReader*> (reader.getObjectPtr())->getWrappedObject().connected);

    EXPECT_EQ (reader.getDescription(), nettest::GainObject::getDescription());
    EXPECT_EQ (reader.getNumParameters(), 1) << "the wrapped object's parameters";
}

// The poly-list form of a data-wrapped type keeps the wrapper's slot inside it: its node finds
// that slot as the mono form's node finds its own.
TEST (DataWrapper, TheIllegalPolyFormOfAWrappedObjectKeepsItsSlot)
{
    WrapperNetwork rig;
    auto* n = rig.add<wrap::illegal_poly<WrappedWriter>> ("p");
    ASSERT_NE (n, nullptr);

    auto& inner = static_cast<wrap::illegal_poly<WrappedWriter>*> (n->getObjectPtr())->getWrappedObject();
    EXPECT_EQ (n->getDataHolder(), nullptr);
    EXPECT_EQ (n->getDataSlot (0), inner.getDataSlot());
    EXPECT_TRUE (inner.getDataSlot()->getDataTree().isValid()) << "bound by the wrapper's initialise";
}
