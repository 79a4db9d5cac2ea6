#pragma once

#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

/** The sound of the silent generator: applies to every note. */
class SilentSound  : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override       { return true; }
    bool appliesToChannel (int) override    { return true; }
};

//==============================================================================
/** A voice that renders silence into as many channels as the synth's routing matrix has
    sources, for its per-voice effects to fill; those effects' tails decide how long it lives.
*/
class SilentVoice  : public ModulatorSynthVoice
{
public:
    explicit SilentVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    /** Audio thread: no allocation, no locks. */
    void computeBlock (int startSample, int numSamples) override;

    /** Gives the voice buffer the matrix's source channel count, then prepares the base. */
    void prepareToPlay (double sampleRate, int blockSize) override;

    /** Ends the voice when its kill fade is silent or no per-voice effect rings any more. */
    void checkRelease() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentVoice)
};

//==============================================================================
/** A generator of silent voices whose per-voice effects (scripted or compiled-network
    effects) generate the sound. Its gain and pitch chains are bypassed and its routing
    matrix may change its channel count.
*/
class SilentSynth  : public ModulatorSynth
{
public:
    SilentSynth (MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override       { return "SilentSynth"; }
    juce::String getName() const override           { return "Silent Synth"; }
    juce::String getDescription() const override    { return "A sound generator that produces silence."; }

    /** Its voices start without a gain envelope, and it never gets a default one. */
    bool isReadyToPlay() const override             { return false; }
    void ensureDefaultEnvelope() override           {}

    /** Re-prepares the voices for the new channel count, then resizes the internal buffer
        and the effects' matrices.
    */
    void numSourceChannelsChanged() override;

    /** Only the voice effects' monophonic chains: the bypassed gain and pitch chains have
        nothing to compute. Audio thread.
    */
    void computeChainsBeforeVoices (int startSample, int numSamples) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentSynth)
};

} // namespace orvo
