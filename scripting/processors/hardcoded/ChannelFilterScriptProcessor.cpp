/*
 * Marks note and controller events as ignored when their channel is not wanted. Control changes
 * are turned into one channel number and one bit set, both atomic, and filter() checks the event
 * against the one that the MPE flag selects. The object listens to the MPE data from the end of
 * its constructor until its destructor.
 */
#include "scripting/processors/hardcoded/ChannelFilterScriptProcessor.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"

namespace orvo
{

namespace
{
    juce::uint32 channelBit (int channel) noexcept
    {
        // Channel 1 gives bit 0 and channel 16 gives 0x8000. A channel outside 1 to 32 gives 0,
        // which matches no set and avoids an undefined shift.
        return juce::isPositiveAndBelow (channel - 1, 32) ? (juce::uint32) 1 << (channel - 1) : 0u;
    }
}

ChannelFilterScriptProcessor::ChannelFilterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    onInit();
    registerControlParameters();
    // Registered last, so the controls exist before a notification can arrive.
    mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().addListener (this);
}

ChannelFilterScriptProcessor::~ChannelFilterScriptProcessor()
{
    getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().removeListener (this);
}

void ChannelFilterScriptProcessor::onInit()
{
    controls.setHeight (50);

    channelNumber = &controls.addKnob ("channelNumber", 0, 0).set ("text", "MIDI Channel").set ("min", 1).set ("max", 16).set ("stepSize", 1);
    mpeStart = &controls.addKnob ("mpeStart", 150, 0).set ("width", 170).set ("text", "MPE Start Channel")
                        .set ("min", 2).set ("max", 16).set ("stepSize", 1);
    mpeEnd = &controls.addKnob ("mpeEnd", 340, 0).set ("width", 170).set ("text", "MPE End Channel")
                      .set ("min", 2).set ("max", 16).set ("stepSize", 1);
    mpeEnd->setValue (16);

    channel = 1;

    juce::uint32 set = 0;

    for (int c = 2; c <= 16; ++c)
        set |= channelBit (c);

    mpeChannels = set;
}

void ChannelFilterScriptProcessor::onControl (Control* c, const juce::var& value)
{
    if (c == channelNumber)
    {
        channel = (int) value;
    }
    else if (c == mpeStart || c == mpeEnd)
    {
        // Built in a local and stored once, so filter() never meets a half-built set. Start 3 and
        // end 5 give channels 1, 3, 4 and 5 (0x1D); a start above the end leaves channel 1 alone.
        juce::uint32 set = channelBit (1);

        for (int ch = (int) mpeStart->getNumber(); ch <= (int) mpeEnd->getNumber(); ++ch)
            set |= channelBit (ch);

        mpeChannels = set;
    }
}

void ChannelFilterScriptProcessor::filter() noexcept
{
    const auto c = currentEvent->getChannel();

    if (mpeEnabled.load (std::memory_order_relaxed))
    {
        if ((mpeChannels.load (std::memory_order_relaxed) & channelBit (c)) == 0)
            currentEvent->ignoreEvent (true);
    }
    else if (c != channel.load (std::memory_order_relaxed))
    {
        currentEvent->ignoreEvent (true);
    }
}

} // namespace orvo
