#pragma once

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/main_controller/MainController.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/nodes/properties/NodeProperty.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"
#include "engine/neural/NeuralNetwork.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace lattix::math
{

/** The signal part of the "neural" node: every sample of every channel runs through its own
    instance of a neural model (one per channel and voice), optionally followed by a 1 Hz or
    5 Hz Butterworth high-pass that removes the offset such models leave.

    The node works on its own copy of the bound source network, made at prepare with
    numChannels (x 256 voices) instances: the copy and its instances are built off the audio
    thread. Processing makes one try of the copy's lock per sample and passes the signal while
    the copy's instance count does not fit the block.
*/
template <int NV>
struct neural  : public polyphonic_base
{
    static constexpr int maxFilteredChannels = 4;

    static juce::Identifier getStaticId()       { return "neural"; }

    enum HpfMode { Off = 0, OneHertz = 1, FiveHertz = 5 };

    neural() : polyphonic_base (getStaticId()) {}

    /** "1 Hz", "1hz", "1" select 1 Hz, the same with 5 select 5 Hz (any letter case); any other text switches the filter off. */
    static int parseHpfMode (const juce::String& text)
    {
        const auto t = text.toLowerCase();

        if (t == "1 hz" || t == "1hz" || t == "1")
            return OneHertz;

        if (t == "5 hz" || t == "5hz" || t == "5")
            return FiveHertz;

        return Off;
    }

    /** Binds the network the "Model" property named (null unbinds) and prepares again with the
        stored specs. Message thread. A cleared binding keeps the copy made at the last prepare.
    */
    void setSourceNetwork (orvo::NeuralNetwork::Ptr n)
    {
        source = n;
        prepare (specs);
    }

    /** Message thread: a new mode clears every voice's filter state and recomputes the filter. */
    void setHpfFrequency (const juce::String& text)
    {
        const auto mode = parseHpfMode (text);

        if (mode == hpfMode)
            return;

        hpfMode = mode;

        for (auto& s : filterState.getAll())
            s = {};

        updateCoefficients (specs.sampleRate);
    }

    /** Off the audio thread: the copy with one instance per channel (and voice). */
    void prepare (PrepareSpecs s)
    {
        if (s.numChannels <= 0 || s.sampleRate <= 0.0 || s.blockSize <= 0)
            return;

        adoptCopy (s, source, createCopy (source.get(), s));
    }

    /** A new copy of a source network for the specs (null without a source or with specs
        that are ignored). Allocates: message thread, outside any lock the audio thread takes.
    */
    static orvo::NeuralNetwork::Ptr createCopy (orvo::NeuralNetwork* from, PrepareSpecs s)
    {
        if (from == nullptr || s.numChannels <= 0 || s.sampleRate <= 0.0 || s.blockSize <= 0)
            return nullptr;

        const auto perVoice = from->useSingleInstance != 0 ? 1 : s.numChannels;
        return from->clone (NV * perVoice);
    }

    /** Takes the binding and its copy (a null copy keeps the previous one) and the specs; the
        caller keeps the audio thread out. The replaced copy is handed back, to be released
        outside that lock.
    */
    orvo::NeuralNetwork::Ptr adoptCopy (PrepareSpecs s, orvo::NeuralNetwork::Ptr newSource, orvo::NeuralNetwork::Ptr copy)
    {
        source = newSource;

        if (s.numChannels <= 0 || s.sampleRate <= 0.0 || s.blockSize <= 0)
            return nullptr;

        specs = s;
        firstModel.prepare (s.voiceIndex);
        filterState.prepare (s.voiceIndex);
        orvo::NeuralNetwork::Ptr old;

        if (copy != nullptr)
        {
            old = std::exchange (network, copy);

            for (int v = 0; v < NV; ++v)
                firstModel.getAll()[(size_t) v] = v * s.numChannels;
        }

        updateCoefficients (s.sampleRate);
        reset();
        return old;
    }

    /** Sets the binding without preparing; the next prepare makes the copy. */
    void bindSource (orvo::NeuralNetwork::Ptr n)    { source = n; }

    PrepareSpecs getSpecs() const noexcept         { return specs; }
    orvo::NeuralNetwork* getSourceNetwork() const noexcept  { return source.get(); }

    void reset() noexcept
    {
        if (network != nullptr)
            for (auto& first : firstModel)
                for (int c = 0; c < specs.numChannels; ++c)
                    network->reset (first + c);

        for (auto& s : filterState)
            s = {};
    }

    /** Audio thread. */
    void process (BlockData& d) noexcept
    {
        if (! fits (d.numChannels))
            return;

        const auto m = firstModel.get();
        auto& state = filterState.get();

        for (int c = 0; c < d.numChannels; ++c)
        {
            auto* x = d.channels[c];

            for (int i = 0; i < d.numSamples; ++i)
                x[i] = processSample (m + c, c, state, x[i]);
        }
    }

    /** Audio thread; a frame whose channel count is not the copy's passes. */
    void processFrame (float* frame, int numChannels) noexcept
    {
        if (! fits (numChannels))
            return;

        const auto m = firstModel.get();
        auto& state = filterState.get();

        for (int c = 0; c < numChannels; ++c)
            frame[c] = processSample (m + c, c, state, frame[c]);
    }

    /** The Butterworth high-pass at 1 or 5 Hz (pass-through when off), in double precision, stored as floats. */
    void updateCoefficients (double sampleRate) noexcept
    {
        if (sampleRate <= 0.0 || hpfMode <= 0)
        {
            b0 = 1.0f;
            b1 = b2 = a1 = a2 = 0.0f;
            return;
        }

        const auto f = hpfMode == OneHertz ? 1.0 : 5.0;
        const auto K = std::tan (juce::MathConstants<double>::pi * f / sampleRate);
        const auto norm = 1.0 / (1.0 + std::sqrt (2.0) * K + K * K);
        b0 = (float) norm;
        b1 = (float) (-2.0 * norm);
        b2 = (float) norm;
        a1 = (float) (2.0 * (K * K - 1.0) * norm);
        a2 = (float) ((1.0 - std::sqrt (2.0) * K + K * K) * norm);
    }

    int getHpfMode() const noexcept             { return hpfMode; }
    orvo::NeuralNetwork* getNetwork() const noexcept    { return network.get(); }
    std::array<float, 5> getCoefficients() const noexcept   { return { b0, b1, b2, a1, a2 }; }
    int getFirstModel (int voice) noexcept          { return firstModel.getAll()[(size_t) voice]; }

private:
    bool fits (int numChannels) const noexcept
    {
        return network != nullptr && numChannels == specs.numChannels
            && network->getNumInstances() == NV * numChannels;
    }

    float processSample (int model, int channel, std::array<float, 16>& state, float x) noexcept
    {
        float y = x;
        network->process (model, &x, &y);

        if (hpfMode > 0 && channel < maxFilteredChannels)
        {
            auto* s = state.data() + channel * 4;     // x1, x2, y1, y2
            const auto out = b0 * y + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
            s[1] = s[0];
            s[0] = y;
            s[3] = s[2];
            s[2] = out;
            y = out;
        }

        return y;
    }

    orvo::NeuralNetwork::Ptr source;
    orvo::NeuralNetwork::Ptr network;
    PrepareSpecs specs;
    VoiceData<int, NV> firstModel;
    VoiceData<std::array<float, 16>, NV> filterState;
    int hpfMode = -1;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

//==============================================================================
/** "math.neural": the node that holds a neural object. "Model" names a network of the main
    controller's registry (one of that name is made when there is none); "HpfFreq" ("Off",
    "1 Hz", "5 Hz") chooses the offset filter. A new binding makes a new copy, which replaces
    the old one while the audio thread is kept out for the swap only.
*/
template <int NV>
class NeuralNode  : public NodeBase
{
public:
    NeuralNode (DspNetwork* n, const juce::ValueTree& d)
        : NodeBase (n, d)
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsFixRuntimeTarget");

        modelProperty.initialise (this);
        modelProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v) { bindTo (v.toString()); }, true);

        hpfProperty.initialise (this);
        hpfProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;
            keepAudioOut (sl);
            neural.setHpfFrequency (v.toString());
        }, true);
    }

    static juce::Identifier getStaticId()               { return "neural"; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return new NeuralNode (n, d); }

    bool isPolyphonic() const override                  { return NV > 1; }

    /** What the script debugger says about the node. */
    juce::AttributedString getDescription() const override
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::left);
        s.setWordWrap (juce::AttributedString::byWord);
        s.append ("Runs a per-sample inference on the first channel of the signal using a neural network");
        return s;
    }

    /** Room for the model selector and the filter choice. */
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return { topLeft.x, topLeft.y, 128, 100 };
    }

    void prepare (PrepareSpecs specs) override
    {
        NodeBase::prepare (specs);

        // a node made before its network was complete finds its network now
        if (neural.getSourceNetwork() == nullptr && modelProperty.getValue().isNotEmpty())
            if (auto* r = findRegistry())
                neural.bindSource (r->getOrCreate (juce::Identifier (modelProperty.getValue())));

        neural.prepare (specs);
    }

    void process (BlockData& d) override
    {
        if (! isBypassed())
            neural.process (d);
    }

    void processFrame (FrameSamples& f) override
    {
        if (! isBypassed())
            neural.processFrame (f.data, f.numChannels);
    }

    void reset() override                               { neural.reset(); }

    math::neural<NV>& getNeuralObject() noexcept        { return neural; }

private:
    /** The network's connection lock, held for writing while the network is prepared: the
        audio thread skips a block instead of reading a copy being replaced.
    */
    void keepAudioOut (std::optional<orvo::SpinReadWriteLock::ScopedWriteLock>& sl)
    {
        if (auto* n = getRootNetwork())
            if (auto* h = n->getParentHolder())
                sl.emplace (h->getConnectionLock(), n->isPrepared());
    }

    orvo::NeuralNetwork::Registry* findRegistry() const
    {
        auto* n = getRootNetwork();
        auto* owner = n != nullptr ? n->getScriptProcessor() : nullptr;
        auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
        return mc != nullptr ? &mc->getNeuralNetworks() : nullptr;
    }

    /** Message thread. An empty name unbinds and keeps the last copy. */
    void bindTo (const juce::String& name)
    {
        orvo::NeuralNetwork::Ptr newSource;

        if (name.isNotEmpty())
            if (auto* r = findRegistry())
                newSource = r->getOrCreate (juce::Identifier (name));

        const auto specs = neural.getSpecs();
        auto copy = math::neural<NV>::createCopy (newSource.get(), specs);
        orvo::NeuralNetwork::Ptr old;

        {
            std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;
            keepAudioOut (sl);
            old = neural.adoptCopy (specs, newSource, copy);
        }
        // the replaced copy goes here, outside the lock
    }

    math::neural<NV> neural;
    NodePropertyT<juce::String> modelProperty { "Model", juce::String() };
    NodePropertyT<juce::String> hpfProperty { "HpfFreq", juce::String ("Off") };
};

/** The registration of the 256-voice form. */
struct NeuralNodePoly
{
    static juce::Identifier getStaticId()               { return "neural"; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return new NeuralNode<256> (n, d); }
};

} // namespace lattix::math
