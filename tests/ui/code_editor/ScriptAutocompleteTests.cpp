/*
 * Checks autocompletion in the script editor, from the script engine's tokens to the text that
 * ends up in the document. EngineLanguage installs the engine's own token provider together with a
 * small hand-made API tree. The first tests build a popup directly and look at its rows, which
 * needs no window. The on-screen ones put the editor on the desktop, give it the focus and send
 * keys through the window, so that an open popup gets them before the editor does. The last test
 * takes one script through colours, folds, completion, formatting and search, and then undoes it
 * all.
 */
#include "tests/ui/code_editor/EditorTestRig.h"
#include "language/interpreter/autocomplete/TokenProvider.h"
#include "ui/code_editor/full/FullEditor.h"
#include "ui/code_editor/editor/SourceFormatter.h"

#include <gtest/gtest.h>

using mcl::Selection;
using mcl::testing::EditorRig;

namespace
{
    using ScriptProvider = orvo::OrvoJavascriptEngine::TokenProvider;

    // Two methods that differ in what matters to the provider: range takes plain values,
    // setRangeCallback takes a callback. A query for "ra" or "setR" after "Math." therefore has a
    // known first row.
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
        // Keeps a reference, so the engine must outlive the editor that uses this language. The
        // tests declare the fixture before the rig for that reason.
        explicit EngineLanguage (orvo::OrvoJavascriptEngine& e) : engine (e) {}

        void setupEditor (mcl::TextEditor* editor) override
        {
            mcl::TokenCollection::Ptr c = new mcl::TokenCollection (getLanguageId());
            // Without the background thread, rebuild() has filled the collection by the time it
            // returns, and a test can query it straight away. The providers have to be added
            // before that call.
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
            // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function
            // and can't be used in a constructor.
            EXPECT_TRUE (engine.execute ("var counterValue = 1;\nvar countdown = 2;").wasOk());
            // Comes after the script has run, so that the two variables exist when the engine
            // collects what the provider offers.
            engine.rebuildDebugInformation();
        }

        orvo::OrvoJavascriptEngine engine;
    };

    // Keeps the popup's order, so index 0 is the top row.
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
            // Focus may arrive only after the window system has answered, so this waits for it,
            // with a limit. The limit passing is no failure here; a test that depends on the focus
            // asserts it.
            orvo::testing::runMessageLoopUntil ([&] { return rig.editor->hasKeyboardFocus (true); }, 2000);
        }

        // The rig is only referenced, so an OnScreen has to be declared after it and is destroyed
        // before it.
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
    // Both variables still match "coun", so whichever row was chosen is still in the list and can
    // be found again.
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
    // An empty input filters nothing out, which gives more rows than fit. The assertion below
    // makes sure there really are more than seven.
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
    // Behind the tab on the empty line inside the function's block.
    r.doc->setSelections ({ Selection (juce::Point<int> { 2, 1 }) }, false);
    r.type ("Math.ra");
    // Asks for the popup at once instead of waiting for the editor to open it after the typing.
    r.editor->refreshAutocomplete (true);
    auto* popup = r.editor->getCurrentAutocomplete();
    ASSERT_NE (popup, nullptr);
    ASSERT_FALSE (popup->items.isEmpty());
    EXPECT_TRUE (popup->items[0]->token->text.startsWith ("Math.range"));

    // Return chooses the row; the call's arguments become placeholders that Tab walks through.
    // Through the window, as a keyboard sends it: the popup, a key listener, sees it first.
    r.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The popup may close only after the key call has returned, so the loop runs until the editor
    // has let go of it.
    orvo::testing::runMessageLoopUntil ([&] { return r.editor->getCurrentAutocomplete() == nullptr; });
    EXPECT_TRUE (r.text().contains ("Math.range("));
    EXPECT_FALSE (r.text().contains ("Math.Math.")) << "the typed object is not inserted again";
    EXPECT_FALSE (r.editor->getParameterSelections().isEmpty());
    ASSERT_NE (r.editor->getCurrentParameter(), nullptr);

    const auto first = r.editor->getCurrentParameter();
    r.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    // The first placeholder is remembered before Tab, since only the change from one to the next
    // shows that the key moved on.
    EXPECT_NE (r.editor->getCurrentParameter(), first);

    r.editor->timerCallback();
    r.undoAll();
    // Typing, completion and placeholders must all be undoable, down to the text taken before the
    // first key.
    EXPECT_EQ (r.text(), start);
}

TEST (ScriptAutocompleteOnScreen, ACommentLineNeverOpensThePopup)
{
    ScriptFixture f;
    EditorRig r ("// cou");
    r.editor->setLanguageManager (new EngineLanguage (f.engine));
    OnScreen screen (r);
    // The caret stands behind "cou", which matches two variables in the first test; here the
    // comment in front of it must keep the popup shut.
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 6 }) }, false);
    r.editor->refreshAutocomplete (true);
    EXPECT_EQ (r.editor->getCurrentAutocomplete(), nullptr);
}

//==============================================================================
namespace
{
    /** A script in a full editor, in a window on the desktop with the editor focused. */
    struct FullScriptRig  : public juce::Component,
                            public orvo::TopLevelWindowWithKeyMappings
    {
        FullScriptRig (const juce::String& text, orvo::OrvoJavascriptEngine& engine)
        {
            code.replaceAllContent (text);
            // Loading the text is itself an undoable edit. Dropping it here lets the last test
            // undo everything and arrive at the script instead of an empty document.
            code.clearUndoHistory();
            doc = std::make_unique<mcl::TextDocument> (code);
            full = std::make_unique<mcl::FullEditor> (*doc);
            addAndMakeVisible (*full);
            setSize (900, 600);
            full->setBounds (getLocalBounds());
            // Registered before any key is sent, as the last test uses the search and format
            // shortcuts.
            mcl::FullEditor::registerKeyCommands (full.get());
            full->editor.setLanguageManager (new EngineLanguage (engine));

            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
            orvo::testing::runMessageLoopFor (50);
            full->editor.grabKeyboardFocus();
            orvo::testing::runMessageLoopUntil ([&] { return full->editor.hasKeyboardFocus (true); }, 2000);
        }

        ~FullScriptRig() override
        {
            // The window goes first, then the editor, then the document it refers to; the code
            // document is a member and outlives them.
            removeFromDesktop();
            full.reset();
            doc.reset();
        }

        juce::File getKeyPressSettingFile() const override { return {}; }

        /** Through the window, as a keyboard sends it. */
        void key (const juce::KeyPress& k)  { getPeer()->handleKeyPress (k); }

        void type (const juce::String& text)
        {
            // A line break is sent as the Return key. With a popup open, that key goes to the
            // popup first, so close it before typing text with line breaks.
            for (auto c : text)
                key (c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress ((int) c, 0, c));
        }

        // Paints the whole editor into an image and counts the pixels in the given cells that come
        // close to a colour. Close means that the differences in red, green and blue add up to 40
        // at most: 10 + 10 + 10 counts, 20 + 10 + 15 doesn't. Alpha is ignored.
        int pixelsNear (int row, juce::Range<int> columns, juce::Colour c)
        {
            auto& e = full->editor;
            juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
            {
                juce::Graphics g (image);
                e.paintEntireComponent (g, true);
            }

            // The cells are in document coordinates, so they go through the view transform to
            // reach the image. Rounding outwards keeps partly covered pixels, and the intersection
            // keeps the loops inside the image.
            const auto cells = juce::Parallelogram<float> (doc->getRowRectangles (row, columns, 2).getBounds())
                                   .transformedBy (e.getViewTransform()).getBoundingBox()
                                   .getSmallestIntegerContainer().getIntersection (image.getBounds());
            int n = 0;

            for (int y = cells.getY(); y < cells.getBottom(); ++y)
                for (int x = cells.getX(); x < cells.getRight(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    n += std::abs ((int) p.getRed() - (int) c.getRed()) + std::abs ((int) p.getGreen() - (int) c.getGreen())
                           + std::abs ((int) p.getBlue() - (int) c.getBlue()) <= 40 ? 1 : 0;
                }

            return n;
        }

        juce::String text() const  { return code.getAllContent(); }

        juce::CodeDocument code;
        std::unique_ptr<mcl::TextDocument> doc;
        std::unique_ptr<mcl::FullEditor> full;
    };
}

TEST (ScriptAutocompleteOnScreen, AScriptOpensColoursFoldsCompletesFormatsSearchesAndEditsInTheFullEditor)
{
    ScriptFixture f;
    const juce::String script ("var counter = 0;\nfunction onNote(a)\n{\nvar x=a+1;\n\nreturn x;\n}\n");
    FullScriptRig r (script, f.engine);
    ASSERT_TRUE (r.full->editor.hasKeyboardFocus (true));
    auto& editor = r.full->editor;

    // Colours: a keyword in the scheme's keyword colour, a name not.
    const auto keyword = editor.getColourScheme().types[2].colour;
    // Row 5 is "return x;": columns 0 to 6 hold the keyword and column 7 the name. Antialiasing
    // leaves few pixels in the pure colour, so more than three are enough.
    EXPECT_GT (r.pixelsNear (5, { 0, 6 }, keyword), 3);
    EXPECT_EQ (r.pixelsNear (5, { 7, 8 }, keyword), 0);

    // Folds: the function's block folds away and back.
    auto& folds = r.doc->getFoldManager();
    ASSERT_EQ (folds.getAllRanges().size(), 1);
    folds.toggleFoldState (1);
    EXPECT_TRUE (folds.isHidden (3));
    folds.toggleFoldState (1);
    EXPECT_FALSE (folds.isHidden (3));

    // Completes: the engine's API member after the typed object, its object not doubled.
    r.doc->setSelections ({ Selection (juce::Point<int> { 4, 0 }) }, false);
    r.type ("Math.ra");
    editor.refreshAutocomplete (true);
    ASSERT_NE (editor.getCurrentAutocomplete(), nullptr);
    r.key (juce::KeyPress (juce::KeyPress::returnKey));
    orvo::testing::runMessageLoopUntil ([&] { return editor.getCurrentAutocomplete() == nullptr; });
    EXPECT_EQ (r.code.getLine (4).trimEnd(), "Math.range(var value, var lower, var upper)");
    editor.timerCallback();

    // ... and a variable of the compiled script.
    r.doc->setSelections ({ Selection (juce::Point<int> { 4, r.code.getLine (4).length() }) }, false);
    // The script in the editor has only "counter", which "counterV" can't match; counterValue
    // comes from the code the fixture ran in the engine.
    r.type (";\ncounterV");
    editor.refreshAutocomplete (true);
    ASSERT_NE (editor.getCurrentAutocomplete(), nullptr);
    r.key (juce::KeyPress (juce::KeyPress::returnKey));
    orvo::testing::runMessageLoopUntil ([&] { return editor.getCurrentAutocomplete() == nullptr; });
    EXPECT_TRUE (r.code.getLine (5).startsWith ("counterValue")) << r.code.getLine (5);
    editor.timerCallback();

    // Formats the block around the caret through the external formatter, when there is one.
    if (mcl::SourceFormatter::findFormatter().existsAsFile())
    {
        r.doc->setSelections ({ Selection (juce::Point<int> { 3, 2 }) }, false);
        // No message loop runs before the check, so the formatting has to be finished when the key
        // call returns.
        r.key (juce::KeyPress ('b', juce::ModifierKeys::commandModifier, 0));
        EXPECT_TRUE (r.text().contains ("var x = a + 1;")) << r.text();
        EXPECT_TRUE (r.text().startsWith ("var counter = 0;\n"));
    }

    // Searches.
    r.key (juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0));
    auto* box = editor.getSearchBox();
    ASSERT_NE (box, nullptr);
    box->search ("counter");
    EXPECT_EQ (r.doc->getSearchResults().size(), 2);
    r.key (juce::KeyPress (juce::KeyPress::escapeKey));
    // The search box had the focus; without taking it back, the text typed next might not reach
    // the editor.
    editor.grabKeyboardFocus();
    orvo::testing::runMessageLoopFor (20);

    // Edits: a line typed at the end, then every step undone.
    r.doc->setSelections ({ Selection (juce::Point<int> { r.code.getNumLines() - 1, 0 }) }, false);
    r.type ("// done");
    EXPECT_TRUE (r.text().endsWith ("// done"));

    // Undoes every transaction since the rig loaded the text, completions and any formatting
    // included, so a step that bypassed the undo manager would leave a difference.
    while (r.code.getUndoManager().canUndo())
        r.code.getUndoManager().undo();

    EXPECT_EQ (r.text(), script);
}
