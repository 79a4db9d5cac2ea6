/*
 * Turns key presses and menu requests into edits of the network: keyPressed matches a key against
 * the shortcut table and some fixed keys, then calls a static action whose result says whether the
 * key was taken. The actions start from the network's selection and mostly write properties into
 * the nodes' value trees, leaving it to the graph's tree listeners to lay out or rebuild the
 * components. Those updates come a message-loop turn later, so an action that needs the new bounds
 * zooms through a delayed or posted call. zoomToFit and foldUnselected also take a swap snapshot
 * of the viewport before they change the folding, which has to be cleared again before the final
 * zoom.
 */
#include "lattix/editor/DspNetworkGraph.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "engine/main_controller/MainController.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/SerialNode.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/KeyboardPopup.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "lattix/editor/ParameterPopup.h"
#include "lattix/editor/PropertyEditor.h"
#include "script_editor/ZoomableViewport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace lattix
{

namespace
{
using Shortcut = std::tuple<const char*, const char*, juce::KeyPress>;

// The ids are the link between this table and keyPressed, which asks for them by the same strings,
// so an id has to be changed in both places. The key given here is the one passed on at
// registration.
const std::vector<Shortcut>& getShortcuts()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Shortcut> shortcuts
    {
        { "lx_deselect_all", "Deselect all nodes", juce::KeyPress (juce::KeyPress::escapeKey) },
        { "lx_duplicate", "Duplicate nodes", juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0) },
        { "lx_new_node", "Create Node", juce::KeyPress ('n') },
        { "lx_fold", "Fold nodes", juce::KeyPress ('f') },
        { "lx_add_bookmark", "Add selection bookmark", juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::commandModifier, 0) },
        { "lx_zoom_reset", "Fold unselected nodes", juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::shiftModifier, 0) },
        { "lx_zoom_fit", "Show all nodes", juce::KeyPress (juce::KeyPress::F11Key) },
        { "lx_edit_property", "Edit Node properties", juce::KeyPress ('p') },
        { "lx_toggle_bypass", "Toggle Bypass", juce::KeyPress ('q') },
        { "lx_toggle_cables", "Show cables", juce::KeyPress ('c') }
    };

    return shortcuts;
}

// Null when nothing is selected, and also when the first entry's weak reference has outlived its
// node, so callers test the result and not the size of the selection.
NodeBase* firstSelected (DspNetworkGraph& g)
{
    auto& selection = g.getNetwork()->getSelection();
    return selection.getNumSelected() > 0 ? selection.getSelectedItem (0).get() : nullptr;
}

// Copies the selection into a plain array and leaves out nodes that are already gone. Callers can
// therefore change trees or the selection while they walk the result. The pointers are raw and
// meant for immediate use, not for keeping.
juce::Array<NodeBase*> selectedNodes (DspNetworkGraph& g)
{
    juce::Array<NodeBase*> nodes;

    for (auto& w : g.getNetwork()->getSelection())
        if (auto* n = w.get())
            nodes.add (n);

    return nodes;
}

// Goes through the node's own undo manager. Setting a value the tree already holds adds no undo
// action and notifies nobody, so callers need not compare first.
void setNodeProperty (NodeBase& n, const char* id, const juce::var& value)
{
    n.getValueTree().setProperty (id, value, n.getUndoManager());
}

/** Writes a node property (the "Value" of its entry in "Properties") through the undo manager. */
void setNodePropertyValue (NodeBase& n, const char* id, const juce::var& value)
{
    auto* um = n.getUndoManager();
    auto properties = n.getValueTree().getOrCreateChildWithName ("Properties", um);
    auto p = properties.getChildWithProperty ("ID", id);

    if (! p.isValid())
    {
        // The new entry is filled in without the undo manager and then added with it. Listeners so
        // see a complete entry, and undoing the add takes the whole entry away instead of leaving
        // one without a value.
        p = juce::ValueTree ("Property");
        p.setProperty ("ID", id, nullptr);
        p.setProperty ("Value", value, nullptr);
        properties.addChild (p, -1, um);
        return;
    }

    p.setProperty ("Value", value, um);
}

orvo::ZoomableViewport* findViewport (DspNetworkGraph& g)
{
    return g.findParentComponentOfClass<orvo::ZoomableViewport>();
}

// Calls f for the visible descendants of c, each parent before its children, but not for c itself.
// An invisible child hides its whole subtree from the walk. The child lists are walked in place,
// so f must not add, remove or reorder components.
template <typename Fn>
void forEachShowing (juce::Component& c, Fn&& f)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible())
            continue;

        f (*child);
        forEachShowing (*child, f);
    }
}

/** The graph's nodes in tree order: the network root and everything below it. */
juce::Array<NodeBase*> allNodes (DspNetwork& network)
{
    juce::Array<NodeBase*> nodes;

    // Without a root node the list stays empty and the callers' loops do nothing.
    if (auto* root = network.getRootNode())
        root->forEach ([&] (NodeBase* n) { nodes.add (n); return false; });

    return nodes;
}

// True for the same tree or when one contains the other. foldUnselected relies on both directions:
// the parents of a selected node must stay open for it to be seen, and the nodes inside it stay
// open as well, while its siblings count as unrelated.
bool isRelated (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return a == b || a.isAChildOf (b) || b.isAChildOf (a);
}
} // namespace

//==============================================================================
void DspNetworkGraph::registerShortcuts (juce::Component* c)
{
    for (auto& [id, description, key] : getShortcuts())
        orvo::TopLevelWindowWithKeyMappings::addShortcut (c, "Lattix", id, description, key);
}

void DspNetworkGraph::parentHierarchyChanged()
{
    // A window takes each shortcut once: moving the graph between parents adds nothing twice.
    registerShortcuts (this);
}

bool DspNetworkGraph::keyPressed (const juce::KeyPress& k)
{
    // Asks the key mappings of the window around the graph, so the registered commands follow the
    // mapping there and not the default key in the table. The keys compared by code below are
    // fixed.
    const auto matches = [&] (const char* id) { return orvo::TopLevelWindowWithKeyMappings::matches (this, k, id); };
    const auto mods = k.getModifiers();
    const auto code = k.getKeyCode();

    if (matches ("lx_deselect_all"))
        return Actions::deselectAll (*this);

    // Deletion is taken with bare keys only, so that combinations with shift, command or alt
    // remain free for others.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        && ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown())
        return Actions::deleteSelection (*this);

    // The key code of a letter may arrive in either case, hence the two comparisons here and for
    // redo and copy.
    if (mods.isCommandDown() && (code == 'Z' || code == 'z'))
        return Actions::undo (*this);

    if (mods.isCommandDown() && (code == 'Y' || code == 'y'))
        return Actions::redo (*this);

    if (matches ("lx_duplicate"))       return Actions::duplicateSelection (*this);
    if (matches ("lx_new_node"))        return Actions::createNode (*this);
    if (matches ("lx_fold"))            return Actions::foldSelection (*this);
    if (matches ("lx_add_bookmark"))    { Actions::addBookmark (*this); return true; }
    if (matches ("lx_zoom_fit"))        return Actions::zoomToFit (*this);
    if (matches ("lx_zoom_reset"))      return Actions::foldUnselected (*this);
    if (matches ("lx_edit_property"))   return Actions::editNodeProperties (*this);

    // Plus and equals share a key on many keyboards, so both zoom in and shift is not required.
    if (mods.isCommandDown() && (code == '+' || code == '='))
        return Actions::zoom (*this, true);

    if (mods.isCommandDown() && code == '-')
        return Actions::zoom (*this, false);

    if (matches ("lx_toggle_bypass"))   return Actions::toggleBypass (*this);
    if (matches ("lx_toggle_cables"))   return Actions::toggleCables (*this);

    if (mods.isCommandDown() && (code == 'C' || code == 'c'))
        return Actions::copyToClipboard (*this);

    // Shift is let through on purpose: arrowKeyAction moves the node with shift and moves the
    // selection without it.
    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && ! mods.isCommandDown() && ! mods.isAltDown())
        return Actions::arrowKeyAction (*this, k);

    return false;
}

void DspNetworkGraph::selectAndShow (NodeBase* node)
{
    if (node == nullptr)
        return;

    // Starts at the node itself and climbs to the "Network" tree. Trees of other types between the
    // nodes are passed over, so "Folded" is written to nodes alone. A single folded parent left
    // out would keep the node hidden.
    for (auto t = node->getValueTree(); t.isValid() && ! t.hasType ("Network"); t = t.getParent())
        if (t.hasType ("Node"))
            t.setProperty ("Folded", false, node->getUndoManager());

    auto& selection = network->getSelection();
    selection.deselectAll();
    network->addToSelection (node, 0);

    if (auto* vp = findParentComponentOfClass<orvo::ZoomableViewport>())
    {
        // Folding changes are rebuilt asynchronously: the area is that of the current components.
        juce::Rectangle<int> area;

        // A node that was inside a folded parent may have no component yet. The area then stays
        // empty and the zoom is left out, while the selection and the unfolding still take effect.
        if (auto* nc = findNodeComponent (node))
            area = getLocalArea (nc->getParentComponent(), nc->getBounds());

        // The margins add up to 310 pixels on each side: an area of 200 x 100 is shown as 820 x
        // 720, which keeps the node's surroundings in view.
        if (! area.isEmpty())
            vp->zoomToRectangle (area.expanded (10).expanded (300));
    }

    repaint();

    // A component can take the keyboard focus only while it is on screen, hence the test.
    if (isShowing())
        grabKeyboardFocus();
}

juce::Rectangle<int> DspNetworkGraph::getSelectionArea()
{
    juce::Rectangle<int> area;

    auto add = [&] (juce::Component& c)
    {
        if (c.getBounds().isEmpty())
            return;

        // Bounds are relative to the component's parent, which may be nested deeply, so they are
        // converted to the graph before they are joined. For example (100, 50, 200, 80) and (400,
        // 100, 100, 60) give (100, 50, 400, 110).
        const auto b = getLocalArea (c.getParentComponent(), c.getBounds());
        area = area.isEmpty() ? b : area.getUnion (b);
    };

    forEachShowing (*this, [&] (juce::Component& c)
    {
        if (auto* nc = dynamic_cast<NodeComponent*> (&c))
        {
            if (network->getSelection().isSelected (nc->getNode()))
                add (c);
        }
        else if (auto* macro = dynamic_cast<MacroParameterSlider*> (&c))
        {
            // the macros being edited stay in view beside the nodes
            if (macro->isEditEnabled())
                add (c);
        }
    });

    return area;
}

void DspNetworkGraph::zoomToSelection()
{
    // Clears the swap snapshot before anything else, also when the area turns out empty, because
    // foldUnselected leaves its snapshot for this method to remove. The viewport is optional;
    // without one the method still repaints and takes the focus.
    auto* vp = findParentComponentOfClass<orvo::ZoomableViewport>();

    if (vp != nullptr)
        vp->clearSwapSnapshot();

    const auto area = getSelectionArea();

    if (vp != nullptr && ! area.isEmpty())
        vp->zoomToRectangle (area.expanded (10));

    repaint();

    if (isShowing())
        grabKeyboardFocus();
}

//==============================================================================
bool DspNetworkGraph::Actions::deselectAll (DspNetworkGraph& g)
{
    g.getNetwork()->getSelection().deselectAll();
    return true;
}

bool DspNetworkGraph::Actions::deleteSelection (DspNetworkGraph& g)
{
    // Works on the copied list, since removing trees may affect the selection itself. Each removal
    // goes through the undo manager of the node concerned; the selection is cleared at the end,
    // without an undo step, so that it names no removed node.
    for (auto* n : selectedNodes (g))
    {
        auto t = n->getValueTree();
        t.getParent().removeChild (t, n->getUndoManager());
    }

    g.getNetwork()->getSelection().deselectAll();
    return true;
}

bool DspNetworkGraph::Actions::undo (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* um = network->getUndoManager (true);

    // Refused while an undo or redo is already running, because a nested call would alter the
    // history in the middle of a step. With nothing left to undo the result is false too, and the
    // key press is passed on.
    if (! network->isUndoEnabled() || um == nullptr || um->isPerformingUndoRedo())
        return false;

    return um->undo();
}

bool DspNetworkGraph::Actions::redo (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* um = network->getUndoManager (true);

    // The same conditions as for undo; false also when there is nothing to redo.
    if (! network->isUndoEnabled() || um == nullptr || um->isPerformingUndoRedo())
        return false;

    return um->redo();
}

bool DspNetworkGraph::Actions::duplicateSelection (DspNetworkGraph&)
{
    // The shortcut is taken so that it reaches nothing else; duplicating is not offered.
    return true;
}

std::pair<NodeBase*, int> DspNetworkGraph::Actions::getInsertTarget (DspNetworkGraph& g)
{
    NodeBase* target = nullptr;
    int index = -1;

    if (auto* first = firstSelected (g))
    {
        // A selected container below the root takes the new node itself, at its end (index -1).
        // Any other selected node that has a parent puts it right behind itself: a node at index 2
        // gives its parent and index 3. The network root has no parent, so selecting it leaves the
        // target null.
        if (dynamic_cast<NodeContainer*> (first) != nullptr && first->getParentNode() != nullptr)
        {
            target = first;
        }
        else if (auto* parent = first->getParentNode())
        {
            target = parent;
            index = first->getIndexInParent() + 1;
        }
    }

    // The mouse outranks the selection: when it is over the graph and a container below the root
    // component reports an insert position, the target is dropped and createNode looks for that
    // container instead.
    if (target != nullptr && g.isMouseOver (true) && g.getRootComponent() != nullptr)
    {
        bool anyInsertPosition = false;

        forEachShowing (*g.getRootComponent(), [&] (juce::Component& c)
        {
            if (auto* cc = dynamic_cast<ContainerComponent*> (&c))
                anyInsertPosition = anyInsertPosition || cc->getAddPosition() != -1;
        });

        if (anyInsertPosition)
        {
            target = nullptr;
            index = -1;
        }
    }

    return { target, index };
}

bool DspNetworkGraph::Actions::createNode (DspNetworkGraph& g)
{
    auto [target, index] = getInsertTarget (g);
    auto* vp = findViewport (g);
    auto* rootComponent = g.getRootComponent();

    if (rootComponent == nullptr)
        return true;

    std::vector<ContainerComponent*> containers;

    // The walk below leaves out the component it starts from, so the root container is added by
    // hand. It comes first, followed by parents before their children.
    if (auto* rc = dynamic_cast<ContainerComponent*> (rootComponent))
        containers.push_back (rc);

    forEachShowing (*rootComponent, [&] (juce::Component& c)
    {
        if (auto* cc = dynamic_cast<ContainerComponent*> (&c))
            containers.push_back (cc);
    });

    for (auto* cc : containers)
    {
        // the slot under the mouse, where a click in the container asks for a node
        const auto insertPosition = cc->getAddPosition();

        // With a target, the container showing that node is the one wanted. Without a target, it
        // is the first container that has an insert position under the mouse. The loop ends at the
        // first match, so at most one popup is opened.
        if (cc->getNode() != target && ! (target == nullptr && insertPosition != -1))
            continue;

        auto i = index;

        // The target's index wins. The slot under the mouse is used when there is none, and if
        // that is -1 as well, -1 is passed on and means appending.
        if (i == -1)
            i = insertPosition;

        if (vp == nullptr)
            return true;

        auto ruler = cc->getInsertRuler (i).toNearestInt();
        auto inViewport = vp->getLocalArea (cc, ruler);

        // The popup is attached to the insert ruler, so it opens only when the ruler lies inside
        // the viewport, give or take 3 pixels.
        if (vp->getLocalBounds().expanded (3).contains (inViewport))
            vp->setCurrentModalWindow (new KeyboardPopup (cc->getNode(), i), inViewport);

        return true;
    }

    return true;
}

bool DspNetworkGraph::Actions::foldSelection (DspNetworkGraph& g)
{
    auto* first = firstSelected (g);

    if (first == nullptr)
        return false;

    // The first node decides for all, so a mixed selection ends up uniform: with the first
    // unfolded and the second folded, both are folded, and the next call unfolds both.
    const auto value = ! (bool) first->getValueTree().getProperty ("Folded", false);

    for (auto* n : selectedNodes (g))
        setNodeProperty (*n, "Folded", value);

    return true;
}

int DspNetworkGraph::Actions::addBookmark (DspNetworkGraph& g)
{
    const auto name = orvo::MessageWithIcon::getCustomName ("Bookmark", "Enter the name for the bookmark");
    return addBookmark (g, name);
}

int DspNetworkGraph::Actions::addBookmark (DspNetworkGraph& g, const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    auto* network = g.getNetwork();
    auto* um = network->getUndoManager();
    auto networkTree = network->getValueTree();
    auto bookmarks = networkTree.getOrCreateChildWithName ("Bookmarks", um);

    juce::StringArray ids;

    for (auto* n : selectedNodes (g))
        ids.add (n->getValueTree()["ID"].toString());

    // The ids are kept in selection order, for example "osc1;filter1". With nothing selected the
    // text is empty, and the bookmark is stored all the same.
    const auto joined = ids.joinIntoString (";");
    auto existing = bookmarks.getChildWithProperty ("ID", name);

    if (existing.isValid())
    {
        existing.setProperty ("Value", joined, um);
        return bookmarks.indexOf (existing);
    }

    juce::ValueTree b ("Bookmark");
    b.setProperty ("ID", name, nullptr);
    b.setProperty ("Value", joined, nullptr);
    bookmarks.addChild (b, -1, nullptr);
    // The new bookmark was appended, so its index is the last one: 2 for the third bookmark.
    return bookmarks.getNumChildren() - 1;
}

bool DspNetworkGraph::Actions::zoomToFit (DspNetworkGraph& g)
{
    auto* vp = findViewport (g);

    if (vp != nullptr)
        vp->makeSwapSnapshot (0.998f);

    for (auto* n : allNodes (*g.getNetwork()))
        setNodeProperty (*n, "Folded", false);

    // The unfolded nodes get their components and bounds from the graph's own later update, so
    // measuring here would give the old size. Capturing the graph by reference works because it
    // owns the timer, which dies with it. A second call within the 400 ms replaces the first and
    // starts the wait again.
    g.delayedUnfoldEnd.callAfter (400, [&g]
    {
        if (auto* v = g.findParentComponentOfClass<orvo::ZoomableViewport>())
        {
            v->clearSwapSnapshot();

            auto area = g.getLocalBounds();

            // While the network root shows, the area is that of its component alone; for a
            // sub-root it is the whole graph.
            if (g.isShowingRootNode() && g.getRootComponent() != nullptr)
                area = g.getRootComponent()->getBounds();

            v->zoomToRectangle (area.expanded (20));
        }

        g.repaint();

        if (g.isShowing())
            g.grabKeyboardFocus();
    });

    return true;
}

bool DspNetworkGraph::Actions::foldUnselected (DspNetworkGraph& g)
{
    auto* first = firstSelected (g);

    if (first == nullptr)
    {
        zoomToFit (g);
        return true;
    }

    auto* network = g.getNetwork();

    // When the graph shows a node inside the first selected one, the selected node would not be on
    // screen at all. It becomes the shown root first, as an undoable switch.
    if (auto* shown = g.getCurrentRootNode())
        if (shown->getValueTree().isAChildOf (first->getValueTree()))
            g.setCurrentRootNode (first, true);

    int numNodeTrees = 0;
    std::function<void (const juce::ValueTree&)> count = [&] (const juce::ValueTree& t)
    {
        for (auto c : t)
        {
            // The count matters only up to the limit, so it stops at 31 and a network with
            // thousands of nodes costs no more than one slightly over the limit. Exactly 30 still
            // counts as small.
            if (numNodeTrees > 30)
                return;

            if (c.hasType ("Node"))
                ++numNodeTrees;

            count (c);
        }
    };

    count (network->getValueTree());
    const auto large = numNodeTrees > 30;
    auto* vp = findViewport (g);

    if (! large && vp != nullptr)
        vp->makeSwapSnapshot (1.005f);

    const auto selection = selectedNodes (g);

    for (auto* n : allNodes (*network))
    {
        // The network root is never folded here, since that would hide everything below it.
        if (n == network->getRootNode())
            continue;

        // One related selected node is enough to keep a node open. The value is written to all
        // nodes but the root, so nodes folded earlier are opened again when they belong to the
        // selection.
        bool related = false;

        for (auto* s : selection)
            related = related || isRelated (n->getValueTree(), s->getValueTree());

        setNodeProperty (*n, "Folded", ! related);
    }

    if (large)
    {
        g.zoomToSelection();
    }
    else
    {
        // Gives the graph 300 ms to lay out the new folding before the selection is measured;
        // zoomToSelection then removes the snapshot taken above. The call belongs to the graph, so
        // it cannot run after the graph is gone.
        g.delayedZoom.callAfter (300, [&g] { g.zoomToSelection(); });
    }

    return true;
}

bool DspNetworkGraph::Actions::editNodeProperties (DspNetworkGraph& g)
{
    // A node component's "Edit Properties" menu action does nothing, so with a selection the
    // key is only taken.
    if (firstSelected (g) != nullptr)
        return true;

    auto* network = g.getNetwork();

    if (auto* vp = findViewport (g); vp != nullptr && network->getRootNode() != nullptr)
    {
        auto* editor = new PropertyEditor (network->getRootNode(), false, network->getValueTree(), { "ID", "FactoryPath" }, false);
        editor->setName ("Edit Network Properties");
        vp->setCurrentModalWindow (editor, vp->getLocalArea (&g, g.getLocalBounds()));
    }

    // the key press is passed on all the same
    return false;
}

bool DspNetworkGraph::Actions::toggleBypass (DspNetworkGraph& g)
{
    auto* first = firstSelected (g);

    if (first == nullptr)
        return false;

    // As with folding, the state of the first node sets the value for the whole selection.
    const auto value = ! first->isBypassed();

    for (auto* n : selectedNodes (g))
        setNodeProperty (*n, "Bypassed", value);

    return true;
}

bool DspNetworkGraph::Actions::copyToClipboard (DspNetworkGraph& g)
{
    // A node component's copy menu action performs nothing: the key is only taken.
    return firstSelected (g) != nullptr;
}

// Takes the key only with exactly one selected node. Suppose the siblings A, B and C, where B is
// an open container with b1 and b2. Up from C selects b2, up from b1 selects B, down from B
// selects b1, and down from b2 selects C.
bool DspNetworkGraph::Actions::arrowKeyAction (DspNetworkGraph& g, const juce::KeyPress& k)
{
    auto selection = selectedNodes (g);

    if (selection.size() != 1)
        return false;

    auto* node = selection.getFirst();
    const auto up = k.getKeyCode() == juce::KeyPress::upKey;

    if (k.getModifiers().isShiftDown())
    {
        auto t = node->getValueTree();
        auto parent = t.getParent();
        const auto i = parent.indexOf (t);
        // With four children, up from index 1 gives 0 and down from index 2 gives 3. Up from index
        // 0 gives -1, which becomes 3 below, so the node wraps round to the end. Down from index 3
        // gives 4, also becomes 3, and the node stays.
        auto target = up ? i - 1 : i + 1;

        // A target outside the children moves the node to the end.
        if (! juce::isPositiveAndBelow (target, parent.getNumChildren()))
            target = parent.getNumChildren() - 1;

        parent.moveChild (i, target, node->getUndoManager());
        return true;
    }

    auto* parent = dynamic_cast<NodeContainer*> (node->getParentNode());

    if (up)
    {
        if (parent == nullptr)
            return false;

        const auto i = node->getIndexInParent();
        const auto& siblings = parent->getNodeList();

        if (i > 0)
        {
            auto* previous = siblings[i - 1].get();

            // Going up enters the previous container from its end, one level deep. A folded one is
            // entered too, because selectAndShow unfolds the parents of the node it selects.
            if (auto* pc = dynamic_cast<NodeContainer*> (previous); pc != nullptr && ! pc->getNodeList().isEmpty())
                g.selectAndShow (pc->getNodeList().getLast().get());
            else
                g.selectAndShow (previous);
        }
        else
        {
            g.selectAndShow (node->getParentNode());
        }

        return true;
    }

    // Going down enters a container only if neither it nor a parent is folded; a folded container
    // is stepped over and stays folded.
    if (auto* c = dynamic_cast<NodeContainer*> (node); c != nullptr && isNodeVisible (node) && ! c->getNodeList().isEmpty())
    {
        g.selectAndShow (c->getNodeList().getFirst().get());
        return true;
    }

    if (parent == nullptr)
        return false;

    const auto i = node->getIndexInParent();

    if (i + 1 < parent->getNodeList().size())
    {
        g.selectAndShow (parent->getNodeList()[i + 1].get());
        return true;
    }

    auto* parentNode = node->getParentNode();

    // The climb to the next node goes up one level. When the parent is itself the last child, the
    // result is false and the selection stays where it is.
    if (auto* grandParent = dynamic_cast<NodeContainer*> (parentNode->getParentNode()))
    {
        const auto pi = parentNode->getIndexInParent();

        if (pi + 1 < grandParent->getNodeList().size())
        {
            g.selectAndShow (grandParent->getNodeList()[pi + 1].get());
            return true;
        }
    }

    return false;
}

bool DspNetworkGraph::Actions::swapOrientation (DspNetworkGraph& g)
{
    // Turns the first serial node of the selection and then stops; nodes of other kinds before it
    // are skipped.
    for (auto* n : selectedNodes (g))
    {
        if (dynamic_cast<SerialNode*> (n) == nullptr)
            continue;

        setNodePropertyValue (*n, "IsVertical", ! ContainerLayout::isVertical (*n));

        juce::Component::SafePointer<DspNetworkGraph> safeGraph (&g);
        juce::WeakReference<NodeBase> safeNode (n);

        // Posted, because the components are updated on the message loop after the property has
        // changed. Graph and node may both be gone by then, so both are held weakly, and the
        // node's component is looked up anew since it may have been recreated.
        juce::MessageManager::callAsync ([safeGraph, safeNode]
        {
            if (safeGraph == nullptr || safeNode == nullptr)
                return;

            if (auto* vp = safeGraph->findParentComponentOfClass<orvo::ZoomableViewport>())
                if (auto* nc = safeGraph->findNodeComponent (safeNode.get()))
                    vp->zoomToRectangle (safeGraph->getLocalArea (nc->getParentComponent(), nc->getBounds()));
        });

        break;
    }

    return true;
}

bool DspNetworkGraph::Actions::randomiseColours (DspNetworkGraph& g)
{
    auto& random = juce::Random::getSystemRandom();
    auto* um = g.getNetwork()->getUndoManager();

    for (auto* n : selectedNodes (g))
    {
        const auto c = juce::Colour::fromHSV (random.nextFloat(), 0.5f, 0.7f, 1.0f);
        // An opaque colour is at least 0xff000000, which is 4278190080 and more than a signed
        // 32-bit integer can hold, so it is stored as a 64-bit value to remain positive.
        n->getValueTree().setProperty ("NodeColour", (juce::int64) c.getARGB(), um);
    }

    return true;
}

bool DspNetworkGraph::Actions::toggleLock (DspNetworkGraph& g)
{
    auto* first = firstSelected (g);

    if (first == nullptr)
        return true;

    const auto value = ! (bool) first->getValueTree().getProperty ("Locked", false);

    // Only containers are written; other selected nodes are skipped.
    for (auto* n : selectedNodes (g))
        if (dynamic_cast<NodeContainer*> (n) != nullptr)
            setNodeProperty (*n, "Locked", value);

    return true;
}

bool DspNetworkGraph::Actions::toggleComments (DspNetworkGraph& g)
{
    auto t = g.getNetwork()->getValueTree();
    // Written without the undo manager, so undo steps over it. The rebuild is called directly
    // afterwards.
    t.setProperty ("ShowComments", ! (bool) t.getProperty ("ShowComments", false), nullptr);
    g.rebuildNodes();
    return true;
}

bool DspNetworkGraph::Actions::toggleProbeMode (DspNetworkGraph& g)
{
    g.probeMode = ! g.probeMode;
    g.repaint();

    auto* tile = g.findParentComponentOfClass<orvo::FloatingTile>();

    // The parameter editor opens only when the mode is switched on, and a popup that is already
    // open is left alone. The mode itself has been flipped in any case.
    if (g.probeMode || tile == nullptr || tile->getRootFloatingTile()->isPopupShown())
        return true;

    auto editor = std::make_unique<orvo::JSONEditor> (createParameterListText (*g.getNetwork()),
                                                      std::unique_ptr<juce::CodeTokeniser> (orvo::JSONEditor::getTokeniserFactory() != nullptr
                                                                                                ? orvo::JSONEditor::getTokeniserFactory()() : nullptr));
    editor->setName ("Edit Parameter List");
    editor->setSize (600, 400);
    editor->setEditable (true);
    editor->setCompileFunction (parseParameterListText, true);

    // The popup is owned elsewhere and may outlive the network, so the callback holds it weakly
    // and does nothing once it is gone.
    juce::WeakReference<DspNetwork> network (g.getNetwork());
    editor->setCallback ([network] (const juce::var& data)
    {
        if (auto* n = network.get())
            n->setParameterDataFromJSON (data);
    }, true);

    tile->getRootFloatingTile()->showComponentInPopup (editor.release(), &g, g.getLocalBounds().getBottomRight());
    return true;
}

juce::String DspNetworkGraph::Actions::createParameterListText (DspNetwork& network)
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the new object and frees it at the end, while the raw
    // pointer is used for filling it in.
    juce::var data (object);

    // Lists the marked parameters under "node.parameter": a marked "Gain" of 0.5 in a node "amp1"
    // becomes "amp1.Gain" with the value 0.5. With nothing marked, the object is empty but still
    // valid to parse back.
    for (auto* n : allNodes (network))
        for (int i = 0; i < n->getNumParameters(); ++i)
            if (auto* p = n->getParameterFromIndex (i); p != nullptr && p->isMarked)
                object->setProperty (n->getId() + "." + p->getId(), p->getValue());

    return "// Set the properties of this object to the parameter values\n"
           "var data = " + juce::JSON::toString (data, false, 15) + ";";
}

juce::Result DspNetworkGraph::Actions::parseParameterListText (const juce::String& text, juce::var& result)
{
    // The list is read as data: the object between "var data = " and the last ";".
    const auto start = text.indexOf ("var data");

    if (start < 0)
        return juce::Result::fail ("No \"data\" object");

    // Searching from "var data" on skips the comment line in front. For "var data = {"a.b": 1};"
    // the text after the first equals sign is {"a.b": 1}; and one closing semicolon is dropped,
    // which leaves plain JSON for the reader.
    auto body = text.substring (start).fromFirstOccurrenceOf ("=", false, false).trim();

    if (body.endsWithChar (';'))
        body = body.dropLastCharacters (1);

    const auto r = orvo::JsonReader::parse (body, result);

    if (r.failed())
        return r;

    return result.isObject() ? juce::Result::ok() : juce::Result::fail ("\"data\" is not an object");
}

bool DspNetworkGraph::Actions::showParameterPopup (DspNetworkGraph& g)
{
    auto* tile = g.findParentComponentOfClass<orvo::FloatingTile>();

    if (tile == nullptr)
        return true;

    auto* root = tile->getRootFloatingTile();

    if (auto* current = root->getCurrentPopup())
    {
        if (dynamic_cast<ParameterPopup*> (current->getComponent()) != nullptr)
        {
            // Showing a null component closes the popup, which makes the command a toggle. A popup
            // of another kind does not count as open here, and the parameters are shown.
            root->showComponentInPopup (nullptr, &g, {});
            return true;
        }
    }

    auto* mc = tile->getMainController();
    auto* popup = new ParameterPopup (g.getNetwork(), mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
    root->showComponentInPopup (popup, &g, { 12, 24 });
    return true;
}

bool DspNetworkGraph::Actions::toggleCables (DspNetworkGraph& g)
{
    g.showCables = ! g.showCables;
    g.repaint();
    return true;
}

bool DspNetworkGraph::Actions::toggleSignalDisplay (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    network->setSignalDisplayEnabled (! network->isSignalDisplayEnabled());

    // Unlike forEachShowing, this walk starts with the graph itself and also enters hidden
    // components, so a container that is not visible at the moment has its timer updated too.
    std::function<void (juce::Component&)> repaintContainers = [&] (juce::Component& c)
    {
        if (auto* cc = dynamic_cast<ContainerComponent*> (&c))
        {
            cc->updateSignalTimer();
            cc->repaint();
        }

        for (auto* child : c.getChildren())
            repaintContainers (*child);
    };

    repaintContainers (g);
    return true;
}

bool DspNetworkGraph::Actions::zoom (DspNetworkGraph& g, bool zoomIn)
{
    // False without a viewport or when the zoom did not change, and keyPressed then passes the key
    // on.
    if (auto* vp = findViewport (g))
        return vp->changeZoom (zoomIn);

    return false;
}

} // namespace lattix
