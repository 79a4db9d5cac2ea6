#include "engine/main_controller/presets/OrvoPluginParameterBase.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{

//==============================================================================
/** Hears the value changes of one source and hands the source's value to the parameter. */
class OrvoPluginParameterBase::ValueListener  : public dispatch::Listener
{
public:
    ValueListener (dispatch::RootObject& root, OrvoPluginParameterBase& p)
        : dispatch::Listener (root, &p), parameter (p)
    {
    }

    ~ValueListener() override
    {
        disconnectAllSignals();
    }

    void slotChanged (const EventData& e) override
    {
        if (readValue)
            parameter.onValueChange (e.slotIndex, readValue());
    }

    std::function<float()> readValue;

private:
    OrvoPluginParameterBase& parameter;
};

//==============================================================================
int OrvoPluginParameterBase::compareByIndex (OrvoPluginParameterBase* first, OrvoPluginParameterBase* second)
{
    const auto a = first->getPluginParameterIndex();
    const auto b = second->getPluginParameterIndex();

    if (a < b)
        return -1;

    return a > b ? 1 : 0;
}

OrvoPluginParameterBase::OrvoPluginParameterBase (MainController* mc, juce::AudioProcessorParameter& p, int index)
    : ControlledObject (mc, true),
      hostParameter (p),
      valueListener (std::make_unique<ValueListener> (mc->getRootDispatcher(), *this)),
      parameterIndex (index)
{
}

OrvoPluginParameterBase::~OrvoPluginParameterBase()
{
    cancelPendingUpdate();
    valueListener = nullptr;
    masterReference.clear();
}

void OrvoPluginParameterBase::deactivate()
{
    setRemoved();
}

//==============================================================================
void OrvoPluginParameterBase::listenToSource (dispatch::Source& source, std::function<float()> readValue)
{
    valueListener->readValue = std::move (readValue);
    valueListener->addWholeSender (source, 0, dispatch::DispatchType::sync);
}

void OrvoPluginParameterBase::stopListeningToSource (dispatch::Source& source)
{
    valueListener->removeFromSource (source, dispatch::DispatchType::sync);
}

void OrvoPluginParameterBase::onValueChange (int, float newValue)
{
    FloatSanitizers::sanitizeFloatNumber (newValue);
    const auto range = getRange();
    const auto normalised = range.convertTo0to1 (juce::jlimit (range.start, range.end, newValue));

    if (normalised == lastNormalisedValue.load())
        return;

    lastNormalisedValue.store (normalised);

    // A value that the host set comes back here: the host has it already.
    if (! sendToHost.load() || removed.load())
        return;

    // This thread is passing another parameter's value to the host right now (or sends values
    // the host must not hear); a change made meanwhile on another thread still goes on.
    if (! getMainController()->shouldNotifyHost())
        return;

    // Inside a component's control callback the host hears of the change after the callback.
    if (juce::MessageManager::existsAndIsCurrentThread() && ! getMainController()->shouldDeferNotifications())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void OrvoPluginParameterBase::handleAsyncUpdate()
{
    if (removed.load())
        return;

    auto* mc = getMainController();

    const auto wasNotifying = notifyingHost.exchange (true);
    const auto controllerNotified = mc->shouldNotifyHost();
    mc->setShouldNotifyHost (false);

    // The JUCE call comes back through setValue(), which returns at once while the flag is set.
    hostParameter.setValueNotifyingHost (lastNormalisedValue.load());

    mc->setShouldNotifyHost (controllerNotified);
    notifyingHost.store (wasNotifying);
}

} // namespace orvo
