#include "language/interpreter/JavascriptNamespace.h"
#include "language/interpreter/CyclicReferenceCheck.h"
#include "language/interpreter/ValueTreeConversion.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{

// One engine reads the shared globals in a loop (as a MIDI callback would) while a second
// engine on another thread declares a thousand new names, which moves the property storage,
// and keeps replacing an object value, which frees the old one. Run under ThreadSanitizer or
// AddressSanitizer: an unguarded read touches storage the writer has freed.
TEST (GlobalVariableConcurrency, ReadsOfGlobalsStaySoundWhileAnotherScriptAddsNamesAndReplacesObjects)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

    OrvoJavascriptEngine reader, writer;
    reader.registerGlobalStorage (globals.get());
    writer.registerGlobalStorage (globals.get());

    ASSERT_TRUE (reader.execute ("global x = 2;\nGlobals.obj = { v: 0 };").wasOk());

    juce::String declarations;

    for (int i = 0; i < 1000; ++i)
        declarations << "global n" << i << " = " << i << ";\n";

    declarations << "for (i = 0; i < 300; i++) { Globals.obj = { v: i }; Globals.x = 2; }";

    std::atomic<bool> writerDone { false };
    juce::Result readResult = juce::Result::ok();
    int numReads = 0, numWrongSums = 0;

    std::thread readerThread ([&]
    {
        while (! writerDone.load() || numReads < 10)
        {
            ++numReads;
            readResult = reader.execute ("var s = 0;\n"
                                         "for (i = 0; i < 50; i++) { s += x + Globals.x + Globals[\"x\"]; var o = Globals.obj; }");

            if (readResult.failed())
                return;

            if ((int) reader.getScriptVariableFromRootNamespace ("s") != 300)
                ++numWrongSums;
        }
    });

    std::thread writerThread ([&]
    {
        const auto r = writer.execute (declarations);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        writerDone.store (true);
    });

    writerThread.join();
    readerThread.join();

    ASSERT_TRUE (readResult.wasOk()) << readResult.getErrorMessage();
    EXPECT_GE (numReads, 10);
    EXPECT_EQ (numWrongSums, 0);
    EXPECT_TRUE (globals->hasProperty ("n999"));
    EXPECT_EQ ((int) globals->getProperty ("obj").getProperty ("v", -1), 299);
}

// Scripts that walk the globals, call a function kept there or write them as text, while a
// second engine declares a thousand new names (which moves the property storage). Each reader
// checks its own result. Run under ThreadSanitizer: an unguarded walk reads the moved storage.
// A script that writes the globals in a loop releases the lock between writes only for an
// instant: a reader (the audio thread) must still get in between two writes, not spin until
// the whole loop ends.
TEST (GlobalVariableConcurrency, AReaderGetsInBetweenTheWritesOfALoop)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setProperty ("x", 1);

    constexpr int numWrites = 2000;
    juce::Array<juce::Identifier> names;

    for (int i = 0; i < numWrites; ++i)
        names.add (juce::Identifier ("n" + juce::String (i)));

    std::atomic<bool> readerStarted { false }, writing { false }, writerDone { false };
    std::atomic<int> numReadsWhileWriting { 0 };

    std::thread readerThread ([&]
    {
        juce::var v;

        while (! writerDone.load())
        {
            const auto wasWriting = writing.load();
            globals->readProperty ("x", v);
            readerStarted.store (true);

            if (wasWriting && writing.load())
                numReadsWhileWriting.fetch_add (1);
        }
    });

    while (! readerStarted.load())
        std::this_thread::yield();

    writing.store (true);

    for (auto& name : names)
        globals->setProperty (name, 1);

    writing.store (false);
    writerDone.store (true);
    readerThread.join();

    EXPECT_GE (numReadsWhileWriting.load(), numWrites / 4);
}

struct GlobalsWalkCase
{
    const char* name;
    const char* setup;
    const char* reader;     // leaves "ok" true when it saw what it should

    /** Read from C++ instead of the reader script, when set: true when it saw what it should. */
    std::function<bool (OrvoJavascriptEngine& reader, GlobalVariableObject& globals)> call = {};
};

class GlobalsWalkConcurrency  : public ::testing::TestWithParam<GlobalsWalkCase> {};

TEST_P (GlobalsWalkConcurrency, AReaderWhileNamesAreAddedStaysSoundAndSeesTheValues)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

    OrvoJavascriptEngine reader, writer;
    reader.registerGlobalStorage (globals.get());
    writer.registerGlobalStorage (globals.get());

    ASSERT_TRUE (reader.execute (GetParam().setup).wasOk());

    juce::String declarations;

    for (int i = 0; i < 1000; ++i)
        declarations << "global n" << i << " = " << i << ";\n";

    std::atomic<bool> writerDone { false };
    juce::Result readResult = juce::Result::ok();
    int numReads = 0, numWrong = 0;

    std::thread readerThread ([&]
    {
        while (! writerDone.load() || numReads < 5)
        {
            ++numReads;

            if (GetParam().call != nullptr)
            {
                if (! GetParam().call (reader, *globals))
                    ++numWrong;

                continue;
            }

            readResult = reader.execute (GetParam().reader);

            if (readResult.failed())
                return;

            if (! (bool) reader.getScriptVariableFromRootNamespace ("ok"))
                ++numWrong;
        }
    });

    std::thread writerThread ([&]
    {
        const auto r = writer.execute (declarations);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        writerDone.store (true);
    });

    writerThread.join();
    readerThread.join();

    ASSERT_TRUE (readResult.wasOk()) << readResult.getErrorMessage();
    EXPECT_EQ (numWrong, 0);
}

INSTANTIATE_TEST_SUITE_P (Readers, GlobalsWalkConcurrency, ::testing::Values (
    GlobalsWalkCase { "ForIn", "global a = 1;",
                      "var c = 0; for (k in Globals) c++; var ok = c >= 1;" },
    GlobalsWalkCase { "ForInAssignsValues", "global a = 1;",
                      "for (k in Globals) { if (k == \"a\") k = 1; } var ok = Globals.a == 1;" },
    GlobalsWalkCase { "FunctionKeptInGlobals", "Globals.f = function() { return 1; };",
                      "var r = 0; for (i = 0; i < 20; i++) r += Globals.f(); var ok = r == 20;" },
    GlobalsWalkCase { "Stringify", "global a = 1;",
                      "var ok = JSON.stringify(Globals).indexOf(\"\\\"a\\\"\") != -1;" },
    GlobalsWalkCase { "StringifyInsideAList", "global a = 1;",
                      "var ok = JSON.stringify([Globals]).indexOf(\"\\\"a\\\"\") != -1;" },
    GlobalsWalkCase { "CloneOfAnObjectHoldingThem", "global a = 1;",
                      "var o = { g: Globals }; var c = o.clone(); var ok = c.g.a == 1;" },
    GlobalsWalkCase { "CyclicReferenceCheck", "global a = 1; Globals.o = { v: 1 };", "",
                      [] (OrvoJavascriptEngine& reader, GlobalVariableObject&)
                      {
                          CyclicReferenceCheck::ThreadData data;
                          return CyclicReferenceCheck::check (reader, data);
                      } },
    GlobalsWalkCase { "DisplayConversion", "global a = 1;", "",
                      [] (OrvoJavascriptEngine&, GlobalVariableObject& g)
                      {
                          const juce::var v (&g);
                          return (int) DebugHelpers::convertForDisplay (v).getProperty ("a", 0) == 1
                                 && ! DebugHelpers::canBeShownAsBuffers (v);
                      } },
    GlobalsWalkCase { "DebuggerChildren", "global a = 1;", "",
                      [] (OrvoJavascriptEngine&, GlobalVariableObject& g)
                      {
                          const juce::var v (&g);
                          LambdaValueInformation info ([v] { return v; }, "Globals", {}, 0, {});
                          return info.getNumChildElements() >= 1 && info.getChildElement (0) != nullptr;
                      } },
    GlobalsWalkCase { "DebuggerObjectView", "global a = 1;", "",
                      [] (OrvoJavascriptEngine&, GlobalVariableObject& g)
                      {
                          DynamicDebugableObjectWrapper wrapper (&g, "Globals", "Globals");
                          juce::Array<juce::Identifier> names;
                          wrapper.getAllConstants (names);
                          return names.contains ("a") && ! wrapper.getConstantValue (0).isVoid();
                      } },
    GlobalsWalkCase { "ValueTreeConversion", "global a = 1;", "",
                      [] (OrvoJavascriptEngine&, GlobalVariableObject& g)
                      {
                          return ValueTreeConversion::fromVar (juce::var (&g), "G").hasProperty ("a");
                      } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The guarded ways keep what the plain object did: a for-in assignment lands in the globals, the
// methods every value has are still found, and a native function stored there can be called.
TEST (GlobalVariableObject, GuardedWalksKeepTheBehaviourOfAPlainObject)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    globals->setProperty ("twice", juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs& a)
    {
        return juce::var ((int) a.arguments[0] * 2);
    })));

    OrvoJavascriptEngine engine;
    engine.registerGlobalStorage (globals.get());

    const auto r = engine.execute ("global a = 1; global b = 2;\n"
                                   "for (k in Globals) { if (k == \"b\") k = 7; }\n"
                                   "var c = Globals.clone();\n"
                                   "var t = Globals.twice(21);\n"
                                   "var j = JSON.stringify(c);\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ ((int) globals->getProperty ("b"), 7);
    EXPECT_EQ ((int) globals->getProperty ("a"), 1);
    EXPECT_EQ ((int) engine.getScriptVariableFromRootNamespace ("t"), 42);
    EXPECT_TRUE (engine.getScriptVariableFromRootNamespace ("j").toString().contains ("\"b\""));
    EXPECT_EQ (GlobalVariableObject::getFrom (engine.getScriptVariableFromRootNamespace ("c")), nullptr);
}

} // namespace orvo
