/*
 * Checks what the engine's debug information shows for small scripts: the order, names,
 * categories, values and type names of the entries, and their children. The usual path is to
 * execute a script, call rebuildDebugInformation and then read the entries by index. Since the
 * engine lists objects of its own as well, tests look for an entry by name or category, or count
 * back from the end, where the two documentation entries for graphics and event stand. Some tests
 * skip the list and question the debugable objects or the property factory directly.
 */
#include "language/interpreter/JavascriptNamespace.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/debug/ManualEventObject.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Writes each entry as name:category, so one text comparison covers both order and category; "a:2"
// is the entry a in category 2. The list must have been rebuilt beforehand.
juce::StringArray describeList (OrvoJavascriptEngine& engine)
{
    juce::StringArray rows;

    for (int i = 0; i < engine.getNumDebugObjects(); ++i)
    {
        auto e = engine.getDebugInformationAt (i);
        rows.add (e->getTextForName() + ":" + juce::String (e->getType()));
    }

    return rows;
}

} // namespace

TEST (DebugInformationList, EntriesFollowTheirOrderAndCategories)
{
    OrvoJavascriptEngine engine;
    // Both callback names are known to the engine before the second script below defines the
    // functions. Only the one with a body is expected as a row.
    engine.registerCallbackName ("onNoteOn", 0, 0.0);
    engine.registerCallbackName ("onTimer", 0, 0.0);
    engine.getRootObject()->setProperty ("nativeCall", juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }));

    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals = new GlobalVariableObject();
    // The storage has to be in place before the script runs, because the script writes
    // Globals.shared.
    engine.registerGlobalStorage (globals.get());

    const auto r = engine.execute ("const var a = 1;\nconst var b = [1, 2];\nreg r = 3;\nvar x = 5;\nGlobals.shared = 2;\n"
                                   "inline function g(p) { return p; }\nnamespace N { reg q = 1; }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    ASSERT_TRUE (engine.execute ("function onNoteOn() { x = 2; }\nfunction onTimer() {}").wasOk());

    engine.rebuildDebugInformation();
    const auto rows = describeList (engine);

    // Constants, the register, (API objects), globals, root variables, namespaces, inline
    // functions, defined callbacks (an empty one is left out), the two documentation entries.
    const juce::StringArray expected { "a:2", "b:2", "r:0", "shared:4", "nativeCall:1", "x:7", "N:8", "g:3",
                                       "onNoteOn():5", "g:6", "event:6" };

    juce::StringArray ofThisScript;

    // Rows that the engine adds by itself are dropped, while the list order of the others is kept.
    // Rows starting with onTimer are let through although none is expected, so an entry for the
    // empty callback would make the comparison fail.
    for (auto& row : rows)
        if (expected.contains (row) || row.startsWith ("onTimer"))
            ofThisScript.add (row);

    EXPECT_EQ (ofThisScript.joinIntoString (" "), expected.joinIntoString (" "));
    // Category 7 is the one the plain root variable x has. These two rows would appear if the API
    // object or the globals object were listed as ordinary root variables.
    EXPECT_FALSE (rows.contains ("Engine:7"));
    EXPECT_FALSE (rows.contains ("Globals:7"));
    // Two rows are named g: "g:3" is the script's inline function, while "g:6" is the
    // documentation entry for the graphics object.
    EXPECT_EQ (rows[rows.size() - 2], "g:6");
    EXPECT_EQ (rows[rows.size() - 1], "event:6");
}

TEST (DebugInformationList, ANamespaceListsRegistersThenFunctionsThenConstants)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("namespace N { reg r1 = 1; reg r2 = 2; reg r3 = 3;\n"
                                 "inline function f() { return 1; }\nconst var c1 = 10; const var c2 = 20; }").wasOk());
    engine.rebuildDebugInformation();

    DebugInformationBase::Ptr ns;

    // Category 8 marks a namespace, and the script declares just N.
    for (int i = 0; i < engine.getNumDebugObjects(); ++i)
        if (engine.getDebugInformationAt (i)->getType() == 8)
            ns = engine.getDebugInformationAt (i);

    ASSERT_NE (ns, nullptr);
    ASSERT_EQ (ns->getNumChildElements(), 6);

    // The index runs on through all three groups: registers take 0 to 2, the function takes 3, and
    // the constants start at 4, after three registers and one function.
    const struct { int index; const char* name; int category; juce::var value; } cases[] = {
        { 0, "N.r1", 0, 1 }, { 1, "N.r2", 0, 2 }, { 2, "N.r3", 0, 3 }, { 3, "N.f", 3, {} },
        { 4, "N.c1", 2, 10 }, { 5, "N.c2", 2, 20 },
    };

    for (auto& c : cases)
    {
        auto child = ns->getChildElement (c.index);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTextForName(), juce::String (c.name));
        EXPECT_EQ (child->getType(), c.category);

        // The function's row has a void value in the table, so only its name and category are
        // compared.
        if (! c.value.isVoid())
        {
            EXPECT_EQ (child->getVariantCopy(), c.value) << c.name;
        }
    }

    // With six children the last valid index is 5; the first one past the end gives a null
    // pointer.
    EXPECT_EQ (ns->getChildElement (6), nullptr);
}

TEST (DebugInformationList, AnEntryThatOutlivesItsEngineReadsNothing)
{
    // Declared outside the inner block, so both entries are still held after the engine has been
    // destroyed.
    DebugInformationBase::Ptr reg, var;

    {
        OrvoJavascriptEngine engine;
        ASSERT_TRUE (engine.execute ("reg r = 3; var v = 4;").wasOk());
        engine.rebuildDebugInformation();

        for (int i = 0; i < engine.getNumDebugObjects(); ++i)
        {
            auto e = engine.getDebugInformationAt (i);

            if (e->getTextForName() == "r") reg = e;
            if (e->getTextForName() == "v") var = e;
        }

        ASSERT_NE (reg, nullptr);
        ASSERT_NE (var, nullptr);
        EXPECT_EQ (reg->getTextForValue(), "3");
        EXPECT_EQ (var->getTextForValue(), "4");
    }

    // The engine is gone at this point. The register's entry gives a void value, while the
    // variable's entry reports its state through the data type text.
    EXPECT_TRUE (dynamic_cast<LambdaValueInformation*> (reg.get())->getValue (true).isVoid());
    EXPECT_EQ (var->getTextForDataType(), "dangling");
}

TEST (DebugInformationList, AWatcherReceivesTheEntryOfItsObjectAfterARebuild)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("inline function g() { return 1; }").wasOk());

    auto* f = dynamic_cast<DebugableObjectBase*> (engine.getInlineFunction ("g").getObject());
    ASSERT_NE (f, nullptr);

    juce::String seen;
    // The watcher is tied to the object's address and has to be added before the rebuild, which is
    // what calls it. The lambda writes to seen by reference, so the string must live until then.
    engine.addDebugWatcher (f, [&seen] (DebugInformationBase::Ptr e) { seen = e->getTextForName(); });
    engine.rebuildDebugInformation();

    EXPECT_EQ (seen, "g");
}

} // namespace orvo

namespace orvo
{
namespace
{

// A minimal API class whose base is constructed with 2, matching the two constants it adds. The
// name it returns is the one the list shows for its entry.
struct TwoConstantClass  : public ApiClass
{
    TwoConstantClass() : ApiClass (2)
    {
        addConstant ("Low", 1);
        addConstant ("High", 2);
    }

    juce::Identifier getObjectName() const override     { return "Levels"; }
};

} // namespace

TEST (DebugInformationList, AnApiObjectIsListedByNameWithItsConstantsAsChildren)
{
    OrvoJavascriptEngine engine;
    engine.registerApiClass (new TwoConstantClass());
    ASSERT_TRUE (engine.execute ("var x = 1;").wasOk());
    engine.rebuildDebugInformation();

    DebugInformationBase::Ptr api;

    for (int i = 0; i < engine.getNumDebugObjects(); ++i)
        if (engine.getDebugInformationAt (i)->getTextForName() == "Levels")
            api = engine.getDebugInformationAt (i);

    ASSERT_NE (api, nullptr);
    EXPECT_EQ (api->getType(), 6);
    EXPECT_EQ (api->getTextForDataType(), "Levels");
    EXPECT_FALSE (api->isWatchable());
    ASSERT_EQ (api->getNumChildElements(), 2);
    // Children follow the order of the addConstant calls, so index 1 is High. Their names keep the
    // literal %PARENT% prefix, unlike namespace children, which are listed with the namespace's
    // own name.
    EXPECT_EQ (api->getChildElement (1)->getTextForName(), "%PARENT%.High");
    EXPECT_EQ (api->getChildElement (1)->getTextForValue(), "2");
    EXPECT_EQ (api->getChildElement (2), nullptr);
}

} // namespace orvo

namespace orvo
{

TEST (DebugInformationList, EngineObjectsGiveTheirTypeNames)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var fn = function() { return 1; };\ninline function g() { return 2; }\n"
                                 "namespace N { reg r = 1; }\nfunction onNoteOn() { fn(); }").wasOk());
    engine.rebuildDebugInformation();

    auto& data = engine.getRootObject()->getSpecialData();
    // The documentation entries are the last two, graphics before event. Both are held in local
    // variables because the table below takes raw object pointers from them.
    const auto graphics = engine.getDebugInformationAt (engine.getNumDebugObjects() - 2);
    const auto event = engine.getDebugInformationAt (engine.getNumDebugObjects() - 1);

    // These are plain pointers without ownership. The function stays alive after evaluate returns
    // because the script variable fn still holds it.
    const struct { DebugableObjectBase* object; const char* name; } cases[] = {
        { DebugHelpers::getDebugableObject (engine.evaluate ("fn")), "Function" },
        { DebugHelpers::getDebugableObject (engine.getInlineFunction ("g")), "InlineFunction" },
        { data.getNamespace ("N"), "Namespace" },
        { &data, "RootNamespace" },
        { data.getApiClass ("Math"), "Math" },
        { graphics->getDebugableObject(), "Graphics" },
        { event->getDebugableObject(), "event" },
    };

    for (auto& c : cases)
    {
        ASSERT_NE (c.object, nullptr) << c.name;
        EXPECT_EQ (c.object->getObjectName(), juce::Identifier (c.name));
        // Asking twice makes sure that the name is the same on repeated calls.
        EXPECT_EQ (c.object->getObjectName(), c.object->getObjectName());
    }

    EXPECT_EQ (graphics->getTextForName(), "g");
    EXPECT_EQ (graphics->getTextForDataType(), "Graphics");
    EXPECT_EQ (event->getTextForName(), "event");
}

} // namespace orvo

namespace orvo
{

TEST (DebugInformationList, EngineObjectsFillTheirColumns)
{
    OrvoJavascriptEngine engine;
    // The call twice(4) produces the 8 that is expected below as the debug value of the inline
    // function: 4 * 2.
    ASSERT_TRUE (engine.execute ("/** Doubles. */\ninline function twice(a) { return a * 2; }\nvar r = twice(4);\n"
                                 "var fn = function(p, q) { return p; };\nnamespace N { reg x = 1; }").wasOk());

    // No rebuild is needed here, since the objects are taken straight from the engine and fill the
    // columns themselves.
    auto* inlineFn = DebugHelpers::getDebugableObject (engine.getInlineFunction ("twice"));
    auto* fn = DebugHelpers::getDebugableObject (engine.evaluate ("fn"));
    auto* ns = engine.getRootObject()->getSpecialData().getNamespace ("N");
    ASSERT_NE (inlineFn, nullptr);
    ASSERT_NE (fn, nullptr);
    ASSERT_NE (ns, nullptr);

    const struct { DebugableObjectBase* object; const char* name; const char* type; const char* value; } cases[] = {
        { inlineFn, "twice", "function", "8" },
        { fn, "", "function", "" },
        { ns, "N", "Namespace", "N" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (c.object->getDebugName(), juce::String (c.name));
        EXPECT_EQ (c.object->getDebugTypeName(), juce::String (c.type));
        EXPECT_EQ (c.object->getDebugValue(), juce::String (c.value)) << c.name;
    }

    EXPECT_TRUE (fn->getDescription().getText().contains ("Parameters: p, q"));
    // The comment in front of the inline function supplies the description, which comes first; the
    // parameter list closes the text.
    EXPECT_TRUE (inlineFn->getDescription().getText().startsWith ("Description: "));
    EXPECT_TRUE (inlineFn->getDescription().getText().endsWith ("Parameters: a"));
    EXPECT_EQ (ns->getInstanceName(), juce::Identifier ("N"));
}

TEST (DebugInformationList, TheEventDocumentationListsTheMouseProperties)
{
    OrvoJavascriptEngine engine;
    // No script has run, so the documentation entries don't depend on one; rebuilding the list is
    // enough.
    engine.rebuildDebugInformation();

    auto event = engine.getDebugInformationAt (engine.getNumDebugObjects() - 1);
    ASSERT_EQ (event->getNumChildElements(), 20);
    EXPECT_EQ (event->getChildElement (0)->getTextForName(), "event.mouseDownX");
    EXPECT_EQ (event->getChildElement (19)->getTextForName(), "event.ctrlDown");
    EXPECT_EQ (event->getChildElement (20), nullptr);
    EXPECT_EQ (event->getTextForName(), "event");
    EXPECT_FALSE (event->isWatchable());

    juce::Array<juce::Identifier> constants;
    // The object behind the entry fills the array with one name per property, so its count has to
    // agree with the 20 children above.
    event->getDebugableObject()->getAllConstants (constants);
    EXPECT_EQ (constants.size(), 20);

    auto graphics = engine.getDebugInformationAt (engine.getNumDebugObjects() - 2);
    EXPECT_EQ (graphics->getNumChildElements(), 0);
}

} // namespace orvo

namespace orvo
{

TEST (DebugInformationList, EachMouseEventPropertyHasItsTypeCategoryAndDescription)
{
    const struct { const char* name; const char* type; const char* description; } cases[] = {
        { "mouseDownX", "int", "The x - position of the mouse click" },
        { "mouseUp", "bool", "true if the mouse was released" },
        { "itemText", "String", "the text of the popup menu" },
        { "result", "int", "the result of the popup menue" },
        { "ctrlDown", "bool", "true if the ctrl modifier is pressed" },
    };

    for (auto& c : cases)
    {
        // The factory is called on the class itself, so these descriptions need neither an engine
        // nor a rebuild.
        auto entry = ManualEventObject::createPropertyDescription (c.name);
        ASSERT_NE (entry, nullptr) << c.name;
        EXPECT_EQ (entry->getTextForName(), "event." + juce::String (c.name));
        EXPECT_EQ (entry->getTextForDataType(), c.type);
        EXPECT_EQ (entry->getTextForType(), "Event Callback property");

        const auto description = entry->getDescription();
        // The description text starts with a line break, which belongs to the expected value.
        EXPECT_EQ (description.getText(), "\n" + juce::String (c.description));
        ASSERT_EQ (description.getNumAttributes(), 1);
        EXPECT_FLOAT_EQ (description.getAttribute (0).font.getHeight(), 14.0f);
    }

    // A name the factory doesn't describe gives a null pointer, so callers have to test the
    // result.
    EXPECT_EQ (ManualEventObject::createPropertyDescription ("button"), nullptr);
}

} // namespace orvo
