/*
 * Scripts are handed to the engine through an owner whose map stands for the embedded files, so
 * include() is served by name from memory. The tests fill the map, build an engine on that owner,
 * run a script and read back values, results and error texts. The engine holds a pointer to the
 * owner, so the owner is declared first and is destroyed last. The later tests need no owner: they
 * reach into the root object to clone a function and to look names up by namespace.
 */
#include "language/interpreter/tree/FunctionNodes.h"
#include "engine/foundation/helpers/DeviceType.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** An owner that carries embedded scripts by name. */
struct EmbeddingOwner  : public ScriptEngineOwner
{
    // The map's subscript operator adds an empty entry for an unknown name, so a script that was
    // not set reads as empty text.
    juce::String getEmbeddedScript (const juce::String& name) override    { return scripts[name]; }
    std::map<juce::String, juce::String> scripts;
};

} // namespace

TEST (Include, EmbeddedScriptsAreReadOnceWithTheirDeclarations)
{
    EmbeddingOwner owner;
    owner.scripts["Tools.js"] = "namespace Tools { inline function twice(x) { return x * 2; } }\nreg count = 0; count += 1;";
    owner.scripts["Broken.js"] = "var x = ;";

    OrvoJavascriptEngine engine (&owner);
    // Tools.twice(21) gives 42 only if the namespace declared by the included text is visible to
    // the including script. The second include of the same name must not add another file to the
    // engine's list.
    const auto r = engine.execute ("include(\"Tools.js\");\ninclude(\"Tools.js\");\nvar r = Tools.twice(21);");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((int) engine.evaluate ("r"), 42);
    EXPECT_EQ ((int) engine.evaluate ("count"), 1);
    EXPECT_EQ (engine.getNumIncludedFiles(), 1);
    EXPECT_TRUE (engine.getIncludedFileResult (0).wasOk());

    OrvoJavascriptEngine broken (&owner);
    EXPECT_TRUE (broken.execute ("include(\"Broken.js\");").failed());
    EXPECT_TRUE (broken.getIncludedFileResult (0).failed());
}

TEST (Include, TheDevicePlaceholderNamesTheCurrentDeviceType)
{
    EmbeddingOwner owner;
    // Each declares a namespace of its own, which the parser's first pass over the includes
    // must find in the same file.
    owner.scripts["ui_Desktop.js"] = "namespace Desk { const var name = \"Desktop\"; }\nvar device = Desk.name;";
    owner.scripts["ui_iPad.js"] = "namespace Pad { const var name = \"iPad\"; }\nvar device = Pad.name;";

    struct Case { int type; const char* expected; };
    const Case cases[] = { { DeviceType::iPad, "iPad" }, { DeviceType::Desktop, "Desktop" } };

    for (const auto& c : cases)
    {
        DeviceType::setCurrentForTesting (c.type);
        OrvoJavascriptEngine engine (&owner);
        const auto r = engine.execute ("include(\"ui_{DEVICE}.js\");");
        // The device type is static state, so it is put back before the ASSERT below, which would
        // leave the test early when it fails.
        DeviceType::setCurrentForTesting (DeviceType::Desktop);

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (engine.evaluate ("device").toString(), juce::String (c.expected));
    }
}

TEST (Include, IncludesInsideNamespacesAreRefused)
{
    EmbeddingOwner owner;
    // The script exists in the map, so the refusal comes from the namespace and not from a missing
    // file.
    owner.scripts["A.js"] = "var a = 1;";
    OrvoJavascriptEngine engine (&owner);

    EXPECT_EQ (engine.execute ("namespace N { include(\"A.js\"); }").getErrorMessage(),
               "Including files inside namespaces is not supported");
}

TEST (FunctionObject, ACloneReadsItsOwnCodeAgain)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("function foo(a, b) { return a * b; }").wasOk());

    auto* original = dynamic_cast<OrvoJavascriptEngine::RootObject::FunctionObject*> (engine.getRootObject()->getProperty ("foo").getObject());
    ASSERT_NE (original, nullptr);

    auto copy = original->clone();
    auto* clone = dynamic_cast<OrvoJavascriptEngine::RootObject::FunctionObject*> (copy.get());
    ASSERT_NE (clone, nullptr);
    EXPECT_EQ (clone->parameters, juce::Array<juce::Identifier> ({ "a", "b" }));

    engine.getRootObject()->setProperty ("bar", clone);
    EXPECT_EQ ((int) engine.evaluate ("bar(6, 7)"), 42);
}

TEST (JavascriptNamespace, NamesResolveToTheCurrentNamespaceBeforeTheRoot)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("reg r; const var c = 1; inline function f() {}\n"
                                 "namespace N { reg r; inline function g() {} }").wasOk());

    using NS = OrvoJavascriptEngine::RootObject::JavascriptNamespace;
    auto& data = engine.getRootObject()->getSpecialData();
    auto* n = data.getNamespace ("N");

    // The first argument selects the kind of name: 0 finds registers, 1 consts and 2 inline
    // functions. r exists in both places and N wins; g lives in N alone, so without a current
    // namespace the search ends with null.
    EXPECT_EQ (NS::findNamespaceForName (0, n, &data, "r"), n);
    EXPECT_EQ (NS::findNamespaceForName (1, n, &data, "c"), &data);
    EXPECT_EQ (NS::findNamespaceForName (2, n, &data, "f"), &data);
    EXPECT_EQ (NS::findNamespaceForName (2, nullptr, &data, "g"), nullptr);
}

} // namespace orvo
