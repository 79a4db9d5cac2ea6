#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** Stateless helpers on script text beside the script code editor: finding a variable's
    declaration, telling whether it is made by a call, writing a copy of a component
    declaration under a new name and position, measuring the blanks and comments a text starts
    with, and reaching the caret, token, selection and document of the nearest mcl::FullEditor
    from a component inside it or holding it. Message thread.
*/
struct ScriptTextHelpers
{
    /** The declaration helpers look at one line at a time and skip lines longer than this (in
        UTF-8 bytes), so
        that a long line cannot exhaust the stack of the expression matcher. A declaration on a
        longer line counts as not found.
    */
    static constexpr int maxDeclarationLineLength = 8192;

    //==============================================================================
    /** Just after the first declaration of the variable ("const var x = ...;" and the like),
        or position 0 when there is none.
    */
    static juce::CodeDocument::Position getDeclarationEnd (juce::CodeDocument& document, const juce::String& variableName);

    /** Moves the caret to the end of the variable's declaration when there is one. */
    static void moveCaretToDeclaration (juce::CodeEditorComponent& editor, const juce::String& variableName);

    /** Whether the variable is declared as the result of a call other than a "Content.add..." one. */
    static bool isDeclaredByFunctionCall (juce::CodeDocument& document, const juce::String& variableName);

    /** A declaration like the variable's, for a component made by a call with its name and
        position, under a new name at a new position; empty when the declaration is not of
        that form.
    */
    static juce::String createDuplicateDeclaration (juce::CodeDocument& document, const juce::String& variableName,
                                                    const juce::String& newName, int x, int y);

    /** The UTF-8 byte length of the blanks, line comments and block comments at the start of
        the text; 0 when a block comment there is not closed.
    */
    static int getLeadingCommentLength (const juce::String& text);

    //==============================================================================
    /** The caret (head of the first selection) of the nearest full editor. */
    static juce::CodeDocument::Position getCaretPosition (juce::Component* c);

    /** The full editor's document, or one shared empty document without an editor. */
    static juce::CodeDocument& getDocument (juce::Component* c);

    /** The identifier around the full editor's caret; empty without an editor. */
    static juce::String getCurrentToken (juce::Component* c);

    /** The text of the full editor's first selection; empty without an editor. */
    static juce::String getCurrentSelection (juce::Component* c);

    /** Types the text at the full editor's caret; nothing without an editor. */
    static void insertAtCaret (juce::Component* c, const juce::String& text);

    /** Puts the full editor's caret at the position, undoably; nothing without an editor. */
    static void moveCaretTo (juce::Component* c, juce::CodeDocument::Position position);
};

} // namespace orvo
