/*
 * Covers how the engine stores and finds script state, and how it words what it reports: names by
 * storage kind, buffer operators, code locations, parameter types, the locals seen by an
 * evaluation, and included files. Most tests run a short script in a fresh engine and then query
 * the engine or its root object's special data. The location tests build CodeLocation objects
 * directly, and the parameter texts come from static functions, so neither needs an engine.
 */
#include "language/interpreter/JavascriptNamespace.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

TEST (OrvoJavascriptEngine, StorageQueriesFindEachKindOfName)
{
    OrvoJavascriptEngine engine;
    auto* globals = new GlobalVariableObject();
    engine.registerGlobalStorage (globals);
    ASSERT_TRUE (engine.execute ("const var c = 1; reg r = 2; var v = 3; global g = 4;\n"
                                 "namespace N { inline function f(a, b) {} }\n"
                                 "inline function h(a) {}").wasOk());

    using Type = RootObject::OrvoSpecialData::StorageType;
    auto& data = engine.getRootObject()->getSpecialData();

    EXPECT_EQ (data.getStorageType ("c"), Type::ConstVariables);
    EXPECT_EQ (data.getStorageType ("r"), Type::Register);
    EXPECT_EQ (data.getStorageType ("g"), Type::Globals);
    EXPECT_EQ (data.getStorageType ("v"), Type::RootLevelVariable);
    EXPECT_EQ (data.getStorageType ("nothing"), Type::Undeclared);

    // The name "root" stands for the special data itself, which is why "root.h" finds the function
    // h below.
    EXPECT_EQ (data.getNamespace ("root"), &data);
    // With -1 the parameter count doesn't matter and both functions are listed, those of the root
    // first. With 2 only N.f remains, because h takes a single parameter.
    EXPECT_EQ (engine.getInlineFunctionNames (-1), juce::StringArray ({ "h", "N.f" }));
    EXPECT_EQ (engine.getInlineFunctionNames (2), juce::StringArray ({ "N.f" }));
    EXPECT_TRUE (engine.getInlineFunction ("root.h").isObject());
    EXPECT_TRUE (engine.getInlineFunction ("M.f").isUndefined());

    EXPECT_EQ ((int) engine.getScriptVariableFromRootNamespace ("c"), 1);
    EXPECT_EQ ((int) engine.getScriptVariableFromRootNamespace ("r"), 2);
    EXPECT_EQ ((int) engine.getScriptVariableFromRootNamespace ("g"), 4);
    EXPECT_TRUE (engine.getScriptVariableFromRootNamespace ("N").isObject());
}

TEST (OrvoJavascriptEngine, BuffersAreChangedInPlaceByTheOperators)
{
    OrvoJavascriptEngine engine;
    auto* b = new juce::VariantBuffer (4);
    engine.registerNativeObject ("b", b);
    engine.registerNativeObject ("c", new juce::VariantBuffer (8));

    // Each step changes b itself: the shift fills its four samples with 2, and the product scales
    // them to 1 and returns the same buffer, so the comparison holds. The loop then adds 4 * 1 =
    // 4, and the last statement fills b with 3.
    ASSERT_TRUE (engine.execute ("b << 2; var same = (b * 0.5) == b; var s = 0; for (x in b) s += x; 3 >> b;").wasOk());
    EXPECT_TRUE ((bool) engine.evaluate ("same"));
    EXPECT_EQ ((double) engine.evaluate ("s"), 4.0);
    EXPECT_EQ ((double) engine.evaluate ("b[2]"), 3.0);
    EXPECT_FALSE ((bool) engine.evaluate ("!b"));

    // The size of the right operand c comes first in the message, then that of b.
    EXPECT_EQ (engine.execute ("b + c;").getErrorMessage(), "Buffer size mismatch: 8 vs. 4");
    EXPECT_EQ (engine.execute ("var n = -b;").getErrorMessage(), "'-' is not allowed on the Object type");
}

TEST (CodeLocation, LocationTextsAndCallbackNames)
{
    RootObject::CodeLocation main ("var a;\nvar b;\nvar c = 1;", {});
    // The first two lines take 7 characters each with their line breaks, so the third starts at
    // offset 14. Offset 18 lies 4 further on, which is column 5 because columns count from one.
    main.location = main.program.getCharPointer() + 18;    // the fifth character of the third line
    EXPECT_EQ (main.getLocationString(), "Line 3, column 5");
    EXPECT_EQ (main.getCallbackName (true), "onInit");

    RootObject::CodeLocation included (main.program, "/scripts/lib/Tools.js");
    // The location is a pointer into the program text, so it can be shared only because both
    // objects were built from the same string.
    included.location = main.location;
    EXPECT_EQ (included.getLocationString(), "/scripts/lib/Tools.js - Line 3, column 5");
    EXPECT_EQ (included.getCallbackName (true), "Tools.js");

    RootObject::CodeLocation callback ("function onTimer() {}", "function onTimer()");
    // The second constructor argument may be a callback's header instead of a file path; the
    // keyword and the parentheses are then stripped from the name.
    EXPECT_EQ (callback.getCallbackName (false), "onTimer");

    RootObject::CodeLocation first ("x", {});
    EXPECT_EQ (first.getEncodedLocation ("Interface", {}), "{" + juce::Base64::toBase64 ("Interface||0|1|1") + "}");
}

TEST (OrvoJavascriptEngine, TypedParametersShowTheirTypeNames)
{
    struct Case { int flags; const char* text; };
    // The whole combination of flags picks the name: 7 gives Colour, but 5, which lacks one of its
    // bits, gives Unknown. With 0 the parameter stands without a type.
    const Case cases[] = { { 0, "x" }, { 3, "number x" }, { 7, "Colour x" }, { 9, "IndexOrArray x" }, { 24, "AudioData x" },
                           { 28, "ObjectWithLength x" }, { 96, "object x" }, { 252, "ComplexType x" }, { 5, "Unknown x" } };

    for (const auto& c : cases)
        EXPECT_EQ (OrvoJavascriptEngine::getTypedParameterText (c.flags, "x"), juce::String (c.text)) << c.flags;

    EXPECT_EQ (OrvoJavascriptEngine::getTypeName (juce::var (juce::Array<juce::var>())), "object");
    EXPECT_EQ (OrvoJavascriptEngine::getTypeName (juce::var (juce::MemoryBlock (4))), "undefined");
    EXPECT_EQ (OrvoJavascriptEngine::getTypeName (true), "number");
}

namespace
{
    /** Locals as a stopped function would show them. */
    struct FakeLocals  : public RootObject::LocalScopeCreator
    {
        // Builds a new object on each call. The name x is also a root variable in the test below,
        // while onlyLocal exists nowhere else.
        juce::DynamicObject::Ptr createScope() override
        {
            auto o = new juce::DynamicObject();
            o->setProperty ("x", 5);
            o->setProperty ("onlyLocal", 7);
            return o;
        }
    };
}

TEST (OrvoJavascriptEngine, EvaluationSeesTheLocalsOfTheThreadsScopeCreatorBesideTheGlobals)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var x = 100; var g = 1;").wasOk());
    auto* root = engine.getRootObject();

    EXPECT_EQ ((int) engine.evaluate ("x + g"), 101);

    auto locals = std::make_unique<FakeLocals>();
    // The root gets a plain pointer, and ownership stays with locals. From here on x + g is 5 + 1
    // = 6 on this thread instead of 100 + 1.
    root->setCurrentScopeCreator (locals.get());

    // The local x hides the global one; the globals are still there.
    EXPECT_EQ ((int) engine.evaluate ("x + g"), 6);
    EXPECT_EQ ((int) engine.evaluate ("onlyLocal"), 7);

    // Another thread has no scope creator.
    juce::var onOtherThread;
    std::thread other ([&] { onOtherThread = engine.evaluate ("x"); });
    // The join has to come before the result is read, since the other thread writes it.
    other.join();
    EXPECT_EQ ((int) onOtherThread, 100);

    // The slot holds it weakly.
    locals.reset();
    // Destroying the creator is enough to clear the slot without a separate call, and evaluation
    // sees the global x again.
    EXPECT_EQ (root->getCurrentScopeCreator(), nullptr);
    EXPECT_EQ ((int) engine.evaluate ("x"), 100);
}

TEST (OrvoJavascriptEngine, AnAddedIncludedFileIsListedWithItsText)
{
    OrvoJavascriptEngine engine;
    const auto file = juce::File::createTempFile (".js");
    // createTempFile only picks an unused name; the file exists once the text has been written,
    // which must happen before the engine is told about it.
    ASSERT_TRUE (file.replaceWithText ("var fromFile = 1;"));

    engine.addIncludedFile (file);
    // Stops the test if the list is empty, because includedFiles[0] is dereferenced below.
    ASSERT_EQ (engine.getNumIncludedFiles(), 1);
    EXPECT_EQ (engine.getIncludedFile (0), file);
    EXPECT_EQ (engine.getRootObject()->getSpecialData().includedFiles[0]->content, "var fromFile = 1;");

    // Outside the list: an empty file and the default result.
    EXPECT_EQ (engine.getIncludedFile (1), juce::File());
    EXPECT_EQ (engine.getIncludedFileResult (1).getErrorMessage(), "uninitialised");

    file.deleteFile();
}

} // namespace orvo
