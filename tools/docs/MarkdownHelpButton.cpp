/*
 * Sets up the small help button and manages the parser behind it. The parser is created by the
 * first setHelpText and reused afterwards, so an image provider can be handed over only once a
 * text has been set. The style lives in the button and is passed on to the parser, which lets it
 * be set before or after the text.
 */
#include "tools/docs/MarkdownHelpButton.h"

#include "tools/docs/MarkdownImageProviders.h"

namespace orvo
{

namespace
{
    constexpr float helpFontSize = 15.0f;

    /** A circle with a question mark. */
    juce::Path createHelpIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 16.0f, 16.0f);
        p.setUsingNonZeroWinding (false);

        juce::Path mark;
        mark.startNewSubPath (5.5f, 6.0f);
        mark.cubicTo (5.5f, 3.5f, 10.5f, 3.5f, 10.5f, 6.0f);
        mark.cubicTo (10.5f, 8.0f, 8.0f, 8.0f, 8.0f, 10.0f);
        juce::PathStrokeType (1.6f).createStrokedPath (p, mark);

        p.addEllipse (7.0f, 11.5f, 2.0f, 2.0f);
        return p;
    }
}

// Help texts start at size 15 instead of the usual 18. This runs while the button's members are
// being initialised, so it is static and uses none of them.
MarkdownStyleData MarkdownHelpButton::createDefaultStyle()
{
    MarkdownStyleData s;
    s.fontSize = helpFontSize;
    return s;
}

MarkdownHelpButton::MarkdownHelpButton()
    : juce::ShapeButton ("?", juce::Colours::white.withAlpha (0.7f), juce::Colours::white, juce::Colours::white)
{
    setWantsKeyboardFocus (false);
    setShape (createHelpIcon(), false, true, true);
    setSize (buttonSize, buttonSize);
}

MarkdownHelpButton::~MarkdownHelpButton() = default;

void MarkdownHelpButton::setHelpText (const juce::String& markdownText)
{
    // An existing parser is kept, and with it the link resolvers and image providers added for
    // earlier texts.
    if (parser == nullptr)
        parser = std::make_unique<MarkdownParser> (juce::String());

    parser->setNewText (markdownText);
    parser->setImageProvider (new MarkdownParser::ImageProvider (parser.get()));
    parser->setStyleData (styleData);
    parser->parse();
}

void MarkdownHelpButton::addImageProvider (MarkdownParser::ImageProvider* provider)
{
    // Owned from the start, so the provider is freed on return unless release() hands it to the
    // parser.
    std::unique_ptr<MarkdownParser::ImageProvider> owned (provider);

    if (parser != nullptr)
        parser->setImageProvider (owned.release());
}

void MarkdownHelpButton::setStyleData (const MarkdownStyleData& newStyleData)
{
    styleData = newStyleData;

    if (parser != nullptr)
    {
        parser->setStyleData (styleData);
        // For an empty text the parser's setStyleData only stores the style, so this call is what
        // parses then.
        parser->parse();
    }
}

} // namespace orvo
