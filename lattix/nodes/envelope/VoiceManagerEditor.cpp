#include "lattix/nodes/envelope/VoiceManagerEditor.h"

namespace lattix::envelope
{

voice_manager_editor::voice_manager_editor (voice_manager* n)
    : node (n)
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

void voice_manager_editor::resized()
{
    panicButton.setBounds (getLocalBounds().reduced (4).withSizeKeepingCentre (juce::jmin (getWidth() - 8, 128), getHeight() - 8));
}

void voice_manager_editor::paint (juce::Graphics& g)
{
    drawDarkBackground (g, getLocalBounds().toFloat(), false);
}

} // namespace lattix::envelope
