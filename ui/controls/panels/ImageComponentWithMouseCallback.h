#pragma once

#include "ui/controls/panels/MouseCallbackComponent.h"

namespace orvo
{

/** Shows the image of a script image component, or one frame of a vertical filmstrip,
    stretched over its bounds with an opacity; its mouse events go to the script.
*/
class ImageComponentWithMouseCallback  : public MouseCallbackComponent
{
public:
    ImageComponentWithMouseCallback() = default;

    /** Each setter repaints only when the value changes. */
    void setImage (const juce::Image& newImage);
    void setAlpha (float newAlpha);

    /** The first image row shown: selects the frame of a filmstrip. */
    void setOffset (int newOffset);

    /** Stored at least 0.1; drawing does not depend on it. */
    void setScale (double newScale);

    void paint (juce::Graphics& g) override;

private:
    juce::AffineTransform transform;
    juce::Image image;
    float alpha = 1.0f;
    int offset = 0;
    double scale = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageComponentWithMouseCallback)
};

} // namespace orvo
