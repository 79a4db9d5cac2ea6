/*
 * Polls a getter for one named value and paints it as a pill-shaped row whose form is decided by
 * the name alone. The timer compares the fresh value with the held one; a difference replaces
 * value and text, restarts the flash and may ask the parents for a new layout. For a switch the
 * text also carries the state from the timer to the painting.
 */
#include "scripting/components/debug_views/LiveUpdateVarBody.h"

#include "lattix/core/PropertyHelpers.h"

namespace orvo
{

// The base is built before the id and getter members exist, so the first value is fetched through
// the parameters. A null getter gives a void value, and timerCallback() then leaves the row as it
// is.
LiveUpdateVarBody::LiveUpdateVarBody (PooledUIUpdater* updater, const juce::Identifier& id_, const Getter& g)
    : SimpleVarBody (g != nullptr ? g (id_) : juce::var()),
      SimpleTimer (updater, true),
      id (id_),
      getter (g),
      displayType (getDisplayType (id_))
{
    // The first value is shown by the same rule as later ones, so that a switch that starts
    // on shows its dot before any change.
    text = getTextFor (value);
}

juce::String LiveUpdateVarBody::getTextFor (const juce::var& v) const
{
    if (displayType == colourType)
        return "colour";

    // paint() fills the dot on exactly this text, so a value such as 1 has to become "true" here.
    if (displayType == toggleType)
        return (bool) v ? "true" : "";

    return getDisplayText (v);
}

int LiveUpdateVarBody::getDisplayType (const juce::Identifier& id)
{
    if (id.toString() == "colour")
        return colourType;

    if (id.toString() == "visible" || id.toString() == "enabled" || id.toString() == "on")
        return toggleType;

    return textType;
}

juce::Font LiveUpdateVarBody::getFont()
{
    return juce::Font ("Consolas", 14.0f, juce::Font::plain);
}

juce::String LiveUpdateVarBody::getLabelText() const
{
    juce::String s;

    if (! id.isNull() && id.toString().isNotEmpty())
        s << id.toString() << ": ";

    if (displayType == textType)
        s << text;

    return s;
}

int LiveUpdateVarBody::getPreferredWidth() const
{
    return juce::roundToInt (getFont().getStringWidthFloat (getLabelText())) + 35;
}

void LiveUpdateVarBody::timerCallback()
{
    if (getter == nullptr)
        return;

    auto v = getter (id);

    if (v != value)
    {
        alpha = 1.0f;
        changed = true;
        value = v;

        text = getTextFor (v);

        // A layout is asked for only when the label no longer fits; a shorter label keeps the
        // present width.
        if (getWidth() < getPreferredWidth())
            ComponentWithPreferredSize::relayoutParents (this);
    }

    // A changed value gets its repaint from this step: alpha has just been set to 1 and drops to
    // 0.95. At rest it stays at 0, the comparison finds no difference and nothing is repainted.
    const auto newAlpha = juce::jmax (0.0f, alpha - 0.05f);

    if (newAlpha != alpha)
    {
        alpha = newAlpha;
        changed = true;
        repaint();
    }
}

void LiveUpdateVarBody::paint (juce::Graphics& g)
{
    // Alpha 1 paints at full strength and alpha 0 at half.
    const auto f = juce::jlimit (0.0f, 1.0f, 0.5f * alpha + 0.5f);
    const auto b = getLocalBounds().toFloat();

    juce::Rectangle<float> pill (b.getX() + 6.0f, b.getY() + 8.0f,
                                 juce::jmax (b.getWidth() - 12.0f, 0.0f), juce::jmax (b.getHeight() - 16.0f, 0.0f));

    g.setColour (juce::Colours::black.withAlpha (0.7f * f));
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);

    const auto labelColour = juce::Colours::white.withAlpha (f);
    g.setColour (labelColour);
    g.setFont (getFont());

    juce::Rectangle<float> textArea (pill.getX() + 12.0f, pill.getY() + 4.0f,
                                     juce::jmax (pill.getWidth() - 24.0f, 0.0f), juce::jmax (pill.getHeight() - 8.0f, 0.0f));
    g.drawText (getLabelText(), textArea, juce::Justification::centredLeft, true);

    // In a row 32 pixels high the pill is 16 high, so the circle is 14 across and starts 15 pixels
    // left of the pill's right end.
    const auto s = juce::jmin (pill.getWidth(), pill.getHeight());
    juce::Rectangle<float> circle (pill.getRight() - s + 1.0f, pill.getY() + 1.0f,
                                   juce::jmax (s - 2.0f, 0.0f), juce::jmax (pill.getHeight() - 2.0f, 0.0f));

    if (displayType == toggleType)
    {
        g.drawEllipse (circle, 1.0f);

        if (text == "true")
            g.fillEllipse (circle.reduced (2.0f));
    }
    else if (displayType == colourType)
    {
        g.drawEllipse (circle, 1.0f);
        g.setColour (lattix::PropertyHelpers::getColourFromVar (value));
        g.fillEllipse (circle.reduced (1.0f));
    }
}

} // namespace orvo
