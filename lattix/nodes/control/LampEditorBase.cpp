/*
 * Each timer tick polls the watched parameters and asks for a repaint when the poll reports true.
 * Painting computes the lamp squares afresh, draws the rail, the rings and the text, and leaves
 * the fills to the subclass. No lamp position is stored, so a new size takes effect at the next
 * paint.
 */
#include "lattix/nodes/control/LampEditorBase.h"

namespace lattix::control
{

LampEditorBase::LampEditorBase (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    setWatchedParameters ({ 0, 1, 2 });
    layoutKind = columnLayoutKind;
    setSize (defaultWidth, defaultHeight);
}

LampEditorBase::~LampEditorBase()
{
    stop();
}

void LampEditorBase::timerCallback()
{
    if (pollParameters())
        repaint();
}

LampEditorBase::Lamps LampEditorBase::getLamps() const
{
    const auto positions = getPositions (3, lampSize, {});
    // Elements are 0 left, 1 right and 2 result; the lookup goes through the position index
    // because the arrangement may put the result first.
    auto at = [&] (int element) { return positions[getPositionIndex (element)]; };
    return { at (0), at (1), at (2) };
}

juce::Rectangle<float> LampEditorBase::shrunk (juce::Rectangle<float> r, float amount)
{
    // Half of each side caps the inset, so a small rectangle shrinks to its centre at most: an
    // inset of 4 turns 16 pixels into 8, and 6 pixels into 0.
    return r.reduced (juce::jmin (amount, r.getWidth() * 0.5f), juce::jmin (amount, r.getHeight() * 0.5f));
}

void LampEditorBase::paint (juce::Graphics& g)
{
    const auto lamps = getLamps();
    const auto positive = [] (juce::Rectangle<float> r) { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; };

    // An input without an area is left out of the union, so that it cannot stretch the rail.
    auto rail = positive (lamps.left) && positive (lamps.right) ? lamps.left.getUnion (lamps.right)
                                                                : positive (lamps.right) ? lamps.right : lamps.left;

    drawDarkBackground (g, rail.expanded (6.0f), true);

    const auto white = juce::Colours::white.withAlpha (0.9f);
    g.setColour (white);

    for (auto r : { lamps.left, lamps.right, lamps.result })
        g.drawEllipse (r, 2.0f);

    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (lamps.left.getHeight() - 1.0f));
    g.drawText (getOperationText(), rail, juce::Justification::centred, true);

    // Comes last and relies on the white set above still being the current colour.
    fillLamps (g, lamps);
}

} // namespace lattix::control
