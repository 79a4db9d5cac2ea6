#pragma once

#include "engine/foundation/dispatch/SingleValueSource.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/presets/UserPresetHandler.h"

#include <functional>

namespace orvo
{

class Processor;

//==============================================================================
/** One custom automation slot: a script-described automatable value with a range, a default
    and the connections that receive it.

    Host parameters, MIDI controller automation, macros, interface components and scripts set
    it; it forwards each new value to its connections (module attributes or other slots) and
    publishes it through its dispatch source ("automation" manager, one "value" sender) so that
    script callbacks and components follow. The script API builds the list from JSON and
    installs it in the user-preset handler.
*/
class MainController::UserPresetHandler::CustomAutomationData  : public juce::ReferenceCountedObject,
                                                                 public dispatch::SourceOwner,
                                                                 public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CustomAutomationData>;
    using List = juce::ReferenceCountedArray<CustomAutomationData>;

    /** The slot's dispatch source: its listeners use ValueSource::Listener. */
    using ValueSource = dispatch::SingleValueSource<float>;

    //==============================================================================
    /** A receiver of the slot's value. */
    class ConnectionBase  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ConnectionBase>;

        ~ConnectionBase() override = default;

        /** The connection has a live target. */
        virtual bool isValid() const = 0;

        /** Passes a slot value to the target. */
        virtual void forwardValue (float value, dispatch::DispatchType mode) = 0;

        virtual juce::String describe() const = 0;

        /** The target's present value. */
        virtual float readCurrentValue() const = 0;

        /** Connections that bring values back into their slot are told the slot once it is
            built, and none before it goes.
        */
        virtual void setOwningSlot (CustomAutomationData* slot)    { juce::ignoreUnused (slot); }
    };

    /** Sets an attribute of a module. */
    class ProcessorConnection  : public ConnectionBase
    {
    public:
        ProcessorConnection (Processor* p, int parameterIndex);

        bool isValid() const override;
        void forwardValue (float value, dispatch::DispatchType mode) override;
        juce::String describe() const override;
        float readCurrentValue() const override;

    private:
        juce::WeakReference<Processor> processor;
        int index = -1;
    };

    /** Sets another slot of the same list. */
    class MetaConnection  : public ConnectionBase
    {
    public:
        explicit MetaConnection (CustomAutomationData* target);

        bool isValid() const override                             { return target != nullptr; }
        CustomAutomationData* getTarget() const noexcept          { return target.get(); }
        void forwardValue (float value, dispatch::DispatchType mode) override;
        juce::String describe() const override;
        float readCurrentValue() const override;

    private:
        CustomAutomationData::Ptr target;
    };

    /** Sends the slot's value into a global routing cable and carries the cable's values
        back into the slot. The routing manager lives above this area: its side hands the
        maker down (setCableConnectionFactory).
    */
    class CableConnection;

    /** Makes the connection to the cable with the id (created when missing). */
    using CableConnectionFactory = std::function<ConnectionBase::Ptr (MainController* mc, const juce::String& cableId)>;

    /** Set once at start-up by the area that has the routing manager. */
    static void setCableConnectionFactory (CableConnectionFactory f);

    /** Decides per connection whether a value is forwarded to it. */
    using ConnectionFilter = std::function<bool (ConnectionBase*)>;

    //==============================================================================
    /** Builds the slot from its JSON description; slotsBefore are the slots of the list built
        so far (meta connections may only point at them). A failure is kept in getResult().
    */
    CustomAutomationData (MainController* mc, int index, const juce::var& json, const List& slotsBefore);
    ~CustomAutomationData() override;

    /** Clamps and snaps the value to the range, stores it, forwards it to the connections that
        pass the filter (none with dispatch mode ignore) and publishes it. Caller's thread; takes
        no lock of its own.
    */
    void setValueAndNotify (float value, dispatch::DispatchType mode, const ConnectionFilter& filter = {});

    /** Takes the value of one connection (the index is clamped) without calling any connection. */
    void updateFromConnection (int connectionIndex);

    //==============================================================================
    const juce::String& getId() const noexcept                     { return id; }
    int getIndex() const noexcept                                  { return index; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    float getDefaultValue() const noexcept                         { return defaultValue; }
    float getLastValue() const noexcept                            { return lastValue.load(); }
    bool isMidiAutomationAllowed() const noexcept                  { return allowMidiAutomation; }
    bool isHostAutomationAllowed() const noexcept                  { return allowHostAutomation; }
    const juce::String& getPluginParameterGroup() const noexcept   { return pluginParameterGroup; }
    const ValueToTextConverter& getConverter() const noexcept      { return converter; }
    juce::Result getResult() const                                 { return result; }
    const juce::var* getCallbackArguments() const noexcept         { return args; }

    int getNumConnections() const noexcept                         { return connections.size(); }
    ConnectionBase* getConnection (int i) const                    { return connections[i].get(); }

    /** The dispatch source that publishes the value. */
    ValueSource& getDispatchSource() noexcept;

    /** The error texts of a slot that could not be built completely. */
    static constexpr const char* noIdError = "No ID";
    static constexpr const char* noConnectionsError = "No connections";

private:
    static CableConnectionFactory& getCableConnectionFactory();
    ConnectionBase::Ptr createConnection (const juce::var& element, const List& slotsBefore);

    /** Stores the value as the last value and publishes it. */
    void publish (float newValue, dispatch::DispatchType mode);

    ValueToTextConverter converter;
    const int index;
    juce::String id;
    juce::String pluginParameterGroup;
    std::atomic<float> lastValue { 0.0f };
    bool allowMidiAutomation = true;
    bool allowHostAutomation = true;
    float defaultValue = 0.0f;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    juce::Result result { juce::Result::ok() };
    juce::var args[2];
    std::unique_ptr<ValueSource> source;
    juce::ReferenceCountedArray<ConnectionBase> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAutomationData)
};

} // namespace orvo
