#pragma once

#include "ui/code_editor/editor/LanguageManager.h"

namespace mcl
{

/** Faust sources: C-like colouring, brace folding, and completions from Faust's libraries and
    the words of the document. Its token collection is its own, named after the language.
*/
class FaustLanguageManager  : public LanguageManager
{
public:
    juce::CodeTokeniser* createTokeniser() override { return new juce::CPlusPlusCodeTokeniser(); }
    juce::Identifier getLanguageId() const override { return "Faust"; }
    void formatRangeTitle (juce::String& rangeText) override { rangeText = rangeText.trim(); }

    /** The library tokens, then the words of the editor's document. */
    void addTokenProviders (TokenCollection* tokenCollection) override;

    /** Prefixed queries and a fresh token collection with this manager's providers. */
    void setupEditor (TextEditor* editor) override;

    TextEditor* getEditor() const noexcept { return editor; }

private:
    TextEditor* editor = nullptr;
};

} // namespace mcl
