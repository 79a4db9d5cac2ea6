#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The drop shadow JUCE gives a shape button, for components of any size.

    JUCE's blur reads and writes past the ends of rows and columns shorter than three pixels,
    so a shadowed button that a layout squeezes to one or two pixels corrupts the heap when it
    paints. This effect draws such a component without its shadow, which could not be seen at
    that size anyway; at three pixels and more it is JUCE's shadow, pixel for pixel.
*/
class ShapeButtonShadow : public juce::DropShadowEffect
{
public:
    ShapeButtonShadow();

    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    /** Gives the button this shadow in place of its own.

        `juce::ShapeButton::setShape` puts the button's own shadow back, so call this after every
        call of it that asks for a shadow.
    */
    static void applyTo (juce::ShapeButton& button);

    /** The smallest width and height JUCE's blur reads inside. */
    static constexpr int minimumBlurredSize = 3;
};

} // namespace orvo
