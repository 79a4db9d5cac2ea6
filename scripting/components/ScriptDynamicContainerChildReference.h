#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/variant/ObjectWithJSONConverter.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/objects/AudioThreadValueQueue.h"
#include "language/interpreter/AssignableDotObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>

namespace orvo
{
namespace ScriptingApi
{

/** The script's handle to one node of a dynamic container's data ("ContainerChild"): it reads
    and writes the node's properties and its value in "Values", adds and removes child nodes,
    holds a control callback, a child callback and a paint routine, sends refresh messages to
    the on-screen components and saves or restores the node's subtree as a Base64 text. As JSON
    it is written as its node: the properties and the children under "childComponents".

    A reference is valid while its node belongs to the current data of a living container;
    once invalid it stays invalid and its methods change nothing. The script thread calls its
    methods while the message thread builds and updates the components of the same data.
*/
class Content::ScriptDynamicContainer::ChildReference  : public ConstScriptingObject,
                                                         public AssignableDotObject,
                                                         public juce::ObjectWithJSONConverter,
                                                         public UserPresetStateManager
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChildReference>;

    ChildReference (ScriptDynamicContainer* container, dyncomp::Data::Ptr data, const juce::ValueTree& node);
    ~ChildReference() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ContainerChild"; }

    bool objectExists() const override                          { return const_cast<ChildReference*> (this)->isValid(); }

    //==============================================================================
    /** False once marked removed, when the container is gone, or when the node left the data's
        tree (which marks it removed and unregisters it from the refresh messages).
    */
    bool isValid();

    /** Marks it removed for good and lets go of its callbacks, listeners and value. */
    void invalidate();

    const juce::ValueTree& getNode() const noexcept             { return node; }
    juce::String getId() const                                  { return node.getProperty ("id").toString(); }

    //==============================================================================
    // Dot access: known property ids are written with the undo manager, others refused.
    bool assign (const juce::Identifier& id, const juce::var& newValue) override;
    juce::var getDotProperty (const juce::Identifier& id) const override;

    //==============================================================================
    // JSON: the node's properties, its children as an array under "childComponents".
    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** The same object in the binary var form of a plain object (kind and properties). */
    void writeToStream (juce::OutputStream& output) override;

    //==============================================================================
    void set (const juce::String& id, const juce::var& newValue);
    juce::var get (const juce::String& id);
    void setBounds (const juce::var& area);
    juce::var getLocalBounds (const juce::var& margin) const;

    juce::var getParent();
    juce::var getComponent (const juce::String& childId);
    juce::var getAllComponents (const juce::String& regex);
    juce::var addChildComponent (const juce::var& childData);
    void removeFromParent();
    void removeAllChildren();
    int getNumChildComponents() const;
    int getChildComponentIndex (const juce::var& childIdOrComponent) const;
    bool isEqual (const juce::var& other) const;

    void setValue (const juce::var& newValue);
    void setValueWithUndo (const juce::var& newValue);
    juce::var getValue() const;
    void changed();
    /** The function hears every new value of the node, with this reference as 'this'. */
    void setControlCallback (const juce::var& controlCallback);
    void setChildCallback (const juce::var& newChildCallback);

    /** Sets the routine that paints the node's panel (it gets the data's graphics object for
        the node) and runs it once. Ignored on an invalid reference or for a value that is not
        a function.
    */
    void setPaintRoutine (const juce::var& newPaintRoutine);

    /** The graphics object the paint routine draws into; null before setPaintRoutine. */
    ScriptingObjects::GraphicsObject* getGraphicsObject() const noexcept   { return graphics.get(); }

    /** Sends (node, type, recursive) to the components; no validity test. */
    void sendRefreshMessage (dyncomp::Data::RefreshType type, bool recursive);

    juce::String toBase64 (bool includeValue) const;
    void fromBase64 (const juce::String& b64);

    /** Joins (true) or leaves (false) the user presets of the main controller. */
    void addStateToUserPreset (bool shouldAdd);

    //==============================================================================
    // User-preset state: the node's id names it; the state is toBase64 (true).
    juce::Identifier getStateId() const override;
    void resetState() override;
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** Reads a text of toBase64(): the stored "Component" tree and, when it was saved, the
        "Values" tree. False (nothing usable) for a text that does not decode, expand or hold
        a component.
    */
    static bool decodeState (const juce::String& b64, juce::ValueTree& component, juce::ValueTree& storedValues);

private:
    void onValueChange (const juce::var& newValue);
    void onChildChange (const juce::ValueTree& child, bool wasAdded);
    void onRefresh (const juce::ValueTree& tree, dyncomp::Data::RefreshType type, bool recursive);
    void handleRefresh (const juce::ValueTree& tree, dyncomp::Data::RefreshType type);

    /** Hands the paint routine to the script thread pool as a low-priority job. */
    void triggerPaintJob();
    juce::Result runPaintRoutine();

    OrvoJavascriptEngine* getEngine() const;

    // Held from the start of the destructor until after the weak-reference master is gone (it
    // is declared before it): the message thread, which runs posted calls for this reference,
    // waits meanwhile, so none of them finds the reference half destroyed.
    std::unique_ptr<TreeAccess> destructionAccess;

    // the values set in a MIDI callback, which the message thread writes
    std::unique_ptr<AudioThreadValueQueue> audioThreadValues;

    /** Writes the value into the data's values, without undo. Not on the audio thread. */
    void writeValue (const juce::var& newValue);

    juce::WeakReference<ScriptDynamicContainer> container;
    juce::UndoManager* undoManager = nullptr;
    // Read by the message thread when it checks a reference, set by the script thread.
    std::atomic<bool> removed { false };
    juce::var lastValue;
    std::unique_ptr<WeakCallbackHolder> controlCallback;
    std::unique_ptr<WeakCallbackHolder> paintRoutine;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics;

    // The message thread hears of repaints while the script thread sets or clears the routine.
    std::atomic<bool> hasPaintRoutine { false };
    valuetree::PropertyListener valueListener;
    juce::ValueTree node;
    dyncomp::Data::Ptr data;
    std::unique_ptr<WeakCallbackHolder> childCallback;
    valuetree::ChildListener childListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChildReference)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildReference)
};

} // namespace ScriptingApi
} // namespace orvo
