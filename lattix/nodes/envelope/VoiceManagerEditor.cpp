/*
 * Shows how many voices a node's resetter counts and lets a click end them all. The timer and the
 * button each walk the chain afresh, from the weakly held node to its handler to the resetter, and
 * a missing link counts as no resetter. The timer keeps the result in two fields and repaints when
 * either changes; painting reads those fields, not the node. A click just leaves a request on the
 * node for its next audio callback.
 */
#include "lattix/nodes/envelope/VoiceManagerEditor.h"

#include "engine/foundation/graphics/LatoFonts.h"

namespace lattix::envelope
{

juce::Path voice_manager_editor::Icons::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "panic")
    {
        // a stop sign with an exclamation mark cut out
        p.addPolygon ({ 0.5f, 0.5f }, 8, 0.5f, juce::MathConstants<float>::pi / 8.0f);
        p.addRoundedRectangle (0.44f, 0.2f, 0.12f, 0.4f, 0.04f);
        p.addEllipse (0.44f, 0.68f, 0.12f, 0.12f);
        // Even-odd filling makes the holes: a point in the bar or the dot lies inside two
        // outlines, an even count, so it stays unfilled.
        p.setUsingNonZeroWinding (false);
    }

    return p;
}

voice_manager_editor::voice_manager_editor (voice_manager_base* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n)
{
    panicButton.setTooltip ("Send a reset message for all active voices");
    panicButton.onClick = [this]
    {
        // Nothing to end without a resetter or with no voice playing: a request left pending
        // would end the next note, from the first block it renders.
        auto* n = node.get();
        auto* h = n != nullptr ? n->getVoiceIndexHandler() : nullptr;
        auto* resetter = h != nullptr ? h->getVoiceResetter() : nullptr;

        if (resetter != nullptr && resetter->getNumActiveVoices() > 0)
            n->requestAllVoicesReset();
    };

    addAndMakeVisible (panicButton);
    setSize (defaultWidth, defaultHeight);
}

void voice_manager_editor::timerCallback()
{
    auto* n = node.get();
    auto* h = n != nullptr ? n->getVoiceIndexHandler() : nullptr;
    auto* resetter = h != nullptr ? h->getVoiceResetter() : nullptr;

    const auto killer = resetter != nullptr;
    const auto count = killer ? resetter->getNumActiveVoices() : 0;

    if (killer != hasVoiceKiller || count != numActiveVoices)
    {
        hasVoiceKiller = killer;
        numActiveVoices = count;
        repaint();
    }
}

juce::String voice_manager_editor::getText() const
{
    if (! hasVoiceKiller)
        return "    Add a LattixVoiceKillerEnvelope.";

    return juce::String (numActiveVoices) + " active voice" + (numActiveVoices == 1 ? "" : "s");
}

float voice_manager_editor::getTextAlpha (bool mouseOver, bool mouseDown) const noexcept
{
    // From 0.4 at rest to 0.8: 0.5 when hovered, plus 0.1 while pressed, plus 0.2 while voices
    // play.
    return (mouseOver ? 0.5f : 0.4f) + (mouseDown ? 0.1f : 0.0f) + (numActiveVoices > 0 ? 0.2f : 0.0f);
}

void voice_manager_editor::resized()
{
    auto b = getLocalBounds();
    // Paint leaves out the same 10 pixels; the default height of 42 leaves 32, so the button
    // becomes a 24 pixel square.
    b.removeFromBottom (10);
    panicButton.setBounds (b.removeFromLeft (32).reduced (4));
}

void voice_manager_editor::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().withTrimmedBottom (10).toFloat();
    drawDarkBackground (g, area, true);

    // The true arguments include child components, so the pointer over the panic button brightens
    // the text too.
    g.setColour (juce::Colours::white.withAlpha (getTextAlpha (isMouseOver (true), isMouseButtonDown (true))));
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.drawText (getText(), area, juce::Justification::centred, true);
}

} // namespace lattix::envelope
