/*
 * Keeps one atomic flag per voice, which decides whether the voice lives, while the modulation
 * output stays at 1. startVoice() sets the flag, onVoiceReset() and reset() clear it, and
 * isPlaying() reports it to the chain. The network reaches the killer through the host it
 * registers with, which happens from a timer because the parents aren't known during construction;
 * the destructor undoes that registration.
 */
#include "scripting/processors/modules/LattixVoiceKiller.h"

#include "engine/processors/synths/ModulatorSynth.h"
#include "scripting/processors/modules/ScriptNetworkHost.h"

namespace orvo
{

LattixVoiceKiller::LattixVoiceKiller (MainController* mc, const juce::String& id, int voiceAmount)
    : Modulation (GainMode),
      EnvelopeModulator (mc, id, voiceAmount, GainMode)
{
    // Added in voice order, so that a voice index is also the index into the array.
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    // Index -1 marks the state that belongs to no voice; it stays outside the array and so isn't
    // counted as an active voice.
    monophonicState.reset (createState (-1));

    // The killer is linked into its chain only after it was created: look for the host later.
    registrationTimer.startTimer (registrationDelayMs);
}

LattixVoiceKiller::~LattixVoiceKiller()
{
    // Stopped first, so that a pending registration can't hand the host a killer that is being
    // destroyed.
    registrationTimer.stopTimer();

    // the audio thread may be inside a call into this killer from the host's network
    if (auto* host = registeredHost.get())
        host->forgetVoiceResetter (this);
}

void LattixVoiceKiller::registerWith (lattix::NetworkHolder& host)
{
    host.setVoiceResetter (this);
    // Held weakly: when the host goes first, the destructor finds null and has nothing to
    // unregister from.
    registeredHost = &host;
}

void LattixVoiceKiller::tryToRegister()
{
    if (registered)
        return;

    auto* synth = findAncestor (true);
    auto* parent = findAncestor (false);

    // The flag stays false here, so a later call can try again; the timer itself fires once.
    if (synth == nullptr)
        return;

    // In any other chain no host is registered, yet the flag below is still set: isRegistered()
    // then means that the attempt is finished, not that a host was found.
    if (parent == synth->getChildProcessor (ModulatorSynth::GainModulation))
    {
        auto* host = dynamic_cast<ScriptNetworkHost*> (synth);

        if (host == nullptr)
            return;

        registerWith (*host);
    }

    registered = true;
}

//==============================================================================
EnvelopeModulator::ModulatorState* LattixVoiceKiller::createState (int voiceIndex) const
{
    return new State (voiceIndex);
}

LattixVoiceKiller::State* LattixVoiceKiller::getState (int voiceIndex) const noexcept
{
    // The cast holds because createState() makes every entry. Callers check the result for null.
    return static_cast<State*> (states[voiceIndex]);
}

bool LattixVoiceKiller::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->voiceActive.load();
}

void LattixVoiceKiller::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
        s->voiceActive.exchange (false);
}

float LattixVoiceKiller::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
        s->voiceActive.exchange (true);

    return 1.0f;
}

// The range starts at the offset: startSample 64 with 32 samples fills 64 to 95 and leaves the
// rest alone.
void LattixVoiceKiller::calculateBlock (int startSample, int numSamples)
{
    juce::FloatVectorOperations::fill (getValueBuffer() + startSample, 1.0f, numSamples);
}

//==============================================================================
void LattixVoiceKiller::onVoiceReset (bool allVoices, int voiceIndex)
{
    // With allVoices set, the voice index is ignored.
    if (allVoices)
    {
        for (auto* s : states)
            static_cast<State*> (s)->voiceActive.exchange (false);

        return;
    }

    if (auto* s = getState (voiceIndex))
        s->voiceActive.exchange (false);
}

// The flags are read one after the other, so the count isn't a single snapshot if a voice changes
// meanwhile.
int LattixVoiceKiller::getNumActiveVoices() const
{
    int numActive = 0;

    for (auto* s : states)
        if (static_cast<const State*> (s)->voiceActive.load())
            ++numActive;

    return numActive;
}

} // namespace orvo
