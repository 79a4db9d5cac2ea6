#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace lattix::envelope::pimpl
{

/** The attack-hold-decay-sustain-release envelope shared by the AHDSR envelope modulator and
    the AHDSR nodes: the envelope-wide settings with their precomputed coefficients, and a
    per-voice state that advances one sample per tick.

    Every setter sanitises its argument and clamps it; no operation reports an error. The
    owner serialises setters and ticks (the core takes no lock). The core writes its display
    values into an attached display buffer, whose AHDSR properties copy them for the graph.
*/
class ahdsr_base  : public orvo::SimpleRingBuffer::WriterBase
{
public:
    /** The states of a voice. Owners start a voice with Attack (from Idle) or Retrigger
        (while it still sounds) and end it with Release.
    */
    enum State
    {
        Attack = 0,
        Hold,
        Decay,
        Sustain,
        Retrigger,
        Release,
        Idle
    };

    /** The indexes of the display values. */
    enum DisplayIndex
    {
        AttackTimeDisplay = 0,
        AttackLevelDisplay,
        HoldTimeDisplay,
        DecayTimeDisplay,
        SustainLevelDisplay,
        ReleaseTimeDisplay,
        AttackCurveDisplay,
        RetriggerDisplay,
        GateDisplay,
        numDisplayValues
    };

    /** The class index of the display buffer properties the core asks for. */
    static constexpr int displayPropertyClassIndex = 2002;

    class AhdsrRingBufferProperties;

    static constexpr float maxTimeMs = 30000.0f;
    static constexpr float minTargetRatio = 1.0e-7f;

    /** One voice of the envelope. */
    struct state_base
    {
        /** The modulation factors: attack time, (unused), decay time, sustain level, release time. */
        enum ModIndex { AttackTimeMod = 0, UnusedMod, DecayTimeMod, SustainLevelMod, ReleaseTimeMod, numModValues };

        /** Sets the voice's attack time scaled by its attack modulation factor. */
        void applyAttackTime (float ms) noexcept;
        void updateAttackCoefficients() noexcept;

        void applyDecayTime (float ms) noexcept;
        void updateDecayCoefficients() noexcept;

        void applyReleaseTime (float ms) noexcept;
        void updateReleaseCoefficients() noexcept;

        /** Advances one sample and returns the value. Audio thread. */
        float tick() noexcept;

        /** In a sustain, or a decay of non-zero time: the values tick() would give, up to
            numValues of them or the decay's end (that value included), without a call each.
            Returns how many it wrote (0 in the other stages). Audio thread.
        */
        int tickSteadyStage (float* out, int numValues) noexcept;

        /** The position for the display: the state number plus the fraction of the stage
            elapsed; exactly 3 in Sustain, -1 when idle.
        */
        float getDisplayPosition (float elapsedMs) const noexcept;

        ahdsr_base* envelope = nullptr;
        juce::int32 holdCounter = 0;
        float currentValue = 0.0f;
        juce::int32 startCounter = 0;
        float modValues[numModValues] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        float attackTime = 0.0f;
        float attackLevel = 1.0f;
        float attackCoef = 0.0f, attackBase = 1.0f;
        float decayTime = 0.0f;
        float decayCoef = 0.0f, decayBase = 1.0f;
        float releaseTime = 0.0f;
        float releaseCoef = 0.0f, releaseBase = 1.0f;
        float lastSustainValue = 1.0f;
        bool active = false;
        juce::int32 currentState = Idle;
    };

    //==============================================================================
    ahdsr_base();
    ~ahdsr_base() override;

    void setAttackTime (float ms) noexcept;
    void setHoldTime (float ms) noexcept;
    void setDecayTime (float ms) noexcept;
    void setSustainLevel (float level) noexcept;
    void setReleaseTime (float ms) noexcept;
    void setAttackCurve (float x) noexcept;
    void setDecayCurve (float x) noexcept;
    void setTargetRatio (float r) noexcept;

    /** The per-sample coefficient of an exponential that passes within the target ratio of
        its target after the time.
    */
    float calcCoefficient (float timeMs) const noexcept;

    /** Stores the rate the voices tick at and recomputes the envelope's coefficients; the
        owner then updates every voice.
    */
    void setSampleRate (double newSampleRate) noexcept;

    /** A level as the display shows it: decibels, not below -100. */
    static float levelToDisplayDecibels (float level) noexcept;

    //==============================================================================
    /** Attaches the display buffer (anything but a ring buffer detaches): the core becomes its
        writer and the buffer takes the AHDSR display properties. Not on the audio thread; the
        owner keeps the audio thread out while it changes.
    */
    void setDisplayBuffer (orvo::ComplexDataUIBase* data);

    orvo::SimpleRingBuffer* getDisplayBuffer() const noexcept     { return displayBuffer.get(); }

    /** Tells the display that the display value at the index changed. Audio-thread safe: the
        event is delivered later on the message thread.
    */
    void sendDisplayValueChange (int displayIndex) noexcept;

    double sampleRate = 44100.0;
    float attack = 20.0f;
    float attackLevel = 1.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float hold = 10.0f;
    float holdSamples = 0.0f;
    float attackBase = 0.01f;
    float decay = 300.0f;
    float decayCoef = 0.0f, decayBase = 0.0f;
    float targetRatio = minTargetRatio;
    float sustain = 1.0f;
    float release = 20.0f;
    float releaseCoef = 0.0f, releaseBase = 0.0f;
    // Written by the audio thread and the attribute handling, read by the graph on the
    // message thread: relaxed atomics, so a read sees each value whole.
    std::atomic<float> displayValues[numDisplayValues] {};
    bool retrigger = false;

private:
    orvo::SimpleRingBuffer::Ptr displayBuffer;

    JUCE_DECLARE_NON_COPYABLE (ahdsr_base)
};

//==============================================================================
/** The properties of an AHDSR display buffer: one channel of the nine display values, which
    it copies from its core before each read, and the outline of the envelope drawn from them.
*/
class ahdsr_base::AhdsrRingBufferProperties  : public orvo::SimpleRingBuffer::PropertyObject
{
public:
    explicit AhdsrRingBufferProperties (orvo::SimpleRingBuffer::WriterBase* writer);

    int getClassIndex() const override      { return displayPropertyClassIndex; }

    /** Forces 9 samples and 1 channel; true when the value had to change. */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    /** Copies the core's nine display values into the first channel, while the core exists. */
    void transformReadBuffer (juce::AudioSampleBuffer& b) override;

    /** The envelope's outline from the nine values: attack and release times widen their
        stage (20 s is a fifth of the width), levels are drawn on a scale that expands the
        quiet end. Empty unless the read buffer holds exactly nine values; only the target's
        size is used.
    */
    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                           juce::Rectangle<float> targetBounds, double startValue) const override;
};

} // namespace lattix::envelope::pimpl
