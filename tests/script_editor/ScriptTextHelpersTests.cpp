/*
 * Checks the script text helpers at two levels. The first tests hand a plain juce::CodeDocument or
 * a string to the functions that find, copy and measure declarations and leading comments, and
 * compare exact text or offsets. The last test starts from a component instead: the helpers must
 * find the FullEditor near it and work on that editor's document and caret. A search that finds
 * nothing answers with 0, false or an empty string and leaves caret and text alone.
 */
#include "script_editor/ScriptTextHelpers.h"

#include "ui/code_editor/full/FullEditor.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace script_text_helpers_tests
{

TEST (ScriptTextHelpers, DuplicatesAComponentDeclarationUnderANewNameAndPosition)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("// header\nconst var Knob1 = Content.addKnob(\"Knob1\", 10, 20);\nconst var v = Engine.getSampleRate();\n");

    // Only the name, its quoted copy and the two coordinates change (10, 20 becomes 150, 30), with
    // a line break on both sides. The declaration of v has no quoted name and position to replace,
    // so it yields an empty string.
    EXPECT_EQ (ScriptTextHelpers::createDuplicateDeclaration (doc, "Knob1", "Knob2", 150, 30),
               "\nconst var Knob2 = Content.addKnob(\"Knob2\", 150, 30);\n");
    EXPECT_TRUE (ScriptTextHelpers::createDuplicateDeclaration (doc, "v", "w", 1, 2).isEmpty());

    EXPECT_FALSE (ScriptTextHelpers::isDeclaredByFunctionCall (doc, "Knob1"));
    EXPECT_TRUE (ScriptTextHelpers::isDeclaredByFunctionCall (doc, "v"));
}

TEST (ScriptTextHelpers, DeclarationEndIsAfterTheDeclarationLineOrZero)
{
    juce::CodeDocument doc;
    const juce::String first ("reg x = 5;\n");
    doc.replaceAllContent (first + "var y = 2;\n");

    EXPECT_EQ (ScriptTextHelpers::getDeclarationEnd (doc, "x").getPosition(), first.length());
    EXPECT_EQ (ScriptTextHelpers::getDeclarationEnd (doc, "nothing").getPosition(), 0);

    juce::CodeEditorComponent editor (doc, nullptr);
    // Offset 3 is neither the document start nor a declaration end, so a failed search that still
    // moved the caret to 0 would show up here.
    editor.moveCaretTo (juce::CodeDocument::Position (doc, 3), false);
    ScriptTextHelpers::moveCaretToDeclaration (editor, "nothing");
    EXPECT_EQ (editor.getCaretPos().getPosition(), 3);
    ScriptTextHelpers::moveCaretToDeclaration (editor, "y");
    EXPECT_EQ (editor.getCaretPos().getPosition(), doc.getAllContent().length());
}

TEST (ScriptTextHelpers, AVeryLongLineIsSkippedInsteadOfExhaustingTheStack)
{
    juce::CodeDocument doc;
    const auto longLine = "const var image = \"" + juce::String::repeatedString ("A", 200000) + "\";\n";
    doc.replaceAllContent (longLine + "const var Knob1 = Content.addKnob(\"Knob1\", 10, 20);\n");

    // The overlong line counts as not declared, so the three helpers answer as they do for an
    // unknown name.
    EXPECT_EQ (ScriptTextHelpers::getDeclarationEnd (doc, "image").getPosition(), 0);
    EXPECT_FALSE (ScriptTextHelpers::isDeclaredByFunctionCall (doc, "image"));
    EXPECT_TRUE (ScriptTextHelpers::createDuplicateDeclaration (doc, "image", "copy", 1, 2).isEmpty());

    // Declarations on the ordinary lines after it are still found.
    EXPECT_EQ (ScriptTextHelpers::getDeclarationEnd (doc, "Knob1").getPosition(), doc.getAllContent().length());
    EXPECT_EQ (ScriptTextHelpers::createDuplicateDeclaration (doc, "Knob1", "Knob2", 1, 2),
               "\nconst var Knob2 = Content.addKnob(\"Knob2\", 1, 2);\n");
}

TEST (ScriptTextHelpers, LeadingCommentLengthCountsBlanksAndBothCommentKinds)
{
    struct Case { juce::String text; int expected; };
    // In the first case 2 blanks, 7 characters of line comment and the newline make 10, and the
    // block comment adds 11, which gives 21. An unclosed block comment counts as nothing, while a
    // line comment may end with the text.
    const Case cases[] = {
        { "  // line\n/* block */word", 21 },
        { "/* never closed", 0 },
        { "word", 0 },
        { "\t\n// only", 9 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ScriptTextHelpers::getLeadingCommentLength (c.text), c.expected) << c.text;
    }

    // Three bytes for the slashes and blank, two for the umlaut and one for the newline make 6;
    // counting characters would give 5.
    const auto umlaut = juce::String::fromUTF8 ("// \xc3\xa4\nx");
    EXPECT_EQ (ScriptTextHelpers::getLeadingCommentLength (umlaut), 6);   // bytes, not characters
}

TEST (ScriptTextHelpers, AccessFunctionsReachTheFullEditorAboveOrBelow)
{
    juce::CodeDocument code;
    code.replaceAllContent ("var value = 1;");
    mcl::TextDocument doc (code);
    mcl::FullEditor full (doc);
    full.setSize (400, 300);

    juce::Component inside;
    full.addAndMakeVisible (inside);
    juce::Component holder;
    holder.addAndMakeVisible (full);

    // One component lies inside the editor and the other contains it, so the search has to work
    // upwards and downwards. Offset 6 is in the middle of "value", which starts at 4.
    for (auto* c : { &inside, &holder })
    {
        ScriptTextHelpers::moveCaretTo (c, juce::CodeDocument::Position (code, 6));
        EXPECT_EQ (ScriptTextHelpers::getCaretPosition (c).getPosition(), 6);
        EXPECT_EQ (&ScriptTextHelpers::getDocument (c), &code);
        EXPECT_EQ (ScriptTextHelpers::getCurrentToken (c), "value");
    }

    doc.setSelection (0, mcl::Selection (code, 0, 3), false);
    EXPECT_EQ (ScriptTextHelpers::getCurrentSelection (&inside), "var");

    doc.setSelection (0, mcl::Selection (code, 14, 14), false);
    ScriptTextHelpers::insertAtCaret (&inside, "//");
    EXPECT_EQ (code.getAllContent(), "var value = 1;//");

    // With no editor around, the document getter still has to return a reference, so it falls back
    // to the same empty document that nullptr gets. Inserting and moving the caret do nothing.
    juce::Component alone;
    EXPECT_TRUE (ScriptTextHelpers::getCurrentToken (&alone).isEmpty());
    EXPECT_TRUE (ScriptTextHelpers::getCurrentSelection (&alone).isEmpty());
    EXPECT_EQ (&ScriptTextHelpers::getDocument (&alone), &ScriptTextHelpers::getDocument (nullptr));
    EXPECT_TRUE (ScriptTextHelpers::getDocument (&alone).getAllContent().isEmpty());
    ScriptTextHelpers::insertAtCaret (&alone, "x");
    ScriptTextHelpers::moveCaretTo (&alone, juce::CodeDocument::Position (code, 2));
    EXPECT_EQ (code.getAllContent(), "var value = 1;//");
}

} // namespace script_text_helpers_tests
} // namespace orvo
