#include "ui/controls/draw_actions/DrawActions.h"

#include "ui/image_effects/BlendModes.h"

namespace orvo::DrawActions
{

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

    ImageEffects::ImageTarget target (&stackData, image, scaleFactor);

    int numNeeded = 0;

    for (auto* p : postActions)
        if (p->needsStackData())
            ++numNeeded;

    // The stack only grows, so that its images are reused from one repaint to the next.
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

    layerImage = juce::Image (juce::Image::ARGB, parentImage.getWidth(), parentImage.getHeight(), true);

    for (auto* a : internalActions)
        if (a->wantsCachedImage())
            a->setCachedImage (layerImage, parentImage);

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
}

} // namespace orvo::DrawActions
