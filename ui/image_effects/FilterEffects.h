#pragma once

#include "ui/image_effects/ImageTarget.h"

namespace orvo::ImageEffects
{

/** Effects that read neighbouring pixels, mask with a path, add noise or resize.

    The 3x3 filters replace the handle they are given by a filtered copy; the others work in
    place. Nothing is reported: a format an effect has no branch for is left unchanged.
*/

/** The 3x3 mean of each colour byte (edges repeat); alpha kept. ARGB and RGB. */
void blur3x3 (juce::Image& image, juce::ThreadPool* pool = nullptr);

/** 5 c - the four direct neighbours, per colour byte (edges repeat); alpha kept. */
void sharpen3x3 (juce::Image& image, juce::ThreadPool* pool = nullptr);

/** delta > 0 sharpens delta times, delta < 0 softens -delta times (both at most
    ImageLimits::maxSharpnessPasses), into the target's own pixels.
*/
void applySharpness (ImageTarget& target, int delta);

/** Stack blur by pixel format (ARGB, RGB, single channel), alpha included; the radius is
    limited to 2 .. 254, a negative one reads as the largest.
*/
void applyBlur (juce::Image& image, int radius);
void applyBlur (ImageTarget& target, int radius);

/** The blur of the scripted layers: nothing for a radius of 0, else applyBlur. */
void gaussianBlur (ImageTarget& target, int radius);
void boxBlur (ImageTarget& target, int radius);

/** Makes the image a cleared single-channel image of the size (kept when it already is). */
void prepareMaskImage (juce::Image& image, int width, int height);

/** Fills the path (in the target's logical coordinates, times its scale factor) into a
    scratch image and scales every byte of every pixel by its coverage, or by one minus it
    when inverted. With scaleToFit the path is first fitted into the image, keeping its
    proportions.
*/
void applyMask (ImageTarget& target, const juce::Path& path, bool invert, bool scaleToFit);

/** Grey noise: the same random offset of up to amount * 128 to the three colour bytes of
    each pixel. ARGB and RGB targets.
*/
void applyNoise (ImageTarget& target, float amount);

/** A new image of the source's format resampled to the size; a null image for a format
    without a branch or a size of 0 or less.
*/
juce::Image resize (const juce::Image& source, int newWidth, int newHeight);

/** resize by a factor (each side rounded). */
juce::Image rescale (const juce::Image& source, float factor);

} // namespace orvo::ImageEffects
