#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lattix
{

TEST (NodeTraitRegistry, ANodeIdIsListedOncePerTraitInRegistrationOrder)
{
    juce::SharedResourcePointer<NodeTraitRegistry> keepAlive;

    NodeTraitRegistry::addNodeToTrait ("test_osc", "TestIsPolyphonic");
    NodeTraitRegistry::addNodeToTrait ("test_gain", "TestIsPolyphonic");
    NodeTraitRegistry::addNodeToTrait ("test_osc", "TestIsPolyphonic");
    NodeTraitRegistry::addNodeToTrait ("test_osc", "TestIsProcessingOrvoEvent");

    EXPECT_EQ (NodeTraitRegistry::getNodeIds ("TestIsPolyphonic"), juce::StringArray ({ "test_osc", "test_gain" }));
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("test_osc", "TestIsProcessingOrvoEvent"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("test_gain", "TestIsProcessingOrvoEvent"));
    EXPECT_FALSE (keepAlive->traits.contains ("TestNeverUsed")) << "a key nobody used has no entry";
}

TEST (NodeTraitRegistry, RegistrationsLastAsLongAsSomeoneHoldsTheRegistry)
{
    {
        juce::SharedResourcePointer<NodeTraitRegistry> holder;
        NodeTraitRegistry::addNodeToTrait ("kept", "TestLifetime");

        // each call takes and drops its own reference: the holder keeps the table
        EXPECT_TRUE (NodeTraitRegistry::hasTrait ("kept", "TestLifetime"));
    }

    // with the last holder gone the registry starts empty again
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("kept", "TestLifetime"));
}

TEST (NodeTraitRegistry, AValueOfAnotherKindUnderAKeyIsLeftAlone)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    auto* modes = new juce::DynamicObject();
    modes->setProperty ("test_osc", "osc_mode");
    // The var takes a counted reference to the object, so nothing here has to delete it. The key
    // now holds an object instead of a list, and adding an id must neither replace it nor make the
    // id count as listed.
    registry->traits.set ("TestModeNamespaces", juce::var (modes));

    NodeTraitRegistry::addNodeToTrait ("test_osc", "TestModeNamespaces");
    EXPECT_TRUE (registry->traits["TestModeNamespaces"].isObject());
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("test_osc", "TestModeNamespaces"));
}

TEST (NodeTraitRegistry, ThreadsRegisteringAtOnceLoseNoId)
{
    juce::SharedResourcePointer<NodeTraitRegistry> keepAlive;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t]
        {
            // Thread t adds node ids from t * 1000 to t * 1000 + 199. The ranges do not overlap,
            // so 4 x 200 = 800 distinct ids must arrive; a smaller count means that two writers
            // overwrote each other.
            for (int i = 0; i < 200; ++i)
                NodeTraitRegistry::addNodeToTrait (juce::Identifier ("node" + juce::String (t * 1000 + i)), "TestConcurrent");
        });

    // Joining first makes sure that no thread still writes when the list is counted.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (NodeTraitRegistry::getNodeIds ("TestConcurrent").size(), 800);
}

namespace
{
    // Stand-ins for node classes: one id per class; the constructor lists it as nodes do.
    template <int NumVoices>
    struct FixTargetNode
    {
        // Each instantiation has its own static id, but with the same text, so listing
        // FixTargetNode<1> also answers for FixTargetNode<256>.
        static juce::Identifier getStaticId()   { static const juce::Identifier id ("test_pitch_mod"); return id; }
        FixTargetNode()                         { NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsFixRuntimeTarget"); }
    };

    struct PlainNode
    {
        static juce::Identifier getStaticId()   { static const juce::Identifier id ("test_oscillator"); return id; }
    };

    struct CaseVariantNode
    {
        static juce::Identifier getStaticId()   { static const juce::Identifier id ("Test_Pitch_Mod"); return id; }
    };

    struct DynamicTargetNode
    {
        static juce::Identifier getStaticId()   { static const juce::Identifier id ("test_dynamic_target"); return id; }
    };
}

TEST (NodeTraitRegistry, ARuntimeTargetIsAClassWhoseIdIsListedUnderEitherTargetTrait)
{
    juce::SharedResourcePointer<NodeTraitRegistry> keepAlive;

    EXPECT_FALSE (NodeTraitRegistry::isRuntimeTarget<FixTargetNode<1>>()) << "not listed before a node was built";

    // The constructor does the listing, so the checks below depend on this line coming after the
    // first query.
    FixTargetNode<1> monoNode;

    EXPECT_TRUE (NodeTraitRegistry::isRuntimeTarget<FixTargetNode<1>>());
    EXPECT_TRUE (NodeTraitRegistry::isRuntimeTarget<FixTargetNode<256>>()) << "the lists hold id texts, not classes";
    EXPECT_FALSE (NodeTraitRegistry::isRuntimeTarget<PlainNode>());
    EXPECT_FALSE (NodeTraitRegistry::isRuntimeTarget<CaseVariantNode>()) << "ids compare case-sensitively";

    NodeTraitRegistry::addNodeToTrait (DynamicTargetNode::getStaticId(), "IsDynamicRuntimeTarget");
    EXPECT_TRUE (NodeTraitRegistry::isRuntimeTarget<DynamicTargetNode>());

    // getArray() gives null for a var that is no array; the list is there because monoNode was
    // built above.
    const auto before = keepAlive->traits["IsFixRuntimeTarget"].getArray()->size();
    NodeTraitRegistry::isRuntimeTarget<PlainNode>();
    EXPECT_EQ (keepAlive->traits["IsFixRuntimeTarget"].getArray()->size(), before) << "the query changes no list";
}

TEST (NodeTraitRegistry, WithoutAHolderTheRuntimeTargetQueryAnswersFalse)
{
    {
        juce::SharedResourcePointer<NodeTraitRegistry> holder;
        FixTargetNode<1> node;
        EXPECT_TRUE (NodeTraitRegistry::isRuntimeTarget<FixTargetNode<1>>());
    }

    EXPECT_FALSE (NodeTraitRegistry::isRuntimeTarget<FixTargetNode<1>>()) << "each lookup finds a fresh, empty registry";
}

} // namespace lattix
