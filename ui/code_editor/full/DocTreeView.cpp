/*
 * Keeps a tree view in step with the trees a document tree builder hands out. setBuilder takes the
 * builder and registers the view as its listener, and each tree reported to treeChanged replaces
 * the root item. Items below the root are made from the document items when their parent opens.
 */
#include "ui/code_editor/full/DocTreeView.h"

namespace mcl
{

void DocTreeView::DocTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        for (auto* c : item->children)
            addSubItem (new DocTreeViewItem (c));
    }
    else
    {
        clearSubItems();
    }
}

void DocTreeView::DocTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawText (item->name, 0, 0, width, height, juce::Justification::centredLeft, true);
}

//==============================================================================
DocTreeView::DocTreeView()
{
    addAndMakeVisible (tree);
}

DocTreeView::~DocTreeView()
{
    // The tree view holds a plain pointer to the root item, so it is detached before the item is
    // deleted.
    tree.setRootItem (nullptr);
    rootItem.reset();

    if (builder != nullptr)
        builder->removeListener (this);

    builder.reset();
}

void DocTreeView::setBuilder (DocTreeBuilder* newBuilder)
{
    // Without this return, reset would delete the builder and go on holding its address.
    if (newBuilder == builder.get())
        return;

    if (builder != nullptr)
        builder->removeListener (this);

    builder.reset (newBuilder);

    if (builder != nullptr)
        builder->addListener (this);
}

void DocTreeView::treeChanged (DocTreeBuilder::Item::Ptr root)
{
    tree.setRootItem (nullptr);
    rootItem.reset();

    if (root != nullptr)
    {
        rootItem = std::make_unique<DocTreeViewItem> (root);
        tree.setRootItem (rootItem.get());
    }

    tree.setDefaultOpenness (true);
    tree.setRootItemVisible (false);
    resized();
}

void DocTreeView::resized()
{
    tree.setBounds (getLocalBounds());
}

} // namespace mcl
