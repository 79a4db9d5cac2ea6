#include "scripting/objects/ScriptRoutingMatrix.h"

#include "engine/processors/routing/RoutableProcessor.h"
#include "language/interpreter/ValueNesting.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptRoutingMatrix& matrix (ApiClass* a)     { return *static_cast<ScriptRoutingMatrix*> (a); }

    constexpr int numMatrixConstants = 2;
}

ScriptRoutingMatrix::ScriptRoutingMatrix (ScriptEngineOwner* owner, Processor* m)
    : ConstScriptingObject (owner, numMatrixConstants), module (m)
{
    addFunction2 ("addConnection", [] (ApiClass* a, V s, V d) -> V { return matrix (a).addConnection ((int) s, (int) d); });
    addFunction2 ("removeConnection", [] (ApiClass* a, V s, V d) -> V { return matrix (a).removeConnection ((int) s, (int) d); });
    addFunction2 ("addSendConnection", [] (ApiClass* a, V s, V d) -> V { return matrix (a).addSendConnection ((int) s, (int) d); });
    addFunction2 ("removeSendConnection", [] (ApiClass* a, V s, V d) -> V { return matrix (a).removeSendConnection ((int) s, (int) d); });
    addFunction0 ("clear", [] (ApiClass* a) -> V { return matrix (a).clear(); });
    addFunction1 ("getSourceGainValue", [] (ApiClass* a, V c) -> V { return matrix (a).getSourceGainValue ((int) c); });
    addFunction1 ("setNumChannels", [] (ApiClass* a, V n) -> V { matrix (a).setNumChannels ((int) n); return V::undefined(); });
    addFunction0 ("getNumSourceChannels", [] (ApiClass* a) -> V { return matrix (a).getNumSourceChannels(); });
    addFunction0 ("getNumDestinationChannels", [] (ApiClass* a) -> V { return matrix (a).getNumDestinationChannels(); });
    addFunction1 ("getSourceChannelsForDestination", [] (ApiClass* a, V d) -> V { return matrix (a).getSourceChannelsForDestination (d); });
    addFunction1 ("getDestinationChannelForSource", [] (ApiClass* a, V s) -> V { return matrix (a).getDestinationChannelForSource (s); });

    auto* routable = dynamic_cast<RoutableProcessor*> (m);
    addConstant ("NumInputs", routable != nullptr ? routable->getMatrix().getNumSourceChannels() : -1);
    addConstant ("NumOutputs", routable != nullptr ? routable->getMatrix().getNumDestinationChannels() : -1);
}

juce::Identifier ScriptRoutingMatrix::getObjectName() const
{
    static const juce::Identifier id ("RoutingMatrix");
    return id;
}

juce::String ScriptRoutingMatrix::getDebugName() const
{
    if (auto* p = module.get())
        return p->getId();

    return "Invalid";
}

RoutableProcessor* ScriptRoutingMatrix::getRoutable (bool checkFirst) const
{
    if (checkFirst && module == nullptr)
    {
        if (! ProcessorHandle::isOnAudioThread (getScriptProcessor()))
            reportObjectError (getObjectName().toString() + " " + getInstanceName().toString() + " does not exist.");

        return nullptr;
    }

    return dynamic_cast<RoutableProcessor*> (module.get());
}

//==============================================================================
bool ScriptRoutingMatrix::addConnection (int s, int d)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().addConnection (s, d);
}

bool ScriptRoutingMatrix::removeConnection (int s, int d)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().removeConnection (s, d);
}

bool ScriptRoutingMatrix::addSendConnection (int s, int d)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().addSendConnection (s, d);
}

bool ScriptRoutingMatrix::removeSendConnection (int s, int d)
{
    auto* r = getRoutable (true);
    return r != nullptr && r->getMatrix().removeSendConnection (s, d);
}

bool ScriptRoutingMatrix::clear()
{
    auto* r = getRoutable (true);

    if (r == nullptr)
        return false;

    auto& m = r->getMatrix();
    m.resetToDefault();
    m.removeConnection (0, 0);
    return m.removeConnection (1, 1);
}

float ScriptRoutingMatrix::getSourceGainValue (int channelIndex) const
{
    auto* r = getRoutable (true);

    if (r == nullptr)
        return 0.0f;

    auto& m = r->getMatrix();

    // A reader never waits for a writer: the level reads 0 while the matrix changes.
    if (! m.getLock().tryEnterRead())
        return 0.0f;

    const auto value = juce::isPositiveAndBelow (channelIndex, m.getNumSourceChannels()) ? m.getGainValue (channelIndex, true) : 0.0f;
    m.getLock().exitRead();
    return value;
}

void ScriptRoutingMatrix::setNumChannels (int numSourceChannels)
{
    if ((unsigned int) numSourceChannels > (unsigned int) RoutableProcessor::MatrixData::maxChannels)
    {
        reportObjectError ("illegal channel amount: " + juce::String (numSourceChannels));
        return;
    }

    if (auto* r = getRoutable (false))
    {
        auto& m = r->getMatrix();

        if (! m.isResizeAllowed())
        {
            reportObjectError ("Can't resize this matrix");
            return;
        }

        m.setNumSourceChannels (numSourceChannels, juce::sendNotification);
        m.setChannelCountLimit (numSourceChannels);
    }
}

int ScriptRoutingMatrix::getNumSourceChannels() const
{
    auto* r = getRoutable (false);
    return r != nullptr ? r->getMatrix().getNumSourceChannels() : 0;
}

int ScriptRoutingMatrix::getNumDestinationChannels() const
{
    auto* r = getRoutable (false);
    return r != nullptr ? r->getMatrix().getNumDestinationChannels() : 0;
}

juce::var ScriptRoutingMatrix::getSourceChannelsForDestination (const juce::var& destination) const
{
    // The walk below visits every element: a list that holds itself would never end it.
    if (destination.isArray())
        ValueNesting::throwUnlessTree (destination);

    return sourcesForDestination (destination);
}

juce::var ScriptRoutingMatrix::getDestinationChannelForSource (const juce::var& source) const
{
    if (source.isArray())
        ValueNesting::throwUnlessTree (source);

    return destinationForSource (source);
}

juce::var ScriptRoutingMatrix::sourcesForDestination (const juce::var& destination) const
{
    if (auto* list = destination.getArray())
    {
        juce::Array<juce::var> results;

        for (const auto& element : *list)
            results.add (sourcesForDestination (element));

        return results;
    }

    auto* r = getRoutable (true);

    if (r == nullptr)
        return -1;

    const auto& m = r->getMatrix();
    const auto d = (int) destination;
    juce::Array<juce::var> sources;

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        if (m.getConnectionForSourceChannel (i) == d)
            sources.add (i);

    if (sources.isEmpty())
        return -1;

    if (sources.size() == 1)
        return sources.getFirst();

    return sources;
}

juce::var ScriptRoutingMatrix::destinationForSource (const juce::var& source) const
{
    if (auto* list = source.getArray())
    {
        juce::Array<juce::var> results;

        for (const auto& element : *list)
            results.add (destinationForSource (element));

        return results;
    }

    auto* r = getRoutable (true);
    return r != nullptr ? r->getMatrix().getConnectionForSourceChannel ((int) source) : -1;
}

} // namespace ScriptingObjects
} // namespace orvo
