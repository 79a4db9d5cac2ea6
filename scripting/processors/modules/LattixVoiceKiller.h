#pragma once

#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/core/NetworkHolder.h"

#include <atomic>

namespace orvo
{

/** A gain envelope without a script that keeps each voice at full gain until the node network
    of its sound generator reports the voice's envelope as ended, and then lets it die.

    Placed in the gain chain of a sound generator that hosts a polyphonic network, it registers
    itself as that host's voice resetter 300 ms after its creation; a note-off alone never ends
    a voice.
*/
class LattixVoiceKiller  : public EnvelopeModulator,
                           public kurn::Types::VoiceResetter
{
public:
    /** The mode is always gain, whatever the chain asks for. */
    LattixVoiceKiller (MainController* mc, const juce::String& id, int voiceAmount);
    ~LattixVoiceKiller() override;

    static juce::Identifier getClassType()                     { return "LattixVoiceKiller"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Lattix Voice Killer"; }
    juce::String getDescription() const override               { return "kills the voices from a lattix envelope's gate output"; }

    //==============================================================================
    float getAttribute (int) const override                    { return 0.0f; }
    float getDefaultValue (int) const override                 { return 0.0f; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    int getNumChildProcessors() const override                 { return 0; }
    int getNumOwnChains() const override                       { return 0; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    //==============================================================================
    /** Ignores every event. Audio thread. */
    void handleEvent (const OrvoEvent&) override               {}

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createState (int voiceIndex) const override;

    /** Marks the voice active and returns 1. Audio thread. */
    float startVoice (int voiceIndex) override;

    /** Does nothing: the network's envelope, not the key, ends the voice. */
    void stopVoice (int) override                              {}

    /** Writes 1 into the range. Audio thread. */
    void calculateBlock (int startSample, int numSamples) override;

    //==============================================================================
    /** Ends one voice, or all of them. Audio thread, from inside the network's processing. */
    void onVoiceReset (bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override;
    bool shouldResetVoices() const override                    { return true; }

    /** Registers the killer with its sound generator when that one hosts networks and the
        killer sits in its gain chain. The delayed call after construction runs this; it sets
        the registered flag unless no sound generator was found or it hosts no networks.
        Message thread.
    */
    void tryToRegister();

    /** Registers the killer as the host's voice resetter; the killer unregisters itself when
        it goes. Message or loading thread.
    */
    void registerWith (lattix::NetworkHolder& host);

    bool isRegistered() const noexcept                         { return registered; }

    /** How long after construction the killer tries to register. */
    static constexpr int registrationDelayMs = 300;

protected:
    void applyAttribute (int, float) override                  {}

private:
    struct State  : public ModulatorState
    {
        using ModulatorState::ModulatorState;

        // Written by the network's reset and read by the chain, both on the audio thread but
        // from different call paths, so only through atomic exchanges.
        std::atomic<bool> voiceActive { false };
    };

    State* getState (int voiceIndex) const noexcept;

    /** Owned, so that a killer deleted before it fires takes its pending registration along. */
    struct RegistrationTimer  : public juce::Timer
    {
        explicit RegistrationTimer (LattixVoiceKiller& k) : killer (k) {}
        void timerCallback() override                           { stopTimer(); killer.tryToRegister(); }
        LattixVoiceKiller& killer;
    };

    bool registered = false;
    RegistrationTimer registrationTimer { *this };

    // the host this killer registered with, which the audio thread reaches it through
    juce::WeakReference<lattix::NetworkHolder> registeredHost;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LattixVoiceKiller)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LattixVoiceKiller)
};

} // namespace orvo
