#include "ui/controls/panels/ImageComponentWithMouseCallback.h"

#include "ui/css/StyleSheetLookAndFeel.h"
#include <cmath>

namespace orvo
{

void ImageComponentWithMouseCallback::setImage (const juce::Image& newImage)
{
    if (newImage != image)
    {
        image = newImage;
        repaint();
    }
}

void ImageComponentWithMouseCallback::setAlpha (float newAlpha)
{
    // A script can hand over NaN, which no clamp turns into an opacity: the last value stays.
    if (std::isnan (newAlpha))
        return;

    if (newAlpha != alpha)
    {
        alpha = newAlpha;
        repaint();
    }
}

void ImageComponentWithMouseCallback::setOffset (int newOffset)
{
    if (newOffset != offset)
    {
        offset = newOffset;
        repaint();
    }
}

void ImageComponentWithMouseCallback::setScale (double newScale)
{
    if (newScale != scale)
    {
        scale = juce::jmax (newScale, 0.1);
        repaint();
    }
}

namespace
{
    /** The largest coordinate JUCE's image drawing takes. */
    constexpr juce::int64 maxSourceCoordinate = 0x3fffffff;
}

void ImageComponentWithMouseCallback::paint (juce::Graphics& g)
{
    if (! image.isValid() || getWidth() <= 0)
        return;

    if (auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&getLookAndFeel()))
        if (css->drawImageFromSheet (g, this, image))
            return;

    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));

    // The region follows the component's aspect ratio, so a filmstrip shows one frame.
    const auto sourceHeight = juce::jmin ((juce::int64) image.getWidth() * getHeight() / getWidth(), maxSourceCoordinate);

    // A region wholly above or below the image shows nothing. Skipping it keeps a script's
    // extreme offset out of the renderer's int arithmetic: an offset near the int limit
    // overflowed there and the fill read rows far past the pixels.
    if (offset >= image.getHeight() || (juce::int64) offset + sourceHeight <= 0)
        return;

    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, offset, image.getWidth(), (int) sourceHeight);
}

} // namespace orvo
