/*
 * Checks the texts and types that debug entries answer, their recursive search, and how a script
 * object's properties are split into functions and constants. Where the exact text matters, plain
 * C++ objects with fixed answers stand behind the entries; a script engine supplies the values
 * that have to come from a script, such as a Rectangle. Entries do not keep their objects alive,
 * which one test uses to question an entry after its object is gone. The search runs over a small
 * tree built by hand, with each visit recorded.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"
#include "language/interpreter/debug/ObjectDebugInformationWithCustomName.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    struct NamedObject  : public DebugableObjectBase
    {
        explicit NamedObject (juce::Identifier n, int charNumber = 0) : name (n), position (charNumber) {}

        juce::Identifier getObjectName() const override     { return name; }
        juce::String getDebugValue() const override         { return "value of " + name.toString(); }
        Location getLocation() const override               { return { "File.js", position }; }

        juce::Identifier name;
        // 0 counts as no known place when a location is read from a value, while 40 is taken over.
        int position;
    };

    // A juce::var can hold an object only through juce::ReferenceCountedObject; the var then
    // shares ownership, so the tests pass a new object without deleting it.
    struct SharedNamedObject  : public juce::ReferenceCountedObject,
                                public NamedObject
    {
        using NamedObject::NamedObject;
    };

    // An entry with a fixed name and children, to walk searches over.
    struct TreeEntry  : public DebugInformationBase
    {
        explicit TreeEntry (juce::String n) : name (n) {}

        juce::String getTextForName() const override        { return name; }
        int getNumChildElements() const override            { return children.size(); }
        Ptr getChildElement (int index) override            { return children[index]; }

        // Returns the new child so that calls can be chained into a deep branch. The raw pointer
        // stays good as long as this entry's list holds the child.
        TreeEntry* add (const juce::String& childName)
        {
            auto* c = new TreeEntry (childName);
            children.add (c);
            return c;
        }

        juce::String name;
        List children;
    };
} // namespace

TEST (DebugInformationBase, ReplacesTheParentWildcardByTheParentsText)
{
    struct Case
    {
        const char* text;
        const char* parent;
        const char* expected;
    };

    // What stands before the last wildcard is dropped: in "a%PARENT%.x%PARENT%.y" only ".y"
    // follows the last one, so the parent "P" gives "P.y" and both "a" and ".x" are lost.
    const Case cases[] =
    {
        { "plain",                  "Parent", "plain" },
        { "%PARENT%.child",         "Parent", "Parent.child" },
        { "%PARENT%[2]",            "list",   "list[2]" },
        { "a%PARENT%.x%PARENT%.y",  "P",      "P.y" },
        { "%PARENT%",               "P",      "P" },
        { "",                       "P",      "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (DebugInformationBase::replaceParentWildcard (c.text, c.parent), juce::String (c.expected)) << c.text;
}

TEST (DebugInformationBase, NamesTheDataTypesOfScriptValues)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var a = [1]; var o = {}; var f = function() {}; var r = Rectangle (0, 0, 1, 1);").wasOk());

    struct Case
    {
        juce::var value;
        const char* expected;
    };

    // Void and undefined share one text, and 2^40, which does not fit into 32 bits, is still
    // "int". A Rectangle gives its own name and not the general "Object".
    const Case cases[] =
    {
        { juce::var(),                       "undefined" },
        { juce::var::undefined(),            "undefined" },
        { engine.evaluate ("a"),             "Array" },
        { juce::var (true),                  "bool" },
        { juce::var (3),                     "int" },
        { juce::var ((juce::int64) 1 << 40), "int" },
        { engine.evaluate ("o"),             "Object" },
        { juce::var (2.5),                   "double" },
        { juce::var ("t"),                   "String" },
        { engine.evaluate ("r"),             "Rectangle" },
    };

    for (auto& c : cases)
        EXPECT_EQ (DebugInformationBase::getVarType (c.value), juce::String (c.expected)) << c.expected;
}

TEST (DebugInformationBase, AnEntryWithoutObjectAnswersTheNeutralTexts)
{
    // The -1 does not come back as the type: with no object to ask, getType answers 0, whereas the
    // 5 given in the next test is kept.
    DebugInformationBase::Ptr entry = new ObjectDebugInformation (nullptr, -1);

    EXPECT_EQ (entry->getTextForName(), "undefined");
    EXPECT_EQ (entry->getTextForValue(), "empty");
    EXPECT_EQ (entry->getType(), 0);
    EXPECT_EQ (entry->getNumChildElements(), 0);
    EXPECT_EQ (entry->getChildElement (0), nullptr);
    EXPECT_TRUE (entry->isWatchable());
    EXPECT_TRUE (entry->getCodeToInsert().isEmpty());
    // The columns are type, data type, name and value, in this order.
    EXPECT_EQ (entry->getColumnTexts(), juce::StringArray ({ "unknown", "undefined", "undefined", "empty" }));
}

TEST (DebugInformationBase, ACustomNameReplacesTheObjectsNameOnly)
{
    auto object = std::make_unique<NamedObject> ("Inner");
    DebugInformationBase::Ptr entry = new ObjectDebugInformationWithCustomName (object.get(), 5, "%PARENT%.member");

    // The entry leaves the wildcard in its name. The caller, who knows the parent, puts the
    // parent's text in with replaceParentWildcard.
    EXPECT_EQ (entry->getTextForName(), "%PARENT%.member");
    EXPECT_EQ (entry->getType(), 5);
    EXPECT_EQ (entry->getTextForValue(), "value of Inner");
    EXPECT_EQ (entry->getCodeToInsert(), "Inner");
    EXPECT_EQ (DebugInformationBase::replaceParentWildcard (entry->getTextForName(), "Outer"), "Outer.member");

    // The custom name belongs to the entry and survives the object; the code to insert is asked of
    // the object and turns empty.
    object.reset();
    EXPECT_EQ (entry->getTextForName(), "%PARENT%.member");
    EXPECT_TRUE (entry->getCodeToInsert().isEmpty());
}

TEST (DebugInformationBase, TakesTheDefinitionPlaceOfAValueOnlyWhenItKnowsOne)
{
    // Input and output at once, carried from step to step: the number 5 and the object at position
    // 0 leave "Kept.js" in place, and the object at 40 then replaces both file name and position.
    DebugableObjectBase::Location location { "Kept.js", 12 };
    DebugInformationBase::readLocationFromValue (location, juce::var (5));
    EXPECT_EQ (location.fileName, "Kept.js");
    EXPECT_EQ (location.charNumber, 12);

    DebugInformationBase::readLocationFromValue (location, juce::var (new SharedNamedObject ("unplaced", 0)));
    EXPECT_EQ (location.fileName, "Kept.js");

    DebugInformationBase::readLocationFromValue (location, juce::var (new SharedNamedObject ("placed", 40)));
    EXPECT_EQ (location.fileName, "File.js");
    EXPECT_EQ (location.charNumber, 40);
}

TEST (DebugInformationBase, SearchesDepthFirstInChildOrderAndStopsAtTheFirstMatch)
{
    juce::ReferenceCountedObjectPtr<TreeEntry> root = new TreeEntry ("root");
    auto* a = root->add ("a");
    a->add ("a1")->add ("deep");
    root->add ("b");

    juce::StringArray visited;
    // The predicates made here write into the one list above, so it has to be cleared between two
    // searches.
    auto visitUntil = [&visited] (const juce::String& target)
    {
        return [&visited, target] (DebugInformationBase& e)
        {
            visited.add (e.getTextForName());
            return e.getTextForName() == target;
        };
    };

    EXPECT_TRUE (root->searchRecursive (visitUntil ("deep")));
    // No "b": the match inside the first branch ends the whole walk and not just that branch.
    EXPECT_EQ (visited, juce::StringArray ({ "root", "a", "a1", "deep" }));

    visited.clear();
    EXPECT_FALSE (root->searchRecursive (visitUntil ("missing")));
    // Without a match the walk reaches each node once, the whole branch of "a" before "b".
    EXPECT_EQ (visited, juce::StringArray ({ "root", "a", "a1", "deep", "b" }));

    // The search calls its predicate without asking whether it is empty, and an empty
    // std::function throws when called.
    EXPECT_THROW (root->searchRecursive ({}), std::bad_function_call);
}

TEST (DynamicDebugableObjectWrapper, ListsMethodsAsFunctionsAndTheOtherPropertiesAsConstants)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var o = { \"a\": 4, \"f\": function() { return 1; }, \"s\": \"t\" };").wasOk());

    // The var that evaluate returns is a temporary, but the script variable o holds the object
    // too, so the pointer stays valid.
    DynamicDebugableObjectWrapper wrapper (engine.evaluate ("o").getDynamicObject(), "o", "o");

    juce::Array<juce::Identifier> functions, constants;
    wrapper.getAllFunctionNames (functions);
    wrapper.getAllConstants (constants);

    // "f" stands between "a" and "s" in the object; both lists keep the order of the properties
    // and leave out the other kind.
    EXPECT_EQ (functions, juce::Array<juce::Identifier> ({ juce::Identifier ("f") }));
    EXPECT_EQ (constants, juce::Array<juce::Identifier> ({ juce::Identifier ("a"), juce::Identifier ("s") }));
    EXPECT_EQ ((int) wrapper.getConstantValue (0), 4);
    // The object has three properties, so index 3 is past the end and gives undefined.
    EXPECT_TRUE (wrapper.getConstantValue (3).isUndefined());
    EXPECT_EQ (wrapper.getDebugValue(), "o");
}

} // namespace orvo
