#pragma once

#include "engine/processors/synths/VoiceResetter.h"

namespace orvo
{

/** The part of a node-network holder that the script module types share before networks
    exist: whether the holder hosts polyphonic networks, and the one voice resetter that its
    polyphonic network's envelopes report to.

    No network is ever active here, so every "with a network" branch of the script modules is
    the "no network" one; the registered resetter is kept for the network that will use it.
*/
class ScriptNetworkHost
{
public:
    virtual ~ScriptNetworkHost() = default;

    /** True for the hosts whose networks render voices (envelope, polyphonic effect, synth). */
    virtual bool isPolyphonic() const = 0;

    /** Keeps the resetter as a weak reference; ignored unless isPolyphonic(). The last call
        before a voice starts decides. Message or loading thread.
    */
    void setVoiceResetter (kurn::Types::VoiceResetter* newResetter)
    {
        if (isPolyphonic())
            voiceResetter = newResetter;
    }

    /** The registered resetter, or null when none was accepted or it is gone. */
    kurn::Types::VoiceResetter* getVoiceResetter() const noexcept     { return voiceResetter.get(); }

private:
    juce::WeakReference<kurn::Types::VoiceResetter> voiceResetter;
};

} // namespace orvo
