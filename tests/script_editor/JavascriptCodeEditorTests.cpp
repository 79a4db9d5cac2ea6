/*
 * Sends keys, drops and mouse events to the script editor and compares the document, the caret and
 * the selection with the expected result. The fixture joins a document, an editor and a holder
 * that supplies live values, one API class and a record of the definitions asked for. Tests set a
 * text and a caret position first, which replaces everything a previous case left in the document.
 * The last test leaves the fixture and uses a whole instrument, to check which editor the
 * instrument regards as active and where a pool table inserts its references.
 */
#include "script_editor/AutoCompletePopup.h"
#include "script_editor/JavascriptCodeEditor.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace javascript_code_editor_tests
{
    struct Provider  : public ApiProviderBase
    {
        int getNumDebugObjects() const override                     { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }
        DebugInformationBase::List entries;
    };

    // A live value with a name and a value of the test's choosing; the hover text is put together
    // from its type, name and value.
    struct NamedObject  : public DebugableObjectBase
    {
        NamedObject (const juce::String& n, const juce::String& v) : name (n), value (v) {}

        juce::Identifier getObjectName() const override             { return juce::Identifier (name); }
        juce::String getDebugValue() const override                 { return value; }
        juce::String getDebugTypeName() const override              { return "Kind"; }

        juce::String name, value;
    };

    struct Entry  : public DebugInformationBase
    {
        explicit Entry (DebugableObjectBase& o) : object (&o) {}

        DebugableObjectBase* getObject() override                   { return object; }
        juce::String getCodeToInsert() const override               { return object->getDebugName(); }

        // Not owned; the object has to outlive every question put to the entry.
        DebugableObjectBase* object;
    };

    struct TestHolder  : public ApiProviderBase::Holder
    {
        TestHolder()
        {
            juce::ValueTree math ("Math");

            // Three methods with the same arguments, so an empty token offers exactly three rows.
            for (auto name : { "max", "min", "range" })
            {
                juce::ValueTree m ("method");
                m.setProperty ("name", name, nullptr);
                m.setProperty ("arguments", "(a, b)", nullptr);
                m.setProperty ("description", "Does it.", nullptr);
                math.appendChild (m, nullptr);
            }

            apiTree.appendChild (math, nullptr);
        }

        ApiProviderBase* getProviderBase() override                  { return &provider; }
        juce::ValueTree getApiTree() override                       { return apiTree; }

        void goToDefinition (const juce::String& token, const juce::String& ns) override
        {
            // Namespace first, then token, joined by a bar, so that one comparison covers both
            // arguments and an empty namespace remains visible.
            definitions.add (ns + "|" + token);
        }

        Provider provider;
        juce::ValueTree apiTree { "Api" };
        juce::StringArray definitions;
    };

    // Carries a text character, so the editor can insert it.
    juce::KeyPress typed (juce::juce_wchar c)                       { return juce::KeyPress ((int) c, 0, c); }
    // Carries no text character, so it stands for a command and inserts nothing by itself.
    juce::KeyPress key (int code, int mods = 0)                     { return juce::KeyPress (code, juce::ModifierKeys (mods), 0); }

    /** An editor on a document with "\n" line ends, and a holder with one API class. */
    struct Editor  : public ::testing::Test
    {
        Editor()
        {
            // With one character per line end, the offsets in the cases can be counted straight
            // from the strings.
            doc.setNewLineCharacters ("\n");
            // Indentation is made of tabs, not spaces, as the expected texts show.
            editor.setTabSize (4, false);
            editor.setSize (600, 400);
        }

        // The caret is an offset from the start of the document, not a column.
        void setText (const juce::String& text, int caret)
        {
            doc.replaceAllContent (text);
            editor.moveCaretTo (juce::CodeDocument::Position (doc, caret), false);
        }

        // One key press per character, so pairing and indentation react just as they do to real
        // typing.
        void typeText (const juce::String& text)
        {
            for (auto c : text)
                editor.keyPressed (typed (c));
        }

        int caret()                                                 { return editor.getCaretPos().getPosition(); }
        juce::String text()                                         { return doc.getAllContent(); }

        TestHolder holder;
        juce::CodeDocument doc;
        // Last of the members, so it is destroyed before the document and the holder it refers to.
        JavascriptCodeEditor editor { doc, nullptr, &holder, "onInit" };
    };

//==============================================================================
TEST_F (Editor, BracketsAndQuotesPairUpOvertypeAndDeleteTogether)
{
    struct Case { const char* before; int caret; juce::KeyPress key; const char* after; int caretAfter; };
    const Case cases[] = {
        { "x = foo", 7, typed ('('), "x = foo()", 8 },           // end of the document
        { "a\nb", 1, typed ('('), "a()\nb", 2 },                  // end of a line
        { "f()", 2, typed (')'), "f()", 3 },                      // overtypes the closer
        { "f()", 2, key (juce::KeyPress::backspaceKey), "f", 1 },  // deletes both
        { "a[]", 2, key (juce::KeyPress::backspaceKey), "a", 1 },
        { "x \"y z", 4, typed ('"'), "x \"y\" z", 5 },            // odd count: one quote
        { "x y", 1, typed ('"'), "x\"\" y", 2 },                  // even count: a pair
        { "g(a) b", 5, typed ('('), "g(a) ()b", 6 },              // an even count inside a line
    };

    // The loop prints the text before the key, as the cases have no other name.
    for (const auto& c : cases)
    {
        setText (c.before, c.caret);
        editor.keyPressed (c.key);
        EXPECT_EQ (text(), c.after) << c.before;
        EXPECT_EQ (caret(), c.caretAfter) << c.before;
    }
}

TEST_F (Editor, ReturnFollowsTheBraceStructure)
{
    // A caret of -1 stands for the end of the text.
    struct Case { const char* before; int caret; const char* after; };
    const Case cases[] = {
        // A statement without braces indents its body one more level.
        { "function f()\n{\n\tif (x)", -1, "function f()\n{\n\tif (x)\n\t\t" },
        // The only unclosed brace is closed below the caret.
        { "function f() {", -1, "function f() {\n\t\n}" },
        // With another unclosed brace none is added.
        { "var a = {\nfunction f() {", -1, "var a = {\nfunction f() {\n\t" },
        // A closing brace goes to the indentation of the line that opened the block.
        { "if (a)\n{\n\tx;}", 12, "if (a)\n{\n\tx;\n}" },
    };

    // The fourth case puts the caret at 12, between the semicolon and the brace, so the brace
    // itself moves to the new line.
    for (const auto& c : cases)
    {
        const juce::String before (c.before);
        setText (before, c.caret < 0 ? before.length() : c.caret);
        editor.keyPressed (key (juce::KeyPress::returnKey));
        EXPECT_EQ (text(), c.after) << before;
    }

    // The caret of the closed block stays on the new line inside it.
    setText ("function f() {", 14);
    editor.keyPressed (key (juce::KeyPress::returnKey));
    // Lines count from 0: the caret is behind the tab of the middle line and not behind the brace
    // that was added below.
    EXPECT_EQ (editor.getCaretPos().getLineNumber(), 1);
    EXPECT_EQ (editor.getCaretPos().getIndexInLine(), 1);
}

TEST_F (Editor, BracesTypedOnABlankLineTakeTheBlocksIndentation)
{
    // The caret is between the two tabs of the last line. Both of them go, the one after the caret
    // too, and the brace lands in the column of the line that opened the block.
    setText ("if (a)\n{\n\tx;\n\t\t", 14);
    typeText ("}");
    EXPECT_EQ (text(), "if (a)\n{\n\tx;\n}");

    // An opening brace belongs inside the current block, so the empty last line first gets that
    // block's two tabs.
    setText ("\tif (a)\n\t{\n\t\tx;\n", 17);
    typeText ("{");
    EXPECT_EQ (text(), "\tif (a)\n\t{\n\t\tx;\n\t\t{");
}

TEST_F (Editor, ShiftReturnClosesTheStatementAndBeginsANewOne)
{
    // The caret is in the middle of "var". The semicolon still goes to the end of the line, and
    // the new line below repeats the tab.
    setText ("{\n\tvar x = 1\n", 5);
    editor.keyPressed (key (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (text(), "{\n\tvar x = 1;\n\t\n");
}

TEST_F (Editor, ShiftSevenTogglesLineCommentsOverTheSelection)
{
    struct Case { const char* before; const char* after; };
    // The first selected line decides for all of them. If it is a comment, the slashes are removed
    // wherever there are any, all three of "///a" included, and "c" is left alone. If it is not,
    // every line gets two more, so "//b" becomes "////b".
    const Case cases[] = {
        { "//a\nb", "a\nb" },
        { "a\n//b", "//a\n////b" },
        { "///a\n//b\nc", "a\nb\nc" },
    };

    for (const auto& c : cases)
    {
        setText (c.before, 0);
        editor.setHighlightedRegion ({ 0, text().length() });
        // The key is a shifted 7 whose text is a slash, as on keyboards that have the slash there.
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (55, juce::ModifierKeys::shiftModifier, '/')));
        EXPECT_EQ (text(), c.after) << c.before;
    }

    // The selected lines stay selected, from column 0 to the end of the last.
    setText ("a\nbc\nd", 0);
    // The selection ends after the "b" of the second line, yet the whole line is commented.
    editor.setHighlightedRegion ({ 0, 3 });
    editor.keyPressed (juce::KeyPress (55, juce::ModifierKeys::shiftModifier, '/'));
    EXPECT_EQ (text(), "//a\n//bc\nd");
    // "//a" and its line end take 4 characters and "//bc" another 4, which makes 8.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 8));
}

TEST_F (Editor, F4TogglesACommentAfterTheIndentation)
{
    setText ("\tx = 1;", 3);
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::F4Key)));
    EXPECT_EQ (text(), "\t//x = 1;");
    // The caret moves along with the two slashes inserted before it and stays at the same letter;
    // removing them takes it back to 3.
    EXPECT_EQ (caret(), 5);

    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::F4Key)));
    EXPECT_EQ (text(), "\tx = 1;");
    EXPECT_EQ (caret(), 3);
}

TEST_F (Editor, CtrlDTypesIntoEveryEqualWordAndBackspaceUndoesIt)
{
    setText ("foo + foo + foo", 0);
    editor.setHighlightedRegion ({ 0, 3 });

    // Three presses give three ranges, with the selected word itself among them.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('D', juce::ModifierKeys::commandModifier, 0)));

    ASSERT_EQ (editor.multiEditRanges.size(), 3);
    EXPECT_EQ (editor.multiEditRanges[2], juce::Range<int> (12, 15));

    // Typing happens at the caret, so it is put at the end of the first word; moving it this way
    // leaves the ranges in place.
    editor.moveCaretTo (juce::CodeDocument::Position (doc, 3), false);
    typeText ("d");
    EXPECT_EQ (text(), "food + food + food");
    // The first word has grown by one, which moves the second from 6 to 7, and its own new letter
    // moves its end to 11. Without this shift the next key would land in the wrong places.
    EXPECT_EQ (editor.multiEditRanges[1], juce::Range<int> (7, 11));

    editor.keyPressed (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (text(), "foo + foo + foo");
    EXPECT_EQ (editor.multiEditRanges[2], juce::Range<int> (12, 15));

    // Escape with ranges only clears them.
    editor.keyPressed (key (juce::KeyPress::escapeKey));
    EXPECT_TRUE (editor.multiEditRanges.isEmpty());
    EXPECT_EQ (editor.getCurrentPopup(), nullptr);
}

TEST_F (Editor, EscapeOpensAndClosesTheCompletionWithoutInserting)
{
    // The token at the caret is empty, so all three methods of the API class are offered.
    setText ("x = ", 4);
    editor.keyPressed (key (juce::KeyPress::escapeKey));
    ASSERT_NE (editor.getCurrentPopup(), nullptr);
    EXPECT_EQ (editor.getCurrentPopup()->getNumRows(), 3);

    editor.keyPressed (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (editor.getCurrentPopup(), nullptr);
    EXPECT_EQ (text(), "x = ");
    // Lets anything posted by the closing popup arrive before the next part opens another.
    orvo::testing::runMessageLoopFor (10);

    // A token without rows opens nothing.
    setText ("zzz", 3);
    editor.keyPressed (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (editor.getCurrentPopup(), nullptr);
}

TEST_F (Editor, ChosenCallsLeaveTheirArgumentsSelected)
{
    setText ("x = Ma", 6);
    // Called directly, without a popup: the text replaces the token at the caret, so "Ma" does not
    // remain in front of "Math.max".
    editor.closeAutoCompletePopup ("Math.max(a, b)");
    EXPECT_EQ (text(), "x = Math.max(a, b)");
    EXPECT_EQ (editor.getTextInRange (editor.getHighlightedRegion()), "a, b");

    setText ("x = En", 6);
    editor.closeAutoCompletePopup ("Engine.getUptime()");
    EXPECT_EQ (text(), "x = Engine.getUptime()");
    // There are no arguments to select, so the caret goes behind the closing bracket.
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());
    EXPECT_EQ (caret(), text().length());
}

TEST_F (Editor, InsideANamespaceItsPrefixIsDropped)
{
    const juce::String script ("// top\nnamespace Tools\n{\n\tconst var x = Tools.s\n}\n");
    // The offset of the end of the token, 7 characters after its start.
    const auto at = script.indexOf ("Tools.s") + 7;
    setText (script, at);

    EXPECT_EQ (editor.getNamespaceAt (editor.getCaretPos()), "Tools");
    editor.closeAutoCompletePopup ("Tools.scale(v)");
    // The typed "Tools." is removed together with the rest of the token, and the prefix of the
    // chosen code is left out as well.
    EXPECT_TRUE (text().contains ("const var x = scale(v)"));

    // Outside the block there is no namespace.
    EXPECT_EQ (editor.getNamespaceAt (juce::CodeDocument::Position (doc, text().length())), "");

    // F12 asks the holder with the token and the namespace.
    editor.moveCaretTo (juce::CodeDocument::Position (doc, text().indexOf ("scale") + 2), false);
    editor.keyPressed (key (juce::KeyPress::F12Key));
    EXPECT_EQ (holder.definitions, juce::StringArray ("Tools|scale"));
}

TEST_F (Editor, AVeryLongNamespaceLineIsReadOnlyAtItsStart)
{
    // The block is left open and the caret is behind the "x", so the namespace still applies
    // there.
    const auto script = "// top\nnamespace " + juce::String::repeatedString ("N", 200000) + "\n{\n\tx\n";
    setText (script, script.length() - 1);

    const auto ns = editor.getNamespaceAt (editor.getCaretPos());
    EXPECT_TRUE (ns.startsWith ("NNNN"));
    // The name comes back cut off, which keeps the cost of a lookup bounded however long the line
    // is.
    EXPECT_LT (ns.length(), JavascriptCodeEditor::maxNamespaceLineLength);
}

TEST_F (Editor, BookmarksAreListedUnderTheirHeader)
{
    // Builds the context menu and returns its first entries as text, with headers marked by "#"
    // and separators shown as dashes, so that the order can be compared in one go.
    auto itemsOf = [this]
    {
        juce::PopupMenu m;
        editor.addPopupMenuItems (m, nullptr);
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            auto& item = it.getItem();
            items.add (item.isSectionHeader ? "#" + item.text : (item.isSeparator ? juce::String ("---") : item.text));

            // Four entries cover the header, two bookmarks and the separator; the menu goes on
            // with others that do not matter here.
            if (items.size() == 4)
                break;
        }

        return items;
    };

    setText ("var a;\n//! Setup ==\nvar b;\n  //!-_Draw\n", 0);
    const auto items = itemsOf();
    // The text behind "//!" keeps its space, the equals signs are dropped, and "-_" turns into two
    // spaces. A bookmark may be indented.
    EXPECT_EQ (items, juce::StringArray ({ "#Code Bookmarks", " Setup ", "  Draw", "---" }));
    ASSERT_EQ (editor.getBookmarks().size(), 2);
    // Lines count from 0, so 3 is the fourth line.
    EXPECT_EQ (editor.getBookmarks()[1].line, 3);

    setText ("var a;\n", 0);
    const auto none = itemsOf();
    EXPECT_EQ (none[0], "#Code Bookmarks");
    // Without bookmarks something other than the separator follows the header.
    EXPECT_NE (none[1], "---");
}

TEST_F (Editor, HoverShowsTheProvidersTextAfterTheMouseRests)
{
    NamedObject knob ("Knob1", "0.5");
    holder.provider.entries.add (new Entry (knob));
    setText ("Knob1.setValue(1);", 0);

    auto& hover = editor.getHoverManager();
    // Sets what a mouse movement would have left behind and then fires the timer by hand, so the
    // test does not have to wait.
    hover.lastToken = "Knob1";
    hover.lastPosition = { 40, 5 };
    hover.timerCallback();
    EXPECT_EQ (editor.getHoverText(), "Kind Knob1: 0.5");
    EXPECT_EQ (editor.getHoverPosition(), juce::Point<int> (40, 5));
    // The timer goes on while a text is shown, and stops below once the token has nothing to show.
    EXPECT_TRUE (hover.isTimerRunning());

    hover.lastToken = "nothing";
    hover.timerCallback();
    EXPECT_TRUE (editor.getHoverText().isEmpty());
    EXPECT_FALSE (hover.isTimerRunning());
}

TEST_F (Editor, DraggedSnippetsReplaceTheirJsonRegion)
{
    setText ("a\n// [JSON Panel]\n{}\n// [/JSON Panel]\nb", 0);
    // The region begins with its opening comment at 2 and ends with its closing one: 15 + 1 + 2 +
    // 1 + 16 = 35 characters. The line end after it is not included, so "b" stays on a line of its
    // own.
    EXPECT_EQ (JavascriptCodeEditor::getJsonRegionRange (doc, "Panel"), juce::Range<int> (2, 37));
    EXPECT_TRUE (JavascriptCodeEditor::getJsonRegionRange (doc, "Other").isEmpty());
    EXPECT_FALSE (editor.selectJsonRegion ("Other"));

    juce::Component source;
    // Two elements: the code to insert and the name of the region it belongs to.
    const juce::var description (juce::Array<juce::var> ({ "// new", "Panel" }));
    juce::DragAndDropTarget::SourceDetails details (description, &source, {});

    EXPECT_TRUE (editor.isInterestedInDragSource (details));
    EXPECT_FALSE (editor.isInterestedInDragSource ({ juce::var ("text"), &source, {} }));

    editor.itemDragEnter (details);
    EXPECT_EQ (editor.getDragMode(), 1);
    editor.itemDropped (details);
    // The region exists, so the snippet takes its place, markers included, instead of going in at
    // the mouse position.
    EXPECT_EQ (text(), "a\n// new\nb");
}

TEST_F (Editor, TabIndentsSelectedLinesAndKeysMarkRecentTyping)
{
    // A selection over two lines makes Tab indent them; the selected text is not replaced.
    setText ("a\nb", 0);
    editor.setHighlightedRegion ({ 0, 3 });
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::tabKey)));
    EXPECT_EQ (text(), "\ta\n\tb");

    editor.setHighlightedRegion ({ 0, text().length() });
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (text(), "a\nb");

    editor.aliases.add ({ "A", "Math" });
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::F8Key, juce::ModifierKeys::commandModifier)));
    EXPECT_TRUE (editor.aliases.isEmpty());

    // Typing restarts the editor's timer; a plain Escape does not.
    editor.stopTimer();
    editor.keyPressed (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor.isTimerRunning());
    // Closes the popup if the first Escape opened one, so that the typing below goes to the
    // editor.
    editor.keyPressed (key (juce::KeyPress::escapeKey));
    orvo::testing::runMessageLoopFor (10);

    setText ("", 0);
    typeText ("x");
    EXPECT_TRUE (editor.isTimerRunning());
}

TEST_F (Editor, AliasTargetsResolveTheWholePrefixBeforeTheLastDot)
{
    // The alias itself contains a dot, so splitting at the first dot would look for "Ui" and find
    // nothing.
    editor.aliases.add ({ "Ui.Knobs", "ScriptSlider" });
    EXPECT_EQ (editor.getAliasTarget ("Ui.Knobs.setValue"), "ScriptSlider");
    // The prefix has to match in full; "Ui.Knob" is only the beginning of the alias. A token
    // without a dot has no prefix at all.
    EXPECT_EQ (editor.getAliasTarget ("Ui.Knob.setValue"), "");
    EXPECT_EQ (editor.getAliasTarget ("Ui"), "");
}

TEST_F (Editor, MouseOnANewTokenHidesTheBoxAndWaits)
{
    setText ("Knob1.setValue(1);\nother", 0);
    // The centre of the third character, well inside "Knob1", so the result does not depend on the
    // font's width.
    const auto bounds = editor.getCharacterBounds (juce::CodeDocument::Position (doc, 2));

    editor.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), bounds.getCentre().toFloat(), {},
                                        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, juce::Time::getCurrentTime(),
                                        bounds.getCentre().toFloat(), juce::Time::getCurrentTime(), 1, false));

    // The token runs across the dot to the bracket, not just over the word under the mouse.
    EXPECT_EQ (editor.getHoverManager().lastToken, "Knob1.setValue");
    EXPECT_TRUE (editor.getHoverManager().isTimerRunning());
    EXPECT_TRUE (editor.getHoverText().isEmpty());
    // Otherwise the timer could still fire during a later wait.
    editor.getHoverManager().stopTimer();
}

TEST_F (Editor, MultiEditRangesAndTheActiveEditorArePaintedOverTheText)
{
    // Names one editor as the current one; the pointer is set once that editor exists, since the
    // editor needs the holder first.
    struct ActiveHolder  : public TestHolder
    {
        JavascriptCodeEditor* getCurrentEditor() override          { return active; }
        JavascriptCodeEditor* active = nullptr;
    };

    ActiveHolder active;
    JavascriptCodeEditor activeEditor (doc, nullptr, &active, "onInit");
    active.active = &activeEditor;
    activeEditor.setSize (600, 400);

    // Goes through the fixture's editor, but both editors show the same document, so the text
    // appears in the other one too.
    setText ("foo + foo", 0);
    // The second "foo" of the text.
    activeEditor.multiEditRanges.add ({ 6, 9 });

    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        juce::Graphics g (image);
        activeEditor.paintEntireComponent (g, true);
    }

    // The corner pixel carries the mark of the active editor.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff90ffb1));

    const auto box = activeEditor.getCharacterBounds (juce::CodeDocument::Position (doc, 7));
    // Two pixels below the top of the cell, above the body of the small "o", so the highlight is
    // measured and not the letter.
    const auto inside = image.getPixelAt (box.getCentreX(), box.getY() + 2);
    EXPECT_GT (inside.getGreen(), inside.getRed() + 30);
}

TEST_F (Editor, CtrlCWithoutSelectionCopiesTheLineAndKeepsTheCaret)
{
    // The clipboard is the X server's.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    setText ("\tvar a = 1;\n\tvar b = 2;\n", 4);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('C', juce::ModifierKeys::commandModifier, 0)));
    // The copied piece runs from the first letter of the line to the first letter of the next one,
    // so it ends with the line end and the next line's tab.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "var a = 1;\n\t");
    EXPECT_EQ (caret(), 4);

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('X', juce::ModifierKeys::commandModifier, 0)));
    // Cutting takes the same piece: the first line's tab stays and now indents "var b".
    EXPECT_EQ (text(), "\tvar b = 2;\n");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "var a = 1;\n\t");
}

} // namespace javascript_code_editor_tests
} // namespace orvo

namespace orvo
{
// Focus is reported by calling focusGained() directly, so no window is needed. The editor finds
// the instrument through the tile that contains it, which is why the one without a parent changes
// nothing.
TEST (JavascriptCodeEditorFocus, AnEditorThatGainsFocusBecomesTheLastActiveOneAndTakesADoubleClickedPoolReference)
{
    testing::TestInstrumentProcessor processor;
    FloatingTile tile { &processor, nullptr };

    juce::CodeDocument doc;
    javascript_code_editor_tests::TestHolder holder;
    auto editor = std::make_unique<JavascriptCodeEditor> (doc, nullptr, &holder, "onInit");
    tile.addAndMakeVisible (*editor);

    JavascriptCodeEditor outside { doc, nullptr, &holder, "onInit" };
    outside.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (processor.getLastActiveCodeEditor(), nullptr) << "an editor outside the instrument's tiles sets none";

    editor->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (processor.getLastActiveCodeEditor(), editor.get());

    // A double click in a pool table types the row's reference at the caret.
    auto folder = juce::File::createTempFile ("pool_focus");
    folder.createDirectory();
    auto file = folder.getChildFile ("a.png");
    {
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        // The stream is closed at the end of this scope, so the image is completely on disk before
        // the pool loads it.
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    auto& handler = processor.getSampleManager().getFileHandler();
    PooledFileReference ref (&handler, file.getFullPathName(), FileHandlerBase::Images);
    // The table lists what the pool has loaded; without this there would be no row to click.
    handler.getPoolCollection().getImagePool().loadFromReference (ref, ImagePool::LoadAndCacheStrong);

    {
        // The table and its tile live only in this scope and are gone before the pool is cleared.
        FloatingTile poolTile { &processor, nullptr };
        ImagePoolTable table (&poolTile);
        ASSERT_EQ (table.getNumRows(), 1);

        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &table, &table, juce::Time(), {}, juce::Time(), 2, false);
        table.cellDoubleClicked (0, ImagePoolTable::FileName, event);
        // The document was empty, so the reference is its whole content. It reached the editor
        // that had the focus last, although the table is in another tile.
        EXPECT_EQ (doc.getAllContent(), ref.getReferenceString());
    }

    editor.reset();
    // The instrument does not keep pointing to a destroyed editor.
    EXPECT_EQ (processor.getLastActiveCodeEditor(), nullptr);

    handler.getPoolCollection().clear();
    folder.deleteRecursively();
}
} // namespace orvo
