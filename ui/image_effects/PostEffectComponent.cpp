/*
 * Paints a component through an off-screen image: content is drawn over a parent snapshot or a
 * cleared image, the post effects change its pixels, and the result goes to the screen.
 */
#include "ui/image_effects/PostEffectComponent.h"

namespace orvo::ImageEffects
{

void PostEffectComponent::paint (juce::Graphics& g)
{
    // The parent's snapshot paints this component again: that nested paint draws nothing.
    if (recursive || getWidth() <= 0 || getHeight() <= 0)
        return;

    if (useParentSnapshot && getParentComponent() != nullptr)
    {
        // Resets the flag when the snapshot is done, so the next paint runs normally.
        const juce::ScopedValueSetter<bool> svs (recursive, true);
        cachedImage = getParentComponent()->createComponentSnapshot (getBounds(), true, 1.0f);
    }
    else if (cachedImage.isValid() && cachedImage.getWidth() == getWidth() && cachedImage.getHeight() == getHeight())
    {
        cachedImage.clear (getLocalBounds());
    }
    else
    {
        cachedImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    }

    if (! cachedImage.isValid())
        return;

    {
        juce::Graphics ig (cachedImage);
        drawContent (ig);
    }

    {
        // A new target starts its cursor at the first slot, while the slots themselves persist
        // between paints.
        ImageTarget target (&scratchStack, cachedImage, 1.0f);
        target.reserveScratchImages (numScratchImages);
        applyPostEffects (target);
    }

    g.drawImageAt (cachedImage, 0, 0, false);
}

} // namespace orvo::ImageEffects
