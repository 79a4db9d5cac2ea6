/*
 * Checks the wrapper that takes the place of a monophonic node type inside a polyphonic network.
 * It lets everything descriptive through to the wrapped object, such as parameters, modulation
 * properties, data slots and the hosting node, but it throws on prepare and drops audio. The
 * helper types record what reaches them, and the tests read these records through the wrapper's
 * object member, mostly after going through an opaque node as a network would.
 */
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/OpaqueNode.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

#include <gtest/gtest.h>

namespace lattix
{
namespace
{
/** A mono type with one parameter that counts what reaches it. */
struct CountingMono
{
    // Not polyphonic, yet taking events: the second flag is true here so that the wrapper's own
    // false can be told apart from a value passed on.
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static juce::Identifier getStaticId()               { return "counting"; }
    static juce::String getDescription()                { return "counts"; }

    void prepare (PrepareSpecs)                         { ++numPrepares; }
    void reset() noexcept                               {}
    void process (BlockData&) noexcept                  { ++numBlocks; }
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (parameter::data::List& l)
    {
        parameter::data p ("Amount", ParameterRange (0.0, 1.0), 0.25);
        // The callback is bound to this object, so the object has to stay where it is as long as
        // the list is in use.
        p.callback = parameter::ParameterCallback::forMember<CountingMono, &CountingMono::setAmount> (this);
        l.add (p);
    }

    void setAmount (double v) noexcept                  { amount = v; }

    // Amount starts at 0 although the parameter's default is 0.25; it changes only when the
    // callback is called.
    int numPrepares = 0, numBlocks = 0;
    double amount = 0.0;
};

/** A two-channel type built the way a compiled network is: it loads modulation properties,
    describes its parameters and takes the hosting node.
*/
struct DescribedNetwork  : public CountingMono
{
    static constexpr int numChannels = 2;

    void loadParameterProperties (modulation::ParameterProperties& p)
    {
        // The first value is the parameter index and the second its mode, which the test reads
        // back for index 0.
        p.initFromList ({ { 0, modulation::ParameterProperties::Gain, 3, 0 } });
    }

    void describeParameters (parameter::data::List& l)
    {
        // Named differently from the base's "Amount", so a test can see which of the two parameter
        // functions was asked.
        parameter::data p ("Depth", ParameterRange (0.0, 10.0), 5.0);
        p.callback = parameter::ParameterCallback::forMember<CountingMono, &CountingMono::setAmount> (this);
        l.add (p);
    }

    void initialise (NodeBase* n)                       { hostingNode = n; }

    NodeBase* hostingNode = nullptr;
};
}

TEST (IllegalPolyNode, KeepsTheParametersButRefusesToBePreparedOrToProcess)
{
    OpaqueNode node;
    node.create<wrap::illegal_poly<CountingMono>>();
    // The opaque node holds the wrapper, and the wrapped instance is the wrapper's object member;
    // casting the pointer straight to the wrapped type would skip that step.
    auto& wrapped = static_cast<wrap::illegal_poly<CountingMono>*> (node.getObjectPtr())->object;

    EXPECT_EQ (node.getDescription(), "(not available in a poly network)");
    EXPECT_FALSE (node.isPolyphonic());
    EXPECT_FALSE (node.isProcessingOrvoEvent());

    auto parameters = node.createParameters();
    ASSERT_EQ (parameters.size(), 1);
    EXPECT_EQ (parameters[0].id, "Amount");
    parameters[0].callback.call (0.75);
    EXPECT_EQ (wrapped.amount, 0.75) << "the parameter still reaches the wrapped object";

    try
    {
        // Has to leave by an exception. FAIL ends the test if it does not, and an exception of
        // another type is not caught here and fails the test as well.
        node.prepare ({ 44100.0, 512, 2, nullptr });
        FAIL() << "preparing succeeded";
    }
    catch (Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) Error::IllegalPolyphony);
        EXPECT_EQ (Error::getErrorMessage (e), "Can't use this node in a polyphonic network");
    }

    float l[4] {}, r[4] {};
    float* channels[2] = { l, r };
    BlockData d { channels, nullptr, 4, 0, 2 };
    // Unlike preparing, processing must return quietly. Both counters at 0 show that neither call
    // got as far as the wrapped object.
    node.process (d);
    EXPECT_EQ (wrapped.numPrepares, 0);
    EXPECT_EQ (wrapped.numBlocks, 0);
}

TEST (IllegalPolyNode, AWrappedNetworkKeepsItsDescriptionsModulationPropertiesAndHostingNode)
{
    OpaqueNode node;
    node.create<wrap::illegal_poly<DescribedNetwork>>();
    auto& wrapped = static_cast<wrap::illegal_poly<DescribedNetwork>*> (node.getObjectPtr())->object;

    const auto parameters = node.createParameters();
    ASSERT_EQ (parameters.size(), 1);
    EXPECT_EQ (parameters[0].id, "Depth") << "the network's own descriptions, not a created list";

    const auto& properties = node.getParameterProperties();
    EXPECT_EQ (properties.getMode (0), (int) modulation::ParameterProperties::Gain);
    EXPECT_TRUE (properties.isSlotUsed (0));

    // only the address is handed on: the wrapped object must see the same one
    auto* host = reinterpret_cast<NodeBase*> (&node);
    node.initialise (host);
    EXPECT_EQ (wrapped.hostingNode, host);
}

TEST (IllegalPolyNode, TakesAnyChannelCountWhereTheHolderHeldATwoChannelNode)
{
    OpaqueNode node;
    node.create<DescribedNetwork>();
    ASSERT_EQ (node.numChannels, 2);

    // Replaces the object the node held. The channel count must be taken anew from the wrapper: -1
    // means any count, and a leftover 2 would tie the wrapper to stereo.
    node.create<wrap::illegal_poly<DescribedNetwork>>();
    EXPECT_EQ (node.numChannels, -1);
}

/** A mono type that takes one slider pack. */
struct DataMono  : public CountingMono
{
    static constexpr int numSliderPacks = 1;

    void setExternalData (data::DataType t, orvo::ComplexDataUIBase* d, int index)
    {
        lastType = t;
        lastData = d;
        lastIndex = index;
    }

    // The start values are ones a real hand-over does not use, so a call that never arrives cannot
    // pass for one that did.
    data::DataType lastType = data::DataType::numDataTypes;
    orvo::ComplexDataUIBase* lastData = nullptr;
    int lastIndex = -1;
};

TEST (IllegalPolyNode, ListsItselfNotTheWrappedTypeAsPolyphonicAndTakesDataThroughItsReceiver)
{
    // the table lives while someone holds it, as the main controller does
    const juce::SharedResourcePointer<NodeTraitRegistry> traits;
    wrap::illegal_poly<DataMono> wrapper;

    // The wrapper is listed under its own id. The wrapped type inherits the id "counting" from
    // CountingMono, and that entry must not become polyphonic.
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("illegal_poly", "IsPolyphonic"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait (DataMono::getStaticId(), "IsPolyphonic"));

    // a data slot hands its object to the node through the data receiver part
    orvo::SliderPackData pack;
    // Called through the base, since a data slot knows the node only as a receiver.
    data::base& receiver = wrapper;
    receiver.setExternalData (data::DataType::SliderPack, &pack, 0);

    EXPECT_EQ (wrapper.object.lastType, data::DataType::SliderPack);
    EXPECT_EQ (wrapper.object.lastData, &pack);
    EXPECT_EQ (wrapper.object.lastIndex, 0);
    EXPECT_EQ (wrap::illegal_poly<DataMono>::numSliderPacks, 1) << "the wrapped type's slots stay";

    // a wrapped type without data takes nothing and compiles
    wrap::illegal_poly<CountingMono> plain;
    // CountingMono has no function for external data, so the wrapper must leave the call out for
    // it. That this line builds and returns is the check.
    static_cast<data::base&> (plain).setExternalData (data::DataType::SliderPack, &pack, 0);
}

} // namespace lattix
