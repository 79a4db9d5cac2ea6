#pragma once

#include "engine/modules/synths/wavetable/WavetableSound.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <atomic>

namespace orvo
{

class WavetableSynth;

//==============================================================================
/** A voice of the wavetable synthesiser: reads one cycle of its set at the note's pitch,
    morphs between the two tables around the synth's table index, bends the phase within
    the cycle and interpolates linearly or, in high-quality mode, with a 4-point cubic.
*/
class WavetableSynthVoice  : public ModulatorSynthVoice
{
public:
    explicit WavetableSynthVoice (WavetableSynth* ownerSynth);
    ~WavetableSynthVoice() override;

    /** Selects the given set, jumps the table index to its target and positions the phase
        by the event's start offset (441 samples of offset being one full cycle).
    */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;

    /** Also tells the owner that the voice no longer plays. Audio thread. */
    void resetVoice() override;

    /** Audio thread: no allocation, no locks. A voice without a valid set renders silence. */
    void computeBlock (int startSample, int numSamples) override;

    /** Switches to the first set of the synth that covers the note at this pitch factor, keeping
        the phase; answers whether the set changed. Audio thread.
    */
    bool updateSoundFromPitchFactor (double factor, WavetableSound* soundToUse = nullptr);

    /** Drops the set the voice plays, which is about to be released; the voice renders
        silence until its next start. Called under the audio lock.
    */
    void forgetSound() noexcept                             { currentSound = nullptr; tableSize = 0; }

    void setHqMode (bool shouldUseHq) noexcept              { hqMode = shouldUseHq; }
    bool isHqMode() const noexcept                          { return hqMode; }
    void setRefreshMipmap (bool shouldRefresh) noexcept     { refreshMipmap.store (shouldRefresh, std::memory_order_relaxed); }
    bool isRefreshingMipmap() const noexcept                { return refreshMipmap.load (std::memory_order_relaxed); }

    WavetableSound* getCurrentSound() const noexcept        { return currentSound; }
    int getTableSize() const noexcept                       { return tableSize; }
    double getVoiceUptime() const noexcept                  { return uptime; }
    double getUptimeDelta() const noexcept                  { return uptimeDelta; }

private:
    /** Makes the set the voice's set; scales the phase to the new step. */
    void selectSound (WavetableSound* s);

    WavetableSynth* synth;
    bool hqMode = true;
    // Set by the message thread without a lock while the voice renders.
    std::atomic<bool> refreshMipmap { false };
    WavetableSound* currentSound = nullptr;
    int tableSize = 0;
    int noteNumber = 0;
    double noteFrequency = 0.0;
    double startUptimeDelta = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableSynthVoice)
};

} // namespace orvo
