/*
 * Builds a popup panel that lists the connections leaving a macro or modulation source, or those
 * arriving at a single parameter, with one row per connection. The constructor picks the side and
 * collects the connection trees; rebuild then turns those that pass the search text into rows. Row
 * buttons post their work to the message loop, because the tree change or closing the popup can
 * destroy the row that was clicked. When the panel lists a source's own connections, it listens to
 * that tree, so a removed connection loses its row. In parameter mode an unautomated parameter
 * also gets a button that offers the ancestors' macros and modulation sources.
 */
#include "lattix/editor/MacroPropertyEditor.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/LocalCableConversion.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/Parameter.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/NodeComponent.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

namespace
{
constexpr int rowHeight = 24;
constexpr int rowGap = 10;
// Rows start below the header that Content draws: the title ends at 35 and the search bar at 64,
// which leaves a gap of 20.
constexpr int contentTop = 84;
// Width of the rows without the scroll bar, whose thickness is added to get the panel's width.
constexpr int editorWidth = 400;

/** "NodeColour" as stored: numbers and booleans as ARGB, "0x..." as hexadecimal, other texts decimal. */
juce::Colour readColour (const juce::var& v)
{
    if (v.isString())
    {
        // Parsing goes through 64 bits because an opaque ARGB value does not fit a signed int:
        // "4294901760" and "0xffff0000" both give opaque red. The prefix test is case-sensitive.
        const auto s = v.toString();
        return juce::Colour ((juce::uint32) (s.startsWith ("0x") ? s.getHexValue64() : s.getLargeIntValue()));
    }

    // A negative int keeps its bit pattern through the two casts: -65536 becomes 0xffff0000. A
    // missing property gives 0, which is fully transparent.
    return juce::Colour ((juce::uint32) (juce::int64) v);
}

// Unfolds the node and its ancestors so that it can be seen, then makes it the selection. The
// caller passes a weak reference's content from a posted callback, so null is an expected input.
void revealNode (NodeBase* n)
{
    if (n == nullptr)
        return;

    auto* um = n->getUndoManager();

    for (auto t = n->getValueTree(); t.isValid(); t = t.getParent())
    {
        // The parent chain also holds trees of other types, such as the lists between nodes; only
        // the nodes themselves are unfolded.
        if (t.getType().toString() != "Node")
            continue;

        t.setProperty ("Folded", false, um);

        // Tested after the write, so a locked node is itself unfolded, while everything above it
        // keeps its state.
        if ((bool) t.getProperty ("Locked", false))
            break;
    }

    if (auto* network = n->getRootNetwork())
    {
        network->getSelection().deselectAll();
        network->addToSelection (n, 0);
    }
}
} // namespace

//==============================================================================
MacroPropertyEditor::ConnectionEditor::ConnectionEditor (NodeBase* n, juce::ValueTree d, bool source)
    : node (n), data (d), showSource (source)
{
    deleteButton.setTooltip ("Delete connection");
    gotoButton.setTooltip ("Show target");
    localButton.setTooltip ("Replace connection with local cable node");
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (gotoButton);

    // Must come before the cable test below, since addAndMakeVisible would show the button again.
    addAndMakeVisible (localButton);

    if (auto* network = n != nullptr ? n->getRootNetwork() : nullptr)
    {
        if (auto* target = network->findNodeById (data["NodeId"].toString()))
        {
            // a connection into a cable is a cable already
            localButton.setVisible (! target->getPath().replace (".", "::").contains ("local_cable"));

            // The nearest colour wins: the search starts at the target node and climbs through its
            // ancestors. A colour with zero alpha counts as not set, so the climb goes on past it.
            for (auto t = target->getValueTree(); t.isValid(); t = t.getParent())
            {
                if (t.hasProperty ("NodeColour"))
                {
                    auto c = readColour (t["NodeColour"]);

                    if (! c.isTransparent())
                    {
                        colour = c;
                        break;
                    }
                }
            }
        }
    }

    setSize (editorWidth, rowHeight);
}

void MacroPropertyEditor::ConnectionEditor::buttonClicked (juce::Button* b)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    if (b == &deleteButton)
    {
        // Removing the connection can make the panel rebuild and delete this row, so the removal
        // waits until the click has been handled. The lambda captures a copy of the tree handle,
        // which keeps the connection alive without the row. The parent is looked up only when the
        // lambda runs, so a second queued click finds none and does nothing.
        auto d = data;
        auto* um = n->getUndoManager();

        juce::MessageManager::callAsync ([d, um]() mutable
        {
            auto parent = d.getParent();

            if (parent.isValid())
                parent.removeChild (d, um);
        });
    }
    else if (b == &localButton)
    {
        // Node and connection may both go before the lambda runs: the weak reference covers the
        // node, the parent test a connection that was removed meanwhile.
        juce::WeakReference<NodeBase> safe (n);
        auto d = data;

        juce::MessageManager::callAsync ([safe, d]
        {
            auto* network = safe != nullptr ? safe->getRootNetwork() : nullptr;

            if (network == nullptr || ! d.getParent().isValid())
                return;

            LocalCableConversion::convertConnectionToLocalCable (*network, d, [] (const juce::String&)
            {
                return orvo::MessageWithIcon::getCustomName ("Local Cable", LocalCableConversion::namePrompt);
            });
        });
    }
    else if (b == &gotoButton)
    {
        auto* network = n->getRootNetwork();

        if (network == nullptr)
            return;

        NodeBase* toShow = nullptr;

        if (showSource)
        {
            // A connection stores only its target's ids, so the source is found by position: climb
            // to the nearest enclosing node. A detached connection ends in an invalid tree and
            // nothing is shown.
            auto t = data.getParent();

            while (t.isValid() && t.getType().toString() != "Node")
                t = t.getParent();

            if (t.isValid())
                toShow = network->findNodeForTree (t, false);
        }
        else
        {
            toShow = network->findNodeById (data["NodeId"].toString());
        }

        if (toShow != nullptr)
        {
            juce::WeakReference<NodeBase> safe (toShow);
            // Looked up now, while the row is still in the component hierarchy; the lambda must
            // not use the row itself. Without a viewport the node is still revealed.
            juce::Component::SafePointer<orvo::ZoomableViewport> viewport (findParentComponentOfClass<orvo::ZoomableViewport>());

            juce::MessageManager::callAsync ([safe, viewport]
            {
                revealNode (safe.get());

                // the popup goes once the node is shown (this row goes with it)
                if (viewport != nullptr)
                    viewport->setCurrentModalWindow (nullptr, {});
            });
        }
    }
}

void MacroPropertyEditor::ConnectionEditor::resized()
{
    // Each removeFrom call shrinks the strip, so the order sets the layout: delete at the far
    // right, goto at the far left, local next to it. Each button ends up 20 by 20.
    auto top = getLocalBounds().removeFromTop (rowHeight);
    deleteButton.setBounds (top.removeFromRight (rowHeight).reduced (2));
    gotoButton.setBounds (top.removeFromLeft (rowHeight).reduced (2));
    localButton.setBounds (top.removeFromLeft (rowHeight).reduced (2));
}

void MacroPropertyEditor::ConnectionEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    const auto font = juce::Font ("Consolas", 15.0f, juce::Font::plain);
    const auto text = getConnectionText (showSource, data);
    auto top = getLocalBounds().removeFromTop (rowHeight);

    if (! colour.isTransparent())
    {
        // Fills the space on both sides of the centred text with the target's colour, leaving out
        // the buttons. For a 400 wide row, the inner width is 394; a text of 194 gives a side of
        // 100. With the local button visible, the left bar is 100 - 40 = 60 wide and the right bar
        // 100 - 20 = 80.
        auto row = top.reduced (3).toFloat();
        const auto textWidth = font.getStringWidthFloat (text);
        const auto side = (row.getWidth() - textWidth) * 0.5f;
        const auto leftButtons = 20.0f + (localButton.isVisible() ? (float) localButton.getWidth() : 0.0f);
        const auto rightButtons = (float) deleteButton.getWidth();

        auto left = row.withWidth (side).withTrimmedLeft (leftButtons).reduced (0.0f, 1.0f);
        auto right = row.withTrimmedLeft (side + textWidth).withTrimmedRight (rightButtons).reduced (0.0f, 1.0f);

        g.setColour (colour);

        // A long text leaves no room beside the buttons, and the computed width is then zero or
        // negative.
        if (left.getWidth() > 0.0f)
            g.fillRoundedRectangle (left, 3.0f);

        if (right.getWidth() > 0.0f)
            g.fillRoundedRectangle (right, 3.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, top, juce::Justification::centred);
}

//==============================================================================
void MacroPropertyEditor::Content::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Lato", 15.0f, juce::Font::bold));
    g.drawText ("Connections", juce::Rectangle<int> (16, 5, juce::jmax (0, getWidth() - 16), 30), juce::Justification::centred);

    // a magnifier: ring and handle
    juce::Path icon;
    icon.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    icon.addEllipse (2.0f, 2.0f, 6.0f, 6.0f);
    // Even-odd filling turns the inner circle into a hole; with non-zero winding the ring would be
    // a solid disc. The handle starts at 8.5, about where the outer circle crosses the diagonal,
    // so it hardly overlaps the ring.
    icon.setUsingNonZeroWinding (false);
    icon.addLineSegment ({ 8.5f, 8.5f, 14.0f, 14.0f }, 2.0f);
    // Half a turn moves the handle to the upper left. It also takes the path to negative
    // coordinates, so it has to come before the icon is fitted into its box left of the search
    // bar.
    icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    orvo::PathFactory::scalePath (icon, { 4.0f, 44.0f, 16.0f, 16.0f });
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (icon);
}

void MacroPropertyEditor::Content::resized()
{
    searchBar.setBounds (24, 40, juce::jmax (0, getWidth() - 24), 24);
}

//==============================================================================
MacroPropertyEditor::MacroPropertyEditor (NodeBase* n, juce::ValueTree data, const juce::Identifier& childId)
    : node (n)
{
    // Decides which end the panel shows. True lists the targets stored under the given child tree;
    // false lists the sources that drive the parameter whose tree is data.
    listsOwnConnections = dynamic_cast<NodeContainer*> (n) != nullptr || childId.toString() == "ModulationTargets";

    content.searchBar.addListener (this);
    content.searchBar.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.2f));
    content.searchBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    content.searchBar.setFont (juce::Font ("Lato", 13.0f, juce::Font::plain));
    content.addAndMakeVisible (content.searchBar);

    if (listsOwnConnections)
    {
        connectionTree = data.getChildWithName (childId);
        // Registered on the member, not on a temporary, because a ValueTree listener belongs to
        // the handle it was added to. If the child tree doesn't exist, the handle is invalid and
        // the list stays empty.
        connectionTree.addListener (this);

        for (auto c : connectionTree)
            connections.add (c);
    }
    else
    {
        // Finds the parameter by tree identity rather than by ID. Without a match the parameter
        // stays null, which leaves the list empty and the add button hidden. The node must not be
        // null on this path.
        for (int i = 0; i < n->getNumParameters(); ++i)
            if (n->getParameterFromIndex (i)->getTreeData() == data)
                parameter = n->getParameterFromIndex (i);

        if (auto* p = parameter.get())
        {
            for (auto* macro : p->getConnectedMacroParameters())
            {
                auto macroTree = macro->getTreeData();
                auto cTree = macroTree.getOrCreateChildWithName ("Connections", n->getUndoManager());

                // A macro can drive several parameters, so only the entries aimed at this one are
                // taken.
                for (auto c : cTree)
                    if (p->matchesConnection (c))
                        connections.addIfNotAlreadyThere (c);
            }
        }
    }

    // False leaves ownership with this class: content is a member, and the viewport must not
    // delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    if (auto* p = parameter.get())
    {
        // An automated parameter shows its current source and gets no add button; only one that is
        // not automated can be connected from here.
        if ((bool) data.getProperty ("Automated", false))
        {
            auto source = p->getConnectionSourceTree (false);

            if (source.isValid())
                connections.addIfNotAlreadyThere (source);
        }
        else
        {
            addAndMakeVisible (addButton);
            addButton.addListener (this);
        }
    }

    const auto width = editorWidth + viewport.getScrollBarThickness();
    const auto num = connections.size();
    // Two connections give 320 and five give 650, while six would give 760 and are capped at 700.
    // The add button's 32 come on top of the cap.
    auto height = juce::jmin (num == 0 ? 10 : num * 110 + 100, 700);

    if (addButton.isVisible())
        height += 32;

    // Equal limits pin the width, so that resizing changes the height alone.
    constrainer.setMinimumWidth (width);
    constrainer.setMaximumWidth (width);
    addAndMakeVisible (resizer);
    setSize (width, height);
    rebuild();
}

MacroPropertyEditor::~MacroPropertyEditor()
{
    connectionTree.removeListener (this);
}

// With the flag true the text names the driving end, found by climbing the tree, otherwise the
// driven end from the stored ids. A detached connection yields just "." because invalid trees
// return empty properties.
juce::String MacroPropertyEditor::ConnectionEditor::getConnectionText (bool target, juce::ValueTree c)
{
    // Node / Parameters / Parameter / Connections / Connection
    if (target)
        return c.getParent().getParent().getParent().getParent()["ID"].toString() + "." + c.getParent().getParent()["ID"].toString();

    return c["NodeId"].toString() + "." + c["ParameterId"].toString();
}

void MacroPropertyEditor::rebuild()
{
    // Deletes all rows, so this must not run inside a row's own button callback.
    editors.clear();

    for (auto& c : connections)
    {
        const auto sourceSide = ! listsOwnConnections;

        // Both sides are lower case, so "osc" finds "Osc1.Frequency". Filtered entries stay in
        // connections and return when the search text is cleared.
        if (searchText.isNotEmpty() && ! ConnectionEditor::getConnectionText (sourceSide, c).toLowerCase().contains (searchText))
            continue;

        auto showSource = parameter != nullptr && c != parameter->getTreeData();
        auto* row = editors.add (new ConnectionEditor (node.get(), c, showSource));
        content.addAndMakeVisible (row);
    }

    content.setSize (editorWidth, contentTop + (rowHeight + rowGap) * editors.size());

    auto y = contentTop;

    for (auto* row : editors)
    {
        row->setBounds (0, y, editorWidth, rowHeight);
        y += rowHeight + rowGap;
    }

    // The panel's own size has not changed, so the layout and the visibility of viewport and
    // resizer have to be updated by hand.
    resized();
}

void MacroPropertyEditor::textEditorTextChanged (juce::TextEditor& e)
{
    searchText = e.getText().toLowerCase();
    rebuild();
}

// Runs once to fill the menu and again to resolve the chosen id, so ids must follow from the walk
// order alone. Macros count up from 9000 and modulation sources from 12000; the section headers
// rely on that split.
std::vector<MacroPropertyEditor::MenuEntry> MacroPropertyEditor::getAddMenuEntries() const
{
    std::vector<MenuEntry> macros, modulation;
    auto* n = node.get();

    if (parameter == nullptr || n == nullptr)
        return {};

    // Starts at the parent, so the nearest ancestor's entries come first and the node's own
    // parameters are not offered.
    for (auto* a = n->getParentNode(); a != nullptr; a = a->getParentNode())
    {
        const auto ancestorId = a->getValueTree()["ID"].toString();

        if (auto* container = dynamic_cast<NodeContainer*> (a))
        {
            for (auto& child : container->getNodeList())
            {
                if (dynamic_cast<ModulationSourceNode*> (child.get()) != nullptr)
                {
                    auto* d = new juce::DynamicObject();
                    d->setProperty ("Automated", true);
                    d->setProperty ("ID", child->getValueTree()["ID"]);
                    d->setProperty ("ParameterId", juce::String());
                    modulation.push_back ({ 12000 + (int) modulation.size(), ancestorId + child->getValueTree()["ID"].toString(), juce::var (d) });
                }
            }
        }

        for (int i = 0; i < a->getNumParameters(); ++i)
        {
            auto* d = new juce::DynamicObject();
            d->setProperty ("Automated", false);
            d->setProperty ("ID", ancestorId);
            const auto pid = a->getParameterFromIndex (i)->getTreeData()["ID"].toString();
            d->setProperty ("ParameterId", pid);
            macros.push_back ({ 9000 + (int) macros.size(), ancestorId + pid, juce::var (d) });
        }
    }

    // Keeps all macros ahead of all modulation sources, so each menu section is one unbroken run.
    macros.insert (macros.end(), modulation.begin(), modulation.end());
    return macros;
}

void MacroPropertyEditor::applyMenuResult (int itemId)
{
    if (parameter == nullptr)
        return;

    // A dismissed menu returns 0, which matches no entry because the ids start at 9000.
    for (auto& e : getAddMenuEntries())
        if (e.itemId == itemId)
            parameter->addConnectionFrom (e.description);
}

void MacroPropertyEditor::buttonClicked (juce::Button* b)
{
    if (b != &addButton || parameter == nullptr)
        return;

    juce::PopupMenu m;
    const auto entries = getAddMenuEntries();
    bool macroSection = false, modSection = false;

    // A header is added just before the first entry of its kind, so a section without entries gets
    // none.
    for (auto& e : entries)
    {
        if (e.itemId < 12000 && ! macroSection)
        {
            m.addSectionHeader ("Connect to Macro Parameter");
            macroSection = true;
        }

        if (e.itemId >= 12000 && ! modSection)
        {
            m.addSectionHeader ("Connect to Modulation");
            modSection = true;
        }

        m.addItem (e.itemId, e.text);
    }

    // The panel can be closed while the menu is open; the result is then dropped.
    juce::Component::SafePointer<MacroPropertyEditor> safeThis (this);
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->applyMenuResult (result);
    });
}

void MacroPropertyEditor::resized()
{
    // Depends on the unfiltered connections, not the rows: a search without hits must not hide the
    // search bar, which sits inside the viewport.
    viewport.setVisible (! connections.isEmpty());
    resizer.setVisible (connections.size() > 2);

    auto area = getLocalBounds();

    if (addButton.isVisible())
        addButton.setBounds (area.removeFromBottom (32));

    viewport.setBounds (area);

    const auto t = viewport.getScrollBarThickness();
    resizer.setBounds (getWidth() - t, getHeight() - t, t, t);
}

void MacroPropertyEditor::valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree&)
{
    if (parentTree == connectionTree)
        rebuild();
}

void MacroPropertyEditor::valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int)
{
    // The listener also hears changes deeper in the tree, so other parents are ignored.
    if (parentTree != connectionTree)
        return;

    // Has to precede the rebuild, which would otherwise create a row for the removed connection
    // again.
    connections.removeAllInstancesOf (child);
    rebuild();
}

} // namespace lattix
