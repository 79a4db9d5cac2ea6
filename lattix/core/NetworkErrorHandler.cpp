/*
 * Keeps a list of node errors and passes changes on in two ways: at once through the change
 * callback on the calling thread, and later to listeners through a timer. Adding and removing edit
 * the list under one lock, leave it, then share a notification step that stores the latest node
 * and error under a second lock and raises a pending flag for the timer. The compile and root id
 * checks record their result here, while the MIDI check throws.
 */
#include "lattix/core/NetworkErrorHandler.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"

namespace lattix
{

void NetworkErrorHandler::addError (NodeBase* node, Error e, const juce::String& text)
{
    bool replaced = false;

    {
        const juce::ScopedLock sl (entriesLock);
        customText = text;

        for (auto& entry : entries)
        {
            if (entry.node.get() == node)
            {
                entry.error = e;
                replaced = true;
                break;
            }
        }

        // Only a new entry changes the count, which is stored under the lock so that it matches
        // the list but can be read without it.
        if (! replaced)
        {
            entries.add ({ node, e });
            numEntries.store (entries.size());
        }
    }

    // A replacement is told to nobody: the last error stays the one recorded before.
    if (replaced)
        return;

    // told outside the lock: the change callback may read the handler
    notify (node, e);
}

void NetworkErrorHandler::removeError (NodeBase* node, uint32_t code)
{
    bool removed = false;
    NodeBase* lastNodeLeft = nullptr;
    Error lastErrorLeft;

    {
        const juce::ScopedLock sl (entriesLock);
        customText = {};

        // The index stays put after a removal because the next entry moves into its place: with
        // entries A and B, removing A leaves B at index 0.
        for (int i = 0; i < entries.size();)
        {
            auto& entry = entries.getReference (i);
            const bool gone = entry.node.get() == nullptr;
            // The catch-all code spares the two errors named here; they go only when their own
            // code is passed or their node is gone.
            const bool codeMatches = entry.error.code == code
                                  || (code == Error::AllRemovable && entry.error.code != Error::IllegalMode
                                                                 && entry.error.code != Error::IllegalBypassConnection);
            const bool nodeMatches = node == nullptr || entry.node.get() == node;

            if (gone || (codeMatches && nodeMatches))
            {
                entries.remove (i);
                removed = true;
                continue;
            }

            ++i;
        }

        numEntries.store (entries.size());

        // The newest remaining entry is what gets told; with none left it is a null node and a
        // default error.
        if (! entries.isEmpty())
        {
            lastNodeLeft = entries.getLast().node.get();
            lastErrorLeft = entries.getLast().error;
        }
    }

    // told outside the lock: the change callback may read the handler
    if (removed)
        notify (lastNodeLeft, lastErrorLeft);
}

juce::String NetworkErrorHandler::getErrorMessageForNode (NodeBase* node) const
{
    const juce::ScopedLock sl (entriesLock);

    for (auto& entry : entries)
    {
        if (node != nullptr && entry.node.get() != node)
            continue;

        return getEntryText (entry);
    }

    return {};
}

juce::String NetworkErrorHandler::getEntryText (const Entry& entry) const
{
    // The lock is re-entrant, so this nests when getErrorMessageForNode already holds it.
    const juce::ScopedLock sl (entriesLock);

    if (auto* n = entry.node.get(); n != nullptr && entry.error.code != 0)
        return n->getId() + " - " + (customText.isNotEmpty() ? customText : Error::getErrorMessage (entry.error));

    return {};
}

Error NetworkErrorHandler::getErrorForNode (NodeBase* node) const
{
    const juce::ScopedLock sl (entriesLock);

    for (auto& entry : entries)
        if (entry.node.get() == node)
            return entry.error;

    return {};
}

void NetworkErrorHandler::checkMidiContext (NodeBase* node)
{
    auto* n = node->getRootNetwork();
    bool found = n != nullptr && n->isPolyphonic();

    // The walk goes up to the root even after a match: a "no_midi" above a "midichain" still
    // throws, also in a polyphonic network.
    for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
    {
        const auto path = p->getValueTree()[PropertyIds::FactoryPath].toString();

        if (path.contains ("no_midi"))
            Error::throwError (Error::NoMatchingParent);

        if (path.contains ("midichain"))
            found = true;
    }

    if (! found)
        Error::throwError (Error::NoMatchingParent);
}

void NetworkErrorHandler::checkRootId (NodeBase* root, const juce::String& rootId, const juce::String& networkId)
{
    if (rootId == networkId)
        removeError (root, Error::RootIdMismatch);
    else
        addError (root, Error { Error::RootIdMismatch, 0, 0 },
                  "ID mismatch between DSP network file and root container.  \n> Rename the root container back to `"
                      + networkId + "` in order to clear this error.");
}

bool NetworkErrorHandler::fixError (NodeBase* node, uint32_t code)
{
    if (code == Error::CompilationRequired || code == Error::CompilationForbidden)
    {
        if (auto* n = node->getRootNetwork())
            n->getValueTree().setProperty (PropertyIds::AllowCompilation, code == Error::CompilationRequired,
                                           node->getUndoManager());
        return true;
    }

    return code == Error::NoMatchingParent;
}

void NetworkErrorHandler::fixAllErrorsOfNode (NodeBase* node)
{
    for (auto code : { (uint32_t) Error::CompilationForbidden, (uint32_t) Error::CompilationRequired,
                       (uint32_t) Error::NoMatchingParent })
    {
        if (getErrorForNode (node).code == code)
        {
            fixError (node, code);
            removeError (node, code);
        }
    }

    // Runs even when nothing was fixed; preparing again lets nodes record faults that still hold.
    if (auto* n = node->getRootNetwork())
        n->prepareToPlay (n->getSampleRate(), (double) n->getLastBlockSize());
}

bool NetworkErrorHandler::checkCompileFlag (NodeBase* node, bool requiresCompilation)
{
    // Both codes are cleared first so that no outdated entry survives when flag and need agree.
    // With the flag off and compilation required, CompilationRequired is recorded; in the reverse
    // case, CompilationForbidden. A node without a network counts as flag off.
    removeError (node, Error::CompilationRequired);
    removeError (node, Error::CompilationForbidden);

    auto* n = node->getRootNetwork();
    const bool allowed = n != nullptr && (bool) n->getValueTree()[PropertyIds::AllowCompilation];

    if (allowed == requiresCompilation)
        return true;

    addError (node, Error { requiresCompilation ? (uint32_t) Error::CompilationRequired
                                                : (uint32_t) Error::CompilationForbidden, 0, 0 });
    return false;
}

bool NetworkErrorHandler::checkOpTypeOrConverter (const juce::ValueTree& tree, int kind)
{
    // A missing property passes like its neutral value: no "OpType" and "SetValue" give true,
    // other text false.
    if (kind == 1)
        return ! tree.hasProperty ("OpType") || tree["OpType"].toString() == "SetValue";

    if (kind == 2)
        return ! tree.hasProperty ("Converter") || tree["Converter"].toString() == "Identity";

    return false;
}

juce::String NetworkErrorHandler::getOpTypeOrConverterText (int kind)
{
    if (kind != 1 && kind != 2)
        return {};

    return Error::getErrorMessage (Error { Error::IllegalMode, 0, kind });
}

void NetworkErrorHandler::notify (NodeBase* n, Error e)
{
    {
        const juce::ScopedLock sl (lastErrorLock);
        lastNode = n;
        lastError = e;
    }

    // Raised after the pair is stored, so a timer tick that sees the flag finds this change or a
    // later one.
    listenersPending.store (true);

    if (onChange)
        onChange (n, e);
}

NetworkErrorHandler::~NetworkErrorHandler()
{
    stopTimer();
}

std::pair<NodeBase*, Error> NetworkErrorHandler::getLastError() const
{
    const juce::ScopedLock sl (lastErrorLock);
    // A node deleted since the change yields the default error instead of a code that belongs to
    // nobody.
    return { lastNode.get(), lastNode.get() != nullptr ? lastError : Error() };
}

void NetworkErrorHandler::addErrorListener (ErrorListener* l, bool sendNow)
{
    ErrorListener::Ptr listener (l);
    errorListeners.add (listener);

    if (! isTimerRunning())
        startTimer (listenerIntervalMs);

    if (sendNow)
    {
        auto last = getLastError();
        listener->call (last.first, last.second);
    }
}

void NetworkErrorHandler::removeCustomErrorListener (const void* object)
{
    for (int i = errorListeners.size(); --i >= 0;)
        if (errorListeners.getUnchecked (i)->matches (object))
            errorListeners.remove (i);
}

void NetworkErrorHandler::timerCallback()
{
    // Listeners of deleted objects are dropped first, so the timer stops by itself once none is
    // left; adding one starts it again.
    for (int i = errorListeners.size(); --i >= 0;)
        if (! errorListeners.getUnchecked (i)->isValid())
            errorListeners.remove (i);

    if (errorListeners.isEmpty())
    {
        stopTimer();
        return;
    }

    // Lowered before the pair is read: a change arriving in between raises it again and costs one
    // more call instead of being lost.
    if (! listenersPending.exchange (false))
        return;

    auto last = getLastError();

    // a copy: a listener may add or remove listeners (a rebuilt graph makes new components)
    auto listeners = errorListeners;

    for (auto* l : listeners)
        l->call (last.first, last.second);
}

} // namespace lattix
