/*
 * Shows the markdown database as a tree of pages and keeps it in step with the page on display.
 * Tree items are made lazily: opening one creates its children from the database entry and closing
 * one deletes them unless it is kept open, so a search for a link has to open branches as it goes.
 * A rebuilt database comes in as a listener call, is posted to the message thread and there
 * replaces the whole tree, after which a remembered link is opened and selected. A click or the
 * return key goes the other way and tells the renderer which page to show.
 */
#include "engine/markdown/MarkdownPreview.h"

namespace orvo
{

using Treeview = MarkdownPreview::MarkdownDatabaseTreeview;

//==============================================================================
Treeview::Item::Item (const MarkdownDataBase::Item& i, MarkdownPreview& p)
    : item (i), preview (p)
{
    preview.toc.tree.addKeyListener (this);
}

Treeview::Item::~Item()
{
    preview.toc.tree.removeKeyListener (this);
}

bool Treeview::Item::mightContainSubItems()
{
    return ! item.children.empty();
}

juce::String Treeview::Item::getUniqueName() const
{
    return item.url.toString (MarkdownLink::Format::UrlWithAnchor);
}

void Treeview::Item::itemOpennessChanged (bool isNowOpen)
{
    if (item.isAlwaysOpen && ! isNowOpen)
        return;

    // Opening starts from an empty item, so opening it again never adds a child twice. Entries
    // with an empty tocString are left out together with everything below them.
    clearSubItems();

    if (! isNowOpen)
        return;

    const auto shown = preview.renderer.getLastLink();

    for (const auto& child : item.children)
    {
        if (child.tocString.isEmpty())
            continue;

        auto* sub = new Item (child, preview);
        addSubItem (sub);

        if (child.isAlwaysOpen || shown.isChildOf (child.url))
            sub->setOpen (true);
    }
}

int Treeview::Item::getItemWidth() const
{
    const auto font = preview.renderer.getBoldFont (16.0f);
    // Indent, text and 30 px of room make up the width. The loop below covers only the items that
    // exist now, so a long title inside a closed branch doesn't widen the tree.
    auto w = getItemPosition (false).getX() + juce::roundToInt (font.getStringWidthFloat (item.tocString)) + 30;

    for (int i = 0; i < getNumSubItems(); ++i)
        w = juce::jmax (w, getSubItem (i)->getItemWidth());

    return w;
}

void Treeview::Item::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
    }

    g.setColour (item.colour);
    g.fillRect (0, 1, juce::jmin (width, 3), height - 2);

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (preview.renderer.getBoldFont (16.0f));
    g.drawText (item.tocString, juce::Rectangle<int> (8, 0, juce::jmax (0, width - 8), height), juce::Justification::centredLeft, true);
}

void Treeview::Item::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu m;
        preview.addContextMenuItems (m);
        // The menu answers later, when a rebuild may have deleted this item or the preview may be
        // gone, so the callback holds a copy of the link and a safe pointer and never touches the
        // item.
        const auto link = item.url;
        juce::Component::SafePointer<MarkdownPreview> safePreview (&preview);

        m.showMenuAsync (juce::PopupMenu::Options(), [safePreview, link] (int result)
        {
            if (auto* p = safePreview.getComponent())
                p->handleContextMenuResult (result, link);
        });

        return;
    }

    setOpen (true);
    showPage();
}

void Treeview::Item::showPage()
{
    // The list of matches belongs to the page that was searched; a page chosen here ends it.
    preview.closeSearchResults();
    preview.renderer.gotoLink (item.url.withRoot (preview.rootDirectory, true));
}

bool Treeview::Item::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;

    showPage();
    return true;
}

// Looks for the link depth first and leaves the branches leading to it open. Children exist only
// while a branch is open, so each branch is opened before its children are searched and closed
// again if it holds no match; the matching item itself isn't opened.
bool Treeview::Item::searchAndOpen (const MarkdownLink& link)
{
    if (item.url == link)
        return true;

    setOpen (true);

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<Item*> (getSubItem (i)))
            if (sub->searchAndOpen (link))
                return true;

    setOpen (false);
    return false;
}

Treeview::Item* Treeview::Item::findItem (const MarkdownLink& link)
{
    // The root names no page: an invalid link (no page shown yet) would select it.
    if (item.url.getType() != MarkdownLink::Invalid && item.url == link)
        return this;

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* sub = dynamic_cast<Item*> (getSubItem (i)))
            if (auto* found = sub->findItem (link))
                return found;

    return nullptr;
}

//==============================================================================
Treeview::MarkdownDatabaseTreeview (MarkdownPreview& p)
    : parent (p)
{
    addAndMakeVisible (tree);
    tree.setColour (juce::TreeView::backgroundColourId, backgroundColour);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::linesColourId, juce::Colours::red);
    tree.setRootItemVisible (false);
    tree.getViewport()->setScrollBarsShown (true, false);
    tree.getViewport()->setScrollBarThickness (13);
    fader.addScrollBarToAnimate (tree.getViewport()->getVerticalScrollBar());
    postRebuild();

    // Last: a rebuild on another thread may call in from here on.
    parent.getHolder().addDatabaseListener (this);
}

Treeview::~MarkdownDatabaseTreeview()
{
    parent.getHolder().removeDatabaseListener (this);
    // The tree doesn't own its root, and each item takes its key listener off the tree when
    // destroyed, so the root is detached first and deleted while the tree still exists.
    tree.setRootItem (nullptr);
    rootItem.reset();
}

void Treeview::databaseWasRebuilt()
{
    postRebuild();
}

void Treeview::postRebuild()
{
    // Also called on a rebuilding thread, where no weak reference of this component may be made.
    rebuildCallTarget.callAsync ([] (MarkdownDatabaseTreeview& t)
    {
        t.rebuild();
    });
}

void Treeview::rebuild()
{
    tree.setRootItem (nullptr);
    {
        // The updater may be moving a rebuilt database in on its thread.
        auto& db = parent.getHolder().getDatabase();
        const juce::ScopedLock sl (db.getContentLock());
        rootItem = std::make_unique<Item> (db.getRootItem(), parent);
    }
    tree.setRootItem (rootItem.get());
    rootItem->setOpen (true);
    resized();

    if (rootItem->getNumSubItems() == 1)
    {
        // setOpen() acts only on a change, so the single top item is closed first to make sure
        // that opening it builds its children.
        rootItem->getSubItem (0)->setOpen (false);
        rootItem->getSubItem (0)->setOpen (true);
    }

    if (pendingLink.getType() != MarkdownLink::Invalid && pendingLink.toString (MarkdownLink::Format::UrlWithAnchor) != "/")
    {
        // A copy, as scrollToLink() empties pendingLink on success and the anchor is still needed
        // after it.
        const auto link = pendingLink;
        scrollToLink (link);
        selectAnchor (link.toString (MarkdownLink::Format::Anchor).substring (1));
        repaint();
    }
}

void Treeview::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void Treeview::resized()
{
    tree.setBounds (getLocalBounds());
}

void Treeview::setBackgroundColour (juce::Colour c)
{
    backgroundColour = c;
    tree.setColour (juce::TreeView::backgroundColourId, c);
}

int Treeview::getPreferredWidth() const
{
    if (fixedWidth != -1)
        return fixedWidth;

    if (rootItem == nullptr)
        return 300;

    return juce::jmax (300, rootItem->getItemWidth());
}

void Treeview::scrollToLink (const MarkdownLink& link)
{
    if (link.getType() == MarkdownLink::Invalid)
        return;

    if (rootItem == nullptr)
    {
        pendingLink = link;
        return;
    }

    bool found = false;

    // The search starts below the hidden root: run on the root itself, a link that isn't found
    // would close the root and with it the whole tree.
    for (int i = 0; i < rootItem->getNumSubItems() && ! found; ++i)
        if (auto* sub = dynamic_cast<Item*> (rootItem->getSubItem (i)))
            found = sub->searchAndOpen (link);

    // pendingLink is kept here, so a link that waited for the tree is tried again at the next
    // rebuild.
    if (! found)
        return;

    if (auto* item = rootItem->findItem (link))
    {
        item->setSelected (true, true, juce::sendNotification);
        item->setOpen (true);
        tree.scrollToKeepItemVisible (item);
    }

    pendingLink = {};
}

void Treeview::selectAnchor (const juce::String& anchor)
{
    if (rootItem == nullptr)
        return;

    auto a = anchor;

    if (a.isNotEmpty() && ! a.startsWithChar ('#'))
        a = "#" + a;

    if (auto* item = rootItem->findItem (parent.renderer.getLastLink().withAnchor (a)))
    {
        item->setSelected (true, true, juce::sendNotification);
        tree.scrollToKeepItemVisible (item);
    }
}

} // namespace orvo
