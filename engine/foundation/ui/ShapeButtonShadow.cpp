#include "engine/foundation/ui/ShapeButtonShadow.h"

namespace orvo
{

ShapeButtonShadow::ShapeButtonShadow()
{
    // The shadow juce::ShapeButton::setShape sets up.
    setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 3, {}));
}

void ShapeButtonShadow::applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha)
{
    if (image.getWidth() < minimumBlurredSize || image.getHeight() < minimumBlurredSize)
    {
        g.setOpacity (alpha);
        g.drawImageAt (image, 0, 0);
        return;
    }

    juce::DropShadowEffect::applyEffect (image, g, scaleFactor, alpha);
}

void ShapeButtonShadow::applyTo (juce::ShapeButton& button)
{
    // Holds no state a paint changes, so every button on every thread can share it.
    static ShapeButtonShadow shared;
    button.setComponentEffect (&shared);
}

} // namespace orvo
