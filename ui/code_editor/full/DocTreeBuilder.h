#pragma once

#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** Turns a document into a tree of named, line-numbered items, anew after every change, and
    hands each new tree to its listeners. A language-specific subclass builds the tree.
*/
class DocTreeBuilder  : public CoallescatedCodeDocumentListener
{
public:
    /** One node of the tree: a name at a line. */
    class Item  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Item>;

        Item (int lineNumber, const juce::String& itemName) : line (lineNumber), name (itemName) {}
        ~Item() override { masterReference.clear(); }

        void addChild (Ptr child);
        void clearChildren();
        Item* getParent() const noexcept { return parent.get(); }

        Item* const* begin() const noexcept { return children.begin(); }
        Item* const* end() const noexcept   { return children.end(); }

        /** Depth first from this item; stops at the first call that returns true. */
        bool callRecursive (const std::function<bool (Item&)>& f);

        /** "Item" trees with "ID" (the name) and "Line", one child per child item. */
        juce::ValueTree toValueTree() const;

        /** The names from the root down to this item, joined with "::". */
        juce::String getFullPath() const;

        int line = 0;
        juce::String name;
        juce::ReferenceCountedArray<Item> children;
        juce::WeakReference<Item> parent;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Item)
    };

    /** Receives every new tree. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void treeChanged (Item::Ptr root) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    explicit DocTreeBuilder (TextDocument& d);
    ~DocTreeBuilder() override;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** An iterator at the start of the document, for subclasses that scan it. */
    juce::CodeDocument::Iterator createIterator() const;

    /** Builds a complete tree from the document. */
    virtual Item::Ptr createRootItem() = 0;

    /** Rebuilds the tree and hands it to the listeners still alive, in registration order. */
    void codeChanged (bool wasInserted, int startIndex, int endIndex) override;

    Item::Ptr getRoot() const { return root; }

protected:
    TextDocument* document;

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
    Item::Ptr root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocTreeBuilder)
};

} // namespace mcl
