/*
 * Turns a document's insert and delete callbacks into line ranges by comparing the line count kept
 * from the last edit with the current one. Construction joins the document and raises its entry in
 * a process-wide, mutex-guarded map of listener counts; detaching, at the latest in the
 * destructor, undoes both once.
 */
#include "ui/code_editor/document/CoallescatedCodeDocumentListener.h"

#include <map>
#include <mutex>

namespace mcl
{

namespace
{
    std::mutex& listenerCountLock()
    {
        static std::mutex m;
        return m;
    }

    std::map<const juce::CodeDocument*, int>& listenerCounts()
    {
        static std::map<const juce::CodeDocument*, int> counts;
        return counts;
    }
}

int CoallescatedCodeDocumentListener::getNumListeners (const juce::CodeDocument& d)
{
    const std::lock_guard<std::mutex> lock (listenerCountLock());
    auto it = listenerCounts().find (&d);
    return it != listenerCounts().end() ? it->second : 0;
}

void CoallescatedCodeDocumentListener::countListener (const juce::CodeDocument& d, int delta)
{
    const std::lock_guard<std::mutex> lock (listenerCountLock());
    auto& c = listenerCounts()[&d];
    c += delta;

    // Erasing at zero keeps no address of a destroyed document, which a later one could reuse.
    if (c <= 0)
        listenerCounts().erase (&d);
}

CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener (juce::CodeDocument& d)
    : doc (d), lastNumLines (d.getNumLines())
{
    doc.addListener (this);
    countListener (doc, 1);
}

CoallescatedCodeDocumentListener::~CoallescatedCodeDocumentListener()
{
    detachFromDocument();
}

void CoallescatedCodeDocumentListener::detachFromDocument()
{
    // The destructor calls this again after an explicit detach, when doc may already be gone and
    // must not be touched.
    if (! attached)
        return;

    attached = false;
    countListener (doc, -1);
    doc.removeListener (this);
}

void CoallescatedCodeDocumentListener::reRegister()
{
    if (! attached)
        return;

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
