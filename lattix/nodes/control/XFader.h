#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/control/DynamicFader.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <atomic>

namespace lattix::control
{

/** Spreads one input over up to nine outputs through a fade curve. Monophonic; processes no
    audio and sends at once on the thread of the change, without allocating or locking beyond
    the output list's try-lock.
*/
template <typename ParameterType, typename FaderType>
struct xfader  : public mothernode,
                 public pimpl::no_processing,
                 public pimpl::templated_mode
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    /** Outputs past this index are never driven. */
    static constexpr int maxNumDrivenOutputs = 9;

    static juce::Identifier getStaticId()       { return "xfader"; }
    static juce::String getDescription()        { return "Apply a crossfade to multiple outputs"; }

    xfader()
        : pimpl::no_processing (getStaticId()),
          pimpl::templated_mode (getStaticId(), "faders")
    {
    }

    void initialise (void* owningNode) override
    {
        initialise (static_cast<NodeBase*> (owningNode));
    }

    void initialise (NodeBase* node)
    {
        outputs.initialise (node);

        modeProperty.initialise (node);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            fader.setMode (v.toString());
        }, true);

        numParameters.initialise (node);

        // a new node gets two outputs; a restored one keeps its stored outputs
        if (node->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getNumChildren() == 0)
            numParameters.getPropertyTree().setProperty (PropertyIds::Value, 2, numParameters.getUndoManager());
    }

    void setValue (double v) noexcept
    {
        // the editor hears of a new input only; the outputs are sent every time
        if (const auto shown = (float) v; shown != displayValue.load (std::memory_order_relaxed))
        {
            displayValue.store (shown, std::memory_order_relaxed);
            changed.store (true, std::memory_order_release);
        }

        const auto n = outputs.getNumOutputs();

        for (int i = 0; i < juce::jmin (n, maxNumDrivenOutputs); ++i)
            outputs.call (i, fader.getFadeValue (i, n, v));
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data d ("Value", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<xfader, &xfader::setValue> (this);
        list.add (std::move (d));
    }

    ParameterType& getOutputs() noexcept                    { return outputs; }
    FaderType& getFader() noexcept                          { return fader; }

    /** The editor's view: the last input and whether it changed since the last look. */
    float getDisplayValue() const noexcept                  { return displayValue.load (std::memory_order_relaxed); }
    bool checkChanged() noexcept                            { return changed.exchange (false, std::memory_order_acq_rel); }

private:
    ParameterType outputs;
    FaderType fader;
    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Linear") };
    NodePropertyT<int> numParameters { "NumParameters", 0 };
    std::atomic<float> displayValue { 0.0f };
    std::atomic<bool> changed { false };
};

} // namespace lattix::control
