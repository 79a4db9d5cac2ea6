#pragma once

#include <juce_core/juce_core.h>

namespace lattix::envelope::pimpl
{

/** The attack-hold-decay-sustain-release envelope shared by the AHDSR envelope modulator and
    the AHDSR nodes: the envelope-wide settings with their precomputed coefficients, and a
    per-voice state that advances one sample per tick.

    Every setter sanitises its argument and clamps it; no operation reports an error. The
    owner serialises setters and ticks (the core takes no lock).
*/
class ahdsr_base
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
    virtual ~ahdsr_base() = default;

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
    float displayValues[numDisplayValues] = {};
    bool retrigger = false;

private:
    JUCE_DECLARE_NON_COPYABLE (ahdsr_base)
};

} // namespace lattix::envelope::pimpl
