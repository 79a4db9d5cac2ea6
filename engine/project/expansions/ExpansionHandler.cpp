#include "engine/project/expansions/ExpansionHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/project/expansions/ExpansionInstallJob.h"
#include "engine/project/expansions/FullInstrumentDefaultHandler.h"
#include "engine/project/expansions/ExpansionInstallLock.h"
#include "engine/project/expansions/ExpansionInstallTransaction.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/SafeFileName.h"
#include "engine/project/expansions/ScriptEncryptedExpansion.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PooledFileReference.h"

#include <algorithm>
#include <optional>

namespace orvo
{

const juce::Identifier ExpansionHandler::archiveExpansionNameId ("VxiName");


ExpansionHandler::Listener::~Listener()
{
    masterReference.clear();
}

//==============================================================================
ExpansionHandler::ExpansionHandler (MainController* mc)
    : ControlledObject (mc)
{
    // The lookup goes through the controller rather than this object: it stays right whichever
    // of the two dies first (the sample manager and its file handler go first).
    mc->getSampleManager().getFileHandler().setExpansionLookup ([mc] (const juce::String& name) -> FileHandlerBase*
    {
        return mc->getExpansionHandler().getExpansionFromName (name);
    });
}

ExpansionHandler::~ExpansionHandler()
{
    cancelPendingUpdate();
    releaser.stop();

    const juce::ScopedLock sl (listLock);
    currentExpansion = nullptr;
    expansions.clear();
    retired.clear();
}

//==============================================================================
juce::File ExpansionHandler::getExpansionFolder() const
{
    {
        const juce::ScopedLock sl (listLock);

        if (customExpansionFolder != juce::File())
            return customExpansionFolder;
    }

    const auto appData = FrontendHandler::getAppDataDirectory();
    return FileHandlerBase::getFolderOrRedirect (appData.getChildFile (expansionFolderName));
}

void ExpansionHandler::setExpansionFolder (const juce::File& newFolder)
{
    const juce::ScopedLock sl (listLock);
    customExpansionFolder = newFolder;
}

juce::File ExpansionHandler::getExpansionTargetFolder (const juce::var& archiveMetadata) const
{
    const auto name = archiveMetadata.getProperty (archiveExpansionNameId, {}).toString();

    // The name comes from a downloaded file: it must not lead anywhere but into the folder.
    if (! isSafeFileName (name))
        return {};

    const auto expansionsFolder = getExpansionFolder();
    const auto target = expansionsFolder.getChildFile (name);

    if (target.getParentDirectory() != expansionsFolder)
        return {};

    return target;
}

//==============================================================================
bool ExpansionHandler::installFromArchive (const juce::File& archive, const juce::File& sampleFolder)
{
    if (! archive.existsAsFile() || ! sampleFolder.isDirectory())
        return false;

    // The controller owns this handler and the main chain, and the job runs only while the
    // chain exists, so the handler outlives it.
    auto* mc = getMainController();

    mc->getKillStateHandler().killVoicesAndCall (mc->getMainSynthChain(), [this, archive, sampleFolder] (Processor*)
    {
        ExpansionInstallJob (*this, archive, sampleFolder).run();
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);

    return true;
}

//==============================================================================
bool ExpansionHandler::createAvailableExpansions()
{
    // The new expansions are told to the listeners after the list lock is left: a script may
    // unload one meanwhile.
    const ScopedExpansionsKept kept (*this);

    const auto isFirstScan = ! initialised.exchange (true);

    const auto folder = getExpansionFolder();

    if (! folder.isDirectory())
        return false;

    auto folders = folder.findChildFiles (juce::File::findDirectories, false);
    folders.sort();

    // An installation that the end of the program interrupted is undone before anything loads
    // (later scans belong to installations of this instance). While another instance holds the
    // install lock, the work folders are those of its running installation: they stay for the
    // next start.
    std::optional<ExpansionInstallLock> installLock;

    if (isFirstScan)
        installLock.emplace (folder);

    for (const auto& f : installLock.has_value() && installLock->isOwned() ? folders : juce::Array<juce::File>())
    {
        const auto name = f.getFileName();

        if (name.startsWithChar ('.') && name.endsWith (ExpansionInstallTransaction::workFolderSuffix))
        {
            const auto expansionFolder = folder.getChildFile (name.substring (1, name.length() - (int) strlen (ExpansionInstallTransaction::workFolderSuffix)));
            const auto r = ExpansionInstallTransaction::recoverInterruptedInstall (expansionFolder);

            if (r.failed())
                recordError (expansionFolder, expansionFolder.getFileName(), r.getErrorMessage());
        }
    }

    installLock.reset();

    // A recovery may have put a previous expansion folder back: list the folders again.
    if (isFirstScan)
    {
        folders = folder.findChildFiles (juce::File::findDirectories, false);
        folders.sort();
    }

    const auto key = getEncryptionKey();
    const auto allowed = getAllowedExpansionTypes();
    const auto fullMode = isFullExpansionMode();
    juce::Array<Expansion*> created;

    if (fullMode && getMainController()->getFullInstrumentDefaultHandler() == nullptr)
        getMainController()->setFullInstrumentDefaultHandler (std::make_unique<FullInstrumentExpansion::DefaultHandler> (getMainController()));

    for (const auto& f : folders)
    {
        // Hidden folders hold unfinished installations; unsafe names are no expansions.
        if (! isSafeFileName (f.getFileName()) || f.isHidden() || getExpansionFromRootFile (f) != nullptr)
            continue;

        if (! allowed.contains (Expansion::getTypeOfFolder (f)))
            continue;

        auto e = createExpansionForFolder (f, fullMode);
        const auto r = e->initialise (key);

        if (r.failed())
        {
            recordError (f, f.getFileName(), r.getErrorMessage());
            continue;
        }

        clearError (f);

        const juce::ScopedLock sl (listLock);
        created.add (expansions.add (e.release()));
    }

    for (auto* e : created)
        callListeners ([e] (Listener& l) { l.expansionCreated (e); });

    return ! created.isEmpty();
}

juce::Result ExpansionHandler::createNewExpansion (const juce::File& root)
{
    const auto name = root.getFileName();

    if (! isSafeFileName (name))
        return juce::Result::fail ("The name \"" + name + "\" can't be used for an expansion folder.");

    // Only the folders directly inside the expansions folder are scanned.
    if (root.getParentDirectory() != getExpansionFolder())
        return juce::Result::fail ("A new expansion folder must lie directly in the expansions folder " + getExpansionFolder().getFullPathName() + ".");

    // A description that is there already belongs to an expansion: it is never overwritten.
    auto hasDescription = false;

    for (int t = 0; t < Expansion::numExpansionTypes; ++t)
        hasDescription = hasDescription || Expansion::getExpansionInfoFile (root, t).exists();

    if (getExpansionFromRootFile (root) != nullptr || getExpansionFromName (name) != nullptr || hasDescription)
        return juce::Result::fail ("The expansion " + name + " already exists.");

    if (root.existsAsFile())
        return juce::Result::fail ("There is a file named " + name + " in the expansions folder.");

    if (const auto r = root.createDirectory(); r.failed())
        return r;

    for (int i = 0; i < FileHandlerBase::numSubDirectories; ++i)
        if (const auto r = root.getChildFile (FileHandlerBase::getIdentifier ((FileHandlerBase::SubDirectories) i)).createDirectory(); r.failed())
            return r;

    juce::XmlElement info (Expansion::expansionInfoId.toString());
    info.setAttribute (Expansion::nameId, name);

    if (! info.writeTo (Expansion::getExpansionInfoFile (root, Expansion::FileBased)))
        return juce::Result::fail ("The expansion description of " + name + " can't be written.");

    createAvailableExpansions();

    if (getExpansionFromRootFile (root) == nullptr)
    {
        for (const auto& e : getInitialisationErrors())
            if (e.rootFolder == root)
                return juce::Result::fail (e.message);

        return juce::Result::fail ("The expansion " + name + " was created but can't be loaded.");
    }

    return juce::Result::ok();
}

std::unique_ptr<Expansion> ExpansionHandler::createExpansionForFolder (const juce::File& root, bool fullMode)
{
    if (fullMode)
        return std::make_unique<FullInstrumentExpansion> (getMainController(), root);

    if (ScriptEncryptedExpansion::holdsDataArchive (Expansion::getTypeOfFolder (root)))
        return std::make_unique<ScriptEncryptedExpansion> (getMainController(), root);

    return std::make_unique<Expansion> (getMainController(), root);
}

void ExpansionHandler::reinitialiseExpansions()
{
    // A replacement is told to the listeners after the list lock is left, as a new one is.
    const ScopedExpansionsKept kept (*this);

    const auto key = getEncryptionKey();
    const auto allowed = getAllowedExpansionTypes();
    const auto fullMode = isFullExpansionMode();
    auto changed = false;
    juce::Array<Expansion*> replacements;

    {
        const juce::ScopedLock sl (listLock);

        for (int i = expansions.size(); --i >= 0;)
        {
            auto* e = expansions.getUnchecked (i);
            const auto oldType = e->getExpansionType();
            const auto oldData = e->getData().createCopy();

            // A folder encoded in place (or decoded) needs the other class: a new object takes
            // the old one's place in the list. A folder that is gone fails as before.
            if (! fullMode && e->getRootFolder().isDirectory()
                && ScriptEncryptedExpansion::holdsDataArchive (Expansion::getTypeOfFolder (e->getRootFolder()))
                   != (dynamic_cast<ScriptEncryptedExpansion*> (e) != nullptr))
            {
                auto replacement = createExpansionForFolder (e->getRootFolder(), fullMode);
                retire (expansions.removeAndReturn (i));
                e = expansions.insert (i, replacement.release());
                replacements.add (e);
            }

            auto r = e->initialise (key);

            if (r.wasOk() && ! allowed.contains (e->getExpansionType()))
                r = juce::Result::fail ("The expansion type " + Expansion::getExpansionTypeName (e->getExpansionType()) + " is not allowed.");

            if (r.failed())
            {
                const auto name = oldData.getProperty (Expansion::nameId, e->getRootFolder().getFileName()).toString();
                recordError (e->getRootFolder(), name, r.getErrorMessage());
                replacements.removeFirstMatchingValue (e);
                retire (expansions.removeAndReturn (i));
                changed = true;
            }
            else if (replacements.contains (e) || oldType != e->getExpansionType() || ! oldData.isEquivalentTo (e->getData()))
            {
                changed = true;
            }
        }
    }

    for (auto* e : replacements)
        callListeners ([e] (Listener& l) { l.expansionCreated (e); });

    if (changed)
        setCurrentExpansion (nullptr, juce::sendNotificationAsync);
}

void ExpansionHandler::unloadExpansion (Expansion* e)
{
    {
        const juce::ScopedLock sl (listLock);
        const auto index = expansions.indexOf (e);

        if (index < 0)
            return;

        if (currentExpansion.get() == e)
            currentExpansion = nullptr;

        retire (expansions.removeAndReturn (index));
    }

    triggerAsyncUpdate();
}

void ExpansionHandler::retire (Expansion* e)
{
    // Weak references read empty at once, as if the expansion were gone; a raw pointer that
    // another thread (a script across its statements, a running notification) took from the
    // list stays valid until the message thread lets the expansion go.
    e->clearWeakReferences();
    retired.add (e);
    releaser.trigger();
}

void ExpansionHandler::releaseRetiredExpansions()
{
    juce::OwnedArray<Expansion> released;

    {
        // Scripts use an expansion's pointer under the script lock: while this thread holds it,
        // no script that took one before runs. Whatever starts later finds the expansions
        // neither in the list nor through a weak reference, so they go after the lock.
        const LockHelpers::ScopedTryTypeLock scriptLock (getMainController(), LockHelpers::ScriptLock);
        const juce::ScopedLock sl (listLock);

        if (retired.isEmpty())
            return;

        // The loading thread's jobs (a sample map or audio file that names an expansion) look
        // expansions up and use them while they run.
        const auto loadingThreadWorks = getMainController()->getSampleManager().isPreloading();

        if (scriptLock.isLocked() && numKeepers.load() == 0 && ! loadingThreadWorks)
            for (int i = retired.size(); --i >= 0;)
                released.add (retired.removeAndReturn (i));
    }

    if (released.isEmpty())
        releaser.retryLater();
}

ExpansionHandler::ScopedExpansionsKept::ScopedExpansionsKept (ExpansionHandler& h) noexcept
    : handler (h)
{
    handler.numKeepers.fetch_add (1);
}

ExpansionHandler::ScopedExpansionsKept::~ScopedExpansionsKept()
{
    handler.numKeepers.fetch_sub (1);
}

ExpansionHandler::RetiredReleaser::~RetiredReleaser()
{
    stop();
}

void ExpansionHandler::RetiredReleaser::stop()
{
    cancelPendingUpdate();
    stopTimer();
}

//==============================================================================
int ExpansionHandler::getNumExpansions() const
{
    if (! initialised)
        return 0;

    const juce::ScopedLock sl (listLock);
    return expansions.size();
}

Expansion* ExpansionHandler::getExpansion (int index) const
{
    const juce::ScopedLock sl (listLock);
    return expansions[index];
}

Expansion* ExpansionHandler::getExpansionFromName (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;

    const juce::ScopedLock sl (listLock);

    for (auto* e : expansions)
        if (e->getName() == name)
            return e;

    return nullptr;
}

Expansion* ExpansionHandler::getExpansionFromRootFile (const juce::File& rootFolder) const
{
    const juce::ScopedLock sl (listLock);

    for (auto* e : expansions)
        if (e->getRootFolder() == rootFolder)
            return e;

    return nullptr;
}

juce::StringArray ExpansionHandler::getListOfAvailableExpansions() const
{
    juce::StringArray names;
    const juce::ScopedLock sl (listLock);

    for (auto* e : expansions)
        names.add (e->getName());

    return names;
}

Expansion* ExpansionHandler::getExpansionForWildcardReference (const juce::String& referenceString) const
{
    const juce::String start (PooledFileReference::expansionWildcardStart);

    if (! referenceString.startsWith (start))
        return nullptr;

    const auto name = referenceString.fromFirstOccurrenceOf (start, false, false).upToFirstOccurrenceOf ("}", false, false);
    return getExpansionFromName (name);
}

PoolCollection& ExpansionHandler::getPoolCollectionForReference (const juce::String& referenceString)
{
    if (auto* e = getExpansionForWildcardReference (referenceString))
        return e->getPoolCollection();

    return getMainController()->getSampleManager().getFileHandler().getPoolCollection();
}

PoolBase* ExpansionHandler::getPoolForReference (const juce::String& referenceString, FileHandlerBase::SubDirectories type)
{
    return getPoolCollectionForReference (referenceString).getPoolBase (type);
}

PooledImage ExpansionHandler::loadImageReference (const PooledFileReference& reference, ImagePool::LoadMode mode)
{
    auto& pools = getPoolCollectionForReference (reference.getReferenceString());
    return pools.getImagePool().loadFromReference (reference, mode);
}

//==============================================================================
Expansion* ExpansionHandler::getCurrentExpansion() const
{
    const juce::ScopedLock sl (listLock);
    return currentExpansion.get();
}

void ExpansionHandler::setCurrentExpansion (Expansion* e, juce::NotificationType notify)
{
    {
        const juce::ScopedLock sl (listLock);

        if (e != nullptr && ! expansions.contains (e))
        {
            jassertfalse; // not one of this handler's expansions
            return;
        }

        currentExpansion = e;
    }

    if (notify == juce::sendNotificationSync)
        callListeners ([e] (Listener& l) { l.expansionLoaded (e); });
    else if (notify != juce::dontSendNotification)
        triggerAsyncUpdate();
}

bool ExpansionHandler::setCurrentExpansion (const juce::String& name, juce::NotificationType notify)
{
    if (name.isEmpty())
    {
        setCurrentExpansion (nullptr, juce::sendNotificationAsync);
        return true;
    }

    if (auto* e = getExpansionFromName (name))
    {
        setCurrentExpansion (e, notify);
        return true;
    }

    return false;
}

void ExpansionHandler::handleAsyncUpdate()
{
    auto* e = getCurrentExpansion();
    callListeners ([e] (Listener& l) { l.expansionLoaded (e); });
}

//==============================================================================
void ExpansionHandler::setAllowedExpansions (const juce::Array<int>& types)
{
    const juce::ScopedLock sl (listLock);
    allowedTypes = types;
}

juce::Array<int> ExpansionHandler::getAllowedExpansionTypes() const
{
    const juce::ScopedLock sl (listLock);
    return allowedTypes;
}

juce::Array<ExpansionHandler::InitialisationError> ExpansionHandler::getInitialisationErrors() const
{
    const juce::ScopedLock sl (listLock);
    return initialisationErrors;
}

void ExpansionHandler::recordError (const juce::File& rootFolder, const juce::String& name, const juce::String& message)
{
    const juce::ScopedLock sl (listLock);

    for (auto& e : initialisationErrors)
    {
        if (e.rootFolder == rootFolder)
        {
            e.name = name;
            e.message = message;
            return;
        }
    }

    initialisationErrors.add ({ rootFolder, name, message });
}

void ExpansionHandler::clearError (const juce::File& rootFolder)
{
    const juce::ScopedLock sl (listLock);
    initialisationErrors.removeIf ([&] (const InitialisationError& e) { return e.rootFolder == rootFolder; });
}

bool ExpansionHandler::isFullExpansionMode() const
{
    return ProjectInfo::getExpansionType() == "Full";
}

juce::String ExpansionHandler::getEncryptionKey() const
{
    return ProjectInfo::getExpansionKey();
}

//==============================================================================
void ExpansionHandler::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeDeadListeners();

    if (l != nullptr && ! isRegistered (l))
        listeners.add ({ l, l });
}

void ExpansionHandler::removeDeadListeners()
{
    // Only listeners that died without leaving the list read empty here: the others left it
    // before their destructor cleared the reference.
    listeners.removeIf ([] (const ListenerEntry& e) { return e.weak.get() == nullptr; });
}

bool ExpansionHandler::isRegistered (const Listener* l) const
{
    return std::any_of (listeners.begin(), listeners.end(), [l] (const ListenerEntry& e) { return e.listener == l; });
}

void ExpansionHandler::removeListener (Listener* l)
{
    const auto thisThread = juce::Thread::getCurrentThreadId();

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.removeIf ([l] (const ListenerEntry& e) { return e.listener == l; });
    }

    // A listener removes itself in its destructor: a notification that another thread is
    // giving it right now must end before its members go. Its own thread may be inside the
    // notification (a listener removed from its own callback) and doesn't wait for itself.
    for (;;)
    {
        {
            const juce::ScopedLock sl (listenerLock);

            const auto busy = std::any_of (deliveries.begin(), deliveries.end(), [&] (const Delivery& d)
            {
                return d.listener == l && d.thread != thisThread;
            });

            if (! busy)
                return;
        }

        juce::Thread::yield();
    }
}

template <typename Function>
void ExpansionHandler::callListeners (Function&& f)
{
    // A notification's expansion stays valid until every listener was told.
    const ScopedExpansionsKept kept (*this);

    juce::Array<ListenerEntry> copy;

    {
        const juce::ScopedLock sl (listenerLock);
        removeDeadListeners();
        copy = listeners;
    }

    const auto thisThread = juce::Thread::getCurrentThreadId();

    // Outside the lock: a listener may add or remove listeners while it is told. Each
    // delivery is recorded, so that removing that listener on another thread waits for it.
    for (auto& entry : copy)
    {
        Listener* listener = nullptr;

        {
            // A listener that left the list is not looked at again: its weak reference may be
            // cleared by its destructor right now. One that died without leaving reads empty.
            const juce::ScopedLock sl (listenerLock);

            if (! isRegistered (entry.listener))
                continue;

            listener = entry.weak.get();

            if (listener == nullptr)
                continue;

            deliveries.add ({ listener, thisThread });
        }

        f (*listener);

        const juce::ScopedLock sl (listenerLock);

        for (int i = 0; i < deliveries.size(); ++i)
        {
            if (deliveries.getReference (i).listener == listener && deliveries.getReference (i).thread == thisThread)
            {
                deliveries.remove (i);
                break;
            }
        }
    }
}

void ExpansionHandler::sendLogMessage (const juce::String& message, bool isCritical)
{
    callListeners ([&] (Listener& l) { l.logMessage (message, isCritical); });
}

void ExpansionHandler::sendInstallStartedMessage (const juce::File& targetRoot, const juce::File& archive, const juce::File& sampleFolder)
{
    callListeners ([&] (Listener& l) { l.expansionInstallStarted (targetRoot, archive, sampleFolder); });
}

void ExpansionHandler::sendExpansionInstalledMessage (Expansion* newExpansion)
{
    callListeners ([newExpansion] (Listener& l) { l.expansionInstalled (newExpansion); });
}

} // namespace orvo
