#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Receives the tempo, transport, signature, beat and grid changes of the instrument.

    Tempo-synced modules (LFOs, delays, the MIDI player, networks, the script transport handler)
    register with the main controller. Every hook is empty by default; the audio thread calls
    them inside the rendered chunk, so they must not block. The controller holds listeners by
    weak reference, so a listener may be destroyed without removing itself first.
*/
class TempoListener
{
public:
    virtual ~TempoListener() = default;

    virtual void onTempoChange (double /*bpm*/) {}
    virtual void onTransportChange (bool /*isPlaying*/, double /*ppqPosition*/) {}
    virtual void onResync (double /*ppqPosition*/) {}
    virtual void onBeatChange (int /*beatIndex*/, bool /*isNewBar*/) {}
    virtual void onGridChange (int /*gridIndex*/, juce::uint16 /*timestamp*/, bool /*firstGridEventInPlayback*/) {}
    virtual void onSignatureChange (int /*numerator*/, int /*denominator*/) {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (TempoListener)
};

} // namespace orvo
