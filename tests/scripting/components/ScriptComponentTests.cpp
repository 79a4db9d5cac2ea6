/*
 * Tests the behaviour script components have in common, using small components added to a
 * fixture's content: property storage, values and their saved form, script methods, designer
 * support, undo and links. Defaults are left out of the value tree, so the property tests look at
 * the tree as well as at what the getters return. Value updates arrive later through the message
 * loop, so tests that count them must run it. Two tests write values from several threads and
 * check that each read gives one complete value.
 */
#include "tests/scripting/components/ComponentTestFixture.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{

using testing::ContentFixture;
using testing::PropertyChangeCounter;
using testing::ProbeComponent;
using P = ScriptingApi::Content::ScriptComponent::Properties;

enum class Kind { Text, Bool, Double, Int, Int64, None };

// Tells the stored type apart, because juce::var compares loosely and an int 0 equals a double
// 0.0. What is neither text, bool nor number, such as undefined, gives None.
Kind kindOf (const juce::var& v)
{
    if (v.isString())   return Kind::Text;
    if (v.isBool())     return Kind::Bool;
    if (v.isDouble())   return Kind::Double;
    if (v.isInt())      return Kind::Int;
    if (v.isInt64())    return Kind::Int64;
    return Kind::None;
}

/** Counts the value-change messages the wrappers would get. */
struct ValueChangeCounter  : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override    { ++count; }
    int count = 0;
};

} // namespace

using ScriptComponentProperties = ContentFixture;

TEST_F (ScriptComponentProperties, TheCommonPropertiesHaveTheirIndicesDefaultsAndStoredTypes)
{
    // Kind::None marks the rows where only the index and the id are checked, since the position
    // and size have no default value.
    struct Case { int index; const char* id; juce::var defaultValue; Kind kind; };

    const Case cases[] = {
        { P::text, "text", "Knob", Kind::Text },
        { P::visible, "visible", true, Kind::Bool },
        { P::enabled, "enabled", true, Kind::Bool },
        { P::locked, "locked", false, Kind::Bool },
        { P::x, "x", juce::var::undefined(), Kind::None },
        { P::height, "height", juce::var::undefined(), Kind::None },
        { P::min, "min", 0.0, Kind::Double },
        { P::max, "max", 1.0, Kind::Double },
        { P::defaultValue, "defaultValue", 0, Kind::Int },
        { P::tooltip, "tooltip", "", Kind::Text },
        { P::bgColour, "bgColour", (juce::int64) 1442840575, Kind::Int64 },
        { P::itemColour, "itemColour", (juce::int64) 1714631475, Kind::Int64 },
        { P::itemColour2, "itemColour2", (juce::int64) 4212199697LL, Kind::Int64 },
        { P::textColour, "textColour", (juce::int64) 4294967295LL, Kind::Int64 },
        { P::macroControl, "macroControl", -1, Kind::Int },
        { P::saveInPreset, "saveInPreset", true, Kind::Bool },
        { P::isPluginParameter, "isPluginParameter", false, Kind::Bool },
        { P::deferControlCallback, "deferControlCallback", false, Kind::Bool },
        { P::automationID, "automationID", "", Kind::Text },
        { P::parentComponent, "parentComponent", "", Kind::Text },
        { P::processorId, "processorId", " ", Kind::Text },
        { P::parameterId, "parameterId", "", Kind::Text },
    };

    auto* knob = add ("Knob", 10, 20);
    ASSERT_NE (knob, nullptr);
    // Valid indices therefore run from 0 to 28, and 29 is the first one outside, used at the end
    // of this test.
    EXPECT_EQ (knob->getNumIds(), 29);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (knob->getIdFor (c.index), juce::Identifier (c.id));

        const auto v = knob->getScriptObjectPropertyByIndex (c.index);

        if (c.kind != Kind::None)
        {
            // The type is compared apart from the value, as the loose comparison on the next line
            // would accept an int where a double is expected.
            EXPECT_EQ (kindOf (v), c.kind);
            EXPECT_TRUE (v == c.defaultValue) << v.toString();
            // Properties at their default are not stored.
            EXPECT_FALSE (knob->getPropertyValueTree().hasProperty (c.id));
        }
    }

    EXPECT_TRUE (knob->getIdFor (29).isNull());
    EXPECT_TRUE (knob->getScriptObjectPropertyByIndex (29).isUndefined());
}

TEST_F (ScriptComponentProperties, StoringADefaultRemovesThePropertyExceptThePosition)
{
    auto* knob = add ("Knob");
    auto tree = knob->getPropertyValueTree();

    struct Case { int index; juce::var value; bool stored; };
    // The rows run in order on one component: a row that stores a value is followed by one that
    // takes it out again. 0x55FFFFFF is 1442840575, the default of bgColour, so that row removes
    // the entry the red colour made. Position and size stay stored even at 0.
    const Case cases[] = {
        { P::bgColour, (juce::int64) 0xFFFF0000, true },
        { P::bgColour, (juce::int64) 0x55FFFFFF, false },
        { P::visible, false, true },
        { P::visible, true, false },
        // Loose equality: an int 0 is the default double 0.0.
        { P::min, 5, true },
        { P::min, 0, false },
        { P::x, 0, true },
        { P::width, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (knob->getIdFor (c.index).toString() + " = " + c.value.toString());
        knob->setScriptObjectPropertyByIndex (c.index, c.value, true);
        EXPECT_EQ (tree.hasProperty (knob->getIdFor (c.index)), c.stored);
    }
}

TEST_F (ScriptComponentProperties, AQuietStoreOfAnExistingPropertyTellsNoListenerButANewOneDoes)
{
    auto* knob = add ("Knob");
    // The counter is attached after the component is added, so nothing from its creation is
    // counted.
    PropertyChangeCounter counter (knob->getPropertyValueTree());

    // A subscript stores quietly.
    knob->assign (P::locked, true);
    EXPECT_EQ (counter.changed.size(), 1) << "a new entry is added through setProperty";

    // The entry exists now, so its value is swapped in place and the listeners hear nothing. The
    // int 2 is kept as it is, not turned into a bool.
    knob->assign (P::locked, juce::var (2));
    EXPECT_EQ (counter.changed.size(), 1);
    EXPECT_EQ ((int) knob->getAssignedValue (P::locked), 2);

    // The same kind of overwrite with the notify flag set does reach the listeners, so the count
    // goes from 1 to 2.
    knob->setScriptObjectPropertyByIndex (P::locked, juce::var (3), true);
    EXPECT_EQ (counter.changed.size(), 2);

    // Back to the default with notify: removed (the tree tells), then the change message.
    knob->setScriptObjectPropertyByIndex (P::locked, false, true);
    EXPECT_FALSE (knob->getPropertyValueTree().hasProperty ("locked"));
    EXPECT_EQ (counter.changed.size(), 4);

    // Removing what is not stored tells nobody.
    knob->setScriptObjectPropertyByIndex (P::locked, false, false);
    EXPECT_EQ (counter.changed.size(), 4);
}

TEST_F (ScriptComponentProperties, SetNotifiesOnlyAfterTheInitCallbackAndIgnoresUnknownNames)
{
    auto* knob = add ("Knob");
    // This first set makes the entry before the counter is attached, because adding a new entry
    // would be counted even during onInit.
    knob->set ("tooltip", "first");
    PropertyChangeCounter counter (knob->getPropertyValueTree());

    // During onInit an existing entry changes in place.
    knob->set ("tooltip", "during init");
    EXPECT_EQ (counter.changed.size(), 0);
    EXPECT_EQ (knob->get ("tooltip").toString(), "during init");

    // From here on a set notifies the listeners, which is the one difference between this set and
    // the one before.
    content->endInitialization();
    knob->set ("tooltip", "after init");
    EXPECT_EQ (counter.changed.size(), 1);

    // A name that is no property is dropped without an entry, and it does not appear in the list
    // of changed properties below either.
    knob->set ("noSuchProperty", 5);
    EXPECT_FALSE (knob->getPropertyValueTree().hasProperty ("noSuchProperty"));
    EXPECT_TRUE (knob->get ("noSuchProperty").isUndefined());
    EXPECT_TRUE (knob->get ("").isUndefined());

    // The designer hears of each property the script set, once.
    EXPECT_EQ (knob->getScriptChangedProperties(), juce::Array<juce::Identifier> ({ "tooltip" }));
}

TEST_F (ScriptComponentProperties, AllPropertiesLeaveOutTheDeactivatedOnesAndSubscriptNamesSkipThem)
{
    auto* knob = add ("Knob");
    const auto names = knob->getAllProperties();

    ASSERT_TRUE (names.isArray());
    // 29 ids less the deactivated isPluginParameter leave 28, so the last name is at index 27.
    EXPECT_EQ (names.size(), 28);
    EXPECT_FALSE (names.getArray()->contains ("isPluginParameter"));
    EXPECT_EQ (names[0].toString(), "text");
    EXPECT_EQ (names[27].toString(), "parameterId");

    EXPECT_EQ (knob->getCachedIndex ("width"), P::width);
    // A deactivated property gives the same -1 as an unknown name, so a subscript cannot tell the
    // two apart.
    EXPECT_EQ (knob->getCachedIndex ("isPluginParameter"), -1);
    EXPECT_EQ (knob->getCachedIndex ("nothing"), -1);
}

TEST_F (ScriptComponentProperties, PropertiesFromAnObjectApplyKnownIdsOnly)
{
    auto* knob = add ("Knob");
    // The object is reference-counted and belongs to the juce::var made from it below, so it is
    // not deleted here.
    auto* o = new juce::DynamicObject();
    o->setProperty ("text", "From JSON");
    o->setProperty ("width", 128);
    o->setProperty ("unknown", 1);

    knob->setPropertiesFromObject (juce::var (o));
    // A value that is no object is ignored, and the properties applied just before keep their
    // values.
    knob->setPropertiesFromObject (juce::var (42));

    EXPECT_EQ (knob->get ("text").toString(), "From JSON");
    EXPECT_EQ ((int) knob->get ("width"), 128);
    EXPECT_FALSE (knob->getPropertyValueTree().hasProperty ("unknown"));
}

//==============================================================================
using ScriptComponentValues = ContentFixture;

TEST_F (ScriptComponentValues, TheSavedFormRestoresObjectsAndSanitisesEverythingElse)
{
    auto* knob = add ("Knob");

    auto* o = new juce::DynamicObject();
    o->setProperty ("a", 0.1);
    o->setProperty ("list", juce::Array<juce::var> { 1, 2 });
    // This reference keeps the object alive after the component's value is replaced, so it can be
    // compared at the end.
    const juce::var object (o);

    knob->setValue (object);
    const auto saved = knob->exportState();

    EXPECT_EQ (saved.getType(), juce::Identifier ("Control"));
    EXPECT_EQ (saved["type"].toString(), "ScriptProbe");
    EXPECT_EQ (saved["id"].toString(), "Knob");
    EXPECT_TRUE (saved["value"].toString().startsWith ("JSON{"));

    // Overwriting the value first makes sure the object found afterwards comes from the saved
    // state.
    knob->setValue (0);
    knob->restoreState (saved);
    // The restored object is a new one, and juce::var compares objects by reference, so the
    // comparison is made on their JSON text.
    EXPECT_EQ (juce::JSON::toString (knob->getValue(), true), juce::JSON::toString (object, true));

    struct Case { const char* what; juce::var stored; double restored; };
    const Case cases[] = {
        { "a number as text", "0.5", 0.5 },
        { "a number", 0.25, 0.25 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { "infinity", std::numeric_limits<double>::infinity(), 0.0 },
        { "other text", "some text", 0.0 },
        { "nothing stored", juce::var(), 0.0 },
        // A stored "JSON" text that holds no object or array gives 0.
        { "JSON of no object", "JSON5", 0.0 },
        { "JSON cut short", "JSON{\"a\": ", 0.0 },
        // Outside input that JUCE's own parser would crash on: a stack overflow, a read past the end.
        { "JSON nested too deep", "JSON" + juce::String::repeatedString ("[", 200000), 0.0 },
        { "JSON of a lone minus", "JSON[-  ", 0.0 },
    };

    // A value that is no finite number is saved as 0: its text would not read back.
    knob->setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ ((double) knob->exportState()["value"], 0.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree v ("Control");

        // A void stands for a saved state without a value entry, so the property is left out
        // altogether.
        if (! c.stored.isVoid())
            v.setProperty ("value", c.stored, nullptr);

        // Starting from 7 shows that a 0 was really written by the restore. As 7 is an int, the
        // check for a double also proves that the value was replaced.
        knob->setValue (7);
        knob->restoreState (v);
        EXPECT_TRUE (knob->getValue().isDouble());
        EXPECT_DOUBLE_EQ ((double) knob->getValue(), c.restored);
    }
}

TEST_F (ScriptComponentValues, AnObjectValueThatJsonCannotHoldIsSavedAsZero)
{
    // A script may set any object; saving it must neither recurse without end nor write a
    // text that does not read back.
    auto* knob = add ("Knob");
    auto* other = add ("Other");

    auto* cyclic = new juce::DynamicObject();
    const juce::var cyclicValue (cyclic);
    // The object now holds a reference to itself, so it can't be freed until this property is
    // removed at the end of the test.
    cyclic->setProperty ("self", cyclicValue);

    juce::var deep (juce::Array<juce::var> {});

    // Each pass wraps the array in one more, so the empty array ends up 401 levels deep.
    for (int i = 0; i < 400; ++i)
        deep = juce::Array<juce::var> { deep };

    auto* holder = new juce::DynamicObject();
    holder->setProperty ("component", juce::var (other));

    // An object that appears twice is no cycle. The last row makes sure that a check for cycles
    // looks at the path down to an object and not at whether it was met before.
    auto* shared = new juce::DynamicObject();
    shared->setProperty ("a", 1);
    const juce::var sharedValue (shared);

    struct Case { const char* what; juce::var value; bool savedAsJson; };
    const Case cases[] = {
        { "an object that holds itself", cyclicValue, false },
        { "arrays nested deeper than a preset may hold", deep, false },
        { "an object that holds a component", juce::var (holder), false },
        { "one object held twice, side by side", juce::Array<juce::var> { sharedValue, sharedValue }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        knob->setValue (c.value);
        const auto saved = knob->exportState()["value"];

        if (c.savedAsJson)
        {
            EXPECT_TRUE (saved.toString().startsWith ("JSON"));
            knob->setValue (0);
            // The state exported here holds 0, and the saved text is put in its place. The object
            // can therefore come back only from that text.
            knob->restoreState (knob->exportState().setProperty ("value", saved, nullptr));
            EXPECT_EQ (juce::JSON::toString (knob->getValue(), true), juce::JSON::toString (c.value, true));
        }
        else
        {
            EXPECT_TRUE (saved.isDouble());
            EXPECT_DOUBLE_EQ ((double) saved, 0.0);
        }
    }

    // Breaks the cycle so that the reference count can reach zero and the object is freed.
    cyclic->removeProperty ("self");
}

TEST_F (ScriptComponentValues, TwoValuesBeforeTheDispatcherRunsGiveOneUpdateWithTheSecond)
{
    auto* knob = add ("Knob");
    ValueChangeCounter counter;
    knob->addChangeListener (&counter);

    double seen = -1.0;
    knob->setValue (0.25);
    knob->setValue (0.75);

    EXPECT_EQ (counter.count, 0) << "setValue never reaches the wrappers directly";
    // The wait ends with the first update, and the value read right after it must already be the
    // second one.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return counter.count > 0; }));
    seen = (double) knob->getValue();

    // Runs the loop for a while longer, so that a second update would arrive before the count is
    // checked.
    testing::runMessageLoopFor (80);
    EXPECT_EQ (counter.count, 1);
    EXPECT_DOUBLE_EQ (seen, 0.75);

    // The counter is a local, so it must be off the component's listener list before it goes out
    // of scope.
    knob->removeChangeListener (&counter);
}

TEST_F (ScriptComponentValues, WritersOnSeveralThreadsNeverTearAnObjectValue)
{
    // Two writers swap arrays in while a third thread reads: each read must be one of the
    // arrays written, whole (a swap outside the lock lets two writers release each other's).
    auto* knob = add ("Knob");
    constexpr int numWrites = 20000;
    std::atomic<bool> bad { false };
    std::atomic<int> writersDone { 0 };

    // Each array holds its own length in every element, so a mix of two arrays can be seen. Seed 1
    // gives lengths 1 to 5 and seed 10 gives 10 to 14. With seed 10 and i = 7, the array has 12
    // elements of 12.
    auto writer = [&] (int seed)
    {
        for (int i = 0; i < numWrites; ++i)
        {
            const int n = seed + (i % 5);
            juce::Array<juce::var> values;

            for (int k = 0; k < n; ++k)
                values.add (n);

            knob->setValue (values);
        }

        ++writersDone;
    };

    std::thread a (writer, 1), b (writer, 10);

    // The test's own thread is the reader and goes on until both writers have finished, so the
    // reads overlap with the writes.
    while (writersDone.load() < 2)
    {
        const auto v = knob->getValue();

        // Before the first write the value may be no array, and such a read is passed over.
        if (auto* arr = v.getArray())
            for (const auto& element : *arr)
                if ((int) element != arr->size())
                    bad = true;
    }

    a.join();
    b.join();

    EXPECT_FALSE (bad.load());
    EXPECT_TRUE (knob->getValue().isArray());
}

TEST_F (ScriptComponentValues, NumbersFromTheAudioThreadObjectsFromTheScriptAndTheInterfaceShareTheValue)
{
    // The audio thread sets numbers, the script thread arrays, while the message thread
    // delivers the value updates (whose listener reads the value) and saves the state.
    auto* knob = add ("Knob");
    std::atomic<bool> stop { false };
    std::atomic<bool> bad { false };

    struct Reader  : public SafeChangeListener
    {
        explicit Reader (ScriptingApi::Content::ScriptComponent& c, std::atomic<bool>& f) : component (c), badFlag (f) {}

        void changeListenerCallback (SafeChangeBroadcaster*) override
        {
            ++count;
            const auto v = component.getValue();

            // The writers store doubles and arrays, so a read that finds another type is not one
            // of the values written.
            if (! v.isArray() && ! v.isDouble())
                badFlag = true;
        }

        ScriptingApi::Content::ScriptComponent& component;
        std::atomic<bool>& badFlag;
        // A plain int is enough, because the updates are delivered by the same thread that reads
        // the count at the end.
        int count = 0;
    } reader (*knob, bad);

    knob->addChangeListener (&reader);

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // The cast matters: the checks accept a double or an array, and an int would count as
            // a bad read.
            knob->setValue ((double) (i % 128));
            const auto v = knob->getValue();

            if (! v.isArray() && ! v.isDouble())
                bad = true;
        }
    });

    std::thread scripting ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            knob->setValue (juce::Array<juce::var> { i, i });
    });

    const auto end = juce::Time::getMillisecondCounter() + 600;

    // Each turn delivers pending updates for 10 ms and then saves the state on the same thread,
    // while both writers keep going. A number is saved as a double and an array as text that
    // begins with JSON[.
    while (juce::Time::getMillisecondCounter() < end)
    {
        testing::runMessageLoopFor (10);
        const auto saved = knob->exportState()["value"];

        if (! saved.isDouble() && ! saved.toString().startsWith ("JSON["))
            bad = true;
    }

    // Both threads loop until they see this flag, so it has to be set before they are joined.
    stop = true;
    audio.join();
    scripting.join();

    knob->removeChangeListener (&reader);
    EXPECT_FALSE (bad.load());
    EXPECT_GT (reader.count, 3) << "the updates reached the interface while both wrote";
}

//==============================================================================
using ScriptComponentBindings = ContentFixture;

TEST_F (ScriptComponentBindings, TheCommonMethodsReadAndWriteThePropertiesTheyName)
{
    auto* knob = add ("Knob", 5, 6);
    // Stored quietly. These two sizes are the source of the bounds expected further down.
    knob->setScriptObjectPropertyByIndex (P::width, 120, false);
    knob->setScriptObjectPropertyByIndex (P::height, 50, false);

    EXPECT_EQ (call (*knob, "getId").toString(), "Knob");
    EXPECT_EQ ((int) call (*knob, "getWidth"), 120);
    EXPECT_EQ ((int) call (*knob, "getHeight"), 50);

    call (*knob, "set", { "text", "Volume" });
    EXPECT_EQ (call (*knob, "get", { "text" }).toString(), "Volume");

    // "setTooltip" replaces an existing entry quietly.
    call (*knob, "setTooltip", { "first" });
    // Attached after the first tooltip, as a new entry would be counted. What is left to observe
    // is the replacement.
    PropertyChangeCounter counter (knob->getPropertyValueTree());
    call (*knob, "setTooltip", { "second" });
    EXPECT_EQ (knob->get ("tooltip").toString(), "second");
    EXPECT_TRUE (counter.changed.isEmpty());

    // Only the eight macro slots are taken.
    call (*knob, "addToMacroControl", { 5 });
    EXPECT_EQ (knob->getMacroIndex(), 5);
    call (*knob, "addToMacroControl", { 12 });
    EXPECT_EQ (knob->getMacroIndex(), 5);

    call (*knob, "setValue", { 0.5 });
    EXPECT_DOUBLE_EQ ((double) call (*knob, "getValue"), 0.5);
    call (*knob, "setValueNormalized", { 0.3 });
    EXPECT_DOUBLE_EQ ((double) call (*knob, "getValueNormalized"), 0.3);

    const auto bounds = call (*knob, "getLocalBounds", { 10.0f });
    ASSERT_TRUE (bounds.isArray());
    // The size is 120 - 2 * 10 = 100 by 50 - 2 * 10 = 30.
    EXPECT_EQ (juce::JSON::toString (bounds, true), "[10.0, 10.0, 100.0, 30.0]");
    // A margin of 100 would give -80 by -150, so both are held at 0, while the origin stays at the
    // margin.
    EXPECT_EQ (juce::JSON::toString (call (*knob, "getLocalBounds", { 100.0f }), true), "[100.0, 100.0, 0.0, 0.0]");

    EXPECT_EQ (call (*knob, "getAllProperties").size(), 28);
}

TEST_F (ScriptComponentBindings, ChildComponentsAreTheComponentsBelowTheTreeInListOrder)
{
    auto* panel = add ("Panel");
    auto* childA = add ("ChildA");
    auto* other = add ("Other");
    auto* childB = add ("ChildB");
    auto* grandChild = add ("GrandChild");

    // Move the trees below the panel as "parentComponent" would.
    auto root = content->getContentProperties();

    for (auto* c : { childA, childB })
    {
        // A juce::ValueTree is a handle to shared data, so moving this copy moves the component's
        // own tree.
        auto t = c->getPropertyValueTree();
        // A tree can have one parent at a time, so it has to leave the root before it is appended
        // to the panel.
        root.removeChild (t, nullptr);
        panel->getPropertyValueTree().appendChild (t, nullptr);
    }

    auto g = grandChild->getPropertyValueTree();
    root.removeChild (g, nullptr);
    childA->getPropertyValueTree().appendChild (g, nullptr);

    const auto children = call (*panel, "getChildComponents");
    ASSERT_EQ (children.size(), 3);
    // The order is that of the component list: ChildB was added before GrandChild and comes first,
    // although a walk down the tree would meet GrandChild right after ChildA. Other lies between
    // them in the list but not below the panel.
    EXPECT_EQ (children[0].getObject(), childA);
    EXPECT_EQ (children[1].getObject(), childB);
    EXPECT_EQ (children[2].getObject(), grandChild);
    EXPECT_EQ (call (*other, "getChildComponents").size(), 0);
}

TEST_F (ScriptComponentBindings, TheDesignerOptionsListMacrosAndEarlierComponents)
{
    auto* first = add ("First");
    add ("Second");
    auto* third = add ("Third");

    const auto macros = first->getOptionsForProperty ("macroControl");
    // One entry for no macro and then the eight macros, so the number of a macro is also its index
    // here.
    ASSERT_EQ (macros.size(), 9);
    EXPECT_EQ (macros[0], "No MacroControl");
    EXPECT_EQ (macros[8], "Macro 8");

    // Just the components added before this one are offered, after an empty entry for no parent.
    // The first component is therefore left with the empty entry alone.
    EXPECT_EQ (third->getOptionsForProperty ("parentComponent"), juce::StringArray ({ "", "First", "Second" }));
    EXPECT_EQ (first->getOptionsForProperty ("linkedTo"), juce::StringArray ({ "" }));
    // A property without a fixed choice gives an empty list, which differs from a list holding one
    // empty entry.
    EXPECT_TRUE (first->getOptionsForProperty ("text").isEmpty());
}

} // namespace orvo

namespace orvo
{

using ScriptComponentScripts = testing::ContentFixture;

TEST_F (ScriptComponentScripts, SubscriptsByNameReachThePropertyOfThatName)
{
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("")).r.wasOk());

    content->beginInitialization();
    auto* knob = add ("Knob", 3, 4);
    content->endInitialization();
    // Makes the component reachable from script code as Content.probe.
    content->setProperty ("probe", juce::var (knob));

    struct Case { const char* expression; juce::var expected; };
    // A number in the subscript is the property's index, and 5 is y, which was added as 4. The
    // last row writes by name and reads back through get, so it covers both directions.
    const Case cases[] = {
        { "Content.probe[\"x\"]", 3 },
        { "Content.probe[\"text\"]", "Knob" },
        { "Content.probe[5]", 4 },
        { "Content.probe[\"isPluginParameter\"]", juce::var::undefined() },
        { "Content.probe[\"noSuchProperty\"]", juce::var::undefined() },
        { "Content.probe[\"width\"] = 77; Content.probe.get(\"width\")", 77 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        const auto v = s.evaluate (c.expression);

        // A missing property may come back from the evaluation as undefined or as void, and both
        // are accepted.
        if (c.expected.isUndefined())
            EXPECT_TRUE (v.isUndefined() || v.isVoid()) << v.toString();
        else
            EXPECT_EQ (v.toString(), c.expected.toString());
    }
}

TEST_F (ScriptComponentScripts, AValueSourceSetsTheValueAsADouble)
{
    auto* knob = add ("Knob");
    auto* mc = s.script->getMainController();
    dispatch::SingleValueSource<float> source (mc->getCustomAutomationSourceManager(), nullptr, dispatch::HashedCharPtr ("TestSource"));

    ASSERT_NE (knob->getValueSourceListener(), nullptr);
    knob->getValueSourceListener()->addWholeSender (source, 0, dispatch::DispatchType::sync);
    // Sent synchronously, so the component has the value when the call returns and no message loop
    // is needed.
    source.setValue (0.5f, dispatch::DispatchType::sync);

    EXPECT_TRUE (knob->getValue().isDouble());
    // 0.5 has an exact float form, so widening it to a double loses nothing and the exact
    // comparison holds.
    EXPECT_DOUBLE_EQ ((double) knob->getValue(), 0.5);
    // The source is a local, so the listener is detached while the source still exists.
    knob->getValueSourceListener()->removeFromSource (source, dispatch::DispatchType::send);
}

} // namespace orvo

namespace orvo
{

using ScriptComponentDesigner = testing::ContentFixture;

TEST_F (ScriptComponentDesigner, LocatingAPropertyStopsAtTheSetThatRecordsIt)
{
    auto* knob = add ("Knob");
    // From here on, a set that would record this property throws a juce::String instead, which
    // ends the script at the place being looked for.
    knob->setSearchedProperty ("width");

    // Another property is not recorded while one is searched; the searched one throws the marker.
    EXPECT_NO_THROW (knob->set ("text", "a"));
    EXPECT_TRUE (knob->getScriptChangedProperties().isEmpty());

    // Written out by hand because EXPECT_THROW checks the type of the exception and not its text.
    try
    {
        knob->set ("width", 100);
        ADD_FAILURE() << "the marker was not thrown";
    }
    catch (const juce::String& marker)
    {
        EXPECT_EQ (marker, "Here...");
    }

    // Moving an existing component records "x" first: the marker comes from the add as well.
    knob->setSearchedProperty ("x");
    EXPECT_THROW (add ("Knob", 1, 1), juce::String);

    {
        // While this object lives, a set is not recorded and so cannot throw the marker, even for
        // the searched property. The block limits it to this one call.
        const ScriptingApi::Content::ScriptComponent::ScriptChangeRecordingSuspender suspender (knob);
        EXPECT_NO_THROW (knob->set ("x", 5));
    }

    // An empty identifier ends the search, and sets are recorded again. The list then holds height
    // alone: neither the sets that threw nor the one under the suspender left an entry.
    knob->setSearchedProperty ({});
    knob->set ("height", 20);
    EXPECT_EQ (knob->getScriptChangedProperties(), juce::Array<juce::Identifier> ({ "height" }));
}

} // namespace orvo

namespace orvo
{

using ScriptComponentUndo = testing::ContentFixture;

TEST_F (ScriptComponentUndo, AValueSetWithUndoGoesThroughTheProcessorAndComesBackOnUndo)
{
    // Takes index 0, so the component under test has index 1, the attribute number read below.
    add ("First");
    auto* knob = add ("Knob");
    content->endInitialization();
    knob->setValue (0.25);

    auto* undoManager = s.script->getMainController()->getControlUndoManager();
    // Clears the history so that the one undo below can act only on the value set in between.
    undoManager->clearUndoHistory();

    call (*knob, "setValueWithUndo", { 0.75 });
    // Compared as floats, because the value goes through a processor attribute, which is a float.
    EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (s.script->getAttribute (1), 0.75f) << "the attribute of the component's index";

    ASSERT_TRUE (undoManager->undo());
    EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (s.script->getAttribute (1), 0.25f);
}

TEST_F (ScriptComponentUndo, ALinkedTargetFollowsTheValueUntilItIsRemoved)
{
    auto* source = add ("Source");
    auto* target = add ("Target");

    source->addLinkedTarget (target);
    // Adding a target twice makes one link, so the single removal below is enough to end it.
    source->addLinkedTarget (target);
    // A link to itself must have no effect, or setting the value would call itself without end.
    source->addLinkedTarget (source);

    source->setValue (0.5);
    EXPECT_DOUBLE_EQ ((double) target->getValue(), 0.5);

    source->removeLinkedTarget (target);
    source->setValue (0.9);
    EXPECT_DOUBLE_EQ ((double) target->getValue(), 0.5);
    EXPECT_DOUBLE_EQ ((double) source->getValue(), 0.9);
}

} // namespace orvo
