#pragma once

#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <array>
#include <bitset>
#include <vector>

namespace orvo
{

class ModulatorSynth;
class ModulatorSynthGroup;

//==============================================================================
/** The voice of a synth group. It has no oscillator of its own: at its note start it
    starts voices of the group's children (one set per unison voice), renders them every
    block with the group's pitch modulation, the unison detune and spread and, while FM
    works, the modulator's output on the carrier's pitch, mixes them into its own buffer and
    stops and resets them with itself.

    Everything but the constructor, prepareToPlay() and the child-list changes runs on the
    audio thread without allocation.
*/
class ModulatorSynthGroupVoice  : public ModulatorSynthVoice
{
public:
    /** The number of unison slots; a unison key k uses slot k mod numUnisonSlots. */
    static constexpr int numUnisonSlots = 16;

    /** The most child voices one unison slot holds. */
    static constexpr int maxVoicesPerSlot = 8;

    /** Unison keys at or above this are not played. */
    static constexpr int maxUnisonKeys = 256;

    /** The child voices started for one unison key, in a fixed list. */
    class ChildVoiceSlot
    {
    public:
        void clear() noexcept                       { num = 0; }

        /** Appends the voice; false when the slot is full. */
        bool add (ModulatorSynthVoice* v) noexcept;

        /** Removes the voice; the later entries move down. */
        void remove (ModulatorSynthVoice* v) noexcept;

        /** The voice at the index, null at or beyond the count. */
        ModulatorSynthVoice* get (int index) const noexcept;

        int size() const noexcept                   { return num; }
        bool isFull() const noexcept                { return num >= maxVoicesPerSlot; }

    private:
        std::array<ModulatorSynthVoice*, maxVoicesPerSlot> voices {};
        int num = 0;
    };

    /** A child of the group and whether it plays the current note. */
    struct ChildSynthRecord
    {
        ModulatorSynth* synth = nullptr;
        bool enabled = false;
    };

    using ChildSynthList = juce::Array<ChildSynthRecord, juce::DummyCriticalSection, 4>;

    //==============================================================================
    explicit ModulatorSynthGroupVoice (ModulatorSynthGroup* ownerGroup);
    ~ModulatorSynthGroupVoice() override;

    bool canPlaySound (juce::SynthesiserSound*) override       { return true; }

    /** Starts the children's voices for every unison key of this voice. */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;

    /** Stops the child voices in their chains, then the voice itself. */
    void stopNote (float velocity, bool allowTailOff) override;

    /** Renders and mixes the child voices (with FM when it works), then applies the group's
        gain modulation and voice effects. Holds the controller's audio lock.
    */
    void computeBlock (int startSample, int numSamples) override;

    /** Resets the voice and every child voice it started. */
    void resetVoice() override;

    /** Resets the voice once its kill fade is silent or the group's envelopes have ended. */
    void checkRelease() override;

    /** Sizes the FM buffers for the largest block, so that rendering never allocates. */
    void prepareToPlay (double sampleRate, int blockSize) override;

    //==============================================================================
    /** Appends the child (disabled until the next note), under the audio lock. */
    void addChildSynth (ModulatorSynth* child);

    /** Resets the voices in all unison slots and forgets the child. */
    void removeChildSynth (ModulatorSynth* child);

    const ChildSynthList& getChildSynths() const noexcept       { return childSynths; }

    /** The number of child voices held in the unison slots. */
    int getChildVoiceAmount() const noexcept;

    /** The started child voices that have not ended yet. */
    bool hasStartedChildVoices() const noexcept                 { return startedChildVoices.any(); }

    //==============================================================================
    void startChildVoice (ModulatorSynth* child, int key);
    void stopChildVoices (ModulatorSynth* child, int key);
    void resetChildVoices (ModulatorSynth* child, int key);
    void renderChildVoices (ModulatorSynth* child, int key, int startSample, int numSamples, const float* groupPitch);
    void renderFMCarrier (int key, int startSample, int numSamples, const float* groupPitch);

    /** The child's modulation for the voice, with the group's pitch and voice pitch (and the
        unison detune when asked) on top.
    */
    void calculateChildModulation (ModulatorSynth* child, ModulatorSynthVoice* childVoice, int startSample,
                                   int numSamples, const float* groupPitch, bool applyDetune);

    /** Computes the detune factor and the channel gains of the unison key. */
    void calculateDetuneAndSpread (int key);

    /** The gain of the current unison key for channel 0 (left) or 1 (right). */
    float getGainFactor (int channel) const noexcept;

    float getDetuneFactor() const noexcept                      { return detuneFactor; }

private:
    /** Walks the children that play the current note: the carrier alone while FM is active,
        else the enabled records.
    */
    class ChildSynthIterator
    {
    public:
        explicit ChildSynthIterator (const ModulatorSynthGroupVoice& v) noexcept;
        ModulatorSynth* next() noexcept;

    private:
        const ModulatorSynthGroupVoice& voice;
        int index = 0;
        bool carrierDone = false;
    };

    void updateEnabledChildren();
    void renderWithoutFm (int startSample, int numSamples, const float* groupPitch);
    void renderWithFm (int startSample, int numSamples, const float* groupPitch);
    void renderFmRange (ModulatorSynth* modulator, ModulatorSynthVoice* modulatorVoice, int startSample,
                        int numSamples, const float* groupPitch);
    void mixChildVoice (ModulatorSynthVoice* childVoice, int startSample, int numSamples, float gainLeft, float gainRight, bool mono);

    /** The gains a child voice of the current unison key is mixed with. */
    struct MixGains
    {
        float left, right;
        bool mono;
    };

    MixGains getMixGains (const ModulatorSynth& child) const;
    void dropChildVoiceIfEnded (ChildVoiceSlot& slot, int& slotIndex, ModulatorSynthVoice* childVoice) noexcept;
    ModulatorSynthVoice* findFreeChildVoice (ModulatorSynth* child, juce::SynthesiserSound* sound) const;
    ModulatorSynthVoice* findChildVoiceInSlot (ModulatorSynth* child, int key) const noexcept;
    void setStarted (const ModulatorSynthVoice* childVoice, bool isStarted) noexcept;
    int getUnisonKey (int unisonIndex) const noexcept          { return unisonoVoiceAmount * getVoiceIndex() + unisonIndex; }

    ModulatorSynthGroup* group;
    ChildSynthList childSynths;
    std::array<ChildVoiceSlot, numUnisonSlots> unisonSlots;
    std::bitset<maxUnisonKeys> startedChildVoices;

    float detuneFactor = 1.0f;
    float unisonGain = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float detuneModValue = 1.0f;
    float spreadModValue = 1.0f;
    int unisonoVoiceAmount = 1;
    bool fmActive = false;

    juce::Random random;

    // The modulation signal and the carrier's pitch of the range, sized by prepareToPlay().
    std::vector<float> fmBuffer;
    std::vector<float> carrierPitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthGroupVoice)
};

} // namespace orvo
