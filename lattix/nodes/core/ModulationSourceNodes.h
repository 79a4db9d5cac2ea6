#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkErrorHandler.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/modulation/ChainConnectionReader.h"
#include "lattix/nodes/modulation/GlobalSourceTableReader.h"
#include "lattix/nodes/modulation/ModBase.h"

#include <cmath>

namespace lattix::modulation::config
{

/** A config with the mode step (Gain, Unipolar, Bipolar). */
template <int Unused>
struct dynamic_internal
{
    static constexpr bool hasMode = true;

    bool processSignal = false;
    int mode = 0;
    int frameCounter = 0;
};

/** The pitch config: the slot's values pass unchanged. */
template <int Unused>
struct pitch_config_internal
{
    static constexpr bool hasMode = false;

    bool processSignal = false;
    int frameCounter = 0;
};

} // namespace lattix::modulation::config

namespace lattix::core
{

/** The extra chains' config: besides the plain values, the checks that the node sits in a MIDI
    context (at every prepare) and that its "Index" addresses a modulation slot that drives a
    parameter of the network (whenever "Index" changes).
*/
struct ec
{
    static constexpr bool hasMode = false;

    virtual ~ec() = default;

    /** Throws error 1 outside a MIDI context; nothing before the node is known. */
    virtual void prepare (PrepareSpecs)
    {
        if (auto* n = node.get())
        {
            NetworkErrorHandler::checkMidiContext (n);

            // the "Index" parameter exists once the node is built: listen to it from here on
            listenToIndex();

            if (indexTree.isValid())
                checkSlot (PropertyHelpers::toIntClamped (indexTree[PropertyIds::Value], 0));   // stored bytes
        }
    }

    virtual void initialise (NodeBase* owner)
    {
        node = owner;
        listenToIndex();
    }

    bool processSignal = false;
    orvo::valuetree::PropertyListener indexListener;
    juce::WeakReference<NodeBase> node;
    int frameCounter = 0;

    static juce::String getSlotErrorText (int slot)     { return "No parameter assigned to modulation slot #" + juce::String ((juce::int64) slot + 1); }

private:
    void listenToIndex()
    {
        auto* n = node.get();

        if (n == nullptr)
            return;

        auto t = n->getParameterTree().getChildWithProperty (PropertyIds::ID, "Index");

        if (! t.isValid() || t == indexTree)
            return;

        indexTree = t;
        indexListener.setCallback (indexTree, { PropertyIds::Value }, orvo::valuetree::AsyncMode::Synchronously,
                                   [this] (const juce::Identifier&, const juce::var& v) { checkSlot (PropertyHelpers::toIntClamped (v, 0)); });
    }

    /** Reports only: the node keeps reading the slot. */
    void checkSlot (int slot)
    {
        auto* n = node.get();
        auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

        if (network == nullptr)
            return;

        auto& errors = network->getErrorHandler();
        errors.removeError (n, Error::RootIdMismatch);

        const auto& table = network->getExternalModulation();

        if (slot == -1 || ! table.isSlotUsed (slot))
            errors.addError (n, Error::RootIdMismatch, getSlotErrorText (slot));
    }

    juce::ValueTree indexTree;
};

//==============================================================================
/** The parameters every one of the three nodes may have. */
template <typename Base>
struct mod_source_parameters  : public Base
{
    using Base::Base;

    void setProcessSignal (double v) noexcept   { this->config.processSignal = v > 0.5; }
    void setIndexValue (double v) noexcept      { this->setIndex (v); }

    void setClampedValue (double v) noexcept    { this->setValue (std::isfinite (v) ? juce::jlimit (-1.0, 1.0, v) : 0.0); }
    void setClampedIntensity (double v) noexcept { this->setIntensity (std::isfinite (v) ? juce::jlimit (-1.0, 1.0, v) : 0.0); }

    void setMode (double v) noexcept
    {
        if constexpr (Base::Config_hasMode)
            this->config.mode = std::isfinite (v) ? (int) std::nearbyint (juce::jlimit (-1.0e6, 1.0e6, v)) : 0;
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        if (t == kurn::ExternalData::DataType::DisplayBuffer)
            this->setDisplayBuffer (d);
    }

    void reset() noexcept                       { Base::reset(); }

    template <auto Setter>
    void addParameter (parameter::data::List& list, const char* name, ParameterRange range, double defaultValue,
                       juce::StringArray valueNames = {})
    {
        using Self = mod_source_parameters;
        parameter::data d (name, range, defaultValue);
        d.callback = parameter::ParameterCallback::forMember<Self, Setter> (this);
        d.valueNames = valueNames;
        list.add (d);
    }

    void addIndexParameter (parameter::data::List& list)
    {
        addParameter<&mod_source_parameters::setIndexValue> (list, "Index", ParameterRange (0.0, 16.0, 1.0), 0.0);
    }

    void addProcessSignalParameter (parameter::data::List& list)
    {
        addParameter<&mod_source_parameters::setProcessSignal> (list, "ProcessSignal", ParameterRange (0.0, 1.0, 1.0), 0.0,
                                                                { "Disabled", "Enabled" });
    }
};

template <int NV, typename Indexer, int Type, typename Config>
struct indexable_mod  : public modulation::indexable_mod_base<NV, Indexer, Type, Config>
{
    static constexpr bool Config_hasMode = Config::hasMode;
    using modulation::indexable_mod_base<NV, Indexer, Type, Config>::indexable_mod_base;
};

template <int NV, typename Indexer, int Type, typename Config>
struct plain_mod  : public modulation::mod_base<NV, Indexer, Type, Config>
{
    static constexpr bool Config_hasMode = Config::hasMode;
    using modulation::mod_base<NV, Indexer, Type, Config>::mod_base;

    void setIndex (double) noexcept {}
};

//==============================================================================
/** Reads one of the extra modulation chains of the module that hosts the network. */
template <int NV, typename Indexer = orvo::runtime_target::indexers::fix_hash<5000>, typename Config = ec>
struct extra_mod  : public mod_source_parameters<indexable_mod<NV, Indexer, 5, Config>>
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "extra_mod"; }
    static juce::String getDescription()        { return {}; }

    extra_mod() : mod_source_parameters<indexable_mod<NV, Indexer, 5, Config>> (getStaticId()) {}

    void initialise (NodeBase* node)            { this->config.initialise (node); }

    void createParameters (parameter::data::List& list)
    {
        this->addIndexParameter (list);
        this->addProcessSignalParameter (list);
    }

    /** A host's extra chains, or a chain that is neither a gain nor a pitch chain, bound or
        gone. Not on the audio thread.
    */
    void onConnectionChanged() override
    {
        chains.update (this->getCurrentConnection());
        this->onSignalSource (chains.getSignalSource());
    }

private:
    modulation::ChainConnectionReader chains;
};

/** Reads one global modulator of the global modulator container, through the mode step.

    The container's runtime source hands its table of sources to the node when it binds; each
    entry becomes a slot of the node's signal source.
*/
template <int NV,
          typename Indexer = orvo::runtime_target::indexers::fix_hash<1>,
          typename Config = modulation::config::dynamic_internal<1>>
struct global_mod  : public mod_source_parameters<indexable_mod<NV, Indexer, 4, Config>>,
                     public orvo::GlobalModulatorContainer::SourceTableTarget
{
    using Base = mod_source_parameters<indexable_mod<NV, Indexer, 4, Config>>;
    using Container = orvo::GlobalModulatorContainer;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "global_mod"; }
    static juce::String getDescription()        { return {}; }

    global_mod() : Base (getStaticId()) {}

    ~global_mod() override
    {
        // while the node is whole: the container finds its table target only in a whole node
        auto& c = this->currentConnection;

        if (c.source != nullptr && (c.disconnectFunction == nullptr || c.disconnectFunction (c.source, this)))
            c.clear();
    }

    void createParameters (parameter::data::List& list)
    {
        this->addIndexParameter (list);
        this->template addParameter<&Base::setClampedValue> (list, "Value", ParameterRange (0.0, 1.0), 1.0);
        this->addProcessSignalParameter (list);
        this->template addParameter<&Base::setMode> (list, "Mode", ParameterRange (0.0, 2.0, 1.0), 0.0, { "Gain", "Unipolar", "Bipolar" });
        this->template addParameter<&Base::setClampedIntensity> (list, "Intensity", ParameterRange (-1.0, 1.0), 1.0);
    }

    /** Not on the audio thread (the container sends it when the node binds and when its
        sources change).
    */
    void setSourceTable (const Container::SourceTable& table) override
    {
        this->onSignalSource (tableReader.update (table));
    }

    /** The container sends no table when the node leaves it: the node falls inactive then. */
    void onConnectionChanged() override
    {
        if (! this->isConnected())
            this->onSignalSource ({});
    }

private:
    modulation::GlobalSourceTableReader tableReader;
};

/** Reads the pitch modulation chain of the sound generator that owns the network: a pitch
    factor, passed to its targets unscaled.
*/
template <int NV,
          typename Indexer = orvo::runtime_target::indexers::fix_hash<90001>,
          typename Config = modulation::config::pitch_config_internal<1>>
struct pitch_mod  : public mod_source_parameters<plain_mod<NV, Indexer, 5, Config>>,
                    public control::pimpl::no_mod_normalisation
{
    using Base = mod_source_parameters<plain_mod<NV, Indexer, 5, Config>>;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "pitch_mod"; }
    static juce::String getDescription()        { return "Picks up the pitch modulation signal from the parent sound generator"; }

    pitch_mod()
        : Base (getStaticId()),
          control::pimpl::no_mod_normalisation (getStaticId(), {})
    {
    }

    /** Where the plot draws a pitch factor: 0.5, 1 and 2 at the bottom, the middle and the top. */
    static float getPlotPosition (float factor) noexcept
    {
        return factor > 0.0f ? 0.5f * std::log2 (factor) + 0.5f : 0.0f;
    }

    void createParameters (parameter::data::List& list)
    {
        this->addProcessSignalParameter (list);
    }

    /** Attaches the display and makes its plot draw pitch factors on the octave scale. Not on
        the audio thread.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index)
    {
        Base::setExternalData (t, d, index);

        if (t != kurn::ExternalData::DataType::DisplayBuffer || this->displayBuffer == nullptr)
            return;

        if (auto* plot = getModulationPlotProperties (*this->displayBuffer))
        {
            plot->transformFunction = [] (float* values, int numValues)
            {
                for (int i = 0; i < numValues; ++i)
                    values[i] = getPlotPosition (values[i]);
            };
        }
    }

    /** The owning sound generator's pitch chain bound or gone. Not on the audio thread.
    */
    void onConnectionChanged() override
    {
        chains.update (this->getCurrentConnection());
        this->onSignalSource (chains.getSignalSource());
    }

private:
    modulation::ChainConnectionReader chains;
};

} // namespace lattix::core
