#include "lattix/nodes/envelope/VoiceManagerEditor.h"

namespace lattix::envelope
{

voice_manager_base::editor::editor (voice_manager_base* n, orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater),
      node (n)
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    p.addRectangle (0.45f, 0.2f, 0.1f, 0.4f);
    p.addRectangle (0.45f, 0.7f, 0.1f, 0.1f);
    p.setUsingNonZeroWinding (false);
    panicButton.setShape (p, false, true, false);
    panicButton.setTooltip ("Send a reset message for all active voices");
    panicButton.onClick = [this] { panic(); };
    addAndMakeVisible (panicButton);

    setSize (defaultWidth, defaultHeight);
    update();
}

kurn::Types::VoiceResetter* voice_manager_base::editor::findResetter() const
{
    auto* n = node.get();
    return n != nullptr && n->handler != nullptr ? n->handler->getVoiceResetter() : nullptr;
}

void voice_manager_base::editor::update()
{
    auto* r = findResetter();
    const auto count = r != nullptr ? r->getNumActiveVoices() : 0;
    const auto connected = r != nullptr;

    if (count != lastVoiceCount || connected != resetterConnected)
    {
        lastVoiceCount = count;
        resetterConnected = connected;
        repaint();
    }
}

void voice_manager_base::editor::panic()
{
    if (auto* r = findResetter())
        r->onVoiceReset (true, -1);
}

juce::String voice_manager_base::editor::getText() const
{
    if (! resetterConnected)
        return "    Add a LattixVoiceKillerEnvelope.";

    return juce::String (lastVoiceCount) + " active voice" + (lastVoiceCount == 1 ? "" : "s");
}

float voice_manager_base::editor::getBackgroundAlpha (bool over, bool down) const noexcept
{
    auto alpha = over ? 0.5f : 0.4f;

    if (down)
        alpha += 0.1f;

    if (lastVoiceCount > 0)
        alpha += 0.2f;

    return alpha;
}

void voice_manager_base::editor::resized()
{
    const auto side = getHeight() - 16;
    panicButton.setBounds (getWidth() - side - 8, 8, side, side);
}

void voice_manager_base::editor::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colours::white.withAlpha (getBackgroundAlpha (isMouseOver (true), isMouseButtonDown (true))));
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.setFont (juce::Font (14.0f));
    g.drawText (getText(), area.withTrimmedLeft (10.0f).withTrimmedRight ((float) getHeight()), juce::Justification::centredLeft);
}

} // namespace lattix::envelope
