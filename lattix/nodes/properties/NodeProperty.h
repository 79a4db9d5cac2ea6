#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/ParameterSourceObject.h"
#include "lattix/core/PropertyHelpers.h"

#include <functional>
#include <type_traits>

namespace lattix
{

/** A named, non-modulatable setting of a node (a mode, a block size, a cable id) kept in the
    node's stored tree as a "Property" child of "Properties", with the keys "ID" and "Value".

    The node type declares it as a member; initialise() finds or creates its entry (an entry
    that exists keeps its stored value) and writes go through the node's undo manager.
    Message thread.
*/
class NodeProperty
{
public:
    NodeProperty (const juce::Identifier& baseIdToUse, const juce::var& defaultValueToUse);
    virtual ~NodeProperty();

    /** Binds the property to its entry in the node's tree, creating "Properties" and the entry
        (undoably) when they are missing. Always true.
    */
    bool initialise (NodeBase* node);

    /** The same for an editor, through the node's (or its view's) tree and undo manager. */
    bool initialise (const ObjectWithValueTree* node);

    /** Called at the end of initialise(). */
    virtual void postInit() = 0;

    /** The stored "Value" as a juce::Value that writes through the undo manager. */
    juce::Value asJuceValue();

    const juce::Identifier& getId() const noexcept          { return id; }
    juce::ValueTree getPropertyTree() const                 { return propertyTree; }
    juce::UndoManager* getUndoManager() const noexcept      { return um; }

protected:
    juce::UndoManager* um = nullptr;
    juce::ValueTree propertyTree;

private:
    bool initialise (juce::ValueTree nodeTree, juce::UndoManager* undoManager);

    juce::Identifier id;
    const juce::Identifier baseId;
    const juce::var defaultValue;

    JUCE_DECLARE_NON_COPYABLE (NodeProperty)
};

//==============================================================================
/** A node property of type int, juce::String or bool with its value cached for fast reading.
    Changes made elsewhere (undo, a loaded tree, another editor) update the cache and call the
    additional callback; the property's own writes don't come back to it.
*/
template <typename T>
class NodePropertyT  : public NodeProperty
{
public:
    static_assert (std::is_same_v<T, int> || std::is_same_v<T, juce::String> || std::is_same_v<T, bool>,
                   "node properties are ints, strings or bools");

    using Callback = std::function<void (const juce::Identifier&, const juce::var&)>;

    NodePropertyT (const juce::Identifier& id, const T& defaultValue)
        : NodeProperty (id, juce::var (defaultValue)), value (defaultValue)
    {
    }

    void postInit() override
    {
        valueListener.setCallback (propertyTree, { valueId() }, orvo::valuetree::AsyncMode::Synchronously,
                                   [this] (const juce::Identifier& i, const juce::var& v) { update (i, v); });
    }

    /** The cached value; never reads the tree. */
    T getValue() const noexcept     { return value; }

    /** Writes the stored value (without hearing it back) and the cache; before initialise()
        only the cache changes.
    */
    void storeValue (const T& newValue, juce::UndoManager* undoManager)
    {
        if (propertyTree.isValid())
            propertyTree.setPropertyExcludingListener (&valueListener, valueId(), juce::var (newValue), undoManager);

        value = newValue;
    }

    /** Replaces the callback; when asked, calls it at once with "Value" and the current value. */
    void setAdditionalCallback (const Callback& cb, bool callWithValue)
    {
        additionalCallback = cb;

        if (callWithValue && additionalCallback)
            additionalCallback (valueId(), juce::var (value));
    }

    void update (const juce::Identifier& i, const juce::var& newValue)
    {
        if constexpr (std::is_same_v<T, int>)
            value = PropertyHelpers::toIntClamped (newValue, 0);   // stored bytes: NaN or huge too
        else if constexpr (std::is_same_v<T, bool>)
            value = (bool) newValue;
        else
            value = newValue.toString();

        if (additionalCallback)
            additionalCallback (i, newValue);
    }

private:
    static const juce::Identifier& valueId()
    {
        static const juce::Identifier v ("Value");
        return v;
    }

    Callback additionalCallback;
    T value;
    orvo::valuetree::PropertyListener valueListener;
};

} // namespace lattix
