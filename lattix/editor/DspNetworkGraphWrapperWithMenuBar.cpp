/*
 * Builds the menu bar of a node graph and keeps its buttons in step with the network. The bar
 * layout lists button names in order, and createButton looks each name it is given up in a static
 * table and copies that row's functions into a new ActionButton. From then on the button works
 * alone: a press runs its action on the graph, and painting asks its predicates whether it is lit
 * and enabled. The bookmark functions work on the same network, restoring a stored selection and
 * folding what lies outside it.
 */
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"

#include "engine/foundation/ui/PathFactory.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/SelectionUpdater.h"

namespace lattix
{

namespace
{
NodeBase* firstSelectedNode (DspNetworkGraph& g)
{
    auto& selection = g.getNetwork()->getSelection();
    return selection.getNumSelected() > 0 ? selection.getSelectedItem (0).get() : nullptr;
}

bool hasSelection (DspNetworkGraph& g)       { return g.getNetwork()->getSelection().getNumSelected() > 0; }
bool always (DspNetworkGraph&)               { return true; }
bool nothing (DspNetworkGraph&)              { return true; }

// Speaks for the whole selection through its first node. An empty selection or a missing property
// counts as false.
bool firstSelectedHas (DspNetworkGraph& g, const char* id)
{
    auto* n = firstSelectedNode (g);
    return n != nullptr && (bool) n->getValueTree().getProperty (id, false);
}

// One row of the button table, which ties a name in the bar layout to its behaviour.
struct ButtonInfo
{
    // Has to be unique in the table: createButton stops at the first match, so a second row with
    // the same id would not be reached.
    const char* id;
    // May be nullptr, in which case createButton sets no tooltip.
    const char* tooltip;
    // isOn and isEnabled may be empty, with opposite results: without isOn the button is never
    // lit, without isEnabled it is always enabled.
    DspNetworkGraph::ActionButton::Function onClick, isOn, isEnabled;
};

using A = DspNetworkGraph::Actions;

// Built on the first call and shared by all bars, which works because the functions keep no state
// and get their graph passed in. A row alone puts nothing on the bar; getBarLayout decides which
// names appear.
const std::vector<ButtonInfo>& getButtonTable()
{
    // The predicates look at the first selected node where one is needed. The bypass row is lit
    // while that node is not bypassed, and the lock row is enabled only if that node is a
    // NodeContainer. The error row uses one condition for both, so it is lit exactly when it can
    // be clicked.
    static const std::vector<ButtonInfo> table
    {
        { "zoom", "Reset Zoom (Ctrl+Backspace)", [] (DspNetworkGraph& g) { A::zoomToFit (g); return true; }, {}, always },
        { "fold", "Fold the selected nodes [F]", [] (DspNetworkGraph& g) { A::foldSelection (g); return true; },
          [] (DspNetworkGraph& g) { return firstSelectedHas (g, "Folded"); }, hasSelection },
        { "foldunselected", "Folds all unselected nodes", [] (DspNetworkGraph& g) { A::foldUnselected (g); return true; }, {}, hasSelection },
        { "deselect", "Deselect all nodes [Esc]", [] (DspNetworkGraph& g) { g.getNetwork()->getSelection().deselectAll(); return true; }, {}, hasSelection },
        { "undo", "Undo the last action [Ctrl+Z]", [] (DspNetworkGraph& g) { A::undo (g); return true; }, {}, always },
        { "redo", "Redo the last action [Ctrl+Y]", [] (DspNetworkGraph& g) { A::redo (g); return true; }, {}, always },
        { "copy", "Copy nodes to clipboard [Ctrl+C]", [] (DspNetworkGraph& g) { A::copyToClipboard (g); return true; }, {}, hasSelection },
        { "delete", "Delete selected nodes [Del]", [] (DspNetworkGraph& g) { A::deleteSelection (g); return true; }, {}, hasSelection },
        { "duplicate", "Duplicate node [Ctrl+D]", nothing, {}, hasSelection },
        { "bypass", "Bypass the selected nodes", [] (DspNetworkGraph& g) { A::toggleBypass (g); return true; },
          [] (DspNetworkGraph& g) { auto* n = firstSelectedNode (g); return n != nullptr && ! n->isBypassed(); }, hasSelection },
        { "properties", "Show node properties [P]", [] (DspNetworkGraph& g) { A::editNodeProperties (g); return true; }, {}, always },
        { "goto", nullptr, A::gotoSelectedNode, {}, hasSelection },
        { "probe", "Enable parameter list selection", [] (DspNetworkGraph& g) { A::toggleProbeMode (g); return true; },
          [] (DspNetworkGraph& g) { return g.probeMode; }, always },
        { "save", nullptr, nothing, {}, always },
        { "signal", "Display the signal flow in the cables", [] (DspNetworkGraph& g) { A::toggleSignalDisplay (g); return true; },
          [] (DspNetworkGraph& g) { return g.getNetwork()->isSignalDisplayEnabled(); }, always },
        { "export", "Export the node and all references KURN files as snippet", nothing, {}, always },
        { "parameters", "Show all parameters in a popup", [] (DspNetworkGraph& g) { A::showParameterPopup (g); return true; }, {}, always },
        { "lock", "Locks the current container", [] (DspNetworkGraph& g) { A::toggleLock (g); return true; },
          [] (DspNetworkGraph& g) { return firstSelectedHas (g, "Locked"); },
          [] (DspNetworkGraph& g) { return dynamic_cast<NodeContainer*> (firstSelectedNode (g)) != nullptr; } },
        { "eject", "Unload this Network", nothing, {}, always },
        { "colour", "Randomize colours for selection", [] (DspNetworkGraph& g) { A::randomiseColours (g); return true; }, {}, hasSelection },
        { "cable", "Show / Hide cables [C]", [] (DspNetworkGraph& g) { g.showCables = ! g.showCables; g.repaint(); return true; },
          [] (DspNetworkGraph& g) { return g.showCables; }, always },
        { "comment", "Show / Hide comments", [] (DspNetworkGraph& g) { A::toggleComments (g); return true; },
          [] (DspNetworkGraph& g) { return (bool) g.getNetwork()->getValueTree().getProperty ("ShowComments", false); }, always },
        { "swap-orientation", "Swap the orientation of the selected containers", [] (DspNetworkGraph& g) { A::swapOrientation (g); return true; }, {}, hasSelection },
        // Profiling is switched elsewhere; the bar only shows whether it is on.
        { "profile", "Activate CPU profiling", nothing,
          [] (DspNetworkGraph& g) { return g.getNetwork()->isCpuProfilingEnabled(); }, always },
        { "debug", "Debug this network", nothing,
          [] (DspNetworkGraph& g) { auto* h = g.getNetwork()->getParentHolder(); return h != nullptr && h->getDebuggedNetwork() == g.getNetwork(); }, always },
        { "add", "Create node after selection [N]", [] (DspNetworkGraph& g) { A::createNode (g); return true; }, {}, hasSelection },
        { "wrap", nullptr, A::showWrapMenu, {}, hasSelection },
        { "error", "Select nodes with error", A::selectNodesWithErrors,
          [] (DspNetworkGraph& g) { return ! g.getNetwork()->getErrorHandler().isOk(); },
          [] (DspNetworkGraph& g) { return ! g.getNetwork()->getErrorHandler().isOk(); } }
    };

    return table;
}
} // namespace

//==============================================================================
DspNetworkGraph::ActionButton::ActionButton (DspNetworkGraph* graphToUse, const juce::String& name)
    : ActionButtonBase (graphToUse, name),
      network (graphToUse != nullptr ? graphToUse->getNetwork() : nullptr)
{
    // paint picks one of these two colours by isOn, so a button that needs another lit colour
    // overrides the first after construction.
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff90ffb1));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffaaaaaa));

    // The network is remembered from construction, so the destructor can deregister from the
    // updater used here without going through the graph.
    if (network != nullptr)
        network->getSelectionUpdater().addSelectionListener (this);
}

DspNetworkGraph::ActionButton::~ActionButton()
{
    if (network != nullptr)
        network->getSelectionUpdater().removeSelectionListener (this);
}

// A button whose graph is gone, or that has no predicate, reads as off.
bool DspNetworkGraph::ActionButton::isOn() const
{
    auto* g = content.get();
    return g != nullptr && isOnFunction && isOnFunction (*g);
}

// A missing predicate means enabled even when the graph is gone; with a predicate, a missing graph
// means disabled.
bool DspNetworkGraph::ActionButton::isActionEnabled() const
{
    auto* g = content.get();
    return ! isEnabledFunction || (g != nullptr && isEnabledFunction (*g));
}

// Compares with the state stored by the previous call and stores the new one, so asking has a side
// effect: after a switch from off to on, the first call returns true and the next returns false.
// Both states are updated before returning, since leaving early after the first difference would
// keep lastEnabled out of date.
bool DspNetworkGraph::ActionButton::stateChanged()
{
    bool changed = false;

    if (isOnFunction)
    {
        const auto on = isOn();
        changed |= on != lastOn;
        lastOn = on;
    }

    if (isEnabledFunction)
    {
        const auto enabled = isActionEnabled();
        changed |= enabled != lastEnabled;
        lastEnabled = enabled;
    }

    return changed;
}

void DspNetworkGraph::ActionButton::mouseDown (const juce::MouseEvent&)
{
    auto* g = content.get();

    // The graph needs a test of its own, because isActionEnabled answers true without a graph when
    // there is no predicate.
    if (g == nullptr || ! isActionEnabled())
        return;

    if (onClick)
        onClick (*g);

    // The click may have rebuilt the bar and deleted this button.
    juce::Component::SafePointer<juce::Component> safeThis (this);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        if (safeThis != nullptr)
            repaint();
    }
    else
    {
        juce::MessageManager::callAsync ([safeThis] { if (safeThis != nullptr) safeThis->repaint(); });
    }
}

void DspNetworkGraph::ActionButton::paint (juce::Graphics& g)
{
    // Asked afresh on each paint instead of taken from lastOn and lastEnabled, so the drawing does
    // not depend on stateChanged having been called.
    const auto on = isOn();
    const auto enabled = isActionEnabled();
    const auto down = isMouseButtonDown();

    auto colour = findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId, false);

    float alpha = 0.3f;

    // An enabled icon has alpha 0.7, or 0.9 under the mouse; a press adds 0.1, giving 1.0 at most.
    // A disabled one stays at 0.3 whatever the mouse does.
    if (enabled)
        alpha = (isMouseOver() ? 0.9f : 0.7f) + (down ? 0.1f : 0.0f);

    // scalePath changes the path it is given, so a copy is scaled and the stored icon stays as it
    // is. In a 30 by 30 button the icon gets 22 by 22, and 20 by 20 while pressed, which makes it
    // shrink slightly.
    auto p = icon;
    orvo::PathFactory::scalePath (p, getLocalBounds().toFloat().reduced (down && enabled ? 5.0f : 4.0f));

    g.setColour (colour.withAlpha (alpha));
    g.fillPath (p);
}

// Fits the stored icon to the new size; the margin seen on screen comes from paint, which scales
// its copy again.
void DspNetworkGraph::ActionButton::resized()
{
    orvo::PathFactory::scalePath (icon, getLocalBounds().toFloat().reduced (2.0f));
}

//==============================================================================
DspNetworkGraph::WrapperWithMenuBar::WrapperWithMenuBar (DspNetworkGraph* graphToOwn)
    : WrapperWithMenuBarBase (graphToOwn),
      graph (graphToOwn),
      network (graphToOwn != nullptr ? graphToOwn->getNetwork() : nullptr)
{
    // Needs graph to be set already, as createButton hands it to each new button.
    buildMenuBar();
}

DspNetworkGraph::WrapperWithMenuBar::~WrapperWithMenuBar() = default;

// The order here is the order in which buildMenuBar adds the items. A new button needs its name
// here and a row in the button table.
const juce::StringArray& DspNetworkGraph::WrapperWithMenuBar::getBarLayout()
{
    static const juce::StringArray layout { "zoom", "", "|", "foldunselected", "swap-orientation", "|",
                                            "error", "cable", "probe", "signal", "parameters", "comment", "|",
                                            "wrap", "colour", "profile", "|", "lock", "|", "undo", "redo", "|",
                                            "save", "eject", "|", "properties" };
    return layout;
}

void DspNetworkGraph::WrapperWithMenuBar::buildMenuBar()
{
    // Read again on each build, so a bar built anew follows the graph to its current network.
    // Without a graph the earlier value stays. The loop below only adds items and removes none.
    if (graph != nullptr)
        network = graph->getNetwork();

    for (auto& item : getBarLayout())
    {
        if (item.isEmpty())
            addBookmarkComboBox();
        else if (item == "|")
            addSpacer (10);
        else
            addButton (item);
    }
}

int DspNetworkGraph::WrapperWithMenuBar::createBookmark()
{
    // Without a graph there is nothing to store, and -1 is returned in place of addBookmark's
    // result.
    if (graph == nullptr)
        return -1;

    return Actions::addBookmark (*graph);
}

// Replaces the current selection with the bookmarked nodes. Ids that no longer resolve are
// skipped: with "a" and "b" stored and "b" deleted, just "a" is selected.
void DspNetworkGraph::WrapperWithMenuBar::applyBookmark (const juce::StringArray& ids)
{
    if (network == nullptr || graph == nullptr)
        return;

    network->getSelection().deselectAll();

    for (auto& id : ids)
        if (auto* n = network->findNodeById (id))
            network->addToSelection (n, DspNetwork::shiftModifier);

    // Has to come last, since it works from the selection made above.
    Actions::foldUnselected (*graph);
}

juce::ValueTree DspNetworkGraph::WrapperWithMenuBar::getBookmarkTree()
{
    if (network == nullptr)
        return {};

    // The bar reads the bookmarks when it opens: that must leave the network's tree (and its
    // undo history) as it was. The list is made when the first bookmark is stored.
    auto bookmarks = network->getValueTree().getChildWithName ("Bookmarks");
    // An existing list is returned as a handle to the network's own data, so edits to it reach the
    // network. The fallback is a detached tree, and anything added to it stays outside the
    // network.
    return bookmarks.isValid() ? bookmarks : juce::ValueTree ("Bookmarks");
}

void DspNetworkGraph::WrapperWithMenuBar::createButton (const juce::String& name)
{
    // The raw pointer is handed over only by addItem at the end, so a return before that would
    // leak the button.
    auto* b = new ActionButton (graph.get(), name);

    // A name without a row still yields a button, but one that is enabled, never lit and does
    // nothing when pressed.
    for (auto& info : getButtonTable())
    {
        if (name == info.id)
        {
            b->onClick = info.onClick;
            b->isOnFunction = info.isOn;
            b->isEnabledFunction = info.isEnabled;

            if (info.tooltip != nullptr)
                b->setTooltip (info.tooltip);

            break;
        }
    }

    // Replaces the green set by the constructor with red, as being lit means here that the network
    // has errors.
    if (name == "error")
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffaa4444));

    addItem (b);
}

// Gives nullptr if the item found under this name is not an ActionButton, so callers have to test
// the result.
DspNetworkGraph::ActionButton* DspNetworkGraph::WrapperWithMenuBar::getButton (const juce::String& name) const
{
    return dynamic_cast<ActionButton*> (findItem (name));
}

} // namespace lattix
