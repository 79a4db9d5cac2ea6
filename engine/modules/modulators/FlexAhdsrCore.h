#pragma once

#include "engine/modules/modulators/flex_ahdsr_base.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace orvo
{

/** The flexible envelope: attack, hold, decay, sustain and release stages, a level for the
    attack peak and a bendable curve for each moving stage, with three playback modes
    (one-shot, hold at the sustain until the note-off, loop while the note is held).

    The envelope core for a fixed number of voices, shared by the two envelopes that use it:
    the flexible AHDSR modulator runs one with a voice per synth voice at the control rate,
    and the node graph's flexible AHDSR node wraps one. Parameters are set from any thread between ticks
    (the owner serialises them); ticks run on the audio thread and never allocate. It writes
    its progress and its settings to an attached display buffer.
*/
class FlexAhdsrCore  : public flex_ahdsr_base
{
public:
    enum Parameters
    {
        Attack = 0,
        Hold,
        Decay,
        Sustain,
        Release,
        Mode,
        AttackLevel,
        AttackCurve,
        DecayCurve,
        ReleaseCurve,
        numParameters
    };

    enum Stage
    {
        Idle = 0,
        AttackStage,
        HoldStage,
        DecayStage,
        SustainStage,
        ReleaseStage,
        Done,
        numStages
    };

    enum PlaybackMode
    {
        OneShot = 0,
        SustainUntilNoteOff,
        LoopWhileHeld
    };

    /** The smoothing of every stage's target and curve, so that parameter steps don't click. */
    static constexpr double smoothingMs = 20.0;

    /** A linear ramp towards a target over a fixed number of samples. */
    struct ramp
    {
        void prepare (int numSteps) noexcept;
        void set (float newTarget) noexcept;
        void jump() noexcept                 { value = target; stepsLeft = 0; }
        float advance() noexcept;

        float value = 0.0f, target = 0.0f, delta = 0.0f;
        int length = 0, stepsLeft = 0;
    };

    /** One voice. */
    struct state
    {
        int mode = SustainUntilNoteOff;
        int stage = Idle;
        ramp targets[numStages];
        ramp curves[numStages];
        float lengths[numStages] = {};
        float length = 0.0f;
        float position = 0.0f;
        float startValue = 0.0f;
        float value = 0.0f;
        bool gate = false;
    };

    explicit FlexAhdsrCore (int numVoices);

    /** Takes the rate the voices tick at (when above 0), prepares every ramp for 20 ms,
        recomputes the stage lengths and resets. Not on the audio thread.
    */
    void prepare (double newSampleRate);

    /** Every voice idle, every ramp at its target. */
    void reset() noexcept;

    /** Sets the parameter for every voice and tells an attached display which one changed
        (delivered later, so it is audio-thread safe).
    */
    void setParameter (int index, double value) noexcept;
    double getParameter (int index) const noexcept;

    /** Sets the gate and starts the attack from the voice's current value. Audio thread. */
    void noteOn (int voice) noexcept;

    /** Clears the gate and starts the release from the value reached. Audio thread. */
    void noteOff (int voice) noexcept;

    /** Advances the voice one sample and returns its value. Audio thread. */
    float tick (int voice) noexcept;

    /** Silences the voice and makes it idle: its next note starts from 0. Audio thread. */
    void resetVoice (int voice) noexcept;

    /** True from the note-on until the envelope has finished. */
    bool isActive (int voice) const noexcept;

    int getNumVoices() const noexcept                      { return (int) voices.size(); }
    const state& getState (int voice) const noexcept       { return voices[(size_t) voice]; }

    /** The curve factor of a curve parameter: 2^((value - 0.5) * 8), 1 for a straight line. */
    static float curveFactor (double value) noexcept;

    //==============================================================================
    /** Shows the voice's position (stage + fraction of the stage) on the attached display
        while the voice is active; its values are the ones the snapshot shows. Audio thread:
        lock-free.
    */
    void updateDisplay (int voice) noexcept;

    /** Times and mode-independent levels: "Attack", "Hold", "Decay" and "Release" as set,
        "Sustain", "AttackLevel" and the curves from the voice last shown, "Mode" 0.
    */
    void getDisplayValues (float* values) const override;

    void setDisplayParameter (int parameterIndex, double newValue) override    { setParameter (parameterIndex, newValue); }

private:
    void advanceStage (state& s) noexcept;
    void updateVoice (state& s, int index) noexcept;
    float stageTarget (int stage) const noexcept;

    /** Copies what the graph shows into shownValues; on the thread that sets the parameters. */
    void storeShownValues() noexcept;

    std::vector<state> voices;
    std::atomic<int> lastShownVoice { 0 };

    // The snapshot the graph reads on the message thread while parameters change on the audio
    // thread: relaxed atomics, so each value is read whole.
    std::atomic<float> shownValues[numParameters] {};
    double sampleRate = 44100.0;
    double parameters[numParameters] = { 5.0, 0.0, 300.0, 0.5, 300.0, 1.0, 1.0, 0.5, 0.5, 0.5 };

    JUCE_DECLARE_NON_COPYABLE (FlexAhdsrCore)
};

} // namespace orvo
