#pragma once

#include "engine/modules/dsp/OscillatorDisplayProvider.h"
#include "engine/foundation/events/OrvoEvent.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::core
{

/** One voice of the oscillator: the engine's waveform state (position, step, ratio and phase
    offset in table steps, 2048 per cycle), its gain and its gate.
*/
struct OscillatorVoiceState
{
    orvo::OscillatorVoiceData data;
    float gain = 1.0f;
    bool enabled = true;
};

/** The per-voice part that the tone nodes share: NV voice states, a reset that starts every
    phase again, a note-on that sets the pitch through the node's `setFrequency (double)`, no
    modulation output, and the voice to render when its gate is open. Audio-thread safe.
*/
template <typename Derived, int NV>
struct oscillator_voice_base
{
    void reset() noexcept
    {
        for (auto& v : voices)
            v.data.uptime = 0.0;
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (e.isNoteOn())
            static_cast<Derived&> (*this).setFrequency (e.getFrequency());
    }

    bool handleModulation (double&) noexcept    { return false; }

    VoiceData<OscillatorVoiceState, NV>& getVoices() noexcept  { return voices; }

protected:
    /** The rendered voice, or null when its gate is closed. */
    OscillatorVoiceState* getEnabledVoice() noexcept
    {
        auto& v = voices.get();
        return v.enabled ? &v : nullptr;
    }

    /** The rendered voice, or null when its gate is closed or the block has no channel. */
    OscillatorVoiceState* getEnabledVoice (const BlockData& d) noexcept
    {
        return d.numChannels < 1 ? nullptr : getEnabledVoice();
    }

    VoiceData<OscillatorVoiceState, NV> voices;
};

} // namespace lattix::core
