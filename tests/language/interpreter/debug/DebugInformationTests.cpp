/*
 * Checks what the debug views show of script values: the texts and children of entries, the
 * searches over entry trees, and the place where an object was declared. Many entries read their
 * value through a lambda, so a text gives the value at the time of asking and not at the time the
 * entry was made. Tests of locations run a script, have the engine rebuild its entry list, and
 * compare the result with character offsets in the script text. Others use data that holds itself
 * or branches widely, to see that texts and searches end; such cycles are emptied by hand, because
 * reference counting cannot free them.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/RootObject.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/DebugInformation.h"
#include "language/interpreter/debug/DynamicObjectDebugInformation.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/debug/ObjectDebugInformation.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Registers "watch (f)" in the engine: a debug view starts to show the function's last-call
    values, which a function keeps only while a view watches it.
*/
void addWatchFunction (OrvoJavascriptEngine& engine)
{
    // Has to be registered before the script is executed, since the test scripts call watch
    // themselves ahead of the calls whose values they want kept.
    engine.getRootObject()->setMethod ("watch", [] (const juce::var::NativeFunctionArgs& a)
    {
        // For an argument such as a number getObject gives null, the cast of null is null again,
        // and the call does nothing.
        if (a.numArguments > 0)
            if (auto* d = dynamic_cast<DebugableObjectBase*> (a.arguments[0].getObject()))
                d->setWatchedByDebugger (true);

        return juce::var();
    });
}


/** An object that no entry holds, so that a search for it visits everything. */
struct UnlistedObject  : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override     { return "Missing"; }
};

/** An object that knows where it was made, and that no entry holds. */
struct LocatedObject  : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override     { return "Located"; }
    Location getLocation() const override               { return { "Made.js", 42 }; }
};

} // namespace

// Categories outside 0 to 8 fall back to the letter and colour of category 1, as 9, -1 and 1000
// show.
TEST (DebugInformation, EachCategoryHasItsBadgeLetterAndColour)
{
    // The named colours at 60 % opacity and brightness 0.8 (0x99 alpha, the brightest channel 0xcc).
    const struct { int category; char letter; juce::uint32 argb; } cases[] = {
        { 0, 'R', 0x99cc0000 }, { 1, 'V', 0x9900cccc }, { 2, 'C', 0x99cccc00 }, { 3, 'I', 0x990000cc },
        { 4, 'G', 0x9900cc00 }, { 5, 'F', 0x99cc00cc }, { 6, 'A', 0x99cc8400 }, { 7, 'F', 0x99cc00cc },
        { 8, 'N', 0x99cc9aa2 }, { 9, 'V', 0x9900cccc }, { -1, 'V', 0x9900cccc }, { 1000, 'V', 0x9900cccc }
    };

    for (const auto& c : cases)
    {
        // Both are filled in by the call. The letter starts at 0 so that a category that sets
        // nothing fails the comparison.
        juce::Colour colour;
        char letter = 0;
        OrvoJavascriptEngine::getColourAndLetterForEntryType (c.category, colour, letter);

        EXPECT_EQ (letter, c.letter) << c.category;

        const juce::Colour expected (c.argb);
        // 0.6 x 255 = 153 = 0x99 is compared exactly. The colour channels, with 0.8 x 255 = 204 =
        // 0xcc as the brightest, may be off by one from rounding.
        EXPECT_EQ (colour.getAlpha(), expected.getAlpha()) << c.category;
        EXPECT_NEAR (colour.getRed(), expected.getRed(), 1) << c.category;
        EXPECT_NEAR (colour.getGreen(), expected.getGreen(), 1) << c.category;
        EXPECT_NEAR (colour.getBlue(), expected.getBlue(), 1) << c.category;
    }
}

TEST (DebugInformation, ARectangleAScriptHoldsShowsItsTypeAndItsFourNumbers)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var area = Rectangle (10, 20, 300, 40.5);").wasOk());

    // The entry holds no rectangle, just the lambda that evaluates "area" at each read. The lambda
    // refers to the engine, so the entry must not be read after the engine is gone.
    DebugInformationBase::Ptr entry = new LambdaValueInformation ([&engine] { return engine.evaluate ("area"); }, "area", {}, 1, {});

    EXPECT_EQ (entry->getTextForType(), "Rectangle");
    EXPECT_EQ (entry->getTextForValue(), "10 20 300 40.5");

    // The value column reads the rectangle anew.
    ASSERT_TRUE (engine.execute ("area.setSize (5, 6);").wasOk());
    // setSize replaces the last two numbers, 300 and 40.5, and leaves the position 10 20 alone.
    EXPECT_EQ (entry->getTextForValue(), "10 20 5 6");

    // The JSON view shows it as its debug text, as every other debuggable object.
    EXPECT_EQ (DebugHelpers::convertForDisplay (engine.evaluate ("[area]"))[0].toString(), "Rectangle: " + entry->getTextForValue());
}

TEST (ObjectDebugInformation, AnEntryShowsItsObjectUntilTheObjectGoes)
{
    struct Shown  : public DebugableObjectBase
    {
        juce::Identifier getObjectName() const override     { return "Shown"; }
        juce::Identifier getInstanceName() const override   { return "myShown"; }
        juce::String getDebugValue() const override         { return "42"; }
        int getTypeNumber() const override                  { return 3; }
        int getNumChildElements() const override            { return 2; }
    };

    auto object = std::make_unique<Shown>();
    // Made without a type, this entry asks its object and answers 3. The next one is given 7 and
    // keeps it, even when the object is gone.
    DebugInformationBase::Ptr asked = new ObjectDebugInformation (object.get());
    DebugInformationBase::Ptr fixed = new ObjectDebugInformation (object.get(), 7);

    EXPECT_EQ (asked->getTextForName(), "myShown");
    EXPECT_EQ (asked->getTextForDataType(), "myShown");
    EXPECT_EQ (asked->getTextForValue(), "42");
    EXPECT_EQ (asked->getCodeToInsert(), "myShown");
    EXPECT_EQ (asked->getNumChildElements(), 2);
    EXPECT_EQ (asked->getType(), 3);
    EXPECT_EQ (fixed->getType(), 7);
    EXPECT_EQ (asked->getObject(), object.get());
    EXPECT_EQ (asked->getDebugableObject(), object.get());

    // The entries have no share in the object, so this destroys it. They have to notice that and
    // give the neutral answers instead of reaching through a dead pointer.
    object.reset();

    // Gone: as an entry that never had one.
    DebugInformationBase::Ptr none = new ObjectDebugInformation (nullptr);

    for (auto* e : { asked.get(), none.get() })
    {
        EXPECT_EQ (e->getObject(), nullptr);
        EXPECT_EQ (e->getDebugableObject(), nullptr);
        EXPECT_EQ (e->getTextForName(), "undefined");
        EXPECT_EQ (e->getTextForDataType(), "undefined");
        EXPECT_EQ (e->getTextForValue(), "empty");
        EXPECT_EQ (e->getTextForType(), "unknown");
        EXPECT_EQ (e->getNumChildElements(), 0);
        EXPECT_EQ (e->getType(), 0);
        EXPECT_EQ (e->getCodeToInsert(), "");
    }

    EXPECT_EQ (fixed->getType(), 7);
}

TEST (DebugInformation, AnApiObjectListsItsConstantsAsChildrenInTableOrder)
{
    struct ThreeConstants  : public ApiClass
    {
        ThreeConstants() : ApiClass (3)
        {
            addConstant ("First", 1);
            addConstant ("Second", "two");
            addConstant ("Third", 3.5);
        }

        juce::Identifier getObjectName() const override     { return "Three"; }
    };

    ThreeConstants api;
    ASSERT_EQ (api.getNumChildElements(), 3);

    const struct { const char* name; const char* value; } expected[] = {
        { "%PARENT%.First", "1" }, { "%PARENT%.Second", "two" }, { "%PARENT%.Third", "3.5" }
    };

    for (int i = 0; i < 3; ++i)
    {
        // A child is named relative to its parent: the wildcard stays in the name, and replacing
        // it by the parent's name would give "Three.First".
        auto child = api.getChildElement (i);
        ASSERT_NE (child, nullptr) << i;
        EXPECT_EQ (child->getTextForName(), expected[i].name);
        EXPECT_EQ (child->getTextForValue(), expected[i].value);
        EXPECT_EQ (child->getType(), 0);
    }

    // An index equal to the count gives null and not the last child.
    EXPECT_EQ (api.getChildElement (3), nullptr);
    EXPECT_EQ (api.getDebugName(), "Three");
    EXPECT_FALSE (api.isWatchable());
    EXPECT_TRUE (api.getDescription().getText().isEmpty());
}

/** The children of a function's debug entry as "name=value" rows, in order. */
static juce::StringArray listChildren (DebugInformationBase& entry)
{
    juce::StringArray rows;

    for (int i = 0; i < entry.getNumChildElements(); ++i)
    {
        auto child = entry.getChildElement (i);

        // A null child becomes a row of its own, so a count that is too high shows up as a failed
        // comparison and not as a crash.
        if (child == nullptr)
            rows.add ("<none>");
        else
            rows.add (child->getTextForName() + "=" + child->getTextForValue());
    }

    return rows;
}

// The expected rows are joined with "|": the parameters in their order, then local or captured
// values. In "missing argument" the first call set b to 2 and f (5) leaves it out; the row must
// read undefined, so nothing of the earlier call may stay behind.
TEST (DebugInformation, AScriptFunctionShowsTheValuesOfItsLastCallOnly)
{
    // Each function runs twice: the second call's values replace the first's; "this" never shows.
    const struct { const char* name; const char* code; const char* children; } cases[] = {
        { "never called", "var f = function (a, b) { return 1; };\nwatch (f);", "" },
        { "parameters", "var f = function (a, b) { return a; };\nwatch (f);\nf (1, 2); f (3, \"x\");",
          "%PARENT%.a=3|%PARENT%.b=x" },
        { "missing argument", "var f = function (a, b) { return a; };\nwatch (f);\nf (1, 2); f (5);",
          "%PARENT%.a=5|%PARENT%.b=undefined" },
        { "local variable", "var f = function (a) { var twice = a * 2; return twice; };\nwatch (f);\nf (1); f (4);",
          "%PARENT%.a=4|%PARENT%.twice=8" },
        { "captured value", "var k = 7;\nvar f = function [k] (a) { return a + k; };\nwatch (f);\nf (1); f (2);",
          "%PARENT%.a=2|%PARENT%.k=7" },
        // The outermost call ends last: its values are the ones kept.
        { "calling itself", "var f = function (n) { return n > 0 ? f (n - 1) : 0; };\nwatch (f);\nf (3);",
          "%PARENT%.n=3" },
        { "method of an object", "var o = { v: 1, m: function (x) { return this.v + x; } };\nvar f = o.m;\nwatch (f);\no.m (1); o.m (9);",
          "%PARENT%.x=9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The scripts all declare an f, so a new engine for each case keeps one case's function
        // and its kept values out of the next.
        OrvoJavascriptEngine engine;
        addWatchFunction (engine);
        const auto r = engine.execute (c.code);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        DebugInformationBase::Ptr entry = new LambdaValueInformation ([&engine] { return engine.evaluate ("f"); }, "f", {}, 1, {});
        EXPECT_EQ (entry->getTextForType(), "function");
        // In "calling itself", f (3) goes down to f (0), and the calls then end with n = 0, 1, 2
        // and 3. Each one's values replace those before, so the row that remains is n=3.
        EXPECT_EQ (listChildren (*entry).joinIntoString ("|"), juce::String (c.children));

        auto* function = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
        ASSERT_NE (function, nullptr);
        // Indices just outside the range, the count itself and -1, give null.
        EXPECT_EQ (function->getChildElement (function->getNumChildElements()), nullptr);
        EXPECT_EQ (function->getChildElement (-1), nullptr);
    }
}

TEST (DebugInformation, AFunctionsChildEntryReadsItsValueAnewAndKeepsTheFunctionsPlace)
{
    OrvoJavascriptEngine engine;
    addWatchFunction (engine);
    ASSERT_TRUE (engine.execute ("var f = function (a) { return a; };\nwatch (f);\nf (1);").wasOk());

    auto* function = dynamic_cast<DebugableObjectBase*> (engine.evaluate ("f").getObject());
    ASSERT_NE (function, nullptr);

    // Fetched once and kept over the second call below, so the later check is about this same
    // entry and not about a newly made one.
    auto child = function->getChildElement (0);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getTextForValue(), "1");
    EXPECT_EQ (child->getType(), (int) DebugInformation::ExternalFunction);
    // A parameter has no place of its own here: its entry answers with the position of the
    // function it belongs to.
    EXPECT_EQ (child->getLocation().charNumber, function->getLocation().charNumber);

    ASSERT_TRUE (engine.execute ("f (42);").wasOk());
    // The entry reads from the function's latest call, so f (42) changes its text from "1" to "42"
    // without the entry being fetched again.
    EXPECT_EQ (child->getTextForValue(), "42");
}

TEST (DebugInformation, CategoriesGiveTheirDataTypeTexts)
{
    const struct { int category; const char* text; } cases[] = {
        { 0, "Register" }, { 1, "Variables" }, { 2, "Constant" }, { 3, "InlineFunction" }, { 4, "Globals" },
        { 5, "Callback" }, { 6, "" }, { 7, "ExternalFunction" }, { 8, "Namespace" }, { 9, "" }, { -1, "" }
    };

    // A category without a text still comes back unchanged from getType. Category 6 is such a one
    // although it has a badge letter, while 5 and 7 share the letter F and differ in their texts.
    for (auto& c : cases)
    {
        DebugInformation::Ptr info = new DebugInformation (c.category);
        EXPECT_EQ (info->getTextForDataType(), juce::String (c.text)) << c.category;
        EXPECT_EQ (info->getType(), c.category);
    }
}

TEST (DebugInformation, ValuesGiveTheirKindAndValueTexts)
{
    juce::DynamicObject::Ptr obj = new juce::DynamicObject();
    const struct { juce::var value; const char* kind; const char* text; } cases[] = {
        { juce::var(), "undefined", "" },
        { juce::var (true), "bool", "1" },
        { juce::var (3), "int", "3" },
        { juce::var (2.5), "double", "2.5" },
        { juce::var ("abc"), "String", "abc" },
        { juce::var (juce::Array<juce::var> { 1, 2, 3, 4, 5 }), "Array", "[1, 2, 3, 4, ...]" },
        { juce::var (juce::Array<juce::var> { 1, juce::var (juce::Array<juce::var> { 2, 3 }) }), "Array", "[1, [2, 3]]" },
        { juce::var (obj.get()), "Object", "" },
        { juce::var (new juce::VariantBuffer (4)), "Buffer", "Buffer (size: 4)" },
        { juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); })), "function", "Method" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (DebugHelpers::getVarType (c.value), juce::String (c.kind));

        if (! c.value.isObject())
        {
            EXPECT_EQ (DebugHelpers::getValueText (c.value), juce::String (c.text)) << c.kind;
        }
        else if (juce::VariantBuffer::isBuffer (c.value))
        {
            // Just the beginning is compared, so a buffer's text may go on after its size.
            EXPECT_TRUE (DebugHelpers::getValueText (c.value).startsWith (c.text));
        }
    }
}

// A script's a.push(a) makes a list that holds itself: its value text (the watch table's value
// column) ends, after a bounded number of levels, and a deep list is cut as well.
TEST (DebugInformation, AListThatHoldsItselfHasABoundedValueText)
{
    juce::var self (juce::Array<juce::var> { 1 });
    // Copies of a var share one array, so the list becomes its own second element and not a
    // snapshot of itself.
    self.append (self);

    juce::var deep (juce::Array<juce::var> { 1 });

    // Makes 5001 lists inside one another. Written out in full, their brackets alone would take
    // over 10000 characters, so a length below 1000 proves that the text was cut.
    for (int i = 0; i < 5000; ++i)
        deep = juce::var (juce::Array<juce::var> { deep });

    for (const auto& v : { self, deep })
    {
        const auto text = DebugHelpers::getValueText (v);
        EXPECT_TRUE (text.contains ("[...]")) << text;
        EXPECT_LT (text.length(), 1000);
        EXPECT_EQ (DebugHelpers::getArrayShortText (v), text);
    }

    // The one element 1 comes before the list itself, so each further level of the text adds
    // another "[1, ".
    EXPECT_TRUE (DebugHelpers::getValueText (self).startsWith ("[1, [1, [1, "));

    // The cycle would keep the list alive for ever.
    self.getArray()->clear();
}

TEST (DebugInformation, AListHoldingItselfOrSharedManyTimesHasAQuickValueText)
{
    // Four times over: each level of the text holds four of the level below.
    juce::var self (juce::Array<juce::var> {});

    for (int i = 0; i < 4; ++i)
        self.append (self);

    juce::var shared (1);

    // Just 30 lists exist in memory, but each is reached four times from the one above, which
    // makes 4^30, about 10^18, paths. Nothing here is cyclic, so looking for a list inside itself
    // would not end the walk in time; the text has to be bounded in some other way.
    for (int i = 0; i < 30; ++i)
        shared = juce::var (juce::Array<juce::var> { shared, shared, shared, shared });

    for (const auto& v : { self, shared })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto text = DebugHelpers::getValueText (v);
        // Twenty seconds leave room for a slow machine, yet a walk over all the paths would not
        // come near to finishing in that time.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0);
        EXPECT_TRUE (text.startsWith ("[[")) << text.substring (0, 100);
        EXPECT_LT (text.length(), 100000);
    }

    // Emptying the array drops the four references it holds to itself; without this it would
    // outlive the test.
    self.getArray()->clear();
}

TEST (LambdaValueInformation, ChildCountsAreCappedForArraysAndBuffers)
{
    juce::Array<juce::var> big;
    big.resize (1000);

    // An array is cut, so 1000 elements give 128 children. A buffer is shown whole or not at all:
    // 512 samples give 512 children, 513 give none.
    const struct { juce::var value; int numChildren; } cases[] = {
        { juce::var (big), 128 },
        { juce::var (juce::Array<juce::var> { 1, 2 }), 2 },
        { juce::var (new juce::VariantBuffer (513)), 0 },
        { juce::var (new juce::VariantBuffer (512)), 512 },
        { juce::var (5), 0 },
    };

    for (auto& c : cases)
    {
        auto v = c.value;
        DebugInformationBase::Ptr info = new LambdaValueInformation ([v] { return v; }, "x", {}, 1, {});
        EXPECT_EQ (info->getNumChildElements(), c.numChildren);
    }
}

TEST (LambdaValueInformation, ChildrenNameAndReadTheirParentsElements)
{
    juce::DynamicObject::Ptr obj = new juce::DynamicObject();
    obj->setProperty ("a", 7);
    auto arr = juce::var (juce::Array<juce::var> { 10, 20 });
    auto buffer = juce::var (new juce::VariantBuffer (3));
    // 0.5 has an exact binary form, so the float sample equals the double in the table below
    // without a tolerance.
    juce::VariantBuffer::getBuffer (buffer)->setSample (1, 0.5f);

    // Children of objects and arrays carry the parent's name, "x.a" and "x[1]". A buffer's child
    // keeps the wildcard, which has to be replaced before the name is shown.
    const struct { juce::var value; int index; const char* name; juce::var childValue; } cases[] = {
        { juce::var (obj.get()), 0, "x.a", 7 },
        { arr, 1, "x[1]", 20 },
        { buffer, 1, "%PARENT%[1]", 0.5 },
    };

    for (auto& c : cases)
    {
        auto v = c.value;
        DebugInformationBase::Ptr parent = new LambdaValueInformation ([v] { return v; }, "x", {}, 1, {});
        auto child = parent->getChildElement (c.index);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTextForName(), juce::String (c.name));
        EXPECT_EQ (child->getVariantCopy(), c.childValue) << c.name;
    }
}

TEST (LambdaValueInformation, AChildOfADeletedParentReadsEmpty)
{
    auto arr = juce::var (juce::Array<juce::var> { 10, 20 });
    DebugInformationBase::Ptr parent = new LambdaValueInformation ([arr] { return arr; }, "x", {}, 1, {});
    auto child = parent->getChildElement (0);
    // The child has no owning reference to its parent, so this deletes the parent while the child
    // lives on.
    parent = nullptr;

    auto* lambdaChild = dynamic_cast<LambdaValueInformation*> (child.get());
    ASSERT_NE (lambdaChild, nullptr);
    // The array itself still exists in arr; the child reads void because its way to the value led
    // through the parent.
    EXPECT_TRUE (lambdaChild->getValue (true).isVoid());
}

TEST (LambdaValueInformation, TheValueTextReadsTheValueAnewEveryTime)
{
    int counter = 0;
    // The lambda counts how often it is read. The first value text below is "2", so one read has
    // already happened by then, and each text costs one more.
    DebugInformationBase::Ptr info = new LambdaValueInformation ([&counter] { return ++counter; }, "n", "Ns", 0, {});

    // The namespace given as the third argument is put in front of the name with a dot.
    EXPECT_EQ (info->getTextForName(), "Ns.n");
    EXPECT_EQ (info->getTextForValue(), "2");
    EXPECT_EQ (info->getTextForValue(), "3");
    // Still 3: the copy is the value of the latest read, and taking it does not call the lambda
    // again.
    EXPECT_EQ (info->getVariantCopy(), juce::var (3));
}

TEST (DynamicObjectDebugInformation, LibrariesAndBuiltinClassNamesAreNotWatched)
{
    juce::DynamicObject::Ptr obj = new juce::DynamicObject();

    // Each name holds the same 1, so the difference in the answers comes from the name alone.
    for (auto* name : { "Libraries", "Array", "String", "Buffer", "value" })
    {
        obj->setProperty (name, 1);
        DynamicObjectDebugInformation info (obj.get(), name, 1);
        EXPECT_EQ (info.isWatchable(), juce::String (name) == "value") << name;
    }
}

TEST (DynamicObjectDebugInformation, AReleasedObjectReadsAsDangling)
{
    juce::DynamicObject::Ptr obj = new juce::DynamicObject();
    obj->setProperty ("p", 4);
    DebugInformationBase::Ptr info = new DynamicObjectDebugInformation (obj.get(), "p", 1);

    EXPECT_EQ (info->getTextForDataType(), "int");
    EXPECT_EQ (info->getTextForValue(), "4");

    // The object is not destroyed, as obj still holds it. The entry alone lets go of it and from
    // then on has no type, text or value to give.
    dynamic_cast<DynamicObjectDebugInformation*> (info.get())->releaseObject();
    EXPECT_EQ (info->getTextForDataType(), "dangling");
    EXPECT_EQ (info->getTextForValue(), "");
    EXPECT_TRUE (info->getVariantCopy().isVoid());
}

TEST (DebugHelpers, TheTextSearchFindsNamesOnceAndSkipsLocals)
{
    DebugInformationBase::List list;
    auto add = [&list] (const char* name)
    {
        list.add (new LambdaValueInformation ([] { return juce::var (1); }, name, {}, 1, {}));
    };

    // "gain" is there twice but may be listed once. "f.locals.gainLocal" and the indexed
    // "gains[0]" contain the search text as well and are left out of the result.
    for (auto* name : { "gain", "Ns.gainValue", "f.locals.gainLocal", "gain", "other", "gains[0]", "Ns.other" })
        add (name);

    // The text may match in the middle of a name, as "oth" does in "Ns.other", and the results
    // keep the order of the list.
    const struct { const char* search; const char* found; } cases[] = {
        { "gain", "gain,Ns.gainValue" },
        { "Ns.", "Ns.gainValue,Ns.other" },
        { "oth", "other,Ns.other" },
        { "zzz", "" },
    };

    for (auto& c : cases)
    {
        juce::StringArray names;

        for (auto* e : DebugHelpers::getDebugInformationForText (list, c.search))
            names.add (e->getTextForName());

        EXPECT_EQ (names.joinIntoString (","), juce::String (c.found)) << c.search;
    }
}

TEST (DebugHelpers, SearchesDoNotWalkRoundAnObjectThatHoldsItself)
{
    // Every property of this object is the object again. The searches walked each cycle down
    // to their depth limit: 2^17 entries here, for ever with a few more properties, on the
    // message thread of the editor (or the compiling thread, for the debug watchers).
    juce::DynamicObject::Ptr self = new juce::DynamicObject();
    self->setProperty ("a", juce::var (self.get()));
    self->setProperty ("b", juce::var (self.get()));

    DebugInformationBase::List list;
    list.add (new LambdaValueInformation ([self] { return juce::var (self.get()); }, "o", {}, 1, {}));

    juce::StringArray names;

    for (auto* e : DebugHelpers::getDebugInformationForText (list, "o."))
        names.add (e->getTextForName());

    // Below "o.a" and "o.b" comes the same object again, so names such as "o.a.a" are not listed.
    EXPECT_EQ (names.joinIntoString (","), "o.a,o.b");

    UnlistedObject missing;
    EXPECT_EQ (DebugHelpers::getDebugInformation (list, &missing), nullptr);

    const auto shown = DebugHelpers::convertForDisplay (juce::var (self.get()));
    // The place where the object would appear inside itself is marked with "..." instead of being
    // followed.
    EXPECT_EQ (juce::JSON::toString (shown, true), "{\"a\": \"...\", \"b\": \"...\"}");

    // The properties are references from the object to itself; as long as they exist its count
    // cannot reach zero.
    self->removeProperty ("a");
    self->removeProperty ("b");
}

TEST (DebugHelpers, TheSearchByValueEndsOnListsThatHoldThemselves)
{
    // Two lists apart, each holding itself: compared element by element they never ended.
    juce::var a (juce::Array<juce::var> {}), b (juce::Array<juce::var> {});
    a.getArray()->add (a);
    b.getArray()->add (b);

    DebugInformationBase::List list;
    list.add (new LambdaValueInformation ([] { return juce::var (juce::Array<juce::var> { 7 }); }, "seven", {}, 1, {}));
    // Stands behind an entry that does not match, so the search has to compare and go on before it
    // gets here.
    list.add (new LambdaValueInformation ([a] { return a; }, "a", {}, 1, {}));

    // The search is by value: a and b are separate lists built in the same way, so looking for b
    // leads to the entry of a. A list with 8 in it equals neither [7] nor a list that holds
    // itself.
    auto found = DebugHelpers::getDebugInformation (list, b);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->getTextForName(), "a");
    EXPECT_EQ (DebugHelpers::getDebugInformation (list, juce::var (juce::Array<juce::var> { 8 })), nullptr);

    found = nullptr;
    list.clear();
    // The arrays are emptied, not just let go with their vars: each holds a reference to itself
    // and would stay alive without this.
    a.getArray()->clear();
    b.getArray()->clear();
}

TEST (DebugHelpers, SearchesStopAfterABoundedNumberOfEntries)
{
    // Shared (not cyclic) data: each level holds the one below 16 times, 16^5 paths in all.
    juce::var level (1);

    // Five objects in memory make 16^5 = 1048576 paths. No object lies inside itself, so a check
    // for cycles cuts nothing here and the searches need a limit on the number of entries they
    // visit.
    for (int depth = 0; depth < 5; ++depth)
    {
        juce::DynamicObject::Ptr o = new juce::DynamicObject();

        for (int i = 0; i < 16; ++i)
            o->setProperty ("p" + juce::String (i), level);

        level = juce::var (o.get());
    }

    DebugInformationBase::List list;
    list.add (new LambdaValueInformation ([level] { return level; }, "data", {}, 1, {}));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto found = DebugHelpers::getDebugInformationForText (list, "data.");
    UnlistedObject missing;
    EXPECT_EQ (DebugHelpers::getDebugInformation (list, &missing), nullptr);
    const auto shown = juce::JSON::toString (DebugHelpers::convertForDisplay (level), true);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // The first level has 16 properties, so more than 16 hits show that the search went deeper
    // before it reached its limit.
    EXPECT_GT (found.size(), 16);
    EXPECT_LE (found.size(), DebugHelpers::maxSearchEntries);
    // The view's copy is bounded as well. What is cut stays in it as "...", here under the last
    // property of a level, and does not disappear.
    EXPECT_TRUE (shown.contains ("\"p15\": \"...\"")) << shown.length();
    EXPECT_LT (elapsed, 20000.0);
}

TEST (DebugHelpers, AnObjectsLocationIsItsOwnElseThatOfItsEntryInTheEngineList)
{
    // Locations are offsets into this text: "area" starts at 10 and "areas", in the second line,
    // at 50. The cases find them with indexOf, which works as long as the first occurrence of a
    // word is the declaration.
    const juce::String code ("const var area = Rectangle(1, 2, 3, 4);\nconst var areas = [0, Rectangle(0, 0, 1, 1)];\n"
                             "inline function grow(x) { return x; }");

    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute (code).wasOk());
    // The look-up goes through the engine's entry list, so the list is rebuilt after the script
    // has made its constants and before the first location is asked for.
    engine.rebuildDebugInformation();

    const auto area = engine.evaluate ("area");
    const auto listed = engine.evaluate ("areas[1]");
    const auto grow = engine.evaluate ("grow");
    // Held by this var alone, so no entry leads to the rectangle. The var also has to stay until
    // the raw pointer in the cases has been used.
    const auto unheld = engine.evaluate ("Rectangle(5, 6, 7, 8)");
    LocatedObject located;

    auto* areaObject = DebugHelpers::getDebugableObject (area);
    auto* listedObject = DebugHelpers::getDebugableObject (listed);
    auto* growObject = DebugHelpers::getDebugableObject (grow);
    ASSERT_NE (areaObject, nullptr);
    ASSERT_NE (listedObject, nullptr);
    ASSERT_NE (growObject, nullptr);

    // Rectangles know no place of their own: the entries of the constants give the declarations.
    ASSERT_EQ (areaObject->getLocation().charNumber, 0);

    // An object's own place comes first and needs no engine. Without one, the entries of the
    // engine decide; if these do not know the object either, the answer is an empty file name and
    // 0. The engine and the object may both be null.
    const struct { const char* what; const DebugableObjectBase* object; const OrvoJavascriptEngine* engine;
                   juce::String fileName; int charNumber; } cases[] = {
        { "own place, no entry",             &located,                                  &engine, "Made.js", 42 },
        { "own place, no engine",            &located,                                  nullptr, "Made.js", 42 },
        { "inline function",                 growObject,                                &engine, {}, code.indexOf ("function") },
        { "held by a constant",              areaObject,                                &engine, {}, code.indexOf ("area") },
        { "in a constant's list",            listedObject,                              &engine, {}, code.indexOf ("areas") },
        { "held by a constant, no engine",   areaObject,                                nullptr, {}, 0 },
        { "held by nothing",                 DebugHelpers::getDebugableObject (unheld), &engine, {}, 0 },
        { "no object",                       nullptr,                                   &engine, {}, 0 },
    };

    for (const auto& c : cases)
    {
        const auto l = DebugHelpers::getLocationOfScriptingObject (c.engine, c.object);
        EXPECT_EQ (l.fileName, c.fileName) << c.what;
        EXPECT_EQ (l.charNumber, c.charNumber) << c.what;
    }
}

TEST (DebugHelpers, TheLocationLookUpReachesObjectsInNamespacesNestedListsAndObjects)
{
    const juce::String code ("namespace Shapes { const var inner = Rectangle(1, 1, 1, 1); reg held = Rectangle(2, 2, 2, 2); }\n"
                             "const var nested = [0, [1, Rectangle(3, 3, 3, 3)]];\n"
                             "const var holder = { area: Rectangle(4, 4, 4, 4) };");

    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute (code).wasOk());
    engine.rebuildDebugInformation();

    // An object deep inside a value is placed at the declaration that holds the whole value:
    // nested[1][1] gives the offset of "nested". For a namespace it is the member's own
    // declaration, "inner", and not "Shapes".
    const struct { const char* expression; const char* declaredName; } cases[] = {
        { "Shapes.inner",  "inner" },
        { "Shapes.held",   "held" },
        { "nested[1][1]",  "nested" },
        { "holder.area",   "holder" },
    };

    for (const auto& c : cases)
    {
        const auto value = engine.evaluate (c.expression);
        auto* object = DebugHelpers::getDebugableObject (value);
        ASSERT_NE (object, nullptr) << c.expression;

        const auto l = DebugHelpers::getLocationOfScriptingObject (&engine, object);
        // Relies on each declared name appearing in the script for the first time where it is
        // declared.
        EXPECT_EQ (l.charNumber, code.indexOf (c.declaredName)) << c.expression;
    }
}

TEST (DebugHelpers, TheLocationLookUpFindsNothingForAnObjectOfAnotherOrARecompiledEngine)
{
    const juce::String code ("const var area = Rectangle(1, 2, 3, 4);");

    auto first = std::make_unique<OrvoJavascriptEngine>();
    ASSERT_TRUE (first->execute (code).wasOk());
    first->rebuildDebugInformation();

    // This var shares ownership of the rectangle, so oldObject stays valid after the engine that
    // made it is destroyed further down.
    const auto old = first->evaluate ("area");
    auto* oldObject = DebugHelpers::getDebugableObject (old);
    ASSERT_NE (oldObject, nullptr);
    ASSERT_EQ (DebugHelpers::getLocationOfScriptingObject (first.get(), oldObject).charNumber, code.indexOf ("area"));

    // The same script compiled again in a new engine: its rectangle is another object.
    OrvoJavascriptEngine second;
    // The two line breaks move "area" from 10 to 12, so a position left over from the first engine
    // cannot pass for one from the second.
    ASSERT_TRUE (second.execute ("\n\n" + code).wasOk());
    second.rebuildDebugInformation();
    // The old rectangle has the same four numbers as the new one, yet it is not found: objects are
    // matched by identity here and not by value.
    EXPECT_EQ (DebugHelpers::getLocationOfScriptingObject (&second, oldObject).charNumber, 0);

    const auto fresh = second.evaluate ("area");
    EXPECT_EQ (DebugHelpers::getLocationOfScriptingObject (&second, DebugHelpers::getDebugableObject (fresh)).charNumber,
               code.indexOf ("area") + 2);

    // The old engine goes while the object lives on: its entries no longer give it a place.
    first.reset();
    EXPECT_EQ (DebugHelpers::getLocationOfScriptingObject (&second, oldObject).charNumber, 0);
}

TEST (DebugHelpers, TheSummaryAndColumnsUseTheEntrysTexts)
{
    // The category passed is 0, which a DebugInformation names "Register". This entry goes by its
    // value instead and gives "int" both as type and as data type.
    DebugInformationBase::Ptr info = new LambdaValueInformation ([] { return juce::var (2); }, "r", {}, 0, {});

    EXPECT_EQ (DebugHelpers::getSummaryText (*info), "Name: r, Type: int, DataType:int, Value: 2");
    EXPECT_EQ (DebugHelpers::getTextForColumn (*info, 1), "int");
    EXPECT_EQ (DebugHelpers::getTextForColumn (*info, 2), "r");
    // The columns run from 0 to 3, with the value last, so 4 is past the end and gives an empty
    // text.
    EXPECT_EQ (DebugHelpers::getTextForColumn (*info, 4), "");
}

} // namespace orvo

namespace orvo
{

TEST (DebugHelpers, TheJsonViewShowsBuffersAndObjectsAsTexts)
{
    auto buffer = juce::var (new juce::VariantBuffer (2));
    juce::DynamicObject::Ptr obj = new juce::DynamicObject();
    obj->setProperty ("b", buffer);
    obj->setProperty ("n", juce::Array<juce::var> { 1, "x" });

    const auto converted = DebugHelpers::convertForDisplay (juce::var (obj.get()));

    // The view gets a converted copy. Turning the buffer into a text must not touch the script's
    // object, where "b" is still a buffer afterwards.
    ASSERT_NE (converted.getDynamicObject(), obj.get());
    EXPECT_TRUE (converted["b"].isString());
    EXPECT_TRUE (converted["b"].toString().startsWith ("Buffer (size: 2)"));
    EXPECT_EQ (juce::JSON::toString (converted["n"], true), "[1, \"x\"]");
    EXPECT_TRUE (juce::VariantBuffer::isBuffer (obj->getProperty ("b")));

    juce::DynamicObject::Ptr self = new juce::DynamicObject();
    // An object as its own property: the conversion has to return instead of following "me" round
    // and round.
    self->setProperty ("me", juce::var (self.get()));
    EXPECT_TRUE (DebugHelpers::convertForDisplay (juce::var (self.get())).isObject());
    self->removeProperty ("me");
}

TEST (DebugHelpers, TheJsonViewShowsLargeAndDeeplyNestedValuesWhole)
{
    juce::Array<juce::var> table;

    for (int i = 0; i < 20000; ++i)
        table.add (i);

    // Length does not shorten this view: 20000 elements come back, where an entry for the same
    // list would offer 128 children.
    const auto shownTable = DebugHelpers::convertForDisplay (table);
    ASSERT_TRUE (shownTable.isArray());
    ASSERT_EQ (shownTable.size(), 20000);
    EXPECT_EQ ((int) shownTable[19999], 19999);

    juce::var nested ("bottom");

    // Wraps the text in 40 objects, one inside the other. The loop further down takes the same 40
    // steps back, so a level cut anywhere on the way would not end at "bottom".
    for (int i = 0; i < 40; ++i)
    {
        juce::DynamicObject::Ptr o = new juce::DynamicObject();
        o->setProperty ("child", nested);
        nested = juce::var (o.get());
    }

    auto shownNested = DebugHelpers::convertForDisplay (nested);

    for (int i = 0; i < 40; ++i)
    {
        const juce::var below = shownNested["child"];   // a copy: the reference dies with its owner
        shownNested = below;
    }

    EXPECT_EQ (shownNested.toString(), "bottom");

    // A list that holds itself is shown once, its place inside it marked.
    juce::var self (juce::Array<juce::var> { 1 });
    // The var added shares the array it is added to, which makes the list its own second element.
    self.getArray()->add (self);
    EXPECT_EQ (juce::JSON::toString (DebugHelpers::convertForDisplay (self), true), "[1, \"...\"]");
    self.getArray()->clear();
}

TEST (DebugHelpers, OnlyBufferDataGoesToTheBufferView)
{
    auto buffer = juce::var (new juce::VariantBuffer (2));

    // A list qualifies if it holds buffers, with numbers and further lists of buffers allowed
    // beside them. One text in it is enough to rule it out, and numbers without a buffer, as in
    // {1, 2}, do not qualify.
    const struct { juce::var value; bool shown; } cases[] = {
        { buffer, true },
        { juce::var (juce::Array<juce::var> { buffer, 1.0, juce::var (juce::Array<juce::var> { buffer }) }), true },
        { juce::var (juce::Array<juce::var> { buffer, "text" }), false },
        { juce::var (juce::Array<juce::var> { 1, 2 }), false },
        { juce::var (3), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (DebugHelpers::canBeShownAsBuffers (c.value), c.shown);
}

} // namespace orvo
