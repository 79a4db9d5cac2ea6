#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The interface's dark look of popup menus, menu bars, combo boxes and tooltips; the base of
    the dialog and global look-and-feels.

    It also holds the drawing helpers that other look-and-feels and editors share: the
    gradient box behind controls and the modal menu shown at a component.
*/
class PopupLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    PopupLookAndFeel();
    ~PopupLookAndFeel() override = default;

    //==============================================================================
    /** The gradient box behind combo boxes, toggle buttons and knob labels, in the
        component's item colours (the defaults without a component), outlined in its bgColour
        when the box has an area.
    */
    static void drawControlBackground (juce::Graphics& g, int x, int y, int width, int height,
                                       juce::Component* c, bool isDown);

    /** Shows the menu modally at the component (or at the mouse unless aligned) and returns
        the chosen item id, 0 when dismissed.
    */
    static int showAtComponent (juce::PopupMenu& menu, juce::Component* c, bool alignToComponent);

    void setComboBoxFont (juce::Font f)         { comboBoxFont = f; }
    juce::Font getComboBoxFont() const          { return comboBoxFont; }

    //==============================================================================
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    juce::Font getPopupMenuFont() override;

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent& bar) override;

    void drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent& bar) override;

    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&) override    { return true; }

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& c) override;

    /** The combo-box arrow, in a unit box. */
    static juce::Path createComboBoxArrow();

protected:
    juce::Font comboBoxFont;
};

} // namespace orvo
