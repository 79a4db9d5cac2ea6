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

void ImageComponentWithMouseCallback::paint (juce::Graphics& g)
{
    if (! image.isValid() || getWidth() <= 0)
        return;

    if (auto* css = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&getLookAndFeel()))
        if (css->drawImageFromSheet (g, this, image))
            return;

    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));

    // The region follows the component's aspect ratio, so a filmstrip shows one frame.
    const auto sourceHeight = (int) ((juce::int64) image.getWidth() * getHeight() / getWidth());
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, offset, image.getWidth(), sourceHeight);
}

} // namespace orvo
