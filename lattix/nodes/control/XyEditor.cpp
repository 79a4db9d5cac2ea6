/*
 * Turns drags on the pad into parameter values and shows what the node sends as a dot with a
 * trail. The two directions are separate: writeValues sets only the parameter properties, and the
 * dot moves when timerCallback next reads the last output values, so it also follows changes that
 * do not come from the mouse. The node object is held by a weak reference and looked up again on
 * each use, since it can be deleted while the editor is open.
 */
#include "lattix/nodes/control/XyEditor.h"

#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/PropertyIds.h"

namespace lattix::control
{

namespace
{
    // bottomStrip is the 28 pixel handle row plus the 10 pixels that resized leaves free below it;
    // dotInset is half of dotSize.
    constexpr float handleColumn = 28.0f, bottomStrip = 38.0f, dotInset = 12.0f, dotSize = 24.0f;
}

xy_editor::xy_editor (xy<>* node, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      object (node)
{
    addAndMakeVisible (xSource);
    addAndMakeVisible (ySource);
    setSize (defaultWidth, defaultHeight);
}

juce::Rectangle<float> xy_editor::getPadArea() const
{
    auto b = getLocalBounds().toFloat();
    b.removeFromRight (handleColumn);
    b.removeFromBottom (bottomStrip);
    return b.reduced (1.0f);
}

juce::Rectangle<float> xy_editor::getDotArea (Point p) const
{
    // At the default size the pad is 170 by 170 at (1, 1), which leaves the dot 146 pixels of
    // travel: a p.real() of 0.5 puts its left edge at 74 and its centre at 86. On a small pad the
    // dot shrinks, down to an empty rectangle.
    const auto pad = getPadArea();
    const auto w = juce::jmin (dotSize, juce::jmax (0.0f, pad.getWidth() - 2.0f));
    const auto h = juce::jmin (dotSize, juce::jmax (0.0f, pad.getHeight() - 2.0f));
    return { pad.getX() + (pad.getWidth() - w) * p.real(), pad.getY() + (pad.getHeight() - h) * p.imag(), w, h };
}

std::pair<double, double> xy_editor::getValuesAt (juce::Point<float> m) const
{
    const auto pad = getPadArea();
    const auto w = (double) juce::jmax (0.0f, pad.getWidth() - 2.0f * dotInset);
    const auto h = (double) juce::jmax (0.0f, pad.getHeight() - 2.0f * dotInset);

    // a pad too small for the dot has no travel: everything maps to the start
    const auto nx = w > 0.0 ? (m.x - (pad.getX() + dotInset)) / w : 0.0;
    // Screen y grows downwards while the value grows upwards, hence the flip: on the default pad
    // m.y 13 gives 1 and 159 gives 0. Together with the flip in timerCallback this is the inverse
    // of getDotArea, as long as the pad has room for a full-size dot.
    const auto ny = h > 0.0 ? 1.0 - (m.y - (pad.getY() + dotInset)) / h : 1.0;
    return { nx, ny };
}

void xy_editor::writeValues (juce::Point<float> m)
{
    auto* x = dynamic_cast<xy<>*> (object.get());
    auto* node = x != nullptr ? x->getOutputs().getNode() : nullptr;

    if (node == nullptr)
        return;

    const auto [nx, ny] = getValuesAt (m);
    auto* um = node->getUndoManager();

    if (auto* p = node->getParameterFromIndex (0))
        p->getTreeData().setProperty (PropertyIds::Value, nx, um);

    if (auto* p = node->getParameterFromIndex (1))
        p->getTreeData().setProperty (PropertyIds::Value, ny, um);
}

void xy_editor::mouseDown (const juce::MouseEvent&)
{
    // Each press opens a new undo transaction, so the many property changes of one drag can be
    // undone together. The press itself writes no value.
    if (auto* x = dynamic_cast<xy<>*> (object.get()))
        if (auto* node = x->getOutputs().getNode())
            if (auto* um = node->getUndoManager())
                um->beginNewTransaction();
}

void xy_editor::mouseDrag (const juce::MouseEvent& e)
{
    writeValues (e.position);
}

void xy_editor::timerCallback()
{
    auto* x = dynamic_cast<xy<>*> (object.get());

    if (x == nullptr)
        return;

    const auto& outputs = x->getOutputs();
    const auto vx = (float) juce::jlimit (0.0, 1.0, outputs.getLastValue (0));
    const auto vy = (float) juce::jlimit (0.0, 1.0, outputs.getLastValue (1));

    // The old position is stored on every tick, even when the dot rests, so the trail gradually
    // shrinks into a resting dot. With one insertion per tick, a single removal keeps the limit.
    history.insert (0, current);

    if (history.size() > maxHistory)
        history.removeLast();

    // The stored position counts y from the top: a vy of 0.25 is kept as 0.75.
    current = { vx, 1.0f - vy };
    repaint();
}

void xy_editor::resized()
{
    auto b = getLocalBounds();
    b.removeFromBottom (10);

    auto right = b.removeFromRight ((int) handleColumn);
    // Keeps the corner free, so the right handle ends where the bottom handle's row begins.
    right.removeFromBottom ((int) handleColumn);
    ySource.setBounds (right.reduced (2));

    xSource.setBounds (b.removeFromBottom ((int) handleColumn).reduced (2));
}

void xy_editor::paint (juce::Graphics& g)
{
    const auto pad = getPadArea();

    g.setColour (juce::Colour (0x4D000000));
    g.fillRoundedRectangle (pad, 12.0f);
    g.drawRoundedRectangle (pad, 12.0f, 1.0f);
    g.drawVerticalLine ((int) pad.getCentreX(), pad.getY() + 4.0f, pad.getBottom() - 4.0f);
    g.drawHorizontalLine ((int) pad.getCentreY(), pad.getX() + 4.0f, pad.getRight() - 4.0f);

    const auto colour = getControlColour();
    const auto dot = getDotArea (current);
    const auto centre = dot.getCentre();

    if (! history.isEmpty())
    {
        juce::Path trail;
        trail.startNewSubPath (centre);
        auto farthest = centre;

        for (const auto& p : history)
        {
            const auto c = getDotArea (p).getCentre();
            trail.lineTo (c);

            if (c.getDistanceFrom (centre) > farthest.getDistanceFrom (centre))
                farthest = c;
        }

        trail = trail.createPathWithRoundedCorners (24.0f);

        // The gradient is centred on the dot and reaches zero alpha at the farthest point. When
        // every point coincides with the dot, its radius would be 0 and there is no trail to draw.
        if (farthest != centre)
        {
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.5f), centre, colour.withAlpha (0.0f), farthest, true));
            g.strokePath (trail, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    g.setColour (colour);
    g.drawEllipse (dot, 2.0f);
    g.fillEllipse (dot.reduced (4.0f));
}

} // namespace lattix::control
