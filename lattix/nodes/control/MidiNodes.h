#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkErrorHandler.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <atomic>
#include <cmath>

namespace lattix
{

namespace midi_logic
{
/** The value a "midi" node computes for an event, by its "Mode": the gate, the velocity, the
    note number, the frequency or a random value. The editor reads changed and lastValue.
*/
struct dynamic
{
    enum Mode { Gate = 0, Velocity, NoteNumber, Frequency, Random };

    static juce::StringArray getModeNames()     { return { "Gate", "Velocity", "NoteNumber", "Frequency", "Random" }; }

    /** The midi node's editor (MidiLogicEditor.h). */
    class editor;

    virtual ~dynamic() { masterReference.clear(); }

    /** Binds "Mode" to the node; its text, when it is one of the names, becomes the mode. */
    void initialise (NodeBase* n)
    {
        node = n;
        modeProperty.initialise (n);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            const auto index = getModeNames().indexOf (v.toString());

            if (index != -1)
                mode.store (index);
        }, true);
    }

    /** Whether the event gives a value in this mode, and which. Audio thread. */
    bool getMidiValue (const orvo::OrvoEvent& e, double& v) const noexcept
    {
        using T = orvo::OrvoEvent::Type;

        switch (mode.load())
        {
            case Gate:
                if (e.getType() != T::NoteOn && e.getType() != T::NoteOff)
                    return false;

                v = e.isNoteOn() ? 1.0 : 0.0;
                return true;

            case Velocity:
                if (! e.isNoteOn()) return false;
                v = (double) ((float) e.getVelocity() / 127.0f);
                return true;

            case NoteNumber:
                if (! e.isNoteOn()) return false;
                v = (double) ((float) (e.getNoteNumber() + e.getTransposeAmount()) / 127.0f);
                return true;

            case Frequency:
                if (! e.isNoteOn()) return false;
                v = e.getFrequency() / 20000.0;
                return true;

            case Random:
            {
                if (! e.isNoteOn()) return false;
                juce::Random r;
                v = (double) r.nextFloat();
                return true;
            }

            default:
                return false;
        }
    }

    int getMode() const noexcept                { return mode.load(); }

    NodeBase* node = nullptr;
    std::atomic<int> changed { 0 };
    std::atomic<float> lastValue { 0.0f };
    std::atomic<int> mode { Gate };
    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Gate") };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
};
} // namespace midi_logic

namespace control
{

/** "midi": on each note event, the value of its mode (Logic) as a normalised modulation value.
    It needs a MIDI context: a polyphonic network or a "midichain" above it, and no "no_midi"
    on the way up; without one its prepare fails with "Can't find suitable parent node".
*/
template <typename Logic>
struct midi  : public mothernode,
               public pimpl::templated_mode
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return "midi"; }
    static juce::String getDescription()        { return "Create a modulation signal from MIDI input"; }

    midi() : pimpl::templated_mode (getStaticId(), "midi_logic")
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "TemplateArgumentIsPolyphonic");
    }

    void initialise (NodeBase* n)               { logic.initialise (n); }

    void prepare (PrepareSpecs)
    {
        if (logic.node != nullptr)
            NetworkErrorHandler::checkMidiContext (logic.node);
    }

    void reset() noexcept                       { modValue.changed = 0; }

    /** Audio thread. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        double v = 0.0;

        if (! logic.getMidiValue (e, v))
            return;

        const auto f = (float) v;

        if (f != logic.lastValue.load())
        {
            logic.lastValue.store (f);
            logic.changed.store (1);
        }

        if (f != modValue.value)
        {
            modValue.value = f;
            modValue.changed = 1;
        }
    }

    bool handleModulation (double& v) noexcept
    {
        if (modValue.changed == 0)
            return false;

        modValue.changed = 0;
        v = (double) modValue.value;
        return true;
    }

    void process (BlockData&) noexcept {}
    void processMonoFrame (float&) noexcept {}
    void processStereoFrame (float&, float&) noexcept {}
    void createParameters (parameter::data::List&) {}

    Logic logic;

    struct ModValue
    {
        int changed = 0;
        float value = 0.0f;
    };

    ModValue modValue;
};

//==============================================================================
/** "midi_cc": sends the value of one controller, pitch bend, aftertouch, note-on velocity
    ("Stroke") or note-off value ("Release") at once through its output, on the audio thread.
    "DefaultValue" is sent when set. It checks no MIDI context at prepare.
*/
template <typename ParameterType>
struct midi_cc  : public mothernode,
                  public pimpl::no_processing,
                  public pimpl::parameter_node_base<ParameterType>
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    static constexpr int numControllerNames = 132;

    static juce::Identifier getStaticId()       { return "midi_cc"; }
    static juce::String getDescription()        { return "sends a MIDI cc value"; }

    midi_cc()
        : pimpl::no_processing (getStaticId()),
          pimpl::parameter_node_base<ParameterType> (getStaticId())
    {
    }

    static ParameterType* getOutput (void* o) noexcept     { return static_cast<midi_cc*> (o)->output.get(); }

    /** Keeps the owning node for the editor's MIDI context check. */
    void initialise (void* owningNode) override     { node = static_cast<NodeBase*> (owningNode); }

    juce::WeakReference<NodeBase> node;

    static juce::StringArray getControllerNames()
    {
        juce::StringArray names;

        for (int i = 0; i < numControllerNames; ++i)
            names.add ("CC " + juce::String (i));

        names.set (1, "Modwheel");
        names.set (2, "Breath Control");
        names.set (7, "Volume");
        names.set (11, "Expression");
        names.set (64, "Sustain");
        names.set (128, "Pitchbend");
        names.set (129, "Aftertouch");
        names.set (130, "Stroke");
        names.set (131, "Release");
        return names;
    }

    /** The event type a controller number listens to: 128 pitch bend, 129 aftertouch, 130
        note-on, 131 note-off, any other a controller.
    */
    static orvo::OrvoEvent::Type getEventType (int number) noexcept
    {
        using T = orvo::OrvoEvent::Type;

        switch (number)
        {
            case 128: return T::PitchBend;
            case 129: return T::Aftertouch;
            case 130: return T::NoteOn;
            case 131: return T::NoteOff;
            default:  return T::Controller;
        }
    }

    void setCCNumber (double v) noexcept
    {
        if (std::isnan (v))
            return;

        const auto n = (int) std::round (juce::jlimit (-1.0e6, 1.0e6, v));
        ccNumber.store (n);
        eventType.store ((int) getEventType (n));
    }

    void setEnableMPE (double v) noexcept        { mpeEnabled = v != 0.0; }

    void setDefaultValue (double v) noexcept
    {
        defaultValue = v;
        this->getParameter().call (v);
    }

    /** Audio thread. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        using T = orvo::OrvoEvent::Type;
        const auto type = e.getType();

        if (type == T::Controller && e.getControllerNumber() != ccNumber.load())
            return;

        if ((int) type != eventType.load())
            return;

        double v = 0.0;

        if (type == T::PitchBend)
            v = (double) e.getPitchWheelValue() * std::pow (2.0, -14.0);
        else if (type == T::Aftertouch)
            v = (double) e.getNoteNumber() / 127.0;
        else
            v = (double) e.getControllerValue() / 127.0;

        this->getParameter().call (v);
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data cc ("CCNumber", { 0.0, (double) (numControllerNames - 1), 1.0 }, 1.0);
        cc.valueNames = getControllerNames();
        cc.callback = parameter::ParameterCallback::forMember<midi_cc, &midi_cc::setCCNumber> (this);
        list.add (std::move (cc));

        // the stored table names the values "On", "Off" in this order
        parameter::data mpe ("EnableMPE", { 0.0, 1.0, 1.0 }, 0.0);
        mpe.valueNames = { "On", "Off" };
        mpe.callback = parameter::ParameterCallback::forMember<midi_cc, &midi_cc::setEnableMPE> (this);
        list.add (std::move (mpe));

        parameter::data d ("DefaultValue", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<midi_cc, &midi_cc::setDefaultValue> (this);
        list.add (std::move (d));
    }

    bool isMpeEnabled() const noexcept          { return mpeEnabled; }

    double defaultValue = 1.0;
    bool mpeEnabled = false;
    std::atomic<int> ccNumber { 1 };
    std::atomic<int> eventType { (int) orvo::OrvoEvent::Type::Controller };
};

} // namespace control
} // namespace lattix
