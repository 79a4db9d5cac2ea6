#pragma once

#include "tools/docs/MarkdownParser.h"

namespace orvo
{

/** A small "?" button that a host places next to a component to show a markdown help text.

    It keeps the help text's parser and the style it is drawn with. The call-out that shows the
    text and the attachment that makes the button follow its component are not built yet.
*/
class MarkdownHelpButton  : public juce::ShapeButton
{
public:
    static constexpr int buttonSize = 16;

    MarkdownHelpButton();
    ~MarkdownHelpButton() override;

    /** Creates the parser when there is none, gives it the text, the placeholder image
        provider bound to it and a copy of the style, and parses.
    */
    void setHelpText (const juce::String& markdownText);

    /** Hands the provider to the parser; without a parser the provider is deleted. */
    void addImageProvider (MarkdownParser::ImageProvider* provider);

    /** Copies the style; an existing parser gets it too and parses again. */
    void setStyleData (const MarkdownStyleData& newStyleData);
    const MarkdownStyleData& getStyleData() const noexcept  { return styleData; }

    void setPopupWidth (int newPopupWidth) noexcept         { popupWidth = newPopupWidth; }
    int getPopupWidth() const noexcept                      { return popupWidth; }
    void setFontSize (float newFontSize) noexcept           { fontSize = newFontSize; }

    /** The parser of the help text; null until a text is set. */
    MarkdownParser* getParser() const noexcept              { return parser.get(); }

private:
    static MarkdownStyleData createDefaultStyle();

    MarkdownStyleData styleData { createDefaultStyle() };
    float fontSize = 17.0f;
    std::unique_ptr<MarkdownParser> parser;
    int popupWidth = 400;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownHelpButton)
};

} // namespace orvo
