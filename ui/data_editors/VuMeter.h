#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A small opaque level meter: one level as a bar (mono types) or two levels as LED segments
    with a peak fall-off of 3 dB per update (stereo types). It draws through its own
    LookAndFeelMethods unless its look-and-feel implements them.
*/
class VuMeter  : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    enum Type
    {
        MonoHorizontal = 0,
        MonoVertical,
        StereoHorizontal,
        StereoVertical
    };

    enum ColourId
    {
        outlineColour = 0,
        ledColour,
        backgroundColour
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawMonoMeter (juce::Graphics& g, VuMeter& m, int type, float value);
        virtual void drawStereoMeter (juce::Graphics& g, VuMeter& m, int type, float left, float right);
    };

    /** The stereo scale's silence. */
    static constexpr float silence = -100.0f;

    VuMeter (float leftValue = 0.0f, float rightValue = 0.0f, int meterType = MonoHorizontal);

    /** Stores one of the three colours, without repainting. */
    void setColour (int colourIndex, juce::Colour c);
    juce::Colour getColour (int colourIndex) const;

    void setType (int newType);
    void setLinearMode (bool shouldBeLinear) noexcept       { linearMode = shouldBeLinear; }
    void setDrawFromRight (bool shouldDrawFromRight)        { drawFromRight = shouldDrawFromRight; repaint(); }
    bool isDrawnFromRight() const noexcept                  { return drawFromRight; }

    /** A new level (gain); stereo peaks fall by at most 3 dB per call. */
    void setPeak (float left, float right = 0.0f);

    float getLeftLevel() const noexcept     { return left; }
    float getRightLevel() const noexcept    { return right; }

    void paint (juce::Graphics& g) override;

private:
    LookAndFeelMethods defaultMethods;
    bool linearMode = false;
    bool drawFromRight = false;
    juce::Colour colours[3] = { juce::Colour (0x00000000), juce::Colour (0x0090bbb8), juce::Colour (0xff000000) };
    float left, right;
    int type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};

} // namespace orvo
