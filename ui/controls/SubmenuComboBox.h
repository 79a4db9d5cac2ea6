#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <map>

namespace orvo
{

/** A combo box that can show its items in nested submenus, and the parser that turns a flat list
    of item texts into a popup menu.

    Scripts and projects describe menus as lists of texts with a small markup: "**Title**" is a
    section header, "___" a separator, "~~Off~~" a disabled item, "Next|" an item followed by a
    new column, "%SKIP%" uses up an item id and "Group::Sub::Item" places the item in nested
    submenus. When its custom popup is on, the combo box rebuilds its own menu through the parser
    and keeps the ticks of its submenu entries in step with the selection. Message thread only.
*/
class SubmenuComboBox  : public juce::ComboBox
{
public:
    /** Maps every item id of a parsed menu to the text the item shows. */
    using ItemTextMap = std::map<int, juce::String>;

    /** The tree of nested sub-menus built from item texts with "::" paths; the script editor
        defines it (script_editor/SubMenuNode.h).
    */
    struct SubMenuNode;

    explicit SubmenuComboBox (const juce::String& name = {}, bool useCustomPopupMenu = false);
    ~SubmenuComboBox() override;

    //==============================================================================
    /** Builds a menu from the item texts. Item ids count from 1 in the order the items are added
        (headers and separators take none); the tick list holds zero-based positions, so the item
        with id i is ticked when i - 1 is in it. When itemTexts is given, it receives the text of
        every item by its id: ids skip headers and separators and submenus renumber them, so the
        position in the list is not the id.
    */
    static juce::PopupMenu parseFromStringArray (const juce::StringArray& items,
                                                 const juce::Array<int>& ticks,
                                                 juce::LookAndFeel* lookAndFeel,
                                                 ItemTextMap* itemTexts = nullptr);

    /** The same, with the tick positions written in place. */
    static juce::PopupMenu parseFromStringArray (const juce::StringArray& items,
                                                 std::initializer_list<int> ticks,
                                                 juce::LookAndFeel* lookAndFeel,
                                                 ItemTextMap* itemTexts = nullptr);

    //==============================================================================
    /** Replaces the menu with the parser's result, built with this combo box's look-and-feel. */
    virtual void createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts,
                                  const juce::Array<int>& ticks);

    /** Whether this combo box shows its items through the parser. */
    virtual bool useCustomPopup() const;

    /** Switches the custom popup on or off; a change rebuilds the menu. */
    void setUseCustomPopup (bool shouldUseCustomPopup);

    /** With the custom popup on, rebuilds the menu from the texts of its top-level items, so
        that "Group::Item" texts become submenus, and ticks the submenus holding the selection.
        Call it after the items changed.
    */
    void rebuildPopupMenu();

    /** Ticks every top-level submenu entry exactly when its submenu, searched recursively,
        holds the selected id; other entries are left alone.
    */
    void updateSubmenuTicks();

private:
    /** Re-ticks the submenu entries when the selection changes, on the message thread. */
    class Updater  : public juce::ComboBox::Listener
    {
    public:
        explicit Updater (SubmenuComboBox& owner) noexcept  : parent (owner) {}

        void comboBoxChanged (juce::ComboBox*) override;

    private:
        SubmenuComboBox& parent;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Updater)
    };

    bool customPopup = false;
    Updater updater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubmenuComboBox)
};

} // namespace orvo
