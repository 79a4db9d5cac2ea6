#pragma once

#include "ui/controls/SubmenuComboBox.h"

namespace orvo
{

/** One sub-menu of a combo box whose item texts carry paths ("Group::Sub::Item"): it collects
    the item texts of its path and then emits itself, with its nested sub-menus, into a parent
    menu once. The walk over the combo box's items that fills the nodes belongs to the combo box.
*/
struct SubmenuComboBox::SubMenuNode
{
    /** The markup bits of an item text. */
    enum ItemFlags
    {
        PathFlag = 1,           // contains "::"
        HeaderFlag = 2,         // contains "**"
        DisabledFlag = 4,       // contains "~~" (and is no header or separator)
        SeparatorFlag = 8       // contains "___" (and is no header)
    };

    explicit SubMenuNode (const juce::String& nodeName = {}) : name (nodeName) {}
    ~SubMenuNode()                                                  { masterReference.clear(); }

    /** Header wins over separator, separator over disabled; the path bit comes on top. */
    static int parseItemFlags (const juce::String& text);

    /** The node for the path in that array, created where missing: the first path element
        names a node of the array, the rest continues in its children. Returns the last node.
    */
    static SubMenuNode* getOrCreateChild (juce::OwnedArray<SubMenuNode>& nodes, const juce::String& path);

    /** Emits the items (numbered from itemNumber, which runs on) and the child sub-menus into
        this node's menu, then adds that menu to the parent as a sub-menu named after the node,
        ticked when one of its own items is. The node is emptied, so it emits only once.
        tickedIndexes holds zero-based item indexes.
    */
    void addToMenu (juce::PopupMenu& parent, int& itemNumber, const juce::Array<int>& tickedIndexes);

    juce::PopupMenu menu;
    bool anyTicked = false;
    juce::String name;
    juce::StringArray items;
    juce::OwnedArray<SubMenuNode> children;

    /** The placeholder item text: it uses up an item number and shows nothing. */
    static constexpr const char* skipText = "%SKIP%";

    JUCE_DECLARE_WEAK_REFERENCEABLE (SubMenuNode)
    JUCE_DECLARE_NON_COPYABLE (SubMenuNode)
};

} // namespace orvo
