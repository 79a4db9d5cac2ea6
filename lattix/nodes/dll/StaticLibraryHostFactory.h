#pragma once

#include "lattix/core/hosts/FactoryBase.h"

#include <array>
#include <functional>

namespace lattix::dll
{

/** The node factory of node types compiled into the program: a list of registered items,
    each with its id, its wrapper type, its monophonic and (optional) polyphonic creation and
    its data slot counts. The instrument's registry of its own compiled networks is one.

    The list is filled once, by the subclass's constructor; the factory takes no lock.
*/
class StaticLibraryHostFactory  : public FactoryBase
{
public:
    using CreateFunction = std::function<void (OpaqueNode&)>;

    struct Item
    {
        /** Left empty by every registration; a node creator refuses an item whose text is set. */
        juce::String text;
        juce::String id;
        bool isModNode = false;
        CreateFunction create;
        CreateFunction createPolyphonic;
        std::array<int, kurn::ExternalData::numDataTypes> numDataObjects {};
    };

    StaticLibraryHostFactory() = default;
    ~StaticLibraryHostFactory() override = default;

    /** Registers a node object type T (with a polyphonic type when PolyT differs from void). */
    template <typename T, typename PolyT = void>
    void registerNode (const juce::String& nodeId, bool isModulationSource = false)
    {
        Item item;
        item.id = nodeId;
        item.isModNode = isModulationSource;
        item.create = [] (OpaqueNode& n) { n.create<T>(); };

        if constexpr (! std::is_void_v<PolyT>)
            item.createPolyphonic = [] (OpaqueNode& n) { n.create<PolyT>(); };

        OpaqueNode probe;
        probe.create<T>();

        for (int t = 0; t < kurn::ExternalData::numDataTypes; ++t)
            item.numDataObjects[(size_t) t] = probe.getNumDataObjects ((kurn::ExternalData::DataType) t);

        items.add (std::move (item));
    }

    void addItem (Item item)                    { items.add (std::move (item)); }

    int getNumNodes() const override                    { return items.size(); }
    juce::String getId (int index) const override       { return getItem (index).id; }

    /** The polyphonic creation when asked for and present, else the monophonic one; then the
        polyphonic-variant flag and the slot counts. False when the item has no creation.
    */
    bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonic) override;

    int getNumDataObjects (int index, int dataType) const override;
    int getWrapperType (int index) const override       { return getItem (index).isModNode ? 1 : 0; }
    int getHash (int) const override                    { return -1; }
    Error getError() const override                     { return {}; }
    void clearError() override                          {}
    bool isThirdPartyNode (int) const override          { return false; }
    void deInitOpaqueNode (OpaqueNode*) override        {}

    /** The item at the index; an empty item outside the list. */
    Item getItem (int index) const;

private:
    juce::Array<Item> items;

    JUCE_DECLARE_NON_COPYABLE (StaticLibraryHostFactory)
};

} // namespace lattix::dll
