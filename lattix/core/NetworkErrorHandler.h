#pragma once

#include "engine/foundation/notification/SafeLambda.h"
#include "lattix/core/Error.h"

#include <juce_events/juce_events.h>

namespace lattix
{

class NodeBase;

/** The errors of one network's nodes, at most one entry per node, in order of first recording.

    Nodes record their configuration faults here (or throw them from `prepare` and the network
    records them); while any entry exists the network does not process. It is the network's
    `DspNetwork::ErrorHandler`. The entry list is edited on the threads that build and prepare
    the network and read by the editor on the message thread, both under a lock; the audio
    thread only asks `isOk`.
*/
class NetworkErrorHandler  : private juce::Timer
{
public:
    NetworkErrorHandler() = default;
    ~NetworkErrorHandler() override;

    /** Records the error for the node with an optional text that replaces the table texts
        while set. A node's first error is told to the change callback and the error listeners;
        a later one only replaces its entry and is told to nobody.
    */
    void addError (NodeBase* node, Error e, const juce::String& customText = {});
    void addError (NodeBase* node, uint32_t code, const juce::String& text)    { addError (node, Error { code, 0, 0 }, text); }

    /** Removes the node's entries of that code (code 30: every code but 14 and 17); with no
        node, those of every node. Entries of deleted nodes go too.
    */
    void removeError (NodeBase* node, uint32_t code = Error::AllRemovable);

    /** Audio-thread safe: reads one count. */
    bool isOk() const noexcept                  { return numEntries.load() == 0; }

    /** One recorded error and the node it belongs to. */
    struct Entry
    {
        juce::WeakReference<NodeBase> node;
        Error error;
    };

    juce::String getErrorMessageForNode (NodeBase* node) const;

    /** The node's id, " - " and the custom text (else the code's text); empty for an entry
        whose node is gone or whose code is 0.
    */
    juce::String getEntryText (const Entry& entry) const;

    int getNumEntries() const noexcept          { return numEntries.load(); }
    Error getErrorForNode (NodeBase* node) const;

    static bool canBeFixed (const Error& e)     { return e.code == 1 || e.code == 18 || e.code == 19; }

    /** Applies the fix of a fixable code (18/19 set the network's "AllowCompilation" through
        the node's undo manager, 1 needs nothing); false for codes without a fix. Removes nothing.
    */
    static bool fixError (NodeBase* node, uint32_t code);

    /** Fixes and removes the node's fixable entries, then prepares the network again. */
    void fixAllErrorsOfNode (NodeBase* node);

    /** Records 18 or 19 when the network's "AllowCompilation" disagrees with what the node
        needs (clearing both otherwise); true when they agree.
    */
    bool checkCompileFlag (NodeBase* node, bool requiresCompilation);

    /** The conditions of error 14: kind 1 checks "OpType", kind 2 "Converter". */
    static bool checkOpTypeOrConverter (const juce::ValueTree& parameterTree, int kind);
    static juce::String getOpTypeOrConverterText (int kind);

    /** Throws error 1 unless a "midichain" (and no "no_midi") lies above the node, or the
        network is polyphonic.
    */
    static void checkMidiContext (NodeBase* node);

    /** The network's check of its root node's id against its own. */
    void checkRootId (NodeBase* root, const juce::String& rootId, const juce::String& networkId);

    /** Called after every change with the last remaining entry (or none). */
    std::function<void (NodeBase*, Error)> onChange;

    //==============================================================================
    /** An error listener: a function bound to its object by weak reference. */
    using ErrorListener = orvo::SafeLambdaBase<void, NodeBase*, Error>;

    /** Adds a listener that the handler tells about changes on the message thread, a timer
        tick after they happened (the changes of one tick are told once, with the last node
        and error); calls to a deleted object are skipped. With sendNow it is called at once
        with the last node and error. Message thread.
    */
    template <typename ObjectType>
    void addCustomErrorListener (ObjectType* object, std::function<void (ObjectType&, NodeBase*, Error)> f, bool sendNow)
    {
        addErrorListener (new orvo::SafeLambda<ObjectType, void, NodeBase*, Error> (object, std::move (f)), sendNow);
    }

    /** Removes every listener bound to the object. Message thread. */
    void removeCustomErrorListener (const void* object);

    int getNumErrorListeners() const noexcept   { return errorListeners.size(); }

    /** The node and error of the last change (none: null and code 0). */
    std::pair<NodeBase*, Error> getLastError() const;

    /** How often pending changes reach the error listeners. */
    static constexpr int listenerIntervalMs = 30;

private:
    void notify (NodeBase* n, Error e);
    void addErrorListener (ErrorListener* l, bool sendNow);
    void timerCallback() override;

    // written by the threads that build and prepare the network, read by the editor while it
    // paints on the message thread (never by the audio thread, which reads numEntries)
    juce::CriticalSection entriesLock;
    juce::String customText;
    juce::Array<Entry> entries;
    std::atomic<int> numEntries { 0 };

    // written on the threads that record errors, read by the timer on the message thread
    juce::CriticalSection lastErrorLock;
    juce::WeakReference<NodeBase> lastNode;
    Error lastError;
    std::atomic<bool> listenersPending { false };
    juce::ReferenceCountedArray<ErrorListener> errorListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkErrorHandler)
};

} // namespace lattix
