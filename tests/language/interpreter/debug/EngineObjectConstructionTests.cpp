/*
 * Checks the state and display texts of engine objects right after they are made: inline
 * functions, the tokeniser, lock statements and settable debug entries. Most tests run a table of
 * inputs against expected texts or positions. Only the first goes through script execution; the
 * others construct the objects directly, so their constructors alone must establish what is read
 * back.
 */
#include "language/interpreter/debug/SettableDebugInfo.h"
#include "language/interpreter/parser/ScriptTokeniser.h"
#include "language/interpreter/tree/FunctionNodes.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"

#include <gtest/gtest.h>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// The look-up needs the full name with its namespace, while the signature carries the bare one:
// N.baz is found, but shows baz(x).
TEST (EngineObjectConstruction, InlineFunctionsShowTheirSignature)
{
    const struct { const char* code; const char* name; const char* signature; } cases[] = {
        { "inline function foo(a, b) { return a; }", "foo", "foo(a, b)" },
        { "inline function bar() { return 1; }", "bar", "bar()" },
        { "namespace N { inline function baz(x) { return x; } }", "N.baz", "baz(x)" },
        // Type names in a declaration are read and dropped: the parameters stay untyped.
        { "inline function :int typed(a: double, b) { return a; }", "typed", "typed(a, b)" },
    };

    for (auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        ASSERT_TRUE (engine.execute (c.code).wasOk()) << c.code;

        auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (engine.getInlineFunction (c.name).getObject());
        ASSERT_NE (f, nullptr) << c.name;
        EXPECT_EQ (f->getSignatureText(), juce::String (c.signature));
    }
}

// The type list runs parallel to the names and may be shorter. Type 0 adds no prefix, a number
// without a known name shows as Unknown, and a parameter past the list's end stays bare: with
// types 3 and 7 for a, b and c, only c has no type name.
TEST (EngineObjectConstruction, TypedParametersShowTheirTypeNameInTheSignature)
{
    const struct { juce::StringArray names; juce::Array<int> types; const char* signature; } cases[] = {
        { { "a", "b" }, { 0, 1 }, "foo(a, int b)" },
        { { "a", "b", "c" }, { 3, 7 }, "foo(number a, Colour b, c)" },
        { { "x" }, { 5 }, "foo(Unknown x)" },
        { { "d" }, { 24 }, "foo(AudioData d)" },
        { {}, {}, "foo()" },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::Identifier> names;

        for (const auto& n : c.names)
            names.add (juce::Identifier (n));

        // The reference-counted pointer owns the object, so each case's function is released at
        // the end of its round.
        RootObject::InlineFunction::Object::Ptr f (new RootObject::InlineFunction::Object ("foo", names, c.types));
        EXPECT_EQ (f->getSignatureText(), juce::String (c.signature));
        EXPECT_EQ (f->numParameters, c.names.size());
    }
}

TEST (EngineObjectConstruction, ANewTokeniserStandsOnTheFirstTokenAfterSpaceAndComments)
{
    // Offsets count from the start of the code to the first token. In the first row the comment
    // takes 9 characters and the newline one more, giving 10; with nothing but a comment, the end
    // token stands at the full length, 17.
    const struct { const char* code; const char* type; juce::var value; int offset; } cases[] = {
        { "// a note\nvar x = 1;", TokenTypes::var, {}, 10 },
        { "/* one */ /* two */42;", TokenTypes::literal, 42, 19 },
        { "  \n\t/** doc */\n  foo (1);", TokenTypes::identifier, "foo", 17 },
        { "x", TokenTypes::identifier, "x", 0 },
        { "// only a comment", TokenTypes::eof, {}, 17 },
        { "", TokenTypes::eof, {}, 0 },
    };

    for (const auto& c : cases)
    {
        ScriptTokeniser t (c.code, "Script.js");

        // Wrapping both sides in strings compares the text of the token types, not their
        // addresses.
        EXPECT_EQ (juce::String (t.currentType), juce::String (c.type)) << c.code;
        // Both addresses must lie in the same buffer, so the start is taken from the location's
        // own program text and not from the literal in the table. The difference is in bytes,
        // which equals characters for these ASCII inputs.
        EXPECT_EQ ((int) (t.location.location.getAddress() - t.location.program.toRawUTF8()), c.offset) << c.code;

        // A void value in the table means that the row makes no claim about the token's value.
        if (! c.value.isVoid())
        {
            EXPECT_EQ (t.currentValue, c.value) << c.code;
        }
    }
}

TEST (EngineObjectConstruction, LockStatementsShowTheirLockAndPlace)
{
    // Type 7 has no lock name, so the text ends right after the dot.
    const struct { int type; const char* text; } cases[] = {
        { 0, ".lock(Threads.MessageLock)" }, { 1, ".lock(Threads.ScriptLock)" }, { 2, ".lock(Threads.SampleLock)" },
        { 3, ".lock(Threads.IteratorLock)" }, { 4, ".lock(Threads.AudioLock)" }, { 7, ".lock(Threads.)" },
    };

    for (auto& c : cases)
    {
        RootObject::CodeLocation location ("var x;\n{}", "Lib.js");
        // Seven characters cover "var x;" and its newline, which puts the location on the opening
        // brace; the goto text must end with that same offset.
        location.location += 7;

        RootObject::ScopedLocker locker (location, nullptr, c.type);
        EXPECT_EQ (locker.getLockText(), juce::String (c.text));
        EXPECT_TRUE (locker.getGotoText().startsWith ("goto "));
        EXPECT_TRUE (locker.getGotoText().endsWith ("@7")) << locker.getGotoText();
    }
}

TEST (EngineObjectConstruction, ASettableEntryStartsEmptyAndWatchable)
{
    SettableDebugInfo info;

    EXPECT_EQ (info.getTextForName(), "");
    EXPECT_EQ (info.getTextForValue(), "");
    EXPECT_EQ (info.getTextForDataType(), "");
    EXPECT_EQ (info.getType(), 0);
    EXPECT_EQ (info.getLocation().charNumber, 0);
    EXPECT_TRUE (info.getLocation().fileName.isEmpty());
    EXPECT_TRUE (info.isWatchable());
    EXPECT_TRUE (info.isAutocompleteable());
}

} // namespace orvo
