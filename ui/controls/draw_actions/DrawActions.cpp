#include "ui/controls/draw_actions/DrawActions.h"

#include "ui/image_effects/BlendModes.h"

#include <cmath>

namespace orvo::DrawActions
{

namespace
{
    thread_local juce::int64 numReplayPixelsInUse = 0;

    void releaseImages (ActionBase& a)
    {
        juce::Image none;
        a.setCachedImage (none, none);
    }
}

//==============================================================================
ReplayImage::ReplayImage (juce::Image::PixelFormat format, int width, int height)
{
    const auto n = (juce::int64) juce::jmax (0, width) * (juce::int64) juce::jmax (0, height);

    if (n <= 0 || width > maxSide || height > maxSide || numReplayPixelsInUse + n > maxPixelsInUse)
        return;

    image = juce::Image (format, width, height, true);
    numPixels = n;
    numReplayPixelsInUse += n;
}

ReplayImage::ReplayImage (const juce::Image& existing)
    : image (existing),
      numPixels ((juce::int64) existing.getWidth() * (juce::int64) existing.getHeight())
{
    numReplayPixelsInUse += numPixels;
}

ReplayImage::~ReplayImage()
{
    numReplayPixelsInUse -= numPixels;
}

float ReplayImage::getMainImageScale (int width, int height, float s) noexcept
{
    const auto w = (double) juce::jmax (1, width);
    const auto h = (double) juce::jmax (1, height);
    const auto scale = juce::jlimit (0.0f, 4.0f, std::isfinite (s) ? s : 1.0f);
    const auto fitting = juce::jmin ((double) maxSide / w, (double) maxSide / h,
                                     std::sqrt ((double) maxMainImagePixels / (w * h)));

    if ((double) scale <= fitting)
        return scale;

    // A little less, so that rounding up a side does not pass the bounds; and at least half a
    // percent less than the display scale: JUCE draws an image whose transform is within 0.2 %
    // of a plain translation unstretched, which left the panel's far edge empty.
    return (float) juce::jmin (fitting * 0.999, (double) scale * 0.995);
}

juce::int64 ReplayImage::getNumPixelsInUse() noexcept
{
    return numReplayPixelsInUse;
}

//==============================================================================
void ActionLayer::perform (juce::Graphics& g)
{
    for (auto* a : internalActions)
        a->perform (g);

    if (! postActions.isEmpty())
        applyPostActions (cachedImage);
}

bool ActionLayer::wantsCachedImage() const
{
    if (! postActions.isEmpty())
        return true;

    for (auto* a : internalActions)
        if (a->wantsCachedImage())
            return true;

    return false;
}

void ActionLayer::setCachedImage (juce::Image& actionImage, juce::Image& mainImageToUse)
{
    ActionBase::setCachedImage (actionImage, mainImageToUse);

    for (auto* a : internalActions)
        a->setCachedImage (actionImage, actionImage);
}

void ActionLayer::setScaleFactor (float newScaleFactor)
{
    ActionBase::setScaleFactor (newScaleFactor);

    for (auto* a : internalActions)
        a->setScaleFactor (newScaleFactor);
}

void ActionLayer::applyPostActions (juce::Image& image)
{
    if (! image.isValid())
        return;

    // The scratch images match the layer's: kept between repaints they added up over every
    // layer of the list, so they go with this call.
    ImageEffects::ScratchStack stackData;
    ImageEffects::ImageTarget target (&stackData, image, scaleFactor);

    int numNeeded = 0;

    for (auto* p : postActions)
        if (p->needsStackData())
            ++numNeeded;

    target.reserveScratchImages (numNeeded);

    for (auto* p : postActions)
        p->perform (target);
}

//==============================================================================
const juce::StringArray& BlendingLayer::getBlendModeNames()
{
    return ImageEffects::getBlendModeNames();
}

int BlendingLayer::getBlendModeIndex (const juce::Identifier& name)
{
    return getBlendModeNames().indexOf (name.toString());
}

void BlendingLayer::perform (juce::Graphics&)
{
    // The parent's image: what this layer blends onto.
    auto parentImage = cachedImage;

    if (! parentImage.isValid())
        return;

    ReplayImage layer (juce::Image::ARGB, parentImage.getWidth(), parentImage.getHeight());

    if (! layer.image.isValid())
    {
        for (auto* a : internalActions)
            a->setCachedImage (parentImage, parentImage);

        {
            juce::Graphics pg (parentImage);
            pg.addTransform (juce::AffineTransform::scale (scaleFactor));

            for (auto* a : internalActions)
                a->perform (pg);
        }

        releaseImages (*this);
        return;
    }

    auto& layerImage = layer.image;
    cachedImage = layerImage;
    mainImage = layerImage;

    for (auto* a : internalActions)
        a->setCachedImage (layerImage, layerImage);

    {
        juce::Graphics lg (layerImage);
        lg.addTransform (juce::AffineTransform::scale (scaleFactor));

        for (auto* a : internalActions)
            a->perform (lg);
    }

    if (! postActions.isEmpty())
        applyPostActions (layerImage);

    ImageEffects::applyBlend (parentImage, layerImage, blendMode, alpha, {}, nullptr);

    // Nothing of this replay's images stays with the list until the next one.
    releaseImages (*this);
}

} // namespace orvo::DrawActions
