#pragma once

#include "engine/foundation/dispatch/Listener.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/ControlledObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace orvo
{

//==============================================================================
/** The engine side of every host parameter of the instrument.

    Each kind of host parameter is a JUCE parameter and one of these: the base keeps the
    parameter's index among the host parameters, remembers the last normalised value and
    passes engine-side value changes to the host on the message thread without echoing back
    the changes that came from the host. The plug-in parameter processor builds them; the
    interface controls find the one that matches their slot or component by kind and index.
*/
class OrvoPluginParameterBase  : public ControlledObject,
                                 public dispatch::ListenerOwner,
                                 public juce::AsyncUpdater
{
public:
    /** The kinds that getParameterKind() answers. */
    enum Kind
    {
        customAutomationKind = 1,
        scriptedControlKind = 2
    };

    /** Orders two host parameters: below 0 puts the first before the second. */
    using SortFunction = std::function<int (OrvoPluginParameterBase*, OrvoPluginParameterBase*)>;

    /** The default order: by parameter index. */
    static int compareByIndex (OrvoPluginParameterBase* first, OrvoPluginParameterBase* second);

    /** hostParameter is the JUCE side of the same object; index its position among the host
        parameters. The parameter registers for the controller's shutdown, so that it leaves
        the engine's sources before they go.
    */
    OrvoPluginParameterBase (MainController* mc, juce::AudioProcessorParameter& hostParameter, int index);
    ~OrvoPluginParameterBase() override;

    //==============================================================================
    /** 1 for a custom automation slot, 2 for a scripted interface component. */
    virtual int getParameterKind() const = 0;

    /** The range of the values the engine side uses. */
    virtual juce::NormalisableRange<float> getRange() const = 0;

    /** The index of the slot or component among those of its kind. */
    virtual int getSourceIndex() const = 0;

    virtual ValueToTextConverter getValueToTextConverter() const = 0;
    virtual juce::String getFullName() const = 0;

    /** The host group the parameter goes into; empty for the top level. */
    virtual juce::String getGroupName() const = 0;

    /** The current value in 0..1. */
    virtual float getNormalisedValue() const = 0;

    /** Detaches the parameter from its source for good; the base only marks it removed. */
    virtual void deactivate();

    //==============================================================================
    /** Takes a value of the engine side (in getRange()) and tells the host when it changed
        and the change did not come from the host: directly on the message thread, through
        the asynchronous update from any other thread or while the controller defers
        notifications. Any thread.
    */
    void onValueChange (int sourceIndex, float newValue);

    /** Sends the last normalised value to the host. Message thread. */
    void handleAsyncUpdate() override;

    //==============================================================================
    int getPluginParameterIndex() const noexcept            { return parameterIndex; }
    void setPluginParameterIndex (int newIndex) noexcept    { parameterIndex = newIndex; }

    float getLastNormalisedValue() const noexcept           { return lastNormalisedValue.load(); }

    bool isRemoved() const noexcept                         { return removed.load(); }

    /** Set by the interface control linked to this parameter: true while no macro drives it. */
    void setMacroFree (bool isFree) noexcept                { macroFree = isFree; }
    bool isMacroFree() const noexcept                       { return macroFree; }

    /** The JUCE side, for gestures and host notifications of the controls. */
    juce::AudioProcessorParameter& getHostParameter() noexcept  { return hostParameter; }

    /** Called by a dying controller: detaches the parameter. */
    void mainControllerDestroyed() override                 { deactivate(); }

protected:
    /** Makes the base's listener hear the changes of the source's sender 0 on the sending
        thread; readValue gives the source's current value in getRange().
    */
    void listenToSource (dispatch::Source& source, std::function<float()> readValue);
    void stopListeningToSource (dispatch::Source& source);

    /** The value the host sees before the first change (in 0..1). */
    void setLastNormalisedValue (float v) noexcept          { lastNormalisedValue.store (v); }

    /** Marks the parameter removed: it tells the host nothing more. */
    void setRemoved() noexcept                              { removed.store (true); }

    /** True while the base passes a value to the host: the JUCE setValue() then ignores it. */
    bool isNotifyingHost() const noexcept                   { return notifyingHost.load(); }

    /** Clears the send-to-host flag for its lifetime: the value that the host sets comes back
        from the engine and must not be sent to the host again.
    */
    struct ScopedHostChange
    {
        explicit ScopedHostChange (OrvoPluginParameterBase& p) noexcept  : parameter (p), previous (p.sendToHost.exchange (false)) {}
        ~ScopedHostChange()                                              { parameter.sendToHost.store (previous); }

        OrvoPluginParameterBase& parameter;
        const bool previous;
    };

private:
    class ValueListener;

    juce::AudioProcessorParameter& hostParameter;
    std::unique_ptr<ValueListener> valueListener;

    int parameterIndex;
    std::atomic<float> lastNormalisedValue { 0.0f };
    std::atomic<bool> notifyingHost { false };
    std::atomic<bool> sendToHost { true };
    std::atomic<bool> removed { false };
    bool macroFree = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvoPluginParameterBase)
    JUCE_DECLARE_NON_COPYABLE (OrvoPluginParameterBase)
};

} // namespace orvo
