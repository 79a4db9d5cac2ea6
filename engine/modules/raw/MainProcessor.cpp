/*
 * Carries parameter changes and events from whichever thread causes them to the registered
 * listeners. A changed value is stored first, then passed to the synchronous listeners on the
 * calling thread, while the asynchronous ones wait for handleAsyncUpdate(). Events take a separate
 * path: processEvent() copies each one into the queue of every registered event listener, which
 * empties it with pop(). Saving and restoring use the parameters' getters and setters, so a
 * restored value reaches listeners as any other change does.
 */
#include "engine/modules/raw/MainProcessor.h"

#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <algorithm>

namespace raw
{

namespace
{
    const juce::Identifier presetType ("Preset");

    ORVO_AUDIO_HOT_PATH bool isOnAudioThread (orvo::MainController* mc) noexcept
    {
        if (mc == nullptr)
            return false;

        // The export thread counts as the audio thread, so listeners called there are not claimed
        // either.
        const auto t = mc->getKillStateHandler().getCurrentThread();
        return t == orvo::MainController::KillStateHandler::AudioThread
            || t == orvo::MainController::KillStateHandler::AudioExportThread;
    }
}

//==============================================================================
MainProcessor::ParameterBase::ParameterBase (MainProcessor& owner, const juce::Identifier& id)
    : SuspendableAsyncUpdater (owner.getMainController()),
      LambdaStorage<float> (&owner, id),
      parameterId (id)
{
    setGetter ([this] { return value.load(); });
    setSetter ([this] (float v) { setParameterValue (v); });
}

MainProcessor::ParameterBase::~ParameterBase()
{
    // Must come before the members go: the base destructor also detaches, but by then the value
    // and listener lists that handleAsyncUpdate() reads are destroyed.
    detachFromUpdater();
}

void MainProcessor::ParameterBase::setParameterValue (float newValue)
{
    // The exchange stores and compares in one step, so when two threads set the same new value,
    // one of them sees the change and notifies. Setting 0.5 twice from 0 calls the listeners once.
    if (value.exchange (newValue) == newValue)
        return;

    auto* mc = getMainController();
    auto* jobs = mc != nullptr ? &mc->getProcessorJobRegistry() : nullptr;
    const auto onAudioThread = isOnAudioThread (mc);

    for (const auto& l : ListenerList::Reader (syncListeners))
    {
        const orvo::ProcessorJobRegistry::HeldProcessor<orvo::Processor> held (jobs, l.processor, onAudioThread);

        if (held.get() != nullptr && l.callback)
            l.callback (newValue);
    }

    if (asyncListeners.size() > 0)
        triggerAsyncUpdate();
}

void MainProcessor::ParameterBase::addListener (ListenerRecord record, ListenerMode mode)
{
    (mode == asynchronous ? asyncListeners : syncListeners).add (std::move (record));
}

void MainProcessor::ParameterBase::handleAsyncUpdate()
{
    // Called from a copy: a listener may add listeners, and the change that adds them waits
    // until no reader holds the old list, this thread included. The loop reads only locals:
    // a listener may delete the module, and this parameter with it.
    const auto listeners = *ListenerList::Reader (asyncListeners);
    // Read at delivery, not at the trigger: setting 0.2 and then 0.7 before the update runs gives
    // one call with 0.7.
    const auto newValue = value.load();

    // Claimed as the synchronous ones off the audio thread: another thread may delete the
    // listener's processor meanwhile, and its removal waits until the call returns.
    auto* mc = getMainController();
    auto* jobs = mc != nullptr ? &mc->getProcessorJobRegistry() : nullptr;

    for (const auto& l : listeners)
    {
        const orvo::ProcessorJobRegistry::HeldProcessor<orvo::Processor> held (jobs, l.processor, false);

        if (held.get() != nullptr && l.callback)
            l.callback (newValue);
    }
}

//==============================================================================
template <class ProcessorType>
MainProcessor::ConnectedObject<ProcessorType>::ConnectedObject (orvo::MainController* mc)
{
    if (mc != nullptr)
        processor = orvo::getFirstProcessorWithType<ProcessorType> (mc->getMainSynthChain());
}

// The constructor template is defined in this file, so connecting to another processor type needs
// its own instantiation here to link.
template class MainProcessor::ConnectedObject<MainProcessor>;

MainProcessor::AsyncOrvoEventListener::AsyncOrvoEventListener (orvo::MainController* mc, int queueCapacity)
    : ConnectedObject<MainProcessor> (mc),
      queue (queueCapacity)
{
    if (auto* p = getProcessor())
        p->addEventListener (this);
}

MainProcessor::AsyncOrvoEventListener::~AsyncOrvoEventListener()
{
    // Runs before the queue member is destroyed, so processEvent() can no longer push into it. The
    // weak reference is null when the main processor went first, and there is nothing to leave.
    if (auto* p = getProcessor())
        p->removeEventListener (this);
}

//==============================================================================
MainProcessor::MainProcessor (orvo::MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id)
{
}

MainProcessor::~MainProcessor() = default;

void MainProcessor::processEvent (orvo::OrvoEvent& e)
{
    // A full queue loses the event for that listener alone; the others still get it.
    for (auto* l : EventListenerList::Reader (eventListeners))
        l->push (e);
}

MainProcessor::ParameterBase* MainProcessor::addParameter (const juce::Identifier& id)
{
    return parameters.add (new ParameterBase (*this, id));
}

void MainProcessor::addParameterListener (orvo::Processor* p, int parameterIndex, ParameterCallback f, ListenerMode mode)
{
    // The array gives null for a negative index as well as for one past the end.
    if (auto* parameter = getParameter (parameterIndex))
        parameter->addListener ({ p, std::move (f) }, mode);
}

void MainProcessor::addEventListener (AsyncOrvoEventListener* l)
{
    eventListeners.change ([l] (auto& list)
    {
        // Keeps a listener in the list once, so an event is not queued twice and one removal is
        // enough.
        if (std::find (list.begin(), list.end(), l) == list.end())
            list.push_back (l);
    });
}

void MainProcessor::removeEventListener (AsyncOrvoEventListener* l)
{
    eventListeners.change ([l] (auto& list)
    {
        if (auto it = std::find (list.begin(), list.end(), l); it != list.end())
            list.erase (it);
    });
}

//==============================================================================
juce::ValueTree MainProcessor::exportState() const
{
    juce::ValueTree v (presetType);

    for (auto* p : parameters)
        v.setProperty (p->parameterId, p->getValue(), nullptr);

    return v;
}

void MainProcessor::restoreState (const juce::ValueTree& state)
{
    // Listeners run inside this loop: one called for the first parameter still sees the later
    // parameters' old values.
    for (auto* p : parameters)
        p->setValue (state[p->parameterId]);
}

} // namespace raw
