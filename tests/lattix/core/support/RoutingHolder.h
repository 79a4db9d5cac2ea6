#pragma once

#include "tests/lattix/core/support/TestNetworkHolder.h"

namespace nettest
{

/** A script processor on a main controller, so that its networks reach the routing manager. */
class RoutingHolder  : public TestNetworkHolder
{
public:
    explicit RoutingHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

/** A "routing.<type>" node whose "Connection" property names the connection. */
inline juce::ValueTree routingNode (const juce::String& type, const juce::String& id, const juce::String& connection)
{
    auto t = makeNode ("routing." + type, id);
    juce::ValueTree properties ("Properties"), p ("Property");
    p.setProperty ("ID", "Connection", nullptr);
    p.setProperty ("Value", connection, nullptr);
    properties.addChild (p, -1, nullptr);
    t.addChild (properties, -1, nullptr);
    return t;
}

} // namespace nettest
