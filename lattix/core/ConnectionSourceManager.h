#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/valuetree/RemoveListener.h"
#include "lattix/core/parameter/dynamic_base.h"

namespace lattix
{

class DspNetwork;
class NodeBase;
class Parameter;

/** The source side of connections: watches a connection list ("Connections" of a macro
    parameter or switch target, "ModulationTargets" of a modulation source) and keeps one
    tracker per "Connection" tree. Every change calls `rebuildCallback`, in which the source
    builds its dynamic target anew (`createDynamicChain`).
*/
class ConnectionSourceManager
{
public:
    /** Follows one connection: marks its target "Automated", removes the connection when the
        target or source node leaves the network, and rebuilds on target range changes.
    */
    class CableRemoveListener
    {
    public:
        CableRemoveListener (ConnectionSourceManager& m, const juce::ValueTree& connection, const juce::ValueTree& sourceNode);
        ~CableRemoveListener();

        /** Finds the target and attaches the listeners; false while the target is not there yet. */
        bool initialise();

        juce::ValueTree data;
        juce::ValueTree sourceNodeTree;
        juce::ValueTree targetNodeTree;
        juce::ValueTree targetParameterTree;

    private:
        void onRemove (juce::ValueTree& removed);
        juce::ValueTree findTargetNodeTree (const juce::ValueTree& t) const;
        juce::UndoManager* getUndoManager() const;
        bool isInUndoOrRedo() const;

        ConnectionSourceManager& manager;
        orvo::valuetree::RemoveListener targetRemoveListener, sourceRemoveListener;
        orvo::valuetree::PropertyListener rangeListener;
        bool rangeListenerReady = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CableRemoveListener)
    };

    ConnectionSourceManager (DspNetwork* n, const juce::ValueTree& connections);
    virtual ~ConnectionSourceManager();

    /** Attaches the child listener, which reports every existing connection at once. */
    void initConnectionSourceListener();

    /** Rebuilds and installs the source's dynamic target. */
    virtual void rebuildCallback() = 0;

    bool isConnectedTo (const Parameter* p) const;

    /** Marks the parameter "Automated" and returns a connection object for a (new) connection to it. */
    juce::var addTarget (Parameter* p);

    static juce::ValueTree getOrCreateConnection (juce::ValueTree connections, const juce::String& nodeId,
                                                  const juce::String& parameterId, juce::UndoManager* um);

    /** The target a source calls for these connections: none without connections or when a
        target is missing; the target's own when one connection of equal range suffices; else
        a (scaled or plain) chain.
    */
    static parameter::dynamic_base::Ptr createDynamicChain (NodeBase* source, const juce::ValueTree& connections, bool scaled);

    DspNetwork* getNetwork() const;
    juce::ValueTree getConnectionTree() const      { return connectionsTree; }
    bool isInitialised() const noexcept            { return initialised; }

private:
    /** Sends a parameter whose connection went its stored "Value" again. */
    void playStoredValue (const juce::ValueTree& parameterTree);

    struct NetworkRef;
    std::unique_ptr<NetworkRef> network;
    juce::ValueTree connectionsTree;
    juce::OwnedArray<CableRemoveListener> trackers;
    orvo::valuetree::ChildListener childListener;
    bool initialised = false;
};

} // namespace lattix
