#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <memory>

namespace orvo { class SpinReadWriteLock; }

namespace lattix
{

class DspNetwork;
class NodeBase;
class Parameter;

/** The script handle of one connection. It does not keep the connection alive and watches
    nothing: "isConnected" tells whether its tree is still in place.
*/
class ConnectionBase  : public orvo::ConstScriptingObject
{
public:
    ConnectionBase (DspNetwork* n, const juce::ValueTree& connection);
    ~ConnectionBase() override;

    juce::Identifier getObjectName() const override     { return "Connection"; }

    Parameter* getTarget() const;

    /** With true the node whose signal really feeds the connection (through cables), with
        false the node that holds the connection tree; null when gone.
    */
    NodeBase* getSourceNode (bool getSignalSource = false) const;

    /** The node above the tree in which the signal source and the target meet; null for none. */
    NodeBase* getUpdateNode() const;

    void disconnect();
    bool isConnected() const                            { return data.getParent().isValid(); }
    int getConnectionType() const noexcept              { return connectionType; }

    juce::ValueTree getConnectionTree() const           { return data; }

    /** The network's tree lock for a script's read (see DspNetwork), or null once it is gone. */
    std::shared_ptr<orvo::SpinReadWriteLock> getTreeLockForScriptRead() const;

private:
    struct Refs;
    std::unique_ptr<Refs> refs;
    int connectionType = 0;
    juce::ValueTree data;
};

} // namespace lattix
