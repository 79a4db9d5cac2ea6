#pragma once

#include "ui/code_editor/editor/LanguageManager.h"

namespace mcl
{

/** Markdown documents: fold ranges from headings (levels 1 to 3) and fenced blocks, heading
    titles, no autocomplete.
*/
class MarkdownLanguageManager  : public LanguageManager
{
public:
    juce::CodeTokeniser* createTokeniser() override;
    FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override;
    juce::Identifier getLanguageId() const override { return "Markdown"; }
    void formatRangeTitle (juce::String& rangeText) override { rangeText = rangeText.trimCharactersAtStart ("#").trim(); }
    void addTokenProviders (TokenCollection*) override {}
    void setupEditor (TextEditor* editor) override;
};

} // namespace mcl
