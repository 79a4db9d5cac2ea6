#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/modulation/GlobalSourceTableReader.h"
#include "lattix/nodes/modulation/ModBase.h"

#include <vector>

namespace lattix::core
{

/** Combines two global modulators the way a row of the modulation matrix does: a source, and
    an auxiliary one that scales the intensity ("Intensity" x (1 - "AuxIntensity" +
    "AuxIntensity" x aux)), in "Scale", "Unipolar" or "Bipolar" mode, optionally inverted and
    with a zero position, applied to channel 0. Its runtime target takes the global modulator
    container's signal table and hands it to both readers. Other channels are left alone.

    The display follows the voice of the latest event. Audio-thread code neither allocates nor
    locks; the two buffers grow in prepare only.
*/
template <int NV>
struct matrix_mod  : public orvo::SimpleRingBuffer::WriterBase,
                     public polyphonic_base,
                     public orvo::runtime_target::indexable_target<orvo::runtime_target::indexers::fix_hash<1>, 4>,
                     public orvo::GlobalModulatorContainer::SourceTableTarget
{
    enum Parameters { SourceIndex = 0, Intensity, Mode, Inverted, AuxIndex, AuxIntensity, ZeroPosition };
    enum CombineMode { Scale = 0, Unipolar, Bipolar };

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "matrix_mod"; }
    static juce::String getDescription()        { return "A modulator that connects to global modulators with the feature set of the modulation matrix"; }

    /** The readers' settings: they fill their buffer, the source as it reads (mode 4), the aux
        reader scaling its "Intensity" by the aux signal (mode 5).
    */
    template <int M>
    struct internal_config
    {
        static constexpr bool hasMode = true;
        bool processSignal = true;
        int mode = M;
    };

    template <int M>
    using Reader = modulation::indexable_mod_base<NV, orvo::runtime_target::indexers::fix_hash<1>, 4, internal_config<M>>;

    matrix_mod()  : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
    }

    ~matrix_mod() override
    {
        // while the node is whole: the container finds its table target only in a whole node
        auto& c = this->currentConnection;

        if (c.source != nullptr && (c.disconnectFunction == nullptr || c.disconnectFunction (c.source, this)))
            c.clear();
    }

    /** The container's table of sources, when the node binds and when its sources change;
        both readers read it. Not on the audio thread.
    */
    void setSourceTable (const orvo::GlobalModulatorContainer::SourceTable& table) override
    {
        onSignalSource (tableReader.update (table));
    }

    /** The container sends no table when the node leaves it: both readers fall inactive then. */
    void onConnectionChanged() override
    {
        if (! isConnected())
            onSignalSource ({});
    }

    /** Takes the container's signal table for both readers. Not on the audio thread. */
    void onSignalSource (const modulation::SignalSource& s) noexcept
    {
        source.onSignalSource (s);
        aux.onSignalSource (s);
    }

    void prepare (PrepareSpecs specs)
    {
        lastSpecs = specs;
        handler = specs.voiceIndex;
        source.prepare (specs);
        aux.prepare (specs);

        const auto size = (size_t) juce::jmax (0, specs.blockSize);

        // a buffer that is large enough keeps its values: without a container they go on
        for (auto* b : { &bufferA, &bufferB })
            if (b->size() < size)
                b->resize (size, 0.0f);
    }

    void reset() noexcept
    {
        source.reset();
        aux.reset();
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        displayVoice = handler != nullptr ? handler->getVoiceIndex() : -1;

        if (e.isNoteOn())
        {
            source.handleOrvoEvent (e);
            aux.handleOrvoEvent (e);
        }
    }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 1 || d.numSamples < 1)
            return;

        if (d.numSamples == 1)
        {
            processMonoFrame (d.channels[0][0]);
            return;
        }

        auto capacity = (int) juce::jmin (bufferA.size(), bufferB.size());

        if (capacity == 0)
            return;

        // A control-rate reader takes one value per whole 8 samples of its block: parts of a
        // multiple of 8 leave the remainder to the last part, as an unsplit block does.
        if (capacity >= 8 && d.numSamples > capacity)
            capacity -= capacity % 8;

        const auto showThisVoice = currentVoiceIndex() == displayVoice;
        float first = 0.0f;

        // blocks longer than prepared run in parts, so that the buffers need not grow here
        for (int start = 0; start < d.numSamples; start += capacity)
        {
            const auto n = juce::jmin (capacity, d.numSamples - start);
            auto* a = bufferA.data();
            auto* b = bufferB.data();

            float* ca[] = { a };
            float* cb[] = { b };
            BlockData da { ca, nullptr, n, 0, 1 };
            BlockData db { cb, nullptr, n, 0, 1 };
            source.process (da);
            aux.process (db);

            combine (d.channels[0] + start, a, b, n);

            if (start == 0)
                first = a[0];

            if (showThisVoice && displayBuffer != nullptr)
            {
                const float* shown[] = { a };
                displayBuffer->write (shown, 1, n);
            }
        }

        lastValue = first;
        pending = 1;
    }

    void processMonoFrame (float& x) noexcept
    {
        float a = 0.0f, b = 0.0f;
        source.processFrame (a);
        aux.processFrame (b);
        combine (&x, &a, &b, 1);

        if (displayBuffer != nullptr)
            displayBuffer->write ((double) a, 1);

        lastValue = a;
        pending = 1;
    }

    void processStereoFrame (float& l, float&) noexcept     { processMonoFrame (l); }

    bool handleModulation (double& value) noexcept
    {
        if (pending == 0)
            return false;

        pending = 0;
        value = (double) lastValue;
        return true;
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::DisplayBuffer)
            return;

        displayBuffer = dynamic_cast<orvo::SimpleRingBuffer*> (data);

        if (auto* rb = displayBuffer.get())
        {
            rb->setCurrentWriter (this);
            showAsModulationPlot (*rb);
        }
    }

    //==============================================================================
    template <int P>
    void setParameter (double v) noexcept
    {
        if constexpr (P == SourceIndex)         source.setIndex (v);
        else if constexpr (P == Intensity)      aux.setValue (clampIntensity (v));
        else if constexpr (P == Mode)           mode = std::isfinite (v) ? (int) std::lround (juce::jlimit (-1.0, 3.0, v)) : -1;
        else if constexpr (P == Inverted)       inverted = v > 0.5;
        else if constexpr (P == AuxIndex)       aux.setIndex (v);
        else if constexpr (P == AuxIntensity)   aux.setIntensity (clampIntensity (v));
        else                                    zeroPosition = v > 0.5 ? 0.5f : 0.0f;
    }

    void createParameters (parameter::data::List& list)
    {
        add<SourceIndex> (list, "SourceIndex", ParameterRange (-1.0, 64.0, 1.0), -1.0);
        add<Intensity> (list, "Intensity", ParameterRange (-1.0, 1.0), 0.0);
        add<Mode> (list, "Mode", ParameterRange (0.0, 2.0, 1.0), 0.0, { "Scale", "Unipolar", "Bipolar" });
        add<Inverted> (list, "Inverted", ParameterRange (0.0, 1.0, 1.0), 0.0, { "Normal", "Inverted" });
        add<AuxIndex> (list, "AuxIndex", ParameterRange (-1.0, 64.0, 1.0), -1.0);
        add<AuxIntensity> (list, "AuxIntensity", ParameterRange (0.0, 1.0), 0.0);
        add<ZeroPosition> (list, "ZeroPosition", ParameterRange (0.0, 1.0, 1.0), 0.0, { "Left", "Center" });
    }

    Reader<4>& getSourceReader() noexcept       { return source; }
    Reader<5>& getAuxReader() noexcept          { return aux; }
    int getDisplayVoice() const noexcept        { return displayVoice; }

private:
    static float clampIntensity (double v) noexcept
    {
        return std::isfinite (v) ? (float) juce::jlimit (-1.0, 1.0, v) : 0.0f;
    }

    int currentVoiceIndex() const noexcept      { return handler != nullptr ? handler->getVoiceIndex() : -1; }

    /** Channel 0 gets the source a scaled by the effective intensity b; a keeps the result. */
    void combine (float* out, float* a, const float* b, int n) const noexcept
    {
        if (inverted)
            for (int i = 0; i < n; ++i)
                a[i] = 1.0f - a[i];

        switch (mode)
        {
            case Scale:
                for (int i = 0; i < n; ++i)
                {
                    const auto e = b[i] * a[i] + (1.0f - b[i]);
                    a[i] = e;
                    out[i] = (out[i] - zeroPosition) * e + zeroPosition;
                }
                break;

            case Unipolar:
                for (int i = 0; i < n; ++i)
                {
                    a[i] = b[i] * a[i];
                    out[i] += a[i];
                }
                break;

            case Bipolar:
                for (int i = 0; i < n; ++i)
                {
                    a[i] = (2.0f * a[i] - 1.0f) * b[i];
                    out[i] += a[i];
                }
                break;

            default:
                break;
        }
    }

    template <int P>
    void add (parameter::data::List& list, const char* name, ParameterRange r, double defaultValue, juce::StringArray names = {})
    {
        parameter::data p (name, r, defaultValue);
        p.callback = parameter::ParameterCallback::forMember<matrix_mod, &matrix_mod::template setParameter<P>> (this);
        p.valueNames = names;
        list.add (p);
    }

    float zeroPosition = 0.0f;
    int displayVoice = -1;
    int mode = Scale;
    PrepareSpecs lastSpecs;
    VoiceIndexHandler* handler = nullptr;
    std::vector<float> bufferA, bufferB;
    Reader<4> source { "global_mod" };
    Reader<5> aux { "global_mod" };
    int pending = 0;
    float lastValue = 0.0f;
    bool inverted = false;
    orvo::SimpleRingBuffer::Ptr displayBuffer;
    modulation::GlobalSourceTableReader tableReader;
};

} // namespace lattix::core
