#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/sampler/sampler/EnvelopeDisplay.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace orvo
{

/** A gain, pitch or low-pass envelope drawn over the length of a sound's sample.

    The curve is an editable table shared with the table editors; the sound keeps it as Base64
    text in its property of this kind. From the curve the table computes a lookup of one value
    per 32 samples of the sample file, already converted into a gain factor, a pitch factor or
    a cutoff frequency, which the voices read at their playback position on the audio thread.
    Edits write the property at once and rebuild the lookup 200 ms after the last edit.

    Only the sound creates and deletes its tables (ModulatorSamplerSound::applyPropertyValue()).
*/
class ModulatorSamplerSound::EnvelopeTable  : public ComplexDataUIUpdaterBase::EventListener,
                                              public juce::Timer
{
public:
    enum Kind
    {
        Gain = 0,
        Pitch,
        LowPass,
        numKinds
    };

    /** One lookup value covers this many samples of the file. */
    static constexpr int samplesPerValue = 32;

    /** The time after the last edit at which the lookup is rebuilt. */
    static constexpr int rebuildDelayMs = 200;

    /** Restores the curve from the text and builds the lookup. The sound's undo manager
        records the curve's edits; the updater (may be null) delivers its change events.
    */
    EnvelopeTable (ModulatorSamplerSound& owner, Kind kind, const juce::String& base64Curve,
                   PooledUIUpdater* uiUpdater = nullptr);
    ~EnvelopeTable() override;

    //==============================================================================
    /** The value at a playback position counted from the sample start, without interpolation.

        Inside the first position's loop the position is wrapped into the loop. Audio thread:
        never waits; while the lookup is being replaced it answers the kind's neutral value.
    */
    float getValueAtPosition (double positionFromSampleStart) const noexcept;

    /** Recomputes the played range and the lookup from the curve and the file length. */
    void rebuildValues();

    /** Applies the envelope to audio that starts at sourceOffset samples into the file,
        from startSample of the buffer. The low-pass kind filters at the given rate, or at the
        first position's file rate when it is 0. Not for the audio thread: it allocates.
    */
    void applyToBuffer (juce::AudioSampleBuffer& buffer, int sourceOffset, int startSample, double sampleRate = 0.0);

    /** The waveform display's hook: applies the envelope to its left (and right) buffer. */
    void applyToDisplayBuffers (const juce::var& left, const juce::var& right);

    /** The waveform display that shows this envelope, or null (and null once it is gone). */
    EnvelopeDisplay* getDisplay() const noexcept            { return display.get(); }

    //==============================================================================
    /** An edit of the curve: stores its text in the sound and restarts the rebuild delay. */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Rebuilds the lookup once the edits have paused. */
    void timerCallback() override;

    //==============================================================================
    Kind getKind() const noexcept                           { return kind; }
    SampleLookupTable& getCurve() noexcept                  { return *curve; }
    int getNumValues() const noexcept                       { return numValues; }

    /** The sound's "SampleStart" and "SampleEnd" when the lookup was last built. */
    juce::Range<int> getPlayedRange() const noexcept        { return playedRange; }

    /** The lock that guards the lookup: the rebuild holds its write side while it swaps in
        the new values, readers its read side.
    */
    SpinReadWriteLock& getValuesLock() const noexcept       { return valuesLock; }

    /** True while the table runs its own change callback (the sound defers its deletion). */
    bool isInsideChangeCallback() const noexcept            { return insideChangeCallback; }

    //==============================================================================
    /** A read count taken for a scope with a few immediate attempts, never waiting for a
        writer. One attempt alone can fail because another voice takes its own count at that
        moment; a writer holds the lock far longer than a few attempts last. Audio-thread safe.
    */
    class TryReadLock
    {
    public:
        explicit TryReadLock (SpinReadWriteLock& l) noexcept;

        /** True when the count was taken, or the calling thread is the writer. */
        bool canRead() const noexcept;

    private:
        static constexpr int numAttempts = 4;

        SpinReadWriteLock& lock;
        std::optional<SpinReadWriteLock::ScopedTryReadLock> attempt;

        JUCE_DECLARE_NON_COPYABLE (TryReadLock)
    };

    //==============================================================================
    /** The value a voice applies when the kind has no say: gain 1, pitch 1, 20 kHz. */
    static float getNeutralValue (Kind kind) noexcept;

    /** A curve value (0..1) as the kind's gain factor, pitch factor or frequency. */
    static float convertValue (Kind kind, float curveValue) noexcept;

    /** The editor's text of a curve value: "-6.0dB", "50 ct", "1.2 kHz". */
    static juce::String getValueText (Kind kind, float curveValue);

    static float valueToFrequency (float v) noexcept;
    static float frequencyToValue (float frequency) noexcept;
    static float valueToPitchFactor (float v) noexcept;

private:
    friend class ModulatorSamplerSound;

    void applyWhileLocked (juce::AudioSampleBuffer& buffer, int sourceOffset, int startSample, double sampleRate);
    void applyGain (juce::AudioSampleBuffer& buffer, int firstIndex, int startSample) const;
    void applyPitch (juce::AudioSampleBuffer& buffer, int firstIndex) const;
    void applyLowPass (juce::AudioSampleBuffer& buffer, int firstIndex, double sampleRate) const;
    float getClampedValue (int index) const noexcept;
    juce::Range<int> readPlayedRange() const;
    void updatePlayedRange();

    juce::ReferenceCountedObjectPtr<SampleLookupTable> curve;
    juce::Range<int> playedRange;
    juce::HeapBlock<float> values;
    int numValues = 0;
    Kind kind;
    ModulatorSamplerSound& owner;
    mutable SpinReadWriteLock valuesLock;

    juce::WeakReference<EnvelopeDisplay> display;

    bool insideChangeCallback = false;
    bool retired = false;     // set by the sound once it has taken the table out of its slot

    JUCE_DECLARE_WEAK_REFERENCEABLE (EnvelopeTable)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeTable)
};

} // namespace orvo
