/*
 * Builds a node graph as nested ValueTrees, which are shared handles, so a write through an index
 * also shows in the root tree once the node is attached below it. Indexes come from addNode, so
 * nodes are added before they are wired or given values. Methods that look up children a node type
 * writes itself, such as parameters, properties or data slots, call ensureNode first; addParameter
 * and setNodeProperty write without it. The network supplies unique ids and the temporary nodes;
 * without one, ids are used as given and no default children appear.
 */
#include "lattix/core/NodeTreeBuilder.h"

#include "lattix/core/PropertyIds.h"

namespace lattix
{

NodeTreeBuilder::NodeTreeBuilder (DspNetwork* n, const juce::ValueTree& rootNodeTree)
    : network (n)
{
    if (n != nullptr)
        for (auto* node : n->nodes)
            usedIds.insert (node->getValueTree()[PropertyIds::ID].toString());

    // The root goes in first and so takes index 0; the first addNode call then returns 1.
    trees.add (rootNodeTree);
}

int NodeTreeBuilder::addNode (int parentIndex, const juce::String& factoryPath, const juce::String& id, int insertPosition)
{
    juce::ValueTree t (PropertyIds::Node);
    const auto uniqueId = network != nullptr ? network->makeUniqueId (id, usedIds) : id;
    // Recorded at once, so a later node in the same build avoids this id although no network node
    // carries it yet.
    usedIds.insert (uniqueId);
    t.setProperty (PropertyIds::ID, uniqueId, nullptr);
    t.setProperty (PropertyIds::FactoryPath, factoryPath, nullptr);

    // With an invalid parent the tree stays detached, but it is still stored below and gets an
    // index.
    if (auto parent = trees[parentIndex]; parent.isValid())
        parent.getOrCreateChildWithName (PropertyIds::Nodes, nullptr).addChild (t, insertPosition, nullptr);

    trees.add (t);
    return trees.size() - 1;
}

void NodeTreeBuilder::addParameter (int nodeIndex, const juce::String& name, const ParameterRange& range)
{
    auto node = trees[nodeIndex];

    if (! node.isValid())
        return;

    juce::ValueTree p (PropertyIds::Parameter);
    node.setProperty (PropertyIds::ShowParameters, true, nullptr);
    range.storeToTree (p, nullptr);
    p.setProperty (PropertyIds::ID, name, nullptr);
    // Appending makes the call order the parameter's index, which connect uses to find it.
    node.getOrCreateChildWithName (PropertyIds::Parameters, nullptr).addChild (p, -1, nullptr);
}

bool NodeTreeBuilder::connect (int sourceIndex, const juce::Identifier& outputType, int outputIndex, int targetIndex, int parameterIndex)
{
    // Both ends are completed first, because the output list and the target's parameters looked up
    // below may only exist once the node type has written them.
    ensureNode (sourceIndex);
    ensureNode (targetIndex);

    auto source = trees[sourceIndex];
    auto target = trees[targetIndex];

    if (! source.isValid() || ! target.isValid())
        return true;

    auto list = source.getChildWithName (outputType);

    // The modulation targets hold their connections directly, so outputIndex is ignored for them.
    // For other output types outputIndex picks a child, whose own connection list is created on
    // demand.
    if (outputType != PropertyIds::ModulationTargets)
    {
        auto output = list.getChild (outputIndex);
        list = output.isValid() ? output.getOrCreateChildWithName (PropertyIds::Connections, nullptr) : juce::ValueTree();
    }

    if (! list.isValid())
        return true;

    juce::ValueTree c (PropertyIds::Connection);
    c.setProperty (PropertyIds::NodeId, target[PropertyIds::ID], nullptr);

    // The bypass is stored under a reserved parameter id, the one findBypassConnection looks for,
    // and no parameter is marked as automated.
    if (parameterIndex == -1)
        c.setProperty (PropertyIds::ParameterId, PropertyIds::Bypassed.toString(), nullptr);
    else
    {
        auto p = target.getChildWithName (PropertyIds::Parameters).getChild (parameterIndex);
        c.setProperty (PropertyIds::ParameterId, p[PropertyIds::ID], nullptr);

        if (p.isValid())
            p.setProperty (PropertyIds::Automated, true, nullptr);
    }

    list.addChild (c, -1, nullptr);
    return true;
}

bool NodeTreeBuilder::setConnectionProperty (int targetIndex, const Indexes& nodeIndexes)
{
    juce::StringArray ids;

    for (auto i : nodeIndexes)
        ids.add (trees[i][PropertyIds::ID].toString());

    ensureNode (targetIndex);

    // The property is only filled in where the node type has written it; it is not created here.
    // Ids "a" and "b" are stored as "a;b".
    auto property = trees[targetIndex].getChildWithName (PropertyIds::Properties)
                                      .getChildWithProperty (PropertyIds::ID, "Connection");

    if (property.isValid())
        property.setProperty (PropertyIds::Value, ids.joinIntoString (";"), nullptr);

    return true;
}

void NodeTreeBuilder::setNodeColour (const Indexes& nodeIndexes, juce::Colour colour)
{
    // The 64-bit cast keeps the colour positive: opaque red, 0xFFFF0000, is stored as 4294901760,
    // where a 32-bit int would hold -65536.
    setNodeProperty (nodeIndexes, PropertyIds::NodeColour, (juce::int64) colour.getARGB());
}

// Sets the property on the node tree itself, whereas setNodeProperties writes into entries of its
// "Properties" child.
void NodeTreeBuilder::setNodeProperty (const Indexes& nodeIndexes, const juce::Identifier& key, const juce::var& value)
{
    for (auto i : nodeIndexes)
        if (auto t = trees[i]; t.isValid())
            t.setProperty (key, value, nullptr);
}

void NodeTreeBuilder::setNodeProperties (const Indexes& nodeIndexes, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    for (auto i : nodeIndexes)
    {
        ensureNode (i);
        auto t = trees[i];

        if (! t.isValid())
            continue;

        auto list = t.getOrCreateChildWithName (PropertyIds::Properties, nullptr);

        for (const auto& [name, value] : properties)
        {
            // An existing entry is reused, so setting a name twice replaces its value rather than
            // adding a duplicate.
            auto p = list.getChildWithProperty (PropertyIds::ID, name.toString());

            if (! p.isValid())
            {
                p = juce::ValueTree (PropertyIds::Property);
                p.setProperty (PropertyIds::ID, name.toString(), nullptr);
                list.addChild (p, -1, nullptr);
            }

            p.setProperty (PropertyIds::Value, value, nullptr);
        }
    }
}

void NodeTreeBuilder::setParameterValues (const Indexes& nodeIndexes, const juce::StringArray& parameterIds, const juce::Array<double>& values)
{
    for (auto i : nodeIndexes)
    {
        ensureNode (i);
        auto parameters = trees[i].getChildWithName (PropertyIds::Parameters);

        // Ids the node lacks are skipped. With ids A and B and the single value 0.5, A gets 0.5
        // and B gets 0.
        for (int k = 0; k < parameterIds.size(); ++k)
            if (auto p = parameters.getChildWithProperty (PropertyIds::ID, parameterIds[k]); p.isValid())
                p.setProperty (PropertyIds::Value, k < values.size() ? values[k] : 0.0, nullptr);
    }
}

void NodeTreeBuilder::setComplexDataIndex (const Indexes& nodeIndexes, const juce::Identifier& dataTypePlural, int index)
{
    for (auto i : nodeIndexes)
    {
        ensureNode (i);

        for (auto slot : trees[i].getChildWithName (PropertyIds::ComplexData).getChildWithName (dataTypePlural))
            slot.setProperty (PropertyIds::Index, index, nullptr);
    }
}

void NodeTreeBuilder::setComment (const Indexes& nodeIndexes, const juce::String& comment)
{
    setNodeProperty (nodeIndexes, PropertyIds::Comment, comment);
}

void NodeTreeBuilder::setFolded (const Indexes& nodeIndexes)
{
    setNodeProperty (nodeIndexes, PropertyIds::Folded, true);
}

void NodeTreeBuilder::ensureNode (int index)
{
    auto t = trees[index];

    if (! t.isValid() || network == nullptr)
        return;

    // Container trees are left as they stand, without building a node.
    if (t[PropertyIds::FactoryPath].toString().startsWith ("container"))
        return;

    // A tree that already has its node needs no temporary one.
    if (network->findNodeForTree (t, true) != nullptr)
        return;

    // the node writes its default children into the tree while it is built; the tree is not
    // inside the root yet, so the node is unused and goes again, leaving the tree's
    // connections to the node made for it once it is inside
    if (network->createFromValueTree (network->isPolyphonic(), t, false) != nullptr)
        network->removeNodeIfUnused (t[PropertyIds::ID].toString(), true);
}

} // namespace lattix
