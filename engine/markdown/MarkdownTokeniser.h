#pragma once

#include "engine/markdown/MarkdownParser.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** Colours markdown source for text editors: headlines, bold runs, code spans, comments, the
    header block, links and images, and table lines. Stateless; it knows the parser's
    vocabulary, not the parser.
*/
class MarkdownParser::Tokeniser  : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        normal = 0,
        headline,
        highlighted,
        fixed,
        comment,
        metadata,
        link,
        table
    };

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

/** Colours the code of snippet blocks: from a "{" to the end of its line is content. */
class MarkdownParser::SnippetTokeniser  : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        normal = 0,
        content
    };

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
};

} // namespace orvo
