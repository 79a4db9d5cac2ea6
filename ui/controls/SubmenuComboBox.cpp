#include "ui/controls/SubmenuComboBox.h"

#include "engine/foundation/notification/SafeAsyncCall.h"

namespace orvo
{

namespace
{
const juce::String pathSeparator ("::");
const juce::String headerMark ("**");
const juce::String separatorMark ("___");
const juce::String disabledMark ("~~");
const juce::String skipEntry ("%SKIP%");

/** A submenu named by a path: the entries written into it and its nested submenus. */
struct SubmenuNode
{
    explicit SubmenuNode (const juce::String& n)  : name (n) {}

    bool isEmpty() const noexcept  { return entries.isEmpty() && children.isEmpty(); }

    juce::String name;
    juce::StringArray entries;
    juce::OwnedArray<SubmenuNode> children;
};

SubmenuNode& findOrCreate (juce::OwnedArray<SubmenuNode>& nodes, const juce::String& name)
{
    for (auto* n : nodes)
        if (n->name == name)
            return *n;

    return *nodes.add (new SubmenuNode (name));
}

SubmenuNode* find (juce::OwnedArray<SubmenuNode>& nodes, const juce::String& name)
{
    for (auto* n : nodes)
        if (n->name == name)
            return n;

    return nullptr;
}

/** Builds one menu level; the id counter runs on through the submenus. */
struct MenuBuilder
{
    const juce::Array<int>& ticks;
    juce::LookAndFeel* lookAndFeel;
    SubmenuComboBox::ItemTextMap* itemTexts;
    juce::OwnedArray<SubmenuNode> roots;
    int nextId = 1;

    /** Adds one entry that is not a submenu path; true when it added a ticked item. */
    bool addPlainEntry (juce::PopupMenu& menu, const juce::String& entry)
    {
        if (entry == skipEntry)
        {
            ++nextId;
            return false;
        }

        if (entry.contains (headerMark))
        {
            menu.addSectionHeader (entry.removeCharacters ("*"));
            return false;
        }

        if (entry.contains (separatorMark))
        {
            menu.addSeparator();
            return false;
        }

        const auto id = nextId++;
        const auto text = entry.removeCharacters ("~|");
        const auto ticked = ticks.contains (id - 1);

        menu.addItem (id, text, ! entry.contains (disabledMark), ticked);

        if (itemTexts != nullptr)
            (*itemTexts)[id] = text;

        if (entry.endsWithChar ('|'))
            menu.addColumnBreak();

        return ticked;
    }

    /** Adds the node's entries, then its children, then the node as a submenu of the parent
        menu, and empties the node so that it is added once. Returns whether the entry is
        ticked: a ticked item or a ticked nested submenu ticks it, so the path to the selection
        shows.
    */
    bool addSubmenu (juce::PopupMenu& parentMenu, SubmenuNode& node)
    {
        if (node.isEmpty())
            return false;

        juce::PopupMenu sub;
        sub.setLookAndFeel (lookAndFeel);
        auto anyTicked = false;

        for (const auto& e : node.entries)
            anyTicked = addPlainEntry (sub, e) || anyTicked;

        for (auto* child : node.children)
            anyTicked = addSubmenu (sub, *child) || anyTicked;

        parentMenu.addSubMenu (node.name, sub, true, nullptr, anyTicked, 0);

        node.entries.clear();
        node.children.clear();
        return anyTicked;
    }

    juce::PopupMenu build (const juce::StringArray& items)
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (lookAndFeel);

        for (const auto& entry : items)
        {
            if (! entry.contains (pathSeparator))
                continue;

            const auto path = entry.upToLastOccurrenceOf (pathSeparator, false, false);
            const auto text = entry.fromLastOccurrenceOf (pathSeparator, false, false);

            if (path.isEmpty() || text.isEmpty())
                continue;

            juce::StringArray names;

            for (auto rest = path; rest.isNotEmpty();)
            {
                names.add (rest.upToFirstOccurrenceOf (pathSeparator, false, false));
                rest = rest.fromFirstOccurrenceOf (pathSeparator, false, false);
            }

            auto* node = &findOrCreate (roots, names[0]);

            for (int i = 1; i < names.size(); ++i)
                node = &findOrCreate (node->children, names[i]);

            node->entries.add (text);
        }

        for (const auto& entry : items)
        {
            if (entry.contains (pathSeparator))
            {
                if (auto* node = find (roots, entry.upToFirstOccurrenceOf (pathSeparator, false, false)))
                    addSubmenu (menu, *node);

                continue;
            }

            addPlainEntry (menu, entry);
        }

        return menu;
    }
};

bool menuHoldsId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return true;

    return false;
}
} // namespace

//==============================================================================
SubmenuComboBox::SubmenuComboBox (const juce::String& name, bool useCustomPopupMenu)
    : juce::ComboBox (name),
      updater (*this)
{
    setUseCustomPopup (useCustomPopupMenu);
}

SubmenuComboBox::~SubmenuComboBox()
{
    removeListener (&updater);
}

juce::PopupMenu SubmenuComboBox::parseFromStringArray (const juce::StringArray& items,
                                                       const juce::Array<int>& ticks,
                                                       juce::LookAndFeel* lookAndFeel,
                                                       ItemTextMap* itemTexts)
{
    MenuBuilder builder { ticks, lookAndFeel, itemTexts, {} };
    return builder.build (items);
}

juce::PopupMenu SubmenuComboBox::parseFromStringArray (const juce::StringArray& items,
                                                       std::initializer_list<int> ticks,
                                                       juce::LookAndFeel* lookAndFeel,
                                                       ItemTextMap* itemTexts)
{
    const juce::Array<int> tickList (ticks);
    return parseFromStringArray (items, tickList, lookAndFeel, itemTexts);
}

//==============================================================================
void SubmenuComboBox::createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts,
                                       const juce::Array<int>& ticks)
{
    menu = parseFromStringArray (itemTexts, ticks, &getLookAndFeel());
}

bool SubmenuComboBox::useCustomPopup() const
{
    return customPopup;
}

void SubmenuComboBox::setUseCustomPopup (bool shouldUseCustomPopup)
{
    if (customPopup == shouldUseCustomPopup)
        return;

    customPopup = shouldUseCustomPopup;

    if (customPopup)
        addListener (&updater);
    else
        removeListener (&updater);

    rebuildPopupMenu();
}

void SubmenuComboBox::rebuildPopupMenu()
{
    if (! useCustomPopup())
        return;

    auto* root = getRootMenu();
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (*root); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            continue;

        // A separator keeps its place and takes no id, so the ids after it stay those of
        // the combo box's own items.
        texts.add (item.isSeparator ? separatorMark : item.text);
    }

    // The tick list holds zero-based positions: the selected id i is position i - 1.
    juce::Array<int> ticks;
    const auto selected = getSelectedId();

    if (selected > 0)
        ticks.add (selected - 1);

    createPopupMenu (*root, texts, ticks);

    // The shown text is the item's new, shorter one; the combo box reports no selection while
    // its label and the item disagree.
    if (selected > 0)
        setSelectedId (selected, juce::dontSendNotification);

    updateSubmenuTicks();
}

void SubmenuComboBox::updateSubmenuTicks()
{
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (*getRootMenu()); it.next();)
    {
        auto& item = it.getItem();

        if (item.subMenu != nullptr)
            item.isTicked = selected != 0 && menuHoldsId (*item.subMenu, selected);
    }
}

//==============================================================================
void SubmenuComboBox::Updater::comboBoxChanged (juce::ComboBox*)
{
    SafeAsyncCall::call (*this, [] (Updater& u) { u.parent.updateSubmenuTicks(); });
}

} // namespace orvo
