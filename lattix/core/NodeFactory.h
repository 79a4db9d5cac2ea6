#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace lattix
{

class DspNetwork;
class NodeBase;

/** The base of the node factories a network owns: a factory id and two lists of registrations,
    the mono list (every network) and the poly list (polyphonic versions, asked first in a
    polyphonic network). Each factory fills its lists in its constructor; they never change after.
*/
class NodeFactory
{
public:
    using CreateCallback = std::function<NodeBase* (DspNetwork*, juce::ValueTree)>;

    /** One registration: a node id and its creator. */
    struct Item
    {
        CreateCallback cb;
        juce::Identifier id;
    };

    explicit NodeFactory (DspNetwork* n);
    virtual ~NodeFactory();

    virtual juce::Identifier getId() const = 0;

    /** Resolves the tree's "FactoryPath" (factory id "." node id): the poly list first when
        asked, then the mono list. Null when the factory id differs or no item matches.
    */
    NodeBase* createNode (juce::ValueTree data, bool createPolyIfAvailable) const;

    /** A registration for a type T with `getStaticId` and `createNode` (DspNetwork*, ValueTree). */
    template <typename T>
    void registerNode()
    {
        monoNodes.add ({ [] (DspNetwork* n, juce::ValueTree d) -> NodeBase* { return T::createNode (n, d); }, T::getStaticId() });
    }

    /** The poly class into the poly list first, then the mono class into the mono list. */
    template <typename MonoT, typename PolyT>
    void registerPolyNode()
    {
        polyNodes.add ({ [] (DspNetwork* n, juce::ValueTree d) -> NodeBase* { return PolyT::createNode (n, d); }, PolyT::getStaticId() });
        monoNodes.add ({ [] (DspNetwork* n, juce::ValueTree d) -> NodeBase* { return MonoT::createNode (n, d); }, MonoT::getStaticId() });
    }

    /** Appends an item built at run time. */
    void addMonoItem (Item item)                        { monoNodes.add (std::move (item)); }

    /** Takes the other factory's registrations (of the same id) into this one's lists, each
        list kept in the node catalogue's order.
    */
    void addItemsOf (const NodeFactory& other);

    void setNetworkToUse (DspNetwork* n);
    DspNetwork* getNetwork() const;

    const juce::Array<Item>& getMonoNodes() const noexcept  { return monoNodes; }

    /** "factory.node" for every mono registration, in registration order. */
    juce::StringArray getModuleList() const
    {
        juce::StringArray paths;

        for (const auto& item : monoNodes)
            paths.add (getId().toString() + "." + item.id.toString());

        return paths;
    }
    const juce::Array<Item>& getPolyNodes() const noexcept  { return polyNodes; }

protected:
    juce::Array<Item> monoNodes;
    juce::Array<Item> polyNodes;

private:
    struct NetworkRef;
    std::unique_ptr<NetworkRef> network;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeFactory)
    JUCE_DECLARE_NON_COPYABLE (NodeFactory)
};

} // namespace lattix
