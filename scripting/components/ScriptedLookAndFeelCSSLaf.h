#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "scripting/components/ScriptedLookAndFeel.h"
#include "ui/controls/preset_browser/DefaultPresetBrowserLookAndFeel.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/OrvoAudioThumbnail.h"
#include "ui/data_editors/PresetBrowserLookAndFeelMethods.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/floating_tiles/panels/FilterDragOverlay.h"

namespace orvo::ScriptingObjects
{

/** The look-and-feel of a script component whose script look-and-feel object has a style
    sheet: the standard widgets are drawn from the sheets (the base does that), and the sheet's
    variables follow the object's style-sheet properties, the component's style-sheet
    properties and its four colours. Message thread.
*/
class ScriptedLookAndFeel::CSSLaf  : public simple_css::StyleSheetLookAndFeel,
                                     public SliderPack::LookAndFeelMethods,
                                     public TableEditor::LookAndFeelMethods,
                                     public OrvoAudioThumbnail::LookAndFeelMethods,
                                     public CustomKeyboardState::LookAndFeelBase,
                                     public PresetBrowserLookAndFeelMethods,
                                     public FilterGraph::LookAndFeelMethods,
                                     public FilterDragOverlay::LookAndFeelMethods,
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

    /** A path as a variable: its stream form as JUCE's memory-block base-64 text. */
    static juce::String toPathVariable (const juce::Path& p);

    //==============================================================================
    // The slider pack: the background from its sheet (its sliders get the class "packslider"
    // first), the flash as the variable "flash" of a slider's sheet, the right-click line from
    // ".sliderpackline", the value popup from the element "label".
    void drawSliderPackBackground (juce::Graphics& g, SliderPack& s) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex, juce::Rectangle<int> sliderBounds,
                                     float intensity) override;
    void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw) override;
    void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw) override;

    /** Once, while the first slider has no class: classes, variables and the value-label area. */
    void prepareSliderPack (SliderPack& s);

    /** Leaves new pack sliders without a class: prepareSliderPack gives it with the pack's
        variables and label area when the pack is first drawn, and a class written earlier
        would make it skip them.
    */
    void addStyleClass (juce::Component& c, const juce::String& className) override;

    // The waveform: from the sheet of the display it sits in; texts from the element "label",
    // the ruler from ".playhead"; ranges are not drawn.
    void drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area) override;
    void drawThumbnailRange (juce::Graphics&, OrvoAudioThumbnail&, juce::Rectangle<float>, int, juce::Colour, bool) override {}
    void drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition) override;

    // The preset browser: each part from its own sheet; rows from the element "tr" with the
    // row as sub-item; the dialog's title and text from "#modal-title" and "#modal-text".
    void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p) override;
    void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width, int height,
                                            juce::Rectangle<int> listArea, const juce::String& emptyText) override;
    juce::Font getTagFont (juce::Component& tag) override;
    void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking, bool value, bool selected,
                               const juce::String& name, juce::Rectangle<int> area) override;
    void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                  juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text) override;
    void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex, const juce::String& text,
                                    juce::Rectangle<int> area, bool selected, bool showCloseIcon, bool hover) override;
    void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area) override;

    // The filter graph: background, path ("filterPath") and grid ("gridLines") from its sheet.
    void drawFilterBackground (juce::Graphics& g, FilterGraph& fg) override;
    void drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p) override;
    void drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath) override;

    /** A band's handle from ".filterHandle" with the band as sub-item and its values as the
        variables "type", "frequency", "q", "gain" and "index". The element and its two pseudo
        elements are drawn one after the other: one with a text content as a text box centred on
        the handle and kept inside the overlay, the element without one as a box over the handle.
    */
    void drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index, juce::Rectangle<float> handleBounds,
                               const FilterDragOverlay::DragHandleState& d) override;

    /** The texts of a band's values as a handle's variables show them. */
    static juce::String toFrequencyText (double frequency);
    static juce::String toGainText (double gainDb);

    //==============================================================================
    // The table editor: its path from the component's sheet, points from ".tablepoint" and
    // ".tablemidpoint", the ruler from ".playhead"; the built-in drawing without a sheet.
    void drawTableBackground (juce::Graphics&, TableEditor&, juce::Rectangle<float>, double) override {}
    void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover,
                         bool isDragged) override;
    void drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover, bool isClicked) override;
    void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition) override;
    /** The value label from the element "label" when the editor shows value labels. */
    void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                              juce::Rectangle<int> textBox) override;

    // The keyboard: ".keyboard", ".whitekey" and ".blackkey" with the note as sub-item.
    void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height) override;
    void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                        int x, int y, int w, int h, bool isDown, bool isOver) override;
    void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                        int x, int y, int w, int h, bool isDown, bool isOver) override;

    // The resizer edge of waveform displays: ".waveformedge", else solid red.
    void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;

    /** The element "label"'s box around the text inside the component's bounds, the text
        centred in it; false without that sheet.
    */
    bool drawLabelBox (juce::Graphics& g, juce::Component& c, const juce::String& text);

    /** The box the sheet needs for the text, inside the area less its margin, aligned by the
        sheet's text justification.
    */
    static juce::Rectangle<float> getTextBoxArea (simple_css::StyleSheet::Ptr sheet, juce::Rectangle<float> area,
                                                  const juce::String& text);

    /** The size the component's element "label" needs to show a value popup's text (measured
        inside a 10000 x 10000 area); empty without that sheet.
    */
    juce::Rectangle<int> getValuePopupSize (juce::Component& c, const juce::String& text);

    /** The component's value popup: the element "label"'s box over the popup's bounds with the
        text centred in it; false without that sheet.
    */
    bool drawValuePopup (juce::Graphics& g, juce::Component& c, juce::Component& popup, const juce::String& text);

    /** ".playhead" at the position (four decimals) with the colour variables; false without it. */
    bool drawPlayhead (juce::Graphics& g, juce::Component& c, double position, juce::Rectangle<float> area);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;

    /** A colour of the component or a style-sheet property changed: finds the component's
        sheet under its root, applies the change there and repaints. Message thread.
    */
    void applyChange (bool isColour, const juce::Identifier& id, const juce::var& value);

    /** A style-sheet property (of the object or the component) changed: its variable, or the
        component's classes for "class".
    */
    static void applyProperty (juce::Component& c, simple_css::CSSRootComponent& root, simple_css::StyleSheet& sheet,
                               const juce::Identifier& id, const juce::var& value);

    /** One of the component's four colours changed. */
    static void applyColour (juce::Component& c, simple_css::CSSRootComponent& root, simple_css::StyleSheet& sheet,
                             const juce::Identifier& id, const juce::var& value);

    /** The component's sheet under its root, or null. */
    simple_css::StyleSheet::Ptr getComponentSheet();

    /** The root's sheet for any component (an editor's part), or null. */
    simple_css::StyleSheet::Ptr getSheetFor (juce::Component& c);

    /** The sheet of a selector for the component (all states merged), or null. */
    simple_css::StyleSheet::Ptr getSelectorSheet (juce::Component& c, simple_css::SelectorType type, const juce::String& name);

    /** Draws the sheet as a box into the area; a state below 0 keeps the component's own. */
    void drawSheetBox (juce::Graphics& g, juce::Component& c, simple_css::StyleSheet::Ptr sheet, juce::Rectangle<float> area,
                       int state, int subItem, bool registerState, const juce::String& text = {});

    /** "bgColour", "itemColour", "itemColour2", "textColour" from the component's colours. */
    static void setColourVariables (simple_css::StyleSheet& sheet, juce::Component& c);

    juce::WeakReference<ScriptedLookAndFeel> parent;
    juce::WeakReference<simple_css::CSSRootComponent> cssRoot;
    MainController* mc = nullptr;
    juce::Component::SafePointer<juce::Component> component;
    juce::ValueTree dataTree, styleSheetTree, additionalProperties;
    std::shared_ptr<StyleSheetPropertyWatchers> propertyWatchers;
    int propertyWatcherId = -1;

    // The lock of the interface's property trees (none outside an interface script).
    std::shared_ptr<SpinReadWriteLock> treeLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CSSLaf)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSSLaf)
};

/** The scripted drawing where a function of a method's name is registered, the style sheet
    everywhere else; the engine editors the style sheet cannot draw keep the scripted drawing
    with its built-in fall-back.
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

    //==============================================================================
    // The slider pack draws through the script while a function of a method's name is
    // registered, else as the style sheet says.
    void drawSliderPackBackground (juce::Graphics& g, SliderPack& s) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex, juce::Rectangle<int> sliderBounds,
                                     float intensity) override;
    void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw) override;
    void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw) override;

    // The other engine editors: each method is the script's drawing while a function of its
    // name is registered, else the style sheet's.
    void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover,
                         bool isDragged) override;
    void drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover, bool isClicked) override;
    void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                              juce::Rectangle<int> textBox) override;

    void drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailRectList (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled,
                                const juce::RectangleList<float>& rects) override;
    void drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area) override;
    void drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex, juce::Colour c,
                             bool areaEnabled) override;
    void drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition) override;

    void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height) override;
    void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                        int x, int y, int w, int h, bool isDown, bool isOver) override;
    void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                        int x, int y, int w, int h, bool isDown, bool isOver) override;

    void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p) override;
    void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width, int height,
                                            juce::Rectangle<int> listArea, const juce::String& emptyText) override;
    juce::Font getTagFont (juce::Component& tag) override                     { return css.getTagFont (tag); }
    void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking, bool value, bool selected,
                               const juce::String& name, juce::Rectangle<int> area) override;
    void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                  juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text) override;
    void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex, const juce::String& text,
                                    juce::Rectangle<int> area, bool selected, bool showCloseIcon, bool hover) override;
    void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area) override;

    void drawFilterBackground (juce::Graphics& g, FilterGraph& fg) override;
    void drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p) override;
    void drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath) override;

    void drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index, juce::Rectangle<float> handleBounds,
                               const FilterDragOverlay::DragHandleState& d) override;

    /** The style-sheet member, which draws wherever no function is registered. */
    CSSLaf& getStyleSheetMember() noexcept                                    { return css; }

private:
    CSSLaf css;
    DefaultPresetBrowserLookAndFeel presetBrowserLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CombinedLaf)
};

} // namespace orvo::ScriptingObjects
