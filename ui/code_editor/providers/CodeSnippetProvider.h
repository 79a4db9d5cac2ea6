/*
 * Holds the language, the file list and the error callback of a snippet source; the files are read
 * when addTokens runs, not at construction. Its tokens answer the insert queries from values
 * worked out in their constructor and ignore the text passed in.
 */
#pragma once

#include "ui/code_editor/TokenCollection.h"

#include <functional>

namespace mcl
{

/** Reads code snippets from JSON token files; "$" pairs in a snippet's code mark its argument
    places.
*/
class CodeSnippetProvider  : public TokenCollection::Provider
{
public:
    class CodeSnippetToken  : public TokenCollection::Token
    {
    public:
        explicit CodeSnippetToken (const juce::var& entry);

        juce::Array<juce::Range<int>> getSelectionRangeAfterInsert (const juce::String&) const override { return selectionRanges; }
        juce::String getCodeToInsert (const juce::String&) const override { return snippetCode; }

        // Offsets into snippetCode, not into rawCode, which still contains the dollar signs.
        juce::Array<juce::Range<int>> selectionRanges;
        juce::String rawCode;
        juce::String snippetCode;
    };

    CodeSnippetProvider (const juce::Identifier& language, const juce::Array<juce::File>& files,
                         std::function<void (const juce::String&)> onError = {})
        : errorFunction (std::move (onError)), languageId (language), tokenFiles (files) {}

    void addTokens (TokenCollection::List& tokens) override;

    // May be empty; addTokens tests it before each call.
    std::function<void (const juce::String&)> errorFunction;
    juce::Identifier languageId;
    juce::Array<juce::File> tokenFiles;
};

} // namespace mcl
