/*
 * Connects a panel to one processor of the module tree and keeps its view, selectors and title in
 * step with that connection. Requests from the selectors, the layout JSON, other panels and a
 * processor's deletion meet in setContentWithUndo, which wraps them in a ProcessorConnection
 * action; its perform swaps the processor and calls refreshContent to rebuild the view. Choosing
 * "Disconnect" in a selector skips the action and refreshes directly. Two weak references hold the
 * state: currentProcessor is the one listened to for deletion, connectedProcessor the one that is
 * named, stored and listed. The old processor's listener must be removed before currentProcessor
 * is replaced.
 */
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace orvo
{

juce::Path PanelWithProcessorConnection::Factory::createPath (const juce::String& name)
{
    juce::Path p;

    // The id is added on the first request and at most once, however often the path is built. A
    // name other than "workspace" gives an empty path.
    if (! ids.contains ("workspace"))
        ids.add ("workspace");

    if (name == "workspace")
    {
        // A window frame with a title strip.
        p.addRectangle (0.0f, 0.0f, 1.0f, 0.25f);
        p.addRectangle (0.0f, 0.3f, 0.1f, 0.7f);
        p.addRectangle (0.9f, 0.3f, 0.1f, 0.7f);
        p.addRectangle (0.0f, 0.9f, 1.0f, 0.1f);
    }

    return p;
}

//==============================================================================
PanelWithProcessorConnection::ProcessorConnection::ProcessorConnection (PanelWithProcessorConnection* p,
                                                                        Processor* newP, int newI,
                                                                        const juce::var& info)
    : panel (p),
      oldProcessor (p->getCurrentProcessor()),
      newProcessor (newP),
      oldIndex (p->getCurrentIndex()),
      newIndex (newI),
      additionalInfo (info)
{
}

// Returns false without touching anything if the panel has been destroyed since the action was
// made. If the new processor has been deleted meanwhile, its weak reference reads null and the
// action disconnects the panel.
bool PanelWithProcessorConnection::ProcessorConnection::perform()
{
    auto* p = panel.getComponent();

    if (p == nullptr)
        return false;

    // Must run before the assignment below, because it finds the processor to unregister from
    // through currentProcessor.
    p->stopListening();
    p->currentProcessor = newProcessor.get();
    p->connectedProcessor = newProcessor.get();
    // The index list is refilled after both references have changed, so that a subclass listing
    // from the connected processor sees the new one.
    p->refreshIndexList();

    // An index of -1 means "leave as is" here: a panel at index 3 stays at 3. Clearing the index
    // is left to the callers.
    if (newIndex != -1)
        p->currentIndex = newIndex;

    p->refreshContent();
    return true;
}

// Without an old processor, because it was deleted or because the panel was disconnected before,
// this returns false and changes nothing. Unlike perform, it restores the old index even when that
// is -1.
bool PanelWithProcessorConnection::ProcessorConnection::undo()
{
    auto* p = panel.getComponent();

    if (p == nullptr || oldProcessor.get() == nullptr)
        return false;

    p->currentIndex = oldIndex;
    p->stopListening();
    p->currentProcessor = oldProcessor.get();
    p->connectedProcessor = oldProcessor.get();
    p->refreshContent();
    // Comes last, so that the subclass applies its extra value to content that has already been
    // rebuilt for the old processor.
    p->performAdditionalUndoInformation (additionalInfo);
    return true;
}

//==============================================================================
PanelWithProcessorConnection::PanelWithProcessorConnection (FloatingTile* parentTile)
    : FloatingTileContent (parentTile),
      workspaceButton ("workspace", nullptr, factory)
{
    workspaceButton.setToggleModeWithColourChange (true);
    workspaceButton.setTooltip ("Enables updating the content when a workspace button is clicked in the patch browser");
    workspaceButton.setWantsKeyboardFocus (false);
    addChildComponent (workspaceButton);

    connectionSelector.setTextWhenNothingSelected ("Disconnected");
    connectionSelector.addListener (this);
    indexSelector.setTextWhenNothingSelected ("Disconnected");
    indexSelector.addListener (this);

    // Both selectors share one look and feel owned by the panel, which the destructor detaches
    // again. They are added as hidden children.
    for (auto* selector : { static_cast<juce::ComboBox*> (&connectionSelector), static_cast<juce::ComboBox*> (&indexSelector) })
    {
        selector->setLookAndFeel (&selectorLookAndFeel);
        GlobalOrvoLookAndFeel::setDefaultColours (*selector);
        addChildComponent (selector);
    }

    // Processor changes reported here lead to refreshConnectionList, so the candidate list follows
    // the module tree.
    if (auto* mc = getMainController())
        mc->getProcessorChangeHandler().addProcessorChangeListener (this);
}

PanelWithProcessorConnection::~PanelWithProcessorConnection()
{
    if (auto* mc = getMainController())
        mc->getProcessorChangeHandler().removeProcessorChangeListener (this);

    // The panel leaves the processor's listener list before its members go; otherwise a later
    // deletion would call into a destroyed panel.
    stopListening();
    connectionSelector.setLookAndFeel (nullptr);
    indexSelector.setLookAndFeel (nullptr);
    content.reset();
}

// Does nothing when currentProcessor is null, which is also the case once the processor is gone
// and the weak reference has cleared.
void PanelWithProcessorConnection::stopListening()
{
    if (auto* p = currentProcessor.get())
        p->removeDeleteListener (this);
}

//==============================================================================
juce::var PanelWithProcessorConnection::storeToObject() const
{
    auto object = FloatingTileContent::storeToObject();

    // A disconnected panel stores an empty id, which restoreFromObject takes as "no connection to
    // make".
    auto* p = connectedProcessor.get();
    storeProperty (object, ProcessorId, p != nullptr ? p->getId() : juce::String(), {});
    storeProperty (object, Index, currentIndex, {});
    storeProperty (object, FollowWorkspace, workspaceButton.getToggleState(), {});
    return object;
}

void PanelWithProcessorConnection::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);

    const auto id = getPropertyWithDefault (object, ProcessorId).toString();
    const auto index = toInt (getPropertyWithDefault (object, Index));

    // An empty id, or one that matches no processor, leaves the present connection untouched. The
    // processor must therefore exist in the tree before the layout is restored.
    if (id.isNotEmpty())
        if (auto* p = findProcessorWithId (getMainSynthChainAsProcessor(), id))
            setContentWithUndo (p, index);

    // Set whether or not a processor was found.
    workspaceButton.setToggleStateAndUpdateIcon ((bool) getPropertyWithDefault (object, FollowWorkspace));
}

juce::var PanelWithProcessorConnection::getDefaultValue (int index) const
{
    switch (index)
    {
        case ProcessorId:      return juce::String();
        case Index:            return -1;
        case FollowWorkspace:  return false;
        default:               return FloatingTileContent::getDefaultValue (index);
    }
}

juce::Identifier PanelWithProcessorConnection::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case ProcessorId:      return ProcessorConnectionIds::ProcessorId;
        case Index:            return ProcessorConnectionIds::Index;
        case FollowWorkspace:  return ProcessorConnectionIds::FollowWorkspace;
        default:               return FloatingTileContent::getDefaultPropertyId (index);
    }
}

bool PanelWithProcessorConnection::matchesWorkspace (const juce::Identifier& typeId) const
{
    return workspaceButton.getToggleState() && typeId == getProcessorTypeId();
}

//==============================================================================
Processor* PanelWithProcessorConnection::getMainSynthChainAsProcessor() const
{
    auto* mc = getMainController();
    return mc != nullptr ? Processor::getMainSynthChainAsProcessor (mc) : nullptr;
}

ModulatorSynthChain* PanelWithProcessorConnection::getMainSynthChain() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}

void PanelWithProcessorConnection::setContentWithUndo (Processor* newProcessor, int newIndex)
{
    // Building content can lead back here, for instance when two panels forward their connection
    // to each other. The nested call is dropped, which ends such a loop.
    if (changeUnderWay)
        return;

    juce::StringArray unused;
    fillIndexList (unused);
    refreshIndexList();

    const juce::ScopedValueSetter<bool> svs (changeUnderWay, true);

    auto action = std::make_unique<ProcessorConnection> (this, newProcessor, newIndex, getAdditionalUndoInformation());
    auto* mc = getMainController();
    auto* undoManager = mc != nullptr ? mc->getControlUndoManager() : nullptr;

    // An UndoManager does not accept new actions while it is undoing or redoing, so the change is
    // then carried out directly and the action is discarded on return. Otherwise the manager takes
    // ownership and calls perform itself.
    if (undoManager == nullptr || undoManager->isPerformingUndoRedo())
        action->perform();
    else
        undoManager->perform (action.release());

    if (newIndex != -1)
    {
        // Id 1 is "Disconnect", so index k has id k + 2: index 0 selects id 2. No notification is
        // sent, as comboBoxChanged would start another connection.
        indexSelector.setSelectedId (newIndex + 2, juce::dontSendNotification);
        indexSelector.updateSubmenuTicks();
    }
}

void PanelWithProcessorConnection::refreshContent()
{
    if (auto* p = connectedProcessor.get())
        connectionSelector.setText (p->getId(), juce::dontSendNotification);
    else
        connectionSelector.setSelectedId (1, juce::dontSendNotification);

    // The same offset covers the unselected state: -1 + 2 gives id 1, "Disconnect".
    indexSelector.setSelectedId (currentIndex + 2, juce::dontSendNotification);
    indexSelector.updateSubmenuTicks();

    auto* p = currentProcessor.get();

    // A panel without a sub-index builds its content even at index -1; one with a sub-index stays
    // empty until an index is chosen.
    if (p == nullptr || (hasSubIndex() && currentIndex == -1))
    {
        content.reset();
    }
    else
    {
        p->addDeleteListener (this);
        // The old view is destroyed before the new one is created. With the next line alone, the
        // new view would be built while the old one still existed.
        content.reset();
        content.reset (createContentComponent (currentIndex));

        if (content != nullptr)
            addAndMakeVisible (*content);
    }

    // Also lays out the panel through resized, which gives the new content its bounds, so it has
    // to follow the rebuild. contentChanged then sees the finished state.
    refreshTitle();
    contentChanged();
}

void PanelWithProcessorConnection::refreshConnectionList()
{
    // Filling the list runs subclass code during which the panel may be deleted; the check after
    // it keeps the remaining lines from using a dead object.
    juce::Component::SafePointer<PanelWithProcessorConnection> safeThis (this);

    const auto remembered = connectionSelector.getText();
    connectionSelector.clear (juce::dontSendNotification);

    juce::StringArray list;
    fillModuleList (list);

    if (safeThis == nullptr)
        return;

    connectionSelector.addItem ("Disconnect", 1);
    connectionSelector.addItemList (list, 2);

    // The selection is found again by text, since positions may have shifted. If the processor is
    // no longer listed the selector shows nothing selected, but the connection itself is not
    // changed here.
    if (const auto position = list.indexOf (remembered); position >= 0)
        connectionSelector.setSelectedId (position + 2, juce::dontSendNotification);
}

void PanelWithProcessorConnection::refreshIndexList()
{
    // The entry shown now, found again by its whole text: two entries may end alike.
    const auto selected = indexSelector.getSelectedId();
    // Read before indexEntries is cleared, because the id only has meaning against the old list:
    // id 3 is entry 1.
    const auto remembered = selected >= 2 ? indexEntries[selected - 2] : juce::String();

    indexEntries.clearQuick();
    fillIndexList (indexEntries);
    indexSelector.setIndexItems (indexEntries);

    // If the remembered entry was 1 and a new one now precedes it, it is found at 2 and selected
    // with id 4. Only the selector follows; currentIndex keeps its value.
    if (const auto position = remembered.isNotEmpty() ? indexEntries.indexOf (remembered) : -1; position >= 0)
        indexSelector.setSelectedId (position + 2, juce::dontSendNotification);

    indexSelector.updateSubmenuTicks();
}

//==============================================================================
void PanelWithProcessorConnection::IndexComboBox::setIndexItems (const juce::StringArray& entries)
{
    clear (juce::dontSendNotification);

    juce::StringArray texts ("Disconnect");
    texts.addArray (entries);
    // "Disconnect" counts towards the limit: six entries make seven texts and stay plain, seven
    // entries make eight and are nested.
    usesSubmenus = texts.size() > maxPlainItems;

    auto* root = getRootMenu();

    if (usesSubmenus)
    {
        createPopupMenu (*root, texts, {});
        return;
    }

    for (int i = 0; i < texts.size(); ++i)
        root->addItem (i + 1, texts[i]);
}

void PanelWithProcessorConnection::IndexComboBox::createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts,
                                                                   const juce::Array<int>& ticks)
{
    if (itemTexts.size() <= maxPlainItems)
        return;

    struct Entry { juce::String path; int id; };
    std::vector<Entry> first, second;

    // Ids are fixed from list positions before any sorting. The texts "Disconnect", "onInit",
    // "b/x", "A" get 1, 2, 3, 4 and end in the order "Disconnect", "Callbacks::onInit", "A",
    // "b::x" with ids 1, 2, 4, 3.
    for (int i = 0; i < itemTexts.size(); ++i)
    {
        const auto& text = itemTexts[i];

        if (text == "Disconnect")
            first.insert (first.begin(), { text, i + 1 });
        else if (text.startsWith ("on"))
            first.push_back ({ "Callbacks::" + text, i + 1 });
        else
            second.push_back ({ text.replace ("/", "::"), i + 1 });
    }

    // Stable, so paths that differ only in case keep their list order.
    std::stable_sort (second.begin(), second.end(), [] (const Entry& a, const Entry& b)
    {
        return a.path.compareIgnoreCase (b.path) < 0;
    });

    first.insert (first.end(), second.begin(), second.end());

    // A level of the nested menu: its items and sub-levels in the order they first appear.
    struct Level
    {
        juce::String name;
        std::vector<std::pair<juce::String, int>> items;
        std::vector<std::unique_ptr<Level>> children;
        std::vector<int> order;     // >= 0: an item, < 0: child -(index + 1)

        Level& child (const juce::String& childName)
        {
            for (auto& c : children)
                if (c->name == childName)
                    return *c;

            children.push_back (std::make_unique<Level>());
            children.back()->name = childName;
            // The size is taken after the push, so the first child is stored as -1 and the second
            // as -2, leaving 0 free for the first item. fill reverses it: -(-2) - 1 gives child 1.
            order.push_back (-(int) children.size());
            return *children.back();
        }

        // Peels off one level per call: "a::b::c" goes to child "a" as "b::c", then to child "b"
        // as the item "c". A path with nothing before or after its first "::" is kept whole as an
        // item.
        void add (const juce::String& path, int id)
        {
            if (path.contains ("::"))
            {
                const auto head = path.upToFirstOccurrenceOf ("::", false, false);
                const auto rest = path.fromFirstOccurrenceOf ("::", false, false);

                if (head.isNotEmpty() && rest.isNotEmpty())
                {
                    child (head).add (rest, id);
                    return;
                }
            }

            items.push_back ({ path, id });
            order.push_back ((int) items.size() - 1);
        }

        // Returns whether a ticked item lies anywhere below, so that each sub-menu on the way to
        // it is ticked as well.
        bool fill (juce::PopupMenu& m, const juce::Array<int>& tickedIds, juce::LookAndFeel* laf) const
        {
            auto anyTicked = false;

            for (auto o : order)
            {
                if (o >= 0)
                {
                    const auto& [text, id] = items[(size_t) o];
                    const auto ticked = tickedIds.contains (id);
                    anyTicked = anyTicked || ticked;
                    m.addItem (id, text, true, ticked);
                    continue;
                }

                auto& c = *children[(size_t) (-o - 1)];
                juce::PopupMenu sub;
                sub.setLookAndFeel (laf);
                // The sub-menu has to be complete before it is added, because addSubMenu takes a
                // copy.
                const auto subTicked = c.fill (sub, tickedIds, laf);
                anyTicked = anyTicked || subTicked;
                m.addSubMenu (c.name, sub, true, nullptr, subTicked, 0);
            }

            return anyTicked;
        }
    };

    Level root;

    for (const auto& e : first)
        root.add (e.path, e.id);

    // The tick list holds zero-based positions.
    juce::Array<int> tickedIds;

    // Item ids are position + 1, so a tick at position 0 marks id 1.
    for (auto t : ticks)
        tickedIds.add (t + 1);

    // Built separately and then moved over the target, so earlier items of the menu are replaced
    // and not added to.
    juce::PopupMenu nested;
    nested.setLookAndFeel (&getLookAndFeel());
    root.fill (nested, tickedIds, &getLookAndFeel());
    menu = std::move (nested);
}

void PanelWithProcessorConnection::refreshTitle()
{
    if (getTitle().isNotEmpty())
    {
        setCustomTitle (getTitle());
    }
    else
    {
        auto text = getPanelTypeName();

        if (currentProcessor.get() != nullptr)
            if (auto* p = connectedProcessor.get())
                text << ": " << p->getId();

        setCustomTitle (text);
    }

    // Called directly because the bounds may not have changed, in which case JUCE would not call
    // it for newly created content.
    resized();
    repaint();
}

void PanelWithProcessorConnection::forwardConnectionToPanels (const juce::Identifier& typeId)
{
    auto* tile = getParentTile();

    if (tile == nullptr || tile->getParentContainer() == nullptr)
        return;

    // The search starts at the tile that holds the container, so it reaches sibling tiles and
    // panels nested deeper inside them.
    auto* containerTile = tile->getParentContainer()->getParentTile();

    if (containerTile == nullptr)
        return;

    for (auto* other : FloatingTile::Iterator<PanelWithProcessorConnection> (containerTile))
        if (other != this && other->getProcessorTypeId() == typeId)
            other->setContentWithUndo (currentProcessor.get(), juce::jmax (0, other->getCurrentIndex()));
}

//==============================================================================
void PanelWithProcessorConnection::comboBoxChanged (juce::ComboBox* c)
{
    comboBoxChangedHook (c);

    if (c == &connectionSelector)
    {
        indexSelector.clear (juce::dontSendNotification);
        currentIndex = -1;

        if (connectionSelector.getSelectedId() == 1)
        {
            // Unregisters while currentProcessor still points to the old processor; the references
            // are cleared afterwards.
            stopListening();
            currentProcessor = nullptr;
            connectedProcessor = nullptr;
            refreshContent();
            return;
        }

        auto* p = findProcessorWithId (getMainSynthChainAsProcessor(), connectionSelector.getText());
        // Only connectedProcessor changes at this point, so the index list below is filled for the
        // new choice. currentProcessor must still be the old one, since the action records it for
        // undo and perform unregisters from it.
        connectedProcessor = p;

        int newIndex = -1;

        if (hasSubIndex())
        {
            refreshIndexList();
            // The first entry is opened straight away; with -1 a panel with a sub-index would stay
            // empty.
            newIndex = 0;
        }

        setContentWithUndo (p, newIndex);
    }
    else if (c == &indexSelector)
    {
        if (indexSelector.getSelectedId() == 1)
        {
            // Drops the index but keeps the processor connected, so a later choice in this
            // selector can use connectedProcessor again.
            currentIndex = -1;
            refreshContent();
        }
        else
        {
            setContentWithUndo (connectedProcessor.get(), indexSelector.getSelectedId() - 2);
        }

        indexSelector.updateSubmenuTicks();
    }
}

void PanelWithProcessorConnection::processorDeleted (Processor*)
{
    // The -1 leaves currentIndex alone; the null processor is enough to remove the content.
    setContentWithUndo (nullptr, -1);
}

void PanelWithProcessorConnection::resized()
{
    // The connection bar is not shown in this program; its state is kept all the same.
    connectionSelector.setVisible (false);
    indexSelector.setVisible (false);
    workspaceButton.setVisible (false);

    if (content != nullptr)
    {
        content->setVisible (true);
        content->setBounds (getLocalBounds());
    }
}

} // namespace orvo
