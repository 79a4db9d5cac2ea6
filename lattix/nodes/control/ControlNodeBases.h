#pragma once

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/PolyphonicBase.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/dynamic_base_holder.h"

namespace lattix
{

namespace control::pimpl
{

/** Owns a control node's output holder and lists the type under "IsControlNode". */
template <typename ParameterType>
struct parameter_node_base
{
    explicit parameter_node_base (const juce::Identifier& id)   { NodeTraitRegistry::addNodeToTrait (id, "IsControlNode"); }
    virtual ~parameter_node_base() = default;

    ParameterType& getParameter() noexcept          { return *output; }

    juce::ReferenceCountedObjectPtr<ParameterType> output { new ParameterType() };
};

/** A node outside the signal path: lists the type under "OutsideSignalPath"; its initialise
    and prepare do nothing unless the type says otherwise, and its audio callbacks leave the
    signal and events alone and report no modulation. A type that sends from the audio
    thread hides the callbacks it needs with its own.
*/
struct no_processing
{
    explicit no_processing (const juce::Identifier& id)     { NodeTraitRegistry::addNodeToTrait (id, "OutsideSignalPath"); }
    virtual ~no_processing() = default;

    virtual void initialise (void* owningNode)              { juce::ignoreUnused (owningNode); }
    virtual void prepare (PrepareSpecs specs)               { juce::ignoreUnused (specs); }

    void reset() noexcept                                   {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }
    void process (BlockData&) noexcept                      {}
    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float&, float&) noexcept       {}
};

/** A node without an output holder. */
struct no_parameter
{
    virtual ~no_parameter() = default;
};

/** A node whose output (and the listed parameters) pass unnormalised: lists the type under
    "UseUnnormalisedModulation" and the parameters in the registry's per-node list.
*/
struct no_mod_normalisation
{
    no_mod_normalisation (const juce::Identifier& id, const juce::StringArray& unnormalisedParameters)
    {
        NodeTraitRegistry::addNodeToTrait (id, "UseUnnormalisedModulation");

        juce::SharedResourcePointer<NodeTraitRegistry> registry;
        const juce::ScopedLock sl (registry->lock);

        if (! registry->nodeValues.contains (id))
            registry->nodeValues.set (id, juce::Array<juce::var>());

        if (auto* list = registry->nodeValues.getVarPointer (id)->getArray())
            for (const auto& p : unnormalisedParameters)
                if (! list->contains (juce::var (p)))
                    list->add (p);
    }

    virtual ~no_mod_normalisation() = default;
};

/** A node type with a mode template argument: lists it under "HasModeTemplateArgument" and
    its mode namespace in the registry's "ModeNamespaces" object.
*/
struct templated_mode
{
    templated_mode (const juce::Identifier& id, const juce::String& modeNamespace)
    {
        NodeTraitRegistry::addNodeToTrait (id, "HasModeTemplateArgument");

        juce::SharedResourcePointer<NodeTraitRegistry> registry;
        const juce::ScopedLock sl (registry->lock);

        if (! registry->traits["ModeNamespaces"].isObject())
            registry->traits.set ("ModeNamespaces", juce::var (new juce::DynamicObject()));

        if (auto* o = registry->traits["ModeNamespaces"].getDynamicObject())
            o->setProperty (id, modeNamespace);
    }

    virtual ~templated_mode() = default;
};

/** The shared part of the multi-input logic nodes: a value range and the editor's view of
    the first voice's state.
*/
template <typename LogicType>
struct combined_parameter_base
{
    virtual ~combined_parameter_base() { masterReference.clear(); }

    /** A copy of the first voice's state, for the editor. */
    virtual LogicType getUIData() = 0;

    juce::NormalisableRange<double> currentRange { 0.0, 1.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (combined_parameter_base)
};

} // namespace control::pimpl
} // namespace lattix
