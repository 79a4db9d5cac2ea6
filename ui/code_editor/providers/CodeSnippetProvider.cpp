/*
 * Builds snippet tokens for one language from JSON files. addTokens reads the files anew on each
 * call, skips entries meant for another language and makes tokens of the rest, while the token's
 * constructor splits the code to insert from the places to select in it. Problems are reported
 * through errorFunction when one is set.
 */
#include "ui/code_editor/providers/CodeSnippetProvider.h"
#include "engine/foundation/helpers/JsonReader.h"

namespace mcl
{

CodeSnippetProvider::CodeSnippetToken::CodeSnippetToken (const juce::var& entry)
    : TokenCollection::Token (entry["name"].toString())
{
    priority = (int) entry["priority"];
    description = entry["description"].toString();
    rawCode = entry["code"].toString();
    colour = juce::Colour (0xFFFFFF00);

    // Marks count characters of snippetCode, where the dollar signs are already gone, so they fit
    // the inserted text. "foo($a$, $b$)" becomes "foo(a, b)" with marks 4, 5, 7 and 8, which give
    // the ranges 4 to 5 and 7 to 8.
    juce::Array<int> marks;

    for (auto p = rawCode.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c == '$')
            marks.add (snippetCode.length());
        else
            snippetCode += juce::String::charToString (c);
    }

    for (int i = 0; i < marks.size(); i += 2)
    {
        auto a = marks[i];
        // A last mark without a partner gives an empty range at its own position.
        auto b = i + 1 < marks.size() ? marks[i + 1] : a;
        selectionRanges.add ({ a, juce::jmax (a, b) });
    }
}

void CodeSnippetProvider::addTokens (TokenCollection::List& tokens)
{
    auto files = tokenFiles;

    for (auto& f : files)
    {
        juce::var parsed;
        auto result = orvo::JsonReader::parse (f.loadFileAsString(), parsed);

        if (result.failed())
        {
            if (errorFunction)
                errorFunction ("Error parsing JSON file " + f.getFileName() + ": " + result.getErrorMessage());

            return;
        }

        if (auto* list = parsed.getArray())
        {
            for (auto& entry : *list)
            {
                auto language = entry["language"].toString();

                // An entry without a language suits every language. The emptiness test comes first
                // because juce::Identifier asserts on an empty string.
                if (language.isNotEmpty() && juce::Identifier (language) != languageId)
                    continue;

                auto* t = new CodeSnippetToken (entry);

                // These checks only report; the token is added either way.
                if (errorFunction)
                {
                    if (t->text.isEmpty())
                        errorFunction ("Missing name for token " + juce::JSON::toString (entry, false, 15));

                    if (t->snippetCode.isEmpty())
                        errorFunction ("Empty content for token " + juce::JSON::toString (entry, false, 15));
                }

                tokens.add (t);
            }
        }
    }
}

} // namespace mcl
