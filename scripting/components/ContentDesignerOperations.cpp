/*
 * Edits the value tree that describes a script's interface components, and produces script text
 * and source locations for them. The calls that take a content, a component or a selection hold
 * the script lock while they change the tree, and release it before they tell listeners about the
 * selection. Positions are stored relative to the parent, so reparenting goes through absolute
 * coordinates and back. Adding, removing, renaming, duplicating and replacing can be recorded by
 * an undo manager, whereas the reparenting calls pass none. Duplicating finishes in a later
 * message, because the new components do not exist yet when the tree edit returns.
 */
#include "scripting/components/ContentDesignerOperations.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/DebugInformationBase.h"

#include <optional>

namespace orvo
{

namespace
{
    using Content = ScriptingApi::Content;
    using ScriptComponent = Content::ScriptComponent;

    namespace DesignerIds
    {
        const juce::Identifier type ("type");
        const juce::Identifier id ("id");
        const juce::Identifier x ("x");
        const juce::Identifier y ("y");
        const juce::Identifier width ("width");
        const juce::Identifier height ("height");
        const juce::Identifier visible ("visible");
        const juce::Identifier parentComponent ("parentComponent");
        // This one and the next are compared with the type of a tree node; the names above are
        // properties stored on a node.
        const juce::Identifier component ("Component");
        const juce::Identifier contentProperties ("ContentProperties");
    }

    // Width and height given to a component added by addNewComponentTree.
    constexpr int newComponentSize = 100;

    const char* const childAsParentError = "Can't set a child as a parent of its parent";

    // Null when the content has no owner, so callers must be ready to pass a null controller on.
    MainController* getControllerOfContent (const Content& c)
    {
        auto* owner = c.getContentOwner();
        return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    }

    /** The script thread builds components from the tree it edits: edits hold its lock. */
    struct ScopedTreeLock
    {
        explicit ScopedTreeLock (const Content& c) : lock (getControllerOfContent (c), LockHelpers::ScriptLock) {}
        explicit ScopedTreeLock (MainController* mc) : lock (mc, LockHelpers::ScriptLock) {}

        LockHelpers::ScopedTypeLock lock;
    };

    // Null when there is no broadcaster. A value tree edit that gets a null undo manager still
    // happens, but it can't be undone.
    juce::UndoManager* getUndoManagerOf (const Content& c)
    {
        auto* b = ContentDesignerOperations::getBroadcaster (c);
        return b != nullptr ? &b->getUndoManager() : nullptr;
    }

    // True for the same node as well as for a descendant at any depth, so a node also counts as
    // lying inside itself.
    bool liesInside (const juce::ValueTree& inner, const juce::ValueTree& outer)
    {
        return inner == outer || inner.isAChildOf (outer);
    }

    // The node's own position plus the offsets of the components around it, which makes it
    // relative to the root. A node at (10, 10) in a parent at (100, 50) gives (110, 60).
    juce::Point<int> getAbsolutePosition (const juce::ValueTree& tree)
    {
        auto p = ContentDesignerOperations::getLocalPosition (tree);
        ContentDesignerOperations::addParentOffsets (tree, p);
        return p;
    }

    // Call this after the tree lock has been released, as both setParentComponent overloads do, so
    // that listeners don't run under it.
    void clearSelectionAndTell (const Content& c)
    {
        if (auto* b = ContentDesignerOperations::getBroadcaster (c))
        {
            b->clearSelection (juce::dontSendNotification);
            b->sendSelectionChangeMessage();
        }
    }

    /** Step 2 of a reparenting for one child tree; false when the parent lies inside it. */
    bool moveBelowParent (juce::ValueTree parent, juce::ValueTree child)
    {
        // Without this test a component could become its own ancestor, and its branch would be cut
        // off from the root.
        if (liesInside (parent, child))
            return false;

        // A child that is already in place keeps its position and its order among its siblings
        // instead of moving to the end.
        if (child.getParent() == parent)
            return true;

        // Both absolute positions have to be read while the child still hangs below its old
        // parent, because they are summed up along the parent chain. After the removal the old
        // offsets would be missing and the child would jump on the screen.
        ContentDesignerOperations::setLocalPosition (child, getAbsolutePosition (child), getAbsolutePosition (parent));
        // A value tree node can have only one parent, so it leaves the old one before it is
        // appended to the new one.
        child.getParent().removeChild (child, nullptr);
        parent.appendChild (child, nullptr);
        return true;
    }

    /** Moves the child to the end of the root, keeping its place on the screen. */
    void moveToRoot (juce::ValueTree root, juce::ValueTree child)
    {
        // Taken before the removal, while the old parents can still be added up. Directly below
        // the root, absolute and local position are the same, so a child already there keeps its
        // values and its order.
        const auto absolute = getAbsolutePosition (child);
        child.setProperty (DesignerIds::x, absolute.x, nullptr);
        child.setProperty (DesignerIds::y, absolute.y, nullptr);

        if (child.getParent() != root)
        {
            child.getParent().removeChild (child, nullptr);
            root.appendChild (child, nullptr);
        }
    }

    bool isIdUsed (const juce::ValueTree& tree, const juce::String& id)
    {
        return Content::findComponentTree (tree, id).isValid();
    }

    /** Looks for the entry of the owner's debug list whose object is the component and hands
        it (or none) to the function.

        The search walks into the arrays and objects the script holds, which the script thread
        changes under the script lock, and a recompile rebuilds the list under it: the search
        holds it as the designer's edits do. The function runs under it as well, so that the
        entry, which may keep the last reference to a script value, goes while it is held.
    */
    template <typename Function>
    auto withDebugEntry (const ScriptComponent* sc, Function&& f)
    {
        auto* owner = sc != nullptr ? sc->getContentOwner() : nullptr;
        const ScopedTreeLock sl (owner != nullptr ? owner->getMainControllerForScripts() : nullptr);
        auto* engine = owner != nullptr ? owner->getContentScriptEngine() : nullptr;

        // The entry is a temporary that ends with this expression, whereas the lock is a local
        // released afterwards. Without an owner or an engine the function still runs, with a null
        // entry.
        return f (engine != nullptr ? DebugHelpers::getDebugInformation (*engine, sc) : DebugInformationBase::Ptr());
    }
}

//==============================================================================
ScriptComponentEditBroadcaster* ContentDesignerOperations::getBroadcaster (const Content& c)
{
    return ScriptComponentEditBroadcaster::getFor (getControllerOfContent (c));
}

// Appends a component of the given type and id at (0, 0) of the parent. The id is used as it is,
// without a check for duplicates; makeUniqueId can supply a free one.
void ContentDesignerOperations::addNewComponentTree (Content& c, juce::ValueTree parent, const juce::var& type, const juce::var& id)
{
    juce::ValueTree child (DesignerIds::component);
    // The node is still detached here, so its properties are set without an undo manager. Only the
    // append below is recorded, and one undo step takes the finished component away again.
    child.setProperty (DesignerIds::type, type, nullptr);
    child.setProperty (DesignerIds::id, id, nullptr);
    child.setProperty (DesignerIds::x, 0, nullptr);
    child.setProperty (DesignerIds::y, 0, nullptr);
    child.setProperty (DesignerIds::width, newComponentSize, nullptr);
    child.setProperty (DesignerIds::height, newComponentSize, nullptr);

    const ScopedTreeLock sl (c);
    parent.appendChild (child, getUndoManagerOf (c));
}

void ContentDesignerOperations::removeComponentTree (Content& c, const juce::var& id)
{
    const ScopedTreeLock sl (c);
    auto tree = c.getComponentTree (juce::Identifier (id.toString()));
    auto parent = tree.getParent();

    // A tree without a parent has nothing to be removed from, so the call then changes nothing.
    if (parent.isValid())
        parent.removeChild (tree, getUndoManagerOf (c));
}

// Removes the trees of all selected components and then empties the selection. A null broadcaster
// makes it do nothing, since both the selection and the undo manager come from there.
void ContentDesignerOperations::deleteSelection (Content& c, ScriptComponentEditBroadcaster* b)
{
    if (b == nullptr)
        return;

    {
        const ScopedTreeLock sl (c);
        // Declared after the lock and therefore destroyed before it, so the delayer ends while the
        // lock is still held. It spans the whole loop, not a single removal.
        ValueTreeUpdateWatcher::ScopedDelayer delayer (c.getUpdateWatcher());

        for (auto* sc : b->getSelection())
        {
            auto tree = sc->getPropertyValueTree();
            // When a parent and its child are both selected and the parent goes first, the child
            // still hangs below the detached parent. It is then taken out of that one as a further
            // undoable step.
            auto parent = tree.getParent();

            if (parent.isValid())
                parent.removeChild (tree, &b->getUndoManager());
        }
    }

    // The clearing itself stays silent and the explicit message follows, both after the block
    // above has released the lock.
    b->clearSelection (juce::dontSendNotification);
    b->sendSelectionChangeMessage();
}

// Returns false only when the new id is taken, which includes a component's own present id. An
// unknown old id changes nothing and still returns true.
bool ContentDesignerOperations::renameComponent (Content& c, const juce::var& oldId, const juce::var& newId)
{
    const auto root = c.getContentProperties();

    // Tested before the lock is taken, because the message window waits for the user and must not
    // do so while the script thread is shut out.
    if (isIdUsed (root, newId.toString()))
    {
        MessageWithIcon::showMessageWindow ("Existing ID", "The ID " + newId.toString() + " already exists. Pick another one.", 0);
        return false;
    }

    const ScopedTreeLock sl (c);
    auto tree = Content::findComponentTree (root, oldId);

    if (tree.isValid())
    {
        auto* um = getUndoManagerOf (c);
        tree.setProperty (DesignerIds::id, newId, um);

        // Direct children store the id of their parent, so they have to follow the new name.
        // Deeper descendants refer to parents whose ids stay the same, so one level is enough.
        for (auto child : tree)
            child.setProperty (DesignerIds::parentComponent, newId, um);
    }

    return true;
}

// Counts up from the trailing number of the wanted id until an id is free. With Knob3 and Knob4
// taken, Knob3 gives Knob5. An id without a number always gets one, so Knob gives Knob1 even if
// Knob is free. It takes no lock itself; duplicateSelection calls it with the script lock held.
juce::Identifier ContentDesignerOperations::makeUniqueId (const Content& c, const juce::String& wantedId)
{
    const auto root = c.getContentProperties();
    const auto hasTrailingNumber = wantedId.isNotEmpty() && juce::CharacterFunctions::isDigit (wantedId.getLastCharacter());
    const auto n = hasTrailingNumber ? wantedId.getTrailingIntValue() : 0;
    // Cuts off only the digits of the parsed number, so leading zeros stay in the stem: Knob007
    // splits into Knob00 and 7, and the next candidate after it is Knob008.
    const auto stem = hasTrailingNumber ? wantedId.upToLastOccurrenceOf (juce::String (n), false, false) : wantedId;

    // Numbering starts at 1 at the lowest, so a wanted id of Knob0 first tries Knob1.
    for (auto k = juce::jmax (1, n);; ++k)
    {
        const auto candidate = stem + juce::String (k);

        if (! isIdUsed (root, candidate))
            return juce::Identifier (candidate);
    }
}

// Works in two stages: the tree copies are made, renumbered and linked under the lock, then a
// posted message looks up the components built from them and selects them.
void ContentDesignerOperations::duplicateSelection (Content& c, const juce::ReferenceCountedArray<ScriptComponent>& selection,
                                                    int deltaX, int deltaY, juce::UndoManager* um)
{
    juce::Array<juce::var> values;

    for (auto* sc : selection)
        values.add (sc->getValue());

    juce::StringArray newIds;

    {
        const ScopedTreeLock sl (c);
        ValueTreeUpdateWatcher::ScopedDelayer delayer (c.getUpdateWatcher());

        for (auto* sc : selection)
        {
            auto original = sc->getPropertyValueTree();
            auto parent = original.getParent();

            // A component whose tree hangs below no parent has no place for a copy and is skipped.
            if (! parent.isValid())
                continue;

            auto copy = original.createCopy();
            // The offset is applied before the append, so undoing the append takes it away too. An
            // original at x 40 with a delta of 10 puts its copy at 50, relative to the same
            // parent.
            copy.setProperty (DesignerIds::x, (int) sc->getScriptObjectProperty (DesignerIds::x) + deltaX, nullptr);
            copy.setProperty (DesignerIds::y, (int) sc->getScriptObjectProperty (DesignerIds::y) + deltaY, nullptr);
            // Has to come before the renumbering: makeUniqueId searches the tree below the root,
            // so each new id must already be in there to keep the next one from picking it again.
            parent.appendChild (copy, um);

            // The copy first, then its descendants depth first.
            std::function<void (juce::ValueTree)> renumber = [&] (juce::ValueTree t)
            {
                const auto newId = makeUniqueId (c, t[DesignerIds::id].toString()).toString();
                t.setProperty (DesignerIds::id, newId, um);
                newIds.add (newId);

                for (auto child : t)
                    renumber (child);
            };

            // The copy still carries the id of its original, so that id is found as used and a
            // higher number is chosen: a copy of Knob1 becomes Knob2 if that is free.
            renumber (copy);

            std::function<void (juce::ValueTree)> nameParents = [&] (juce::ValueTree t)
            {
                for (auto child : t)
                {
                    if (t.hasProperty (DesignerIds::id))
                        child.setProperty (DesignerIds::parentComponent, t[DesignerIds::id], um);

                    nameParents (child);
                }
            };

            // A second pass over the descendants, which still name the old parents. The copy
            // itself shares its original's parent, so its own parent entry remains right.
            nameParents (copy);
        }
    }

    auto* b = getBroadcaster (c);

    // Silent, because the posted message below sets the new selection and sends the notification.
    if (b != nullptr)
        b->clearSelection (juce::dontSendNotification);

    // The copies exist as components only once the tree has been rebuilt into them.
    juce::WeakReference<Content> content (&c);

    // Runs later on the message thread, when the content may be gone, hence the weak reference.
    // The ids and values are captured as copies because the locals have ended by then.
    juce::MessageManager::callAsync ([content, newIds, values]
    {
        auto* ct = content.get();

        if (ct == nullptr)
            return;

        ScriptComponentEditBroadcaster::ComponentList found;

        for (int i = 0; i < newIds.size(); ++i)
        {
            // An id for which no component exists at this point is left out of the new selection.
            if (auto* sc = ct->getComponentById (juce::Identifier (newIds[i])))
            {
                sc->setValue (values[i]);
                found.add (sc);
            }
        }

        if (auto* broadcaster = getBroadcaster (*ct))
            broadcaster->setSelection (found, juce::sendNotification);
    });
}

// Swaps the whole subtree of a component for one built from the object. Nothing is merged:
// properties and children missing from the object are gone afterwards.
void ContentDesignerOperations::setComponentTreeFromJson (Content& c, const juce::var& id, const juce::var& object, juce::UndoManager* um)
{
    const ScopedTreeLock sl (c);
    auto tree = Content::findComponentTree (c.getContentProperties(), id);
    auto parent = tree.getParent();
    auto replacement = ScriptValueConversion::objectToValueTree (object);

    // Tested before anything is removed, so an unknown id or an object that gives no valid tree
    // leaves the present one untouched.
    if (! parent.isValid() || ! replacement.isValid())
        return;

    // Must be read before the removal, after which the tree has no index any more. Putting the
    // replacement at the same index keeps the order among the siblings.
    const auto index = parent.indexOf (tree);
    parent.removeChild (tree, um);
    parent.addChild (replacement, index, um);
}

// Moves components below the new parent, or to the root when the parent is null, and keeps their
// places on the screen. Array entries that aren't script components are skipped.
juce::Result ContentDesignerOperations::setParentComponent (ScriptComponent* newParent, const juce::var& children)
{
    auto* list = children.getArray();

    if (list == nullptr)
        return juce::Result::fail ("Invalid var");

    Content* content = nullptr;

    if (newParent != nullptr)
    {
        content = newParent->getParentContent();
        const ScopedTreeLock sl (content != nullptr ? getControllerOfContent (*content) : nullptr);
        auto p = newParent->getPropertyValueTree();

        for (const auto& element : *list)
            if (auto* sc = dynamic_cast<ScriptComponent*> (element.getObject()))
                if (! moveBelowParent (p, sc->getPropertyValueTree()))
                    return juce::Result::fail (childAsParentError);
    }
    else
    {
        if (list->isEmpty())
            return juce::Result::fail ("Nothing done");

        // There is no parent to ask for the content, so the first entry supplies it for the whole
        // list. If that entry is not a component, nothing is moved and the call fails below.
        if (auto* first = dynamic_cast<ScriptComponent*> (list->getFirst().getObject()))
            content = first->getParentContent();

        if (content != nullptr)
        {
            const ScopedTreeLock sl (*content);
            auto root = content->getContentProperties();

            for (const auto& element : *list)
                if (auto* sc = dynamic_cast<ScriptComponent*> (element.getObject()))
                    moveToRoot (root, sc->getPropertyValueTree());
        }
    }

    if (content == nullptr)
        return juce::Result::fail ("Nothing done");

    // The scoped lock of either branch has ended by now.
    clearSelectionAndTell (*content);
    return juce::Result::ok();
}

// The same move, with ids in place of component pointers. Ids that aren't found are skipped
// without an error, and the result is a failure only when the parent lies inside one of the
// children.
juce::Result ContentDesignerOperations::setParentComponent (Content& c, const juce::var& parentId, const juce::var& childIds)
{
    {
        const ScopedTreeLock sl (c);
        auto root = c.getContentProperties();
        auto parent = Content::findComponentTree (root, parentId);
        auto* ids = childIds.getArray();

        if (parent.isValid() && ids != nullptr)
        {
            for (const auto& id : *ids)
            {
                auto child = Content::findComponentTree (root, id);

                if (child.isValid() && ! moveBelowParent (parent, child))
                    return juce::Result::fail (childAsParentError);
            }
        }
        else if (! parent.isValid() && parentId.toString() == "root" && ids != nullptr)
        {
            // Reached only if no component has the id root, since a component found under that
            // name is taken as the parent first.
            for (const auto& id : *ids)
                if (auto child = Content::findComponentTree (root, id); child.isValid())
                    moveToRoot (root, child);
        }
    }

    clearSelectionAndTell (c);
    return juce::Result::ok();
}

// Unlike setParentComponent, this keeps x and y as they are, so the child shifts on the screen: at
// x 10, moved from a parent at 100 to one at 300, it goes from 110 to 310. It takes no lock and
// records no undo step.
juce::Result ContentDesignerOperations::moveTreeToParent (juce::ValueTree parent, juce::ValueTree child)
{
    if (liesInside (parent, child))
        return juce::Result::fail ("Can't set child as parent of child");

    if (child.getParent() != parent)
    {
        child.getParent().removeChild (child, nullptr);
        parent.appendChild (child, nullptr);
    }

    return juce::Result::ok();
}

// Does nothing for a tree without a parent, since removing from an invalid value tree has no
// effect. The removal is not undoable.
void ContentDesignerOperations::removeTreeFromParent (juce::ValueTree tree)
{
    tree.getParent().removeChild (tree, nullptr);
}

// A component shows only if it and all components around it are visible. A missing property counts
// as visible, and the climb ends at the first parent that isn't a component, such as the root.
bool ContentDesignerOperations::isVisibleInTree (const juce::ValueTree& tree)
{
    if (! (bool) tree.getProperty (DesignerIds::visible, true))
        return false;

    const auto parent = tree.getParent();
    return parent.hasType (DesignerIds::component) ? isVisibleInTree (parent) : true;
}

// Visits the node before its children, depth first. The first false from the function ends the
// whole walk, not just the current branch, and is passed up to the caller.
bool ContentDesignerOperations::callRecursive (const juce::ValueTree& tree, const std::function<bool (juce::ValueTree&)>& f)
{
    // The function wants a non-const reference, so it gets a second handle to the same node.
    // Property changes made through it reach the real tree.
    auto t = tree;

    if (! f (t))
        return false;

    for (const auto& child : tree)
        if (! callRecursive (child, f))
            return false;

    return true;
}

//==============================================================================
juce::Point<int> ContentDesignerOperations::getLocalPosition (const juce::ValueTree& tree)
{
    // The root has no position of its own and counts as the origin, so children moved there get
    // their absolute coordinates.
    if (tree.hasType (DesignerIds::contentProperties))
        return {};

    // A missing property reads as 0.
    return { (int) tree[DesignerIds::x], (int) tree[DesignerIds::y] };
}

// Adds the positions of the components around the tree to the point, but not the tree's own. In a
// parent at (5, 5) inside one at (100, 50), the point (10, 10) becomes (115, 65). Returns false,
// with the point unchanged, when no component lies between the tree and the root.
bool ContentDesignerOperations::addParentOffsets (const juce::ValueTree& tree, juce::Point<int>& point)
{
    bool hasParent = false;

    for (auto p = tree.getParent(); p.isValid() && ! p.hasType (DesignerIds::contentProperties); p = p.getParent())
    {
        point += { (int) p[DesignerIds::x], (int) p[DesignerIds::y] };
        hasParent = true;
    }

    return hasParent;
}

// Stores an absolute point as an offset from the parent: (130, 70) below a parent at (100, 50) is
// written as (30, 20).
void ContentDesignerOperations::setLocalPosition (juce::ValueTree tree, juce::Point<int> absolutePoint, juce::Point<int> parentAbsolutePoint)
{
    const auto local = absolutePoint - parentAbsolutePoint;
    tree.setProperty (DesignerIds::x, local.x, nullptr);
    tree.setProperty (DesignerIds::y, local.y, nullptr);
}

//==============================================================================
juce::String ContentDesignerOperations::createVariableDeclarations (const juce::ReferenceCountedArray<ScriptComponent>& selection)
{
    juce::String arrayName;

    // The name is asked for only when there is more than one component. An empty answer selects
    // the form with one statement per component.
    if (selection.size() > 1)
        arrayName = MessageWithIcon::getCustomName ("Array", "Enter the name for the array variable or nothing for a list of single statements");

    juce::String text;
    const juce::String nl ("\n");
    const juce::String quote ("\"");

    if (selection.size() > 1 && arrayName.isNotEmpty())
    {
        text << "const var " << arrayName << " = [";
        // The length up to and including the bracket, used to line up the later entries below the
        // first one. With the name Knobs the opening text has 19 characters, so the following
        // lines start with 19 spaces.
        const auto indent = text.length();

        for (int i = 0; i < selection.size(); ++i)
        {
            text << "Content.getComponent(" << quote << selection.getUnchecked (i)->getNameAsString() << quote << ")";

            if (i < selection.size() - 1)
                text << "," << nl << juce::String::repeatedString (" ", indent);
        }

        text << "];" << nl;
    }
    else
    {
        for (auto* sc : selection)
            text << "const var " << sc->getNameAsString() << " = Content.getComponent(" << quote << sc->getNameAsString()
                 << quote << ");" << nl;
    }

    // Ends with an additional line break, so even an empty selection gives one.
    return text + nl;
}

juce::String ContentDesignerOperations::createCallbackDefinitions (const juce::ReferenceCountedArray<ScriptComponent>& selection)
{
    juce::String text;
    const juce::String nl ("\n");
    const juce::String quote ("\"");

    for (auto* sc : selection)
    {
        // The component name goes into the function name, so Knob1 gets onKnob1Control. The
        // definition is written ahead of the call that passes it on.
        const auto name = sc->getNameAsString();
        const auto callback = "on" + name + "Control";

        text << nl
             << "inline function " << callback << "(component, value)" << nl
             << "{" << nl
             << "\t//Add your custom logic here..." << nl
             << "};" << nl
             << nl
             << "Content.getComponent(" << quote << name << quote << ").setControlCallback(" << callback << ");" << nl;
    }

    return text;
}

//==============================================================================
void ContentDesignerOperations::locatePropertyDefinition (ScriptComponent* sc, const juce::Identifier& propertyId,
                                                          std::function<void (const juce::Result&)> onLocated)
{
    // Without a component, an owner or a script processor the function returns here, and the
    // callback is not called.
    auto* owner = sc != nullptr ? sc->getContentOwner() : nullptr;
    auto* processor = dynamic_cast<JavascriptProcessorBase*> (owner != nullptr ? owner->getContentProcessor() : nullptr);

    if (processor == nullptr)
        return;

    // Set before the compile so that it is in place while the script runs, and cleared again in
    // the callback.
    sc->setSearchedProperty (propertyId);

    // The callback may outlive the component or the processor, so both are held weakly and tested
    // before use.
    juce::WeakReference<ScriptComponent> component (sc);
    juce::WeakReference<JavascriptProcessorBase> weakProcessor (processor);

    processor->compileScript ([component, weakProcessor, onLocated] (const juce::Result& r)
    {
        if (auto* c = component.get())
            c->setSearchedProperty ({});

        if (onLocated)
            onLocated (r);

        // Compiles a second time, now with the searched property cleared. This comes after the
        // caller's callback, which therefore sees the state left by the first compile.
        if (auto* p = weakProcessor.get())
            p->compileScript (JavascriptProcessorBase::CompileCallback());
    });
}

// A null component, or one without an owner or engine, counts as having no variable.
bool ContentDesignerOperations::hasScriptVariable (const ScriptComponent* sc)
{
    return withDebugEntry (sc, [] (DebugInformationBase::Ptr entry) { return entry != nullptr; });
}

DebugableObjectBase::Location ContentDesignerOperations::gotoComponentDefinition (const ScriptComponent* sc)
{
    // Carries the location out of the locked search, and tells a missing entry apart from an entry
    // whose location is empty.
    std::optional<DebugableObjectBase::Location> found;

    withDebugEntry (sc, [&found] (DebugInformationBase::Ptr entry)
    {
        if (entry != nullptr)
            found = entry->getLocation();

        return true;
    });

    if (found)
        return *found;

    // The message window waits for the user: not under the lock.
    MessageWithIcon::showMessageWindow ("Can't find script location", "The variable definition can't be found", 1);
    // The caller gets a default location when no definition was found, after the user has closed
    // the message.
    return {};
}

} // namespace orvo
