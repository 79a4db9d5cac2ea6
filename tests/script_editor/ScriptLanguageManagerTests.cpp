/*
 * Checks which tokeniser and completion tokens ScriptLanguageManager supplies to the code editor.
 * A holder offers a script engine and a small API tree, the manager adds token providers to a
 * collection, and rebuild() turns these into the items a popup lists. Both cases wait for the
 * background rebuild and then run their own on the calling thread, so the results can be read
 * straight away.
 */
#include "script_editor/ScriptLanguageManager.h"

#include "language/interpreter/OrvoJavascriptEngine.h"
#include "ui/code_editor/editor/Autocomplete.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "script_editor/JavascriptTokeniser.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    struct ApiHolder  : public ApiProviderBase::Holder
    {
        ApiHolder()
        {
            // An EXPECT is used because the ASSERT macros return from the function, which a
            // constructor does not allow.
            EXPECT_TRUE (engine.execute ("var counterValue = 1;").wasOk());
            // Runs after the script, so that counterValue already exists when the information is
            // gathered.
            engine.rebuildDebugInformation();
        }

        ApiProviderBase* getProviderBase() override      { return &engine; }

        juce::ValueTree getApiTree() override
        {
            juce::ValueTree api ("Api"), math ("Math"), m ("method");
            m.setProperty ("name", "range", nullptr);
            m.setProperty ("arguments", "(var value, var lower, var upper)", nullptr);
            m.setProperty ("description", "Limits the value.", nullptr);
            math.appendChild (m, nullptr);
            api.appendChild (math, nullptr);
            return api;
        }

        OrvoJavascriptEngine engine;
    };
} // namespace

TEST (ScriptLanguageManager, ColoursWithTheScriptTokeniserAndCompletesAfterTheDotWithTheMemberOnly)
{
    // Declared first so that it outlives the editor and the managers that are given its address.
    ApiHolder holder;
    juce::CodeDocument code;
    code.replaceAllContent ("Math.ran");
    mcl::TextDocument doc (code);
    mcl::TextEditor editor (doc);
    editor.setLanguageManager (new ScriptLanguageManager (&holder));

    EXPECT_TRUE (editor.getAutocompletePrefixesInput());

    ScriptLanguageManager manager (&holder);
    // The caller owns the returned tokeniser, so it is held in a unique_ptr.
    std::unique_ptr<juce::CodeTokeniser> tokeniser (manager.createTokeniser());
    EXPECT_NE (dynamic_cast<JavascriptTokeniser*> (tokeniser.get()), nullptr);

    auto collection = editor.getTokenCollection();
    ASSERT_NE (collection, nullptr);

    // The editor's language manager started a rebuild on the collection's thread: it ends
    // first, so the rebuild below is the only one and no rebuild outlives the test (one still
    // running at exit read the program's statics as they were destroyed).
    collection->waitForThreadToExit (-1);
    // Keeps the rebuild on this thread, so the tokens are complete when the call returns.
    collection->useBackgroundThread = false;
    collection->dirty = true;
    collection->rebuild();

    mcl::Autocomplete popup (collection, "ran", "Math.", 0, &editor);
    ASSERT_FALSE (popup.items.isEmpty());
    auto token = popup.items[0]->token;
    EXPECT_EQ (token->text, "Math.range(var value, var lower, var upper)");
    // The text before the dot is already in the document. Inserting the whole token would give
    // "Math.Math.range", so only the member part is returned.
    EXPECT_EQ (token->getCodeToInsert ("Math.ran"), "range(var value, var lower, var upper)");
}

TEST (ScriptLanguageManager, AHolderWithoutScriptEngineCompletesNothing)
{
    struct Other  : public ApiProviderBase::Holder
    {
        ApiProviderBase* getProviderBase() override { return nullptr; }
    } other;

    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("Javascript"));
    // Both managers are temporaries that are gone before rebuild() runs. One has a holder whose
    // provider is null, the other has no holder, and neither may crash or add tokens.
    ScriptLanguageManager (&other).addTokenProviders (collection.get());
    ScriptLanguageManager (nullptr).addTokenProviders (collection.get());
    collection->waitForThreadToExit (-1);

    collection->useBackgroundThread = false;
    collection->dirty = true;
    collection->rebuild();
    EXPECT_TRUE (collection->getTokens().isEmpty());
}

} // namespace orvo
