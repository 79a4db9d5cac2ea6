#pragma once

#include "engine/markdown/MarkdownParser.h"

namespace orvo
{

/** Supplies the picture behind an image or icon link; this base is the last resort of every
    parser and draws a grey "Empty" placeholder.
*/
class MarkdownParser::ImageProvider
{
public:
    explicit ImageProvider (MarkdownParser* parser) : parent (parser) {}

    /** The longest side of a picture a provider makes. Drawings and assets come from outside:
        one thin enough, scaled to a page's width, would ask for a picture of gigabytes, and
        gives none instead.
    */
    static constexpr int maximumImageSide = 16384;

    virtual int getPriority() const                                  { return 0; }
    virtual ~ImageProvider() = default;

    /** The picture for the available width; a null image when this provider has none. The
        placeholder is 40 pixels high and as wide as the width; a width of 0 gives none.
    */
    virtual juce::Image getImage (const MarkdownLink& link, float width);

    virtual ImageProvider* clone (MarkdownParser* newParser) const   { return new ImageProvider (newParser); }
    virtual juce::Identifier getId() const                           { return "EmptyImageProvider"; }

    /** Narrows the width by the size in the link's extra data: a share for a percentage, the
        number of pixels otherwise, never wider than offered; an unreadable size gives 0.
    */
    static void updateWidthFromURL (const MarkdownLink& link, float& width);

    /** Scales an image down (never up) to the width, at least 10 by 10 pixels; width 0 gives
        a null image.
    */
    static juce::Image resizeImageToFit (const juce::Image& image, float width);

protected:
    MarkdownParser* parent;
};

//==============================================================================
/** Loads pictures from the documentation folder. */
class MarkdownParser::FileBasedImageProvider  : public MarkdownParser::ImageProvider
{
public:
    FileBasedImageProvider (MarkdownParser* parser, const juce::File& rootFolder)
        : ImageProvider (parser), root (rootFolder) {}

    int getPriority() const override                                 { return 1; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override  { return new FileBasedImageProvider (newParser, root); }
    juce::Identifier getId() const override                          { return "FileBasedImageProvider"; }

    /** Draws the drawing at least 10 pixels wide, as high as its outline's proportion asks;
        a null drawing gives a null image.
    */
    static juce::Image createImageFromSvg (juce::Drawable* drawable, float width);

private:
    juce::File root;
};

//==============================================================================
/** Downloads web pictures into a cache folder and reads them from there afterwards. */
class MarkdownParser::URLImageProvider  : public MarkdownParser::ImageProvider
{
public:
    /** Creates the cache folder when it is not one. */
    URLImageProvider (const juce::File& cacheFolder, MarkdownParser* parser);

    int getPriority() const override                                 { return 3; }

    /** Web links only; waits up to 5000 ms for a download. */
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override  { return new URLImageProvider (imageDirectory, newParser); }
    juce::Identifier getId() const override                          { return "URLImageProvider"; }

    juce::File getImageDirectory() const                             { return imageDirectory; }

private:
    juce::File imageDirectory;
};

} // namespace orvo
