#pragma once

#include "ui/image_effects/ImageTarget.h"

namespace orvo::ImageEffects
{

/** Colour adjustments that change an image's pixels in place.

    Image-level entries take an optional pool, used only for images of 256 pixels or more in
    one dimension; target-level entries run on the bound image on the calling thread. ARGB and
    RGB images are processed (colour bytes only, the alpha byte kept unless said otherwise);
    other formats are left unchanged. Message thread, or any thread that owns the image.
*/

/** Sepia toning. */
void applySepia (juce::Image& image, juce::ThreadPool* pool = nullptr);
void applySepia (ImageTarget& target);

/** Weighted greyscale (0.3, 0.59, 0.11, each rounded). */
void applyGreyscale (juce::Image& image, juce::ThreadPool* pool = nullptr);

/** The plain mean of the three colour bytes (each third rounded down). */
void desaturate (ImageTarget& target);

/** Gamma correction: each byte becomes (c / 255)^gamma * 255, rounded. */
void applyGamma (juce::Image& image, float gamma, juce::ThreadPool* pool = nullptr);
void applyGamma (ImageTarget& target, float gamma);

/** Contrast around the middle by ((100 + amount) / 100)^2. */
void applyContrast (juce::Image& image, float amount, juce::ThreadPool* pool = nullptr);

/** Each colour byte becomes 255 - c. */
void applyInvert (juce::Image& image, juce::ThreadPool* pool = nullptr);

/** Hue in degrees, saturation in percent (100 keeps it, the excess above 100 counts three
    times), lightness in percent (-100 black .. 100 white overlay).
*/
void applyHSL (juce::Image& image, float hue, float saturation, float lightness, juce::ThreadPool* pool = nullptr);
void applyHSL (ImageTarget& target, float hue, float saturation, float lightness);

/** Recolours each pixel from the gradient by its greyscale value (0 .. 255/256). */
void applyGradientMap (juce::Image& image, const juce::ColourGradient& gradient, juce::ThreadPool* pool = nullptr);
void applyGradientMap (juce::Image& image, juce::Colour darkColour, juce::Colour brightColour, juce::ThreadPool* pool = nullptr);

/** Uses only the gradient's first two colours, at 0 and 1. */
void applyGradientMap (ImageTarget& target, const juce::ColourGradient& gradient);

/** Every pixel receives the colour's stored (not premultiplied) bytes, alpha included. */
void fillColour (juce::Image& image, juce::Colour colour, juce::ThreadPool* pool = nullptr);

/** Leaves the image unchanged. */
void applyVignette (ImageTarget& target, float amount, float radius, float falloff);

} // namespace orvo::ImageEffects
