/*
 * Turns the insert and delete callbacks of a juce::CodeDocument into linesChanged with a range of
 * lines, followed by codeChanged with a range of characters. The line count of the previous
 * callback is kept, as its difference to the current one tells how many lines came or went.
 */
#include "tools/code_editor/document/CoallescatedCodeDocumentListener.h"

namespace mcl
{

CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener (juce::CodeDocument& d)
    : doc (d), lastNumLines (d.getNumLines())
{
    doc.addListener (this);
}

CoallescatedCodeDocumentListener::~CoallescatedCodeDocumentListener()
{
    doc.removeListener (this);
}

// Puts this listener at the end of the document's listener list, which changes its turn relative
// to the others.
void CoallescatedCodeDocumentListener::reRegister()
{
    doc.removeListener (this);
    doc.addListener (this);
}

void CoallescatedCodeDocumentListener::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    const auto numLines = doc.getNumLines();
    // An empty document has no lines, so its first insertion adds one line more than it breaks.
    const auto added = juce::jmax (0, numLines - lastNumLines - (lastNumLines == 0 ? 1 : 0));
    lastNumLines = numLines;

    const auto startLine = juce::CodeDocument::Position (doc, insertIndex).getLineNumber();
    linesChanged ({ startLine, startLine + added + 1 }, true);
    codeChanged (true, insertIndex, insertIndex + newText.length());
}

void CoallescatedCodeDocumentListener::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    const auto numLines = doc.getNumLines();
    const auto removed = juce::jmax (0, lastNumLines - numLines);
    lastNumLines = numLines;

    const auto startLine = juce::CodeDocument::Position (doc, startIndex).getLineNumber();
    linesChanged ({ startLine, startLine + removed }, false);
    codeChanged (false, startIndex, endIndex);
}

} // namespace mcl
