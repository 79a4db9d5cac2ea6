#pragma once

#include "ui/code_editor/full/DocTreeBuilder.h"

namespace mcl
{

/** Shows the newest tree of a document tree builder in a tree view, items opened by default. */
class DocTreeView  : public juce::Component,
                     public DocTreeBuilder::Listener
{
public:
    /** One item of the tree; its sub-items are made when it opens and dropped when it closes. */
    class DocTreeViewItem  : public juce::TreeViewItem
    {
    public:
        explicit DocTreeViewItem (DocTreeBuilder::Item::Ptr i) : item (i) {}

        bool mightContainSubItems() override        { return ! item->children.isEmpty(); }
        juce::String getUniqueName() const override { return item->getFullPath(); }
        void itemOpennessChanged (bool isNowOpen) override;
        void paintItem (juce::Graphics& g, int width, int height) override;

        DocTreeBuilder::Item::Ptr item;
    };

    DocTreeView();
    ~DocTreeView() override;

    /** Takes ownership and listens to it. */
    void setBuilder (DocTreeBuilder* newBuilder);
    DocTreeBuilder* getBuilder() const noexcept { return builder.get(); }

    void treeChanged (DocTreeBuilder::Item::Ptr root) override;
    void resized() override;

    juce::TreeView tree;

private:
    std::unique_ptr<DocTreeBuilder> builder;
    std::unique_ptr<DocTreeViewItem> rootItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocTreeView)
};

} // namespace mcl
