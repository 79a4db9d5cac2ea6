#include "engine/main_controller/MainController.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/foundation/variant/DoubleFromText.h"
#include "engine/main_controller/audio/BlockSizeAdapter.h"
#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/processors/base/Processor.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/FullInstrumentDefaultHandler.h"
#include "engine/project/presets/ModuleStateManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>

namespace orvo
{

MainController::MainController()
    : processorJobRegistry (std::make_unique<ProcessorJobRegistry>()),
      pluginBypassHandler (std::make_unique<PluginBypassHandler> (*this)),
      blockSizeAdapter (std::make_unique<BlockSizeAdapter> (*this)),
      codeHandler (std::make_unique<CodeHandler> (*this)),
      eventIdHandler (std::make_unique<EventIdHandler> (masterEventBuffer)),
      lockFreeDispatcher (std::make_unique<LockFreeDispatcher> (*this)),
      moduleStateManager (std::make_unique<ModuleStateManager> (this)),
      userPresetHandler (std::make_unique<UserPresetHandler> (*this)),
      processorChangeHandler (std::make_unique<ProcessorChangeHandler> (*this)),
      sampleManager (std::make_unique<SampleManager> (*this)),
      expansionHandler (std::make_unique<ExpansionHandler> (this)),
      macroSection (std::make_unique<MacroSection> (*this)),
      killStateHandler (std::make_unique<KillStateHandler> (*this)),
      commandManager (std::make_unique<juce::ApplicationCommandManager>())
{
    // The block size is sent from the audio thread: through the pooled updater's timer
    // rather than a posted message.
    blockSizeBroadcaster.enableLockFreeUpdate (&globalUIUpdater);

    if (auto* pool = sampleManager->getGlobalSampleThreadPool())
        killStateHandler->setSampleLoadingThreadId (pool->getThreadId());

    auto* automation = macroSection->getMidiControlAutomationHandler();
    userPresetHandler->addStateManager (automation);
    userPresetHandler->addStateManager (&automation->getMPEData());
    userPresetHandler->addStateManager (moduleStateManager.get());

    // Scripts read numbers from texts in MIDI callbacks: the locale that takes is made here.
    DoubleFromText::prepareForAudioThread();

    globalVariableObject = new GlobalVariableObject();
    globalVariableObject->setRetiredValueUpdater (&globalUIUpdater);
    playHeadObject = new juce::DynamicObject();

    // Both properties exist from the start, so the audio thread only ever assigns them.
    playHeadObject->setProperty (TransportHandler::isPlayingId, false);
    playHeadObject->setProperty (TransportHandler::ppqPositionId, 0.0);

    controlUndoManager.addChangeListener (&undoChangeWatcher);

    // Components made before any script runs draw with it: it exists from the start.
    if (auto* hooks = getLookAndFeelHooks())
        globalLookAndFeel = hooks->createGlobalLookAndFeel (*this);

    servicesAvailable.store (true);

    // A host may build the controller on its own thread: a tick before now could call a
    // timer that is still being made.
    globalUIUpdater.startTicking();

    // The pool's thread starts last, once every service a job may reach exists.
    if (auto factory = getScriptJobQueueFactory())
        installScriptJobQueue (factory);
}

MainController::~MainController()
{
    servicesAvailable.store (false);
    controlUndoManager.removeChangeListener (&undoChangeWatcher);
    stopTimer();

    // A host may delete the instrument off the message thread while a delivery tick runs
    // there; the tick asks the services that go below, and the interface timers belong to
    // the objects that go.
    updateDispatcher.shutDown();
    globalUIUpdater.shutDown();

    // No script job may run while the services it uses go.
    if (scriptJobQueue != nullptr)
        scriptJobQueue->shutDown();

    // The ticks that free replaced globals have stopped: what only the globals hold goes now
    // (a replaced value that holds the globals themselves would otherwise keep them alive).
    globalVariableObject->releaseRetiredValues();

    // The documentation holder may run an update on its own thread: it stops first.
    projectDocHolder.reset();

    // Registered objects hear of the shutdown while every service still exists.
    sendShutdownNotifications();

    // Modules removed while the audio side stayed suspended are still queued for deletion:
    // they go now, while the services their destructors use exist, and whatever they remove
    // in turn goes at once.
    setBeingDeleted();
    lockFreeDispatcher->runClosingFunctions();

    // No background thread may outlive the objects it uses: the sample-loading thread stops
    // and its manager goes before the members declared ahead of it.
    sampleManager->cancelAllJobs();
    sampleManager.reset();

    // Every script has gone now, the modules queued for deletion among them. A replaced value
    // still held then by one of them (and holding the globals in turn) would keep the globals
    // alive for good if the list kept it.
    globalVariableObject->letGoOfRetiredValues();

    juce::Logger::setCurrentLogger (nullptr);

    // The remaining members go in reverse order of construction: the id handler before the
    // master buffer it refers to, the kill-state handler before the services that ask it.
}

//==============================================================================
ORVO_AUDIO_HOT_PATH bool MainController::shouldNotifyHost() const noexcept
{
    const auto thisThread = juce::Thread::getCurrentThreadId();

    for (auto& t : hostSilencingThreads)
        if (t.load() == thisThread)
            return false;

    return true;
}

ORVO_AUDIO_HOT_PATH void MainController::setShouldNotifyHost (bool shouldNotify) noexcept
{
    const auto thisThread = juce::Thread::getCurrentThreadId();

    // Only the calling thread ever writes its own id in or out, so the place it finds stays
    // its own until it leaves it.
    for (auto& t : hostSilencingThreads)
    {
        if (t.load() == thisThread)
        {
            if (shouldNotify)
                t.store (nullptr);

            return;
        }
    }

    if (shouldNotify)
        return;

    for (auto& t : hostSilencingThreads)
    {
        juce::Thread::ThreadID expected = nullptr;

        if (t.compare_exchange_strong (expected, thisThread))
            return;
    }

    // Every place is taken: this thread's changes are reported, which tells the host once
    // too often rather than never. No assertion: its report would allocate on the audio thread.
}

void MainController::sendShutdownNotifications()
{
    juce::Array<juce::WeakReference<ControlledObject>> toNotify;

    {
        const juce::ScopedLock sl (registeredObjectsLock);
        toNotify.swapWith (registeredObjects);
    }

    for (auto& o : toNotify)
    {
        if (auto* object = o.get())
        {
            object->registeredForShutdown.store (false);
            object->mainControllerDestroyed();
        }
    }
}

//==============================================================================
void MainController::setFullInstrumentDefaultHandler (std::unique_ptr<FullInstrumentExpansion::DefaultHandler> newHandler)
{
    fullInstrumentDefaultHandler = std::move (newHandler);
}

//==============================================================================
void MainController::timerCallback()
{
    stopTimer();
    controlUndoManager.beginNewTransaction();
}

void MainController::UndoChangeWatcher::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Undoing or redoing also tells; only an open step needs its period.
    if (! controller.isTimerRunning() && controller.controlUndoManager.getNumActionsInCurrentTransaction() > 0)
        controller.startTimer (undoTransactionIntervalMs);
}

const juce::CriticalSection& MainController::getLockForType (int lockType) const noexcept
{
    switch (lockType)
    {
        case 2:  return sampleManager->getSampleLock();
        case 3:  return iteratorLock;
        case 4:  return audioLock;
        default: break;
    }

    if (lockType == 1)
        if (auto* pool = getJavascriptThreadPool())
            if (auto* scriptLock = pool->getScriptLock())
                return *scriptLock;

    // The message lock is the message manager's own; the script lock is the script thread
    // pool's once that pool exists.
    static juce::CriticalSection dummyLock;
    return dummyLock;
}


//==============================================================================
void MainController::setCurrentScriptLookAndFeel (juce::ReferenceCountedObject* newLookAndFeel)
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> previous (newLookAndFeel);

    std::optional<SpinReadWriteLock::ScopedWriteLock> writer;

    if (auto* queue = getJavascriptThreadPool())
        if (auto* renderLock = queue->getLookAndFeelRenderLock())
            writer.emplace (*renderLock);

    std::swap (previous, currentScriptLookAndFeel);
    previous = nullptr;
}

//==============================================================================
ScriptJobQueue* MainController::installScriptJobQueue (const std::function<std::unique_ptr<ScriptJobQueue> (MainController&)>& factory)
{
    const juce::ScopedLock sl (scriptJobQueueInstallLock);

    if (scriptJobQueue == nullptr && factory)
    {
        scriptJobQueue = factory (*this);
        killStateHandler->setScriptJobQueue (scriptJobQueue.get());
        installedScriptJobQueue.store (scriptJobQueue.get(), std::memory_order_release);
    }

    return scriptJobQueue.get();
}

//==============================================================================
void MainController::setMaximumBlockSize (int numSamples) noexcept
{
    auto newSize = numSamples - numSamples % 8;
    newSize = juce::jlimit (minimumBlockSizeLimit, defaultMaximumBlockSize, newSize);

    if (newSize == maximumChunkSize)
        return;

    maximumChunkSize = newSize;

    if (processingBlockSize.load() > 0)
        prepareToPlay (hostSampleRate, hostBlockSize);
}

bool MainController::isAudioRunning() const noexcept
{
    return killStateHandler->isAudioRunning();
}

bool MainController::isCallingThreadInAudioCallback() const noexcept
{
    return audioCallbackActive.load()
        && audioCallbackThread.load() == juce::Thread::getCurrentThreadId();
}

ORVO_AUDIO_HOT_PATH double MainController::getBpm() const noexcept
{
    const auto bpm = currentBpm.load();
    return bpm > 0.0 ? bpm : 120.0;
}

void MainController::setCurrentBpm (double bpm) noexcept
{
    if (bpm == currentBpm.load())
        return;

    masterClock.setBpm (bpm);
    currentBpm.exchange (bpm);

    // The listener list changes only under the audio lock, which the audio callback holds
    // here already; another thread waits for the chunk to end.
    const LockHelpers::ScopedTypeLock sl (this, LockHelpers::AudioLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);
    transportHandler.sendTempoChange (currentBpm.load());
}

void MainController::setGlobalFont (const juce::String& name)
{
    customFonts.setGlobalFont (name);

    // The global look-and-feel draws combo boxes and popups with it from now on, not only
    // after its next reset.
    if (auto* hooks = getLookAndFeelHooks())
        hooks->globalFontChanged (*this);
}

float MainController::getCodeFontSize() const noexcept
{
    return juce::jmax (14.0f, std::get<0> (codeFontSizeBroadcaster.getLastValue()));
}

OrvoJavascriptPreprocessor::Ptr MainController::getScriptPreprocessor()
{
    const juce::SpinLock::ScopedLockType sl (scriptPreprocessorLock);

    if (scriptPreprocessor == nullptr)
        scriptPreprocessor = new OrvoJavascriptPreprocessor();

    return scriptPreprocessor;
}

//==============================================================================
void MainController::addMidiOutputEvent (const OrvoEvent& e)
{
    SpinReadWriteLock::ScopedWriteLock sl (midiOutputLock);
    midiOutputBuffer.addEvent (e);
}

//==============================================================================
namespace
{
void sendParentRebuildMessage (Processor* p)
{
    if (auto* parent = p->findParentProcessor (false))
        parent->sendChildListChange (true);
}

Dispatchable::Status deleteRemovedProcessor (Dispatchable* d)
{
    std::unique_ptr<Processor> p (static_cast<Processor*> (d));
    p->notifyDeleteListeners();
    sendParentRebuildMessage (p.get());

    // Macros, the audio thread and listeners must not reach the module while its subclasses
    // are torn down.
    p->prepareForDeletion();
    return Dispatchable::Status::OK;
}

// A removal still queued when the controller closes: the tree it left and the derived
// controller may be gone by then, so no parent hears of it.
Dispatchable::Status deleteRemovedProcessorAtClose (Dispatchable* d)
{
    std::unique_ptr<Processor> p (static_cast<Processor*> (d));
    p->notifyDeleteListeners();
    p->prepareForDeletion();
    return Dispatchable::Status::OK;
}
}

bool MainController::addProcessorAsync (Processor* p, const ProcessorFunction& addFunction)
{
    auto addStep = [this, addFunction] (Processor* processor)
    {
        const auto status = addFunction ? addFunction (processor) : SafeFunctionCall::OK;

        if (isBeingDeleted())
            sendParentRebuildMessage (processor);
        else
            lockFreeDispatcher->enqueueForMessageThread (processor, [] (Dispatchable* d)
            {
                sendParentRebuildMessage (static_cast<Processor*> (d));
                return Dispatchable::Status::OK;
            });

        return status;
    };

    if (killStateHandler->getCurrentThread() == KillStateHandler::ScriptingThread)
    {
        addStep (p);
        return true;
    }

    return killStateHandler->killVoicesAndCall (p, addStep, KillStateHandler::SampleLoadingThread);
}

bool MainController::removeProcessorAsync (Processor* p, const ProcessorFunction& removeFunction)
{
    if (! removeFunction)
        return finishProcessorChangeAsync (p, ProcessorRemoved);

    if (isBeingDeleted())
    {
        removeFunction (p);
        return finishProcessorChangeAsync (p, ProcessorRemoved);
    }

    return killStateHandler->killVoicesAndCall (p, [this, removeFunction] (Processor* processor)
    {
        removeFunction (processor);
        finishProcessorChangeAsync (processor, ProcessorRemoved);
        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);
}

bool MainController::finishProcessorChangeAsync (Processor* p, ProcessorChangeMode mode)
{
    if (p == nullptr)
        return false;

    if (mode == ProcessorAdded)
    {
        if (isBeingDeleted())
        {
            sendParentRebuildMessage (p);
            return true;
        }

        return lockFreeDispatcher->enqueueForMessageThread (p, [] (Dispatchable* d)
        {
            sendParentRebuildMessage (static_cast<Processor*> (d));
            return Dispatchable::Status::OK;
        });
    }

    if (isBeingDeleted())
    {
        deleteRemovedProcessor (p);
        return true;
    }

    p->markPendingDelete();
    return lockFreeDispatcher->enqueueForMessageThread (p, deleteRemovedProcessor, deleteRemovedProcessorAtClose);
}

//==============================================================================
void MainController::addControlledObject (ControlledObject* object)
{
    const juce::ScopedLock sl (registeredObjectsLock);
    registeredObjects.add (object);
}

void MainController::removeControlledObject (ControlledObject* object)
{
    const juce::ScopedLock sl (registeredObjectsLock);

    for (int i = registeredObjects.size(); --i >= 0;)
    {
        auto& ref = registeredObjects.getReference (i);

        if (ref.get() == object)
            registeredObjects.remove (i);
    }
}

//==============================================================================
juce::AudioProcessor* MainController::getAsAudioProcessor() noexcept
{
    return dynamic_cast<juce::AudioProcessor*> (this);
}

void MainController::beginParameterGesture (int parameterIndex)
{
    if (auto* p = getAsAudioProcessor())
        if (auto* param = p->getParameters()[parameterIndex])
            param->beginChangeGesture();
}

void MainController::endParameterGesture (int parameterIndex)
{
    if (auto* p = getAsAudioProcessor())
        if (auto* param = p->getParameters()[parameterIndex])
            param->endChangeGesture();
}

void MainController::setPluginParameter (int parameterIndex, float newValue)
{
    if (auto* p = getAsAudioProcessor())
        if (auto* param = p->getParameters()[parameterIndex])
            param->setValueNotifyingHost (newValue);
}

//==============================================================================
namespace
{
    std::atomic<const MainController::ProjectDocHooks*> projectDocHooks { nullptr };
    std::atomic<const MainController::LookAndFeelHooks*> lookAndFeelHooks { nullptr };
    std::atomic<MainController::ScriptJobQueueFactory> scriptJobQueueFactory { nullptr };
}

void MainController::setScriptJobQueueFactory (ScriptJobQueueFactory factory) noexcept
{
    scriptJobQueueFactory = factory;
}

MainController::ScriptJobQueueFactory MainController::getScriptJobQueueFactory() noexcept
{
    return scriptJobQueueFactory.load();
}

void MainController::setLookAndFeelHooks (const LookAndFeelHooks* hooks) noexcept
{
    lookAndFeelHooks = hooks;
}

const MainController::LookAndFeelHooks* MainController::getLookAndFeelHooks() noexcept
{
    return lookAndFeelHooks.load();
}

void MainController::setGlobalLookAndFeel (juce::Component* component)
{
    if (component != nullptr)
        if (auto* hooks = getLookAndFeelHooks())
            hooks->setGlobalLookAndFeel (*this, *component);
}

void MainController::resetGlobalLookAndFeel (juce::Component* component)
{
    if (auto* hooks = getLookAndFeelHooks())
        hooks->resetGlobalLookAndFeel (*this, component);
}

void MainController::setProjectDocHooks (const ProjectDocHooks* hooks) noexcept
{
    projectDocHooks = hooks;
}

const MainController::ProjectDocHooks* MainController::getProjectDocHooks() noexcept
{
    return projectDocHooks.load();
}

MarkdownDatabaseHolder* MainController::getProjectDocHolder()
{
    if (projectDocHolder == nullptr)
    {
        auto* hooks = getProjectDocHooks();

        if (hooks == nullptr)
            return nullptr;

        projectDocHolder = hooks->createProjectDocHolder (*this);

        if (projectDocHolder == nullptr)
            return nullptr;

        projectDocHolder->setForceCachedDataUse (true, true);
        projectDocHolder->rebuildDatabase();
    }

    return projectDocHolder.get();
}

void MainController::setProjectDocBaseURL (const juce::String& url)
{
    if (auto* holder = getProjectDocHolder())
        if (auto* hooks = getProjectDocHooks())
            hooks->setProjectDocBaseURL (*holder, juce::URL (url));
}

void MainController::setProjectDocRoot (const juce::File& root)
{
    if (auto* holder = getProjectDocHolder())
        if (auto* hooks = getProjectDocHooks())
            hooks->setProjectDocRoot (*holder, root);
}

//==============================================================================
SharedPoolBase<juce::ValueTree>& MainController::getCurrentSampleMapPool()
{
    auto& handler = getExpansionHandler();

    if (handler.isFullExpansionMode())
        if (auto* e = handler.getCurrentExpansion())
            return e->getPoolCollection().getSampleMapPool();

    return getSampleManager().getFileHandler().getPoolCollection().getSampleMapPool();
}

const SharedPoolBase<juce::ValueTree>& MainController::getCurrentSampleMapPool() const
{
    return const_cast<MainController*> (this)->getCurrentSampleMapPool();
}

void MainController::updateVoiceLimits()
{
    auto* root = getMainSynthChain();

    if (root == nullptr)
        return;

    ProcessorIterator<ModulatorSynth> it (root);

    while (auto* synth = it.next())
        synth->setVoiceLimit ((int) synth->getAttribute (ModulatorSynth::VoiceLimit));
}

} // namespace orvo
