#pragma once

#include "ui/css/CSSRootComponent.h"

#include "engine/foundation/ui/ScrollbarFader.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/StyleClassWriter.h"

namespace orvo::simple_css
{

/** Draws the standard widgets from the style sheets of one CSS root: each method looks up
    the widget's sheet and paints it as a CSS box through the renderer, and falls back to the
    global look when no sheet applies. The public operations give components that are no JUCE
    widgets the same drawing; those with a result say whether a sheet was used.
*/
class StyleSheetLookAndFeel  : public GlobalOrvoLookAndFeel,
                               public StyleClassWriter
{
public:
    explicit StyleSheetLookAndFeel (CSSRootComponent& r);

    void addStyleClass (juce::Component& c, const juce::String& className) override;

    //==============================================================================
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& e) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName, const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override {}

    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& s) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override {}
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;

    //==============================================================================
    bool drawButtonTextFromSheet (juce::Graphics& g, juce::Button& b);
    bool drawImageFromSheet (juce::Graphics& g, juce::Component* c, const juce::Image& image);
    bool drawComponentBackground (juce::Graphics& g, juce::Component* c, Selector s = {});
    void drawComponentText (juce::Graphics& g, const juce::String& text, bool isEmpty, juce::Component* c, Selector s = {});
    bool drawTableRowFromSheet (int rowNumber, juce::Graphics& g, const juce::String& text, juce::Component* row,
                                int width, int height, bool isSelected, bool isHovered);

    /** Applies the sheet's component set-up (editors, headers, lists); nothing without one. */
    void setupComponentFromSheet (juce::Component* c, Selector s = {});

    /** The ".popup-item" box of a menu entry in the state; separators draw an "hr" line. */
    bool drawPopupItemFromSheet (juce::Graphics& g, juce::Rectangle<int> area, int state, const juce::String& text,
                                 bool isSeparator);

private:
    StyleSheet::Ptr getSheet (juce::Component* c, bool needsDrawableFlag);
    StyleSheet::Ptr getSheetFor (juce::Component* c, Selector s);
    StyleSheet::Ptr getClassSheet (const juce::String& name);

    /** The nearest root above the component, for the widgets that need one. */
    static CSSRootComponent* findRootAncestor (juce::Component* c);

    /** A widget's JUCE colour that stands in for a colour property its sheet leaves unset. */
    struct WidgetColour
    {
        const char* propertyName;
        juce::Colour colour;
    };

    void drawBox (juce::Graphics& g, juce::Component& c, StyleSheet::Ptr sheet, int state,
                  const juce::String& text, StateWatcher& watcher, bool drawText = true,
                  std::initializer_list<WidgetColour> widgetColours = {});

    ScrollbarFader::Laf scrollbarLaf;
    CSSRootComponent& root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheetLookAndFeel)
};

} // namespace orvo::simple_css
