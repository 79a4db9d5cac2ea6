#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

/** The base of the code editor's code-document listeners.

    It registers itself with the code document for its lifetime and turns the insertion and
    deletion callbacks into codeChanged(). Before each of them it calls linesChanged() with the
    range of lines the change touches: JUCE's listener has no such callback, so the range is
    worked out here from the line count before and after the change, which also holds for
    '\r'-only and "\r\n" line ends.
*/
class CoallescatedCodeDocumentListener  : public juce::CodeDocument::Listener
{
public:
    explicit CoallescatedCodeDocumentListener (juce::CodeDocument& d);
    ~CoallescatedCodeDocumentListener() override;

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    /** The lines a change touches; called before the insertion or deletion callback. */
    virtual void linesChanged (juce::Range<int> lineRange, bool wasInserted) { juce::ignoreUnused (lineRange, wasInserted); }

    virtual void codeChanged (bool wasInserted, int startIndex, int endIndex) { juce::ignoreUnused (wasInserted, startIndex, endIndex); }

    /** Re-registers with the code document, so that this listener is told before the ones that
        registered earlier (JUCE calls the most recently added listener first).
    */
    void reRegister();

    /** Stops listening before the document goes, for a listener that may outlive it (a token
        provider that a rebuild thread still holds). Message thread.
    */
    void detachFromDocument();

    bool isAttachedToDocument() const noexcept { return attached; }

    /** JUCE does not tell how many listeners a code document has; the editor's listeners count
        themselves here, which is what the editor's inactivity rule asks about.
    */
    static int getNumListeners (const juce::CodeDocument& d);
    static void countListener (const juce::CodeDocument& d, int delta);

protected:
    juce::CodeDocument& doc;

private:
    int lastNumLines = 0;
    bool attached = true;
};

} // namespace mcl
