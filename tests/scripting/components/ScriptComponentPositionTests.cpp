/*
 * Checks where components sit relative to their parents, and what a move, a new parent or hiding
 * does to the components below. Each test compiles a small script in its own InterfaceScript, then
 * acts through evaluateLocked and compares the C++ component or its value tree. The tests on
 * parents share one nested script, so their expected numbers and names come from its offsets and
 * ids.
 */
#include "tests/scripting/components/InterfaceScriptFixture.h"

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using Component = ScriptingApi::Content::ScriptComponent;

// Outer (x 50) holds Inner (x 100), which holds Knob (x 10); Other stays at the top.
const juce::String nestedPanels = R"(
const var outer = Content.addTestPanel("Outer", 50, 5);
const var inner = Content.addTestPanel("Inner", 100, 6);
const var knob = Content.addTestComponent("Knob", 10, 7);
const var other = Content.addTestComponent("Other", 1, 2);
inner.set("parentComponent", "Outer");
knob.set("parentComponent", "Inner");
)";

// Keeps the ids in the order they arrive, so a test can check which properties changed and in what
// order as well as how many.
struct PropertyCounter  : public juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override   { changes.add (id.toString()); }
    juce::StringArray changes;
};

//==============================================================================
TEST (ScriptComponentPosition, SetPositionStoresEveryValueAndTellsOnlyTheChangedOnes)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 3, 4);"));

    auto tree = s.component ("A")->getPropertyValueTree();
    PropertyCounter counter;
    tree.addListener (&counter);

    // The component was added at 3, 4, so y keeps its value and three changes are heard. The same
    // call again adds none.
    s.evaluateLocked ("a.setPosition(0, 4, 100, 50);");
    EXPECT_EQ (counter.changes.joinIntoString (" "), "x width height");

    s.evaluateLocked ("a.setPosition(0, 4, 100, 50);");
    EXPECT_EQ (counter.changes.size(), 3);

    // The entry is checked by itself because a missing property would also convert to 0 below.
    EXPECT_TRUE (tree.hasProperty ("x"));
    EXPECT_EQ ((int) tree["x"], 0);
    EXPECT_EQ (s.component ("A")->getPosition(), juce::Rectangle<int> (0, 4, 100, 50));
    EXPECT_EQ ((int) s.evaluateLocked ("a.getWidth() + a.getHeight()"), 150);
    // The tree holds only a raw pointer to the counter, so the counter is taken off before it goes
    // out of scope.
    tree.removeListener (&counter);
}

TEST (ScriptComponentPosition, LocalBoundsNeverGetANegativeSize)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0); a.setPosition(0, 0, 30, 100);"));

    // The margin comes off both sides: 30 - 2 * 5 = 20 and 100 - 2 * 5 = 90.
    EXPECT_EQ (juce::JSON::toString (s.evaluateLocked ("a.getLocalBounds(5)"), true), "[5.0, 5.0, 20.0, 90.0]");
    // Here the width would be 30 - 40 = -10 and is held at 0, while the height is still 100 - 40 =
    // 60.
    EXPECT_EQ (juce::JSON::toString (s.evaluateLocked ("a.getLocalBounds(20)"), true), "[20.0, 20.0, 0.0, 60.0]");
}

TEST (ScriptComponentPosition, GlobalPositionsAddUpTheParents)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (nestedPanels));

    // x is 10 + 100 + 50 and y is 7 + 6 + 5, the component's own offset plus that of each panel
    // above it.
    EXPECT_EQ ((int) s.evaluateLocked ("knob.getGlobalPositionX()"), 160);
    EXPECT_EQ ((int) s.evaluateLocked ("knob.getGlobalPositionY()"), 18);
    EXPECT_EQ ((int) s.evaluateLocked ("other.getGlobalPositionX()"), 1);
    EXPECT_EQ (s.component ("Knob")->getParentScriptComponent(), s.component ("Inner"));
    EXPECT_FALSE (s.component ("Other")->hasParentComponent());
}

TEST (ScriptComponentPosition, ChildComponentsAreAllBelowInListOrderWithoutTheComponentItself)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (nestedPanels));

    struct Case { const char* component; const char* children; };
    const Case cases[] = {
        { "Outer", "Inner Knob" },
        { "Inner", "Knob" },
        { "Knob", "" },
        { "Other", "" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;

        for (auto* child : s.component (c.component)->getChildScriptComponents())
            names.add (child->getNameAsString());

        EXPECT_EQ (names.joinIntoString (" "), c.children) << c.component;
    }

    EXPECT_EQ ((int) s.evaluateLocked ("outer.getChildComponents().length"), 2);
}

TEST (ScriptComponentPosition, AParentThatIsUnknownOrAChildLeavesTheComponentWhereItIs)
{
    // The last two fields are the type or id of the tree's parent and the parentComponent text
    // that remains. A refused parent must leave that text empty too, or tree and property would
    // disagree.
    struct Case { const char* code; const char* parentOfOuter; const char* storedParent; };
    const Case cases[] = {
        { "outer.set(\"parentComponent\", \"Knob\");", "ContentProperties", "" },      // its own grandchild
        { "outer.set(\"parentComponent\", \"Outer\");", "ContentProperties", "" },     // itself
        { "outer.set(\"parentComponent\", \"Missing\");", "ContentProperties", "" },
        { "outer.set(\"parentComponent\", \"Other\");", "Other", "Other" },
        { "outer.set(\"parentComponent\", \"Other\"); outer.set(\"parentComponent\", \"\");", "ContentProperties", "" },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (nestedPanels + c.code));

        auto tree = s.component ("Outer")->getPropertyValueTree();
        const auto parent = tree.getParent();
        // The top-level tree is no component, so its type name stands for it.
        const auto parentName = parent.hasType ("Component") ? parent["id"].toString() : parent.getType().toString();

        EXPECT_EQ (parentName, c.parentOfOuter) << c.code;
        EXPECT_EQ (tree["parentComponent"].toString(), c.storedParent) << c.code;

        // The children move with it and keep their place below it.
        EXPECT_EQ (s.component ("Knob")->getPropertyValueTree().getParent(), s.component ("Inner")->getPropertyValueTree()) << c.code;
        // x is relative to the parent and is not recalculated on a move.
        EXPECT_EQ ((int) tree["x"], 50) << c.code;
    }
}

TEST (ScriptComponentPosition, HidingAPanelHidesItsChildrenAndRepaintsThePanelsBelow)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (nestedPanels));

    const auto innerRepaints = s.component ("Inner")->numRepaints;
    s.evaluateLocked ("outer.showControl(false);");

    // With true the parents count as well, with false just the component's own visibility, which
    // hiding the panel leaves untouched.
    EXPECT_FALSE (s.component ("Knob")->isShowing (true));
    EXPECT_FALSE (s.component ("Inner")->isShowing (true));
    EXPECT_TRUE (s.component ("Knob")->isShowing (false));
    EXPECT_TRUE ((bool) s.component ("Knob")->getScriptObjectPropertyByIndex (Component::Properties::visible));
    EXPECT_TRUE (s.component ("Other")->isShowing (true));
    EXPECT_EQ (s.component ("Inner")->numRepaints, innerRepaints + 1);

    // Setting the same visibility again repaints nothing.
    s.evaluateLocked ("outer.showControl(false);");
    EXPECT_EQ (s.component ("Inner")->numRepaints, innerRepaints + 1);
}

} // namespace
} // namespace orvo
