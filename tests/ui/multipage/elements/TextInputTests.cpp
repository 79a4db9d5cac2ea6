/*
 * Builds page elements from JSON descriptions inside a task fixture and compares the editor's
 * text, the element's properties and the value the global state holds under the element's ID. Text
 * set without a change message reaches the state through check(), while typed text arrives as the
 * message loop runs. Tests that depend on queued messages or timers therefore run the loop between
 * the action and the expectation. Tests with several cases make a new fixture per case, so no
 * state carries over.
 */
#include "ui/multipage/elements/TextInput.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/css/ComponentStyleProperties.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

using testing::runMessages;

TEST (TextInput, WithoutALabelOnlyWrapsItsEditor)
{
    TaskFixture f;
    auto& input = f.make<TextInput> (R"({"Type": "TextInput", "ID": "name", "NoLabel": true})");

    EXPECT_TRUE (input.isWrapper());
    EXPECT_EQ (input.getLabelDisplay(), nullptr);
    EXPECT_EQ (input.getInfoObject()[PropertyId::Enabled], juce::var (true));
    EXPECT_EQ (input.getInfoObject()[PropertyId::Code].toString(), "");

    // An empty text differs from NoLabel: the label component exists, so the pointer is not null,
    // but the layout hides it.
    auto& labelled = f.make<TextInput> (R"({"Type": "TextInput", "ID": "other", "Text": ""})");
    ASSERT_NE (labelled.getLabelDisplay(), nullptr);
    EXPECT_FALSE (labelled.isFlexItemVisible (labelled.getLabelDisplay()));
}

TEST (TextInput, TakesItsInitialValueOnlyWhenTheStateHasNone)
{
    struct Case { const char* state; const char* shown; };
    // A stored value wins. With "{}" the initial value "start" has to appear in both the state and
    // the editor; with "kept" already stored, InitValue changes neither.
    const Case cases[] = { { "{}", "start" }, { R"({"name": "kept"})", "kept" } };

    for (const auto& c : cases)
    {
        TaskFixture f (c.state);
        auto& input = f.make<TextInput> (R"({"Type": "TextInput", "ID": "name", "UseInitValue": true, "InitValue": "start"})");
        runMessages();

        EXPECT_EQ (f.global ("name").toString(), juce::String (c.shown));
        EXPECT_EQ (input.editor().getText(), juce::String (c.shown));
    }
}

TEST (TextInput, StoresCommaSeparatedTextAsAnArray)
{
    TaskFixture f (R"({"list": ["x", "y"]})");
    auto& input = f.make<TextInput> (R"({"Type": "TextInput", "ID": "list", "ParseArray": true})");
    EXPECT_EQ (input.editor().getText(), "x, y");

    // The false suppresses the change message, so it is check() that splits the text and stores
    // it. Spaces around the parts are trimmed, but the gap between two adjacent commas stays as an
    // empty element, which gives four entries and not three.
    input.editor().setText ("a, b,,c", false);
    EXPECT_TRUE (input.check (f.state->getGlobalState()).wasOk());
    EXPECT_EQ (juce::JSON::toString (f.global ("list"), true), R"(["a", "b", "", "c"])");
}

TEST (TextInput, AMultilineEditorIsAtLeastEightyPixelsHigh)
{
    // A stored height far past an int converts without undefined behaviour.
    struct Case { const char* height; int expected; };
    // 50 is raised to the minimum and 120 passes unchanged. The last two lie below the smallest
    // 32-bit int (about -2.1e9) and must end at the minimum as well.
    const Case cases[] = { { "50", 80 }, { "120", 120 }, { "-1e20", 80 }, { "-5e9", 80 } };

    for (const auto& c : cases)
    {
        TaskFixture f;
        // The height is spliced in without quotes, so the JSON parser sees a number and not a
        // string.
        auto& input = f.make<TextInput> (R"({"Type": "TextInput", "ID": "t", "Multiline": true, "Height": )" + juce::String (c.height) + "}");

        EXPECT_TRUE (input.editor().isMultiLine());
        EXPECT_EQ (input.getProperties()["inline-style"].toString(), "height:" + juce::String (c.expected) + "px;");
        EXPECT_TRUE (input.editor().getProperties()["inline-style"].toString().contains ("vertical-align:top;height:100%;"));
    }
}

TEST (TextInput, WritesEveryKeystrokeButCallsBackOnlyAfterAPause)
{
    struct Case { bool callOnTyping; int calls; };
    const Case cases[] = { { true, 1 }, { false, 0 } };

    for (const auto& c : cases)
    {
        TaskFixture f;
        int calls = 0;
        f.state->bindCallback ("typed", [&] (const juce::var::NativeFunctionArgs&) { ++calls; return juce::var(); });

        auto& input = f.make<TextInput> (juce::String (R"({"Type": "TextInput", "ID": "t", "Code": "{BIND::typed}", "CallOnTyping": )")
                                         + (c.callOnTyping ? "true" : "false") + "}");
        runMessages();

        for (auto* ch : { "a", "b", "c" })
        {
            input.editor().insertTextAtCaret (ch);
            // This wait must stay shorter than typingPauseMs, or the callback could fire between
            // two keystrokes and break the expectation of zero calls.
            runMessages (20);
            EXPECT_EQ (f.global ("t").toString(), input.editor().getText());
            EXPECT_EQ (calls, 0);
        }

        // The 200 ms are a margin for the pause to run out. Three keystrokes then give one call in
        // total; with CallOnTyping off there is none, yet the state still holds "abc".
        runMessages (TextEditorWithAutocompleteComponent::typingPauseMs + 200);
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (f.global ("t").toString(), "abc");
        // The callback refers to the local counter, which is destroyed before the fixture because
        // it was declared after it. Binding an empty function lets go of that reference first.
        f.state->bindCallback ("typed", {});
    }
}

TEST (TextInput, ARequiredEmptyInputNamesItsLabel)
{
    TaskFixture f;
    auto& input = f.make<TextInput> (R"({"Type": "TextInput", "ID": "n", "Text": "Name", "Required": true})");
    // The message starts with the label's text, here "Name", and the dialog remembers the element
    // that failed.
    EXPECT_EQ (input.check (f.state->getGlobalState()).getErrorMessage(), "Name must not be empty");
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), &input);

    input.editor().setText ("Joe", false);
    EXPECT_TRUE (input.check (f.state->getGlobalState()).wasOk());
}

TEST (TextInput, ReadsItsSuggestions)
{
    TaskFixture f;
    auto& fixed = f.make<TextInput> (R"({"Type": "TextInput", "ID": "a", "Items": " one \n\ntwo"})");
    // One suggestion per line: surrounding spaces are trimmed and the blank line is dropped.
    EXPECT_EQ (fixed.getSuggestions(), juce::StringArray ({ "one", "two" }));
    EXPECT_FALSE (fixed.isDynamic());

    auto& dynamic = f.make<TextInput> (R"({"Type": "TextInput", "ID": "b", "Items": "{DYNAMIC}"})");
    EXPECT_TRUE (dynamic.isDynamic());
}

TEST (CodeEditor, StoresItsTextAndKeepsThePage)
{
    TaskFixture f (R"({"code": "x = 1;"})");
    auto& editor = f.make<CodeEditor> (R"({"Type": "CodeEditor", "ID": "code", "Syntax": "js"})");
    EXPECT_EQ (editor.getEditor().document.getAllContent(), "x = 1;");

    editor.getEditor().document.replaceAllContent ("y = 2;");
    // The check reports a failure and still writes the text to the state, so a failed result here
    // does not mean an unchanged state.
    EXPECT_EQ (editor.check (f.state->getGlobalState()).getErrorMessage(), "not implemented");
    EXPECT_EQ (f.global ("code").toString(), "y = 2;");
}

TEST (TextInput, PaintsItsLabelAndText)
{
    TaskFixture f (R"({"n": "Some text"})");
    auto& input = f.make<TextInput> (R"({"Type": "TextInput", "ID": "n", "Text": "Name"})");
    f.dialog.loadStyleFromPositionInfo();
    input.setBounds (0, 0, 400, 40);
    // setBounds calls resized() only when the size changes; the explicit call lays the children
    // out with the loaded style in either case.
    input.resized();

    EXPECT_GT (input.editor().getWidth(), 0);
    EXPECT_GE (input.editor().getX(), input.getLabelDisplay()->getRight());

    // The image starts out fully transparent, so any alpha at the editor's centre must come from
    // painting.
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    juce::Graphics g (image);
    input.paintEntireComponent (g, false);

    const auto editorCentre = input.editor().getBounds().getCentre();
    EXPECT_GT (image.getPixelAt (editorCentre.x, editorCentre.y).getAlpha(), 0);
}

} // namespace orvo::multipage::factory
