#include "lattix/core/ConnectionBase.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

struct ConnectionBase::Refs
{
    juce::WeakReference<DspNetwork> network;
    juce::WeakReference<NodeBase> sourceNode;
    juce::WeakReference<Parameter> target;
};

namespace
{
struct ConnectionWrappers
{
    static ConnectionBase* c (orvo::ApiClass* a) { return static_cast<ConnectionBase*> (a); }

    static juce::var getTarget (orvo::ApiClass* a)
    {
        if (auto* p = c (a)->getTarget())
            return juce::var (p);

        return {};
    }

    static juce::var getSourceNode (orvo::ApiClass* a, juce::var)
    {
        if (! c (a)->isConnected())
            return {};

        if (auto* n = c (a)->getSourceNode())
            return juce::var (n);

        return {};
    }

    static juce::var disconnect (orvo::ApiClass* a)         { c (a)->disconnect(); return {}; }
    static juce::var isConnected (orvo::ApiClass* a)        { return c (a)->isConnected(); }
    static juce::var getConnectionType (orvo::ApiClass* a)  { return c (a)->getConnectionType(); }
    static juce::var getUpdateRate (orvo::ApiClass* a)
    {
        if (auto* n = c (a)->getSourceNode())
            return n->getUpdateRate();

        return 0;
    }
};
} // namespace

ConnectionBase::ConnectionBase (DspNetwork* n, const juce::ValueTree& connection)
    : ConstScriptingObject (n != nullptr ? n->getScriptProcessor() : nullptr, 0),
      refs (std::make_unique<Refs>()),
      data (connection)
{
    addFunction0 ("getTarget", ConnectionWrappers::getTarget);
    addFunction1 ("getSourceNode", ConnectionWrappers::getSourceNode);
    addFunction0 ("disconnect", ConnectionWrappers::disconnect);
    addFunction0 ("isConnected", ConnectionWrappers::isConnected);
    addFunction0 ("getConnectionType", ConnectionWrappers::getConnectionType);
    addFunction0 ("getUpdateRate", ConnectionWrappers::getUpdateRate);

    refs->network = n;

    if (n == nullptr)
        return;

    for (auto p = data; p.isValid(); p = p.getParent())
    {
        if (p.hasType (PropertyIds::Node))
        {
            refs->sourceNode = n->findNodeForTree (p, false);
            break;
        }
    }

    if (auto* t = n->findNodeById (data[PropertyIds::NodeId].toString()))
        refs->target = t->getParameterFromName (data[PropertyIds::ParameterId].toString());
}

ConnectionBase::~ConnectionBase() = default;

Parameter* ConnectionBase::getTarget() const        { return refs->target.get(); }
NodeBase* ConnectionBase::getSourceNode() const     { return refs->sourceNode.get(); }

void ConnectionBase::disconnect()
{
    if (data.getParent().isValid())
    {
        auto* n = refs->network.get();
        data.getParent().removeChild (data, n != nullptr ? n->getUndoManager (false) : nullptr);
    }
}

} // namespace lattix
