/*
 * Turns item texts with "::" paths into nested popup menus. getOrCreateChild builds the tree one
 * path element at a time; addToMenu then walks it depth first and lets parseItemFlags decide what
 * each text becomes. One item number, passed by reference, runs through the whole walk, so
 * changing the order of the steps changes the ids.
 */
#include "script_editor/SubMenuNode.h"

namespace orvo
{

int SubmenuComboBox::SubMenuNode::parseItemFlags (const juce::String& text)
{
    int flags = 0;

    if (text.contains ("**"))
        flags = HeaderFlag;
    else if (text.contains ("___"))
        flags = SeparatorFlag;
    else if (text.contains ("~~"))
        flags = DisabledFlag;

    if (text.contains ("::"))
        flags |= PathFlag;

    return flags;
}

SubmenuComboBox::SubMenuNode* SubmenuComboBox::SubMenuNode::getOrCreateChild (juce::OwnedArray<SubMenuNode>& nodes,
                                                                              const juce::String& path)
{
    const auto first = path.upToFirstOccurrenceOf ("::", false, false);
    const auto rest = path.fromFirstOccurrenceOf ("::", false, false);

    SubMenuNode* node = nullptr;

    for (auto* n : nodes)
    {
        if (n->name == first)
        {
            node = n;
            break;
        }
    }

    if (node == nullptr)
        node = nodes.add (new SubMenuNode (first));

    // For "A::B" this finds or adds A, then repeats with "B" in its children. An empty rest ends
    // the recursion.
    if (rest.isNotEmpty())
        return getOrCreateChild (node->children, rest);

    return node;
}

void SubmenuComboBox::SubMenuNode::addToMenu (juce::PopupMenu& parent, int& itemNumber, const juce::Array<int>& tickedIndexes)
{
    if (items.isEmpty() && children.isEmpty())
        return;

    for (const auto& item : items)
    {
        if (item == skipText)
        {
            // The number still advances, so later items keep their ids.
            ++itemNumber;
            continue;
        }

        // Item numbers start at 1 and indexes at 0. Headers and separators use up no number.
        const auto ticked = tickedIndexes.contains (itemNumber - 1);
        const auto flags = parseItemFlags (item);

        if ((flags & HeaderFlag) != 0)
        {
            menu.addSectionHeader (item.removeCharacters ("*"));
        }
        else if ((flags & SeparatorFlag) != 0)
        {
            menu.addSeparator();
        }
        else
        {
            menu.addItem (itemNumber++, item.removeCharacters ("~|"), (flags & DisabledFlag) == 0, ticked);

            if (item.endsWithChar ('|'))
                menu.addColumnBreak();

            anyTicked = anyTicked || ticked;
        }
    }

    for (auto* child : children)
        child->addToMenu (menu, itemNumber, tickedIndexes);

    // The menu is copied into the parent, so it must be complete by now.
    parent.addSubMenu (name, menu, true, nullptr, anyTicked, 0);
    items.clear();
    children.clear();
}

} // namespace orvo
