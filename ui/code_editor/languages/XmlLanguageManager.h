#pragma once

#include "ui/code_editor/editor/LanguageManager.h"

namespace mcl
{

/** XML documents: JUCE's XML tokeniser, fold ranges from matching tags, element titles. */
class XmlLanguageManager  : public LanguageManager
{
public:
    juce::CodeTokeniser* createTokeniser() override { return new juce::XmlTokeniser(); }
    FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override;
    juce::Identifier getLanguageId() const override { return "XML"; }

    /** "<tag (id)>" from the first of the attributes FileName, ID, id, name, file. */
    void formatRangeTitle (juce::String& rangeText) override;
    void addTokenProviders (TokenCollection*) override {}
    void setupEditor (TextEditor* editor) override;
};

} // namespace mcl
