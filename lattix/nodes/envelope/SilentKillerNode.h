#pragma once

#include "engine/processors/effects/EffectProcessor.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/envelope/VoiceManagerBase.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>

namespace lattix::envelope
{

/** Ends a released voice once its signal has fallen silent: while "Active", a block of the
    rendered voice whose note has ended and whose every sample is at most 10^-4.5 in magnitude
    ends that voice (at most once per block). A held note is never ended. The signal passes
    unchanged. Audio-thread code neither allocates nor locks. Its editor (the voice manager's)
    gets its mothernode part, the same for both voice counts.
*/
template <int NV>
struct silent_killer  : public mothernode,
                        public voice_manager_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "silent_killer"; }
    static juce::String getDescription()        { return "Send a voice reset message as soon when silence is detected"; }

    void prepare (PrepareSpecs specs) noexcept
    {
        voice_manager_base::prepare (specs);
        noteOn.prepare (specs.voiceIndex);
    }

    void reset() noexcept {}

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (e.isNoteOn())
            noteOn.get() = true;
        else if (e.isNoteOff())
            noteOn.get() = false;
    }

    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        sendPendingReset();

        if (active && ! noteOn.get() && orvo::EffectProcessor::isSilent (d.channels, d.numChannels, 0, d.numSamples))
            sendVoiceReset (false);
    }

    void processMonoFrame (float&) noexcept             { sendPendingReset(); }
    void processStereoFrame (float&, float&) noexcept   { sendPendingReset(); }

    /** Switched off from inside a voice (a per-voice modulation), the node ends that voice. */
    void setActive (double value) noexcept
    {
        active = value > 0.5;

        if (value < 0.5 && noteOn.computeVoiceIndex() >= 0 && getVoiceIndex() >= 0)
            sendVoiceReset (false);
    }

    /** Kept for the display; the silence test has its own fixed threshold. */
    void setThreshold (double decibels) noexcept
    {
        threshold = decibels > -100.0 ? std::pow (10.0, decibels / 20.0) : 0.0;
    }

    void createParameters (parameter::data::List& list)
    {
        // appended out of order: the indexes, not the order, give the stored positions
        parameter::data a ("Active", ParameterRange (0.0, 1.0, 1.0), 1.0);
        a.index = 1;
        a.callback = parameter::ParameterCallback::forMember<silent_killer, &silent_killer::setActive> (this);
        a.valueNames = { "Off", "On" };
        list.add (a);

        parameter::data t ("Threshold", ParameterRange (-120.0, -60.0, 1.0), -100.0);
        t.index = 0;
        t.callback = parameter::ParameterCallback::forMember<silent_killer, &silent_killer::setThreshold> (this);
        t.converter = "Decibel";
        list.add (t);
    }

    double getThresholdGain() const noexcept    { return threshold; }

private:
    VoiceData<bool, NV> noteOn;
    bool active = true;
    double threshold = 0.0;
};

} // namespace lattix::envelope
