#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo::ImageEffects
{

/** Moves the colour bytes of every pixel by how far its luminance moves on a brightness and
    contrast curve, so the differences within a pixel stay; a contrast of exactly 100 makes the
    image black and white by a luminance threshold of 128 - brightness.

    Brightness is in byte units; contrast is meant for -100 .. 100 (0 keeps it, negative
    flattens towards 127). ARGB and RGB images; the alpha byte is kept; other formats are left
    unchanged. The pool serves images of 256 pixels or more in one dimension.
*/
void applyBrightnessContrast (juce::Image& image, float brightness, float contrast, juce::ThreadPool* pool = nullptr);

} // namespace orvo::ImageEffects
