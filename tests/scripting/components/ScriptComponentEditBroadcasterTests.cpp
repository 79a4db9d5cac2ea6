/*
 * Checks how the broadcaster that the editing tools share keeps a selection of script components,
 * changes their properties with and without undo, lets a component learn a connection, and opens
 * JSON editors. Tests act through the fixture's broadcaster on components they add or compile,
 * then compare the selection as joined names, the property values, and what a recording listener
 * heard. Selection and property messages of direct calls are checked as soon as the call returns.
 * The reset of the history, the learn messages and the emptying after a compile are waited for by
 * running the message loop.
 */
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "scripting/components/ScriptComboBox.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/components/ScriptTableListModel.h"
#include "scripting/components/ScriptedViewport.h"
#include "tests/scripting/components/ComponentTestFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
using Component = ScriptingApi::Content::ScriptComponent;
using Broadcaster = ScriptComponentEditBroadcaster;

/** Records what an editing tool hears. */
struct RecordingListener  : public ScriptComponentEditListener
{
    // Registers on construction, so the counters start at zero from that point. Tests build the
    // listener after the setup whose messages must not count.
    explicit RecordingListener (Processor* p) : ScriptComponentEditListener (p)  { addAsScriptEditListener(); }

    void scriptComponentSelectionChanged() override     { ++numSelectionMessages; }

    void scriptComponentPropertyChanged (Component* c, const juce::Identifier& id, const juce::var& v) override
    {
        // Stores each message as one string, such as "K1.text=one", so that a test can compare
        // component, property and value together, and the order of several messages too.
        propertyMessages.add (c->getNameAsString() + "." + id.toString() + "=" + v.toString());
    }

    void undoRedoPerformed() override                   { ++numUndoRedo; }

    int numSelectionMessages = 0;
    int numUndoRedo = 0;
    juce::StringArray propertyMessages;
};

struct EditBroadcasterFixture  : public ContentFixture
{
    // Takes the broadcaster from the instrument, which owns it; the fixture keeps a plain pointer
    // and must not delete it.
    EditBroadcasterFixture()
    {
        b = s.instrument.getScriptComponentEditBroadcaster();
    }

    // Adds a component of a concrete type for the tests that need behaviour of sliders, combo
    // boxes or panels, and returns it with that type, so no cast is needed.
    template <class T = ScriptingApi::Content::ScriptSlider>
    T* addTyped (const juce::String& name, int x = 0, int y = 0)
    {
        return content->addComponent<T> (juce::Identifier (name), x, y);
    }

    // Keeps the order of the selection, so comparing the joined names also catches a wrong order:
    // "K2,K1" is not "K1,K2".
    juce::StringArray selectionNames() const
    {
        juce::StringArray names;

        for (auto* c : b->getSelection())
            names.add (c->getNameAsString());

        return names;
    }

    Broadcaster* b = nullptr;
};

// Reads a property as text, which lets a number be compared with a literal: an x of 40 is "40".
juce::String prop (Component* c, const char* id)
{
    return c->getScriptObjectProperty (juce::Identifier (id)).toString();
}
} // namespace

//==============================================================================
TEST_F (EditBroadcasterFixture, TheControllerOwnsOneBroadcasterWhoseHistoryItsResetForgets)
{
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (Broadcaster::getFor (&s.instrument), b);

    auto* knob = add ("Knob");
    // One edit with undo, so that the history holds something the reset can forget; the assertion
    // below keeps the final check from passing on a history that was empty all along.
    b->setScriptComponentProperty (knob, "x", 10);
    ASSERT_TRUE (b->getUndoManager().canUndo());

    b->clearSelection (juce::dontSendNotification);
    s.instrument.clearPreset (juce::dontSendNotification);
    s.script = nullptr;
    // The result of the wait is dropped, so a history that is never emptied shows up in the
    // expectation below, not here.
    runMessageLoopUntil ([this] { return ! b->getUndoManager().canUndo(); });

    EXPECT_FALSE (b->getUndoManager().canUndo()) << "the reset leaves nothing to undo";
}

// The rule is that a component and its parent are not selected together. Which one stays depends
// on the order: a child added after its parent is refused, while a parent added after its child
// takes the child's place.
TEST_F (EditBroadcasterFixture, AChildOfASelectedParentIsNotAddedAndASelectedParentDropsItsChildren)
{
    auto* panel = add ("Panel");
    auto* child = add ("Child");
    auto* other = add ("Other");
    // The parent is set through the property, and the next line makes sure that it took effect,
    // since the rest proves nothing for two unrelated components.
    child->setScriptObjectPropertyWithChangeMessage ("parentComponent", "Panel");
    ASSERT_EQ (child->getParentScriptComponent(), panel);

    RecordingListener l (s.script);

    b->addToSelection (panel);
    b->addToSelection (child);
    EXPECT_EQ (selectionNames().joinIntoString (","), "Panel");
    EXPECT_EQ (l.numSelectionMessages, 1) << "a refused add sends nothing";

    // Goes the other way round. The selection grows to "Child,Other", then adding Panel drops
    // Child and appends Panel, which gives "Other,Panel".
    b->setSelection (child);
    b->addToSelection (other);
    b->addToSelection (panel);
    EXPECT_EQ (selectionNames().joinIntoString (","), "Other,Panel");

    // A null pointer and a component that is already selected both leave the list as it is, with
    // no duplicate and no change of order.
    b->addToSelection (nullptr);
    b->addToSelection (other);
    EXPECT_EQ (selectionNames().joinIntoString (","), "Other,Panel");
}

TEST_F (EditBroadcasterFixture, SelectionOperationsSendTheirMessagesAsAsked)
{
    auto* k1 = add ("K1");
    auto* k2 = add ("K2");
    auto* k3 = add ("K3");
    RecordingListener l (s.script);

    // One operation with the selection expected after it and the number of messages it alone
    // causes.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        const char* selection;
        int messages;          // selection messages this step sends
    };

    // The same two components in two orders, to show that a change of order counts as a new
    // selection and is told, while an equal list is not.
    Broadcaster::ComponentList list12, list21;
    list12.add (k1); list12.add (k2);
    list21.add (k2); list21.add (k1);

    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

    // The rows form one sequence: each starts from the selection the row before left, so moving or
    // removing a row changes what the later ones must expect. Ctrl toggles: K3 is not selected and
    // is added, K2 is selected and is removed. Removing K2 once more changes nothing but still
    // sends a message. The sorted add puts K1 before K3 although K3 was there first. In the last
    // row the one message comes from setSelection, none from the quiet clear.
    const Step steps[] = {
        { "set the list",                 [&] { b->setSelection (list12); },                              "K1,K2", 1 },
        { "the same list again",          [&] { b->setSelection (list12); },                              "K1,K2", 0 },
        { "another order",                [&] { b->setSelection (list21); },                              "K2,K1", 1 },
        { "ctrl adds",                    [&] { b->updateSelectionBasedOnModifier (k3, ctrl); },          "K2,K1,K3", 1 },
        { "ctrl removes",                 [&] { b->updateSelectionBasedOnModifier (k2, ctrl); },          "K1,K3", 1 },
        { "remove of an unselected one",  [&] { b->removeFromSelection (k2); },                           "K1,K3", 1 },
        { "remove without message",       [&] { b->removeFromSelection (k3, juce::dontSendNotification); }, "K1", 0 },
        { "no modifier replaces",         [&] { b->updateSelectionBasedOnModifier (k3, {}); },            "K3", 1 },
        { "sorted add orders by index",   [&] { b->addToSelectionSorted (k1); },                          "K1,K3", 1 },
        { "setSelection of none clears",  [&] { b->setSelection (static_cast<Component*> (nullptr)); },   "", 1 },
        { "clear without message",        [&] { b->setSelection (k2); b->clearSelection (juce::dontSendNotification); }, "", 1 },
    };

    for (const auto& step : steps)
    {
        // The listener counts on through all rows, so each row is judged by the difference, not
        // the total.
        const auto before = l.numSelectionMessages;
        step.run();
        EXPECT_EQ (selectionNames().joinIntoString (","), step.selection) << step.what;
        EXPECT_EQ (l.numSelectionMessages - before, step.messages) << step.what;
    }

    // The last row left the selection empty. This list starts with K2, so K2 is the first
    // component although K1 was created before it.
    b->setSelection (list21);
    EXPECT_TRUE (b->isSelected (k1));
    EXPECT_FALSE (b->isSelected (k3));
    EXPECT_TRUE (b->isFirstComponentInSelection (k2));
    EXPECT_EQ (b->getFirstFromSelection(), k2);
    EXPECT_EQ (b->getNumSelected(), 2);
    EXPECT_TRUE (b->isBeingEdited (s.script));
}

// A delta is added to the value each component has, so A goes from 5 to 15 and C from 20 to 30;
// both keep their distance.
TEST_F (EditBroadcasterFixture, DeltaForTheSelectionMovesEachComponentWithOneActionEach)
{
    auto* a = add ("A", 5, 0);
    auto* c = add ("C", 20, 0);
    b->setSelection (a);
    b->addToSelection (c);

    // Opens a fresh transaction, so that the count below covers just the two actions of the delta
    // and not the ones from earlier edits.
    b->getUndoManager().beginNewTransaction();
    b->setScriptComponentPropertyDeltaForSelection ("x", 10);

    EXPECT_EQ ((int) a->getScriptObjectProperty ("x"), 15);
    EXPECT_EQ ((int) c->getScriptObjectProperty ("x"), 30);
    EXPECT_EQ (b->getUndoManager().getNumActionsInCurrentTransaction(), 2);

    // Both actions belong to one transaction, so a single undo brings back both positions.
    b->undo (true);
    EXPECT_EQ ((int) a->getScriptObjectProperty ("x"), 5);
    EXPECT_EQ ((int) c->getScriptObjectProperty ("x"), 20);
}

// Guards against an undo action that reads its old value again when it is redone: the values must
// go 7, 40, 7, 40, 7, and the last one must come from the first edit.
TEST_F (EditBroadcasterFixture, UndoAfterRedoRestoresTheValuesTakenFirst)
{
    auto* knob = add ("Knob", 7, 0);
    RecordingListener l (s.script);
    b->setSelection (knob);

    b->getUndoManager().beginNewTransaction();
    b->setScriptComponentProperty (knob, "x", 40);
    EXPECT_EQ (prop (knob, "x"), "40");

    b->undo (true);
    EXPECT_EQ (prop (knob, "x"), "7");
    // The argument false means redo, so the value goes forward to 40 again. It is counted like an
    // undo, which makes three calls in total.
    b->undo (false);
    EXPECT_EQ (prop (knob, "x"), "40");
    b->undo (true);
    EXPECT_EQ (prop (knob, "x"), "7");
    EXPECT_EQ (l.numUndoRedo, 3);
}

// A message goes out for each component selected at the time of sending, whichever component was
// edited. A tool can therefore hear about components whose own value did not change.
TEST_F (EditBroadcasterFixture, PropertyMessagesNameTheComponentsSelectedWhenTheyAreSent)
{
    auto* k1 = add ("K1");
    auto* k2 = add ("K2");
    auto* k3 = add ("K3");
    RecordingListener l (s.script);

    b->setSelection (k1);
    b->getUndoManager().beginNewTransaction();
    b->setScriptComponentProperty (k1, "text", "one");
    EXPECT_EQ (l.propertyMessages.joinIntoString ("|"), "K1.text=one");

    Broadcaster::ComponentList both;
    both.add (k2); both.add (k3);
    // The selection moves away from K1 between the edit and its undo, so the undo changes K1 but
    // the messages name K2 and K3.
    b->setSelection (both);
    l.propertyMessages.clear();
    b->undo (true);

    EXPECT_EQ (l.propertyMessages.joinIntoString ("|"), "K2.text=K1|K3.text=K1")
        << "undo tells about the selection of that moment (the old text was the default, the name)";
    EXPECT_EQ (prop (k1, "text"), "K1");

    l.propertyMessages.clear();
    // Passing false as the last argument leaves out the messages, not the change: both values are
    // still written, with and without undo.
    b->setScriptComponentProperty (k1, "text", "quiet", false);
    b->setScriptComponentPropertyWithoutUndo (k1, "tooltip", "tip", false);
    EXPECT_TRUE (l.propertyMessages.isEmpty()) << "without notify nobody hears";
    EXPECT_EQ (prop (k1, "text"), "quiet");
    EXPECT_EQ (prop (k1, "tooltip"), "tip");

    // Edits K1 while K2 and K3 are selected. The messages again name the selected ones, so this
    // path follows the same rule as the undo.
    b->setScriptComponentPropertyWithoutUndo (k1, "tooltip", "tip2");
    EXPECT_EQ (l.propertyMessages.joinIntoString ("|"), "K2.tooltip=tip2|K3.tooltip=tip2");

    l.propertyMessages.clear();
    // Two components are edited, and each edit sends one message for each of the two selected
    // components, which makes 2 x 2 = 4.
    b->setScriptComponentPropertyForSelection ("text", "both");
    EXPECT_EQ (prop (k2, "text"), "both");
    EXPECT_EQ (prop (k3, "text"), "both");
    EXPECT_EQ (l.propertyMessages.size(), 4) << "each of the two components is told about both";
}

TEST_F (EditBroadcasterFixture, OnlyLiveListenersOfTheEditedProcessorAreTold)
{
    auto* knob = add ("Knob");
    RecordingListener mine (s.script);
    // Registers with the same broadcaster but for another processor. It counts as a listener, yet
    // must hear nothing about components of the script processor.
    RecordingListener foreign (s.sine);
    // Held by a pointer so that the test can destroy it early, without calling
    // removeAsScriptEditListener itself.
    auto gone = std::make_unique<RecordingListener> (s.script);
    mine.addAsScriptEditListener();     // a second registration is ignored

    EXPECT_EQ (b->getNumListeners(), 3);
    gone.reset();

    // This message walks the listeners, which is when the destroyed one is dropped: three were
    // registered, and mine and foreign remain.
    b->setSelection (knob);
    EXPECT_EQ (mine.numSelectionMessages, 1);
    EXPECT_EQ (foreign.numSelectionMessages, 0);
    EXPECT_EQ (b->getNumListeners(), 2) << "the gone listener is dropped by the walk";

    // An explicit removal takes effect at once and needs no further message.
    foreign.removeAsScriptEditListener();
    EXPECT_EQ (b->getNumListeners(), 1);
}

TEST_F (EditBroadcasterFixture, ChangeDescriptionsNameTheComponentOrTheSelection)
{
    auto* knob = add ("Knob", 12, 0);

    // The old value is read from the component, so the description must be made before the change
    // is applied. Without a component there is no single old value, and just the new one is named.
    EXPECT_EQ (Broadcaster::getChangeDescription (knob, "x", 30), "Knob.x: 12 -> 30");
    EXPECT_EQ (Broadcaster::getChangeDescription (nullptr, "x", 30), "Property Change for selection: x -> 30");
    EXPECT_TRUE (Broadcaster::isPositionProperty ("x"));
    EXPECT_TRUE (Broadcaster::isPositionProperty ("y"));
    EXPECT_FALSE (Broadcaster::isPositionProperty ("width"));
}

//==============================================================================
TEST_F (EditBroadcasterFixture, LearningTheSameComponentTwiceEndsLearningAndLearnModeTakesTheOnlySelected)
{
    auto* k1 = add ("K1");
    auto* k2 = add ("K2");

    // A stand-alone receiver for the learn broadcaster. It is weakly referenceable because the
    // broadcaster takes the object itself along with the callback.
    struct Tool
    {
        Component* heard = nullptr;
        int numHeard = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Tool)
    } tool;

    // Starts with a component that is not learned, so that the null found later must have been
    // written by a callback.
    tool.heard = k2;
    b->getLearnBroadcaster().addListener (tool, [] (Tool& t, Component* c) { t.heard = c; ++t.numHeard; }, false);

    b->setCurrentlyLearnedComponent (k1);
    // The second call with the same component works as a toggle and ends the learning. The getter
    // shows this at once, while the listener hears it through the message loop.
    b->setCurrentlyLearnedComponent (k1);
    EXPECT_EQ (b->getCurrentlyLearnedComponent(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tool.numHeard > 0; }));
    EXPECT_EQ (tool.heard, nullptr) << "the learn broadcaster sends the latest state";

    // Switching learn mode on takes over the selection when it holds exactly one component, here
    // K2; switching it off lets that component go again.
    b->setSelection (k2);
    b->setLearnMode (true);
    EXPECT_TRUE (b->isLearnModeActive());
    EXPECT_EQ (b->getCurrentlyLearnedComponent(), k2);

    b->setLearnMode (false);
    EXPECT_EQ (b->getCurrentlyLearnedComponent(), nullptr);

    // K2 is still selected, so this makes two. Learn mode then has no single candidate and picks
    // none.
    b->addToSelection (k1);
    b->setLearnMode (true);
    EXPECT_EQ (b->getCurrentlyLearnedComponent(), nullptr) << "two selected: none is learned";

    // The tool is a local object and is taken off the list before it goes out of scope.
    b->getLearnBroadcaster().removeListener (&tool);
}

// Applies the same kind of data to three types of component. Text, range, value and connection are
// checked for all of them, while mode and middle position are checked for the slider and the items
// for the combo box.
TEST_F (EditBroadcasterFixture, LearnDataWritesRangeTextValueAndConnection)
{
    using Slider = ScriptingApi::Content::ScriptSlider;
    using ComboBox = ScriptingApi::Content::ScriptComboBox;

    auto* slider = addTyped<Slider> ("Knob");
    auto* combo = addTyped<ComboBox> ("Box");
    auto* plain = add ("Plain");

    // A null pointer in one of the expected fields means that the property is not checked for this
    // row.
    struct Case
    {
        Component* target;
        double skew;
        const char* mode;
        const char* expectedMode;
        const char* expectedMiddle;   // "" when the property must stay at its default
        const char* expectedItems;
    };

    // Read before the first row runs, since that row overwrites the middle position.
    const auto defaultMiddle = prop (slider, "middlePosition");
    const auto defaultMode = prop (slider, "mode");

    // The middle position is the value at half of the slider's travel. With a range of 0 to 1 and
    // a skew of 0.5 that is 0.5 to the power of 1 / 0.5, which gives 0.25. The items arrive as an
    // array and are stored as one string with a line break between them.
    const Case cases[] = {
        { slider, 0.5, "Frequency", "Frequency", "0.25", nullptr },
        { slider, 1.0, "",          "Frequency", "",     nullptr },
        { combo,  0.5, "Frequency", nullptr,     nullptr, "Sine\nSaw" },
        { plain,  0.5, "Frequency", nullptr,     nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        // Both slider rows use the same object, so without this the second would still find the
        // 0.25 written by the first. The mode is not put back between them.
        if (c.target == slider)
            slider->setScriptObjectPropertyWithChangeMessage ("middlePosition", defaultMiddle);

        // Needed in each turn because applying the data ends the learning. For the same reason the
        // second slider row starts to learn again here, and is not toggled off.
        b->setCurrentlyLearnedComponent (c.target);

        Broadcaster::LearnData data;
        data.processorId = "Elsewhere";
        data.parameterId = "Gain";
        data.value = 0.75;
        data.name = "Volume";
        data.range = juce::NormalisableRange<double> (0.0, 1.0, 0.0, c.skew);
        data.mode = c.mode;
        data.items = juce::StringArray { "Sine", "Saw" };
        b->applyLearnData (data);

        const auto what = c.target->getNameAsString() + " skew " + juce::String (c.skew);
        EXPECT_EQ (prop (c.target, "text"), "Volume") << what;
        EXPECT_EQ ((double) c.target->getScriptObjectProperty ("min"), 0.0) << what;
        EXPECT_EQ ((double) c.target->getScriptObjectProperty ("max"), 1.0) << what;
        // Compared with a small tolerance because the value is a floating point number.
        EXPECT_NEAR ((double) c.target->getValue(), 0.75, 1e-9) << what;
        EXPECT_EQ (prop (c.target, "processorId"), "Elsewhere") << what;
        EXPECT_EQ (prop (c.target, "parameterId"), "Gain") << what;
        EXPECT_EQ (b->getCurrentlyLearnedComponent(), nullptr) << what << ": learning ends";

        if (c.expectedMode != nullptr)
        {
            EXPECT_EQ (prop (c.target, "mode"), c.expectedMode) << what;
        }

        if (c.expectedMiddle != nullptr)
        {
            EXPECT_EQ (prop (c.target, "middlePosition"), juce::String (c.expectedMiddle).isEmpty() ? defaultMiddle : c.expectedMiddle) << what;
        }

        if (c.expectedItems != nullptr)
        {
            EXPECT_EQ (prop (c.target, "items"), c.expectedItems) << what;
        }
    }

    juce::ignoreUnused (defaultMode);

    // The last row ended the learning, so there is no target here and the data must be dropped.
    b->applyLearnData ({});
    EXPECT_EQ (prop (plain, "text"), "Volume") << "without a learned component nothing changes";
}

// A component that learns a connection gives up its custom callback, even when the data it gets is
// only default constructed.
TEST_F (EditBroadcasterFixture, LearningRemovesTheControlCallback)
{
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
const var k = Content.addKnob("Knob", 0, 0);
inline function onKnob(component, value) { Console.print(value); };
k.setControlCallback(onKnob);
)")).r.wasOk());

    auto* knob = s.script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);
    // Makes sure that the script did set a callback; otherwise the last check would pass without
    // any removal.
    ASSERT_NE (knob->getCustomControlCallback(), nullptr);

    b->setCurrentlyLearnedComponent (knob);
    b->applyLearnData ({});
    EXPECT_EQ (knob->getCustomControlCallback(), nullptr);
}

//==============================================================================
TEST_F (EditBroadcasterFixture, ARebuildEmptiesTheSelectionAndTellsTheTools)
{
    auto* knob = add ("Knob");
    content->endInitialization();
    RecordingListener l (s.script);
    b->setSelection (knob);
    ASSERT_EQ (l.numSelectionMessages, 1);

    // Called directly on the test's thread, the rebuild has emptied the selection and told the
    // listener by the time it returns. The two messages are the selection above and this emptying.
    content->rebuildComponents();

    EXPECT_EQ (b->getNumSelected(), 0);
    EXPECT_EQ (l.numSelectionMessages, 2);
}

TEST_F (EditBroadcasterFixture, ACompileEmptiesTheSelectionAndTellsTheTools)
{
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var k = Content.addKnob(\"Knob\", 0, 0);")).r.wasOk());
    // Built after the first compile, so that it counts just the selection and the emptying caused
    // by the second compile.
    RecordingListener l (s.script);
    b->setSelection (s.script->getScriptingContent()->getComponentById ("Knob"));

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var k = Content.addKnob(\"Knob\", 0, 0);")).r.wasOk());
    // After a compile the emptying can arrive later than the call returns, so the loop runs until
    // it is there or the wait ends; the expectations decide.
    runMessageLoopUntil ([&] { return b->getNumSelected() == 0; });

    EXPECT_EQ (b->getNumSelected(), 0);
    EXPECT_EQ (l.numSelectionMessages, 2);
}

namespace
{
// The smallest panel that can be created: it has no content and lists no modules, because the test
// needs only a parent of this type around the clicked component.
struct ConnectedPanel  : public PanelWithProcessorConnection
{
    using PanelWithProcessorConnection::PanelWithProcessorConnection;

    juce::Identifier getPanelTypeId() const override        { return "TestConnected"; }
    juce::Identifier getProcessorTypeId() const override    { return "TestSynth"; }
    juce::Component* createContentComponent (int) override  { return nullptr; }
    void fillModuleList (juce::StringArray&) override       {}
};
} // namespace

TEST_F (EditBroadcasterFixture, TheDebuggerSelectsTheComponentBehindAnEntryUnlessClickedInAConnectedPanel)
{
    // Declared first and so destroyed last, after the tile and the components that need it.
    juce::ScopedJuceInitialiser_GUI gui;
    auto* k1 = add ("K1");
    auto* k2 = add ("K2");
    RecordingListener l (s.script);
    b->setSelection (k1);

    FloatingTile tile (&s.instrument, nullptr);
    ConnectedPanel panel (&tile);
    // One component becomes a child of the panel, the other has no parent. This is the difference
    // that the two clicks below test.
    juce::Component insidePanel, elsewhere;
    panel.addAndMakeVisible (insidePanel);

    // The same event serves both clicks and names the outside component each time, so only the
    // second argument of the callback can change the outcome.
    juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, {}, {}, {}, {}, {}, &elsewhere, &elsewhere,
                        juce::Time(), {}, juce::Time(), 2, false);

    k2->doubleClickCallback (e, &insidePanel);
    EXPECT_EQ (b->getFirstFromSelection(), k1) << "inside a connected panel nothing happens";

    k2->doubleClickCallback (e, &elsewhere);
    EXPECT_EQ (selectionNames().joinIntoString (","), "K2");
    // One message is from selecting K1 and one from the second click. The click inside the panel
    // sent none.
    EXPECT_EQ (l.numSelectionMessages, 2);
}

//==============================================================================
TEST_F (EditBroadcasterFixture, EditedJSONReplacesTheSelectedTreesWithUndo)
{
    auto* k1 = add ("K1", 5, 6);
    auto* k2 = add ("K2");
    auto* k3 = add ("K3");
    juce::ignoreUnused (k3);
    content->endInitialization();
    b->setSelection (k1);
    b->addToSelection (k2);

    // The array follows the order of the selection, and applying an edited array matches its
    // elements to the selected components by position.
    const auto json = b->createJSONForSelection();
    ASSERT_EQ (json.size(), 2);
    EXPECT_EQ (json[0]["id"].toString(), "K1");
    EXPECT_EQ ((int) json[0]["x"], 5);
    EXPECT_EQ (json[1]["id"].toString(), "K2");

    // Describes only the first of the two selected components. The bounds array is split into
    // single properties, so its third number becomes a width of 30.
    auto edited = juce::JSON::parse (R"([{"type": "ScriptProbe", "id": "K1", "bounds": [1, 2, 30, 40]}])");
    b->getUndoManager().beginNewTransaction();
    b->applyJSONToSelection (edited);

    const auto tree = content->getContentProperties();
    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "K1") << "replaced at the same index";
    EXPECT_EQ ((double) tree.getChild (0)["width"], 30.0);
    EXPECT_EQ (tree.getChild (1)["id"].toString(), "K2") << "a shorter array leaves the rest";

    // A value that is not an array is ignored as a whole, and the width from the edit before
    // stays.
    b->applyJSONToSelection (juce::var ("no array"));
    EXPECT_EQ ((double) content->getContentProperties().getChild (0)["width"], 30.0);

    b->applyJSONToSelection (juce::JSON::parse ("[5, \"text\"]"));
    EXPECT_EQ (content->getContentProperties().getNumChildren(), 3) << "elements that describe no tree remove nothing";
    EXPECT_EQ ((double) content->getContentProperties().getChild (0)["width"], 30.0);

    // One undo leads back to the tree before the edit, so the two rejected inputs added no
    // transaction in between. The width is gone altogether rather than reset, as the first tree
    // did not store one.
    b->getUndoManager().undo();
    EXPECT_EQ ((int) content->getContentProperties().getChild (0)["x"], 5);
    EXPECT_FALSE (content->getContentProperties().getChild (0).hasProperty ("width"));
}

TEST_F (EditBroadcasterFixture, JSONPopupsNeedATileAndASuitableSelection)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto* knob = add ("Knob");

    FloatingTile tile (&s.instrument, nullptr);
    tile.setSize (800, 600);
    // Only the first of these gets the tile as its parent. The editor looks for its tile from the
    // component it is given, so the second one leads nowhere.
    juce::Component inside, outside;
    inside.setBounds (100, 100, 50, 50);
    tile.addAndMakeVisible (inside);

    b->showJSONEditor (&inside);
    EXPECT_EQ (tile.getCurrentPopup(), nullptr) << "nothing for an empty selection";

    b->setSelection (knob);
    b->showJSONEditor (&outside);
    EXPECT_EQ (tile.getCurrentPopup(), nullptr) << "no tile holds the component";

    b->showJSONEditor (&inside);
    ASSERT_NE (tile.getCurrentPopup(), nullptr);
    auto* editor = dynamic_cast<JSONEditor*> (tile.getCurrentPopup()->getComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Editing JSON");
    EXPECT_EQ (editor->getWidth(), Broadcaster::jsonEditorSize);
    EXPECT_TRUE (editor->getDocument().getAllContent().contains ("Knob"));

    // The return value tells whether a special editor was opened; it is false for a component type
    // without one and for an empty selection.
    EXPECT_FALSE (b->showSpecialEditor (&inside)) << "a plain component has no special editor";
    b->clearSelection();
    EXPECT_FALSE (b->showSpecialEditor (&inside));
    // Shows null instead of the editor while the tile and the broadcaster still exist, so the
    // editor does not outlive the test's set-up.
    tile.showComponentInPopup (nullptr, nullptr, {});
}

TEST_F (EditBroadcasterFixture, ThePanelDataEditorShowsAndAppliesTheDataObject)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto* panel = addTyped<ScriptingApi::Content::ScriptPanel> ("Panel");
    // Gives the data object some content that the edit below can replace.
    panel->getDataObject().getDynamicObject()->setProperty ("level", 3);

    FloatingTile tile (&s.instrument, nullptr);
    tile.setSize (800, 600);
    juce::Component inside;
    inside.setBounds (10, 10, 50, 50);
    tile.addAndMakeVisible (inside);

    b->setSelection (panel);
    ASSERT_TRUE (b->showSpecialEditor (&inside));
    auto* editor = dynamic_cast<JSONEditor*> (tile.getCurrentPopup()->getComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Editing Panel.data (non-persistent!)");

    editor->getDocument().replaceAllContent (R"({"level": 9, "name": "x"})");
    // Applying parses the text and reports success. The values are then read through the panel
    // again, so the checks hold whether the object was replaced or changed in place.
    EXPECT_TRUE (editor->applyChanges());
    EXPECT_EQ ((int) panel->getDataObject()["level"], 9);
    EXPECT_EQ (panel->getDataObject()["name"].toString(), "x");
    EXPECT_NE (tile.getCurrentPopup(), nullptr) << "the editor stays open";
    tile.showComponentInPopup (nullptr, nullptr, {});
}

TEST_F (EditBroadcasterFixture, TheRowEditorOfATableViewportReplacesItsRows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Two viewports, of which only the second is put into table mode and given a row. The first
    // serves as the case that must be refused.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
const var plain = Content.addViewport("Plain", 0, 0);
const var vp = Content.addViewport("Table", 0, 0);
vp.setTableMode({ "MultiColumnMode": false });
vp.setTableRowData([{ "name": "a" }]);
)")).r.wasOk());

    auto* c = s.script->getScriptingContent();
    // The cast gives null both when no component has this name and when it is of another type, so
    // one assertion covers both.
    auto* table = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (c->getComponentById ("Table"));
    ASSERT_NE (table, nullptr);
    ASSERT_NE (table->getTableModel(), nullptr);

    FloatingTile tile (&s.instrument, nullptr);
    tile.setSize (800, 600);
    juce::Component inside;
    inside.setBounds (10, 10, 50, 50);
    tile.addAndMakeVisible (inside);

    b->setSelection (c->getComponentById ("Plain"));
    EXPECT_FALSE (b->showSpecialEditor (&inside)) << "a viewport without a table has no row editor";

    b->setSelection (table);
    ASSERT_TRUE (b->showSpecialEditor (&inside));
    auto* editor = dynamic_cast<JSONEditor*> (tile.getCurrentPopup()->getComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Editing Viewport table rows (non-persistent!)");
    // The editor opens with the current rows as its text, so the row set by the script must be in
    // it.
    EXPECT_TRUE (editor->getDocument().getAllContent().contains ("\"a\""));

    editor->getDocument().replaceAllContent (R"([{"name": "b"}, {"name": "c"}])");
    // Replaces the whole set of rows rather than adding to it: the one row "a" gives way to "b"
    // and "c", so the count is 2 and index 1 holds "c".
    EXPECT_TRUE (editor->applyChanges());
    EXPECT_EQ (table->getTableModel()->getNumRows(), 2);
    EXPECT_EQ (table->getTableModel()->getRowData()[1]["name"].toString(), "c");
    tile.showComponentInPopup (nullptr, nullptr, {});
}

} // namespace orvo::testing
