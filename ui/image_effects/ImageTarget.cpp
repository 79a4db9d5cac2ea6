/*
 * Binds an image's pixels for a run of effects and hands out scratch images from a stack that
 * outlives the target.
 */
#include "ui/image_effects/ImageTarget.h"

namespace orvo::ImageEffects
{

ImageTarget::ImageTarget (ScratchStack* stackToUse, juce::Image& imageToUse, float scaleToUse)
    : scratchStack (stackToUse),
      bitmap (imageToUse, juce::Image::BitmapData::readWrite),
      image (imageToUse),
      scaleFactor (scaleToUse)
{
    jassert (scratchStack != nullptr);
}

void ImageTarget::reserveScratchImages (int count)
{
    while (scratchStack->size() < count)
        scratchStack->add (new ScratchImage());
}

ScratchImage* ImageTarget::getNextScratchImage()
{
    // With two slots, successive calls return slots 0, 1, 1 and so on, so calls past the end share
    // the last image.
    if (cursor < scratchStack->size())
        return scratchStack->getUnchecked (cursor++);

    if (scratchStack->isEmpty())
        return scratchStack->add (new ScratchImage());

    return scratchStack->getLast();
}

} // namespace orvo::ImageEffects
