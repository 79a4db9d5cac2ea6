/*
 * Exercises a module chain through its handler: who hears of changes, how the chain is rebuilt
 * from a value tree, how modules leave it, and whether a nested module tree exports the same XML
 * after a restore. The fixture owns a controller and a root module, and most of the work happens
 * on the root's module chain. A module can leave the chain before it is deleted, so the tests that
 * wait for a deletion, and the fixture's destructor, run the message loop.
 */
#include "engine/processors/chains/Chain.h"
#include "tests/engine/processors/support/ChainsTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Keeps events in order of arrival. The processor pointer is stored for comparison only and never
// dereferenced here, so an entry can stay after its module is gone.
class RecordingListener  : public Chain::Handler::Listener
{
public:
    void processorChanged (Chain::Handler::EventType t, Processor* p) override
    {
        events.push_back ({ (int) t, p });
    }

    std::vector<std::pair<int, Processor*>> events;
};

// Builds the smallest description of a module the tests need, with a type and an ID but no
// attributes or children. An empty type string still sets the property.
juce::ValueTree processorTree (const juce::String& type, const juce::String& id)
{
    juce::ValueTree v (ProcessorIds::Processor);
    v.setProperty (ProcessorIds::Type, type, nullptr);
    v.setProperty (ProcessorIds::ID, id, nullptr);
    return v;
}

class ChainTest  : public ::testing::Test
{
protected:
    ~ChainTest() override
    {
        // Modules handed to the asynchronous removal are deleted on the message thread.
        root.reset();
        // Runs inside the destructor body because mc is a member and still exists here; pending
        // deletions are handled before the controller goes.
        testing::runMessageLoopFor (50);
    }

    // The order of these members matters: root is built with the address of mc, and chain refers
    // into the module that root owns. Once the destructor has reset root, chain must not be used.
    testing::ChainsTestController mc;
    std::unique_ptr<testing::ChainsTestModule> root = std::make_unique<testing::ChainsTestModule> (&mc, "Root");
    testing::ChainsTestChain& chain = root->getModuleChain();
};

} // namespace

//==============================================================================
TEST_F (ChainTest, ListenersHearEveryChangeOnceAndVanishedOnesAreSkipped)
{
    auto& handler = *chain.getHandler();
    RecordingListener first, secondary;
    auto vanishing = std::make_unique<RecordingListener>();

    handler.addListener (&first);
    // Registered twice on purpose: the expected list below holds each event once, so the second
    // call must not double them.
    handler.addListener (&first);
    handler.addListener (vanishing.get());
    handler.addSecondaryListener (&secondary);
    // Destroyed without being removed, so each notification below meets a registration whose
    // listener no longer exists.
    vanishing.reset();

    auto* p = new testing::ChainsTestMidiProcessor (&mc, "P");
    handler.add (p, nullptr);
    handler.remove (p, true);
    // The chain is already empty at this point, yet a Cleared event with a null processor is still
    // expected.
    handler.clear();

    using H = Chain::Handler;
    // p serves only as an address to compare here, since the module has already been removed from
    // the chain.
    const std::vector<std::pair<int, Processor*>> expected { { H::ProcessorAdded, p }, { H::ProcessorRemoved, p }, { H::Cleared, nullptr } };
    EXPECT_EQ (first.events, expected);

    // The second list is only told by handlers that notify it explicitly.
    EXPECT_TRUE (secondary.events.empty());
    handler.notifySecondaryListeners (H::ProcessorBypassChanged, nullptr);
    EXPECT_EQ (secondary.events.size(), 1u);

    handler.removeListener (&first);
    handler.notifyListeners (H::Cleared, nullptr);
    // Still the three events from add, remove and clear: the notification sent after
    // removeListener must not arrive.
    EXPECT_EQ (first.events.size(), 3u);
}

TEST_F (ChainTest, RestoreCreatesModulesOnlyBeyondTheExistingChildren)
{
    // Internal children belong to the chain but are not counted by the handler. The first two
    // trees below line up with them, so only the third, at index 2, leads to a new module and the
    // handler reports 1.
    chain.addInternalChild (std::make_unique<testing::ChainsTestMidiProcessor> (&mc, "InternalA"));
    chain.addInternalChild (std::make_unique<testing::ChainsTestMidiProcessor> (&mc, "InternalB"));

    juce::ValueTree children (ProcessorIds::ChildProcessors);
    children.appendChild (processorTree ("TestMidi", "InternalA"), nullptr);
    children.appendChild (processorTree ("TestMidi", "InternalB"), nullptr);
    children.appendChild (processorTree ("TestMidiWhole", "Created"), nullptr);

    EXPECT_TRUE (chain.restoreChain (children));

    ASSERT_EQ (chain.getHandler()->getNumProcessors(), 1);
    auto* created = chain.getHandler()->getProcessor (0);
    EXPECT_EQ (created->getId(), "Created");
    EXPECT_EQ (created->getType(), juce::Identifier ("TestMidiWhole"));
    EXPECT_EQ (created->findAncestor (false), &chain);
}

TEST_F (ChainTest, RestoreStopsAtAnUnknownTypeAndKeepsWhatItCreated)
{
    struct Case { const char* name; juce::ValueTree badChild; };

    juce::ValueTree notAProcessor ("Something");
    const Case cases[] = {
        { "unknown type", processorTree ("NoSuchType", "Bad") },
        { "missing type", processorTree ("", "Bad") },
    };

    // Both rounds use the same chain. Finding exactly one module in the second round also shows
    // that restoring drops the "Good" module of the first instead of adding to it.
    for (const auto& c : cases)
    {
        juce::ValueTree children (ProcessorIds::ChildProcessors);
        children.appendChild (processorTree ("TestMidi", "Good"), nullptr);
        // A value tree can have only one parent, so a copy is appended and the tree in the table
        // stays unattached.
        children.appendChild (c.badChild.createCopy(), nullptr);
        // A valid entry after the bad one: if restoring went on past the failure, the handler
        // would hold two modules, not one.
        children.appendChild (processorTree ("TestMidi", "Never"), nullptr);

        EXPECT_FALSE (chain.restoreChain (children)) << c.name;
        ASSERT_EQ (chain.getHandler()->getNumProcessors(), 1) << c.name;
        EXPECT_EQ (chain.getHandler()->getProcessor (0)->getId(), "Good") << c.name;
    }

    // Anything besides "Processor" trees is skipped, but the counts then differ.
    juce::ValueTree children (ProcessorIds::ChildProcessors);
    children.appendChild (processorTree ("TestMidi", "One"), nullptr);
    children.appendChild (notAProcessor, nullptr);

    // Two children against one created module gives false, even though the valid entry was created
    // and stays.
    EXPECT_FALSE (chain.restoreChain (children));
    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 1);
}

TEST_F (ChainTest, RestoreReplacesTheModulesAndKeepsTheLiveFlag)
{
    // Set before the module is added, so the restore replaces modules in a chain that is already
    // live and the flag has to survive that.
    root->setLive (true);

    // The chain takes over the module when it is added. The weak reference owns nothing and is
    // used to see when the deletion has happened.
    juce::WeakReference<Processor> old = new testing::ChainsTestMidiProcessor (&mc, "Old");
    chain.getHandler()->add (old.get(), nullptr);

    juce::ValueTree children (ProcessorIds::ChildProcessors);
    children.appendChild (processorTree ("TestMidi", "New"), nullptr);

    EXPECT_TRUE (chain.restoreChain (children));
    ASSERT_EQ (chain.getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (chain.getHandler()->getProcessor (0)->getId(), "New");
    EXPECT_TRUE (chain.isLive());

    // The old module leaves the chain at once and is deleted away from the audio thread.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return old.get() == nullptr; }));
}

TEST_F (ChainTest, ClearAsyncEmptiesTheChainAndTakesTheParentOffTheRunningTree)
{
    root->setLive (true);

    juce::WeakReference<Processor> a = new testing::ChainsTestMidiProcessor (&mc, "A");
    juce::WeakReference<Processor> b = new testing::ChainsTestMidiProcessor (&mc, "B");
    chain.getHandler()->add (a.get(), nullptr);
    chain.getHandler()->add (b.get(), nullptr);

    // The chain passes itself as the processor to take off the running tree, so its own live flag
    // drops while the root above it stays live. The module count is zero as soon as the call
    // returns, but the two deletions need the message loop.
    chain.getHandler()->clearAsync (&chain);

    EXPECT_EQ (chain.getHandler()->getNumProcessors(), 0);
    EXPECT_FALSE (chain.isLive());
    EXPECT_TRUE (root->isLive());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return a.get() == nullptr && b.get() == nullptr; }));
}

//==============================================================================
TEST_F (ChainTest, ModuleTreeSurvivesExportAndRestoreUnchanged)
{
    // Gives a module two MIDI processors and one nested module, with attribute and bypass values
    // that the export has to carry. The prefix keeps the IDs of different levels apart, so "Deep"
    // yields "DeepMidi", "DeepWhole" and "DeepInner".
    auto build = [] (testing::ChainsTestModule& module, const juce::String& prefix)
    {
        auto& midiFactory = *module.getMidiChain().getFactoryType();
        auto& moduleFactory = *module.getModuleChain().getFactoryType();

        auto midi = midiFactory.createFromType ("TestMidi", prefix + "Midi");
        midi->setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
        midi->setBypassed (true, dispatch::DispatchType::ignore);
        // release() gives up the unique_ptr's ownership, since the handler takes a raw pointer and
        // the chain keeps the module.
        module.getMidiChain().getHandler()->add (midi.release(), nullptr);
        module.getMidiChain().getHandler()->add (midiFactory.createFromType ("TestMidiWhole", prefix + "Whole").release(), nullptr);

        auto inner = moduleFactory.createFromType ("TestModule", prefix + "Inner");
        inner->setAttribute (0, 0.5f, dispatch::DispatchType::ignore);
        module.getModuleChain().getHandler()->add (inner.release(), nullptr);
    };

    build (*root, "");
    root->setAttribute (0, 0.75f, dispatch::DispatchType::ignore);

    // Fetches the module that the first build call added, so the second call fills it and the tree
    // becomes two levels deep.
    auto* inner = dynamic_cast<testing::ChainsTestModule*> (chain.getHandler()->getProcessor (0));
    ASSERT_NE (inner, nullptr);
    build (*inner, "Deep");

    const auto exported = root->exportState();
    const auto xml = exported.toXmlString();

    testing::ChainsTestModule fresh (&mc, "Root");
    fresh.restoreState (exported);

    EXPECT_EQ (fresh.exportState().toXmlString(), xml);
    // The whole-buffer processor went ahead of the other one in both trees.
    auto* restoredHandler = fresh.getMidiChain().getHandler();
    ASSERT_EQ (restoredHandler->getNumProcessors(), 2);
    // "Whole" was added after "Midi" but comes first, so the position in the chain does not simply
    // follow the order of adding.
    EXPECT_EQ (restoredHandler->getProcessor (0)->getId(), "Whole");
    EXPECT_EQ (restoredHandler->getProcessor (1)->getId(), "Midi");
    EXPECT_TRUE (restoredHandler->getProcessor (1)->isBypassed());
    EXPECT_FLOAT_EQ (restoredHandler->getProcessor (1)->getAttribute (0), 0.25f);

    // The tree really holds the nested modules.
    EXPECT_TRUE (xml.contains ("DeepWhole"));
}

} // namespace orvo
