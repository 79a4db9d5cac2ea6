/*
 * Exercises the Processor base class through small test modules: saving and restoring state,
 * attribute, bypass and other notifications, tree links, deletion and child list changes. A
 * typical test builds modules on a ProcessorTestController, attaches recording listeners, makes a
 * change and compares what was recorded. Sync changes must arrive within the call, while async
 * ones need the message loop. Such tests first run runMessageLoopUntil to wait for a delivery and
 * then runMessageLoopFor, so that a surplus delivery has time to show up before the counts are
 * checked.
 */
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/SoundGeneratorFollower.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvo;
using namespace orvo::testing;

namespace
{

// Keeps the whole sequence of indexes and not just the last one, so a test can tell one merged
// delivery from several.
struct RecordingAttributeListener  : public Processor::AttributeListener
{
    using Processor::AttributeListener::AttributeListener;

    void attributeChanged (Processor* p, juce::uint16 index) override
    {
        lastProcessor = p;
        indexes.push_back (index);
    }

    Processor* lastProcessor = nullptr;
    std::vector<int> indexes;
};

// One entry per delivery, so a repeated or needless message shows up in the size.
struct RecordingBypassListener  : public Processor::BypassListener
{
    using Processor::BypassListener::BypassListener;

    void bypassStateChanged (Processor* p, bool isBypassed) override
    {
        lastProcessor = p;
        states.push_back (isBypassed);
    }

    Processor* lastProcessor = nullptr;
    std::vector<bool> states;
};

struct RecordingOtherListener  : public Processor::OtherListener
{
    using Processor::OtherListener::OtherListener;

    void otherChange (Processor*) override    { ++numCalls; }

    int numCalls = 0;
};

// Several of these can share one list and write their ids into it, which makes the order among
// them visible.
struct RecordingDeleteListener  : public Processor::DeleteListener
{
    explicit RecordingDeleteListener (std::vector<int>* orderToUse = nullptr, int idToUse = 0)
        : order (orderToUse), listenerId (idToUse) {}

    void processorDeleted (Processor*) override
    {
        ++numDeleted;

        if (order != nullptr)
            order->push_back (listenerId);
    }

    void childListChanged (bool) override    { ++numChildListChanges; }

    // Shared with the test and not owned. Null means that deliveries are counted but their order
    // is not kept.
    std::vector<int>* order;
    int listenerId;
    int numDeleted = 0;
    int numChildListChanges = 0;
};

/** What the outside still sees of a module while its destructor runs; it outlives the module. */
struct DestructionProbe
{
    juce::WeakReference<Processor> reference;
    bool referenceResolvedDuringDestruction = false;
    bool destroyed = false;
};

/** A module that switches itself off on its way out, sending both changes synchronously. */
class SelfSilencingModule  : public ProcessorTestModule
{
public:
    SelfSilencingModule (MainController* mc, const juce::String& id, DestructionProbe& p)
        : ProcessorTestModule (mc, id), probe (p)
    {
        // Taken while the module is alive, so it can only be null later if something has cleared
        // it.
        probe.reference = this;
    }

    ~SelfSilencingModule() override
    {
        // This destructor body runs before that of the Processor base. A reference cleared only
        // there would still resolve at this point, so the null that the test expects means that it
        // was cleared before the deletion began.
        probe.referenceResolvedDuringDestruction = probe.reference.get() != nullptr;

        // Sync changes would reach a listener that is still attached within these two calls, while
        // the module is half destroyed.
        setBypassed (true, dispatch::DispatchType::sync);
        setAttribute (0, 0.25f, dispatch::DispatchType::sync);

        // Set last, so the waiting test goes on only after both changes have been made.
        probe.destroyed = true;
    }

private:
    DestructionProbe& probe;
};

class ProcessorTest  : public ::testing::Test
{
protected:
    std::unique_ptr<ProcessorTestModule> makeModule (const juce::String& id, int numAttributes = 3)
    {
        return std::make_unique<ProcessorTestModule> (&mc, id, numAttributes);
    }

    /** root -> (a -> (a1, a2), b) */
    std::unique_ptr<ProcessorTestModule> makeTree()
    {
        auto root = makeModule ("root");
        // Tests rely on the positions: child 0 is a with two children of its own, child 1 is b
        // with none.
        auto* a = root->addChild (makeModule ("a"));
        a->addChild (makeModule ("a1"));
        a->addChild (makeModule ("a2"));
        root->addChild (makeModule ("b"));
        return root;
    }

    static juce::String toXml (const juce::ValueTree& v)
    {
        // Comparing text covers structure, values and property order at once and gives a readable
        // difference on failure.
        return v.toXmlString();
    }

    // The modules are locals of the test bodies, so they are gone before this member is destroyed.
    ProcessorTestController mc;
};

} // namespace

//==============================================================================
TEST_F (ProcessorTest, FreshModuleStartsUnpreparedUnbypassedAndVisible)
{
    auto p = makeModule ("Gain");

    // Both read as -1 until prepareToPlay has run, so code that may run earlier has to allow for
    // that.
    EXPECT_EQ (p->getSampleRate(), -1.0);
    EXPECT_EQ (p->getBlockSize(), -1);
    EXPECT_FALSE (p->isBypassed());
    EXPECT_TRUE (p->getEditorState (Processor::BodyShown));
    EXPECT_TRUE (p->getEditorState (Processor::Visible));
    EXPECT_FALSE (p->getEditorState (Processor::Solo));
    EXPECT_FALSE (p->getEditorState (Processor::Folded));
    EXPECT_EQ (p->getIdAsIdentifier(), juce::Identifier ("Gain"));
    EXPECT_EQ (p->getVoiceCount(), 8);
    EXPECT_EQ (p->getColour(), juce::Colour (0xFF808080));
    EXPECT_EQ (p->getName(), "ProcessorTestModule");

    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->getSampleRate(), 48000.0);
    EXPECT_EQ (p->getBlockSize(), 256);
}

TEST_F (ProcessorTest, EmptyIdGivesTheNullIdentifier)
{
    auto p = makeModule ({});
    EXPECT_TRUE (p->getIdAsIdentifier().isNull());

    // A new id also renews the identifier form, so the two never disagree.
    p->setId ("Named");
    EXPECT_EQ (p->getId(), "Named");
    EXPECT_EQ (p->getIdAsIdentifier(), juce::Identifier ("Named"));
}

//==============================================================================
TEST_F (ProcessorTest, FreshTreeHoldsTypeIdBypassedThenEditorStatesAndChildProcessors)
{
    ProcessorTestController controller;
    // Zero attributes, so the tree holds just what the base class writes itself.
    ProcessorTestModule p (&controller, "Plain", 0);

    const auto v = p.exportState();

    EXPECT_EQ (v.getType(), juce::Identifier ("Processor"));
    ASSERT_EQ (v.getNumProperties(), 3);
    // The order of the properties counts as well, since other tests compare whole trees as XML
    // text.
    EXPECT_EQ (v.getPropertyName (0), juce::Identifier ("Type"));
    EXPECT_EQ (v.getPropertyName (1), juce::Identifier ("ID"));
    EXPECT_EQ (v.getPropertyName (2), juce::Identifier ("Bypassed"));
    EXPECT_EQ (v["Type"].toString(), "ProcessorTestModule");
    EXPECT_EQ (v["ID"].toString(), "Plain");
    EXPECT_TRUE (v["Bypassed"].isBool());
    EXPECT_FALSE ((bool) v["Bypassed"]);

    // Both children are present even when the module has no child processors; the second is then
    // an empty list.
    ASSERT_EQ (v.getNumChildren(), 2);
    const auto editorStates = v.getChild (0);
    EXPECT_EQ (editorStates.getType(), juce::Identifier ("EditorStates"));
    ASSERT_EQ (editorStates.getNumProperties(), 3);

    const char* expectedNames[] = { "BodyShown", "Visible", "Solo" };
    const char* expectedValues[] = { "1", "1", "0" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (editorStates.getPropertyName (i), juce::Identifier (expectedNames[i]));
        // Editor states are stored as the strings "1" and "0", unlike Bypassed above, which is a
        // real bool.
        EXPECT_TRUE (editorStates[expectedNames[i]].isString());
        EXPECT_EQ (editorStates[expectedNames[i]].toString(), expectedValues[i]);
    }

    EXPECT_EQ (v.getChild (1).getType(), juce::Identifier ("ChildProcessors"));
    EXPECT_EQ (v.getChild (1).getNumChildren(), 0);
}

TEST_F (ProcessorTest, ExportRestoreIntoFreshTreeAndExportAgainGivesIdenticalXml)
{
    auto original = makeTree();
    // The changes sit at three different depths, so a restore that stopped at the root or at the
    // first level would give different XML.
    original->setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
    original->getChildProcessor (0)->setAttribute (2, 7.0f, dispatch::DispatchType::ignore);
    original->getChildProcessor (1)->setBypassed (true, dispatch::DispatchType::ignore);
    original->getChildProcessor (0)->getChildProcessor (1)->setAttribute (1, -3.0f, dispatch::DispatchType::ignore);
    original->setEditorState (Processor::Folded, true);

    const auto saved = original->exportState();

    auto restored = makeTree();
    restored->setEditorState (Processor::Folded, true);  // editor states are not read back
    restored->restoreState (saved);

    // One comparison covers the whole round trip. The checks after it name single values, so that
    // a failure is easier to place.
    EXPECT_EQ (toXml (restored->exportState()), toXml (saved));
    EXPECT_TRUE (restored->getChildProcessor (1)->isBypassed());
    EXPECT_EQ (restored->getChildProcessor (0)->getAttribute (2), 7.0f);
    EXPECT_EQ (restored->getChildProcessor (0)->getChildProcessor (1)->getAttribute (1), -3.0f);

    // The Folded flag, once set, comes after the three built-in ones.
    const auto editorStates = saved.getChildWithName ("EditorStates");
    EXPECT_EQ (editorStates.getPropertyName (3), juce::Identifier ("Folded"));
}

TEST_F (ProcessorTest, RestoreMatchesChildrenByIdAndNeverRenames)
{
    struct Case
    {
        const char* name;
        // Runs between export and restore, so a case can describe stored data that no longer fits
        // the tree it is loaded into.
        std::function<void (juce::ValueTree&)> editStoredTree;
        bool suppressChildRestore;
        bool expectRootBypassed;
        bool expectFirstChildBypassed;
        bool expectSecondChildBypassed;
    };

    const Case cases[] = {
        { "all bypassed", [] (juce::ValueTree&) {}, false, true, true, true },
        { "no Bypassed property unbypasses", [] (juce::ValueTree& v) { v.removeProperty ("Bypassed", nullptr); }, false, false, true, true },
        { "stored ids match no child", [] (juce::ValueTree& v)
          {
              // The loop variable is a copy, but copies of a ValueTree share their data, so the
              // stored tree itself changes. The ids become ax and bx, which match neither child.
              for (auto c : v.getChildWithName ("ChildProcessors"))
                  c.setProperty ("ID", c["ID"].toString() + "x", nullptr);
          }, false, true, false, false },
        { "ids compared with case", [] (juce::ValueTree& v)
          {
              // "A" does not equal the child id "a", so that child keeps its state, while b is
              // still found and restored.
              v.getChildWithName ("ChildProcessors").getChild (0).setProperty ("ID", "A", nullptr);
          }, false, true, false, true },
        { "stored id renamed to the root's id is not applied", [] (juce::ValueTree& v) { v.setProperty ("ID", "other", nullptr); },
          false, true, true, true },
        { "suppressed child restore", [] (juce::ValueTree&) {}, true, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto source = makeTree();
        source->setBypassed (true, dispatch::DispatchType::ignore);
        source->getChildProcessor (0)->setBypassed (true, dispatch::DispatchType::ignore);
        source->getChildProcessor (1)->setBypassed (true, dispatch::DispatchType::ignore);

        auto stored = source->exportState();
        c.editStoredTree (stored);

        auto target = makeTree();
        target->setSuppressChildRestore (c.suppressChildRestore);
        // Only the root starts bypassed. An expected true on a child can therefore come only from
        // the stored tree, and an expected false on the root only from the missing property.
        target->setBypassed (true, dispatch::DispatchType::ignore);
        target->restoreState (stored);

        // Stored ids serve to find children and are not taken over: the target stays "root" even
        // when the tree says "other".
        EXPECT_EQ (target->getId(), "root");
        EXPECT_EQ (target->isBypassed(), c.expectRootBypassed);
        EXPECT_EQ (target->getChildProcessor (0)->isBypassed(), c.expectFirstChildBypassed);
        EXPECT_EQ (target->getChildProcessor (1)->isBypassed(), c.expectSecondChildBypassed);
    }
}

TEST_F (ProcessorTest, SiblingsWithTheSameIdAreBothRestoredFromTheFirstMatchingTree)
{
    auto root = makeModule ("root");
    root->addChild (makeModule ("twin"));
    root->addChild (makeModule ("twin"));

    juce::ValueTree children ("ChildProcessors");

    // Two stored trees with the same id but the values 11 and 22, so the result tells which of
    // them was used.
    for (float value : { 11.0f, 22.0f })
    {
        auto child = makeModule ("twin");
        child->setAttribute (0, value, dispatch::DispatchType::ignore);
        children.appendChild (child->exportState(), nullptr);
    }

    auto stored = root->exportState();
    // The exported list has to go first: getChildWithName returns the first match and would
    // otherwise find the old list ahead of the new one.
    stored.removeChild (stored.getChildWithName ("ChildProcessors"), nullptr);
    stored.appendChild (children, nullptr);

    root->restoreState (stored);

    // Both children end up with the first tree, the one with 11, and 22 is not used. Siblings
    // therefore need different ids to get back their own state.
    EXPECT_EQ (root->getChildProcessor (0)->getAttribute (0), 11.0f);
    EXPECT_EQ (root->getChildProcessor (1)->getAttribute (0), 11.0f);
}

TEST_F (ProcessorTest, RestoringAnInvalidTreeUnbypassesAndLeavesChildrenAlone)
{
    auto root = makeTree();
    root->setBypassed (true, dispatch::DispatchType::ignore);
    root->getChildProcessor (0)->setBypassed (true, dispatch::DispatchType::ignore);

    // An invalid tree has no Bypassed property, which counts as not bypassed, and no child list to
    // match, so the first child keeps its flag.
    root->restoreState (juce::ValueTree());

    EXPECT_FALSE (root->isBypassed());
    EXPECT_TRUE (root->getChildProcessor (0)->isBypassed());
}

//==============================================================================
TEST_F (ProcessorTest, SetAttributeAppliesThenPublishesTheIndex)
{
    auto p = makeModule ("p", 40);
    RecordingAttributeListener listener (mc.getRootDispatcher());

    // The listener names its indexes up front and hears of no others. Since 33 % 32 = 1,
    // bookkeeping that kept just the remainder would mix these two up.
    const juce::uint16 indexes[] = { 1, 33 };
    p->addAttributeListener (&listener, indexes, 2, dispatch::DispatchType::sync);

    p->setAttribute (1, 0.75f, dispatch::DispatchType::sync);
    p->setAttribute (33, 2.0f, dispatch::DispatchType::sync);
    p->setAttribute (2, 3.0f, dispatch::DispatchType::sync);   // not listened to

    // The value is applied whether or not a listener is attached to its index.
    EXPECT_EQ (p->getAttribute (1), 0.75f);
    EXPECT_EQ (p->getAttribute (33), 2.0f);
    EXPECT_EQ (p->getAttribute (2), 3.0f);
    EXPECT_EQ (listener.indexes, (std::vector<int> { 1, 33 }));
    EXPECT_EQ (listener.lastProcessor, p.get());

    // After the removal the value still changes, but the list of recorded indexes stays at two.
    p->removeAttributeListener (&listener, dispatch::DispatchType::sync);
    p->setAttribute (1, 0.5f, dispatch::DispatchType::sync);
    EXPECT_EQ (listener.indexes.size(), 2u);
}

TEST_F (ProcessorTest, SuppressedAttributeNotificationsStillApplyTheValue)
{
    auto p = makeModule ("p");
    RecordingAttributeListener listener (mc.getRootDispatcher());

    const juce::uint16 index = 0;
    p->addAttributeListener (&listener, &index, 1, dispatch::DispatchType::sync);

    p->setSuppressAttributeNotifications (true);
    p->setAttribute (0, 4.0f, dispatch::DispatchType::sync);

    EXPECT_EQ (p->getAttribute (0), 4.0f);
    EXPECT_TRUE (listener.indexes.empty());

    p->setSuppressAttributeNotifications (false);
    // Lifting the suppression does not deliver the change that was held back: the single entry
    // belongs to this call. A listener that was suppressed has to read the current value itself.
    p->setAttribute (0, 5.0f, dispatch::DispatchType::sync);
    EXPECT_EQ (listener.indexes.size(), 1u);
}

TEST_F (ProcessorTest, AsyncAttributeChangesCoalesceUntilTheNextTick)
{
    auto p = makeModule ("p");
    RecordingAttributeListener listener (mc.getRootDispatcher());

    const juce::uint16 index = 2;
    p->addAttributeListener (&listener, &index, 1, dispatch::DispatchType::async);

    // Ten changes before the loop runs leave one pending delivery. It carries the index and no
    // value, so a listener reads the attribute and finds the latest one, here 9.
    for (int i = 0; i < 10; ++i)
        p->setAttribute (2, (float) i, dispatch::DispatchType::async);

    EXPECT_TRUE (listener.indexes.empty());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! listener.indexes.empty(); }));
    // Keeps the loop running after the first delivery, so that a second one would be caught by the
    // comparison below.
    runMessageLoopFor (80);

    EXPECT_EQ (listener.indexes, (std::vector<int> { 2 }));
}

TEST_F (ProcessorTest, ParameterLookupsGiveNeutralAnswersOutOfRange)
{
    auto p = makeModule ("p", 2);

    EXPECT_EQ (p->getNumParameters(), 2);
    EXPECT_EQ (p->getNumAttributes(), 2);
    EXPECT_EQ (p->getParameterId (1), juce::Identifier ("Param1"));
    EXPECT_EQ (p->getParameterIdAsString (1), "Param1");
    // With two parameters the valid indexes are 0 and 1. One past the end and a negative index
    // both give the null identifier.
    EXPECT_TRUE (p->getParameterId (2).isNull());
    EXPECT_TRUE (p->getParameterId (-1).isNull());
    EXPECT_EQ (p->getParameterIndex ("Param1"), 1);
    EXPECT_EQ (p->getParameterIndex ("Nope"), -1);

    struct Case { juce::StringArray descriptions; int index; juce::String expected; };

    // The descriptions count only when there are as many as parameters, here two: lists of one,
    // three or no entries give "-". With a fitting list, an index beyond it gives an empty text.
    const Case cases[] = {
        { { "first", "second" }, 1, "second" },
        { { "first", "second" }, 2, "" },
        { { "only one" }, 0, "-" },
        { { "a", "b", "c" }, 0, "-" },
        { {}, 0, "-" },
    };

    for (const auto& c : cases)
    {
        p->setDescriptions (c.descriptions);
        EXPECT_EQ (p->getParameterDescription (c.index), c.expected) << c.descriptions.joinIntoString (",");
    }
}

//==============================================================================
TEST_F (ProcessorTest, BypassChangeZeroesLevelsAndPublishesOnce)
{
    auto p = makeModule ("p");
    RecordingBypassListener listener (mc.getRootDispatcher());
    p->addBypassListener (&listener, dispatch::DispatchType::sync);

    // A level above zero shows whether a call resets the display: the unchanged state must leave
    // 0.5, the real change must set 0.
    p->setDisplayValue (1, 0.5f);
    p->setBypassed (false, dispatch::DispatchType::sync);   // unchanged: nothing happens

    EXPECT_EQ (p->getDisplayValues()[1], 0.5f);
    EXPECT_TRUE (listener.states.empty());

    p->setBypassed (true, dispatch::DispatchType::sync);
    p->setBypassed (true, dispatch::DispatchType::sync);

    EXPECT_TRUE (p->isBypassed());
    EXPECT_EQ (p->getDisplayValues()[1], 0.0f);
    // Two calls with the same state leave one entry, because the second changes nothing.
    EXPECT_EQ (listener.states, (std::vector<bool> { true }));
    EXPECT_EQ (listener.lastProcessor, p.get());

    p->removeBypassListener (&listener);
    p->setBypassed (false, dispatch::DispatchType::sync);
    EXPECT_EQ (listener.states.size(), 1u);
}

TEST_F (ProcessorTest, RestoringTheBypassFlagPublishesNothing)
{
    auto p = makeModule ("p");
    RecordingBypassListener listener (mc.getRootDispatcher());
    p->addBypassListener (&listener, dispatch::DispatchType::sync);

    auto stored = p->exportState();
    stored.setProperty ("Bypassed", true, nullptr);
    // The flag goes from false to true without a message, although the same change through
    // setBypassed is sent. Code that follows the flag has to read it again after a restore.
    p->restoreState (stored);

    EXPECT_TRUE (p->isBypassed());
    EXPECT_TRUE (listener.states.empty());
}

//==============================================================================
TEST_F (ProcessorTest, OtherChangesReachListenersOfTheirKindOnTheMessageThread)
{
    auto p = makeModule ("p");
    // A listener registered for one kind hears that kind alone, while 0 stands for any kind.
    RecordingOtherListener presetListener (p.get(), Processor::presetStateRestored);
    RecordingOtherListener anyListener (p.get(), 0);

    // Three sends, one delivery: the kinds 6 and -1 lie outside the range and add nothing to the
    // count.
    p->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
    p->notifyOtherChange (6, dispatch::DispatchType::async);
    p->notifyOtherChange (-1, dispatch::DispatchType::async);

    runMessageLoopUntil ([&] { return anyListener.numCalls > 0; });
    runMessageLoopFor (80);

    EXPECT_EQ (anyListener.numCalls, 1);
    EXPECT_EQ (presetListener.numCalls, 0);

    p->notifyOtherChange (Processor::presetStateRestored, dispatch::DispatchType::async);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return presetListener.numCalls == 1; }));
}

TEST_F (ProcessorTest, OtherListenerOfOneKindHearsOnlyThatKind)
{
    struct Case { int listenedKind; int sentKind; bool heard; };

    const Case cases[] = {
        { 4, 2, false },
        { 4, 4, true },
        { 1, 3, false },
        { 0, 1, true },
        { 0, 2, true },
        { 0, 4, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.listenedKind) + " hearing " + juce::String (c.sentKind));

        auto p = makeModule ("p");
        RecordingOtherListener listener (p.get(), c.listenedKind);
        // Hears each kind in the table, so its call proves that a delivery took place. Without it,
        // an expected count of 0 might just mean that the loop had not got that far.
        RecordingOtherListener witness (p.get(), 0);

        p->notifyOtherChange (c.sentKind, dispatch::DispatchType::async);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return witness.numCalls > 0; }));
        // The order in which the two listeners are told is not assumed, so the other one gets some
        // time too.
        runMessageLoopFor (30);

        EXPECT_EQ (listener.numCalls, c.heard ? 1 : 0);
    }
}

TEST_F (ProcessorTest, ListenersThatOutliveTheirProcessorLeaveWithoutTouchingIt)
{
    auto p = makeModule ("p");
    auto other = std::make_unique<RecordingOtherListener> (p.get(), 0);
    auto attribute = std::make_unique<RecordingAttributeListener> (mc.getRootDispatcher());
    const juce::uint16 index = 0;
    p->addAttributeListener (attribute.get(), &index, 1, dispatch::DispatchType::async);

    p->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
    p->setAttribute (0, 0.25f, dispatch::DispatchType::async);
    // Both changes are still waiting when the module goes away. The listeners are removed after it
    // and the loop then runs, so a raw pointer kept by either side would dangle here.
    p.reset();

    // The listener watches weakly: once the module is gone it sees null, which is what lets it be
    // destroyed later.
    EXPECT_EQ (other->getWatchedProcessor(), nullptr);
    other.reset();
    attribute.reset();
    runMessageLoopFor (50);
}

TEST_F (ProcessorTest, OtherChangeOfAKindAboveFiveIsNotSent)
{
    auto p = makeModule ("p");
    RecordingOtherListener anyListener (p.get(), 0);

    for (int kind : { 6, 7, 100 })
        p->notifyOtherChange (kind, dispatch::DispatchType::async);

    // There is no event to wait for when nothing may arrive, so the loop simply runs for a while
    // before the count is read.
    runMessageLoopFor (100);
    EXPECT_EQ (anyListener.numCalls, 0);
}

//==============================================================================
TEST_F (ProcessorTest, EditorStatesToggleAndSurviveTheirXmlForm)
{
    auto p = makeModule ("p");

    // Folded starts off and Visible on, so both now differ from a fresh module, and finding the
    // same values in q proves that they came from the XML.
    p->toggleEditorState (Processor::Folded);
    p->toggleEditorState (Processor::Visible);
    EXPECT_TRUE (p->getEditorState (Processor::Folded));
    EXPECT_FALSE (p->getEditorState (Processor::Visible));

    // One past the last built-in state: the lookups answer with the null identifier and false.
    EXPECT_TRUE (p->getEditorStateIdentifier (Processor::numEditorStates).isNull());
    EXPECT_FALSE (p->getEditorState (Processor::numEditorStates));

    // States can also be stored under a free name with any value. XML keeps them as text, so 120
    // becomes "120" and is read back as a number.
    p->setEditorState (juce::Identifier ("CustomWidth"), 120);

    const auto xml = p->createEditorStateXml();
    ASSERT_NE (xml, nullptr);
    // The tag is EditorState here, while the exported tree calls its child EditorStates.
    EXPECT_EQ (xml->getTagName(), "EditorState");
    EXPECT_EQ (xml->getStringAttribute ("CustomWidth"), "120");

    auto q = makeModule ("q");
    q->restoreEditorStateFromXml (xml.get());

    EXPECT_TRUE (q->getEditorState (Processor::Folded));
    EXPECT_FALSE (q->getEditorState (Processor::Visible));
    EXPECT_TRUE (q->getEditorState (Processor::BodyShown));
    EXPECT_EQ ((int) q->getEditorState (juce::Identifier ("CustomWidth")), 120);

    // No XML means no change: the states restored before stay as they are.
    q->restoreEditorStateFromXml (nullptr);
    EXPECT_TRUE (q->getEditorState (Processor::Folded));
}

//==============================================================================
TEST_F (ProcessorTest, LinkingAParentLinksTheWholeSubtree)
{
    auto root = makeModule ("root");
    auto a = makeModule ("a");
    auto* a1 = a->addChild (makeModule ("a1"));
    // a already has its child when it joins root. The move leaves the local pointer empty, so the
    // returned one is the way to reach the module from here on.
    auto* aPtr = root->addChild (std::move (a));

    EXPECT_EQ (aPtr->findAncestor (false), root.get());
    EXPECT_EQ (a1->lookUpAncestor (false), aPtr);
    EXPECT_EQ (root->findAncestor (false), nullptr);
    EXPECT_EQ (a1->findAncestor (true), nullptr);   // no sound generator above it

    EXPECT_TRUE (a1->isValidInTree (false));
    // Passing true also demands a live tree: a1 fails this now and passes once root is set live
    // below.
    EXPECT_FALSE (a1->isValidInTree (true));
    EXPECT_FALSE (root->isValidInTree (false));   // neither main synth chain nor child

    // Called on the root alone, yet the grandchild is live afterwards, so the flag travels down
    // the tree.
    root->setLive (true);
    EXPECT_TRUE (a1->isLive());
    EXPECT_TRUE (a1->isValidInTree (true));

    // Marking also goes down to the child but not up, so the rest of the tree stays usable.
    aPtr->markPendingDelete();
    EXPECT_TRUE (a1->isPendingDelete());
    EXPECT_FALSE (root->isPendingDelete());
}

// A slot swapping effects under the audio lock links them without their followers (whose
// network edits may wait for locks held by threads waiting for the audio lock) and tells them
// afterwards: each follower of the subtree once, with every link already in place.
TEST_F (ProcessorTest, FollowersAreToldOfANewParentOnlyWhenAskedAndAfterTheWholeSubtreeIsLinked)
{
    struct Follower  : public ProcessorTestModule,
                       public SoundGeneratorFollower
    {
        using ProcessorTestModule::ProcessorTestModule;

        void soundGeneratorMayHaveChanged() override
        {
            ++timesTold;
            // Recorded during the call, since a look at the links afterwards could not reveal a
            // follower that was told too early.
            parentWhenTold = findAncestor (false);
            rootWhenTold = parentWhenTold != nullptr ? parentWhenTold->findAncestor (false) : nullptr;
        }

        int timesTold = 0;
        Processor* parentWhenTold = nullptr;
        Processor* rootWhenTold = nullptr;
    };

    auto root = makeModule ("root");
    auto other = makeModule ("other");
    auto a = makeModule ("a");
    auto* inner = a->addChild (std::make_unique<Follower> (&mc, "inner"));
    auto* aPtr = other->addChild (std::move (a));
    // Building the tree may already have told the follower, so the count starts again here.
    inner->timesTold = 0;

    // Passing false sets the link silently. The follower is not told until the separate call
    // below, which the caller can make once it has let go of its locks.
    aPtr->linkToParent (root.get(), false);
    EXPECT_EQ (inner->timesTold, 0);
    EXPECT_EQ (aPtr->findAncestor (false), root.get());

    aPtr->tellFollowersTheParentMayHaveChanged();
    EXPECT_EQ (inner->timesTold, 1);
    // The follower's own parent is still a; what changed lies one level higher. It is told because
    // the message goes through the whole subtree below the new link.
    EXPECT_EQ (inner->parentWhenTold, aPtr);
    EXPECT_EQ (inner->rootWhenTold, root.get());

    // Without the flag, linking tells the followers itself, which raises the count from 1 to 2.
    aPtr->linkToParent (other.get());
    EXPECT_EQ (inner->timesTold, 2);
    EXPECT_EQ (inner->rootWhenTold, other.get());
}

TEST_F (ProcessorTest, DeleteListenersAreToldLastFirstOnceEachAndDeadOnesSkipped)
{
    auto p = makeModule ("p");
    std::vector<int> order;

    RecordingDeleteListener first (&order, 1), second (&order, 2);
    auto dying = std::make_unique<RecordingDeleteListener> (&order, 3);

    p->addDeleteListener (&first);
    // Adding the same listener again must not make it hear the deletion twice.
    p->addDeleteListener (&first);
    p->addDeleteListener (dying.get());
    p->addDeleteListener (&second);
    // Destroyed while still registered, so the processor must notice that it is gone and not call
    // it.
    dying.reset();

    p->notifyDeleteListeners();

    // Registered as 1, 3, 2 and told from the back, which would be 2, 3, 1; without the dead
    // listener 2 and 1 remain.
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));
    EXPECT_EQ (first.numDeleted, 1);

    p->removeDeleteListener (&first);
    // Being told does not unregister a listener: the second one hears this round as well and
    // reaches 2, while the removed one stays at 1.
    p->notifyDeleteListeners();
    EXPECT_EQ (first.numDeleted, 1);
    EXPECT_EQ (second.numDeleted, 2);
}

TEST_F (ProcessorTest, AModuleBeingDeletedIsGoneForWeakReferencesAndListeners)
{
    // Declared before the module is made and read after its end, since the module itself can no
    // longer be asked.
    DestructionProbe probe;
    // Made with plain new because removeProcessorAsync takes over the deletion; the test itself
    // never deletes the module.
    auto* p = new SelfSilencingModule (&mc, "p", probe);

    RecordingBypassListener bypassListener (mc.getRootDispatcher());
    RecordingAttributeListener attributeListener (mc.getRootDispatcher());
    const juce::uint16 firstAttribute = 0;
    p->addBypassListener (&bypassListener, dispatch::DispatchType::sync);
    p->addAttributeListener (&attributeListener, &firstAttribute, 1, dispatch::DispatchType::sync);

    mc.removeProcessorAsync (p, {});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return probe.destroyed; }));

    // The listeners were never removed by the test, yet the two sync changes made by the
    // destructor must not reach them.
    EXPECT_FALSE (probe.referenceResolvedDuringDestruction);
    EXPECT_TRUE (bypassListener.states.empty());
    EXPECT_TRUE (attributeListener.indexes.empty());
}

TEST_F (ProcessorTest, SymbolFallsBackToTheIcon)
{
    auto p = makeModule ("p");
    EXPECT_TRUE (p->getSymbol().isEmpty());

    juce::Path star;
    star.addStar ({}, 5, 1.0f, 2.0f);
    p->setSymbol (star);
    // The bounds are enough to tell the star from the empty path returned before.
    EXPECT_EQ (p->getSymbol().getBounds(), star.getBounds());
}

TEST_F (ProcessorTest, ChildListChangesCollapseIntoOneDeliveryPerSubtree)
{
    struct Case { const char* name; bool secondOnChild; };

    const Case cases[] = { { "twice on the processor", false }, { "processor, then its child", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto root = makeTree();
        auto* a = root->getChildProcessor (0);
        RecordingDeleteListener listener;
        a->addDeleteListener (&listener);

        // From a worker thread, so that both requests wait for the message thread.
        std::thread worker ([&]
        {
            // The first request is still waiting when the second arrives, so the two merge. This
            // also holds when the second starts at a child, because a change there travels up to a
            // as well.
            a->sendChildListChange (false);
            (c.secondOnChild ? a->getChildProcessor (0) : a)->sendChildListChange (true);
        });
        // Both requests have been made before the loop runs. Otherwise a delivery could slip in
        // between them and the count might rightly be 2.
        worker.join();

        EXPECT_EQ (listener.numChildListChanges, 0);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.numChildListChanges > 0; }));
        runMessageLoopFor (80);
        EXPECT_EQ (listener.numChildListChanges, 1);

        // Once delivered, the next change is delivered again.
        a->sendChildListChange (false);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.numChildListChanges == 2; }));
    }
}

TEST_F (ProcessorTest, ChildListChangeReachesEveryAncestorOnceAfterTheProcessor)
{
    auto root = makeTree();
    auto* a = root->getChildProcessor (0);
    auto* a1 = a->getChildProcessor (0);

    struct OrderListener  : public RecordingDeleteListener
    {
        OrderListener (std::vector<int>& o, int idToUse) : childOrder (o), ownId (idToUse) {}

        void childListChanged (bool forceUpdate) override
        {
            // Keeps the counting of the base class, which this override would otherwise replace.
            RecordingDeleteListener::childListChanged (forceUpdate);
            // The worker passes true, and the flag has to arrive unchanged at each level up to the
            // root.
            EXPECT_TRUE (forceUpdate);
            childOrder.push_back (ownId);
        }

        std::vector<int>& childOrder;
        int ownId;
    };

    std::vector<int> order;
    // The ids follow the depth: 0 for root, 1 for a, 2 for a1. The expected order 2, 1, 0
    // therefore means from the changed module upwards.
    OrderListener rootListener (order, 0), aListener (order, 1), a1Listener (order, 2);
    root->addDeleteListener (&rootListener);
    a->addDeleteListener (&aListener);
    a1->addDeleteListener (&a1Listener);

    // A view of the whole tree listens at its top and must hear of a change deep below.
    // Twice: once delivered, no processor on the way is left pending.
    for (int round = 0; round < 2; ++round)
    {
        order.clear();
        std::thread worker ([&] { a1->sendChildListChange (true); });
        worker.join();

        EXPECT_TRUE (runMessageLoopUntil ([&] { return order.size() >= 3; })) << round;
        // A further delivery would make the list longer than three and fail the comparison.
        runMessageLoopFor (80);

        EXPECT_EQ (order, (std::vector<int> { 2, 1, 0 })) << round;
    }
}

TEST_F (ProcessorTest, ChildListChangeMadeWhileTheListenersAreToldIsDeliveredAgain)
{
    auto root = makeTree();
    auto* a = root->getChildProcessor (0);

    // A loading thread changes the list again while the message thread tells the views.
    struct ChangingListener  : public RecordingDeleteListener
    {
        explicit ChangingListener (Processor& p) : processor (p) {}

        void childListChanged (bool forceUpdate) override
        {
            RecordingDeleteListener::childListChanged (forceUpdate);

            // Only the first delivery causes a new change. Without this check each one would start
            // the next, without end.
            if (numChildListChanges == 1)
            {
                std::thread loader ([this] { processor.sendChildListChange (false); });
                // The join makes sure that the request is in before this callback returns, so it
                // falls into the running delivery. It also means that sendChildListChange must not
                // wait for the message thread when called elsewhere, or both threads would stand
                // still.
                loader.join();
            }
        }

        Processor& processor;
    };

    ChangingListener listener (*a);
    a->addDeleteListener (&listener);

    std::thread worker ([&] { a->sendChildListChange (false); });
    worker.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.numChildListChanges == 2; }));
    runMessageLoopFor (80);
    // One delivery for the first change and one for the change made during it. A pending mark
    // cleared only after the listeners were told would swallow the second.
    EXPECT_EQ (listener.numChildListChanges, 2);
}

TEST_F (ProcessorTest, AListenerThatChangesTheListFromItsOwnCallbackIsToldOnce)
{
    auto root = makeTree();
    auto* a = root->getChildProcessor (0);

    // On the message thread the delivery runs at once, so the listener's own change would
    // start a delivery inside this one: it is the same change and is not told again.
    struct ChangingListener  : public RecordingDeleteListener
    {
        explicit ChangingListener (Processor& p) : processor (p) {}

        void childListChanged (bool forceUpdate) override
        {
            RecordingDeleteListener::childListChanged (forceUpdate);

            // The limit ends the recursion if nested deliveries were not held back, so the test
            // would then fail with a wrong count and not run out of stack.
            if (numChildListChanges < 50)
                processor.sendChildListChange (false);
        }

        Processor& processor;
    };

    ChangingListener listener (*a);
    a->addDeleteListener (&listener);

    // Sent directly from the test's own thread, which runs the message loop, and not from a worker
    // as in the tests before.
    a->sendChildListChange (false);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.numChildListChanges >= 1; }));
    runMessageLoopFor (80);
    EXPECT_EQ (listener.numChildListChanges, 1);
}

TEST (ProcessorConcurrency, ChildListChangesFromLoadingThreadsLeaveNoProcessorPending)
{
    ProcessorTestController mc;
    ProcessorTestModule root (&mc, "root");
    auto* a = root.addChild (std::make_unique<ProcessorTestModule> (&mc, "a"));
    auto* a1 = a->addChild (std::make_unique<ProcessorTestModule> (&mc, "a1"));
    auto* b = root.addChild (std::make_unique<ProcessorTestModule> (&mc, "b"));

    RecordingDeleteListener rootListener;
    root.addDeleteListener (&rootListener);

    // One per loader. Each counts down as its last step, so 0 means that all requests have been
    // made.
    std::atomic<int> numRunning { 3 };
    std::vector<std::thread> loaders;

    for (auto* p : { a1, a, b })
    {
        // The module pointer is captured by value because the loop variable changes with each
        // round. The counter can be captured by reference, since the threads are joined before it
        // goes out of scope.
        loaders.emplace_back ([p, &numRunning]
        {
            // The flag alternates between false and true, so requests of both sorts meet on the
            // shared way up to the root.
            for (int i = 0; i < 300; ++i)
                p->sendChildListChange ((i & 1) != 0);

            --numRunning;
        });
    }

    // The message thread tells the views while the loaders go on.
    runMessageLoopUntil ([&] { return numRunning.load() == 0; }, 10000);

    // The counter reaches 0 slightly before the threads end. Destroying a std::thread that has not
    // been joined would terminate the program.
    for (auto& t : loaders)
        t.join();

    runMessageLoopFor (100);
    // How many of the 900 requests merge depends on timing, so the exact number cannot be checked.
    ASSERT_GT (rootListener.numChildListChanges, 0);

    // Nothing is left marked pending: the next change still reaches the top.
    const auto before = rootListener.numChildListChanges;
    // Starts at the deepest module, so the change has to pass a on its way and would get stuck at
    // a module still marked as pending.
    std::thread last ([a1] { a1->sendChildListChange (false); });
    last.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return rootListener.numChildListChanges > before; }));
}

TEST_F (ProcessorTest, ChainRebuildsItsChildrenBeforeTheyAreRestored)
{
    ProcessorTestChain source (&mc, "chain");
    source.getHandler()->add (new ProcessorTestModule (&mc, "m1"), nullptr);
    source.getHandler()->add (new ProcessorOtherTestModule (&mc, "m2"), nullptr);
    source.getChildProcessor (0)->setAttribute (1, 9.0f, dispatch::DispatchType::ignore);
    source.getChildProcessor (1)->setBypassed (true, dispatch::DispatchType::ignore);

    const auto saved = source.exportState();

    ProcessorTestChain restored (&mc, "chain");
    // The chain starts empty, so the restore has to create m1 and m2 from their stored types
    // before it can match their states by id. In the other order there would be no child to
    // restore into.
    restored.restoreState (saved);

    ASSERT_EQ (restored.getNumChildProcessors(), 2);
    // Shows that the stored type decides which class is created: m2 comes back as the other module
    // class.
    EXPECT_EQ (restored.getChildProcessor (1)->getType(), ProcessorOtherTestModule::otherTypeId);
    EXPECT_EQ (restored.getChildProcessor (0)->getAttribute (1), 9.0f);
    EXPECT_TRUE (restored.getChildProcessor (1)->isBypassed());
    EXPECT_EQ (toXml (restored.exportState()), toXml (saved));
}

TEST_F (ProcessorTest, FailedChainRebuildRestoresNoChild)
{
    ProcessorTestChain source (&mc, "chain");
    source.getHandler()->add (new ProcessorTestModule (&mc, "m1"), nullptr);
    source.getHandler()->add (new ProcessorTestModule (&mc, "m2"), nullptr);
    source.getChildProcessor (0)->setBypassed (true, dispatch::DispatchType::ignore);

    auto saved = source.exportState();
    // Only the second child has an unknown type, so the rebuild gets as far as creating m1 and
    // then fails.
    saved.getChildWithName ("ChildProcessors").getChild (1).setProperty ("Type", "UnknownType", nullptr);

    ProcessorTestChain restored (&mc, "chain");
    restored.restoreState (saved);

    ASSERT_EQ (restored.getNumChildProcessors(), 1);   // created before the failure
    // m1 exists, and its stored state says bypassed, but after a failed rebuild that state is not
    // applied to it.
    EXPECT_FALSE (restored.getChildProcessor (0)->isBypassed());
}

namespace
{
    // Permits nothing, but the test only compares its address to see where it was set.
    struct ProcessorTestConstrainer  : public FactoryType::Constrainer
    {
        bool isTypePermitted (const juce::Identifier&) const override    { return false; }
        juce::String getDescription() const override                     { return "Nothing"; }
    };

    /** A module whose first child is an internal modulator chain. */
    struct ProcessorModulatedTestModule  : public ProcessorTestModule
    {
        ProcessorModulatedTestModule (MainController* mc, const juce::String& id)
            : ProcessorTestModule (mc, id)
        {
            chain = addChild (std::make_unique<ModulatorChain> (mc, id + " Modulation", getVoiceCount(),
                                                                 Modulation::GainMode, this));
        }

        // Has to agree with the constructor, which adds one chain as the first child.
        int getNumOwnChains() const override    { return 1; }

        // Not owned: addChild took the chain over, and this pointer just gives the test access to
        // it.
        ModulatorChain* chain = nullptr;
    };
}

TEST_F (ProcessorTest, ConstrainerReachesTheFactoriesOfInternalModulatorChains)
{
    ProcessorModulatedTestModule module (&mc, "fx");
    // An ordinary module behind the chain. The call has to pass over it, as it has no factory to
    // constrain.
    auto* plain = module.addChild (makeModule ("notAChain"));
    ProcessorTestConstrainer constrainer;

    module.setConstrainerOnInternalChains (&constrainer);

    EXPECT_EQ (module.chain->getFactoryType()->getConstrainer(), &constrainer);
    EXPECT_EQ (plain->getNumChildProcessors(), 0);
}

namespace
{
    struct RegistrationRecord
    {
        MainController* mc = nullptr;
        lattix::OpaqueNode* node = nullptr;
        bool add = false;
        int calls = 0;
    };

    // Global because the recording function is a free function with no object to write to. It
    // keeps its content between tests, so a test has to reset it first.
    RegistrationRecord lastRegistration;

    void recordRegistration (MainController& mc, lattix::OpaqueNode& node, bool add)
    {
        // The right side is built first and reads the old count, so calls goes up by one while the
        // other fields are replaced.
        lastRegistration = { &mc, &node, add, lastRegistration.calls + 1 };
    }
}

TEST_F (ProcessorTest, TheBaseRegistrationHandsTheNodeToTheControllersSources)
{
    auto p = makeModule ("Gain");
    int stand_in = 0;
    // There is no node behind this address: it may be stored and compared, but nothing may read
    // through it.
    auto* node = reinterpret_cast<lattix::OpaqueNode*> (&stand_in);   // only passed along

    lastRegistration = {};
    Processor::setNodeTargetRegistration (recordRegistration);

    p->registerRuntimeTargets (node, true);
    EXPECT_EQ (lastRegistration.calls, 1);
    EXPECT_EQ (lastRegistration.mc, p->getMainController());
    EXPECT_EQ (lastRegistration.node, node);
    EXPECT_TRUE (lastRegistration.add);

    // The same function serves for adding and removing, and only the flag tells the two apart.
    p->registerRuntimeTargets (node, false);
    EXPECT_EQ (lastRegistration.calls, 2);
    EXPECT_FALSE (lastRegistration.add);

    // A null node is stopped before the registration function, so the count stays at 2.
    p->registerRuntimeTargets (nullptr, true);
    EXPECT_EQ (lastRegistration.calls, 2);

    // The function is set on the class and not on p, so it would otherwise stay in place for later
    // tests. With none set, registering does nothing.
    Processor::setNodeTargetRegistration (nullptr);
    p->registerRuntimeTargets (node, true);
    EXPECT_EQ (lastRegistration.calls, 2);
}
