/*
 * Paints text buttons in two steps, face then text, and toggle buttons in a single call. The
 * constructor renders both toggle icons once, and drawToggleButton copies the one that matches the
 * state. Text colour and font are public and read at each paint, so a change shows at the next
 * repaint, while the icons stay white.
 */
#include "ui/data_editors/BlackTextButtonLookAndFeel.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

namespace
{
    constexpr int iconSize = 18;

    /** The toggle icons: a ring, filled with a dot when on. */
    juce::Image createIcon (bool on)
    {
        juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
        juce::Graphics g (image);
        // The 2 pixel inset leaves room for the 1.5 wide stroke; the dot is then 14 - 2 * 3.5 = 7
        // pixels wide.
        const juce::Rectangle<float> area (2.0f, 2.0f, (float) iconSize - 4.0f, (float) iconSize - 4.0f);

        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawEllipse (area, 1.5f);

        if (on)
        {
            g.setColour (juce::Colours::white);
            g.fillEllipse (area.reduced (3.5f));
        }

        return image;
    }
}

BlackTextButtonLookAndFeel::BlackTextButtonLookAndFeel()
    : buttonFont (LatoFonts::getBold (14.0f)),
      onImage (createIcon (true)),
      offImage (createIcon (false))
{
}

void BlackTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                       bool isHighlighted, bool isDown)
{
    const auto area = b.getLocalBounds().toFloat();

    if (b.getToggleState())
    {
        g.setColour (buttonTextColour);
        g.drawRoundedRectangle (area.reduced (1.0f), 4.0f, 1.0f);
    }

    auto a = isDown ? 0.3f : 0.2f;

    if (isHighlighted)
        a += 0.1f;

    // Must come after the other cases, as it replaces their sum: pressed and highlighted gives 0.3
    // + 0.1 = 0.4, disabled is 0.1 whatever the mouse does.
    if (! b.isEnabled())
        a = 0.1f;

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (a + 0.1f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (a), 0.0f, area.getHeight(), false));
    g.fillRoundedRectangle (area, 4.0f);
}

void BlackTextButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    g.drawImageAt (b.getToggleState() ? onImage : offImage, 0, 3);

    g.setColour (buttonTextColour);
    g.setFont (buttonFont);
    g.drawFittedText (b.getButtonText(), 24, 4, b.getWidth() - 26, b.getHeight() - 8, juce::Justification::centredLeft, 10);

    g.setColour (buttonTextColour.withAlpha (0.2f));
    g.fillRect (0, b.getHeight() - 1, b.getWidth(), 1);
}

void BlackTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    // Multiplying keeps the transparency of a text colour that is itself translucent.
    g.setColour (buttonTextColour.withMultipliedAlpha (b.isEnabled() ? 1.0f : 0.5f));
    g.setFont (buttonFont);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

} // namespace orvo
