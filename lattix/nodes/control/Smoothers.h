#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/nodes/properties/NodeProperty.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <atomic>
#include <limits>
#include <utility>
#include <cmath>

namespace lattix
{
class NodeBase;
}

namespace lattix::smoothers
{

/** A control-rate smoother of a value: set() gives it a target, advance() makes one control
    step towards it. Setters address the voices in scope (all of them outside a rendered voice),
    advance the rendered voice. Nothing allocates or locks.
*/
struct base
{
    virtual ~base() = default;

    /** The current value of the addressed voice. */
    virtual float get() noexcept = 0;

    /** Jumps to the target. */
    virtual void reset() noexcept = 0;

    virtual void set (double target) noexcept = 0;

    /** One control step; the value after it. */
    virtual float advance() noexcept = 0;

    /** Takes the control rate (the sample rate over the block size) and the voice handler. */
    virtual void prepare (PrepareSpecs specs) noexcept = 0;

    /** Recomputes each voice's step data from the stored smoothing time and rate. */
    virtual void refreshSmoothingTime() noexcept = 0;

    virtual void initialise (NodeBase* node)    { juce::ignoreUnused (node); }

    /** Stores the time and refreshes the steps from it. */
    void setSmoothingTime (double newTimeMs) noexcept
    {
        smoothingTimeMs = newTimeMs;
        refreshSmoothingTime();
    }

    static double getControlRate (const PrepareSpecs& specs) noexcept
    {
        return specs.blockSize > 0 ? specs.sampleRate / (double) specs.blockSize : 0.0;
    }

    double controlRate = 0.0;
    double smoothingTimeMs = 0.0;
    bool enabled = true;
    VoiceIndexHandler* handler = nullptr;
};

//==============================================================================
/** Passes each value straight on. */
template <int NV>
struct no  : public base
{
    struct State { float value = 0.0f; };

    float get() noexcept override                       { return state.get().value; }
    void reset() noexcept override                      {}
    float advance() noexcept override                   { return state.get().value; }
    void refreshSmoothingTime() noexcept override       {}

    void set (double target) noexcept override
    {
        for (auto& s : state)
            s.value = (float) target;
    }

    void prepare (PrepareSpecs specs) noexcept override
    {
        handler = specs.voiceIndex;
        controlRate = getControlRate (specs);
        state.prepare (specs.voiceIndex);
    }

    VoiceData<State, NV> state;
};

//==============================================================================
/** Moves to each target in equal steps over the smoothing time, one step per control step.
    Each step reports the value before it, so the target arrives after the step count plus one
    steps.
*/
template <int NV>
struct linear_ramp  : public base
{
    struct State
    {
        double current = 0.0, target = 0.0, delta = 0.0;
        int numSteps = 0, stepsLeft = 0;
        double stepFactor = 0.0;
    };

    /** The step count for a time at a control rate: rounded to the nearest, ties to even. */
    static int computeNumSteps (double timeMs, double rate) noexcept
    {
        if (rate <= 0.0 || timeMs <= 0.0)
            return 0;

        return (int) std::nearbyint (timeMs / (1000.0 / rate));
    }

    float get() noexcept override
    {
        auto& s = state.get();
        return (float) (enabled ? s.current : s.target);
    }

    void reset() noexcept override
    {
        for (auto& s : state)
        {
            s.current = s.target;
            s.stepsLeft = 0;
            s.delta = 0.0;
        }
    }

    void set (double target) noexcept override
    {
        for (auto& s : state)
        {
            if (s.numSteps != 0)
            {
                s.delta = (target - s.current) * s.stepFactor;
            }
            else
            {
                s.current = target;
                s.delta = 0.0;
            }

            s.target = target;
            s.stepsLeft = s.numSteps;
        }
    }

    float advance() noexcept override
    {
        auto& s = state.get();

        if (! enabled)
            return (float) s.target;

        const auto r = s.current;

        if (s.stepsLeft > 0)
        {
            // the last step lands on the target, free of the steps' rounding
            s.current = --s.stepsLeft == 0 ? s.target : s.current + s.delta;
        }

        return (float) r;
    }

    void refreshSmoothingTime() noexcept override
    {
        for (auto& s : state)
            updateSteps (s);
    }

    void prepare (PrepareSpecs specs) noexcept override
    {
        handler = specs.voiceIndex;
        controlRate = getControlRate (specs);
        state.prepare (specs.voiceIndex);

        for (auto& s : state.getAll())
            updateSteps (s);
    }

    VoiceData<State, NV> state;

private:
    void updateSteps (State& s) const noexcept
    {
        s.numSteps = computeNumSteps (smoothingTimeMs, controlRate);
        s.stepFactor = s.numSteps > 0 ? 1.0 / (double) s.numSteps : 0.0;
    }
};

//==============================================================================
/** A one-pole low pass with a cutoff of 1000 / time Hz at the control rate; it reports while
    it is 0.001 or more away from its target. A time of 0 (or no control rate yet) jumps.
*/
template <int NV>
struct low_pass  : public base
{
    struct State
    {
        float target = 0.0f, current = 0.0f, previous = 0.0f;
        bool moving = false;
    };

    static constexpr float threshold = 0.001f;

    /** The feedback gain for a time at a control rate; 0 switches smoothing off. */
    static float computeCoefficient (double timeMs, double rate) noexcept
    {
        if (timeMs <= 0.0 || rate <= 0.0)
            return 0.0f;

        return (float) std::exp (-2.0 * juce::MathConstants<double>::pi * (1000.0 / timeMs) / rate);
    }

    float get() noexcept override                   { return state.get().current; }

    void reset() noexcept override
    {
        for (auto& s : state)
        {
            s.current = s.target;
            s.previous = s.target;
            s.moving = false;
        }
    }

    void set (double target) noexcept override
    {
        const auto t = (float) target;

        for (auto& s : state)
        {
            if (t != s.target)
            {
                s.target = t;
                s.moving = t != s.current;
            }
        }
    }

    float advance() noexcept override
    {
        auto& s = state.get();

        if (! enabled)
            return s.target;

        if (s.moving)
        {
            // the coefficient may change on another thread: one atomic read, no lock
            const auto c = coefficient.load (std::memory_order_relaxed);
            const auto y = c > 0.0f ? s.target * (1.0f - c) + c * s.previous : s.target;

            s.previous = y;
            s.moving = std::abs (y - s.target) >= threshold;
            s.current = y;
        }

        return s.current;
    }

    void refreshSmoothingTime() noexcept override
    {
        coefficient.store (computeCoefficient (smoothingTimeMs, controlRate), std::memory_order_relaxed);
    }

    void prepare (PrepareSpecs specs) noexcept override
    {
        handler = specs.voiceIndex;
        controlRate = getControlRate (specs);
        state.prepare (specs.voiceIndex);
        coefficient.store (computeCoefficient (smoothingTimeMs, controlRate), std::memory_order_relaxed);
    }

    VoiceData<State, NV> state;
    std::atomic<float> coefficient { 0.0f };
};

//==============================================================================
/** What the editor of a dynamic smoother sees. */
struct dynamic_base  : public base
{
    ~dynamic_base() override    { masterReference.clear(); }

    class editor;

    static juce::StringArray getModes()         { return { "NoSmoothing", "Linear Ramp", "Low Pass" }; }

    /** 0 "NoSmoothing", 1 "Linear Ramp", 2 "Low Pass". */
    int getModeIndex() const noexcept           { return modeIndex.load (std::memory_order_relaxed); }

    /** The value of the last control step. */
    float getLastValue() const noexcept         { return lastValue; }

    /** Whether the last control step brought a new value; clears the mark. */
    bool checkChanged() noexcept                { return std::exchange (changed, false); }

protected:
    std::atomic<int> modeIndex { 1 };
    double storedTarget = 0.0;
    float lastValue = 0.0f;
    bool changed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};

/** One of the three smoothers, chosen by the node's "Mode" property. */
template <int NV>
struct dynamic  : public dynamic_base
{
    dynamic() = default;

    void initialise (NodeBase* node) override
    {
        modeProperty.initialise (node);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            setMode (v.toString());
        }, true);
    }

    /** Selects a smoother by its name (an unknown one selects the linear ramp), which starts at
        the stored target with the current time.
    */
    void setMode (const juce::String& modeName) noexcept
    {
        auto index = getModes().indexOf (modeName);

        if (index < 0)
            index = 1;

        base* next = index == 0 ? static_cast<base*> (&noSmoothing)
                   : index == 2 ? static_cast<base*> (&lowPass)
                                : static_cast<base*> (&linearRamp);

        if (next->smoothingTimeMs != smoothingTimeMs)
            next->setSmoothingTime (smoothingTimeMs);

        next->set (storedTarget);
        next->reset();

        modeIndex.store (index, std::memory_order_relaxed);
        selected.store (next, std::memory_order_release);
    }

    /** The value of the last control step, whichever smoother made it. */
    float get() noexcept override                   { return lastValue; }
    void reset() noexcept override                  { selected.load (std::memory_order_acquire)->reset(); }

    void set (double target) noexcept override
    {
        storedTarget = target;
        selected.load (std::memory_order_acquire)->set (target);
    }

    float advance() noexcept override
    {
        if (! enabled)
            return lastValue;

        // the linear ramp, which nearly every user keeps, is called by name so that it inlines:
        // a network steps this once per frame
        auto* s = selected.load (std::memory_order_acquire);
        const auto v = s == &linearRamp ? linearRamp.linear_ramp<NV>::advance() : s->advance();

        if (v != lastValue)
        {
            lastValue = v;
            changed = true;
        }

        return v;
    }

    void prepare (PrepareSpecs specs) noexcept override
    {
        handler = specs.voiceIndex;
        controlRate = getControlRate (specs);
        noSmoothing.prepare (specs);
        linearRamp.prepare (specs);
        lowPass.prepare (specs);
    }

    /** Gives the selected smoother this one's time when it differs. */
    void refreshSmoothingTime() noexcept override
    {
        auto* s = selected.load (std::memory_order_acquire);

        if (s->smoothingTimeMs != smoothingTimeMs)
            s->setSmoothingTime (smoothingTimeMs);
    }

    base& getSelected() noexcept                    { return *selected.load (std::memory_order_acquire); }

private:
    no<NV> noSmoothing;
    linear_ramp<NV> linearRamp;
    low_pass<NV> lowPass;
    std::atomic<base*> selected { &linearRamp };
    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Linear Ramp") };
};

} // namespace lattix::smoothers
