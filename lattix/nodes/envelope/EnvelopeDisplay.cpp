/*
 * Lays out, refreshes and paints the envelope nodes' editors. The shared base starts with two
 * named placeholder handles, swaps them for drag sources once it is given the node's output list,
 * and on each timer tick calls a refresh hook if the node still exists. Two of the editors leave
 * the drawing to an engine graph built on the node's data slot. The attack-release editor instead
 * turns its display buffer into a curve and a marker, stores them already scaled to its
 * visualiser, and the visualiser paints them as they are.
 */
#include "lattix/nodes/envelope/EnvelopeDisplay.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/data/dynamic_base.h"

namespace lattix::envelope::dynamic
{

//==============================================================================
void output_drag_source::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (juce::Font (12.0f));
    g.drawText (name, b, juce::Justification::centred);
}

//==============================================================================
envelope_display_base::envelope_display_base (mothernode* n, orvo::SimpleRingBuffer* b, orvo::PooledUIUpdater* updater,
                                              const juce::Identifier& typeId)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n),
      buffer (b),
      nodeTypeId (typeId)
{
    // A placeholder keeps the label it gets here, so the output names must be in the trait
    // registry before an editor is built. Both pointers must be set from here on, because the
    // layout code dereferences them unchecked.
    cvSource = std::make_unique<output_drag_source> (getParameterLabel (0), 0);
    gateSource = std::make_unique<output_drag_source> (getParameterLabel (1), 1);

    addAndMakeVisible (*cvSource);
    addAndMakeVisible (*gateSource);
}

envelope_display_base::~envelope_display_base()
{
    gateSource.reset();
    cvSource.reset();
}

void envelope_display_base::replaceSource (std::unique_ptr<juce::Component>& source, juce::Component* newSource)
{
    // Null means that no drag source was provided: the current handle stays, so the pointer is
    // still valid for the layout.
    if (newSource == nullptr)
        return;

    // Read before the reset, which deletes the old handle. Carrying both values over lets the swap
    // happen after the layout without another resize, and a hidden handle stays hidden.
    const auto bounds = source->getBounds();
    const auto visible = source->isVisible();
    source.reset (newSource);
    source->setBounds (bounds);
    addChildComponent (*source);
    source->setVisible (visible);
}

void envelope_display_base::setOutputs (parameter::dynamic_list* outputs)
{
    if (outputs == nullptr)
        return;

    replaceSource (cvSource, createOutputHandle (outputs, 0, getParameterLabel (0)));
    replaceSource (gateSource, createOutputHandle (outputs, 1, getParameterLabel (1)));
}

juce::String envelope_display_base::getParameterLabel (int index) const
{
    return NodeTraitRegistry::getNodeOutputName (nodeTypeId, index);
}

void envelope_display_base::timerCallback()
{
    if (node.get() == nullptr)
        return;

    refreshFromNode();
}

data::pimpl::dynamic_base* envelope_display_base::getSlot() const
{
    if (auto* n = node.get(); n != nullptr && n->dataProvider != nullptr)
        return n->dataProvider->getDataSlot();

    return nullptr;
}

int envelope_display_base::getExternalSlotIndex() const
{
    // A missing slot and a slot tree without an index both give -1, the same answer as for an
    // embedded buffer.
    if (auto* slot = getSlot())
        return (int) slot->getDataTree().getProperty (PropertyIds::Index, -1);

    return -1;
}

juce::String envelope_display_base::getSlotText() const
{
    const auto index = getExternalSlotIndex();
    return index != -1 ? "#" + juce::String (index + 1) : juce::String();
}

// At 200 by 100 px the graph gets 90 by 90: 10 px go off the bottom, 100 px to the column and 10
// px to the gap. The limits keep each strip within what is left in a smaller editor.
juce::Rectangle<int> envelope_display_base::layoutWithSideColumn()
{
    auto area = getLocalBounds();
    area.removeFromBottom (juce::jmin (10, area.getHeight()));

    auto column = area.removeFromRight (juce::jmin (100, area.getWidth()));
    area.removeFromRight (juce::jmin (10, area.getWidth()));

    cvSource->setBounds (column.removeFromTop (juce::jmin (32, column.getHeight())));
    gateSource->setBounds (column.removeFromBottom (juce::jmin (32, column.getHeight())));
    return area;
}

//==============================================================================
ahdsr_display::ahdsr_display (mothernode* n, orvo::SimpleRingBuffer* b, orvo::PooledUIUpdater* updater,
                              const juce::Identifier& typeId)
    : envelope_display_base (n, b, updater, typeId),
      display (getSlot(), updater, juce::Justification::topRight)
{
    addAndMakeVisible (display);
    setSize (defaultWidth, defaultHeight);
}

ahdsr_display::~ahdsr_display() = default;

void ahdsr_display::resized()
{
    display.setBounds (layoutWithSideColumn());
}

//==============================================================================
flex_ahdsr_display::flex_ahdsr_display (mothernode* n, orvo::SimpleRingBuffer* b, orvo::PooledUIUpdater* updater,
                                        const juce::Identifier& typeId)
    : envelope_display_base (n, b, updater, typeId),
      display (getSlot(), updater, juce::Justification::topLeft)
{
    addAndMakeVisible (display);
    setSize (defaultWidth, defaultHeight);
}

flex_ahdsr_display::~flex_ahdsr_display() = default;

void flex_ahdsr_display::resized()
{
    display.setBounds (layoutWithSideColumn());
}

//==============================================================================
env_display::env_display (mothernode* n, orvo::SimpleRingBuffer* b, ValueSource cv, orvo::PooledUIUpdater* updater,
                          const juce::Identifier& typeId)
    : envelope_display_base (n, b, updater, typeId),
      getCv (std::move (cv)),
      curveView (std::make_unique<visualiser> (*this, updater))
{
    addAndMakeVisible (*curveView);
    // Comes last because a size change runs resized() and with it a first refresh, which needs the
    // value source, the visualiser and both handles.
    setSize (defaultWidth, defaultHeight);
}

env_display::~env_display() = default;

env_display::visualiser::visualiser (env_display& owner, orvo::PooledUIUpdater* updater)
    : simple_visualiser (updater),
      parent (owner)
{
    lineThickness = 1.5f;
}

void env_display::visualiser::paint (juce::Graphics& g)
{
    drawDarkBackground (g, getLocalBounds().toFloat(), false);

    const auto& p = parent.getPaths();
    g.setColour (findNodeColour (juce::Colour (0xffdadada)));
    g.strokePath (p.curve, juce::PathStrokeType (lineThickness));

    if (p.hasMarker)
        g.drawLine (p.marker, 2.0f);
}

// For the samples 0, 0.5, 1, 1, 0.5, 0 a cv of 0.5 matches at index 1 and index 4: the marker
// stands at 1 while rising, at 4 while falling, and spans y 0.5 to 1. At a cv of 1 the first match
// is 2, but the non-falling run ends at 3, so the marker stands at 3.
env_display::Paths env_display::createPaths (const float* samples, int numSamples, double cv, bool rising)
{
    Paths p;

    if (samples == nullptr || numSamples <= 0)
        return p;

    p.curve.startNewSubPath (0.0f, 1.0f);

    int firstMatch = -1, lastMatch = -1;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = samples[i];
        p.curve.lineTo ((float) i, 1.0f - v);

        // A cv seldom equals a sample exactly, hence the tolerance. The first match lies on the
        // rising side of an attack-release curve and the last one on the falling side.
        if (std::abs ((double) v - cv) <= 0.01)
        {
            if (firstMatch == -1)
                firstMatch = i;

            lastMatch = i;
        }
    }

    // at the top the value stands still: the marker sits where the rising part ends
    if (cv > 0.999 && firstMatch != -1)
    {
        int end = firstMatch;

        while (end + 1 < numSamples && samples[end + 1] >= samples[end])
            ++end;

        if (rising)
            firstMatch = end;
        else
            lastMatch = juce::jmax (lastMatch, end);
    }

    // An envelope resting at 0 gets no marker, nor does a value that matched no sample.
    if (cv > 0.0 && firstMatch != -1)
    {
        const auto x = (float) (rising ? firstMatch : lastMatch);
        p.marker = { x, 1.0f - (float) cv, x, 1.0f };
        p.hasMarker = true;
    }

    return p;
}

void env_display::refreshFromNode()
{
    auto* b = buffer.get();

    if (b == nullptr)
        return;

    const auto& rb = b->getReadBuffer();

    // Nothing to draw yet: the paths of the previous refresh stay on show.
    if (rb.getNumChannels() == 0 || rb.getNumSamples() == 0)
        return;

    const auto cv = getCv != nullptr ? getCv() : 0.0;
    const bool rising = b->getUpdater().getLastDisplayValue() > 0.5f;
    paths = createPaths (rb.getReadPointer (0), rb.getNumSamples(), cv, rising);

    // in the visualiser's coordinates, 4 px inside its edges
    auto area = curveView->getLocalBounds().toFloat().reduced (4.0f);
    const auto numSamples = (float) rb.getNumSamples();
    // Puts the last sample on the right edge: 101 samples in a 200 px wide visualiser give 192 /
    // 100 = 1.92 px per step, so index 100 lands at 192 + 4 = 196. The lower limit of 1 avoids a
    // division by zero for a single sample.
    auto t = juce::AffineTransform::scale (area.getWidth() / juce::jmax (1.0f, numSamples - 1.0f), area.getHeight())
                 .translated (area.getX(), area.getY());

    paths.curve.applyTransform (t);
    paths.marker.applyTransform (t);
    curveView->repaint();
}

void env_display::resized()
{
    // the curve, then a column of the two handles: 10 px free at its left, 10 px between them
    auto area = getLocalBounds();
    area.removeFromBottom (juce::jmin (10, area.getHeight()));

    auto column = area.removeFromRight (juce::jmin (100, area.getWidth()));
    curveView->setBounds (area);

    // At the default height of 84 px the column is 74 px high, which two 32 px handles and the 10
    // px between them fill exactly. In a lower editor the Gate handle shrinks first.
    column.removeFromLeft (juce::jmin (10, column.getWidth()));
    cvSource->setBounds (column.removeFromTop (juce::jmin (32, column.getHeight())));
    column.removeFromTop (juce::jmin (10, column.getHeight()));
    gateSource->setBounds (column.removeFromTop (juce::jmin (32, column.getHeight())));

    // The stored paths fit the old bounds, so they are rebuilt at once instead of at the next
    // tick.
    refreshFromNode();
}

} // namespace lattix::envelope::dynamic
