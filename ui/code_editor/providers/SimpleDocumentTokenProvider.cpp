#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"

#include <unordered_set>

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
    int wordLength = 0;
    std::unordered_set<juce::String> taken;

    while (! it.isEOF())
    {
        auto c = it.nextChar();

        if (c == 0)
            break;

        const bool continues = juce::CharacterFunctions::isLetter (c) || c == '_'
                            || (wordLength > 0 && juce::CharacterFunctions::isLetterOrDigit (c));

        if (continues)
        {
            // Words longer than any token are only counted: a long run of letters would
            // otherwise be copied once per character.
            if (++wordLength <= maxTokenLength)
                word += juce::String::charToString (c);

            continue;
        }

        if (wordLength >= 3 && wordLength <= maxTokenLength && taken.insert (word).second)
        {
            auto* t = new TokenCollection::Token (word);
            t->priority = -100;
            t->colour = juce::Colour (0xFF808080);
            t->description = "local token, first occurrence at `Line " + juce::String (it.getLine() + 1) + "`";
            tokens.add (t);
        }

        word = {};
        wordLength = 0;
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
