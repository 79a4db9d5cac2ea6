/*
 * Edits a Content's component tree through the designer's operations (adding, deleting, renaming,
 * duplicating, reparenting, replacing from JSON) and checks the tree, the undo steps, the
 * selection and the generated script text. The fixture tests compare the whole tree with a short
 * text such as "A,B2(Inner),C". An undo test opens a transaction on the broadcaster's undo manager
 * first, so that one undo() takes back a known set of changes. The location tests compile real
 * scripts instead and look up the variable or statement behind a component. Two tests have to run
 * the message loop, because their results arrive after the call has returned.
 */
#include "scripting/components/ContentDesignerOperations.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "tests/scripting/components/ComponentTestFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
using Ops = ContentDesignerOperations;
using Component = ScriptingApi::Content::ScriptComponent;

/** Counts the selection messages the tools get. */
struct SelectionCounter  : public ScriptComponentEditListener
{
    // Registration happens here, so a counter hears messages from its construction on. Selections
    // made later in a test count too unless it notes the number first.
    explicit SelectionCounter (Processor* p) : ScriptComponentEditListener (p)  { addAsScriptEditListener(); }

    void scriptComponentSelectionChanged() override     { ++numMessages; }
    // Property messages are ignored, which keeps numMessages a count of selection messages alone.
    void scriptComponentPropertyChanged (Component*, const juce::Identifier&, const juce::var&) override {}

    int numMessages = 0;
};

// Adds the instrument's edit broadcaster to the open Content. The base constructor has already
// called beginInitialization(), so a test can call add() at once.
struct DesignerFixture  : public ContentFixture
{
    DesignerFixture()
    {
        // The instrument belongs to the base fixture, so it exists before this body runs. The
        // fixture only borrows the pointer and never deletes it.
        b = s.instrument.getScriptComponentEditBroadcaster();
    }

    juce::ValueTree tree() const                { return content->getContentProperties(); }
    // An id that is not in the tree gives an invalid ValueTree, which is how the tests see that a
    // component is gone.
    juce::ValueTree treeOf (const char* id)     { return content->getComponentTree (juce::Identifier (id)); }

    /** The ids of the tree, depth first, with the children in brackets. */
    static juce::String layout (const juce::ValueTree& t)
    {
        juce::StringArray parts;

        for (auto child : t)
        {
            auto text = child["id"].toString();

            if (child.getNumChildren() > 0)
                text << "(" << layout (child) << ")";

            parts.add (text);
        }

        // Only the children are written, so the id of the tree passed in never appears. A root
        // with Panel (holding Child) and Other reads "Panel(Child),Other", and a tree without
        // children gives an empty text.
        return parts.joinIntoString (",");
    }

    // Sets the parent through the property instead of moving the tree directly. The child's tree
    // follows the property, as layouts like "Panel(Child)" show.
    void makeChild (Component* child, const char* parent)
    {
        child->setScriptObjectPropertyWithChangeMessage ("parentComponent", parent);
    }

    ScriptComponentEditBroadcaster* b = nullptr;
};
} // namespace

//==============================================================================
TEST_F (DesignerFixture, NewAndRemovedTreesGoThroughTheBroadcastersUndoManager)
{
    // Each beginNewTransaction() opens a separate undo step. The first undo() below therefore
    // takes back the removal alone, and the second takes back the adding.
    b->getUndoManager().beginNewTransaction();
    Ops::addNewComponentTree (*content, tree(), "ScriptSlider", "Knob1");

    auto added = treeOf ("Knob1");
    ASSERT_TRUE (added.isValid());
    EXPECT_EQ (added["type"].toString(), "ScriptSlider");
    // The call passes no size, so 100 by 100 is what a new tree gets without one.
    EXPECT_EQ ((int) added["width"], 100);
    EXPECT_EQ ((int) added["height"], 100);
    EXPECT_EQ ((int) added["x"], 0);

    b->getUndoManager().beginNewTransaction();
    Ops::removeComponentTree (*content, "Knob1");
    EXPECT_FALSE (treeOf ("Knob1").isValid());

    b->getUndoManager().undo();
    EXPECT_TRUE (treeOf ("Knob1").isValid());
    b->getUndoManager().undo();
    EXPECT_FALSE (treeOf ("Knob1").isValid());
}

TEST_F (DesignerFixture, DeletingTheSelectionRemovesItsTreesAndEmptiesIt)
{
    auto* a = add ("A");
    add ("B");
    auto* c = add ("C");
    SelectionCounter l (s.script);
    b->setSelection (a);
    b->addToSelection (c);
    // The two selection calls above may already have sent messages, so the test looks at the
    // difference. Deleting two components must tell the tools once, not once for each component.
    const auto before = l.numMessages;

    b->getUndoManager().beginNewTransaction();
    Ops::deleteSelection (*content, b);

    EXPECT_EQ (layout (tree()), "B");
    EXPECT_EQ (b->getNumSelected(), 0);
    EXPECT_EQ (l.numMessages - before, 1);

    // A and C were removed within one transaction, so a single undo() restores both.
    b->getUndoManager().undo();
    EXPECT_EQ (layout (tree()), "A,B,C") << "the removals come back at their places";
}

TEST_F (DesignerFixture, RenamingRefusesAnIdInUseAndNamesTheNewIdInTheChildren)
{
    auto* panel = add ("Panel");
    auto* child = add ("Child");
    add ("Other");
    makeChild (child, "Panel");
    juce::ignoreUnused (panel);

    // A refusal shows twice: in the false result and in a window, whose title ends up in
    // s.windowTitles.
    EXPECT_FALSE (Ops::renameComponent (*content, "Panel", "Other"));
    ASSERT_EQ (s.windowTitles.size(), 1);
    EXPECT_EQ (s.windowTitles[0], "Existing ID");
    EXPECT_TRUE (treeOf ("Panel").isValid()) << "nothing changes";

    b->getUndoManager().beginNewTransaction();
    // Children name their parent by id in parentComponent. Renaming Panel must rewrite that
    // property in Child as well, or Child would point to an id that no longer exists.
    EXPECT_TRUE (Ops::renameComponent (*content, "Panel", "Frame"));
    EXPECT_EQ (layout (tree()), "Frame(Child),Other");
    EXPECT_EQ (treeOf ("Child")["parentComponent"].toString(), "Frame");

    EXPECT_TRUE (Ops::renameComponent (*content, "Nobody", "Someone")) << "a missing old id still counts as done";

    b->getUndoManager().undo();
    EXPECT_EQ (layout (tree()), "Panel(Child),Other");
}

TEST_F (DesignerFixture, UniqueIdsCountUpFromTheNumberTheyEndWith)
{
    add ("Knob3");
    add ("Knob4");
    add ("Panel1");

    // With Knob3, Knob4 and Panel1 in use, "Knob3" tries 4, which is taken, and ends at 5. A
    // wanted id without a number starts at 1, so "Knob" gives Knob1 although "Knob" itself is
    // free, and "Panel" skips the taken 1. A free id that already has a number stays as it is, so
    // "Knob10" is not pulled down to 5.
    const struct { const char* wanted; const char* expected; } cases[] = {
        { "Knob3",  "Knob5" },
        { "Knob4",  "Knob5" },
        { "Knob",   "Knob1" },
        { "Panel",  "Panel2" },
        { "Label7", "Label7" },
        { "Knob10", "Knob10" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ops::makeUniqueId (*content, c.wanted).toString(), c.expected) << c.wanted;
}

TEST_F (DesignerFixture, DuplicatingAPanelCopiesItsChildrenWithNewIdsAndSelectsTheCopies)
{
    using Panel = ScriptingApi::Content::ScriptPanel;
    using Slider = ScriptingApi::Content::ScriptSlider;

    // Types the rebuild knows, so that the copies become components.
    auto* panel = content->addComponent<Panel> ("Panel1", 20, 30);
    auto* c1 = content->addComponent<Slider> ("Knob1", 0, 0);
    auto* c2 = content->addComponent<Slider> ("Knob2", 0, 0);
    makeChild (c1, "Panel1");
    makeChild (c2, "Panel1");
    panel->setValue (4);
    content->endInitialization();

    ScriptComponentEditBroadcaster::ComponentList selection;
    // Only the panel goes into the list. The two knobs are copied because they are its children in
    // the tree.
    selection.add (panel);
    b->setSelection (panel);

    b->getUndoManager().beginNewTransaction();
    Ops::duplicateSelection (*content, selection, 10, 10, &b->getUndoManager());

    // The copies take the next free numbers in turn: Knob1 becomes Knob3 since 1 and 2 are in use,
    // and Knob2 then becomes Knob4 since 3 is now taken too.
    EXPECT_EQ (layout (tree()), "Panel1(Knob1,Knob2),Panel2(Knob3,Knob4)");
    const auto copy = treeOf ("Panel2");
    // The offset is added to the position of the original: 20 + 10 = 30 and 30 + 10 = 40.
    EXPECT_EQ ((int) copy["x"], 30);
    EXPECT_EQ ((int) copy["y"], 40);
    // The copied children must name the copied panel; with the old id they would still refer to
    // Panel1.
    EXPECT_EQ (treeOf ("Knob3")["parentComponent"].toString(), "Panel2");
    EXPECT_EQ (treeOf ("Knob4")["parentComponent"].toString(), "Panel2");
    EXPECT_EQ (b->getNumSelected(), 0);

    // Up to here the copies are only trees, so nothing can be selected yet. The rebuild turns them
    // into components, and the new selection comes through the message loop, hence the wait before
    // reading it.
    content->rebuildComponents();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return b->getNumSelected() > 0; }));

    juce::StringArray names;

    for (auto* sc : b->getSelection())
        names.add (sc->getNameAsString());

    EXPECT_EQ (names.joinIntoString (","), "Panel2,Knob3,Knob4");
    EXPECT_EQ ((int) content->getComponentById ("Panel2")->getValue(), 4) << "the copy takes the value of its original";
}

TEST_F (DesignerFixture, ATreeFromJsonTakesThePlaceOfTheOldOne)
{
    add ("A");
    add ("B");
    add ("C");

    b->getUndoManager().beginNewTransaction();
    // The new tree may have another id than the one it replaces, and childComponents holds its
    // nested trees. B2 takes the index of B, between A and C, instead of going to the end.
    Ops::setComponentTreeFromJson (*content, "B", juce::JSON::parse (R"({"id": "B2", "type": "ScriptPanel", "childComponents": [{"id": "Inner"}]})"),
                                   &b->getUndoManager());

    EXPECT_EQ (layout (tree()), "A,B2(Inner),C");
    b->getUndoManager().undo();
    EXPECT_EQ (layout (tree()), "A,B,C");

    Ops::setComponentTreeFromJson (*content, "B", juce::var (7), &b->getUndoManager());
    EXPECT_EQ (layout (tree()), "A,B,C") << "a value that describes no tree leaves the old one";
}

TEST_F (DesignerFixture, ReparentingKeepsTheAbsolutePositionAndRefusesADescendantAsParent)
{
    auto* panel = add ("Panel", 100, 50);
    auto* inner = add ("Inner", 10, 10);
    auto* knob = add ("Knob", 130, 70);
    makeChild (inner, "Panel");
    SelectionCounter l (s.script);
    // Without a notification this call stays out of the count of l, which is to come from the
    // reparentings alone.
    b->setSelection (knob, juce::dontSendNotification);   // the tools edit this processor

    struct Case
    {
        const char* what;
        std::function<juce::Result()> run;
        const char* error;        // "" for success
        const char* layout;
    };

    // The cases run in order on one tree, and each starts from the layout the one before left. A
    // refused case repeats the previous layout, since it must change nothing. Moving or removing a
    // case changes what the later ones should expect.
    const Case cases[] = {
        { "under the panel",   [&] { return Ops::setParentComponent (panel, juce::Array<juce::var> { juce::var (knob) }); },
          "", "Panel(Inner,Knob)" },
        { "under its own child", [&] { return Ops::setParentComponent (inner, juce::Array<juce::var> { juce::var (panel) }); },
          "Can't set a child as a parent of its parent", "Panel(Inner,Knob)" },
        { "under itself",      [&] { return Ops::setParentComponent (panel, juce::Array<juce::var> { juce::var (panel) }); },
          "Can't set a child as a parent of its parent", "Panel(Inner,Knob)" },
        { "a number, no array", [&] { return Ops::setParentComponent (panel, juce::var (3)); },
          "Invalid var", "Panel(Inner,Knob)" },
        { "no parent, nothing", [&] { return Ops::setParentComponent (nullptr, juce::Array<juce::var>()); },
          "Nothing done", "Panel(Inner,Knob)" },
        { "back to the root", [&] { return Ops::setParentComponent (nullptr, juce::Array<juce::var> { juce::var (knob) }); },
          "", "Panel(Inner),Knob" },
        { "by id",            [&] { return Ops::setParentComponent (*content, "Inner", juce::Array<juce::var> { "Knob" }); },
          "", "Panel(Inner(Knob))" },
        { "by id, under its own child", [&] { return Ops::setParentComponent (*content, "Knob", juce::Array<juce::var> { "Panel" }); },
          "Can't set a child as a parent of its parent", "Panel(Inner(Knob))" },
        { "by id to the root", [&] { return Ops::setParentComponent (*content, "root", juce::Array<juce::var> { "Knob", "Inner" }); },
          "", "Panel,Knob,Inner" },
    };

    for (const auto& c : cases)
    {
        const auto r = c.run();
        EXPECT_EQ (r.getErrorMessage(), c.error) << c.what;
        EXPECT_EQ (layout (tree()), c.layout) << c.what;

        // Adds the offsets of the parents to the local position. Under the panel at (100, 50) the
        // knob has to sit at (30, 20), because 30 + 100 = 130 and 20 + 50 = 70.
        const auto absolute = [&] { auto t = treeOf ("Knob"); auto p = Ops::getLocalPosition (t); Ops::addParentOffsets (t, p); return p; }();
        EXPECT_EQ (absolute, juce::Point<int> (130, 70)) << c.what << ": the knob stays where it was on the screen";
    }

    // Four of the nine cases succeed. The last of them moves two components and still adds only
    // one message.
    EXPECT_EQ (l.numMessages, 4) << "every successful reparenting tells the tools";
}

TEST_F (DesignerFixture, MovingATreeIntoItsChildIsRefused)
{
    add ("Outer");
    auto* inner = add ("Inner");
    makeChild (inner, "Outer");

    // The new parent is the first argument and the tree to move the second, so this asks to put
    // Outer into its own child. Allowing it would make a cycle.
    EXPECT_EQ (Ops::moveTreeToParent (treeOf ("Inner"), treeOf ("Outer")).getErrorMessage(), "Can't set child as parent of child");
    EXPECT_EQ (Ops::moveTreeToParent (treeOf ("Outer"), treeOf ("Outer")).getErrorMessage(), "Can't set child as parent of child")
        << "a tree is no parent of itself";
    // The root is a valid parent. The moved tree is appended, so Inner lands after Outer.
    EXPECT_TRUE (Ops::moveTreeToParent (tree(), treeOf ("Inner")).wasOk());
    EXPECT_EQ (layout (tree()), "Outer,Inner");

    Ops::removeTreeFromParent (treeOf ("Inner"));
    EXPECT_EQ (layout (tree()), "Outer");
}

TEST_F (DesignerFixture, VisibilityInTheTreeFollowsTheParentsAndTheWalkStopsAtTheFirstNo)
{
    auto* outer = add ("Outer");
    auto* inner = add ("Inner");
    makeChild (inner, "Outer");

    EXPECT_TRUE (Ops::isVisibleInTree (treeOf ("Inner")));
    // Only the flag of Outer changes. Inner then counts as hidden because the check also looks at
    // its parents.
    outer->setScriptObjectPropertyWithChangeMessage ("visible", false);
    EXPECT_FALSE (Ops::isVisibleInTree (treeOf ("Inner")));
    EXPECT_TRUE (Ops::isVisibleInTree (tree()));

    juce::StringArray visited;
    // The walk visits a tree before its children and begins with the root, which has no id and so
    // gives the empty entry before the comma. Returning false at Outer ends the walk: Inner is not
    // visited, and the whole call returns false.
    EXPECT_FALSE (Ops::callRecursive (tree(), [&] (juce::ValueTree& t) { visited.add (t["id"].toString()); return t["id"] != juce::var ("Outer"); }));
    EXPECT_EQ (visited.joinIntoString (","), ",Outer");
    EXPECT_TRUE (Ops::callRecursive (tree(), [] (juce::ValueTree&) { return true; }));
}

TEST_F (DesignerFixture, GeneratedDeclarationsAndCallbacksForTheSelection)
{
    auto* k1 = add ("Knob1");
    auto* k2 = add ("Knob2");

    ScriptComponentEditBroadcaster::ComponentList one, two;
    one.add (k1);
    two.add (k1); two.add (k2);

    // A single component needs no question: the variable takes the component's own name.
    EXPECT_EQ (Ops::createVariableDeclarations (one), "const var Knob1 = Content.getComponent(\"Knob1\");\n\n");

    // For several components the operation asks for a name. The provider answers in place of the
    // user, and "knobs" becomes the name of one list that holds them all.
    MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&) { return juce::var ("knobs"); });
    EXPECT_EQ (Ops::createVariableDeclarations (two),
               "const var knobs = [Content.getComponent(\"Knob1\"),\n"
               "                   Content.getComponent(\"Knob2\")];\n\n");

    // An empty answer means no list, so each component gets a variable of its own.
    MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&) { return juce::var (""); });
    EXPECT_EQ (Ops::createVariableDeclarations (two),
               "const var Knob1 = Content.getComponent(\"Knob1\");\n"
               "const var Knob2 = Content.getComponent(\"Knob2\");\n\n");

    // The function name is built from the component's name, Knob1 giving onKnob1Control, and the
    // last generated line connects the function to the component.
    EXPECT_EQ (Ops::createCallbackDefinitions (one),
               "\ninline function onKnob1Control(component, value)\n{\n\t//Add your custom logic here...\n};\n\n"
               "Content.getComponent(\"Knob1\").setControlCallback(onKnob1Control);\n");
    EXPECT_EQ (Ops::createEmptyDefinitions (two), "");
}

TEST (ContentDesignerScriptLocations, AComponentHeldByAScriptVariableHasALocation)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var knob = Content.addKnob(\"Knob\", 0, 0);\nContent.addKnob(\"Loose\", 0, 0);")).r.wasOk());

    auto* c = s.script->getScriptingContent();
    auto* knob = c->getComponentById ("Knob");
    auto* loose = c->getComponentById ("Loose");

    EXPECT_TRUE (Ops::hasScriptVariable (knob));
    // Loose exists in the Content, but the script drops the result of addKnob, so no variable
    // holds it.
    EXPECT_FALSE (Ops::hasScriptVariable (loose));
    EXPECT_FALSE (Ops::hasScriptVariable (nullptr));

    // Cleared so that any title found below comes from the search that follows.
    s.windowTitles.clear();
    const auto found = Ops::gotoComponentDefinition (knob);
    EXPECT_TRUE (s.windowTitles.isEmpty());

    // The component knows the place that created it, and that place stands for the variable's.
    const auto created = knob->getLocation();
    // The two bounds, 14 and 47 characters, put the location after the variable's name and before
    // the end of the first line.
    EXPECT_GT (created.charNumber, juce::String ("const var knob").length());
    EXPECT_LT (created.charNumber, juce::String ("const var knob = Content.addKnob(\"Knob\", 0, 0);").length()) << "on the first line";
    EXPECT_EQ (found.charNumber, created.charNumber);
    EXPECT_EQ (found.fileName, created.fileName);

    // A failed search opens a window and returns a location with an empty file name.
    const auto none = Ops::gotoComponentDefinition (loose);
    EXPECT_EQ (s.windowTitles.joinIntoString ("|"), "Can't find script location");
    EXPECT_TRUE (none.fileName.isEmpty());
}

TEST (ContentDesignerScriptLocations, AComponentInAListAConstantHoldsHasALocation)
{
    // The declarations the designer writes for several selected components hold them in a list.
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var knobs = [Content.addKnob(\"First\", 0, 0),\n                   Content.addKnob(\"Second\", 0, 0)];")).r.wasOk());

    auto* second = s.script->getScriptingContent()->getComponentById ("Second");
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (Ops::hasScriptVariable (second));

    s.windowTitles.clear();
    const auto found = Ops::gotoComponentDefinition (second);
    EXPECT_TRUE (s.windowTitles.isEmpty());
    EXPECT_EQ (found.charNumber, second->getLocation().charNumber);
    // charNumber counts from the start of the script and not of the line. The first line is 50
    // characters long up to its comma, so the second entry must lie beyond 50.
    EXPECT_GT (found.charNumber, juce::String ("const var knobs = [Content.addKnob(\"First\", 0, 0),").length()) << "on the second line";
}

TEST (ContentDesignerScriptLocations, OnlyComponentsAScriptValueHoldsHaveAScriptVariable)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "namespace Ui { const var inner = Content.addKnob(\"Inner\", 0, 0); }\n"
        "const var grid = [[Content.addKnob(\"Deep\", 0, 0)]];\n"
        "const var panel = Content.addPanel(\"Panel\", 0, 0);\n"
        "Content.addKnob(\"Child\", 0, 0).set(\"parentComponent\", \"Panel\");")).r.wasOk());

    auto* c = s.script->getScriptingContent();

    // The search has to go into namespaces (Inner) and into lists within lists (Deep). Child is
    // created by a statement that keeps no result, and naming a held panel as its parent does not
    // make it held.
    const struct { const char* id; bool held; } cases[] = {
        { "Inner", true },
        { "Deep",  true },
        { "Panel", true },
        { "Child", false },     // a panel's child is not held by the panel's variable
    };

    for (const auto& k : cases)
    {
        auto* sc = c->getComponentById (k.id);
        ASSERT_NE (sc, nullptr) << k.id;
        EXPECT_EQ (Ops::hasScriptVariable (sc), k.held) << k.id;

        // Titles would otherwise pile up over the loop, and the check for an empty list would fail
        // for held components after a failed search.
        s.windowTitles.clear();
        const auto found = Ops::gotoComponentDefinition (sc);
        EXPECT_EQ (s.windowTitles.isEmpty(), k.held) << k.id;
        // A component that is not held gives the character number 0, although its own
        // getLocation() is not consulted for that case.
        EXPECT_EQ (found.charNumber, k.held ? sc->getLocation().charNumber : 0) << k.id;
    }
}

TEST (ContentDesignerScriptLocations, AfterARecompileOnlyTheNewScriptsVariablesCount)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var knobs = [Content.addKnob(\"Knob\", 0, 0)];")).r.wasOk());
    ASSERT_TRUE (Ops::hasScriptVariable (s.script->getScriptingContent()->getComponentById ("Knob")));

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("Content.addKnob(\"Knob\", 0, 0);")).r.wasOk());
    // Asked for again, since the second compile runs a new script that creates its own Knob.
    auto* knob = s.script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);
    // The component exists under the same name, so the false answer comes from the missing
    // variable. The list of the first script must no longer count.
    EXPECT_FALSE (Ops::hasScriptVariable (knob));
}

TEST (ContentDesignerScriptLocations, LocatingAPropertyStopsAtTheStatementThatSetsItAndCompilesAgain)
{
    ScriptProcessorInstrument s;
    // The statements before and after the set call give the located compile something to pass and
    // something to leave out.
    const auto script = ScriptProcessorInstrument::makeScript (
        "const var knob = Content.addKnob(\"Knob\", 0, 0);\nvar before = 1;\nknob.set(\"text\", \"Level\");\nvar after = 2;");
    ASSERT_TRUE (s.compile (script).r.wasOk());

    auto* knob = s.script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);

    juce::StringArray results;     // the error texts of the located compiles ("" for success)
    Ops::locatePropertyDefinition (knob, "text", [&results] (const juce::Result& r) { results.add (r.failed() ? r.getErrorMessage() : juce::String ("ok")); });

    // The located compile ends in an error, so wasLastCompileOK() turns true again only after the
    // second, complete compile. Waiting for the callback alone could end the wait between the two.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return results.size() == 1 && s.script->getScriptingContent()->getComponentById ("Knob") != nullptr
                                                   && s.script->wasLastCompileOK(); }));

    // Finding the statement is reported as a failed result: the compile stops at the set call, and
    // its error text carries the marker.
    EXPECT_TRUE (results[0].contains ("Here...")) << results[0];
    EXPECT_EQ (knob->getScriptObjectProperty ("text").toString(), "Level") << "the second compile ran the whole script";
}

} // namespace orvo::testing
