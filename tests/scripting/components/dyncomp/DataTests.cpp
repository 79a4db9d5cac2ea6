/*
 * Checks how a JSON description becomes a tree of nodes and what the Data then does with it:
 * default values, handlers, undo, number limits, graphics objects and refresh messages. Two trees
 * work together: the root tree holds the nodes, and the value tree holds one value per node id.
 * Adding or removing a node changes the value tree and the list of handlers at once, so most
 * checks follow directly. Only the last test creates a Root with widgets, and it has to run the
 * message loop before they exist and receive anything.
 */
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/dyncomp/DragContainerHandler.h"
#include "scripting/components/dyncomp/SubDataHandler.h"
#include "tests/scripting/components/dyncomp/DynCompFixture.h"

namespace orvo::testing
{
namespace
{

using dyncomp::Data;

TEST (DynamicComponentData, ContentPropertiesAndFloatingTileDataFillTheTreeAndTheTileStore)
{
    DynCompData d (R"({ "ContentProperties": [ { "id": "a", "type": "Plain" }, { "id": "b", "type": "Plain" } ],
                        "FloatingTileData": { "tile": { "Type": "Keyboard" } } })");

    const auto& tree = d.data->getRootTree();
    EXPECT_EQ (tree.getType().toString(), "ContentProperties");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (1).getProperty ("id").toString(), "b");

    ASSERT_NE (d.data->getFloatingTileStore(), nullptr);
    EXPECT_EQ (d.data->getFloatingTileData ("tile")["Type"].toString(), "Keyboard");
    // An unknown id gives a void var, not an empty object.
    EXPECT_TRUE (d.data->getFloatingTileData ("other").isVoid());
}

// A list becomes a "ContentProperties" root with one child per entry, while a single object
// becomes the root itself, also when it stands under the "ContentProperties" key. A bare number or
// text gives an invalid tree.
TEST (DynamicComponentData, TheShapeOfTheJsonChoosesTheRoot)
{
    struct Case { const char* json; bool valid; const char* rootType; int numChildren; };

    const Case cases[] =
    {
        { R"([ { "id": "a" }, { "id": "b" }, { "id": "c" } ])",            true,  "ContentProperties", 3 },
        { R"({ "id": "top", "childComponents": [ { "id": "a" } ] })",       true,  "Component",         1 },
        { R"({ "ContentProperties": { "id": "top" } })",                    true,  "Component",         0 },
        { "42",                                                             false, "",                  0 },
        { R"("text")",                                                      false, "",                  0 },
    };

    for (const auto& c : cases)
    {
        DynCompData d (c.json);
        const auto& tree = d.data->getRootTree();
        EXPECT_EQ (tree.isValid(), c.valid) << c.json;

        // An invalid tree has no type or children worth comparing, so the last two columns count
        // only for valid rows.
        if (c.valid)
        {
            EXPECT_EQ (tree.getType().toString(), c.rootType) << c.json;
            EXPECT_EQ (tree.getNumChildren(), c.numChildren) << c.json;
        }

        // The store exists only if the description has "FloatingTileData"; callers must expect
        // null.
        EXPECT_EQ (d.data->getFloatingTileStore(), nullptr) << c.json;
    }
}

TEST (DynamicComponentData, ADescriptionThatNestsWithoutEndGivesNoTree)
{
    TestInstrumentProcessor instrument;

    // An object among its own children, as a script can build it.
    juce::DynamicObject::Ptr looped (new juce::DynamicObject());
    looped->setProperty ("id", "loop");
    // The object now holds a reference to itself, so a plain recursive conversion would never come
    // to an end.
    looped->setProperty ("childComponents", juce::Array<juce::var> { juce::var (looped.get()) });

    {
        Data::Ptr d (new Data (&instrument, juce::var (looped.get()), { 0, 0, 10, 10 }));
        // The whole description is refused; no tree cut off at some depth is returned.
        EXPECT_FALSE (d->getRootTree().isValid());
    }

    // Breaks the circle. The object is reference counted, and as long as it holds itself its count
    // could not reach zero, so it would leak.
    looped->removeProperty ("childComponents");

    // Deep but finite descriptions below the limit are built.
    juce::var deep (new juce::DynamicObject());
    // Copying the var shares the object, so what is added through innermost grows inside deep.
    auto innermost = deep;

    // Each round hangs one more object below the last, which puts 400 levels under the top one.
    for (int i = 0; i < 400; ++i)
    {
        juce::var next (new juce::DynamicObject());
        innermost.getDynamicObject()->setProperty ("childComponents", juce::Array<juce::var> { next });
        innermost = next;
    }

    Data::Ptr d (new Data (&instrument, deep, { 0, 0, 10, 10 }));
    EXPECT_TRUE (d->getRootTree().isValid());
}

TEST (DynamicComponentData, ConversionRenamesScriptTypesAddsSizesAndParentIds)
{
    DynCompData d (R"({ "id": "top", "type": "ScriptPanel", "childComponents": [
                          { "id": "s", "type": "ScriptSlider" },
                          { "id": "b", "type": "ScriptButton", "bounds": [ 1, 2, 30, 40 ] },
                          { "id": "u", "type": "Unknown", "width": 7 } ] })",
                   { 10, 20, 300, 200 });

    // The top node has no bounds of its own, so the area passed to the constructor is written into
    // it.
    const auto& root = d.data->getRootTree();
    EXPECT_EQ (root.getProperty ("type").toString(), "Panel");
    EXPECT_EQ ((int) root.getProperty ("x"), 10);
    EXPECT_EQ ((int) root.getProperty ("y"), 20);
    EXPECT_EQ ((int) root.getProperty ("width"), 300);
    EXPECT_EQ ((int) root.getProperty ("height"), 200);
    EXPECT_TRUE (root.getProperty ("parentComponent").isVoid());

    struct Case { const char* id; const char* type; int x, y, width, height; };

    // "s" has no size and gets the defaults 128 x 50, "b" has its "bounds" split into four
    // properties, and "u" keeps its width of 7 and gets only the missing height. A type without a
    // known script name passes through unchanged.
    const Case cases[] =
    {
        { "s", "Slider",  0, 0, 128, 50 },
        { "b", "Button",  1, 2, 30, 40 },
        { "u", "Unknown", 0, 0, 7, 50 },
    };

    for (const auto& c : cases)
    {
        const auto n = d.node (c.id);
        EXPECT_EQ (n.getProperty ("type").toString(), c.type) << c.id;
        // x and y are read with a fallback because conversion need not write them; width and
        // height are read straight from the node, so there the default must really have been
        // stored.
        EXPECT_EQ ((int) Data::getPropertyOrDefault (n, "x"), c.x) << c.id;
        EXPECT_EQ ((int) Data::getPropertyOrDefault (n, "y"), c.y) << c.id;
        EXPECT_EQ ((int) n.getProperty ("width"), c.width) << c.id;
        EXPECT_EQ ((int) n.getProperty ("height"), c.height) << c.id;
        EXPECT_EQ (n.getProperty ("parentComponent").toString(), "top") << c.id;
        EXPECT_FALSE (n.hasProperty ("bounds")) << c.id;
    }
}

// Two moments seed a value, under different rules. Adding a node writes its default even over an
// existing value; creating its component writes the default only when the value is missing.
TEST (DynamicComponentData, AddingANodeWritesItsDefaultOverAnyValueAndCreationSeedsOnlyMissingValues)
{
    DynCompData d (R"([ { "id": "first", "type": "Plain", "defaultValue": 1 }, { "id": "noDefault", "type": "Plain" } ])");

    EXPECT_EQ ((int) d.value ("first"), 1);
    EXPECT_FALSE (d.data->getValueTree().hasProperty ("noDefault"));

    // Stands in the value tree before its node exists, so that the default of 5 has something to
    // overwrite.
    d.data->getValueTree().setProperty ("x5", 3, nullptr);

    juce::ValueTree added ("Component");
    added.setProperty ("id", "x5", nullptr).setProperty ("type", "Plain", nullptr).setProperty ("defaultValue", 5, nullptr);
    d.data->getRootTree().appendChild (added, nullptr);
    EXPECT_EQ ((int) d.value ("x5"), 5);

    // Creating the component afterwards keeps what is there.
    d.data->getValueTree().setProperty ("x5", 6, nullptr);
    // The caller owns the returned component, hence the unique_ptr.
    std::unique_ptr<dyncomp::Base> c (d.data->createComponent (added));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ ((int) d.value ("x5"), 6);

    // A node whose value went missing gets its default back at creation.
    d.data->getValueTree().removeProperty ("first", nullptr);
    std::unique_ptr<dyncomp::Base> f (d.data->createComponent (d.node ("first")));
    EXPECT_EQ ((int) d.value ("first"), 1);
}

// Only the removed node itself loses its value. "inner" leaves the tree along with its parent, yet
// its value stays, so values can outlive their nodes.
TEST (DynamicComponentData, RemovingANodeRemovesOnlyItsOwnValue)
{
    DynCompData d (R"([ { "id": "outer", "type": "Plain", "defaultValue": 1,
                          "childComponents": [ { "id": "inner", "type": "Plain", "defaultValue": 2 } ] } ])");

    ASSERT_EQ ((int) d.value ("outer"), 1);
    ASSERT_EQ ((int) d.value ("inner"), 2);

    d.data->getRootTree().removeChild (d.node ("outer"), nullptr);

    EXPECT_FALSE (d.data->getValueTree().hasProperty ("outer"));
    EXPECT_EQ ((int) d.value ("inner"), 2);
}

TEST (DynamicComponentData, HandlersComeWithNodesPresentAtConstructionOrAddedThemselves)
{
    DynCompData d (R"([ { "id": "rack", "type": "DragContainer" }, { "id": "table", "type": "Table" },
                        { "id": "panel", "type": "Plain" } ])");

    // Handlers are listed in the order of their nodes, and "panel" gets none because its type
    // needs no handler.
    EXPECT_EQ (d.data->getNumHandlers(), 2);
    EXPECT_NE (dynamic_cast<Data::DragContainerHandler*> (d.data->getHandler (0)), nullptr);
    EXPECT_EQ (d.data->getHandler (1)->getNode(), d.node ("table"));

    // A subtree added in one go: only its top node is announced.
    auto subtree = juce::ValueTree::fromXml ("<Component id=\"box\" type=\"Plain\">"
                                             "<Component id=\"innerRack\" type=\"DragContainer\"/>"
                                             "<Component id=\"innerPack\" type=\"SliderPack\"/></Component>");
    // The "box" node needs no handler, and the two nodes inside it, whose types would have one,
    // are not looked at. Code that wants handlers for them has to add them one by one.
    d.data->getRootTree().appendChild (subtree, nullptr);
    EXPECT_EQ (d.data->getNumHandlers(), 2);

    struct Case { const char* type; };
    const Case types[] = { { "Table" }, { "SliderPack" }, { "AudioFile" }, { "Filter" }, { "DisplayBuffer" }, { "DragContainer" } };

    // Each round puts the node in and takes it out again, so the count goes from 2 to 3 and back.
    // A new handler always stands at the end of the list.
    for (const auto& t : types)
    {
        juce::ValueTree n ("Component");
        n.setProperty ("id", juce::String ("added") + t.type, nullptr).setProperty ("type", t.type, nullptr);
        d.data->getRootTree().appendChild (n, nullptr);
        EXPECT_EQ (d.data->getHandler (d.data->getNumHandlers() - 1)->getNode(), n) << t.type;

        const int before = d.data->getNumHandlers();
        d.data->getRootTree().removeChild (n, nullptr);
        EXPECT_EQ (d.data->getNumHandlers(), before - 1) << t.type;
    }

    d.data->getRootTree().removeChild (d.node ("rack"), nullptr);
    ASSERT_EQ (d.data->getNumHandlers(), 1);
    // Removing the first handler moves the others up, so "table" is now at 0. Positions in this
    // list must not be kept across changes to the tree.
    EXPECT_EQ (d.data->getHandler (0)->getNode(), d.node ("table"));
}

TEST (DynamicComponentData, DefaultsOfKnownPropertiesAndVoidForOthers)
{
    struct Case { const char* id; juce::var expected; };

    // The rows with a void var differ: "animationSpeed" and "dragMargin" are known properties
    // without a default, while "noSuchProperty" is not known at all.
    const Case cases[] =
    {
        { "bgColour",       (juce::int64) 2147483648LL },
        { "itemColour",     (juce::int64) 0x33FFFFFFLL },
        { "textColour",     (juce::int64) 0xCCFFFFFFLL },
        { "width",          128 },
        { "height",         50 },
        { "enabled",        true },
        { "editable",       true },
        { "middlePosition", -10 },
        { "stepSize",       0.01 },
        { "style",          "Knob" },
        { "numStrips",      64 },
        { "max",            1.0 },
        { "animationSpeed", juce::var() },
        { "dragMargin",     juce::var() },
        { "noSuchProperty", juce::var() },
    };

    for (const auto& c : cases)
    {
        const auto v = Data::getDefaultProperty (c.id);
        EXPECT_TRUE (v == c.expected) << c.id << ": " << v.toString();
        EXPECT_EQ (v.isVoid(), c.expected.isVoid()) << c.id;
    }

    // The type matters as well as the value: 2147483648 is one more than the largest int and would
    // turn negative in 32 bits.
    EXPECT_TRUE (Data::getDefaultProperty ("bgColour").isInt64());
    EXPECT_EQ ((juce::int64) Data::getDefaultProperty ("bgColour"), 2147483648LL);

    // A fixed count, so adding a property means changing this number, and giving the property a
    // default or naming it in the exception below.
    EXPECT_EQ (Data::getAllProperties().size(), 45);

    for (const auto& id : Data::getAllProperties())
    {
        EXPECT_TRUE (Data::isValidProperty (id)) << id.toString();
        EXPECT_TRUE (id == juce::Identifier ("animationSpeed") || id == juce::Identifier ("dragMargin")
                      || ! Data::getDefaultProperty (id).isVoid()) << id.toString();
    }

    EXPECT_FALSE (Data::isValidProperty ("polyFX"));
    // Pins a position in the list, not just its content: code may depend on the order of the
    // properties.
    EXPECT_EQ (Data::getAllProperties()[1].toString(), "index");
    EXPECT_EQ (Data::getBasicProperties().size(), 8);
    EXPECT_EQ (Data::getStyleSheetProperties().size(), 11);
}

// The names stand in the order of the enum, as the loop casts i to a RefreshType. A reordered enum
// would fail here.
TEST (DynamicComponentData, RefreshTypesAreNamedByTheirWords)
{
    const char* names[] = { "repaint", "changed", "updateValueFromProcessorConnection", "loseFocus", "resetValueToDefault" };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (Data::getRefreshTypeName ((Data::RefreshType) i), names[i]);
        EXPECT_EQ ((int) Data::getRefreshTypeFromName (names[i]), i);
    }

    // Names are compared with case, and an unknown one gives numRefreshTypes, which callers have
    // to check for before using the result.
    EXPECT_EQ (Data::getRefreshTypeFromName ("Repaint"), Data::RefreshType::numRefreshTypes);
}

TEST (DynamicComponentData, WidgetWritesGoThroughTheUndoManagerOnlyWhenTheNodeAsks)
{
    DynCompData d (R"([ { "id": "plain", "type": "Plain" }, { "id": "undoable", "type": "Plain", "useUndoManager": true } ])");
    auto* um = d.instrument.getControlUndoManager();

    um->beginNewTransaction();
    d.data->setValue (d.node ("undoable"), 4);
    // Starts a second transaction so that undo takes back the 7 but not the 4. The write to
    // "plain" falls into the same transaction and still keeps its 9, because it never went through
    // the manager.
    um->beginNewTransaction();
    d.data->setValue (d.node ("undoable"), 7);
    d.data->setValue (d.node ("plain"), 9);
    EXPECT_EQ ((int) d.value ("undoable"), 7);

    um->undo();
    EXPECT_EQ ((int) d.value ("undoable"), 4);
    EXPECT_EQ ((int) d.value ("plain"), 9);

    // The slider's path: never through the undo manager.
    um->clearUndoHistory();
    // The third argument overrides the node's "useUndoManager": the value is written, but nothing
    // is recorded.
    d.data->setValue (d.node ("undoable"), 11, false);
    EXPECT_FALSE (um->canUndo());
    EXPECT_EQ ((int) d.value ("undoable"), 11);

    // A node without an id writes nothing.
    const int before = d.data->getValueTree().getNumProperties();
    d.data->setValue (juce::ValueTree ("Component"), 1);
    EXPECT_EQ (d.data->getValueTree().getNumProperties(), before);
}

TEST (DynamicComponentData, SlotArraysFollowThePositionsAlongTheAxis)
{
    auto container = juce::ValueTree::fromXml ("<Component id=\"rack\" min=\"2\">"
                                               "<Component index=\"0\" x=\"50\" y=\"20\"/>"
                                               "<Component index=\"1\" x=\"0\" y=\"40\"/>"
                                               "<Component index=\"2\" x=\"90\" y=\"0\"/></Component>");

    // Sorted by y (0, 20, 40) the indexes are 2, 0, 1; sorted by x (0, 50, 90) they are 1, 0, 2.
    // The flag chooses the axis, true meaning vertical.
    EXPECT_EQ (Data::getSortedChildIndexes (container, true), juce::Array<int> ({ 2, 0, 1 }));
    EXPECT_EQ (Data::getSortedChildIndexes (container, false), juce::Array<int> ({ 1, 0, 2 }));
    // "min" is added to each index, which turns 2, 0, 1 into slots 4, 2, 3.
    EXPECT_EQ (juce::JSON::toString (Data::createSlotIndexArray (container, Data::getSortedChildIndexes (container, true)), true),
               "[4, 2, 3]");
}

TEST (DynamicComponentData, NumbersFromTheDataAreLimitedToWholeInts)
{
    struct Case { juce::var value; int expected; };

    // Numbers too large for an int stop at its limits, fractions are cut off (7.9 gives 7), and
    // NaN, infinity and a missing value give 0. A plain cast of such a double is undefined in C++.
    const Case cases[] =
    {
        { 1e20,                                     std::numeric_limits<int>::max() },
        { -1e20,                                    std::numeric_limits<int>::min() },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { std::numeric_limits<double>::infinity(),  0 },
        { 7.9,                                      7 },
        { "12",                                     12 },
        { (juce::int64) 1 << 40,                    std::numeric_limits<int>::max() },
        { juce::var(),                              0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Data::toInt (c.value), c.expected) << c.value.toString();

    // Added as ints, these sums would overflow, which is undefined for signed numbers; the result
    // stays at the limit instead.
    EXPECT_EQ (Data::addClamped (std::numeric_limits<int>::max(), 5), std::numeric_limits<int>::max());
    EXPECT_EQ (Data::addClamped (std::numeric_limits<int>::min(), -5), std::numeric_limits<int>::min());

    // A slot range as wide as int allows still hands out indexes and places.
    DynCompData d (R"([ { "id": "rack", "type": "DragContainer", "min": -1e20, "max": 1e20 } ])");
    auto rack = d.node ("rack");
    juce::ValueTree item ("Component");
    // The height is left out, and y is far beyond int, so the end of this item is already at the
    // limit when the next one is placed.
    item.setProperty ("y", 1e30, nullptr).setProperty ("index", 2, nullptr);
    rack.appendChild (item, nullptr);
    juce::ValueTree next ("Component");
    rack.appendChild (next, nullptr);
    // Only 2 is taken, so the lowest free index is 0, even though the range, from the smallest to
    // the largest int, is wider than an int can count.
    EXPECT_EQ ((int) next.getProperty ("index"), 0);
    // The usual gap of 1 after the previous item must not wrap around to a negative place.
    EXPECT_EQ ((int) next.getProperty ("y"), std::numeric_limits<int>::max());
}

TEST (DynamicComponentData, EachNodeHasOneGraphicsObject)
{
    DynCompData d (R"([ { "id": "a", "type": "Plain" }, { "id": "b", "type": "Plain" } ])");

    // Asking for the draw handler does not create anything; only getGraphicsObject does, and later
    // calls for the same node return the same object.
    EXPECT_EQ (d.data->getDrawActionHandler (d.node ("a")), nullptr);

    auto* ga = d.data->getGraphicsObject (d.node ("a"), nullptr);
    ASSERT_NE (ga, nullptr);
    EXPECT_EQ (d.data->getGraphicsObject (d.node ("a"), nullptr), ga);
    EXPECT_NE (d.data->getGraphicsObject (d.node ("b"), nullptr), ga);
    EXPECT_EQ (d.data->getDrawActionHandler (d.node ("a")), &ga->getDrawHandler());

    // Identity, not equal content.
    EXPECT_EQ (d.data->getDrawActionHandler (d.node ("a").createCopy()), nullptr);
}

TEST (DynamicComponentData, RefreshMessagesReachOnlyTheComponentOfTheirNode)
{
    DynCompData d (R"([ { "id": "a", "type": "Plain", "defaultValue": 1 }, { "id": "b", "type": "Plain" } ])");
    dyncomp::Root root (d.data);
    // The child components appear only after the message loop has run; findWidget would have
    // nothing to find before that.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == 2; }));

    auto* a = findWidget (root, "a");
    auto* b = findWidget (root, "b");
    // Waits for the first value to be delivered, so that the counts below start from a known 1.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return a->shown.size() == 1; }));
    const int bBefore = b->shown.size();

    d.data->getValueTree().setProperty ("a", 3, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return a->shown.size() == 2; }));

    // The value is still 3, so this third entry comes from the refresh alone and not from a change
    // in the tree.
    d.data->sendRefresh (d.node ("a"), Data::RefreshType::changed, false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return a->shown.size() == 3; }));
    // Leaves time for a message sent to "b" by mistake to arrive; without it the comparison with
    // bBefore could pass too early.
    runMessageLoopFor (50);

    EXPECT_EQ ((int) a->shown.getLast(), 3);
    EXPECT_EQ (b->shown.size(), bBefore);
}

} // namespace
} // namespace orvo::testing
