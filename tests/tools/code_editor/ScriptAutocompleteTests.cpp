#include "tests/tools/code_editor/EditorTestRig.h"
#include "scripting/engine/autocomplete/TokenProvider.h"

#include <gtest/gtest.h>

using mcl::Selection;
using mcl::testing::EditorRig;

namespace
{
    using ScriptProvider = orvo::OrvoJavascriptEngine::TokenProvider;

    juce::ValueTree createMathApi()
    {
        juce::ValueTree api ("Api"), math ("Math"), m ("method");
        m.setProperty ("name", "range", nullptr);
        m.setProperty ("arguments", "(var value, var lower, var upper)", nullptr);
        m.setProperty ("description", "Limits the value.", nullptr);
        math.appendChild (m, nullptr);

        juce::ValueTree cb ("method");
        cb.setProperty ("name", "setRangeCallback", nullptr);
        cb.setProperty ("arguments", "(var updateCallback)", nullptr);
        cb.setProperty ("description", "Calls back.", nullptr);
        math.appendChild (cb, nullptr);

        api.appendChild (math, nullptr);
        return api;
    }

    /** The script language with the script engine's own token provider. */
    struct EngineLanguage  : public mcl::testing::ScriptLanguage
    {
        explicit EngineLanguage (orvo::OrvoJavascriptEngine& e) : engine (e) {}

        void setupEditor (mcl::TextEditor* editor) override
        {
            mcl::TokenCollection::Ptr c = new mcl::TokenCollection (getLanguageId());
            c->useBackgroundThread = false;
            addTokenProviders (c.get());
            c->dirty = true;
            c->rebuild();
            editor->setTokenCollection (c);

            // The script tokens cut their object off the inserted code only when the popup's
            // input holds the object and its dot, so a script language queries with the prefix.
            editor->setAutocompletePrefixesInput (true);
        }

        void addTokenProviders (mcl::TokenCollection* c) override
        {
            c->addTokenProvider (new ScriptProvider (&engine, createMathApi()));
        }

        orvo::OrvoJavascriptEngine& engine;
    };

    struct ScriptFixture
    {
        ScriptFixture()
        {
            EXPECT_TRUE (engine.execute ("var counterValue = 1;\nvar countdown = 2;").wasOk());
            engine.rebuildDebugInformation();
        }

        orvo::OrvoJavascriptEngine engine;
    };

    juce::StringArray itemTexts (const mcl::Autocomplete& a)
    {
        juce::StringArray s;

        for (auto* i : a.items)
            s.add (i->token->text);

        return s;
    }

    /** A desktop window around the rig, so that the editor can take the keyboard focus. */
    struct OnScreen
    {
        explicit OnScreen (EditorRig& r) : rig (r)
        {
            rig.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            rig.setVisible (true);
            orvo::testing::runMessageLoopFor (50);
            rig.editor->grabKeyboardFocus();
            orvo::testing::runMessageLoopUntil ([&] { return rig.editor->hasKeyboardFocus (true); }, 2000);
        }

        ~OnScreen() { rig.removeFromDesktop(); }

        EditorRig& rig;
    };
}

TEST (ScriptAutocomplete, ThePopupListsTheEnginesTokensThatMatchTheInput)
{
    ScriptFixture f;
    EditorRig r ("cou");
    r.editor->setLanguageManager (new EngineLanguage (f.engine));
    ASSERT_NE (r.editor->getTokenCollection(), nullptr);

    mcl::Autocomplete popup (r.editor->getTokenCollection(), "cou", "", 0, r.editor.get());
    auto texts = itemTexts (popup);
    EXPECT_TRUE (texts.contains ("counterValue"));
    EXPECT_TRUE (texts.contains ("countdown"));
    EXPECT_FALSE (texts.contains ("function"));

    popup.setInput ("fun", "", 0);
    EXPECT_EQ (itemTexts (popup)[0], "function");

    // The selected row stays selected while the input grows.
    popup.setInput ("cou", "", 0);
    popup.selectNextItem (true);
    auto chosen = popup.items[popup.selectedIndex]->token->text;
    popup.setInput ("coun", "", 0);
    EXPECT_EQ (popup.items[popup.selectedIndex]->token->text, chosen);

    // After a dot the editor passes the identifier as input and the object as previous token.
    popup.setInput ("ra", "Math.", 0);
    ASSERT_FALSE (popup.items.isEmpty());
    EXPECT_TRUE (popup.items[0]->token->text.startsWith ("Math.range"));
}

TEST (ScriptAutocomplete, AnApiMethodOffersItsCallCodeAndAfterTheDotInsertsOnlyTheMember)
{
    ScriptFixture f;
    EditorRig r ("Math.setR");
    r.editor->setLanguageManager (new EngineLanguage (f.engine));

    mcl::Autocomplete popup (r.editor->getTokenCollection(), "setR", "Math.", 0, r.editor.get());
    ASSERT_FALSE (popup.items.isEmpty());

    // A callback parameter becomes a function with the callback's own parameters.
    auto token = popup.items[0]->token;
    EXPECT_EQ (token->text, "Math.setRangeCallback(function(index, value)\n{\n\t \n});");

    // After "Math." only the member goes in; typed without the dot the whole call does.
    EXPECT_EQ (token->getCodeToInsert ("Math.setR"), "setRangeCallback(function(index, value)\n{\n\t \n});");
    EXPECT_EQ (token->getCodeToInsert ("setR"), token->text);

    // A method without a callback keeps its arguments and gets no semicolon.
    popup.setInput ("ran", "Math.", 0);
    ASSERT_FALSE (popup.items.isEmpty());
    EXPECT_EQ (popup.items[0]->token->text, "Math.range(var value, var lower, var upper)");
}

TEST (ScriptAutocomplete, EightMatchesShowSevenRowsAndAScrollBar)
{
    ScriptFixture f;
    EditorRig r ("x");
    r.editor->setLanguageManager (new EngineLanguage (f.engine));
    mcl::Autocomplete popup (r.editor->getTokenCollection(), "", "", 0, r.editor.get());
    ASSERT_GT (popup.items.size(), 7);
    EXPECT_EQ (popup.getNumDisplayedRows(), 7);
    EXPECT_EQ (popup.getHeight(), 7 * popup.getRowHeight());
}

TEST (ScriptAutocompleteOnScreen, TypingOpensThePopupAndReturnInsertsTheCompletion)
{
    ScriptFixture f;
    EditorRig r ("function f()\n{\n\t\n}\n");
    r.editor->setLanguageManager (new EngineLanguage (f.engine));
    OnScreen screen (r);
    ASSERT_TRUE (r.editor->hasKeyboardFocus (true));

    const auto start = r.text();
    r.doc->setSelections ({ Selection (juce::Point<int> { 2, 1 }) }, false);
    r.type ("Math.ra");
    r.editor->refreshAutocomplete (true);
    auto* popup = r.editor->getCurrentAutocomplete();
    ASSERT_NE (popup, nullptr);
    ASSERT_FALSE (popup->items.isEmpty());
    EXPECT_TRUE (popup->items[0]->token->text.startsWith ("Math.range"));

    // Return chooses the row; the call's arguments become placeholders that Tab walks through.
    // Through the window, as a keyboard sends it: the popup, a key listener, sees it first.
    r.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    orvo::testing::runMessageLoopUntil ([&] { return r.editor->getCurrentAutocomplete() == nullptr; });
    EXPECT_TRUE (r.text().contains ("Math.range("));
    EXPECT_FALSE (r.text().contains ("Math.Math.")) << "the typed object is not inserted again";
    EXPECT_FALSE (r.editor->getParameterSelections().isEmpty());
    ASSERT_NE (r.editor->getCurrentParameter(), nullptr);

    const auto first = r.editor->getCurrentParameter();
    r.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_NE (r.editor->getCurrentParameter(), first);

    r.editor->timerCallback();
    r.undoAll();
    EXPECT_EQ (r.text(), start);
}

TEST (ScriptAutocompleteOnScreen, ACommentLineNeverOpensThePopup)
{
    ScriptFixture f;
    EditorRig r ("// cou");
    r.editor->setLanguageManager (new EngineLanguage (f.engine));
    OnScreen screen (r);
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 6 }) }, false);
    r.editor->refreshAutocomplete (true);
    EXPECT_EQ (r.editor->getCurrentAutocomplete(), nullptr);
}
