#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/midi/MidiProcessor.h"

namespace orvo
{

class MidiPlayer;

//==============================================================================
/** A master effect that adds a synthesised click on every beat of the sequence that a
    connected MIDI player plays; the first beat of each bar clicks an octave higher.

    Beats follow the player's playback position and the time signature of its current
    sequence. The connection is made by restoring "PlayerID" (or by setPlayer()) and lapses
    silently when the player is deleted.
*/
class MidiMetronome  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Enabled = 0,
        Volume,
        NoiseAmount,
        numParameters
    };

    /** The level at or below which the click is silent, and what the volume reads then. */
    static constexpr float minimumDecibels = -100.0f;

    static constexpr double beatPhaseIncrement = 0.1;
    static constexpr double barPhaseIncrement = 0.2;
    static constexpr float decayPerSample = 0.9988f;

    static juce::Identifier getClassType()                  { return "MidiMetronome"; }

    MidiMetronome (MainController* mc, const juce::String& id);
    ~MidiMetronome() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "MidiMetronome"; }
    juce::String getDescription() const override            { return "A simple metronome that connects to a MIDI player."; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** The volume reads in decibels (-100 for silence); other indexes answer 0. */
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** The click is added to the signal, so there is nothing to fade. */
    void setFadedBypass (bool, bool) override               {}
    bool isFadedBypassComplete() const override             { return false; }

    /** Adds the click to the first two channels; while bypassed it only follows the beats.
        Audio thread: no allocation; the player's sequence is read under its spin read locks.
    */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    //==============================================================================
    /** The current beat of the connected player, -1 when it is stopped or has no sequence. */
    int getBeatIndex();

    /** Connects the player (null disconnects). */
    void setPlayer (MidiPlayer* newPlayer);
    MidiPlayer* getPlayer() const;

    juce::ValueTree exportState() const override;

    /** Connects to the MidiPlayer with the stored id, if there is one; a missing attribute key
        reads as 0 (off, 0 dB, tone only).
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    juce::WeakReference<MidiProcessor> player;
    float clickEnvelope = 0.0f;
    int lastBeat = -1;
    float noiseAmount = 0.5f;
    float gain = 0.25f;
    bool enabled = false;
    double beatPosition = 0.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    int numerator = 4;
    int denominator = 4;

    // The beat position at the end of the previous block, -1 when there was none.
    double lastBlockBeatPosition = -1.0;

    // Its own generator: the process-wide one is shared with other threads.
    juce::Random random { 0x6d6574726fLL };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMetronome)
};

} // namespace orvo
