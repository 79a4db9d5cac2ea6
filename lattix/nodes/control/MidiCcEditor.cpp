/*
 * Follows the last value of the node's output parameter by polling it at every tick, and turns
 * changes into brightness for the meter. The node is held weakly and cast again at each use, so a
 * tick after its deletion returns early. The same tick drives the one-time context check, because
 * the editor has no node view around it while it is being constructed.
 */
#include "lattix/nodes/control/MidiCcEditor.h"

#include "lattix/core/DspNetwork.h"

namespace lattix::control
{

midi_cc_editor::midi_cc_editor (MidiCc* node, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      object (node),
      dragger (createModulationHandle (updater))
{
    addAndMakeVisible (*dragger);
    setSize (defaultWidth, defaultHeight);
}

void midi_cc_editor::checkContextOnce()
{
    // Without a parameter source the flag stays clear, so the next tick tries again.
    if (contextChecked || findParameterSource() == nullptr)
        return;

    // Set before the outcome is known: neither a failed check nor a missing network is tried
    // again.
    contextChecked = true;

    auto* cc = dynamic_cast<MidiCc*> (object.get());
    auto* n = cc != nullptr ? cc->node.get() : nullptr;
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    try
    {
        NetworkErrorHandler::checkMidiContext (n);
        // Reached only when the check did not throw, so an old error is cleared on success alone.
        network->getErrorHandler().removeError (n, Error::AllRemovable);
    }
    catch (Error& e)
    {
        network->getErrorHandler().addError (n, e, {});
    }
}

void midi_cc_editor::timerCallback()
{
    checkContextOnce();

    auto* cc = dynamic_cast<MidiCc*> (object.get());

    if (cc == nullptr)
        return;

    const auto v = cc->getParameter().lastValue.load();

    if (v != lastValue)
    {
        lastValue = v;
        brightness = 1.0f;
    }
    else
    {
        // Fades by a tenth per tick down to the floor: 1.0, 0.9, 0.81 and so on, reaching 0.5 at
        // the seventh unchanged tick.
        brightness = juce::jmax (0.5f, brightness * 0.9f);
    }

    repaint();
}

void midi_cc_editor::resized()
{
    auto b = getLocalBounds();
    // At the default height of 32 the handle takes 24 and leaves 8 for the meter; a lower editor
    // gives the handle everything.
    dragger->setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 24)));
}

juce::Rectangle<float> midi_cc_editor::getMeterArea() const
{
    return getLocalBounds().toFloat().withTrimmedBottom ((float) dragger->getHeight());
}

juce::Rectangle<float> midi_cc_editor::getBarBounds (juce::Rectangle<float> area, double value)
{
    auto inner = area.reduced (2.0f);
    // The bar is never narrower than it is high, so its round ends keep their shape. An area of
    // 256 by 8 has an inner width of 252: value 0.5 gives 126, value 0 still gives 4.
    const auto w = juce::jmax (inner.getHeight(), inner.getWidth() * (float) juce::jlimit (0.0, 1.0, value));
    return inner.withWidth (juce::jmin (w, inner.getWidth()));
}

void midi_cc_editor::paint (juce::Graphics& g)
{
    const auto area = getMeterArea();
    const auto c = juce::Colours::white.withAlpha (brightness);

    g.setColour (c);
    g.drawRoundedRectangle (area, area.getHeight() / 2.0f, 1.0f);

    const auto bar = getBarBounds (area, lastValue);
    g.fillRoundedRectangle (bar, bar.getHeight() / 2.0f);
}

} // namespace lattix::control
