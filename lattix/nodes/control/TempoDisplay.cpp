/*
 * Shows a node's tempo in milliseconds and blinks a circle at that period. Each timer tick calls
 * update, which copies the period from the node and flips the flash, asking for a repaint only on
 * a change; paint then draws from the copied state and never touches the node.
 */
#include "lattix/nodes/control/TempoDisplay.h"

#include "engine/foundation/graphics/LatoFonts.h"

namespace lattix::control
{

TempoDisplay::TempoDisplay (tempo_sync_base* n, orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater),
      node (n),
      icon (createIcon()),
      dragger (createModulationHandle (updater))
{
    // the handle takes the mouse over the whole display; the display draws its icon itself
    dragger->setAlpha (0.0f);
    addAndMakeVisible (*dragger);

    setSize (defaultWidth, defaultHeight);
}

void TempoDisplay::update (juce::uint32 nowMs)
{
    auto* t = node.get();

    // Once the node is gone, the last text and flash state stay on screen.
    if (t == nullptr)
        return;

    const auto ms = t->getUIData().currentTempoMs;

    if (ms != lastMs)
    {
        lastMs = ms;
        repaint();
    }

    // The unsigned difference stays right when the millisecond counter wraps: from 4294967290 to
    // 10 it is 16. Each flip takes one period, so a full on and off cycle takes two.
    if (lastMs < (double) (nowMs - lastFlashMs))
    {
        flashOn = ! flashOn;
        lastFlashMs = nowMs;
        repaint();
    }
}

TempoDisplay::Layout TempoDisplay::getLayout() const
{
    Layout l;
    l.box = getLocalBounds().toFloat().reduced (6.0f);

    auto rest = l.box;
    // At 200 x 40 the box is 188 x 28, which leaves a 22 px icon, a 16 px circle and 132 px of
    // text between their squares.
    const auto s = juce::jmin (l.box.getWidth(), l.box.getHeight());
    l.icon = rest.removeFromLeft (s).reduced (3.0f);

    const auto right = rest.removeFromRight (juce::jmin (rest.getWidth(), l.box.getHeight()));
    l.text = rest;
    l.circle = right.reduced (6.0f);
    return l;
}

void TempoDisplay::resized()
{
    dragger->setBounds (getLocalBounds());
}

void TempoDisplay::paint (juce::Graphics& g)
{
    const auto l = getLayout();

    g.setColour (juce::Colour (0x1A000000));
    g.fillRoundedRectangle (l.box, l.box.getHeight() * 0.5f);

    const auto colour = getControlColour();
    g.setColour (colour);

    // Scales a copy, so the stored icon keeps its own coordinates for the next paint.
    auto p = icon;
    p.applyTransform (p.getTransformToScaleToFit (l.icon, true));
    g.fillPath (p);

    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.drawText (getText(), l.text, juce::Justification::centred, true);

    g.drawEllipse (l.circle, 2.0f);

    if (flashOn)
        g.fillEllipse (l.circle.reduced (4.0f));
}

juce::Path TempoDisplay::createIcon()
{
    // the drag handle's icon: three horizontal bars
    juce::Path p;

    for (int i = 0; i < 3; ++i)
        p.addRoundedRectangle (0.0f, (float) i * 4.0f, 12.0f, 2.0f, 1.0f);

    return p;
}

} // namespace lattix::control
