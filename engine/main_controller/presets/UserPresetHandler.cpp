/*
 * Loads, steps through, saves and undoes user presets, and passes the parts of a preset to the
 * objects that own them. A load runs in two halves: the calling thread lets the listeners filter
 * the tree and parks it as the pending preset, then the sample loading thread restores macros,
 * modules, interfaces, MIDI data and additional states in a fixed order. State managers are
 * matched to those parts by their id, and the custom data model is one such manager, which asks
 * the listeners for its data. Separate locks guard the current file with its pending tree and
 * result, the listeners, the managers and the automation slots. Listeners hear of a finished load
 * later, through the message thread.
 */
#include "engine/main_controller/presets/UserPresetHandler.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/DelayedFunctionCaller.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/PresetTagCache.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/SafeFileName.h"
#include "engine/project/presets/UserPresetHelpers.h"

namespace orvo
{

using Handler = MainController::UserPresetHandler;

namespace
{
    /** The console's warning level for a preset that loaded only in part. */
    constexpr int consoleErrorLevel = 1;

    const juce::String unusedReason ("Unused");

    bool isInside (const juce::File& f, const juce::File& folder)
    {
        // The check on the path makes an unset folder contain nothing. The folder itself does not
        // count as inside, because isAChildOf looks only at the parents of the file.
        return folder.getFullPathName().isNotEmpty() && f.isAChildOf (folder);
    }
}

//==============================================================================
Handler::Listener::~Listener() = default;

//==============================================================================
Handler::UserPresetHandler (MainController& controller)
    : tagCache (std::make_unique<juce::SharedResourcePointer<PresetTagCache>>()),
      mc (controller),
      timeOfLastLoadStart (juce::Time::getMillisecondCounter())
{
}

Handler::~UserPresetHandler()
{
    // The manager's destructor calls removeStateManager on this handler, so it has to go here in
    // the body, while the manager list and its lock still exist.
    customModelOn.store (false);
    customStateManager = nullptr;

    const juce::ScopedLock sl (automationLock);
    customAutomation.clear();
}

Handler::PresetTagCache& Handler::getTagCache() noexcept
{
    return tagCache->get();
}

// Drops empty tags and repeats and keeps the order of first appearance: "Lead", "", "Pad", "Lead"
// becomes "Lead", "Pad". The comparison is case-sensitive, so "pad" would stay beside "Pad".
void Handler::setTagList (const juce::StringArray& newTags)
{
    juce::StringArray cleaned;

    for (const auto& t : newTags)
        if (t.isNotEmpty() && ! cleaned.contains (t))
            cleaned.add (t);

    {
        const juce::ScopedLock sl (tagListLock);

        // The cleaned list is compared, not the argument, so a call that differs only in repeats
        // or empty entries does not notify the listeners.
        if (cleaned == tagList)
            return;

        tagList = cleaned;
    }

    // Posted after the lock is released; the listeners are called later on the message thread and
    // may call getTagList.
    postPresetListUpdate();
}

juce::StringArray Handler::getTagList() const
{
    const juce::ScopedLock sl (tagListLock);
    return tagList;
}

void Handler::setPluginParameterGroupNames (const juce::StringArray& newNames)
{
    const juce::ScopedLock sl (groupNameLock);
    pluginParameterGroupNames = newNames;
}

juce::StringArray Handler::getPluginParameterGroupNames() const
{
    const juce::ScopedLock sl (groupNameLock);
    return pluginParameterGroupNames;
}

//==============================================================================
juce::Result Handler::loadUserPreset (const juce::File& file, bool shouldUseUndo)
{
    // A file that does not parse as XML and XML that gives no valid tree both end in the same
    // failure below, before the current file or any state is touched.
    const auto xml = XmlReader::parse (file);
    const auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();

    if (tree.isValid())
    {
        loadUserPresetFromTree (tree, getCurrentPresetFile(), file, shouldUseUndo);
        // Success means that the file was readable and its load was requested. The restore may
        // still be waiting for its thread, and a partial restore shows up only in
        // getLastLoadResult.
        return juce::Result::ok();
    }

    // Nothing changes, but the user chose this preset and learns why it did not load.
    const auto result = juce::Result::fail ("The preset " + file.getFileNameWithoutExtension()
                                            + " could not be read: the file is no preset, or is damaged");

    {
        const juce::ScopedLock sl (fileLock);
        lastLoadResult = result;
    }

    mc.getCodeHandler().postConsoleMessage (result.getErrorMessage(), consoleErrorLevel, nullptr);
    return result;
}

// Has two paths. With undo it wraps the load in an action whose perform calls this method again
// without undo; without undo it filters the tree, parks it and queues the restore. Both the switch
// of the handler and the argument must be on for the undo path.
bool Handler::loadUserPresetFromTree (const juce::ValueTree& preset, const juce::File& oldFile,
                                      const juce::File& newFile, bool shouldUseUndo)
{
    if (shouldUseUndo && useUndo.load())
    {
        auto* um = mc.getControlUndoManager();
        // Each undoable load begins its own transaction, so one undo step takes back one preset.
        // The action takes a deep copy of the tree, because a ValueTree is a shared handle and
        // later edits by the caller would otherwise change the history.
        um->beginNewTransaction();
        return um->perform (new UndoableUserPresetLoad (&mc, oldFile, newFile, preset.createCopy()));
    }

    juce::ValueTree filtered;

    {
        const juce::ScopedLock sl (fileLock);
        // The file is set before the filtering, because preprocessPresetTree passes the current
        // file to the listeners and they should see the one that belongs to this tree.
        currentlyLoadedFile = newFile;
        filtered = preset;
    }

    // Runs without fileLock held, since it calls into the listeners, and on the calling thread,
    // not on the loading thread.
    preprocessPresetTree (filtered);

    {
        const juce::ScopedLock sl (fileLock);
        // The queued function captures only the handler, so the tree travels through this member.
        // A queued load that has not yet started picks up whatever tree was parked last.
        pendingPreset = filtered;
    }

    mc.allNotesOff();

    auto* chain = Processor::getMainSynthChainAsProcessor (&mc);

    return mc.getKillStateHandler().killVoicesAndCall (chain, [this] (Processor*)
    {
        runPendingPresetLoad();
        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);
}

// The second half of a load, queued by loadUserPresetFromTree. The order of the steps matters:
// connections before the values that go through them, modules before the interfaces they may
// replace, and the result stored before the listeners are told.
void Handler::runPendingPresetLoad()
{
    // The former value is kept and put back at the end, so a load started inside another on this
    // thread does not clear the mark of the outer one.
    const auto previousThread = loadingThread.exchange (juce::Thread::getCurrentThreadId());
    timeOfLastLoadStart.store (juce::Time::getMillisecondCounter());

    juce::ValueTree preset;
    juce::File file;

    {
        const juce::ScopedLock sl (fileLock);
        // A deep copy taken under the lock, so the restore works on its own tree even when another
        // thread parks the next preset meanwhile.
        preset = pendingPreset.createCopy();
        file = currentlyLoadedFile;
    }

    mc.getSampleManager().setPreloadEverythingPending (true);

    auto result = juce::Result::ok();
    auto* chain = mc.getMainSynthChain();
    // Read once, so that the connections here and the macro values further down are either both
    // restored or both left alone. It also covers a missing chain.
    const auto macrosEnabled = chain != nullptr && mc.getMacroManager().areMacrosEnabled();

    // The connections come first, so that the interface values restored below reach them;
    // the stored macro values follow the MIDI automation.
    if (macrosEnabled)
        chain->restoreMacros (preset, false);

    // One interface that cannot take its values stops the interface loop, but the other parts
    // are still restored, and the load is reported as partial instead of as a success.
    try
    {
        // The kept modules come first, once, and the interfaces are looked up after them: a
        // kept module may hold an interface script, which its restore could replace.
        restoreManagerState (preset, UserPresetIds::Modules);

        // A thrown juce::String leaves this loop for the handler below, so interfaces after the
        // failing one keep their values. A throw from the modules above skips all interfaces.
        for (auto* p : UserPresetHelpers::findInterfaceProcessors (chain))
        {
            // With the custom model on, the child that belongs to the processor is not read; the
            // data goes through the CustomStateManager to the listeners instead.
            if (isUsingCustomDataModel())
            {
                restoreManagerState (preset, UserPresetIds::CustomJSON);
            }
            else
            {
                // Interface values are stored in one child per processor, found by the processor's
                // id. An interface with no such child in the preset keeps its current values.
                const auto content = preset.getChildWithProperty (UserPresetFileIds::Processor, p->getId());

                if (content.isValid())
                    if (auto* c = UserPresetHelpers::getInterfaceContent (p))
                        c->restoreInterfaceContent (content);
            }
        }
    }
    catch (const juce::String& error)
    {
        result = juce::Result::fail ("The preset " + file.getFileNameWithoutExtension()
                                     + " was only partly loaded: " + error);
    }

    // These steps stand outside the try block, so they also run after an interface has failed.
    restoreManagerState (preset, UserPresetIds::MidiAutomation);
    restoreManagerState (preset, UserPresetIds::MPEData);

    if (macrosEnabled)
        chain->restoreMacroValues (preset);

    // Goes to every registered manager whose id is not a built-in one, see
    // exchangeStateWithManagers.
    restoreManagerState (preset, UserPresetIds::AdditionalStates);

    {
        const juce::ScopedLock sl (fileLock);
        // Stored before the change message is posted, so that a listener can ask getLastLoadResult
        // in onPresetLoaded and get the result of this load.
        lastLoadResult = result;
    }

    if (result.failed())
        mc.getCodeHandler().postConsoleMessage (result.getErrorMessage(), consoleErrorLevel, nullptr);

    postPresetChangedMessage();
    // Follows the pending flag set at the start, once all parts of the preset have been restored.
    mc.getSampleManager().preloadEverything();

    loadingThread.store (previousThread);
}

//==============================================================================
void Handler::stepUserPreset (bool forward, bool stayInDirectory)
{
    // Builds a list of candidate files, picks the neighbour of the current one with wrap-around,
    // moves the current expansion along with it and loads it as an undoable step. In full
    // expansion mode the current expansion's preset folder, if there is one, takes the place of
    // the project's.
    auto& expansions = mc.getExpansionHandler();
    const auto fullMode = expansions.isFullExpansionMode();

    auto folder = mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);

    if (fullMode)
        if (auto* e = expansions.getCurrentExpansion())
            folder = e->getSubDirectory (FileHandlerBase::UserPresets);

    auto candidates = UserPresetHelpers::findPresetFiles (folder, true);

    const auto previousFile = getCurrentPresetFile();
    juce::File nextFile;

    if (previousFile.existsAsFile())
    {
        if (stayInDirectory)
        {
            // Replaces the list gathered above with the presets found from the current file's own
            // folder.
            candidates = UserPresetHelpers::findPresetFiles (previousFile.getParentDirectory(), false);
        }
        else if (! fullMode)
        {
            // The expansions' presets are appended after the project's, so stepping forward from
            // the last project preset goes on to the first one of an expansion.
            for (int i = 0; i < expansions.getNumExpansions(); ++i)
                if (auto* e = expansions.getExpansion (i))
                    candidates.addArray (UserPresetHelpers::findPresetFiles (e->getSubDirectory (FileHandlerBase::UserPresets), true));
        }

        // With one candidate or none there is nowhere to step to, and the current preset is not
        // loaded again.
        if (candidates.size() <= 1)
            return;

        const auto index = candidates.indexOf (previousFile);
        const auto numCandidates = candidates.size();

        int nextIndex;

        // The ends are joined: with 3 candidates, forward from index 2 gives (2 + 1) % 3 = 0 and
        // backward from index 0 gives 2.
        if (forward)
            nextIndex = (index + 1) % numCandidates;
        else
            nextIndex = index == 0 ? numCandidates - 1 : index - 1;

        if (juce::isPositiveAndBelow (nextIndex, numCandidates))
            nextFile = candidates.getReference (nextIndex);
    }
    else if (! candidates.isEmpty())
    {
        // Without a current preset on disk there is no position to step from, so both directions
        // start at the first candidate.
        nextFile = candidates.getFirst();
    }

    setCurrentPresetFile (nextFile);

    if (! fullMode)
    {
        const auto expansionFolder = expansions.getExpansionFolder();

        if (isInside (nextFile, expansionFolder))
        {
            for (int i = 0; i < expansions.getNumExpansions(); ++i)
            {
                // The expansion is found by its root folder, and the search ends at the first
                // match because one expansion can be current at a time.
                if (auto* e = expansions.getExpansion (i); e != nullptr && nextFile.isAChildOf (e->getRootFolder()))
                {
                    expansions.setCurrentExpansion (e, juce::sendNotificationAsync);
                    break;
                }
            }
        }
        else if (isInside (previousFile, expansionFolder))
        {
            // Cleared only when the step leaves the expansion folder. A step between two project
            // presets does not touch the current expansion.
            expansions.setCurrentExpansion (static_cast<Expansion*> (nullptr), juce::sendNotificationAsync);
        }
    }

    loadUserPreset (nextFile, true);
}

// Checks the request now and saves later. True means that the save was scheduled, not that it
// succeeded: a failure in the delayed call goes to the console. An empty name saves over the
// current preset.
bool Handler::savePresetDelayed (const juce::String& name)
{
    // The name comes from scripts and the interface: it may only name a file beside the
    // current preset, never a path that leaves its folder.
    if (name.isNotEmpty() && ! isSafeFileName (name + UserPresetFileIds::fileExtension))
        return false;

    // Without a current preset there is neither a file to overwrite nor a folder to put a named
    // one in.
    if (getCurrentPresetFile().getFullPathName().isEmpty())
        return false;

    // The handler may be destroyed before the delay is over, so the delayed call holds a weak
    // reference and does nothing when it has become null.
    juce::WeakReference<Dispatchable> weakThis (this);

    new DelayedFunctionCaller ([weakThis, name]()
    {
        auto* handler = static_cast<Handler*> (weakThis.get());

        if (handler == nullptr)
            return;

        // The current file is read when the save runs, so a preset chosen during the delay decides
        // the folder, and with an empty name also the target.
        auto file = handler->getCurrentPresetFile();

        if (name.isNotEmpty())
            file = file.getSiblingFile (name + UserPresetFileIds::fileExtension);

        const auto result = UserPresetHelpers::saveUserPreset (handler->mc.getMainSynthChain(), file, true);

        if (result.failed())
            handler->mc.getCodeHandler().postConsoleMessage (result.getErrorMessage(), consoleErrorLevel, nullptr);
    }, delayedSaveMs);

    return true;
}

juce::File Handler::getCurrentPresetFile() const
{
    const juce::ScopedLock sl (fileLock);
    return currentlyLoadedFile;
}

void Handler::setCurrentPresetFile (const juce::File& newFile)
{
    const juce::ScopedLock sl (fileLock);
    currentlyLoadedFile = newFile;
}

// Counts from the construction of the handler until a first load has started, since the
// constructor sets the same time. 2500 ms give 2.5.
double Handler::getSecondsSinceLastPresetLoad() const
{
    const auto now = juce::Time::getMillisecondCounter();
    return (double) (now - timeOfLastLoadStart.load()) / 1000.0;
}

juce::Result Handler::getLastLoadResult() const
{
    const juce::ScopedLock sl (fileLock);
    return lastLoadResult;
}

// True only on the thread that is running the load. Other threads get false during a load, so code
// can tell whether it was called by the restore itself.
bool Handler::isCurrentlyLoadingPreset() const noexcept
{
    const auto t = loadingThread.load();
    return t != nullptr && t == juce::Thread::getCurrentThreadId();
}

//==============================================================================
void Handler::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    // Changes to the list need both locks, in this order in addListener and removeListener alike;
    // taking them the other way round elsewhere could deadlock. Readers need just one:
    // listenerLock for ordinary calls, the spin lock for gestures.
    const juce::SpinLock::ScopedLockType gl (gestureListenerLock);
    listeners.add (l);
}

void Handler::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    const juce::SpinLock::ScopedLockType gl (gestureListenerLock);

    // Walks backwards, so that removing an entry does not shift one that has not been visited yet.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void Handler::forEachListener (const std::function<void (Listener&)>& f)
{
    // Walks a snapshot, so that a listener removing itself does not make the next one be
    // skipped, and asks the list again before each call, so that a removed listener is not
    // called any more.
    juce::Array<juce::WeakReference<Listener>> snapshot;

    {
        const juce::ScopedLock sl (listenerLock);
        snapshot = listeners;
    }

    for (auto& ref : snapshot)
    {
        auto* l = ref.get();

        if (l == nullptr)
            continue;

        {
            const juce::ScopedLock sl (listenerLock);

            if (! listeners.contains (ref))
                continue;
        }

        // Called with the lock of this method released, so the callback may add or remove
        // listeners. A caller that needs removals on other threads to wait holds listenerLock
        // itself, as postPresetChangedMessage does.
        f (*l);
    }
}

void Handler::preprocessPresetTree (juce::ValueTree& preset)
{
    const auto file = getCurrentPresetFile();
    // The filters form a chain: each listener receives the tree that the one before it returned,
    // in the order of registration.
    forEachListener ([&] (Listener& l) { preset = l.filterPresetBeforeLoad (preset, file); });
}

void Handler::postPresetChangedMessage()
{
    mc.getLockFreeDispatcher().enqueueForMessageThread (this, [] (Dispatchable* d)
    {
        auto* h = static_cast<Handler*> (d);
        const auto file = h->getCurrentPresetFile();

        // Held during all callbacks, so that removeListener on another thread waits until they are
        // done. The lock is re-entrant, which lets forEachListener take it again on this thread.
        const juce::ScopedLock sl (h->listenerLock);
        h->forEachListener ([&] (Listener& l) { l.onPresetLoaded (file); });
        return Dispatchable::Status::OK;
    });
}

void Handler::postPresetListUpdate()
{
    mc.getLockFreeDispatcher().enqueueForMessageThread (this, [] (Dispatchable* d)
    {
        static_cast<Handler*> (d)->forEachListener ([] (Listener& l) { l.onPresetListChanged(); });
        return Dispatchable::Status::OK;
    });
}

void Handler::sendPresetSavedMessage()
{
    const auto file = getCurrentPresetFile();
    forEachListener ([&] (Listener& l) { l.onPresetSaved (file); });
}

void Handler::sendGestureToListeners (bool gestureBegins, int parameterIndex) noexcept
{
    // A try-lock, so the thread that reports the gesture never waits. A gesture that arrives while
    // the list is being changed is dropped. The spin lock is not re-entrant, so onParameterGesture
    // must not add or remove listeners.
    const juce::SpinLock::ScopedTryLockType gl (gestureListenerLock);

    if (! gl.isLocked())
        return;

    // A listener leaves the list before it goes, and the list cannot change meanwhile.
    for (auto& ref : listeners)
        if (auto* l = ref.get())
            l->onParameterGesture (gestureBegins, parameterIndex);
}

void Handler::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    sendGestureToListeners (true, parameterIndex);
}

void Handler::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    sendGestureToListeners (false, parameterIndex);
}

//==============================================================================
void Handler::addStateManager (UserPresetStateManager* manager)
{
    const juce::ScopedLock sl (managerLock);

    // A manager registered twice would save and restore its state twice, so a repeated call
    // changes nothing.
    for (auto& m : stateManagers)
        if (m.get() == manager)
            return;

    stateManagers.add (manager);
}

void Handler::removeStateManager (UserPresetStateManager* manager)
{
    const juce::ScopedLock sl (managerLock);
    stateManagers.removeAllInstancesOf (manager);
}

// Removes entries whose manager has been destroyed and returns a copy, so that the managers are
// later called without managerLock and may register or remove managers themselves.
juce::Array<juce::WeakReference<UserPresetStateManager>> Handler::getLiveManagers()
{
    const juce::ScopedLock sl (managerLock);

    for (int i = 0; i < stateManagers.size(); ++i)
        if (stateManagers.getReference (i).get() == nullptr)
            stateManagers.remove (i--);

    return stateManagers;
}

void Handler::exchangeStateWithManagers (bool save, juce::ValueTree& preset, const juce::Identifier& id)
{
    // AdditionalStates is a group, not the id of one manager: it selects all managers without a
    // built-in id. Any other id has to match exactly.
    const auto additional = id == UserPresetIds::AdditionalStates;

    for (auto& ref : getLiveManagers())
    {
        auto* m = ref.get();

        // The list is a copy of weak references, so a manager can go while an earlier one is being
        // called.
        if (m == nullptr)
            continue;

        const auto managerId = m->getStateId();
        const auto matches = additional ? ! UserPresetStateManager::isBuiltInStateId (managerId)
                                        : managerId == id;

        if (! matches)
            continue;

        if (save)
            m->saveToPreset (preset);
        else
            m->restoreFromPreset (preset);
    }
}

bool Handler::saveManagerState (juce::ValueTree& preset, const juce::Identifier& id)
{
    exchangeStateWithManagers (true, preset, id);
    // True also when no manager has this id; the tree is then left as it was.
    return true;
}

bool Handler::restoreManagerState (const juce::ValueTree& preset, const juce::Identifier& id)
{
    // This copies the handle, not the data: it lets both directions share one method that takes a
    // non-const tree, and the managers still see the caller's tree.
    auto copy = preset;
    exchangeStateWithManagers (false, copy, id);
    return true;
}

//==============================================================================
void Handler::setUseCustomUserPresetModel (bool shouldBeOn, bool usePersistentObject)
{
    // The manager is created or destroyed only when the mode changes, so a repeated call keeps it
    // and updates just the persistent object flag.
    if (shouldBeOn != isUsingCustomDataModel())
    {
        if (shouldBeOn)
        {
            customStateManager = std::make_unique<CustomStateManager> (*this);
            // The flag goes on after the manager exists and off before it is removed, so whoever
            // sees it on does not find the manager still to be created.
            customModelOn.store (true);
        }
        else
        {
            customModelOn.store (false);
            removeStateManager (customStateManager.get());
            customStateManager = nullptr;
        }
    }

    persistentObjectFlag.store (usePersistentObject);
}

bool Handler::isUsingCustomDataModel() const noexcept
{
    return customModelOn.load();
}

void Handler::initDefaultPreset (const juce::ValueTree& defaultTree)
{
    // Kept across calls. A later call with an invalid tree therefore leaves the earlier default
    // tree in place and loads that one again.
    if (defaultPresetManager == nullptr)
        defaultPresetManager = std::make_unique<DefaultPresetManager> (&mc);

    const auto& fileHandler = mc.getSampleManager().getFileHandler();
    const auto name = fileHandler.getDefaultUserPresetName();

    if (name.isEmpty())
        return;

    defaultPresetManager->defaultFile = fileHandler.getSubDirectory (FileHandlerBase::UserPresets)
                                                   .getChildFile (name + UserPresetFileIds::fileExtension);

    const auto interfaces = UserPresetHelpers::findInterfaceProcessors (mc.getMainSynthChain());
    defaultPresetManager->interfaceContent = UserPresetHelpers::getInterfaceContent (interfaces.getFirst());

    if (defaultTree.isValid())
        defaultPresetManager->defaultTree = defaultTree;

    // Loaded without undo, so setting up the default preset adds no step to the undo history.
    if (defaultPresetManager->defaultTree.isValid())
        loadUserPresetFromTree (defaultPresetManager->defaultTree, getCurrentPresetFile(),
                                defaultPresetManager->defaultFile, false);
}

//==============================================================================
bool Handler::setCustomAutomation (CustomAutomationList newList)
{
    if (! isUsingCustomDataModel())
        return false;

    {
        const juce::ScopedLock sl (automationLock);
        // The former slots end up in the argument and are released with it, after the lock is let
        // go, so freeing them does not keep other threads waiting.
        customAutomation.swapWith (newList);
    }

    // Sent synchronously and outside the lock, so receivers can already query the new list.
    automationChangedBroadcaster.sendMessage (juce::sendNotificationSync, true);
    return true;
}

Handler::CustomAutomationPtr Handler::getCustomAutomationData (int index) const
{
    const juce::ScopedLock sl (automationLock);
    // An index out of range gives null. The returned pointer holds a reference, so the slot
    // outlives a list that is replaced meanwhile.
    return customAutomation[index];
}

Handler::CustomAutomationPtr Handler::getCustomAutomationData (const juce::String& id) const
{
    const juce::ScopedLock sl (automationLock);

    for (auto* d : customAutomation)
        if (d->getId() == id)
            return d;

    return nullptr;
}

// Sets a slot without ever waiting for the lock. False means that the list was in use elsewhere
// and the value was not set; an index without a slot still gives true.
bool Handler::trySetCustomAutomationValue (int index, float value, dispatch::DispatchType mode)
{
    const juce::ScopedTryLock sl (automationLock);

    if (! sl.isLocked())
        return false;

    // The list keeps the slot alive while the lock is held: a reference of the caller's could
    // be the last one once the list is replaced, and the slot would be freed on this thread.
    if (auto* slot = customAutomation.getObjectPointer (index))
        slot->setValueAndNotify (value, mode);

    return true;
}

int Handler::getCustomAutomationIndex (const juce::String& id) const
{
    const juce::ScopedLock sl (automationLock);

    for (int i = 0; i < customAutomation.size(); ++i)
        if (customAutomation.getUnchecked (i)->getId() == id)
            return i;

    return -1;
}

juce::StringArray Handler::getCustomAutomationIds() const
{
    const juce::ScopedLock sl (automationLock);
    // The position in the result is the slot index that getCustomAutomationData and
    // trySetCustomAutomationValue take.
    juce::StringArray ids;

    for (auto* d : customAutomation)
        ids.add (d->getId());

    return ids;
}

int Handler::getNumCustomAutomationData() const
{
    const juce::ScopedLock sl (automationLock);
    return customAutomation.size();
}

void Handler::setPluginParameterSortFunction (OrvoPluginParameterBase::SortFunction newFunction)
{
    const juce::ScopedLock sl (automationLock);
    // An empty function selects the order by index, so the getter hands out a callable one after
    // any call of this setter.
    pluginParameterSortFunction = newFunction ? std::move (newFunction) : OrvoPluginParameterBase::compareByIndex;
}

OrvoPluginParameterBase::SortFunction Handler::getPluginParameterSortFunction() const
{
    const juce::ScopedLock sl (automationLock);
    return pluginParameterSortFunction;
}

//==============================================================================
Handler::DefaultPresetManager::DefaultPresetManager (MainController* controller)
    : ControlledObject (controller)
{
}

void Handler::DefaultPresetManager::resetToDefaultUserPreset()
{
    if (! defaultTree.isValid())
        return;

    auto& handler = getMainController()->getUserPresetHandler();
    handler.loadUserPresetFromTree (defaultTree, handler.getCurrentPresetFile(), defaultFile, false);
}

// Searches the first child of the default tree for the component's node. Without a default tree
// each lookup gives an invalid node, and the result is a void value.
juce::var Handler::DefaultPresetManager::getDefaultValue (const juce::String& componentId) const
{
    const auto values = defaultTree.getChild (0);
    const auto component = values.getChildWithProperty (UserPresetFileIds::id, componentId);

    if (! component.isValid())
        return {};

    return component.getProperty (UserPresetFileIds::value);
}

juce::var Handler::DefaultPresetManager::getDefaultValue (int componentIndex) const
{
    // The content is held weakly and may be gone. A component is looked up by name, because the
    // tree knows no indexes.
    if (auto* content = interfaceContent.get())
    {
        const auto name = content->getInterfaceComponentName (componentIndex);

        if (name.isNotEmpty())
            return getDefaultValue (name);
    }

    return {};
}

//==============================================================================
namespace
{
    const juce::Identifier jsonTextId ("JSON");

    juce::SpinLock& getConverterLock()
    {
        static juce::SpinLock lock;
        return lock;
    }

    // One pair for the whole process, shared by all handlers. Take getConverterLock before
    // touching it.
    std::pair<Handler::CustomStateManager::ToTreeFunction, Handler::CustomStateManager::ToVarFunction>& getConverter()
    {
        static std::pair<Handler::CustomStateManager::ToTreeFunction, Handler::CustomStateManager::ToVarFunction> c;
        return c;
    }

    juce::ValueTree convertToTree (const juce::var& object, const juce::Identifier& type)
    {
        Handler::CustomStateManager::ToTreeFunction f;

        {
            const juce::SpinLock::ScopedLockType sl (getConverterLock());
            // Copied under the spin lock and called after its release, so a slow conversion, or
            // one that calls setConverter, does not block on it.
            f = getConverter().first;
        }

        if (f)
            return f (object, type);

        // Without a converter the object becomes one line of JSON in a single property, the form
        // that isStoredAsJsonText recognises.
        juce::ValueTree v (type);
        v.setProperty (jsonTextId, juce::JSON::toString (object, true), nullptr);
        return v;
    }

    /** The form written while no converter was installed: the object as one JSON text. */
    bool isStoredAsJsonText (const juce::ValueTree& tree)
    {
        // All three conditions must hold. A tree with the JSON text and a second property, or with
        // a child, counts as the converter's own format.
        return tree.getNumProperties() == 1
            && tree.getNumChildren() == 0
            && tree.getProperty (jsonTextId).isString();
    }

    juce::var convertToVar (const juce::ValueTree& tree)
    {
        Handler::CustomStateManager::ToVarFunction f;

        {
            const juce::SpinLock::ScopedLockType sl (getConverterLock());
            f = getConverter().second;
        }

        // Presets saved before the converter was installed keep loading.
        if (f && ! isStoredAsJsonText (tree))
            return f (tree);

        return JsonReader::parse (tree.getProperty (jsonTextId).toString());
    }
}

Handler::CustomStateManager::CustomStateManager (UserPresetHandler& parent)
    : handler (parent)
{
    handler.addStateManager (this);
}

Handler::CustomStateManager::~CustomStateManager()
{
    handler.removeStateManager (this);
}

// Takes the object of the first listener that supplies one; the others are still visited but not
// asked. If none does, the result is an empty tree that carries just the state id.
juce::ValueTree Handler::CustomStateManager::exportState() const
{
    juce::var data;

    handler.forEachListener ([&data] (Listener& l)
    {
        if (! data.isObject())
        {
            auto candidate = l.createCustomData (unusedReason);

            if (candidate.isObject())
                data = candidate;
        }
    });

    if (data.isObject())
        return convertToTree (data, getStateId());

    return juce::ValueTree (getStateId());
}

void Handler::CustomStateManager::restoreState (const juce::ValueTree& tree)
{
    const auto data = convertToVar (tree);

    // Data of another kind, such as the void value of unreadable JSON, is not passed on, and the
    // listeners keep their state.
    if (data.isObject() || data.isArray())
        handler.forEachListener ([&data] (Listener& l) { l.restoreCustomData (data); });
}

void Handler::CustomStateManager::setConverter (ToTreeFunction toTree, ToVarFunction toVar)
{
    const juce::SpinLock::ScopedLockType sl (getConverterLock());
    // Both directions are replaced together under the lock. Empty functions bring back the plain
    // JSON form.
    getConverter() = { std::move (toTree), std::move (toVar) };
}

//==============================================================================
Handler::UndoableUserPresetLoad::UndoableUserPresetLoad (MainController* controller, const juce::File& previousFile,
                                                         const juce::File& nextFile, const juce::ValueTree& nextPreset,
                                                         const juce::ValueTree& previousPreset)
    : ControlledObject (controller),
      oldPreset (previousPreset),
      newPreset (nextPreset),
      oldFile (previousFile),
      newFile (nextFile)
{
    // Without a given tree the present state is captured, so the action has to be constructed
    // before the new preset is loaded. A coalesced action passes the tree of the first one
    // instead.
    if (! oldPreset.isValid())
        oldPreset = UserPresetHelpers::buildPresetTree (controller->getMainSynthChain());
}

// True whatever the load reports, because UndoManager drops an action whose perform fails. Undo is
// off in the inner call, as it would otherwise record itself again.
bool Handler::UndoableUserPresetLoad::perform()
{
    getMainController()->getUserPresetHandler().loadUserPresetFromTree (newPreset, oldFile, newFile, false);
    return true;
}

bool Handler::UndoableUserPresetLoad::undo()
{
    // The files swap roles as well, so the preset left by the undo counts as the previous one.
    getMainController()->getUserPresetHandler().loadUserPresetFromTree (oldPreset, newFile, oldFile, false);
    return true;
}

juce::UndoableAction* Handler::UndoableUserPresetLoad::createCoalescedAction (juce::UndoableAction* nextAction)
{
    // Joins two loads into one: A to B followed by B to C becomes A to C, with the state from
    // before A was left as the one to return to. B is dropped.
    if (auto* next = dynamic_cast<UndoableUserPresetLoad*> (nextAction))
        return new UndoableUserPresetLoad (getMainController(), oldFile, next->newFile, next->newPreset, oldPreset);

    // Null tells UndoManager that the two actions can't be joined.
    return nullptr;
}

//==============================================================================
ScopedInternalPresetLoadSetter::ScopedInternalPresetLoadSetter (MainController* controller)
    : ControlledObject (controller),
      previousValue (controller->getUserPresetHandler().internalLoadFlag.load())
{
    // Nested setters work because each keeps the value it found: an inner one finds true and puts
    // true back, and only the outermost restores false.
    controller->getUserPresetHandler().internalLoadFlag.store (true);
}

ScopedInternalPresetLoadSetter::~ScopedInternalPresetLoadSetter()
{
    getMainController()->getUserPresetHandler().internalLoadFlag.store (previousValue);
}

} // namespace orvo
