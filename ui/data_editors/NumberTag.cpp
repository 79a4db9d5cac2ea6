/*
 * Paints a number badge by passing the stored offset, size, colour and number to the look-and-feel
 * in effect. Paint stops early for the number 0, and the default drawing also skips negative
 * numbers. That drawing gets its box from getBadgeArea, then layers shadow, outline and digits
 * over it.
 */
#include "ui/data_editors/NumberTag.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

NumberTag::NumberTag (float offsetToUse, float sizeToUse, juce::Colour colourToUse)
    : offset (offsetToUse),
      size (sizeToUse),
      colour (colourToUse)
{
    setInterceptsMouseClicks (false, false);
    setLookAndFeel (&laf);
}

NumberTag::~NumberTag()
{
    // Detached first, because laf is a member and is gone before the Component base class is
    // destroyed.
    setLookAndFeel (nullptr);
}

void NumberTag::paint (juce::Graphics& g)
{
    if (number == 0)
        return;

    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawNumberTag (g, *this, colour, getLocalBounds(), juce::roundToInt (offset), juce::roundToInt (size), number);
}

juce::Rectangle<int> NumberTag::getBadgeArea (juce::Rectangle<int> area, int o, int s) noexcept
{
    // For a 100 by 50 area at the origin with offset 3 and size 20, 94 by 44 remain, so the badge
    // is 20 by 20 at x 77, y 3.
    const auto aw = juce::jmax (0, area.getWidth() - 2 * o);
    const auto ah = juce::jmax (0, area.getHeight() - 2 * o);
    const auto bw = juce::jmin (aw, s);
    const auto bh = juce::jmin (ah, s);

    return { area.getX() + o + aw - bw, area.getY() + o, bw, bh };
}

void NumberTag::LookAndFeelMethods::drawNumberTag (juce::Graphics& g, juce::Component&, const juce::Colour& c,
                                                   juce::Rectangle<int> area, int o, int s, int n)
{
    if (n <= 0)
        return;

    const auto badge = getBadgeArea (area, o, s);

    juce::DropShadow (c.withAlpha (0.3f), 2 * o, {}).drawForRectangle (g, badge);

    const auto outline = badge.reduced (1);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawRoundedRectangle (outline.toFloat().withWidth (juce::jmax (0.0f, (float) outline.getWidth()))
                                            .withHeight (juce::jmax (0.0f, (float) outline.getHeight())), 4.0f, 1.0f);

    // the number keeps the outline's white: the tag colour only tints the shadow
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText (juce::String (n), badge, juce::Justification::centred, false);
}

} // namespace orvo
