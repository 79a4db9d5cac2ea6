#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo::ImageEffects
{

/** One slot of a scratch stack: an image an effect may draw into (the mask fills one). The
    stack's owner keeps the slots, and their images keep their size from one paint to the next.
*/
struct ScratchImage
{
    ScratchImage() = default;
    ~ScratchImage() = default;

    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE (ScratchImage)
};

using ScratchStack = juce::OwnedArray<ScratchImage>;

//==============================================================================
/** An image bound for one run of post effects: a read-write view of its pixels, a handle that
    shares them, the scale it was drawn at and the caller's scratch stack.

    Built on the stack by its user (a draw-action layer, an overlay, a viewer), which reserves
    the scratch images it needs, runs the effects in order and lets it go; the caller's image
    keeps the changed pixels. The image must be valid.
*/
class ImageTarget
{
public:
    ImageTarget (ScratchStack* stackToUse, juce::Image& imageToUse, float scaleToUse);

    /** Appends empty slots until the stack holds at least count; never removes one. */
    void reserveScratchImages (int count);

    /** The next slot: the reserved ones in turn, then the last one again; a slot is made when
        the stack is empty.
    */
    ScratchImage* getNextScratchImage();

    int getWidth() const noexcept           { return bitmap.width; }
    int getHeight() const noexcept          { return bitmap.height; }

    ScratchStack* scratchStack = nullptr;
    int cursor = 0;
    juce::Image::BitmapData bitmap;
    juce::Image image;
    float scaleFactor = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (ImageTarget)
};

} // namespace orvo::ImageEffects
