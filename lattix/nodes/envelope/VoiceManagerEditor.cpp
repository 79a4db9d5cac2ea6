#include "lattix/nodes/envelope/VoiceManagerEditor.h"

namespace lattix::envelope
{

voice_manager_editor::voice_manager_editor (voice_manager* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n)
{
    panicButton.setTooltip ("Send a reset message for all active voices");
    panicButton.onClick = [this]
    {
        if (auto* vm = dynamic_cast<voice_manager*> (node.get()))
            vm->requestAllVoicesReset();
    };

    addAndMakeVisible (panicButton);
    setSize (defaultWidth, defaultHeight);
}

void voice_manager_editor::timerCallback()
{
    auto* n = node.get();
    auto* resetter = n != nullptr && n->handler != nullptr ? n->handler->getVoiceResetter() : nullptr;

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
    return (mouseOver ? 0.5f : 0.4f) + (mouseDown ? 0.1f : 0.0f) + (numActiveVoices > 0 ? 0.2f : 0.0f);
}

void voice_manager_editor::resized()
{
    auto b = getLocalBounds();
    b.removeFromBottom (10);
    panicButton.setBounds (b.removeFromLeft (32).reduced (4));
}

void voice_manager_editor::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().withTrimmedBottom (10).toFloat();
    drawDarkBackground (g, area, true);

    g.setColour (juce::Colours::white.withAlpha (getTextAlpha (isMouseOver (true), isMouseButtonDown (true))));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (getText(), area, juce::Justification::centred, true);
}

} // namespace lattix::envelope
