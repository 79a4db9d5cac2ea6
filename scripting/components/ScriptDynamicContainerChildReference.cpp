/*
 * Gives scripts a handle on one node of a container's data tree. The constructor binds the script
 * functions to methods, which read or edit the node under a TreeAccess and mostly check isValid
 * first. Properties live on the node itself, while its value lives in the data's separate value
 * tree under the node's id. Value changes reach the control callback through the value listener or
 * a "changed" refresh, and both end in onValueChange. Repaint refreshes queue a job that runs the
 * paint routine on the script thread. The state methods pack the node's subtree and its values
 * into a Base64 string and unpack it again for user presets.
 */
#include "scripting/components/ScriptDynamicContainerChildReference.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/RegexHelpers.h"
#include "engine/foundation/notification/SafeAsyncCall.h"
#include "engine/main_controller/MainController.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/objects/ProcessorHandle.h"
#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/ValueTreeConversion.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;
    using Reference = Content::ScriptDynamicContainer::ChildReference;
    using RefreshType = dyncomp::Data::RefreshType;

    // Shared identifiers, built once: making a juce::Identifier from text looks it up in a locked
    // string pool.
    const juce::Identifier idProperty ("id"), useUndoManagerProperty ("useUndoManager"), defaultValueProperty ("defaultValue"),
                           boundsProperty ("bounds"), valuesType ("Values"), parentComponentProperty ("parentComponent");

    using TreeAccess = Content::ScriptDynamicContainer::TreeAccess;

    // The unchecked cast holds because the functions that use it are registered by this class's
    // own constructor, so they are called with a ChildReference.
    Reference& refOf (ApiClass* c)      { return *static_cast<Reference*> (c); }

    // A var that holds no object gives a null pointer here, and the dynamic_cast of null is null,
    // so numbers, strings and undefined are all turned down without a separate test.
    bool isCallableFunction (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }

    /** Every node of the subtree, the node first, parents before children. */
    void forEachDynamicNode (const juce::ValueTree& node, const std::function<void (const juce::ValueTree&)>& f)
    {
        f (node);

        // The loop walks the live child list, so f must not add or remove children of the nodes it
        // visits. Callers that change the structure do so after the walk.
        for (const auto& child : node)
            forEachDynamicNode (child, f);
    }
}

//==============================================================================
Reference::ChildReference (ScriptDynamicContainer* c, dyncomp::Data::Ptr d, const juce::ValueTree& n)
    : ConstScriptingObject (c != nullptr ? c->getContentOwner() : nullptr, 0),
      container (c),
      node (n),
      data (d)
{
    // The node's setting is read once, here. Setting "useUndoManager" later does not change the
    // manager that this reference's property edits use; removeFromParent reads the setting again
    // for itself.
    if ((bool) node.getProperty (useUndoManagerProperty, false))
        if (auto* mc = c != nullptr ? getMainControllerOf (*c) : nullptr)
            undoManager = mc->getControlUndoManager();

    // Only the last value set counts: one that a newer value replaces while the queue is full
    // is superseded, not lost, and isn't reported.
    audioThreadValues = std::make_unique<AudioThreadValueQueue> ([this] (const juce::var& v) { writeValue (v); }, [this] (int numRefused)
    {
        // the audio thread can't make the message: the queue counts what it refused
        if (auto* o = getScriptProcessor())
            o->reportScriptError ("setValue: " + juce::String (numRefused)
                                  + (numRefused == 1 ? " value" : " values")
                                  + " from a MIDI callback not written (too large, a binary block or a function, or too many waiting)");
    }, AudioThreadValueQueue::WhenReplaced::lastWins);

    // The digit in addFunctionN is the number of script arguments after the object itself. Methods
    // without a result return undefined explicitly, since each lambda has to return a var.
    addFunction2 ("set", [] (ApiClass* a, V id, V v) -> V { refOf (a).set (id.toString(), v); return V::undefined(); });
    addFunction1 ("get", [] (ApiClass* a, V id) -> V { return refOf (a).get (id.toString()); });
    addFunction1 ("setBounds", [] (ApiClass* a, V area) -> V { refOf (a).setBounds (area); return V::undefined(); });
    addFunction1 ("getLocalBounds", [] (ApiClass* a, V margin) -> V { return refOf (a).getLocalBounds (margin); });
    addFunction0 ("isValid", [] (ApiClass* a) -> V { return refOf (a).isValid(); });
    addFunction0 ("getParent", [] (ApiClass* a) -> V { return refOf (a).getParent(); });
    addFunction1 ("getComponent", [] (ApiClass* a, V id) -> V { return refOf (a).getComponent (id.toString()); });
    addFunction1 ("getAllComponents", [] (ApiClass* a, V regex) -> V { return refOf (a).getAllComponents (regex.toString()); });
    addFunction1 ("addChildComponent", [] (ApiClass* a, V childData) -> V { return refOf (a).addChildComponent (childData); });
    addFunction0 ("removeFromParent", [] (ApiClass* a) -> V { refOf (a).removeFromParent(); return V::undefined(); });
    addFunction0 ("removeAllChildren", [] (ApiClass* a) -> V { refOf (a).removeAllChildren(); return V::undefined(); });
    addFunction1 ("setValue", [] (ApiClass* a, V v) -> V { refOf (a).setValue (v); return V::undefined(); });
    addFunction1 ("setValueWithUndo", [] (ApiClass* a, V v) -> V { refOf (a).setValueWithUndo (v); return V::undefined(); });
    addFunction0 ("changed", [] (ApiClass* a) -> V { refOf (a).changed(); return V::undefined(); });
    addFunction0 ("getValue", [] (ApiClass* a) -> V { return refOf (a).getValue(); });
    addFunction1 ("setControlCallback", [] (ApiClass* a, V f) -> V { refOf (a).setControlCallback (f); return V::undefined(); });
    // The four refresh functions differ only in the type they send; the script's argument says
    // whether the refresh is recursive.
    addFunction1 ("sendRepaintMessage", [] (ApiClass* a, V r) -> V { refOf (a).sendRefreshMessage (RefreshType::repaint, (bool) r); return V::undefined(); });
    addFunction1 ("updateValueFromProcessorConnection", [] (ApiClass* a, V r) -> V
    {
        refOf (a).sendRefreshMessage (RefreshType::updateValueFromProcessorConnection, (bool) r);
        return V::undefined();
    });
    addFunction1 ("loseFocus", [] (ApiClass* a, V r) -> V { refOf (a).sendRefreshMessage (RefreshType::loseFocus, (bool) r); return V::undefined(); });
    addFunction1 ("resetValueToDefault", [] (ApiClass* a, V r) -> V { refOf (a).sendRefreshMessage (RefreshType::resetValueToDefault, (bool) r); return V::undefined(); });
    addFunction1 ("setPaintRoutine", [] (ApiClass* a, V f) -> V { refOf (a).setPaintRoutine (f); return V::undefined(); });
    addFunction1 ("setChildCallback", [] (ApiClass* a, V f) -> V { refOf (a).setChildCallback (f); return V::undefined(); });
    addFunction1 ("isEqual", [] (ApiClass* a, V other) -> V { return refOf (a).isEqual (other); });
    addFunction0 ("getNumChildComponents", [] (ApiClass* a) -> V { return refOf (a).getNumChildComponents(); });
    addFunction1 ("getChildComponentIndex", [] (ApiClass* a, V c) -> V { return refOf (a).getChildComponentIndex (c); });
    addFunction1 ("toBase64", [] (ApiClass* a, V includeValue) -> V { return refOf (a).toBase64 ((bool) includeValue); });
    addFunction1 ("addStateToUserPreset", [] (ApiClass* a, V shouldAdd) -> V { refOf (a).addStateToUserPreset ((bool) shouldAdd); return V::undefined(); });
    addFunction1 ("fromBase64", [] (ApiClass* a, V b64) -> V { refOf (a).fromBase64 (b64.toString()); return V::undefined(); });

    // The broadcaster keeps this object as a listener until isValid finds the node gone or the
    // destructor runs; both take it off again.
    if (data != nullptr)
        data->getRefreshBroadcaster().addListener (*this, [] (Reference& r, juce::ValueTree t, RefreshType type, bool recursive)
        {
            r.onRefresh (t, type, recursive);
        }, false);
}

// The order matters: first the queue that can still call writeValue, then the tree access, then
// whatever can call back into this object, and last the data. The access is kept in a member
// rather than a local, so it is still held when this body ends.
Reference::~ChildReference()
{
    // before the tree access below: a value from the audio thread being written waits for it
    audioThreadValues.reset();

    // The last holder may be a script job on the pool's thread while a refresh for this
    // reference is about to run on the message thread.
    destructionAccess = std::make_unique<TreeAccess> (getMainControllerOf (*this));

    // Done for every reference, registered or not, so that the preset handler is not left with a
    // pointer to a deleted state manager.
    if (auto* mc = getMainControllerOf (*this))
        mc->getUserPresetHandler().removeStateManager (this);

    hasPaintRoutine = false;
    controlCallback.reset();
    childCallback.reset();
    paintRoutine.reset();
    lastValue = juce::var();
    valueListener.reset();
    childListener.reset();

    // Needs the data, so it has to come before the pointer is let go below.
    if (data != nullptr)
        data->getRefreshBroadcaster().removeListener (this);

    data = nullptr;
    // From here on the weak references captured by the value and child listeners give null, so a
    // late callback does nothing.
    masterReference.clear();
}

// The engine for the callback holders, found by a cast across from the script processor to
// ContentOwner. Null when there is no processor or when it is not a content owner.
OrvoJavascriptEngine* Reference::getEngine() const
{
    auto* owner = dynamic_cast<ContentOwner*> (getScriptProcessor());
    return owner != nullptr ? owner->getContentScriptEngine() : nullptr;
}

//==============================================================================
bool Reference::isValid()
{
    // This check also has an effect: the first time it finds the node outside the data's tree, it
    // marks the reference as removed and stops listening for refreshes. That is final. A node that
    // an undo puts back later does not bring this reference back to life.
    const TreeAccess access (getMainControllerOf (*this));

    if (removed || container.get() == nullptr || data == nullptr)
        return false;

    const auto& root = data->getRootTree();

    // ValueTree's == compares identity, not content, so an equal copy of the root does not count.
    // The root is tested by itself because isAChildOf is false for a tree and itself.
    if (node.isValid() && (node == root || node.isAChildOf (root)))
        return true;

    data->getRefreshBroadcaster().removeListener (this);
    removed = true;
    return false;
}

// Ends the reference while scripts may still hold it. Setting the flag first makes isValid return
// false straight away, and paint jobs that are already queued find no routine and do nothing.
void Reference::invalidate()
{
    const TreeAccess access (getMainControllerOf (*this));

    removed = true;
    hasPaintRoutine = false;
    controlCallback.reset();
    childCallback.reset();
    paintRoutine.reset();
    valueListener.reset();
    childListener.reset();

    // The listeners are gone by now, so taking the value out does not run the control callback. It
    // is removed without an undo step.
    if (data != nullptr)
    {
        const auto id = getId();

        if (id.isNotEmpty())
            data->getValueTree().removeProperty (juce::Identifier (id), nullptr);
    }

    lastValue = juce::var();
}

//==============================================================================
bool Reference::assign (const juce::Identifier& id, const juce::var& newValue)
{
    // The script's "ref.name = value". Unlike set, it turns down ids that the data does not know
    // and reports that by returning false.
    const TreeAccess access (getMainControllerOf (*this));

    if (! dyncomp::Data::isValidProperty (id))
        return false;

    node.setProperty (id, newValue, undoManager);
    return true;
}

// Returns only what is stored on the node, so a property that was never set reads as void. The
// script's get goes through getPropertyOrDefault instead.
juce::var Reference::getDotProperty (const juce::Identifier& id) const
{
    const TreeAccess access (getMainControllerOf (*this));

    return node.getProperty (id);
}

//==============================================================================
void Reference::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    // The tree is converted to plain objects inside the inner scope, and the text is written after
    // the access has ended. The message thread is therefore not held off while the stream is
    // written.
    juce::var object;

    {
        const TreeAccess access (getMainControllerOf (*this));
        object = ValueTreeConversion::componentTreeToVar (node);
    }

    if (auto* o = object.getDynamicObject())
        o->writeAsJSON (output, indentLevel, allOnOneLine, maximumDecimalPlaces);
}

void Reference::writeToStream (juce::OutputStream& output)
{
    juce::var object;

    {
        const TreeAccess access (getMainControllerOf (*this));
        object = ValueTreeConversion::componentTreeToVar (node);
    }

    if (auto* o = object.getDynamicObject())
        juce::ObjectWithJSONConverter::writeObjectToStream (*o, output);
}

// isValid takes a TreeAccess of its own, which is nested in this one and costs nothing more.
// Holding the outer one keeps the node from being detached between the check and the write.
void Reference::set (const juce::String& id, const juce::var& newValue)
{
    const TreeAccess access (getMainControllerOf (*this));

    // Ids outside the known properties are stored as well.
    if (isValid() && id.isNotEmpty())
        node.setProperty (juce::Identifier (id), newValue, undoManager);
}

juce::var Reference::get (const juce::String& id)
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid() || id.isEmpty())
        return juce::var::undefined();

    return dyncomp::Data::getPropertyOrDefault (node, juce::Identifier (id));
}

void Reference::setBounds (const juce::var& area)
{
    const TreeAccess access (getMainControllerOf (*this));

    const auto r = ScriptValueConversion::toRectangle (area);

    // Four separate property changes, so a listener hears each one and may see the new x together
    // with the old width. The numbers are stored as toRectangle gives them, without the rounding
    // that addChildComponent does.
    node.setProperty ("x", r.getX(), undoManager);
    node.setProperty ("y", r.getY(), undoManager);
    node.setProperty ("width", r.getWidth(), undoManager);
    node.setProperty ("height", r.getHeight(), undoManager);
}

juce::var Reference::getLocalBounds (const juce::var& marginValue) const
{
    const TreeAccess access (getMainControllerOf (*this));

    const auto margin = toWholeNumber (marginValue);
    const auto w = toWholeNumber (dyncomp::Data::getPropertyOrDefault (node, "width"));
    const auto h = toWholeNumber (dyncomp::Data::getPropertyOrDefault (node, "height"));

    // The rectangle is relative to the component, so its origin is the margin and not x and y. A
    // node of 128 x 50 with margin 10 gives 10, 10, 108, 30; with margin 30 the height would be
    // -10 and is held at 0.
    return ScriptValueConversion::fromRectangle ({ (double) margin, (double) margin,
                                                   (double) juce::jmax (0, w - 2 * margin),
                                                   (double) juce::jmax (0, h - 2 * margin) }, false);
}

//==============================================================================
juce::var Reference::getParent()
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid())
        return juce::var::undefined();

    if (auto* c = container.get())
        return c->getOrCreateChildReference (node.getParent());

    return juce::var::undefined();
}

juce::var Reference::getComponent (const juce::String& childId)
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid())
        return juce::var::undefined();

    juce::ValueTree found;

    // The search starts at this node, so a reference finds itself by its own id. The walk does not
    // stop at a match, but the isValid test keeps the first one: of two nodes with the same id,
    // the one earlier in parent-first order wins.
    forEachDynamicNode (node, [&] (const juce::ValueTree& n)
    {
        if (! found.isValid() && n.getProperty (idProperty).toString() == childId)
            found = n;
    });

    auto* c = container.get();

    if (! found.isValid() || c == nullptr)
        return juce::var::undefined();

    return c->getOrCreateChildReference (found);
}

juce::var Reference::getAllComponents (const juce::String& regex)
{
    const TreeAccess access (getMainControllerOf (*this));

    juce::Array<juce::var> list;

    // An invalid reference gives an empty array rather than undefined, so a script can loop over
    // the result without testing it.
    if (! isValid())
        return juce::var (list);

    juce::Array<juce::ValueTree> matches;

    forEachDynamicNode (node, [&] (const juce::ValueTree& n)
    {
        // A node without an id is tested as an empty string. This node itself is among the
        // candidates.
        if (RegexHelpers::search (regex, n.getProperty (idProperty).toString()))
            matches.add (n);
    });

    if (auto* c = container.get())
        for (const auto& m : matches)
            list.add (c->getOrCreateChildReference (m));

    return juce::var (list);
}

juce::var Reference::addChildComponent (const juce::var& childData)
{
    // The conversion to a component tree follows every level of the data down.
    ValueNesting::throwUnlessTree (childData);

    const TreeAccess access (getMainControllerOf (*this));

    // The data has been checked for nesting before this point, so data that is refused throws
    // before the message thread is held off or anything is edited.
    auto* c = container.get();

    if (! isValid() || c == nullptr)
        return juce::var::undefined();

    juce::Rectangle<int> bounds;

    // A "bounds" property wins over single x, y, width and height properties, and its numbers are
    // rounded: a width of 100.6 becomes 101.
    if (childData.hasProperty (boundsProperty))
    {
        const auto r = ScriptValueConversion::toRectangle (childData[boundsProperty]);
        bounds = { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
    }
    else
    {
        const auto read = [&childData] (const char* id, int fallback)
        {
            return childData.hasProperty (id) ? toWholeNumber (childData[id]) : fallback;
        };

        // Each missing number has its own fallback: a description with only a width of 200 gives
        // 0, 0, 200, 50.
        bounds = { read ("x", 0), read ("y", 0), read ("width", 128), read ("height", 50) };
    }

    auto child = ValueTreeConversion::varToComponentTree (childData);

    if (! child.isValid())
        return juce::var::undefined();

    // These overwrite whatever the conversion stored for the four properties. The edits up to the
    // append take no undo manager because the child is not part of the data yet: the append is the
    // single step to undo, and listeners first see the child complete.
    child.setProperty ("x", bounds.getX(), nullptr);
    child.setProperty ("y", bounds.getY(), nullptr);
    child.setProperty ("width", bounds.getWidth(), nullptr);
    child.setProperty ("height", bounds.getHeight(), nullptr);
    dyncomp::Data::convertTree (child);
    child.setProperty (parentComponentProperty, node.getProperty (idProperty), nullptr);

    node.appendChild (child, undoManager);
    // A ValueTree is a handle to shared data, so child now stands for the node inside the tree and
    // the new reference is valid.
    return c->getOrCreateChildReference (child);
}

// Works in two steps. The values of the whole subtree go at once, but the node is detached in a
// later asynchronous call. Until that has run, isValid still returns true and the parent still
// counts this child.
void Reference::removeFromParent()
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid())
        return;

    // The removed child's own setting decides, as for every other edit of it.
    juce::UndoManager* um = nullptr;

    if ((bool) node.getProperty (useUndoManagerProperty, false))
        if (auto* mc = getMainControllerOf (*this))
            um = mc->getControlUndoManager();

    // Dropped before the values are removed, so that their removal cannot call the script.
    controlCallback.reset();

    // A copy of the handle, not of the values: removing a property here removes it from the data.
    auto values = data->getValueTree();

    forEachDynamicNode (node, [&values, um] (const juce::ValueTree& n)
    {
        const auto id = n.getProperty (idProperty).toString();

        if (id.isNotEmpty())
            values.removeProperty (juce::Identifier (id), um);
    });

    SafeAsyncCall::callAsync (this, [um] (Reference& r)
    {
        // The parent is looked up when the call runs, not when it is queued. If something else has
        // detached the node by then, nothing is left to do.
        auto p = r.node.getParent();

        if (p.isValid())
            p.removeChild (r.node, um);
    });
}

void Reference::removeAllChildren()
{
    if (! isValid())
        return;

    // The children go in a later call, so getNumChildComponents still counts them directly after
    // this returns.
    SafeAsyncCall::callAsync (this, [] (Reference& r)
    {
        r.node.removeAllChildren (r.undoManager);
    });
}

int Reference::getNumChildComponents() const
{
    const TreeAccess access (getMainControllerOf (*this));
    return node.getNumChildren();
}

// Looks at direct children only. A grandchild, an unknown id or a value that is neither a string
// nor a reference gives -1.
int Reference::getChildComponentIndex (const juce::var& childIdOrComponent) const
{
    const TreeAccess access (getMainControllerOf (*this));

    if (childIdOrComponent.isString())
    {
        const auto id = childIdOrComponent.toString();

        for (int i = 0; i < node.getNumChildren(); ++i)
            if (node.getChild (i).getProperty (idProperty).toString() == id)
                return i;

        return -1;
    }

    if (auto* other = dynamic_cast<Reference*> (childIdOrComponent.getObject()))
        return node.indexOf (other->node);

    return -1;
}

bool Reference::isEqual (const juce::var& other) const
{
    const TreeAccess access (getMainControllerOf (*this));

    // A string is compared with this node's id. Another reference is equal only if it stands for
    // the same node; a node with the same properties is not enough.
    if (other.isString())
        return getId() == other.toString();

    if (auto* r = dynamic_cast<Reference*> (other.getObject()))
        return r->node == node;

    return false;
}

//==============================================================================
void Reference::setValue (const juce::var& newValue)
{
    // The write makes an identifier (JUCE's string pool locks), allocates and calls the tree's
    // listeners: from a MIDI callback the value waits for the message thread, which writes it.
    if (ScriptingObjects::ProcessorHandle::isOnAudioThread (getScriptProcessor()))
    {
        if (audioThreadValues != nullptr)
            audioThreadValues->push (newValue);

        return;
    }

    // a value from a MIDI callback that still waits is older than this one
    if (audioThreadValues != nullptr)
        audioThreadValues->supersedePending();

    writeValue (newValue);
}

// The common end of setValue and of the queue for values from the audio thread. A node without an
// id has no place in the value tree, so its value is dropped.
void Reference::writeValue (const juce::var& newValue)
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid())
        return;

    const auto id = getId();

    // Leaving out this reference's own value listener means that a script setting a value does not
    // run its own control callback; changed() does that. The value tree's other listeners still
    // hear of the change.
    if (id.isNotEmpty())
        data->getValueTree().setPropertyExcludingListener (&valueListener, juce::Identifier (id), newValue, nullptr);
}

void Reference::setValueWithUndo (const juce::var& newValue)
{
    // The undo manager is the message thread's and its steps allocate: from a MIDI callback
    // the value waits as setValue's does and is written without an undo step.
    if (ScriptingObjects::ProcessorHandle::isOnAudioThread (getScriptProcessor()))
    {
        setValue (newValue);
        return;
    }

    if (audioThreadValues != nullptr)
        audioThreadValues->supersedePending();

    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid())
        return;

    const auto id = getId();
    auto* mc = getMainControllerOf (*this);

    // As in writeValue, but with the control undo manager, whatever the node's "useUndoManager"
    // says. Without a main controller the value is written with no undo step.
    if (id.isNotEmpty())
        data->getValueTree().setPropertyExcludingListener (&valueListener, juce::Identifier (id), newValue,
                                                           mc != nullptr ? mc->getControlUndoManager() : nullptr);
}

juce::var Reference::getValue() const
{
    const TreeAccess access (getMainControllerOf (*this));

    const auto id = getId();

    // The pointer tells a value that is stored from one that is missing. With a default of 0.5 and
    // nothing stored this returns 0.5, but after setValue (0) it returns 0.
    if (data != nullptr && id.isNotEmpty())
        if (auto* v = data->getValueTree().getPropertyPointer (juce::Identifier (id)))
            return *v;

    return node.getProperty (defaultValueProperty);
}

void Reference::changed()
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid())
        return;

    // Runs the callback directly, on the calling thread. If the refresh sent below comes back to
    // this reference through handleRefresh, onValueChange finds the value equal to lastValue and
    // does not call the script twice.
    if (controlCallback != nullptr)
        onValueChange (getValue());

    data->sendRefresh (node, RefreshType::changed, false);
}

void Reference::setControlCallback (const juce::var& f)
{
    const TreeAccess access (getMainControllerOf (*this));

    if (! isValid() || ! isCallableFunction (f))
        return;

    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, getEngine(), f, 1);
    holder->refreshFunction();
    holder->setHighPriority();
    controlCallback = std::move (holder);

    const auto id = getId();

    // Without an id there is no value to listen to, but the callback stays set: changed() can
    // still run it with the node's default value.
    if (id.isEmpty())
        return;

    juce::WeakReference<Reference> weakThis (this);

    // Listens to the id that the node has now. Calling this again replaces both the callback and
    // the listened-to id. The weak reference keeps the listener from extending the life of the
    // reference that owns it.
    valueListener.setCallback (data->getValueTree(), { juce::Identifier (id) }, valuetree::AsyncMode::Synchronously,
                               [weakThis] (const juce::Identifier&, const juce::var& v)
    {
        if (auto* r = weakThis.get())
            r->onValueChange (v);
    });
}

void Reference::onValueChange (const juce::var& newValue)
{
    // Void means there is neither a stored value nor a default, so there is nothing to report.
    if (! isValid() || newValue.isVoid())
        return;

    // Both tests are needed because juce::var compares across types: an integer 1 equals a double
    // 1.0. After 1.0, a second 1.0 is dropped, but an integer 1 still reaches the script.
    if (newValue == lastValue && lastValue.hasSameTypeAs (newValue))
        return;

    // Stored before the call, so that a callback which calls changed() with the same value does
    // not start itself again. It is also stored when no callback is set.
    lastValue = newValue;

    // The callback runs with the reference as 'this'. Only the call's own copy holds it: the
    // stored holder holding the reference that holds it would keep both alive for good.
    if (controlCallback != nullptr && controlCallback->isCallable())
    {
        WeakCallbackHolder callWithThis (*controlCallback);
        callWithThis.setThisObjectRefCounted (juce::var (this));
        callWithThis.callWithOneArgument (newValue);
    }
}

void Reference::setChildCallback (const juce::var& f)
{
    const TreeAccess access (getMainControllerOf (*this));

    // Anything that is not a function is ignored and the earlier callback stays in place; passing
    // undefined does not clear it.
    if (! isValid() || ! isCallableFunction (f))
        return;

    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, getEngine(), f, 2);
    holder->refreshFunction();
    childCallback = std::move (holder);

    juce::WeakReference<Reference> weakThis (this);

    childListener.setCallback (node, valuetree::AsyncMode::Synchronously, [weakThis] (juce::ValueTree& child, bool wasAdded)
    {
        if (auto* r = weakThis.get())
            r->onChildChange (child, wasAdded);
    });
}

void Reference::onChildChange (const juce::ValueTree& child, bool wasAdded)
{
    // As the control callback: 'this' is the reference, held by the call's own copy only.
    if (isValid() && childCallback != nullptr && childCallback->isCallable())
    {
        WeakCallbackHolder callWithThis (*childCallback);
        callWithThis.setThisObjectRefCounted (juce::var (this));
        // The script function gets the child's id, not a reference to it, and true for an added
        // child or false for a removed one.
        const juce::var arguments[] = { child.getProperty (idProperty), wasAdded };
        callWithThis.callWithArgumentArray (arguments, 2);
    }
}

void Reference::sendRefreshMessage (RefreshType type, bool recursive)
{
    if (data != nullptr)
        data->sendRefresh (node, type, recursive);
}

void Reference::onRefresh (const juce::ValueTree& tree, RefreshType type, bool)
{
    // Lets through two cases: a repaint when a paint routine is set, and "changed". All other
    // types are meant for other listeners. The flag is atomic because this can run on a different
    // thread from the one that sets the routine.
    if (type == RefreshType::repaint ? ! hasPaintRoutine.load() : type != RefreshType::changed)
        return;

    // The broadcaster holds its listener lock while it delivers, and the script thread takes
    // that lock under the script lock to register a new reference: a script job, which may
    // wait for the script lock, starts only after the delivery.
    SafeAsyncCall::callAsync (this, [tree, type] (Reference& r) { r.handleRefresh (tree, type); });
}

void Reference::handleRefresh (const juce::ValueTree& tree, RefreshType type)
{
    // By the time this runs, the node may have been removed. This check may also take the listener
    // off the broadcaster, which here happens outside the delivery.
    if (! isValid())
        return;

    // A repaint of any node repaints every routine: a panel may draw what its children show.
    if (type == RefreshType::repaint)
        triggerPaintJob();
    else if (type == RefreshType::changed && tree == node)
        onValueChange (getValue());
}

//==============================================================================
void Reference::setPaintRoutine (const juce::var& f)
{
    // As with the callbacks, a value that is not a function leaves the current routine in place.
    if (! isValid() || ! isCallableFunction (f))
        return;

    {
        // The message thread reads the data's graphics objects when it builds a panel.
        const TreeAccess access (getMainControllerOf (*this));

        auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, getEngine(), f, 1);
        holder->refreshFunction();
        paintRoutine = std::move (holder);
        graphics = data->getGraphicsObject (node, this);
        // Set last, once the routine and the graphics object are both in place, because a refresh
        // that sees the flag queues a job that needs both.
        hasPaintRoutine = true;
    }

    // Draws once straight away, so that the component has content before the first repaint
    // message. The tree access has already ended here.
    triggerPaintJob();
}

void Reference::triggerPaintJob()
{
    if (! hasPaintRoutine.load())
        return;

    auto* owner = getScriptProcessor();

    if (owner == nullptr)
        return;

    // The job holds the reference, so that it can run after the script let go of it.
    Ptr self (this);
    owner->addCallbackJob ([self] { return self->runPaintRoutine(); }, false);
}

juce::Result Reference::runPaintRoutine()
{
    // Runs on the script thread, which alone sets and clears the routine.
    if (paintRoutine == nullptr || graphics == nullptr || ! paintRoutine->isCallable())
        return juce::Result::ok();

    // The routine's 'this' is a local, so the reference is held by it only for the length of the
    // call and does not end up holding itself.
    const juce::var thisObject (this);
    const juce::var argument (graphics.get());

    // A failing routine keeps what it drew until the failure.
    paintRoutine->callSyncWithArgumentList (juce::var::NativeFunctionArgs (thisObject, &argument, 1));
    // Runs after a failed call too, which is how the part drawn before the failure gets through.
    graphics->getDrawHandler().flush();
    return juce::Result::ok();
}

//==============================================================================
juce::String Reference::toBase64 (bool includeValue) const
{
    const TreeAccess access (getMainControllerOf (*this));

    // The packed tree has the node's id as its type, a copy of the node as its first child and, if
    // asked for, a "Values" child with one property for each id in the subtree. Node "A" with a
    // child "B" gives a "Values" with A and B.
    const auto id = getId();
    juce::ValueTree saved (id.isNotEmpty() ? juce::Identifier (id) : juce::Identifier ("Component"));
    // A copy, because a ValueTree can have only one parent and the node has to stay in the data.
    saved.appendChild (node.createCopy(), nullptr);

    if (includeValue && data != nullptr)
    {
        juce::ValueTree values (valuesType);
        const auto& current = data->getValueTree();

        forEachDynamicNode (node, [&values, &current] (const juce::ValueTree& n)
        {
            const auto nodeId = n.getProperty (idProperty).toString();

            if (nodeId.isNotEmpty())
                values.setProperty (juce::Identifier (nodeId), current.getProperty (juce::Identifier (nodeId)), nullptr);
        });

        saved.appendChild (values, nullptr);
    }

    juce::MemoryBlock compressed;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);

    // A failure gives an empty string.
    if (! compressor.compress (saved, compressed).wasOk())
        return {};

    return compressed.toBase64Encoding();
}

// The reverse of toBase64, with no effect on the node. It needs a child of type "Component" and
// returns false without one. The "Values" tree may come back invalid, as it does for a string made
// without values, so the caller tests it separately. The saved id is not compared with this
// node's.
bool Reference::decodeState (const juce::String& b64, juce::ValueTree& component, juce::ValueTree& storedValues)
{
    juce::MemoryBlock mb;

    if (! Base64Helpers::decodeMemoryBlock (b64, mb) || mb.isEmpty())
        return false;

    juce::ValueTree restored;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);

    if (! compressor.expand (mb, restored).wasOk() || ! restored.isValid())
        return false;

    component = restored.getChildWithName ("Component");
    storedValues = restored.getChildWithName (valuesType);
    return component.isValid();
}

void Reference::fromBase64 (const juce::String& b64)
{
    juce::ValueTree component, storedValues;

    // Nothing decoded: the node and the values stay as they are.
    if (! decodeState (b64, component, storedValues))
        return;

    // The string is decoded at once, and only the edits wait for the later call. The lambda holds
    // the decoded trees by handle, which keeps them alive until then.
    SafeAsyncCall::callAsync (this, [component, storedValues] (Reference& r)
    {
        r.node.removeAllChildren (r.undoManager);
        r.node.removeAllProperties (r.undoManager);
        // Copies the saved children rather than moving them. The saved "id" comes along with the
        // other properties, so the node may have another id afterwards.
        r.node.copyPropertiesAndChildrenFrom (component, r.undoManager);

        if (storedValues.isValid() && r.data != nullptr)
        {
            auto values = r.data->getValueTree();

            // Counts down because removing a property moves the later ones forward: with three
            // properties, removing index 1 puts the old index 2 in its place, and an upward loop
            // would skip it.
            for (int i = values.getNumProperties(); --i >= 0;)
            {
                const auto name = values.getPropertyName (i);

                if (! storedValues.hasProperty (name))
                    values.removeProperty (name, r.undoManager);
            }

            for (int i = 0; i < storedValues.getNumProperties(); ++i)
            {
                const auto name = storedValues.getPropertyName (i);
                values.setProperty (name, storedValues.getProperty (name), r.undoManager);
            }
        }
    });
}

//==============================================================================
void Reference::addStateToUserPreset (bool shouldAdd)
{
    auto* mc = getMainControllerOf (*this);

    if (mc == nullptr)
        return;

    if (shouldAdd)
        mc->getUserPresetHandler().addStateManager (this);
    else
        mc->getUserPresetHandler().removeStateManager (this);
}

// Worked out from the node's id at each call, so it follows when the id changes. It is the same
// name that toBase64 gives its outer tree.
juce::Identifier Reference::getStateId() const
{
    const auto id = getId();
    return id.isNotEmpty() ? juce::Identifier (id) : juce::Identifier ("Component");
}

void Reference::resetState()
{
    if (isValid())
        removeAllChildren();

    const auto defaultValue = node.getProperty (defaultValueProperty);

    // Without a default value, the current value stays as it is.
    if (! defaultValue.isVoid() && ! defaultValue.isUndefined())
    {
        setValue (defaultValue);
        // setValue leaves out this reference's own listener, so this call is what lets the control
        // callback hear of the reset.
        changed();
    }
}

// The result is a tree named after the node's id with one "state" property, the Base64 string
// including values. restoreState reads the same property, so the two names must stay the same.
juce::ValueTree Reference::exportState() const
{
    juce::ValueTree v (getStateId());
    v.setProperty ("state", toBase64 (true), nullptr);
    return v;
}

void Reference::restoreState (const juce::ValueTree& previouslyExportedState)
{
    // A state that cannot be decoded changes nothing. One that can is applied in a later call, so
    // the node still shows the old state when this returns.
    fromBase64 (previouslyExportedState.getProperty ("state").toString());
}

} // namespace ScriptingApi
} // namespace orvo
