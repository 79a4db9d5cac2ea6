#pragma once

#include "scripting/components/ScriptedLookAndFeel.h"

namespace orvo::ScriptingObjects
{

/** The look-and-feel of a script component whose script look-and-feel object has a style
    sheet: the standard widgets are drawn from the sheets (the base does that), and the sheet's
    variables follow the object's style-sheet properties, the component's style-sheet
    properties and its four colours. Message thread.
*/
class ScriptedLookAndFeel::CSSLaf  : public simple_css::StyleSheetLookAndFeel,
                                     public LafBase,
                                     public simple_css::StyleSheet::Collection::DataProvider,
                                     private juce::ValueTree::Listener
{
public:
    CSSLaf (ScriptedLookAndFeel& parent, simple_css::CSSRootComponent& root, juce::Component& component,
            const juce::ValueTree& dataTree, const juce::ValueTree& styleSheetProperties);
    ~CSSLaf() override;

    ScriptedLookAndFeel* get() override                                       { return parent.get(); }
    simple_css::StyleSheetLookAndFeel* getStyleSheetLookAndFeel() override    { return this; }

    //==============================================================================
    // DataProvider: fonts are the controller's custom typefaces; imports and images none.
    juce::Font loadFont (const juce::String& fontName, const juce::String& url) override;
    juce::String importStyleSheet (const juce::String&) override              { return {}; }
    juce::Image loadImage (const juce::String&) override                      { return {}; }

    //==============================================================================
    using simple_css::StyleSheetLookAndFeel::getComboBoxFont;
    juce::Font getComboBoxFont (juce::ComboBox&) override                     { return getPopupMenuFont(); }
    int getMinimumScrollbarThumbSize (juce::ScrollBar& s) override;

    /** The text "#" and eight upper-case hexadecimal ARGB digits of a script colour value. */
    static juce::String toColourVariable (const juce::var& value);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;

    /** A style-sheet property (of the object or the component) changed: its variable, or the
        component's classes for "class".
    */
    void applyProperty (const juce::Identifier& id, const juce::var& value);

    /** One of the component's four colours changed. */
    void applyColour (const juce::Identifier& id, const juce::var& value);

    /** The component's sheet under its root, or null. */
    simple_css::StyleSheet::Ptr getComponentSheet();

    juce::WeakReference<ScriptedLookAndFeel> parent;
    MainController* mc = nullptr;
    juce::Component::SafePointer<juce::Component> component;
    juce::ValueTree dataTree, styleSheetTree, additionalProperties;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CSSLaf)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSSLaf)
};

/** The scripted drawing where a function of a method's name is registered, the style sheet
    everywhere else.
*/
class ScriptedLookAndFeel::CombinedLaf  : public LocalLaf
{
public:
    CombinedLaf (ScriptedLookAndFeel& parent, simple_css::CSSRootComponent& root, juce::Component& component,
                 const juce::ValueTree& dataTree, const juce::ValueTree& styleSheetProperties);
    ~CombinedLaf() override;

    simple_css::StyleSheetLookAndFeel* getStyleSheetLookAndFeel() override    { return &css; }

    //==============================================================================
    bool areScrollbarButtonsVisible() override                                { return css.areScrollbarButtonsVisible(); }
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) override {}
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::ImageEffectFilter* getScrollbarEffect() override                    { return css.getScrollbarEffect(); }
    int getMinimumScrollbarThumbSize (juce::ScrollBar& s) override            { return css.getMinimumScrollbarThumbSize (s); }
    int getScrollbarButtonSize (juce::ScrollBar&) override                    { return 0; }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& e) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options& o) override;
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& o) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName, const juce::PopupMenu::Options& o) override;
    juce::Font getPopupMenuFont() override                                    { return css.getPopupMenuFont(); }
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& o) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override                     { return getPopupMenuFont(); }
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override { css.positionComboBoxText (box, label); }
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override {}

    void drawLabel (juce::Graphics& g, juce::Label& label) override           { css.drawLabel (g, label); }
    juce::Font getLabelFont (juce::Label& label) override                     { return css.getLabelFont (label); }

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& s) override;

    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& h) override;
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override                    { return false; }

    void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;

private:
    CSSLaf css;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CombinedLaf)
};

} // namespace orvo::ScriptingObjects
