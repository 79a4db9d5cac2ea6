/*
 * Drives the completion popup against a hand-built API tree and a list of live values, and checks
 * which rows it collects, filters, selects and inserts. The fixture puts a script in the document,
 * moves the caret to its end and gives the popup the token found there. The popup then reads the
 * live values and the API methods through the holder, so a test has to fill the provider and the
 * aliases before it opens one. Most tests send keys straight to a popup they own, while one goes
 * through the editor and its own popup.
 */
#include "script_editor/AutoCompletePopup.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace autocomplete_popup_tests
{
    using Popup = JavascriptCodeEditor::AutoCompletePopup;

    // Hands out whatever the public list holds at the time of the call, in the order of adding, so
    // tests can add values after the holder exists.
    struct Provider  : public ApiProviderBase
    {
        int getNumDebugObjects() const override                     { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }
        DebugInformationBase::List entries;
    };

    // A script value that reports two functions: "max", which the API tree also describes under
    // Math, and "undocumented", which it does not. The name given decides whether the value
    // coincides with the API class.
    struct LiveObject  : public DebugableObjectBase
    {
        explicit LiveObject (const juce::String& n) : name (n) {}

        juce::Identifier getObjectName() const override             { return juce::Identifier (name); }
        juce::String getDebugValue() const override                 { return "7"; }
        juce::String getDebugTypeName() const override              { return "Obj"; }
        juce::String getDebugText() const override                  { return "live"; }

        void getAllFunctionNames (juce::Array<juce::Identifier>& ids) const override
        {
            ids.add ("max");
            ids.add ("undocumented");
        }

        juce::String name;
    };

    struct Entry  : public DebugInformationBase
    {
        explicit Entry (DebugableObjectBase& o) : object (&o) {}

        DebugableObjectBase* getObject() override                   { return object; }
        juce::String getCodeToInsert() const override               { return object->getDebugName(); }
        juce::String getTextForType() const override                { return "Variable"; }

        // Not owned: tests declare the object before the popup, so that the popup is destroyed
        // first and never asks a dead object.
        DebugableObjectBase* object;
    };

    struct TestHolder  : public ApiProviderBase::Holder
    {
        // Builds one class, Math, with the given number of methods. The first three have real
        // names and the rest are numbered, so 20 gives max, min, range and f3 to f19.
        explicit TestHolder (int numMethods = 3)
        {
            juce::ValueTree math ("Math");
            const char* names[] = { "max", "min", "range" };

            for (int i = 0; i < numMethods; ++i)
            {
                juce::ValueTree m ("method");
                m.setProperty ("name", i < 3 ? juce::String (names[i]) : "f" + juce::String (i), nullptr);
                m.setProperty ("arguments", "(a, b)", nullptr);
                m.setProperty ("description", "Does it.", nullptr);
                math.appendChild (m, nullptr);
            }

            apiTree.appendChild (math, nullptr);
        }

        ApiProviderBase* getProviderBase() override                  { return &provider; }
        juce::ValueTree getApiTree() override                       { return apiTree; }

        Provider provider;
        juce::ValueTree apiTree { "Api" };
    };

    juce::StringArray rowNames (Popup& p)
    {
        juce::StringArray names;

        for (int i = 0; i < p.getNumRows(); ++i)
            names.add (p.getVisibleRow (i)->name);

        return names;
    }

    juce::KeyPress key (int code)                                   { return juce::KeyPress (code); }

    /** An editor on a script, its holder and a popup opened for the token given. */
    struct Completion  : public ::testing::Test
    {
        Completion()
        {
            // A CodeDocument starts out with "\r\n" as its line end; one character keeps positions
            // and expected texts simple.
            doc.setNewLineCharacters ("\n");
            editor.setSize (600, 400);
        }

        // The token comes from the editor rather than from the test, so its rules for what belongs
        // to a token are covered too: "x = " gives an empty one, "x = Math." gives "Math.". The
        // caller owns the popup.
        std::unique_ptr<Popup> open (const juce::String& script)
        {
            doc.replaceAllContent (script);
            editor.moveCaretTo (juce::CodeDocument::Position (doc, script.length()), false);
            const auto token = editor.getTextInRange (editor.getCurrentTokenRange());
            return std::make_unique<Popup> (14, &editor, &holder, token);
        }

        // The editor refers to the holder and the document, so it is declared last and destroyed
        // first.
        TestHolder holder;
        juce::CodeDocument doc;
        JavascriptCodeEditor editor { doc, nullptr, &holder, "onInit" };
    };

//==============================================================================
TEST_F (Completion, EmptyTokenListsTemplatesLiveObjectsAndApiMethodsAndFiltersBySubstring)
{
    LiveObject knob ("Knob1");
    holder.provider.entries.add (new Entry (knob));
    editor.aliases.add ({ "Mx", "Math" });

    auto popup = open ("x = ");
    // Knob1 has no class of its name in the API tree, and the functions it reports get no rows
    // here; compare the test with a live object called Math.
    EXPECT_EQ (rowNames (*popup), juce::StringArray ({ "Mx", "Knob1", "Math.max(a, b)", "Math.min(a, b)", "Math.range(a, b)" }));
    EXPECT_EQ (popup->getVisibleRow (0)->category, "Template");

    popup->setInput ("ax");
    EXPECT_EQ (rowNames (*popup), juce::StringArray ({ "Math.max(a, b)" }));
    // The filter respects case: "ax" is found in "Math.max(a, b)", "Max" is not.
    popup->setInput ("Max");
    EXPECT_EQ (popup->getNumRows(), 0);
}

TEST_F (Completion, PopupSizeFollowsTheRowsUpToItsLimit)
{
    auto three = open ("x = ");
    EXPECT_EQ (three->getNumRows(), 3);
    EXPECT_EQ (three->getWidth(), 456);
    // The borders and the info box take 48 pixels, which leaves 54 for three rows of 18.
    EXPECT_EQ (three->getHeight(), 102);

    TestHolder many (20);
    Popup twenty (14, &editor, &many, "");
    EXPECT_EQ (twenty.getNumRows(), 20);
    // Twenty rows of 18 would need 360 pixels, but the list stops growing at 206 - 48 = 158.
    EXPECT_EQ (twenty.getHeight(), 206);

    EXPECT_EQ (three->getInfoBox().getBounds(), juce::Rectangle<int> (3, 3, 450, 36));
    EXPECT_EQ (three->getListBox().getBounds(), juce::Rectangle<int> (3, 45, 450, 102 - 48));
}

TEST_F (Completion, ADotCollectsTheMembersAndDeletingItCollectsTheGlobalsAgain)
{
    LiveObject knob ("Knob1");
    holder.provider.entries.add (new Entry (knob));

    auto popup = open ("x = Math.");
    EXPECT_EQ (rowNames (*popup), juce::StringArray ({ "Math.max(a, b)", "Math.min(a, b)", "Math.range(a, b)" }));

    // Backspace: the editor's token loses its dot, so the global rows come back.
    popup->handleKeyPress (key (juce::KeyPress::backspaceKey));
    EXPECT_EQ (popup->getCurrentInput(), "Math");
    ASSERT_EQ (popup->getNumAllRows(), 1);   // the live object; no API method contains "Math"
    popup->setInput ("");
    EXPECT_EQ (rowNames (*popup), juce::StringArray ({ "Knob1" }));

    // Typing a letter after a dot only filters.
    auto members = open ("x = Math.m");
    // "Math.m" is contained in the names of max and min but not in that of range.
    EXPECT_EQ (rowNames (*members).size(), 2);
    members->handleKeyPress (juce::KeyPress ('a', 0, 'a'));
    EXPECT_EQ (members->getCurrentInput(), "Math.ma");
    EXPECT_EQ (rowNames (*members), juce::StringArray ({ "Math.max(a, b)" }));
}

TEST_F (Completion, ALiveObjectsMethodAppearsOnceFromTheObjectAndOnceFromItsClass)
{
    LiveObject math ("Math");
    holder.provider.entries.add (new Entry (math));

    auto popup = open ("x = ");
    const auto names = rowNames (*popup);

    // Counts equal names, because contains() could not tell one row from two.
    int maxRows = 0;

    for (auto& n : names)
        maxRows += n == "Math.max(a, b)" ? 1 : 0;

    EXPECT_EQ (maxRows, 2);
    EXPECT_TRUE (names.contains ("Math.undocumented()"));

    const auto index = names.indexOf ("Math.undocumented()");
    EXPECT_EQ (popup->getVisibleRow (index)->type, Popup::defaultTypeNumber);
    // The object's own debug text serves as the category, as the API tree has nothing to say about
    // this method.
    EXPECT_EQ (popup->getVisibleRow (index)->category, "live");
}

TEST_F (Completion, ArrowKeysStayWithinTheRowsAndReturnNeedsASelection)
{
    auto popup = open ("x = ");

    // With nothing selected the index is -1, and even the up key moves to row 0 instead of going
    // below it.
    EXPECT_TRUE (popup->handleKeyPress (key (juce::KeyPress::upKey)));
    EXPECT_EQ (popup->getSelectedIndex(), 0);

    // Five steps from row 0 would reach 5; the selection stops at the last of the three rows.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (popup->handleKeyPress (key (juce::KeyPress::downKey)));

    EXPECT_EQ (popup->getSelectedIndex(), 2);
    EXPECT_EQ (popup->getLink(), MarkdownLink::createWithoutRoot ("scripting/scripting-api/math#range/"));

    // Without a selection Return is not used, so the editor inserts the newline.
    auto fresh = open ("x = ");
    EXPECT_EQ (fresh->getSelectedIndex(), -1);
    EXPECT_FALSE (fresh->handleKeyPress (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (doc.getAllContent(), "x = ");
}

TEST_F (Completion, ChoosingARowThroughTheEditorInsertsItsCode)
{
    doc.replaceAllContent ("x = ");
    editor.moveCaretTo (juce::CodeDocument::Position (doc, 4), false);
    editor.showAutoCompletePopup();
    auto* popup = editor.getCurrentPopup();
    ASSERT_NE (popup, nullptr);

    // The editor passes its keys on to the open popup, so the first down key selects row 0,
    // Math.max.
    editor.keyPressed (key (juce::KeyPress::downKey));
    EXPECT_TRUE (editor.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (editor.getCurrentPopup(), nullptr);
    EXPECT_EQ (doc.getAllContent(), "x = Math.max(a, b)");
    EXPECT_EQ (editor.getTextInRange (editor.getHighlightedRegion()), "a, b");

    // Delivers anything the closing has posted while the editor still exists.
    orvo::testing::runMessageLoopFor (10);
}

TEST_F (Completion, ARowWithoutDescriptionShowsItsTypeAndValue)
{
    LiveObject knob ("Knob1");
    holder.provider.entries.add (new Entry (knob));

    auto popup = open ("x = ");
    popup->selectRow (0);

    const auto& text = popup->getInfoBox().text;
    ASSERT_EQ (text.getNumAttributes(), 4);
    // "Variable" comes from the entry and "7" from the live object.
    EXPECT_EQ (text.getText(), "Type: Variable Value: 7");
    EXPECT_EQ (text.getAttribute (1).font.getTypefaceName(), "Consolas");

    // Row 0 is the live value, so row 1 is Math.max, whose description comes from the API tree.
    popup->selectRow (1);
    EXPECT_TRUE (popup->getInfoBox().text.getText().contains ("Does it."));

    // A rebuild drops the rows the info box pointed at.
    popup->providerCleared();
    EXPECT_EQ (popup->getNumRows(), 0);
    EXPECT_EQ (popup->getInfoBox().currentInfo.get(), nullptr);
}

} // namespace autocomplete_popup_tests
} // namespace orvo
