#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/processors/base/RestorableObject.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace orvo
{

class MainController;
class ModulatorSynthChain;
class Processor;

/** Names of the stored "macro_controls" form. */
namespace MacroIds
{
    static const juce::Identifier macro_controls ("macro_controls");
    static const juce::Identifier macro ("macro");
    static const juce::Identifier name ("name");
    static const juce::Identifier value ("value");
    static const juce::Identifier midi_cc ("midi_cc");
    static const juce::Identifier controlled_parameter ("controlled_parameter");
    static const juce::Identifier id ("id");
    static const juce::Identifier parameter ("parameter");
    static const juce::Identifier parameter_name ("parameter_name");
    static const juce::Identifier min ("min");
    static const juce::Identifier max ("max");
    static const juce::Identifier low ("low");
    static const juce::Identifier high ("high");
    static const juce::Identifier skew ("skew");
    static const juce::Identifier step ("step");
    static const juce::Identifier inverted ("inverted");
    static const juce::Identifier readonly ("readonly");
    static const juce::Identifier converter ("converter");
}

//==============================================================================
/** The instrument's eight macro controls, a part of the main synth chain.

    Each macro slot has a name, a value from 0 to 127, a MIDI controller number and a list of
    connected parameters. Moving a macro moves every connected parameter through its own
    target range; a connection drives either a module attribute or, with the custom
    user-preset model, a custom automation slot. Controls, the macro panel, MIDI automation,
    scripts and macro modulators set the values; the stored form "macro_controls" travels
    with the chain's state, the host state and user presets.
*/
class MacroControlBroadcaster
{
public:
    /** The number of macro slots. */
    static constexpr int numMacroControls = 8;

    /** The highest macro value; a macro's position is its value divided by this. */
    static constexpr float maxMacroValue = 127.0f;

    //==============================================================================
    /** Told when a parameter is connected to a macro or disconnected from it. */
    class MacroConnectionListener
    {
    public:
        virtual ~MacroConnectionListener();

        virtual void onMacroAssignmentChanged (int macroIndex, Processor* processor, int parameterIndex, bool wasAdded) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroConnectionListener)
    };

    //==============================================================================
    /** One connection of a macro: a module attribute (or custom automation slot) and the part
        of its range that the macro sweeps.
    */
    class MacroControlledParameterData  : public RestorableObject,
                                          public ControlledObject
    {
    public:
        /** A connection to an attribute (or, with customAutomation, to the slot of that index);
            both ranges start as the given range.
        */
        MacroControlledParameterData (MainController* mc, Processor* processor, int parameterIndex,
                                      const juce::String& parameterName, const ValueToTextConverter& converter,
                                      juce::NormalisableRange<double> range, bool readOnly, bool customAutomation);

        /** An empty connection that a restore fills in. */
        explicit MacroControlledParameterData (MainController* mc);

        ~MacroControlledParameterData() override;

        Processor* getProcessor() const noexcept                    { return processor.get(); }
        int getParameterIndex() const noexcept                      { return parameterIndex; }
        void setParameterIndex (int newIndex) noexcept              { parameterIndex = newIndex; }
        juce::String getParameterName() const                       { return parameterName; }
        const juce::String& getProcessorId() const noexcept         { return processorId; }
        const ValueToTextConverter& getConverter() const noexcept   { return converter; }

        juce::NormalisableRange<double> getParameterRange() const   { return parameterRange; }
        juce::NormalisableRange<double> getTargetRange() const      { return targetRange; }

        /** The end of the target range when high is true, else its start. */
        double getTargetLimit (bool high) const noexcept            { return high ? targetRange.end : targetRange.start; }
        void setTargetStart (double newStart) noexcept              { targetRange.start = newStart; }
        void setTargetEnd (double newEnd) noexcept                  { targetRange.end = newEnd; }

        void setInverted (bool shouldBeInverted) noexcept           { inverted.store (shouldBeInverted); }
        bool isInverted() const noexcept                            { return inverted.load(); }

        /** Stored and shown by editors; driving the parameter ignores it. */
        void setReadOnly (bool shouldBeReadOnly) noexcept           { readOnly = shouldBeReadOnly; }
        bool isReadOnly() const noexcept                            { return readOnly; }

        void setCustomAutomation (bool isCustom) noexcept           { customAutomation = isCustom; }
        bool isCustomAutomation() const noexcept                    { return customAutomation; }

        /** True when this connection drives the custom automation slot with that id. */
        bool matchesCustomAutomation (const juce::Identifier& slotId) const;

        /** The parameter value for a macro position 0..1: inverted if asked, then mapped
            through the target range (clamped and skewed, never snapped to the step).
        */
        float getValueForNormalised (double normalisedPosition) const noexcept;

        /** Sends the value for the position to the attribute or custom slot (dispatch sync);
            nothing when the processor is gone. Any thread.

            The slot list's lock is only tried on an audio thread: a value that finds it busy
            is kept, and the answer is false; sendPendingSlotValue() delivers it later unless a
            newer value got through first.
        */
        bool setNormalisedValue (double normalisedPosition);

        /** Tries again to deliver a kept slot value; answers false while one is still kept. */
        bool sendPendingSlotValue();

        /** Equal processor id and parameter index. */
        bool operator== (const MacroControlledParameterData& other) const noexcept;

        juce::ValueTree exportState() const override;

        /** Reads a "controlled_parameter" tree, finds the processor by id below the main synth
            chain and corrects an index that no longer fits the stored name. A skew that is not
            a positive number reads as 1.
        */
        void restoreState (const juce::ValueTree& v) override;

    private:
        juce::String processorId;
        int parameterIndex = -1;
        juce::String parameterName;
        ValueToTextConverter converter;
        juce::WeakReference<Processor> processor;
        juce::NormalisableRange<double> parameterRange;
        juce::NormalisableRange<double> targetRange;
        std::atomic<bool> inverted { false };
        bool readOnly = true;
        bool customAutomation = false;

        // A slot value an audio thread could not deliver yet (never stored).
        std::atomic<float> pendingSlotValue { 0.0f };
        std::atomic<bool> slotValuePending { false };

        bool sendToCustomSlot (float value);

        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlledParameterData)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroControlledParameterData)
    };

    //==============================================================================
    /** One macro slot: its name, value, controller number and connections. */
    class MacroControlData  : public RestorableObject,
                              public ControlledObject
    {
    public:
        MacroControlData (int macroIndex, MacroControlBroadcaster& owner, MainController* mc);
        ~MacroControlData() override;

        /** Stores the value and drives every connection with value / 127; a value that is not
            finite is refused. Message, audio and script threads: takes only the read side of
            the connection lock.
        */
        void setValue (float newValue);
        float getValue() const noexcept                             { return currentValue.load(); }

        /** Delivers the custom slot values that an audio thread had to keep. */
        void sendPendingSlotValues();

        /** The first connection's value for the current position (without inversion), or the
            macro value when nothing is connected.
        */
        float getFirstParameterValue() const;

        juce::String getMacroName() const                           { return macroName; }
        void setMacroName (const juce::String& newName)             { macroName = newName; }

        int getControllerNumber() const noexcept                    { return controllerNumber.load(); }
        void setControllerNumber (int newNumber) noexcept           { controllerNumber.store (newNumber); }

        int getMacroIndex() const noexcept                          { return macroIndex; }

        int getNumParameters() const;

        /** The connection at the index, or null. */
        MacroControlledParameterData* getParameterData (int index) const;

        MacroControlledParameterData* findParameter (Processor* p, int parameterIndex) const;

        /** Calls the function with each connection in order, under the read side of the
            connection lock, so that none can be removed and deleted while it is read. The
            function must not change this slot's connections.
        */
        void forEachParameter (const std::function<void (const MacroControlledParameterData&)>& f) const;

        /** Changes the connection at the index under the write side of that lock, so that
            readers see it before or after, never half way. Nothing for an index past the end.
        */
        void modifyParameter (int index, const std::function<void (MacroControlledParameterData&)>& f);

        /** The first connection of the processor with that parameter name, or null. */
        MacroControlledParameterData* findParameterWithName (Processor* p, const juce::String& name) const;
        bool isConnectedTo (Processor* p, int parameterIndex) const { return findParameter (p, parameterIndex) != nullptr; }

        /** Appends a connection and tells the listeners. In exclusive mode the slot first drops
            every connection after its first one.
        */
        void connectParameter (Processor* p, int parameterIndex, const juce::String& parameterName,
                               const ValueToTextConverter& converter, juce::NormalisableRange<double> range,
                               bool readOnly, bool customAutomation, juce::NotificationType n);

        void disconnectParameter (int index, juce::NotificationType n);

        /** Disconnects the first connection with that name (of that processor, when one is given). */
        void disconnectParameter (const juce::String& parameterName, Processor* p, juce::NotificationType n);

        /** Disconnects the connections at the positions; the others keep their order. */
        void disconnectParametersAt (juce::Array<int> indexes, juce::NotificationType n);

        /** True when the index is outside the list or the connection's processor is gone. */
        bool isDanglingParameter (int index) const;
        void removeDanglingParameters();
        void removeParametersOfProcessor (Processor* p);

        /** A "macro" tree with the connections whose processors still exist. */
        juce::ValueTree exportState() const override;

        /** Reads a "macro" tree; the new connections replace the old ones. */
        void restoreState (const juce::ValueTree& v) override;

    private:
        enum class Selection { dangling, ofProcessor };
        void disconnectSelected (Selection selection, Processor* p);

        MacroControlBroadcaster& broadcaster;
        const int macroIndex;

        mutable SpinReadWriteLock parameterLock;
        juce::String macroName;
        std::atomic<float> currentValue { 0.0f };
        std::atomic<int> controllerNumber { -1 };
        juce::OwnedArray<MacroControlledParameterData> parameters;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlData)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroControlData)
    };

    //==============================================================================
    /** Creates the eight slots for the chain that this broadcaster is part of. */
    explicit MacroControlBroadcaster (ModulatorSynthChain* chain);
    virtual ~MacroControlBroadcaster();

    /** The slot at the index, or null. */
    MacroControlData* getMacroControlData (int index) const;

    /** Sets the slot's value; with send or async the chain also announces a macro change. */
    void setMacroControl (int index, float value, juce::NotificationType n);

    /** Connects the attribute of the processor with that id to the macro, taking it away from
        any other macro first. Nothing when no processor of the tree has the id.
    */
    void connectParameterToMacro (int macroIndex, const juce::String& processorId, int parameterIndex,
                                  const juce::String& parameterName, const ValueToTextConverter& converter,
                                  juce::NormalisableRange<double> range, bool readOnly);

    /** The first macro that drives the attribute, or -1. */
    int findMacroForParameter (Processor* p, int parameterIndex) const;

    /** The first macro that drives the custom automation slot, or -1. */
    int findMacroForCustomAutomation (const juce::Identifier& slotId) const;

    /** Gives the slot the state of a new one (its default name, value 0, no controller and no
        connections) while it keeps its identity and listeners; the chain announces the change.
    */
    void resetMacroControl (int slotIndex);

    /** Resets every slot in order. */
    void resetAllMacroControls();

    /** True when the slot drives at least one parameter; the index must be a slot's. */
    bool hasConnectedParameters (int slotIndex) const;

    /** Adds the listener once (a second registration is ignored). */
    void addMacroConnectionListener (MacroConnectionListener* l);
    void removeMacroConnectionListener (MacroConnectionListener* l);

    /** Tells the listeners: at once with send or sync, on the message thread with async. */
    void sendMacroConnectionChange (int macroIndex, Processor* p, int parameterIndex, bool wasAdded, juce::NotificationType n);

    /** Tells the listeners on the message thread about every present connection. */
    void sendAllMacroConnections (bool wasAdded);

    /** Appends the "macro_controls" child with the eight slots. */
    void storeMacros (juce::ValueTree& parent) const;

    /** Restores the slots from the parent's "macro_controls" child (slots without a stored
        child keep their state); with restoreValues the values are applied once more.
    */
    void restoreMacros (const juce::ValueTree& parent, bool restoreValues);

    /** Applies only the stored values of the parent's "macro_controls" child. */
    void restoreMacroValues (const juce::ValueTree& parent);

    ModulatorSynthChain* getMacroOwnerChain() const noexcept        { return ownerChain; }

    /** Delivers the custom slot values that a macro driven on an audio thread had to keep
        because the slot list was busy. Called once per block on the audio thread.
    */
    void sendPendingSlotValues();

private:
    // Set by a slot whose connection kept a custom slot value; read once per block.
    std::atomic<bool> slotValuesPending { false };

    /** The chain announces a macro change (kind 1) asynchronously. */
    void sendMacroChangeOfChain();

    void deliverToListeners (int macroIndex, Processor* p, int parameterIndex, bool wasAdded);

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<MacroConnectionListener>> connectionListeners;
    juce::OwnedArray<MacroControlData> macroSlots;
    ModulatorSynthChain* ownerChain;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroControlBroadcaster)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroControlBroadcaster)
};

} // namespace orvo
