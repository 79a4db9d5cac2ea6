/*
 * Copies the channel from the knob to an atomic, from which the event callbacks read it.
 */
#include "scripting/processors/hardcoded/ChannelSetterScriptProcessor.h"

namespace orvo
{

ChannelSetterScriptProcessor::ChannelSetterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    onInit();
    registerControlParameters();
}

void ChannelSetterScriptProcessor::onInit()
{
    controls.setHeight (50);
    controls.addKnob ("channelNumber", 0, 0).set ("text", "MIDI Channel").set ("min", 1).set ("max", 16).set ("stepSize", 1);
    channel = 1;
}

// The channel knob is the one control added in onInit, so the control argument needs no check.
void ChannelSetterScriptProcessor::onControl (Control*, const juce::var& value)
{
    channel = (int) value;
}

} // namespace orvo
