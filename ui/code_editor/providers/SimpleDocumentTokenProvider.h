#pragma once

#include "ui/code_editor/TokenCollection.h"
#include "ui/code_editor/document/CoallescatedCodeDocumentListener.h"

namespace mcl
{

/** Offers the words that already stand in the document being edited, as grey tokens of
    priority -100. It asks its collection to rebuild 5000 ms after the last edit.
*/
class SimpleDocumentTokenProvider  : public TokenCollection::Provider,
                                     public CoallescatedCodeDocumentListener,
                                     public juce::Timer
{
public:
    explicit SimpleDocumentTokenProvider (juce::CodeDocument& d);
    ~SimpleDocumentTokenProvider() override;

    /** Appends the words of 3 to 59 characters, each once, with the line of its first use. */
    static void addDocumentTokens (TokenCollection::List& tokens, const juce::CodeDocument& doc);

    static constexpr int maxTokenLength = 59;

    void addTokens (TokenCollection::List& tokens) override;
    void documentGoes (const juce::CodeDocument& d) override;
    void codeChanged (bool wasInserted, int startIndex, int endIndex) override;
    void timerCallback() override;

private:
    // The rebuild thread scans a copy of the text taken on the message thread, never the live
    // document that the editor changes meanwhile.
    juce::CriticalSection snapshotLock;
    juce::String snapshot;
};
} // namespace mcl
