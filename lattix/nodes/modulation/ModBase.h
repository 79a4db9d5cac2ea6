#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/runtime_target/RuntimeTarget.h"
#include "lattix/core/Error.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/data/display_buffer_base.h"
#include "lattix/core/nodes/RampedValue.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <array>
#include <cmath>

namespace lattix::modulation
{

/** What a modulation source answers for one voice: a block of values, a constant or nothing. */
struct ModulationSignal
{
    enum class Kind { None, Block, Constant };

    Kind getKind() const noexcept
    {
        if (tag == 0)
            return Kind::None;

        if (values != nullptr && count != nullptr && *count != 0)
            return Kind::Block;

        return Kind::Constant;
    }

    std::uint64_t tag = 0;
    const float* values = nullptr;
    float constant = 0.0f;
    const int* count = nullptr;
    void* sourceWord = nullptr;     ///< carried for the source, never read here
};

/** One signal a source offers: an object and the query that gives its signal for a voice. */
struct SignalSlot
{
    using QueryFunction = ModulationSignal (*) (void* object, const orvo::OrvoEvent& e, bool polyphonic);

    void* object = nullptr;
    QueryFunction query = nullptr;
};

/** The table a runtime modulation source hands to the nodes bound to it. */
struct SignalSource
{
    static constexpr int numSlots = 64;

    std::array<SignalSlot, numSlots> slots {};
    double sampleRate = -1.0;
    int blockSize = 0;
};

//==============================================================================
/** The common part of the nodes that read, at run time, a modulation signal computed by a
    module of the instrument: binding to the one source of the accepted kind and hash, the rate
    relation between source and node, the per-voice read state, and block and frame reading.

    Config must provide `bool processSignal`, `static constexpr bool hasMode` and, with a mode,
    an `int mode`; Config::prepare (PrepareSpecs) is called when present.

    The source and the network ensure that binding and source updates never overlap audio
    processing; nothing here takes a lock or allocates after prepare.
*/
template <int NV, typename Indexer, int SourceType, typename Config>
class mod_base  : public orvo::SimpleRingBuffer::WriterBase,
                  public orvo::runtime_target::indexable_target<Indexer, SourceType>
{
public:
    enum RateMode { Inactive = 0, ControlRate = 1, AudioRate = 2, Mismatch = 3 };

    static constexpr int controlRateFactor = 8;

    struct VoiceState
    {
        float lastValue = 0.0f;
        RampedValue value, intensity;
        ModulationSignal signal;
        orvo::OrvoEvent noteOn;     // what the signal was asked for, to ask a new table again
        int readPosition = 0;
        int subStep = 0;
    };

    explicit mod_base (const juce::Identifier& id)
    {
        NodeTraitRegistry::addNodeToTrait (id, "IsPolyphonic");
        NodeTraitRegistry::addNodeToTrait (id, "IsProcessingOrvoEvent");
        NodeTraitRegistry::addNodeToTrait (id, "IsFixRuntimeTarget");
    }

    ~mod_base() override
    {
        auto& c = this->currentConnection;

        if (c.source != nullptr && (c.disconnectFunction == nullptr || c.disconnectFunction (c.source, this)))
            c.clear();
    }

    /** Takes a new table from the bound source (an empty one when it goes). Not on the audio thread. */
    void onSignalSource (const SignalSource& s) noexcept
    {
        signalSource = s;
        updateRateMode();

        // A voice's signal points into the old table's stores, which the source may free now.
        for (auto& v : voices)
            v.signal = querySlot (v.noteOn);
    }

    void updateRateMode() noexcept
    {
        const auto nodeRate = lastSpecs.sampleRate;

        if (lastSpecs.numChannels <= 0 || nodeRate <= 0.0 || lastSpecs.blockSize <= 0 || signalSource.sampleRate <= 0.0)
            rateMode = Inactive;
        else if (signalSource.sampleRate == nodeRate)
            rateMode = AudioRate;
        else if (signalSource.sampleRate == nodeRate * 0.125)
            rateMode = ControlRate;
        else
            rateMode = Mismatch;

        active = (rateMode == AudioRate || rateMode == ControlRate) ? 1 : 0;
    }

    void prepare (PrepareSpecs specs)
    {
        if constexpr (requires (Config& c) { c.prepare (specs); })
            config.prepare (specs);

        lastSpecs = specs;
        updateRateMode();

        if (rateMode == Mismatch)
            Error::throwError (Error::SampleRateMismatch, (int) (signalSource.sampleRate * 8.0), (int) specs.sampleRate);

        voices.prepare (specs.voiceIndex);

        const auto rate = config.processSignal ? specs.sampleRate
                                               : (specs.blockSize > 0 ? specs.sampleRate / (double) specs.blockSize : 0.0);
        const auto steps = rate > 0.0 ? (int) std::nearbyint (20.0 / (1000.0 / rate)) : 0;

        for (auto& v : voices)
        {
            v.value.setNumSteps (steps);
            v.intensity.setNumSteps (steps);
        }

        reset();
    }

    void reset() noexcept
    {
        const orvo::OrvoEvent none;

        for (auto& v : voices)
        {
            v.noteOn = none;
            v.signal = querySlot (none);
            v.value.setValueAndStop (v.value.target);
            v.intensity.setValueAndStop (v.intensity.target);
            v.lastValue = v.value.target;
            v.readPosition = 0;
            v.subStep = 0;
        }
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (! e.isNoteOn())
            return;

        auto& v = voices.get();
        v.noteOn = e;
        v.signal = querySlot (e);

        if constexpr (NV > 1)
        {
            if (isPolyphonicQuery())
                v.readPosition = e.getTimeStamp() / controlRateFactor;

            v.value.setValueAndStop (v.value.target);
            v.intensity.setValueAndStop (v.intensity.target);
        }

        switch (v.signal.getKind())
        {
            case ModulationSignal::Kind::Constant:  v.lastValue = v.signal.constant; break;
            case ModulationSignal::Kind::Block:     v.lastValue = v.signal.values[juce::jlimit (0, *v.signal.count - 1, v.readPosition)]; break;
            case ModulationSignal::Kind::None:      break;
        }

        lastValue = v.lastValue;
        pending = 1;
    }

    void process (BlockData& d) noexcept
    {
        if (active == 0)
            return;

        auto& v = voices.get();
        const auto n = d.numSamples;
        const auto kind = v.signal.getKind();
        float first = 0.0f;

        if (config.processSignal && d.numChannels > 0 && n > 0)
        {
            auto* s = d.channels[0];

            if (kind == ModulationSignal::Kind::Constant)
            {
                v.lastValue = v.signal.constant;
                juce::FloatVectorOperations::fill (s, v.signal.constant, n);
                applyMode (v, s, n);
            }
            else if (kind == ModulationSignal::Kind::Block)
            {
                const auto count = *v.signal.count;
                const auto* src = v.signal.values;

                if (rateMode == AudioRate)
                {
                    // a source that breaks its count promise is read only up to its count
                    const auto numToCopy = juce::jlimit (0, n, count - v.readPosition);
                    juce::FloatVectorOperations::copy (s, src + v.readPosition, numToCopy);
                    juce::FloatVectorOperations::fill (s + numToCopy, numToCopy > 0 ? s[numToCopy - 1] : v.lastValue, n - numToCopy);
                    v.lastValue = s[n - 1];
                    advanceReadPosition (v, numToCopy, count);
                }
                else
                {
                    const auto numValues = juce::jlimit (0, juce::jmax (0, count - v.readPosition), n / controlRateFactor);
                    int i = 0;

                    for (int k = 0; k < numValues; ++k)
                    {
                        const auto from = v.lastValue, to = src[v.readPosition + k];

                        for (int sub = 0; sub < controlRateFactor; ++sub)
                            s[i++] = from * (1.0f - (float) sub * 0.125f) + to * ((float) sub * 0.125f);

                        v.lastValue = to;
                    }

                    juce::FloatVectorOperations::fill (s + i, v.lastValue, n - i);
                    advanceReadPosition (v, numValues, count);
                }

                applyMode (v, s, n);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    s[i] = v.value.advance();
            }

            first = s[0];
        }
        else if (! config.processSignal)
        {
            if (kind == ModulationSignal::Kind::Constant)
            {
                first = v.signal.constant;
                applyMode (v, &first, 1);
            }
            else if (kind == ModulationSignal::Kind::Block)
            {
                const auto count = *v.signal.count;
                first = v.signal.values[juce::jlimit (0, count - 1, v.readPosition)];
                const auto advance = rateMode == AudioRate ? n : juce::jmax (1, n / controlRateFactor);
                advanceReadPosition (v, advance, count);
                applyMode (v, &first, 1);
            }
            else
            {
                first = v.value.advance();
            }
        }
        else
        {
            return;
        }

        writeToDisplay (first, juce::jmax (2, n / 32));
        lastValue = first;
        pending = 1;
    }

    void processFrame (float& firstSample) noexcept
    {
        if (active == 0)
            return;

        auto& v = voices.get();
        float value = 0.0f;

        switch (v.signal.getKind())
        {
            case ModulationSignal::Kind::None:
                value = v.value.advance();
                break;

            case ModulationSignal::Kind::Constant:
                value = v.signal.constant;
                applyMode (v, &value, 1);
                break;

            case ModulationSignal::Kind::Block:
            {
                const auto count = *v.signal.count;
                const auto w = v.signal.values[juce::jlimit (0, count - 1, v.readPosition)];

                if (rateMode == ControlRate)
                {
                    const auto fraction = (float) v.subStep * 0.125f;
                    value = v.lastValue * (1.0f - fraction) + w * fraction;

                    if (++v.subStep == controlRateFactor)
                    {
                        v.subStep = 0;
                        v.lastValue = w;
                        advanceReadPosition (v, 1, count);
                    }
                }
                else
                {
                    value = w;
                    advanceReadPosition (v, 1, count);
                }

                applyMode (v, &value, 1);
                break;
            }
        }

        lastValue = value;
        pending = 1;

        if (++frameCounter == 64)
        {
            frameCounter = 0;
            writeToDisplay (value, 2);
        }

        if (config.processSignal)
            firstSample = value;
    }

    void processMonoFrame (float& s) noexcept                   { processFrame (s); }
    void processStereoFrame (float& l, float&) noexcept         { processFrame (l); }

    /** Gives the latest value once after each process or note-on. */
    bool handleModulation (double& value) noexcept
    {
        if (pending == 0)
            return false;

        pending = 0;
        value = (double) lastValue;
        return true;
    }

    /** Attaches the display (anything but a ring buffer detaches). Not on the audio thread. */
    void setDisplayBuffer (orvo::ComplexDataUIBase* data)
    {
        displayBuffer = dynamic_cast<orvo::SimpleRingBuffer*> (data);

        if (displayBuffer != nullptr)
        {
            lattix::core::registerModulationPlotProperties();

            {
                // a plain modulation plot, whatever the buffer showed before
                const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (displayBuffer.get());
                displayBuffer->setCurrentWriter (this);
                displayBuffer->propertyObjectClassIndex = data::display_buffer_base<1>::modPlotterClassIndex;
            }

            // a few values per block: a short plot spans a useful stretch of time
            if (auto* plot = lattix::core::getModulationPlotProperties (*displayBuffer))
                plot->setProperty ("BufferLength", plotLength);
        }
    }

    /** The length a modulation node asks its plot for (the plot rounds it into its range). */
    static constexpr int plotLength = 2048;

    /** The "Value" and "Intensity" targets, ramped over 20 ms per voice. */
    void setValue (double newValue) noexcept
    {
        for (auto& v : voices)
            v.value.setTarget ((float) newValue);
    }

    void setIntensity (double newValue) noexcept
    {
        for (auto& v : voices)
            v.intensity.setTarget ((float) newValue);
    }

    /** Replaces each value by the config's mode, advancing both ramps once per value. */
    void applyMode (VoiceState& v, float* data, int numValues) noexcept
    {
        if constexpr (Config::hasMode)
        {
            const auto mode = config.mode;

            for (int i = 0; i < numValues; ++i)
                data[i] = applyModeToValue (mode, data[i], v.value.advance(), v.intensity.advance());
        }
        else
        {
            juce::ignoreUnused (v, data, numValues);
        }
    }

    static float applyModeToValue (int mode, float x, float value, float intensity) noexcept
    {
        switch (mode)
        {
            case 0:  return juce::jlimit (0.0f, 1.0f, value - intensity + intensity * value * x);
            case 1:  return juce::jlimit (0.0f, 1.0f, value + intensity * x);
            case 2:  return juce::jlimit (0.0f, 1.0f, value + intensity * (2.0f * x - 1.0f));
            case 3:
            case 4:  return x;
            case 5:  return value * (1.0f - intensity + intensity * x);
            default: return juce::jlimit (0.0f, 1.0f, x);
        }
    }

    Config config;
    PrepareSpecs lastSpecs;
    SignalSource signalSource;
    int slotIndex = 0;
    VoiceData<VoiceState, NV> voices;
    int rateMode = Inactive;
    int active = 0;
    int pending = 0;
    float lastValue = 0.0f;
    int frameCounter = 0;

protected:
    bool isPolyphonicQuery() const noexcept
    {
        if constexpr (NV == 1)
            return false;
        else
            return lastSpecs.voiceIndex != nullptr && lastSpecs.voiceIndex->isEnabled();
    }

    ModulationSignal querySlot (const orvo::OrvoEvent& e) const noexcept
    {
        if (slotIndex >= 0 && slotIndex < SignalSource::numSlots)
        {
            const auto& slot = signalSource.slots[(size_t) slotIndex];

            if (slot.object != nullptr && slot.query != nullptr)
                return slot.query (slot.object, e, isPolyphonicQuery());
        }

        return {};
    }

    static void advanceReadPosition (VoiceState& v, int delta, int count) noexcept
    {
        v.readPosition += delta;

        // the source promises whole blocks; a position past its count also starts over
        if (v.readPosition >= count)
            v.readPosition = 0;
    }

    void writeToDisplay (float value, int count) noexcept
    {
        if constexpr (NV > 1)
            if (voices.computeVoiceIndex() > 0)
                return;

        if (displayBuffer != nullptr && (displayBuffer->isActive() || displayBuffer->getCurrentWriter() == this))
            displayBuffer->write ((double) value, count);
    }

    orvo::SimpleRingBuffer::Ptr displayBuffer;
};

//==============================================================================
/** A mod_base whose slot is chosen by its "Index" parameter. */
template <int NV, typename Indexer, int SourceType, typename Config>
class indexable_mod_base  : public mod_base<NV, Indexer, SourceType, Config>
{
public:
    explicit indexable_mod_base (const juce::Identifier& id)
        : mod_base<NV, Indexer, SourceType, Config> (id)
    {
        NodeTraitRegistry::addNodeToTrait (id, "NeedsModConfig");
    }

    /** 64 and -1 are valid settings that address no slot. */
    void setIndex (double value) noexcept
    {
        const auto rounded = std::isfinite (value) ? std::nearbyint (juce::jlimit (-1.0, 64.0, value)) : -1.0;
        this->slotIndex = juce::jlimit (-1, 64, (int) rounded);
        this->reset();
    }
};

} // namespace lattix::modulation
