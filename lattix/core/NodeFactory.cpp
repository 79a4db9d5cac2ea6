/*
 * Turns a node's factory path into a node: the part before the first dot has to equal the
 * factory's id, and the rest selects a registered item whose callback builds the node. The network
 * is held weakly, so callbacks get null once it is gone.
 */
#include "lattix/core/NodeFactory.h"

#include "lattix/core/NodeCatalogue.h"

#include <algorithm>
#include <limits>

#include "lattix/core/DspNetwork.h"
#include "lattix/core/PropertyIds.h"

namespace lattix
{

void NodeFactory::addItemsOf (const NodeFactory& other)
{
    const auto order = NodeCatalogue::getModuleList (getId().toString());

    auto rank = [&] (const Item& item)
    {
        const auto index = order.indexOf (getId().toString() + "." + item.id.toString());
        return index < 0 ? std::numeric_limits<int>::max() : index;
    };

    auto merge = [&] (juce::Array<Item>& list, const juce::Array<Item>& extra)
    {
        list.addArray (extra);
        // Items missing from the catalogue rank last, and the stable sort keeps equal ranks in
        // their earlier order: ranks 2, max, 0 become 0, 2, max.
        std::stable_sort (list.begin(), list.end(), [&] (const Item& a, const Item& b) { return rank (a) < rank (b); });
    };

    merge (monoNodes, other.monoNodes);
    merge (polyNodes, other.polyNodes);
}

struct NodeFactory::NetworkRef
{
    juce::WeakReference<DspNetwork> network;
};

NodeFactory::NodeFactory (DspNetwork* n)
    : network (std::make_unique<NetworkRef>())
{
    network->network = n;
}

NodeFactory::~NodeFactory()
{
    masterReference.clear();
}

void NodeFactory::setNetworkToUse (DspNetwork* n)
{
    network->network = n;
}

DspNetwork* NodeFactory::getNetwork() const
{
    return network->network.get();
}

NodeBase* NodeFactory::createNode (juce::ValueTree data, bool createPolyIfAvailable) const
{
    const auto path = data[PropertyIds::FactoryPath].toString();
    const auto factoryPart = path.upToFirstOccurrenceOf (".", false, false);

    if (factoryPart.isEmpty() || factoryPart != getId().toString())
        return nullptr;

    // Without a dot, upToFirstOccurrenceOf returns the whole path, so a bare factory id passes the
    // test above and is turned away here.
    if (! path.containsChar ('.'))
        return nullptr;

    const auto nodePart = path.fromFirstOccurrenceOf (".", false, false);

    if (nodePart.isEmpty())
        return nullptr;

    const juce::Identifier nodeId (nodePart);

    auto scan = [&] (const juce::Array<Item>& list) -> std::pair<bool, NodeBase*>
    {
        for (auto& item : list)
            if (item.id == nodeId)
                return { true, item.cb (getNetwork(), data) };

        return { false, nullptr };
    };

    // The flag tells "found" from "created": a matching poly item whose creator returns null ends
    // the search instead of falling back to the mono list.
    if (createPolyIfAvailable)
        if (auto r = scan (polyNodes); r.first)
            return r.second;

    return scan (monoNodes).second;
}

} // namespace lattix
