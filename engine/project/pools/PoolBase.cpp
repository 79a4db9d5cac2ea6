/*
 * Implements the shared part of the resource pools: their embedded entries, which are read from
 * and written to a compressed pool file, and the delivery of change messages to listeners. Loading
 * expands the file into a value tree, filters it and swaps the result in under the provider's
 * lock. Saving merges the pool's loaded files with the embedded entries that aren't loaded. A
 * change is stored in a single pending slot, and sendPendingMessage() passes it on, either
 * directly or through the async notifier. Entries, listeners and the pending slot each have a lock
 * of their own, held just long enough to copy or swap data in the notification path.
 */
#include "engine/project/pools/PoolBase.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"

namespace orvo
{

// These four names are part of the pool file format. After a rename, restorePool() would refuse
// files that were written with the former names.
const juce::Identifier PoolBase::DataProvider::poolDataId ("PoolData");
const juce::Identifier PoolBase::DataProvider::entryId ("Entry");
const juce::Identifier PoolBase::DataProvider::idProperty ("ID");
const juce::Identifier PoolBase::DataProvider::dataProperty ("Data");

namespace
{
    constexpr int poolFileCompressionLevel = 19;
    constexpr int consoleWarningLevel = 1;
    using PoolFileCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
}

//==============================================================================
PoolBase::Listener::~Listener()
{
    // Turns the weak references that pools still hold into null, so that sendPendingMessage()
    // skips this listener and removeListener() sweeps its slot out.
    masterReference.clear();
}

//==============================================================================
PoolBase::DataProvider::DataProvider (PoolBase& parentPool)
    : pool (parentPool)
{
}

juce::Result PoolBase::DataProvider::restorePool (const juce::MemoryBlock& poolFileData)
{
    juce::ValueTree stored;
    PoolFileCompressor compressor (zstd::ZCompressorBase::both, poolFileCompressionLevel);

    // Expands into a local tree, so data that can't be expanded or has the wrong root type returns
    // early and leaves the present entries as they were.
    auto r = compressor.expand (poolFileData, stored);

    if (r.failed())
        return r;

    if (! stored.hasType (poolDataId))
        return juce::Result::fail ("The pool data holds no " + poolDataId.toString());

    juce::ValueTree accepted (poolDataId);
    juce::StringArray refused;

    for (auto child : stored)
    {
        // Separators are unified before the path is checked and stored: "sub\a.wav" becomes
        // "sub/a.wav", the form that later look-ups compare with.
        const auto name = child[idProperty].toString().replaceCharacter ('\\', '/');

        if (! child.hasType (entryId) || ! PooledFileReference::isSafeRelativePath (name)
            || child[dataProperty].getBinaryData() == nullptr)
        {
            refused.add (name);
            continue;
        }

        // Builds a new node because a ValueTree child can have just one parent, and the original
        // still belongs to the tree being iterated. It also leaves behind any property other than
        // the two copied here.
        juce::ValueTree e (entryId);
        e.setProperty (idProperty, name, nullptr);
        e.setProperty (dataProperty, child[dataProperty], nullptr);
        accepted.appendChild (e, nullptr);
    }

    {
        // The list is complete by now, so readers on other threads see either the old entries or
        // the new ones, not a mixture.
        const juce::ScopedLock sl (lock);
        entries = accepted;
    }

    // Unlike the early returns above, this failure comes after the swap: with three entries of
    // which one is refused, the other two are already in place.
    if (! refused.isEmpty())
        return juce::Result::fail ("Refused pool entries: " + refused.joinIntoString (", "));

    return juce::Result::ok();
}

juce::Result PoolBase::DataProvider::restorePoolFile (const juce::File& poolFile)
{
    juce::MemoryBlock data;

    if (! poolFile.existsAsFile() || ! poolFile.loadFileAsData (data))
        return juce::Result::fail ("Can't read " + poolFile.getFullPathName());

    return restorePool (data);
}

juce::Result PoolBase::DataProvider::createPoolData (juce::MemoryBlock& target)
{
    juce::ValueTree tree (poolDataId);
    juce::StringArray written;

    auto addEntry = [&] (const PooledFileReference& ref, const juce::MemoryBlock& bytes)
    {
        juce::ValueTree e (entryId);
        e.setProperty (idProperty, ref.getEmbeddedReference(), nullptr);
        e.setProperty (dataProperty, bytes, nullptr);
        tree.appendChild (e, nullptr);
        written.add (ref.getEmbeddedReference());
    };

    // Loaded files go first, so their current bytes win over an embedded entry of the same name,
    // which the second loop then skips.
    for (int i = 0; i < pool.getNumLoadedFiles(); ++i)
    {
        const auto ref = pool.getReferenceForLoadedFile (i);

        // Only files of the pool's own folder can be embedded; absolute and expansion
        // references stay outside.
        if (ref.getEmbeddedReference().isEmpty() || written.contains (ref.getEmbeddedReference())
            || ref.getReferenceString().startsWith (PooledFileReference::expansionWildcardStart))
            continue;

        juce::MemoryOutputStream mos;
        pool.writeItemToOutput (mos, ref);

        // An item that writes no bytes counts as an error and abandons the whole pool file. The
        // target is still untouched here, as it is filled in the last step.
        if (mos.getDataSize() == 0)
            return juce::Result::fail ("Can't write " + ref.getReferenceString());

        addEntry (ref, mos.getMemoryBlock());
    }

    {
        const juce::ScopedLock sl (lock);

        for (auto child : entries)
        {
            const auto name = child[idProperty].toString();

            if (written.contains (name))
                continue;

            // A copy again: the node in the list keeps its parent, so saving doesn't alter the
            // embedded entries.
            juce::ValueTree e (entryId);
            e.setProperty (idProperty, name, nullptr);
            e.setProperty (dataProperty, child[dataProperty], nullptr);
            tree.appendChild (e, nullptr);
            written.add (name);
        }
    }

    PoolFileCompressor compressor (zstd::ZCompressorBase::both, poolFileCompressionLevel);
    return compressor.compress (tree, target);
}

juce::Result PoolBase::DataProvider::writePoolFile (const juce::File& poolFile)
{
    juce::MemoryBlock data;
    // The data is built in full before the disk is touched, so a failure here creates no directory
    // and leaves an existing pool file alone.
    auto r = createPoolData (data);

    if (r.failed())
        return r;

    if (! poolFile.getParentDirectory().createDirectory())
        return juce::Result::fail ("Can't create " + poolFile.getParentDirectory().getFullPathName());

    return AtomicFileWriter::writeData (poolFile, data);
}

//==============================================================================
juce::ValueTree PoolBase::DataProvider::findEntry (const juce::String& embeddedReference) const
{
    // The caller holds the lock. With equal names the first entry is found; without a match the
    // returned tree is invalid.
    return entries.getChildWithProperty (idProperty, embeddedReference);
}

bool PoolBase::DataProvider::isEmbedded (const juce::String& embeddedReference) const
{
    if (embeddedReference.isEmpty())
        return false;

    const juce::ScopedLock sl (lock);
    return findEntry (embeddedReference).isValid();
}

juce::MemoryBlock PoolBase::DataProvider::getEmbeddedData (const juce::String& embeddedReference) const
{
    const juce::ScopedLock sl (lock);

    // An invalid tree yields a void property, whose binary data is null, so an unknown name ends
    // in the empty block below. The bytes are copied out while the lock is held.
    if (auto* mb = findEntry (embeddedReference)[dataProperty].getBinaryData())
        return *mb;

    return {};
}

juce::Array<PooledFileReference> PoolBase::DataProvider::getListOfAllEmbeddedReferences() const
{
    juce::StringArray names;

    {
        // Copies just the names under the lock; the references are built after it is released.
        const juce::ScopedLock sl (lock);

        for (auto child : entries)
            names.add (child[idProperty].toString());
    }

    juce::Array<PooledFileReference> refs;

    // A pool without a file handler can't resolve references, so it reports an empty list even
    // when it has embedded entries.
    if (auto* handler = pool.getFileHandler())
    {
        const auto type = pool.embeddedType;

        for (const auto& n : names)
            refs.add (PooledFileReference (handler, PooledFileReference::projectFolderWildcard + n, type));
    }

    return refs;
}

int PoolBase::DataProvider::getNumEmbeddedEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries.getNumChildren();
}

size_t PoolBase::DataProvider::getSizeOfEmbeddedReferences() const
{
    const juce::ScopedLock sl (lock);
    size_t total = 0;

    for (auto child : entries)
        if (auto* mb = child[dataProperty].getBinaryData())
            total += mb->getSize();

    return total;
}

void PoolBase::DataProvider::clear()
{
    const juce::ScopedLock sl (lock);
    entries = juce::ValueTree (poolDataId);
}

//==============================================================================
PoolBase::PoolBase (MainController* mc, FileHandlerBase* handler)
    : controller (mc),
      parentHandler (handler)
{
    // Every handle the pool gives out holds a weak reference to it, and handles are made on
    // several loading threads at once. JUCE creates a master's shared pointer on first use
    // without a lock, so it is created here, before any thread can ask for it.
    masterReference.getSharedPointer (this);
}

PoolBase::~PoolBase()
{
    // Drops a message that is still queued, so that it isn't delivered while the pool's members
    // are being destroyed.
    notifier.cancelPendingUpdate();
}

void PoolBase::logMessage (const juce::String& text) const
{
    if (controller != nullptr)
        controller->getCodeHandler().postConsoleMessage (text, consoleWarningLevel, nullptr);
}

juce::String PoolBase::getStatistics() const
{
    // The base class doesn't measure memory: three loaded files give "Size: 3 (0.00 MB)".
    return "Size: " + juce::String (getNumLoadedFiles()) + " (" + juce::String (0.0, 2) + " MB)";
}

juce::Array<PooledFileReference> PoolBase::getListOfAllReferences (bool includeEmbedded) const
{
    juce::Array<PooledFileReference> refs;

    for (int i = 0; i < getNumLoadedFiles(); ++i)
        refs.add (getReferenceForLoadedFile (i));

    if (includeEmbedded && dataProvider != nullptr)
        for (const auto& r : dataProvider->getListOfAllEmbeddedReferences())
            if (! refs.contains (r))
                refs.add (r);

    return refs;
}

//==============================================================================
void PoolBase::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);

    for (const auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void PoolBase::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Runs backwards so that a removal doesn't shift slots still to be visited. Slots of listeners
    // that have died are cleared on the way.
    for (int i = listeners.size(); --i >= 0;)
    {
        auto* existing = listeners.getReference (i).get();

        if (existing == l || existing == nullptr)
            listeners.remove (i);
    }
}

void PoolBase::sendPoolChangeMessage (EventType type, Dispatch dispatch, const PooledFileReference& reference)
{
    // A change reported during a delay isn't stored either; the delayer's own message at the end
    // stands in for all of them.
    if (skipNotification.load())
        return;

    {
        // There is one slot, so an async change that follows before delivery replaces this one,
        // and listeners hear the later of the two.
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        pendingType = type;
        pendingReference = reference;
    }

    if (dispatch == Dispatch::sync)
        sendPendingMessage();
    else
        notifier.triggerAsyncUpdate();
}

void PoolBase::sendPendingMessage()
{
    EventType type;
    PooledFileReference ref;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        type = pendingType;
        ref = pendingReference;
    }

    juce::Array<juce::WeakReference<Listener>> toCall;

    {
        const juce::ScopedLock sl (listenerLock);
        // Callbacks run on a copy without the lock, so a listener may add or remove listeners from
        // inside its callback. The copy holds weak references, so one deleted by an earlier
        // callback is skipped.
        toCall = listeners;
    }

    for (auto& w : toCall)
    {
        auto* l = w.get();

        if (l == nullptr)
            continue;

        switch (type)
        {
            case Changed:        l->poolWasChanged(); break;
            case Added:          l->poolEntryAdded(); break;
            case Removed:        l->poolEntryRemoved (ref); break;
            case Reloaded:       l->poolEntryReloaded (ref); break;
            case numEventTypes:  break;
        }
    }
}

//==============================================================================
PoolBase::ScopedNotificationDelayer::ScopedNotificationDelayer (PoolBase& p, EventType typeToSend)
    : pool (p),
      type (typeToSend),
      wasSkipping (p.skipNotification.exchange (true))
{
}

PoolBase::ScopedNotificationDelayer::~ScopedNotificationDelayer()
{
    // With two nested delayers the outer one found the flag false and the inner one found it true,
    // so only the outer one gets in here.
    if (! wasSkipping)
    {
        // Must come before the send, which returns at once while the flag is set.
        pool.skipNotification.store (false);
        pool.sendPoolChangeMessage (type, Dispatch::async);
    }
}

} // namespace orvo
