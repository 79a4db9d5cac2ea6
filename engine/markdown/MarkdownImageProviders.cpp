/*
 * Turns image links into pictures that fit an available width: a drawn placeholder, a picture file
 * below the documentation root, or a web picture kept in a cache folder. Bitmaps from disk and
 * from the web both end in resizeImageToFit, while SVG files go through createImageFromSvg. A null
 * image is the common answer for a link that a provider cannot serve. The web provider looks in
 * its cache folder first, and its getImage blocks the caller while it downloads.
 */
#include "engine/markdown/MarkdownImageProviders.h"

#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/graphics/SvgReader.h"
#include "engine/foundation/helpers/RegularFile.h"
#include "engine/markdown/DocumentationNetwork.h"

#include <cmath>

namespace orvo
{

namespace
{
    constexpr int placeholderHeight = 40;
    // In pixels. Bounds both sides of a scaled bitmap, but only the width of a drawing, whose
    // height follows its outline.
    constexpr int minimumImageSize = 10;
    constexpr int downloadTimeoutMs = 5000;
}

juce::Image MarkdownParser::ImageProvider::getImage (const MarkdownLink&, float width)
{
    if (width == 0.0f)
        return {};

    const int w = (int) width;

    // A width such as 0.5 passes the test above but is cut to 0 by the cast; negative widths end
    // here too.
    if (w <= 0)
        return {};

    juce::Image img (juce::Image::ARGB, w, placeholderHeight, true);
    juce::Graphics g (img);
    const juce::Rectangle<float> area (0.0f, 0.0f, width, (float) placeholderHeight);

    g.fillAll (juce::Colour (0xff808080));
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (area, 1.0f);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("Empty", area, juce::Justification::centred, true);
    return img;
}

void MarkdownParser::ImageProvider::updateWidthFromURL (const MarkdownLink& link, float& width)
{
    const auto extra = link.getExtraData();

    if (extra.isEmpty())
        return;

    const auto s = MarkdownLink::getSizeFromExtraData (extra);
    // A positive size is in pixels, a negative one a share of the width. With 600 offered, "200px"
    // gives 200, "50%" arrives as -0.5 and gives 300, and "150%" gives 900, which jmin brings back
    // to 600.
    const auto candidate = s > 0.0f ? s : width * -s;
    width = juce::jmin (width, candidate);
}

juce::Image MarkdownParser::ImageProvider::resizeImageToFit (const juce::Image& image, float width)
{
    if (width == 0.0f)
        return {};

    const int requested = (int) width;

    // An image that is not valid, or is narrower than the width, comes back as it is, so callers
    // need not check what they loaded.
    if (image.isValid() && image.getWidth() >= requested)
    {
        // A 1200 x 600 image at width 300 has a ratio of 4 and becomes 300 x 150. For a very flat
        // one the lower bound wins over the proportion: 1000 x 20 at width 100 gives a height of
        // 2, raised to 10.
        const auto ratio = (float) image.getWidth() / width;
        const int newHeight = (int) ((float) image.getHeight() / ratio);

        return image.rescaled (juce::jmax (minimumImageSize, requested),
                               juce::jmax (minimumImageSize, newHeight),
                               juce::Graphics::mediumResamplingQuality);
    }

    return image;
}

//==============================================================================
juce::Image MarkdownParser::FileBasedImageProvider::createImageFromSvg (juce::Drawable* drawable, float width)
{
    if (drawable == nullptr)
        return {};

    const auto w = juce::jmax (width, (float) minimumImageSize);
    const auto bounds = drawable->getOutlineAsPath().getBounds();

    // Keeps the division below from a zero width, as an empty outline has.
    if (bounds.getWidth() <= 0.0f)
        return {};

    const auto h = bounds.getHeight() / bounds.getWidth() * w;

    // Must come before the casts to int, which are undefined for values that do not fit, and
    // before the image allocates its pixels.
    if (! std::isfinite (h) || w > (float) maximumImageSide || h > (float) maximumImageSide)
        return {};

    // A flat outline can end below one pixel: 1000 x 1 at width 300 asks for a height of 0.3,
    // which the cast turns into 0.
    if ((int) w <= 0 || (int) h <= 0)
        return {};

    juce::Image img (juce::Image::ARGB, (int) w, (int) h, true);
    juce::Graphics g (img);
    drawable->drawWithin (g, { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::centred, 1.0f);
    return img;
}

juce::Image MarkdownParser::FileBasedImageProvider::getImage (const MarkdownLink& link, float width)
{
    updateWidthFromURL (link, width);

    // Web and icon links are turned away here, because this overload of fileExists answers false
    // for both.
    if (! link.fileExists (root))
        return {};

    const auto f = link.toFile (MarkdownLink::ImageFile, root);

    if (link.getType() == MarkdownLink::SVGImage)
    {
        // Through the shared SVG reader: JUCE's own parser recurses into nested and referenced
        // elements (a <use> naming itself overflows the stack) and expands entities.
        juce::MemoryBlock data;

        if (! RegularFile::loadData (f, data))
            return {};

        const auto drawable = SvgReader::parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
        return createImageFromSvg (drawable.get(), width);
    }

    return resizeImageToFit (ImageLoading::loadFrom (f), width);
}

//==============================================================================
MarkdownParser::URLImageProvider::URLImageProvider (const juce::File& cacheFolder, MarkdownParser* parser)
    : ImageProvider (parser),
      imageDirectory (cacheFolder)
{
    if (! imageDirectory.isDirectory())
        imageDirectory.createDirectory();
}

juce::Image MarkdownParser::URLImageProvider::getImage (const MarkdownLink& link, float width)
{
    if (link.getType() != MarkdownLink::WebContent)
        return {};

    const juce::URL address (link.toString (MarkdownLink::Format::UrlWithAnchor));
    // The name in the cache is the path of the address, so a picture at pics/a.png is kept as
    // pics/a.png below the folder.
    const auto cacheFile = imageDirectory.getChildFile (link.toString (MarkdownLink::Format::SubPath));

    // The path comes from a page's link: it must stay inside the cache folder.
    if (cacheFile == imageDirectory || ! MarkdownLink::isInside (cacheFile, imageDirectory))
        return {};

    if (cacheFile.existsAsFile())
        return resizeImageToFit (ImageLoading::loadFrom (cacheFile), width);

    // Also makes missing parent folders, such as pics for pics/a.png, so that the download has a
    // place to write to.
    cacheFile.create();

    if (! DocumentationNetwork::getInstance().downloadToFile (address, cacheFile, {}, downloadTimeoutMs))
    {
        // An empty or partial file would stand for the picture from now on: a later call
        // downloads it again instead.
        cacheFile.deleteFile();
        return {};
    }

    return resizeImageToFit (ImageLoading::loadFrom (cacheFile), width);
}

} // namespace orvo
