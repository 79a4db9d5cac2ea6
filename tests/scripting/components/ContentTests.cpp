/*
 * Exercises the Content object that scripts use to build their interface: adding and finding
 * components, restoring values, notifying listeners and listing the methods a script sees. The
 * tests share the fixture's content, its processor in s and the add helper, which places a probe
 * component by name. A component lives both in the content's list and as a child of its property
 * tree, so several tests check the two together. Creation is open when a test starts, closes with
 * endInitialization() and opens again with beginInitialization().
 */
#include "tests/scripting/components/ComponentTestFixture.h"

#include <functional>

namespace orvo
{
namespace
{

using testing::ContentFixture;
using testing::OtherProbeComponent;
using testing::ProbeComponent;
using P = ScriptingApi::Content::ScriptComponent::Properties;

} // namespace

using ContentComponents = ContentFixture;

TEST_F (ContentComponents, ANewComponentAppendsItsTreeLastWithTypeIdAndPosition)
{
    // With a single component, first and last place would be the same. This one makes child 1 and
    // index 1 prove that Knob was appended.
    add ("First");
    auto* knob = add ("Knob", 30, 40);
    ASSERT_NE (knob, nullptr);

    auto root = content->getContentProperties();
    ASSERT_EQ (root.getNumChildren(), 2);

    const auto last = root.getChild (1);
    EXPECT_EQ (last.getType(), juce::Identifier ("Component"));
    EXPECT_EQ (last["type"].toString(), "ScriptProbe");
    EXPECT_EQ (last["id"].toString(), "Knob");
    EXPECT_EQ ((int) last["x"], 30);
    EXPECT_EQ ((int) last["y"], 40);
    // ValueTree equality compares the shared node, not the contents, so a copy with the same
    // properties would fail here.
    EXPECT_EQ (knob->getPropertyValueTree(), last) << "the component takes the tree the Content built";

    EXPECT_EQ (content->getNumComponents(), 2);
    EXPECT_EQ (content->getComponentIndex (knob), 1);
    EXPECT_EQ (s.script->getNumParameters(), 2) << "every component is a parameter of the processor";
}

TEST_F (ContentComponents, AnExistingNameMovesTheComponentAndAnotherTypeUnderItGivesNone)
{
    auto* knob = add ("Knob", 1, 2);
    // A ValueTree is a handle to shared data. Without the deep copy this would follow later
    // changes, and the child count below would be compared with itself.
    const auto tree = content->getContentProperties().createCopy();

    // The same pointer comes back and the count stays at 1, so script code holding the first
    // result keeps a working reference while x goes from 1 to 50 and y from 2 to 60.
    EXPECT_EQ (add ("Knob", 50, 60), knob);
    EXPECT_EQ ((int) knob->get ("x"), 50);
    EXPECT_EQ ((int) knob->get ("y"), 60);
    EXPECT_EQ (content->getNumComponents(), 1);

    // The name is taken by a component of another type, so neither a second entry nor the position
    // 7, 8 may show up anywhere.
    EXPECT_EQ (content->addComponent<OtherProbeComponent> ("Knob", 7, 8), nullptr);
    EXPECT_EQ (content->getNumComponents(), 1);
    EXPECT_EQ (content->getContentProperties().getNumChildren(), tree.getNumChildren());
    EXPECT_EQ ((int) knob->get ("x"), 50) << "an add that gives none leaves the component where it was";
    EXPECT_EQ ((int) knob->get ("y"), 60);
}

TEST_F (ContentComponents, ComponentsCanBeAddedOnlyDuringTheInitCallback)
{
    add ("During");
    content->endInitialization();

    EXPECT_EQ (add ("After"), nullptr);
    EXPECT_EQ (content->getNumComponents(), 1);
    EXPECT_FALSE (content->isComponentCreationAllowed());
    EXPECT_TRUE (content->isInitialised());
    EXPECT_NE (content->getUpdateWatcher(), nullptr);

    // Opening the next initialisation takes the update watcher away again, and names can be added
    // once more.
    content->beginInitialization();
    EXPECT_EQ (content->getUpdateWatcher(), nullptr);
    EXPECT_NE (add ("AtTheNextCompile"), nullptr);
}

TEST_F (ContentComponents, ANewComponentTakesTheValueTheProcessorStoredForItsName)
{
    // The counted pointer keeps the first component alive after the list lets go of it. Otherwise
    // its address could be reused, and comparing it with the new component would prove nothing.
    ScriptingApi::Content::ScriptComponent::Ptr first (add ("Stored"));
    // 0.625 is 5/8, which is exact in binary as float and as double, so rounding can't blur the
    // comparison further down.
    first->setValue (0.625);

    // What a recompile does: the processor keeps the values, the list is rebuilt.
    s.script->restoreContent ([this]
    {
        // The lambda is called on the spot, so the values are exported while the component still
        // exists. They travel as a child of a processor state, the shape in which restoreContent()
        // is given them.
        juce::ValueTree state ("Processor");
        state.addChild (content->exportAsValueTree(), -1, nullptr);
        return state;
    }());

    // The list has to be emptied before the name is added again: with Stored still in it, add()
    // would hand back the old component and no restore would be tested.
    content->cleanJavascriptObjects();
    content->beginInitialization();

    auto* again = add ("Stored");
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again, first.get());
    EXPECT_DOUBLE_EQ ((double) again->getValue(), 0.625);
    // A name without a stored value starts at 0.0, which shows that 0.625 was matched by name and
    // not given to whichever component came next.
    EXPECT_DOUBLE_EQ ((double) add ("Fresh")->getValue(), 0.0);
}

TEST_F (ContentComponents, LookupByNameAndIndexAnswersNoneOutsideTheList)
{
    auto* a = add ("A");
    auto* b = add ("B");

    struct Case { int index; ScriptingApi::Content::ScriptComponent* expected; };
    // With two components the valid indices are 0 and 1, so -1 and 2 are the nearest misses at
    // either end.
    const Case cases[] = { { 0, a }, { 1, b }, { -1, nullptr }, { 2, nullptr } };

    for (const auto& c : cases)
        EXPECT_EQ (content->getComponentByIndex (c.index), c.expected) << c.index;

    EXPECT_EQ (content->getComponentById ("B"), b);
    EXPECT_EQ (content->getComponentById ("C"), nullptr);
    EXPECT_EQ (content->getComponentIndex (juce::Identifier ("C")), -1);
    // The cast selects the overload that takes a component pointer, as the function also accepts
    // an Identifier.
    EXPECT_EQ (content->getComponentIndex (static_cast<const ScriptingApi::Content::ScriptComponent*> (nullptr)), -1);
    EXPECT_EQ (content->getComponentTree ("B"), b->getPropertyValueTree());
}

TEST_F (ContentComponents, TheCleanUpDropsTheRecordedPropertiesAndTheInitialisedMark)
{
    auto* knob = add ("Knob");
    knob->set ("text", "x");
    content->endInitialization();
    // Makes sure that something was recorded, since the check for emptiness after the clean-up
    // would otherwise pass without any clean-up.
    ASSERT_FALSE (knob->getScriptChangedProperties().isEmpty());

    content->cleanScriptReferences();

    EXPECT_TRUE (knob->getScriptChangedProperties().isEmpty());
    EXPECT_FALSE (content->isInitialised());
    // The component itself stays in the list, unlike with cleanJavascriptObjects(), after which
    // the same name gives a new one.
    EXPECT_EQ (content->getNumComponents(), 1);
}

TEST_F (ContentComponents, ScriptsReachTheContentAndItsComponentsAsObjects)
{
    const auto result = s.compile (testing::ScriptProcessorInstrument::makeScript ("var c = Content;"));
    ASSERT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();

    auto* content2 = s.script->getScriptingContent();
    EXPECT_EQ (s.evaluate ("typeof Content").toString(), "object");
    // Compares addresses: the script holds the C++ content itself, not a wrapper or a copy.
    EXPECT_EQ (s.evaluate ("Content").getDynamicObject(), content2);
}

} // namespace orvo

namespace orvo
{

namespace
{
// Counts rebuild messages and notes each drag action it is asked about. It declines drag queries
// until a test gives it an answer.
struct CountingRebuildListener  : public ScriptingApi::Content::RebuildListener
{
    void contentWasRebuilt() override   { ++rebuilds; }

    bool onDragAction (int action, ScriptingApi::Content::ScriptComponent*, juce::var& data) override
    {
        asked.add (action);

        // A default var is void, so an untouched listener returns false and leaves the caller's
        // data as it was.
        if (answer.isVoid())
            return false;

        data = answer;
        return true;
    }

    int rebuilds = 0;
    juce::Array<int> asked;
    juce::var answer;
};

struct GuideCountingScreenshotListener  : public ScreenshotListener
{
    void guidesChanged() override       { ++guideChanges; }
    int guideChanges = 0;
};
} // namespace

TEST_F (ContentComponents, RebuildMessagesReachTheLiveListenersAndDropTheGoneOnes)
{
    CountingRebuildListener staying;
    auto leaving = std::make_unique<CountingRebuildListener>();
    content->addRebuildListener (&staying);
    content->addRebuildListener (leaving.get());
    content->addRebuildListener (&staying);

    content->sendRebuildMessage();
    EXPECT_EQ (staying.rebuilds, 1) << "a listener is registered once; the message thread hears at once";
    EXPECT_EQ (leaving->rebuilds, 1);

    // The listener dies while still registered, so the next message must skip its entry instead of
    // calling into freed memory.
    leaving.reset();
    content->sendRebuildMessage();
    EXPECT_EQ (staying.rebuilds, 2);

    content->removeRebuildListener (&staying);
    content->sendRebuildMessage();
    EXPECT_EQ (staying.rebuilds, 2);
}

TEST_F (ContentComponents, AListenerThatLeavesDuringItsCallbackLetsTheOthersHearIt)
{
    // One that goes when told (a closing view) must not make the next one miss the message.
    struct LeavingListener  : public CountingRebuildListener
    {
        explicit LeavingListener (ScriptingApi::Content& c) : content (c) {}

        void contentWasRebuilt() override                   { ++rebuilds; content.removeRebuildListener (this); }
        void contentRebuildStateChanged (bool) override     { ++stateChanges; content.removeRebuildListener (this); }

        bool onDragAction (int action, ScriptingApi::Content::ScriptComponent*, juce::var&) override
        {
            asked.add (action);
            content.removeRebuildListener (this);
            // Returning false lets the query travel on to the next listener; true would end it
            // here and the drag case could not be checked.
            return false;
        }

        ScriptingApi::Content& content;
        int stateChanges = 0;
    };

    struct StateCountingListener  : public CountingRebuildListener
    {
        void contentRebuildStateChanged (bool) override     { ++stateChanges; }
        int stateChanges = 0;
    };

    // Each row pairs one kind of message with the counter that it raises in the listener standing
    // behind the leaving one.
    struct Case { const char* what; std::function<void (ScriptingApi::Content&)> send; std::function<int (const StateCountingListener&)> heard; };
    const Case cases[] = {
        { "rebuilt", [] (auto& c) { c.sendRebuildMessage(); }, [] (auto& l) { return l.rebuilds; } },
        { "rebuild state", [] (auto& c) { c.sendRebuildStateToListeners (true); }, [] (auto& l) { return l.stateChanges; } },
        { "drag query", [] (auto& c) { juce::var d; c.sendDragAction (2, nullptr, d); }, [] (auto& l) { return l.asked.size(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both listeners are created afresh for each row, so the counters start at zero and a
        // count of 1 belongs to this message alone.
        LeavingListener leaving (*content);
        StateCountingListener next;
        // The leaving listener must come first. In a plain loop by index, its removal at 0 would
        // move next from 1 to 0, the loop would go on to 1 and end, and next would hear nothing.
        content->addRebuildListener (&leaving);
        content->addRebuildListener (&next);

        c.send (*content);
        EXPECT_EQ (c.heard (next), 1);

        content->removeRebuildListener (&next);
        // Normally a repeat, since leaving has removed itself in its callback. It matters when the
        // callback didn't run, as the listener is about to go out of scope.
        content->removeRebuildListener (&leaving);
    }
}

TEST_F (ContentComponents, ADragQueryStopsAtTheFirstListenerThatAnswers)
{
    CountingRebuildListener silent, answering, last;
    // The middle listener alone has an answer, so the query must pass silent, stop here and never
    // reach last.
    answering.answer = "Knob";

    for (auto* l : { &silent, &answering, &last })
        content->addRebuildListener (l);

    juce::var data;
    EXPECT_TRUE (content->sendDragAction (3, nullptr, data));
    EXPECT_EQ (data.toString(), "Knob");
    EXPECT_EQ (silent.asked, juce::Array<int> ({ 3 }));
    EXPECT_EQ (answering.asked, juce::Array<int> ({ 3 }));
    EXPECT_TRUE (last.asked.isEmpty());

    // With no one left to answer, the query runs through both remaining listeners, reaches last
    // for the first time and returns false.
    content->removeRebuildListener (&answering);
    EXPECT_FALSE (content->sendDragAction (2, nullptr, data));
    EXPECT_EQ (last.asked, juce::Array<int> ({ 2 }));
}

TEST_F (ContentComponents, AScreenshotListenerIsKeptOnceAndTheGuidesEmptyAtEachCompilation)
{
    GuideCountingScreenshotListener listener;
    content->addScreenshotListener (&listener);
    content->addScreenshotListener (&listener);
    content->addScreenshotListener (nullptr);
    // Three calls leave one entry: the repeat and the null pointer are both ignored.
    EXPECT_EQ (content->getNumScreenshotListeners(), 1);

    content->addVisualGuide (juce::Array<juce::var> { 0, 100 }, (juce::int64) 0xFFFF0000);
    EXPECT_EQ (content->getVisualGuides().size(), 1);
    EXPECT_EQ (listener.guideChanges, 1);

    // Together these two calls stand for a compilation. The guides are checked after both, so the
    // test doesn't settle which of them empties the list.
    content->endInitialization();
    content->beginInitialization();

    EXPECT_TRUE (content->getVisualGuides().isEmpty());
}

} // namespace orvo

namespace orvo
{

// A script that lists the Content object's members (a for-in loop, the debugger, JSON) sees
// its methods in this order.
TEST_F (ContentComponents, TheScriptMethodsAreListedInTheirTableOrder)
{
    // Adding, renaming or moving a script method means changing this list and the count below.
    const juce::StringArray expected {
        "addButton", "addKnob", "addLabel", "addComboBox", "addTable", "addImage", "addViewport", "addPanel",
        "addAudioWaveform", "addSliderPack", "addFloatingTile", "addMultipageDialog", "addWebView", "addDynamicContainer",
        "setContentTooltip", "setToolbarProperties", "setHeight", "setWidth", "createScreenshot", "addVisualGuide",
        "getInterfaceSize", "makeFrontInterface", "makeFullScreenInterface", "showModalTextInput", "setName",
        "getComponent", "getAllComponents", "componentExists", "setPropertiesFromJSON", "setValuePopupData",
        "storeAllControlsAsPreset", "restoreAllControlsFromPreset", "setUseHighResolutionForPanels", "setColour",
        "clear", "isCtrlDown", "createPath", "createShader", "setSuspendTimerCallback", "setKeyPressCallback",
        "createMarkdownRenderer", "createSVG", "getScreenBounds", "getCurrentTooltip", "createLocalLookAndFeel",
        "isMouseDown", "getComponentUnderMouse", "callAfterDelay", "getComponentUnderDrag", "refreshDragImage"
    };

    juce::StringArray listed;

    // A NamedValueSet is walked in the order in which its entries were set, so this loop yields
    // the registration order.
    for (const auto& p : content->getProperties())
        listed.add (p.name.toString());

    EXPECT_EQ (listed.size(), 50);
    // Joining the names makes a failure print both complete lists, where a misplaced name is easy
    // to find.
    EXPECT_EQ (listed.joinIntoString (", "), expected.joinIntoString (", "));
}

} // namespace orvo
