#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/processors/base/ExternalDataHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class ComplexDataUIBase;
class ConstScriptingObject;

namespace ScriptingObjects { class GraphicsObject; }
namespace DrawActions { class Handler; }

namespace dyncomp
{

class Factory;

/** The model of an interface described entirely by data: a tree of component descriptions and
    a "Values" tree holding the current value of every component, keyed by its id.

    A script's dynamic container creates one from JSON and edits its trees; the components
    built from it (Base and its subclasses) listen to their node and their value and write
    user input back into "Values". Nodes that stand for engine data (complex data, effect
    racks) get a handler for as long as they are in the tree.
*/
class Data  : public juce::ReferenceCountedObject,
              public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Data>;

    /** What a refresh message asks a component to do. */
    enum class RefreshType
    {
        repaint = 0,
        changed,
        updateValueFromProcessorConnection,
        loseFocus,
        resetValueToDefault,
        numRefreshTypes
    };

    using RefreshBroadcaster = LambdaBroadcaster<juce::ValueTree, RefreshType, bool>;

    class SubDataHandler;
    class ComplexDataHandler;
    class DragContainerHandler;

    //==============================================================================
    /** Builds the component tree from the JSON (an array, an object, or an object holding
        "ContentProperties" and "FloatingTileData"), gives the root the bounds and starts
        watching the tree for components coming and going.
    */
    Data (MainController* mc, const juce::var& json, juce::Rectangle<int> bounds);
    ~Data() override;

    //==============================================================================
    Factory& getFactory() noexcept                              { return *factory; }
    RefreshBroadcaster& getRefreshBroadcaster() noexcept        { return refreshBroadcaster; }

    /** The component descriptions; invalid when the JSON was neither an array nor an object. */
    juce::ValueTree& getRootTree() noexcept                     { return tree; }

    /** The "Values" tree: one property per component id. */
    juce::ValueTree& getValueTree() noexcept                    { return values; }

    /** The JSON stored for floating tiles, keyed by component id; may be null. */
    juce::DynamicObject* getFloatingTileStore() const noexcept  { return floatingTileStore.get(); }

    /** The entry of the floating tile store for this id, or void. */
    juce::var getFloatingTileData (const juce::String& id) const;

    juce::UndoManager* getUndoManager() const noexcept          { return undoManager; }

    //==============================================================================
    /** Seeds Values[id] with the node's "defaultValue" when there is no value yet, then asks
        the factory for the node's component (null for an unknown type). Message thread.
    */
    class Base* createComponent (const juce::ValueTree& node);

    /** The write path of user input: Values[id] = value, through the undo manager when the
        node's "useUndoManager" is true and mayUseUndo is set. Does nothing for a node
        without an id.
    */
    void setValue (const juce::ValueTree& node, const juce::var& newValue, bool mayUseUndo = true);

    /** Sends a refresh message for the node to the components; any thread. */
    void sendRefresh (const juce::ValueTree& node, RefreshType type, bool recursive);

    //==============================================================================
    /** The drawing object registered for the node (compared by identity); one is created for
        the owner and registered when none is. The thread that sets a paint routine calls it:
        the script thread, or the audio thread for a routine set in a MIDI callback; it shares
        a spin lock with the message thread's look-up, held for a scan of the list or an add.
    */
    ScriptingObjects::GraphicsObject* getGraphicsObject (const juce::ValueTree& node, ConstScriptingObject* owner);

    /** The drawing handler of the object registered for the node, or null. The message thread
        asks while the script thread registers objects.
    */
    DrawActions::Handler* getDrawActionHandler (const juce::ValueTree& node);

    /** The slot of the module named by the node's "processorId" for the type and the node's
        "index", or null when the module, its data of that type or the slot is missing.
    */
    ComplexDataUIBase* getComplexDataBase (const juce::ValueTree& node, kurn::ExternalData::DataType type);

    int getNumHandlers() const noexcept                         { return handlers.size(); }
    SubDataHandler* getHandler (int index) const noexcept       { return handlers[index]; }

    //==============================================================================
    /** The default of a known property id (colours as ARGB integers); void for any other id. */
    static juce::var getDefaultProperty (const juce::Identifier& id);

    static bool isValidProperty (const juce::Identifier& id);

    /** The node's property, or its default when the node has none. */
    static juce::var getPropertyOrDefault (const juce::ValueTree& node, const juce::Identifier& id);

    /** Every property id the data layer knows. */
    static const juce::Array<juce::Identifier>& getAllProperties();

    /** The properties every component listens to: state, classes, styles and colours. */
    static const juce::Array<juce::Identifier>& getBasicProperties();

    /** The properties that style sheets see as variables. */
    static const juce::Array<juce::Identifier>& getStyleSheetProperties();

    /** A number of the data as an int: NaN and infinities read 0, numbers beyond int its
        nearest end (the data comes from scripts and stored states).
    */
    static int toInt (const juce::var& v);

    /** The text of a value of the data, as the console writes it: NaN reads "nan" (juce's own
        conversion of a NaN converts it to int on the way, which is undefined).
    */
    static juce::String toText (const juce::var& v);

    /** The sum, limited to the range of int. */
    static int addClamped (int a, int b) noexcept;

    /** "repaint", "changed", ... for the refresh types; empty for others. */
    static juce::String getRefreshTypeName (RefreshType t);

    /** The type for one of those names; numRefreshTypes for any other text. */
    static RefreshType getRefreshTypeFromName (const juce::String& name);

    /** The indexes of the node's children, sorted by ascending position along the axis. */
    static juce::Array<int> getSortedChildIndexes (const juce::ValueTree& node, bool vertical);

    /** For each child index, "min" of the node plus that child's "index", as an array. */
    static juce::var createSlotIndexArray (const juce::ValueTree& node, const juce::Array<int>& childIndexes);

    /** Renames script types, adds the default size and writes each node's parent id (void for
        the given root). Also used for subtrees that a script appends later.
    */
    static void convertTree (juce::ValueTree& root);

private:
    struct GraphicsEntry
    {
        juce::ValueTree node;
        juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> object;
    };

    void onComponentChange (juce::ValueTree& node, bool wasAdded);

    /** The object registered for the node, or null; the caller holds graphicsLock. */
    ScriptingObjects::GraphicsObject* findGraphicsObject (const juce::ValueTree& node) const noexcept;

    RefreshBroadcaster refreshBroadcaster;
    valuetree::RecursiveTypedChildListener componentListener;
    juce::OwnedArray<SubDataHandler> handlers;
    // Entries are only added (and all go with the data), so a handler handed out stays valid.
    // The lock is held for a scan or an add, never while a graphics object is made or freed.
    juce::SpinLock graphicsLock;
    juce::Array<GraphicsEntry> graphicsObjects;
    juce::DynamicObject::Ptr floatingTileStore;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree tree;
    juce::ValueTree values;
    juce::ReferenceCountedObjectPtr<Factory> factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Data)
};

} // namespace dyncomp
} // namespace orvo
