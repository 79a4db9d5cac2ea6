/*
 * Keeps a tree of named items for a document and hands it to listeners after each reported change.
 * codeChanged() replaces root with what createRootItem() returns and then notifies; the Item
 * methods build, search and export the tree.
 */
#include "ui/code_editor/full/DocTreeBuilder.h"

namespace mcl
{

void DocTreeBuilder::Item::addChild (Ptr child)
{
    if (child == nullptr)
        return;

    child->parent = this;
    children.add (child);
}

void DocTreeBuilder::Item::clearChildren()
{
    for (int i = children.size(); --i >= 0;)
        children.remove (i);
}

// Visits an item before its children and stops at the first call that returns true, which then
// passes up through all levels.
bool DocTreeBuilder::Item::callRecursive (const std::function<bool (Item&)>& f)
{
    if (f (*this))
        return true;

    for (auto* c : children)
        if (c->callRecursive (f))
            return true;

    return false;
}

juce::ValueTree DocTreeBuilder::Item::toValueTree() const
{
    juce::ValueTree v ("Item");
    v.setProperty ("ID", name, nullptr);
    v.setProperty ("Line", line, nullptr);

    for (auto* c : children)
        v.appendChild (c->toValueTree(), nullptr);

    return v;
}

// Names are inserted at the front while walking up, so the topmost item comes first: c inside b
// inside a gives a::b::c.
juce::String DocTreeBuilder::Item::getFullPath() const
{
    juce::StringArray names;

    for (auto* i = this; i != nullptr; i = i->getParent())
        names.insert (0, i->name);

    return names.joinIntoString ("::");
}

//==============================================================================
DocTreeBuilder::DocTreeBuilder (TextDocument& d)
    : CoallescatedCodeDocumentListener (d.getCodeDocument()), document (&d)
{
}

DocTreeBuilder::~DocTreeBuilder()
{
    root = nullptr;
    listeners.clear();
}

void DocTreeBuilder::addListener (Listener* l)
{
    // Adding a listener twice has no effect, so it is called once per change.
    for (auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.add (l);
}

void DocTreeBuilder::removeListener (Listener* l)
{
    // Runs backwards because a removal shifts the later entries.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

juce::CodeDocument::Iterator DocTreeBuilder::createIterator() const
{
    return juce::CodeDocument::Iterator (document->getCodeDocument());
}

void DocTreeBuilder::codeChanged (bool, int, int)
{
    root = createRootItem();

    // Iterating over a copy lets a listener add or remove listeners during the call; entries whose
    // object is gone yield null and are skipped.
    auto copy = listeners;

    for (auto& w : copy)
        if (auto* l = w.get())
            l->treeChanged (root);
}

} // namespace mcl
