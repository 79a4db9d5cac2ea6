#pragma once

#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/envelope/VoiceManagerBase.h"

namespace lattix::envelope
{

/** Ends the rendered voice when its "Kill Voice" parameter goes below 0.5 while a single voice
    renders (a change outside a voice does nothing). Its editor can ask it to end every voice,
    which it does from its next audio callback. No audio, event or reset work.
*/
struct voice_manager  : public voice_manager_base
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    // "Kill Voice" is made without an index and keeps -1
    static constexpr bool leavesParameterIndexUnset = true;

    static juce::Identifier getStaticId()       { return "voice_manager"; }
    static juce::String getDescription()        { return "Sends a voice reset message when `Value < 0.5`"; }

    void reset() noexcept {}
    void process (BlockData&) noexcept                  { sendPendingReset(); }
    void processMonoFrame (float&) noexcept             { sendPendingReset(); }
    void processStereoFrame (float&, float&) noexcept   { sendPendingReset(); }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept    { return false; }

    void setKillVoice (double value) noexcept
    {
        if (value < 0.5 && getVoiceIndex() != -1)
            sendVoiceReset (false);
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data p ("Kill Voice", ParameterRange (0.0, 1.0, 1.0), 1.0);
        p.callback = parameter::ParameterCallback::forMember<voice_manager, &voice_manager::setKillVoice> (this);
        list.add (p);
    }
};

} // namespace lattix::envelope
