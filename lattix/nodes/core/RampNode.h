/*
 * Adds a looping ramp to the audio and passes its latest value on as modulation. The setters write
 * increment, loop start and gate into the voice states; process() or processFrame() advances the
 * position, stores lastValue and raises changed, and handleModulation() hands that value out once
 * and lowers the flag. The ring buffer is attached through an atomic pointer, which the rendering
 * calls read each time they show a value.
 */
#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <atomic>

namespace lattix::core
{

/** A ramp that rises by one step per sample while its gate is on and jumps back to its loop
    start once it passes 1; it adds itself to every channel and reports its value as
    modulation. The display slot's ring buffer shows the position. Audio-thread code neither
    allocates nor locks.
*/
template <int NV, int unused = 1>
struct ramp  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "ramp"; }
    static juce::String getDescription()        { return "Creates a ramp signal that can be used as modulation source"; }

    ramp() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "UseRingBuffer");

        // The same step that computeIncrement() gives for the default period: 100 ms at 44100 is
        // 4410 samples, and 10 / 44100 equals 1 / 4410.
        for (auto& s : states.getAll())
            s.increment = juce::jmax (10.0 / sampleRate, 1.0e-7);
    }

    void prepare (PrepareSpecs specs) noexcept
    {
        sampleRate = specs.sampleRate;
        handler = specs.voiceIndex;
        states.prepare (specs.voiceIndex);

        if (periodTime > 0.0)
            for (auto& s : states.getAll())
                s.increment = computeIncrement();
    }

    void reset() noexcept
    {
        for (auto& s : states)
            s.position = 0.0;
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    bool handleModulation (double& v) noexcept
    {
        // The polyphonic form reports nothing unless a voice is being rendered, and it must find
        // this out before it asks for that voice's state.
        if constexpr (NV > 1)
            if (handler == nullptr || states.computeVoiceIndex() == -1)
                return false;

        auto& s = states.get();

        if (! s.changed)
            return false;

        // Clearing the flag makes a second call without rendering in between return false, as does
        // a ramp whose gate has stayed closed since the last report.
        s.changed = false;
        v = (double) s.lastValue;
        return true;
    }

    void process (BlockData& d) noexcept
    {
        auto& s = states.get();

        if (s.running)
        {
            // Declared outside the channel loop so that the end position survives it; with no
            // channels it is simply the old position.
            double p = s.position;

            for (int c = 0; c < d.numChannels; ++c)
            {
                // Each channel starts again from the stored position, so they all get the same
                // ramp and the position advances by one block, not by one per channel.
                p = s.position;

                for (int i = 0; i < d.numSamples; ++i)
                {
                    // The test comes before the output, so 1 itself is still heard and the
                    // overshoot is dropped. With an increment of 0.25 and a loop start of 0.5 the
                    // samples are 0, 0.25, 0.5, 0.75, 1, 0.5, 0.75.
                    if (p > 1.0)
                        p = s.loopStart;

                    d.channels[c][i] += (float) p;
                    p += s.increment;
                }
            }

            s.position = p;
            s.lastValue = (float) p;
            s.changed = true;
        }

        // Also runs while the gate is closed; the position is 0 then, so the display shows a flat
        // line.
        showOnDisplay (s.position, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept           { processFrame (&x, 1); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float f[2] = { l, r };
        processFrame (f, 2);
        l = f[0];
        r = f[1];
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::DisplayBuffer)
            return;

        auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (data);

        if (rb != nullptr)
            showAsModulationPlot (*rb);

        // Published only after the buffer is set up, so a thread that loads the pointer also sees
        // that setup. Anything that is not a ring buffer stores null and detaches the display.
        display.store (rb, std::memory_order_release);
    }

    void setPeriodTime (double v) noexcept
    {
        // Written as a negation so that NaN is turned away together with zero and negative times.
        if (! (v > 0.0))
            return;

        periodTime = v;

        // Only the slope changes; a running ramp goes on from its present position.
        if (sampleRate > 0.0)
            for (auto& s : states)
                s.increment = computeIncrement();
    }

    void setLoopStart (double v) noexcept
    {
        const auto l = std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;

        for (auto& s : states)
            s.loopStart = l;
    }

    void setGate (double v) noexcept
    {
        const auto on = v > 0.5;

        for (auto& s : states)
        {
            // Acts on a change alone, so a repeated "On" does not restart the ramp. A newly opened
            // gate begins at 0, not at the loop start, which matters only after the first pass.
            if (s.running != on)
            {
                s.running = on;
                s.position = 0.0;
            }
        }
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data period ("PeriodTime", { 0.1, 1000.0, 0.1 }, 100.0);
        period.callback = parameter::ParameterCallback::forMember<ramp, &ramp::setPeriodTime> (this);
        period.converter = "Time";
        list.add (std::move (period));

        parameter::data loop ("LoopStart", { 0.0, 1.0 }, 0.0);
        loop.callback = parameter::ParameterCallback::forMember<ramp, &ramp::setLoopStart> (this);
        loop.converter = "NormalizedPercentage";
        list.add (std::move (loop));

        parameter::data gate ("Gate", { 0.0, 1.0, 1.0 }, 1.0);
        gate.valueNames = { "Off", "On" };
        gate.callback = parameter::ParameterCallback::forMember<ramp, &ramp::setGate> (this);
        list.add (std::move (gate));
    }

private:
    struct State
    {
        double position = 0.0, increment = 0.0, loopStart = 0.0;
        // A state starts with its gate closed and adds nothing until setGate() opens it.
        bool running = false, changed = false;
        float lastValue = 0.0f;
    };

    double computeIncrement() const noexcept
    {
        // The period is in milliseconds and covers the full way from 0 to 1, so a loop start of
        // 0.5 repeats in half that time. The inner limit prevents extremely short periods, the
        // outer one keeps very long ramps moving.
        return juce::jmax (1.0 / (juce::jmax (periodTime / 1000.0, 0.00001) * sampleRate), 1.0e-7);
    }

    void processFrame (float* f, int numChannels) noexcept
    {
        auto& s = states.get();

        if (! s.running)
            return;

        auto x = s.position;
        s.position = x + s.increment;

        if (x > 1.0)
        {
            x = s.loopStart;
            s.position = s.loopStart;
        }

        for (int c = 0; c < numChannels; ++c)
            f[c] += (float) x;

        s.lastValue = (float) x;
        s.changed = true;
        showOnDisplay (x, 1);
    }

    void showOnDisplay (double value, int numSamples) noexcept
    {
        // the buffer skips the write itself while its lock is taken
        if (auto* rb = display.load (std::memory_order_acquire))
            rb->write (value, numSamples);
    }

    double sampleRate = 44100.0;
    double periodTime = 100.0;
    VoiceIndexHandler* handler = nullptr;
    VoiceData<State, NV> states;
    // Not owned by the node; null means that no display is attached.
    std::atomic<orvo::SimpleRingBuffer*> display { nullptr };
};

} // namespace lattix::core
