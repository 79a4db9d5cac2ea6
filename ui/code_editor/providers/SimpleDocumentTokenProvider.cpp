#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"

namespace mcl
{

SimpleDocumentTokenProvider::SimpleDocumentTokenProvider (juce::CodeDocument& d)
    : CoallescatedCodeDocumentListener (d), snapshot (d.getAllContent())
{
}

SimpleDocumentTokenProvider::~SimpleDocumentTokenProvider()
{
    stopTimer();
}

void SimpleDocumentTokenProvider::addDocumentTokens (TokenCollection::List& tokens, const juce::CodeDocument& doc)
{
    juce::CodeDocument::Iterator it (doc);
    juce::String word;
    juce::StringArray taken;

    while (! it.isEOF())
    {
        auto c = it.nextChar();

        if (c == 0)
            break;

        const bool continues = juce::CharacterFunctions::isLetter (c) || c == '_'
                            || (word.isNotEmpty() && juce::CharacterFunctions::isLetterOrDigit (c));

        if (continues)
        {
            word += juce::String::charToString (c);
            continue;
        }

        auto length = word.length();

        if (length >= 3 && length <= 59 && ! taken.contains (word))
        {
            taken.add (word);
            auto* t = new TokenCollection::Token (word);
            t->priority = -100;
            t->colour = juce::Colour (0xFF808080);
            t->description = "local token, first occurrence at `Line " + juce::String (it.getLine() + 1) + "`";
            tokens.add (t);
        }

        word = {};
    }
}

void SimpleDocumentTokenProvider::addTokens (TokenCollection::List& tokens)
{
    juce::String text;

    {
        const juce::ScopedLock sl (snapshotLock);
        text = snapshot;
    }

    juce::CodeDocument copy;
    copy.replaceAllContent (text);
    addDocumentTokens (tokens, copy);
}

void SimpleDocumentTokenProvider::documentGoes (const juce::CodeDocument& d)
{
    if (&d != &doc)
        return;

    // The collection, and this provider with it, may outlive the document: a rebuild thread
    // holds it until its rebuild ends. The snapshot keeps the words it had.
    stopTimer();
    detachFromDocument();
}

void SimpleDocumentTokenProvider::codeChanged (bool, int, int)
{
    startTimer (5000);
}

void SimpleDocumentTokenProvider::timerCallback()
{
    if (! isAttachedToDocument())
        return;

    {
        const juce::ScopedLock sl (snapshotLock);
        snapshot = doc.getAllContent();
    }

    signalRebuild();
    stopTimer();
}

} // namespace mcl
