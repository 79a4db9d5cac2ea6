#pragma once

#include "engine/modules/modulators/FlexAhdsrCore.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/envelope/ApplyEnvelope.h"
#include "lattix/nodes/envelope/EnvelopeBase.h"
#include "lattix/nodes/envelope/ParameterHandler.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::envelope
{

/** The flexible AHDSR envelope node on the engine's `orvo::FlexAhdsrCore` (the one the
    flexible AHDSR modulator runs): curved attack, decay and release, three playback modes
    ("Trigger" runs through, "Note" holds the sustain until the note-off, "Loop" starts again
    while the gate is held). It multiplies a block by the envelope (one value per frame of the
    first two channels), writes the envelope into the first sample of a frame, sends the
    envelope to "CV" and its activity to "Gate", and shows its position on a display buffer.

    A drag in the graph is offered to the HandlerType first (in a network `parameter_handler`,
    which sends it to the owning node's parameter); when it declines, the envelope applies it
    itself.

    The 256-voice form keeps one core voice per voice and opens each with its own notes; the
    one-voice form follows the held keys. Parameters set every voice (the core keeps one set
    of settings). Audio-thread code neither allocates nor locks.
*/
template <int NV, typename ParameterType, typename HandlerType>
struct flex_ahdsr  : public pimpl::envelope_base<ParameterType>
{
    using Core = orvo::FlexAhdsrCore;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numDisplayBuffers = 1;

    static juce::Identifier getStaticId()       { return "flex_ahdsr"; }
    static juce::String getDescription()        { return "A more advanced AHDSR with draggable curves & more playback modes"; }

    flex_ahdsr()
    {
        core.setDragHandler (&parameterHandler);
    }

    ~flex_ahdsr() override
    {
        core.setDragHandler (nullptr);
    }

    /** Binds the two outputs ("CV", "Gate") and gives the drag handler the owning node. */
    void initialise (NodeBase* node)
    {
        pimpl::envelope_base<ParameterType>::initialise (node);
        parameterHandler.initialise (node);
    }

    void prepare (PrepareSpecs specs)
    {
        if (specs.sampleRate <= 0.0)
            return;

        voiceRule.prepare (specs.voiceIndex);

        // the core keeps the times in milliseconds and recomputes the lengths for the new rate
        core.prepare (specs.sampleRate);
        reset();
    }

    void reset() noexcept
    {
        this->keys.reset();
        const auto v = voiceRule.computeVoiceIndex();

        if (v < 0)
            core.reset();
        else
            core.resetVoice (v);

        this->outputs.call (1, 0.0);
        this->outputs.call (0, 0.0);

        if (auto* b = core.getDisplayBuffer())
            b->setDisplayedValue (0.0);
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if constexpr (NV > 1)
        {
            if (e.isNoteOn())
                core.noteOn (currentVoice());
            else if (e.isNoteOff())
                core.noteOff (currentVoice());
        }
        else
        {
            bool gate = false;

            if (this->handleKeyEvent (e, gate))
            {
                if (gate)
                    core.noteOn (0);
                else
                    core.noteOff (0);
            }
        }
    }

    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 1)
            return;

        const auto v = currentVoice();
        const auto wasActive = core.isActive (v);
        VoiceTicker ticker { core, v };
        applyEnvelope (d, ticker);
        outputStep (v, wasActive);
        core.updateDisplay (v);
    }

    /** Frames get the envelope itself in their first sample; a second sample keeps its value. */
    void processMonoFrame (float& x) noexcept           { processFrame (x); }

    void processStereoFrame (float& l, float&) noexcept
    {
        processFrame (l);
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t == kurn::ExternalData::DataType::DisplayBuffer)
            core.setDisplayBuffer (data);
    }

    //==============================================================================
    template <int P>
    void setParameter (double value) noexcept
    {
        core.setParameter (P, value);
    }

    void createParameters (parameter::data::List& list)
    {
        const ParameterRange time (0.0, 30000.0);

        add<Core::Attack> (list, "Attack", time, 5.0);
        add<Core::Hold> (list, "Hold", time, 0.0);
        add<Core::Decay> (list, "Decay", time, 100.0);
        add<Core::Sustain> (list, "Sustain", {}, 0.5);
        add<Core::Release> (list, "Release", time, 300.0);
        add<Core::Mode> (list, "Mode", ParameterRange (0.0, 2.0, 1.0), 1.0, { "Trigger", "Note", "Loop" });
        add<Core::AttackLevel> (list, "AttackLevel", {}, 1.0);
        add<Core::AttackCurve> (list, "AttackCurve", {}, 0.5);
        add<Core::DecayCurve> (list, "DecayCurve", {}, 0.5);
        add<Core::ReleaseCurve> (list, "ReleaseCurve", {}, 0.5);
    }

    Core& getCore() noexcept                                { return core; }

private:
    struct VoiceTicker
    {
        float tick() noexcept       { return core.tick (voice); }

        Core& core;
        int voice;
    };

    void processFrame (float& x) noexcept
    {
        const auto v = currentVoice();
        const auto wasActive = core.isActive (v);
        x = core.tick (v);
        outputStep (v, wasActive);
    }

    /** The rendered voice, or the first one outside a voice. */
    int currentVoice() const noexcept
    {
        return juce::jmax (0, voiceRule.computeVoiceIndex());
    }

    void outputStep (int v, bool wasActive) noexcept
    {
        sendEnvelopeOutputs (this->outputs, core.getState (v).value, wasActive, core.isActive (v));
    }

    template <int P>
    void add (parameter::data::List& list, const char* name, ParameterRange r, double defaultValue, juce::StringArray names = {})
    {
        parameter::data p (name, r, defaultValue);
        p.callback = parameter::ParameterCallback::forMember<flex_ahdsr, &flex_ahdsr::template setParameter<P>> (this);
        p.valueNames = names;
        list.add (p);
    }

    Core core { NV };
    VoiceData<char, NV> voiceRule;
    HandlerType parameterHandler;
};

} // namespace lattix::envelope
