#include "ui/css/StyleSheetLookAndFeel.h"

#include "ui/css/Renderer.h"
#include "ui/data_editors/SliderPack.h"

namespace orvo::simple_css
{

StyleSheetLookAndFeel::StyleSheetLookAndFeel (CSSRootComponent& r)
    : root (r)
{
    scrollbarLaf.trackColour = juce::Colour (0x00000000);
}

void StyleSheetLookAndFeel::addStyleClass (juce::Component& c, const juce::String& className)
{
    ComponentStyleProperties::writeClassSelectors (c, { Selector (SelectorType::Class, className) }, true);
}

//==============================================================================
StyleSheet::Ptr StyleSheetLookAndFeel::getSheet (juce::Component* c, bool needsDrawableFlag)
{
    auto sheet = root.css.getForComponent (c);

    if (sheet != nullptr && needsDrawableFlag && ! sheet->drawableFlags[0])
        return nullptr;

    return sheet;
}

StyleSheet::Ptr StyleSheetLookAndFeel::getSheetFor (juce::Component* c, Selector s)
{
    if (s.type == SelectorType::None)
        return getSheet (c, false);

    if (s.type == SelectorType::Class)
        return root.css.getWithAllStates (nullptr, s);

    return root.css.getWithAllStates (c, s);
}

StyleSheet::Ptr StyleSheetLookAndFeel::getClassSheet (const juce::String& name)
{
    return root.css.getWithAllStates (nullptr, Selector (SelectorType::Class, name.trimCharactersAtStart (".")));
}

CSSRootComponent* StyleSheetLookAndFeel::findRootAncestor (juce::Component* c)
{
    for (auto* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* r = dynamic_cast<CSSRootComponent*> (p))
            return r;

    return nullptr;
}

void StyleSheetLookAndFeel::drawBox (juce::Graphics& g, juce::Component& c, StyleSheet::Ptr sheet, int state,
                                     const juce::String& text, StateWatcher& watcher, bool drawText,
                                     std::initializer_list<WidgetColour> widgetColours)
{
    Renderer r (&c, root.stateWatcher);

    for (auto& w : widgetColours)
        r.setDefaultColour (w.propertyName, w.colour);

    r.setPseudoClassState (state, true);
    watcher.checkChanges (r.getTarget(), sheet, state);

    auto area = c.getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);

    if (drawText)
        r.renderText (g, area, text, sheet);
}

//==============================================================================
void StyleSheetLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                           bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    auto sheet = root.css.getWithAllStates (&bar, Selector (ElementType::Scrollbar));

    if (sheet == nullptr)
    {
        scrollbarLaf.drawScrollbar (g, bar, x, y, width, height, isVertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
        return;
    }

    int state = 0;

    if (isMouseOver || isMouseDown)  state |= PseudoClassState::Hover;
    if (isMouseDown)                 state |= PseudoClassState::Active;

    auto thumb = isVertical ? juce::Rectangle<int> (x, y + thumbStart, width, thumbSize)
                            : juce::Rectangle<int> (x + thumbStart, y, thumbSize, height);

    Renderer r (&bar, root.stateWatcher);
    r.setPseudoClassState (state, true);
    root.stateWatcher.checkChanges (r.getTarget(), sheet, state);
    r.drawBackground (g, thumb.toFloat(), sheet);
}

void StyleSheetLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour,
                                                  bool isHighlighted, bool isDown)
{
    auto* ancestor = findRootAncestor (&b);
    auto sheet = ancestor != nullptr ? getSheet (&b, true) : nullptr;

    if (sheet == nullptr)
    {
        AlertWindowLookAndFeel::drawButtonBackground (g, b, colour, isHighlighted, isDown);
        return;
    }

    drawBox (g, b, sheet, Renderer::getPseudoClassFromComponent (&b), {}, ancestor->stateWatcher, false,
             { { "background-color", b.findColour (juce::TextButton::buttonColourId) } });
}

bool StyleSheetLookAndFeel::drawButtonTextFromSheet (juce::Graphics& g, juce::Button& b)
{
    if (findRootAncestor (&b) == nullptr)
        return false;

    auto sheet = getSheet (&b, false);

    if (sheet == nullptr)
        return false;

    Renderer r (&b, root.stateWatcher);
    r.setDefaultColour ("color", b.findColour (juce::TextButton::textColourOffId));
    r.renderText (g, b.getLocalBounds().toFloat(), b.getButtonText(), sheet);
    return true;
}

void StyleSheetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown)
{
    if (! drawButtonTextFromSheet (g, b))
        AlertWindowLookAndFeel::drawButtonText (g, b, isHighlighted, isDown);
}

void StyleSheetLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    if (findRootAncestor (&b) != nullptr && getSheet (&b, true) != nullptr)
    {
        drawButtonBackground (g, b, juce::Colours::transparentBlack, isHighlighted, isDown);
        drawButtonTextFromSheet (g, b);
        return;
    }

    GlobalOrvoLookAndFeel::drawToggleButton (g, b, isHighlighted, isDown);
}

void StyleSheetLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& e)
{
    auto* ancestor = findRootAncestor (&e);
    auto sheet = ancestor != nullptr ? getSheet (&e, true) : nullptr;

    if (sheet == nullptr)
    {
        GlobalOrvoLookAndFeel::fillTextEditorBackground (g, width, height, e);
        GlobalOrvoLookAndFeel::drawTextEditorOutline (g, width, height, e);
        return;
    }

    drawBox (g, e, sheet, Renderer::getPseudoClassFromComponent (&e), {}, ancestor->stateWatcher, false,
             { { "background-color", e.findColour (juce::TextEditor::backgroundColourId) },
               { "color", e.findColour (juce::TextEditor::textColourId) } });
}

//==============================================================================
void StyleSheetLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                                const juce::PopupMenu::Options& o)
{
    auto sheet = getClassSheet ("popup");

    if (sheet == nullptr)
    {
        GlobalOrvoLookAndFeel::drawPopupMenuBackgroundWithOptions (g, width, height, o);
        return;
    }

    Renderer r (nullptr, root.stateWatcher);
    r.drawBackground (g, { 0.0f, 0.0f, (float) width, (float) height }, sheet);
}

void StyleSheetLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                          const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& o)
{
    int state = 0;

    if (isHighlighted && ! item.isSeparator && ! item.isSectionHeader)  state |= PseudoClassState::Hover;
    if (item.isTicked)                                                  state |= PseudoClassState::Active;
    if (! item.isEnabled)                                               state |= PseudoClassState::Disabled;
    if (item.subMenu != nullptr)                                        state |= PseudoClassState::Root;

    if (! drawPopupItemFromSheet (g, area, state, item.text, item.isSeparator))
        GlobalOrvoLookAndFeel::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, o);
}

void StyleSheetLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                   const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    drawPopupItemFromSheet (g, area, PseudoClassState::Focus, sectionName, false);
}

bool StyleSheetLookAndFeel::drawPopupItemFromSheet (juce::Graphics& g, juce::Rectangle<int> area, int state,
                                                    const juce::String& text, bool isSeparator)
{
    auto sheet = getClassSheet ("popup-item");

    if (sheet == nullptr)
        return false;

    Renderer r (nullptr, root.stateWatcher);
    r.setPseudoClassState (state, true);

    auto a = area.toFloat();
    r.drawBackground (g, a, sheet);

    if (! isSeparator)
    {
        r.renderText (g, a, text, sheet);
        return true;
    }

    a = sheet->getPositionedArea (a, { "padding", state });

    if (auto hr = root.css.getWithAllStates (nullptr, Selector (ElementType::Ruler)))
    {
        auto box = hr->getPositionedArea (hr->getPositionedArea (a, { "margin", state }), { "padding", state });
        auto h = hr->getPixelValue (box, { "border-width", state });
        auto line = box.withSizeKeepingCentre (box.getWidth(), h);
        auto radius = hr->getPixelValue (box, { "border-top-left-radius", state });

        g.setColour (hr->getColourOrGradient (box, { "border-color", state }, juce::Colour (0xFF000000)).colour);
        g.fillRoundedRectangle (line, radius);
    }
    else
    {
        g.setColour (sheet->getColourOrGradient (a, { "color", state }, juce::Colour (0xFF000000)).colour);
        g.fillRect (a.withSizeKeepingCentre (a.getWidth(), 1.0f));
    }

    return true;
}

juce::Font StyleSheetLookAndFeel::getPopupMenuFont()
{
    if (auto sheet = getClassSheet ("popup-item"))
        return sheet->getFont ({}, {});

    return AlertWindowLookAndFeel::getPopupMenuFont();
}

void StyleSheetLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                                  int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& o)
{
    auto sheet = getClassSheet ("popup-item");

    if (sheet == nullptr)
    {
        GlobalOrvoLookAndFeel::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight,
                                                                     idealWidth, idealHeight, o);
        return;
    }

    int state = standardMenuItemHeight == -1 ? PseudoClassState::Focus : (isSeparator ? PseudoClassState::First : 0);
    auto font = getPopupMenuFont();
    auto shown = sheet->getText (text, PseudoState (state));

    juce::Rectangle<float> box (0.0f, 0.0f, font.getStringWidthFloat (shown), font.getHeight());

    auto heightText = sheet->getPropertyValueString ({ "height", state });

    if (heightText.isNotEmpty() && heightText != "default")
        box.setHeight (ExpressionParser::evaluate (heightText, { false, box, 16.0f }));

    for (auto e : { PseudoElementType::Before, PseudoElementType::After })
        box.setWidth (box.getWidth() + sheet->getPseudoArea (box, state, e).getWidth());

    box = sheet->growArea (box, { "padding", state });
    box = sheet->growArea (box, { "margin", state });

    idealWidth = juce::roundToInt (box.getWidth());
    idealHeight = juce::roundToInt (box.getHeight());
}

//==============================================================================
void StyleSheetLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                          int buttonW, int buttonH, juce::ComboBox& box)
{
    auto sheet = getSheet (&box, true);

    if (sheet == nullptr)
    {
        PopupLookAndFeel::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    auto state = Renderer::getPseudoClassFromComponent (&box);

    if (box.getNumItems() == 0)
        state |= PseudoClassState::Empty;

    drawBox (g, box, sheet, state, box.getText(), root.stateWatcher);
}

void StyleSheetLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    PopupLookAndFeel::positionComboBoxText (box, label);

    if (getSheet (&box, true) != nullptr)
        label.setVisible (false);
}

void StyleSheetLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto sheet = getSheet (&label, false);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    auto state = Renderer::getPseudoClassFromComponent (&label);
    auto editing = label.isBeingEdited();
    state = editing ? (state | PseudoClassState::Focus) : (state & ~PseudoClassState::Focus);

    if (label.getText().isEmpty())
        state |= PseudoClassState::Empty;

    drawBox (g, label, sheet, state, label.getText(), root.stateWatcher, ! editing);
}

juce::Font StyleSheetLookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto sheet = getSheet (&label, false))
        return sheet->getFont ({}, label.getLocalBounds().toFloat());

    return juce::LookAndFeel_V2::getLabelFont (label);
}

//==============================================================================
void StyleSheetLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                              juce::Slider& s)
{
    auto sheet = getSheet (&s, true);

    if (sheet == nullptr)
    {
        GlobalOrvoLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
        return;
    }

    auto normalised = s.valueToProportionOfLength (s.getValue());
    sheet->setPropertyVariable ("value", juce::String (normalised, 4));

    auto state = Renderer::getPseudoClassFromComponent (&s);

    if (auto* pack = s.findParentComponentOfClass<SliderPack>())
        state = pack->getSliderState (&s);

    drawBox (g, s, sheet, state, s.getTextFromValue (s.getValue()), root.stateWatcher);
}

void StyleSheetLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float startAngle, float endAngle, juce::Slider& s)
{
    auto sheet = getSheet (&s, true);

    if (sheet == nullptr)
    {
        GlobalOrvoLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, s);
        return;
    }

    auto normalised = s.valueToProportionOfLength (s.getValue());
    sheet->setPropertyVariable ("value", juce::String (normalised, 4));
    drawBox (g, s, sheet, Renderer::getPseudoClassFromComponent (&s), s.getTextFromValue (s.getValue()), root.stateWatcher);
}

void StyleSheetLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                                   int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                                   int columnFlags)
{
    auto sheet = getSheet (&header, false);

    if (sheet == nullptr)
    {
        juce::LookAndFeel_V2::drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver,
                                                     isMouseDown, columnFlags);
        return;
    }

    auto index = header.getIndexOfColumnId (columnId, true);
    auto numVisible = header.getNumColumns (true);
    int state = 0;

    if (isMouseOver)  state |= PseudoClassState::Hover;
    if (isMouseDown)  state |= PseudoClassState::Active;

    Renderer r (&header, root.stateWatcher, index);
    root.stateWatcher.checkChanges (r.getTarget(), sheet, state);

    if (index == 0)               state |= PseudoClassState::First;
    if (index == numVisible - 1)  state |= PseudoClassState::Last;

    r.setPseudoClassState (state, true);

    juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, columnName, sheet);
}

void StyleSheetLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                             const juce::String& textToShow)
{
    auto sheet = getSheet (&bar, false);

    if (sheet == nullptr)
    {
        AlertWindowLookAndFeel::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    sheet->setPropertyVariable ("progress", juce::String (progress * 100.0) + "%");
    drawBox (g, bar, sheet, Renderer::getPseudoClassFromComponent (&bar), textToShow, root.stateWatcher);
}

//==============================================================================
bool StyleSheetLookAndFeel::drawImageFromSheet (juce::Graphics& g, juce::Component* c, const juce::Image& image)
{
    auto sheet = root.css.getWithAllStates (c, Selector (ElementType::Image));

    if (sheet == nullptr || c == nullptr)
        return false;

    Renderer r (c, root.stateWatcher);
    root.stateWatcher.checkChanges (r.getTarget(), sheet, r.getPseudoClassState());
    r.drawImage (g, image, c->getLocalBounds().toFloat(), sheet, true);
    return true;
}

bool StyleSheetLookAndFeel::drawComponentBackground (juce::Graphics& g, juce::Component* c, Selector s)
{
    if (c == nullptr)
        return false;

    auto sheet = getSheetFor (c, s);

    if (sheet == nullptr || ! sheet->drawableFlags[0])
        return false;

    drawBox (g, *c, sheet, Renderer::getPseudoClassFromComponent (c), {}, root.stateWatcher, false);
    return true;
}

void StyleSheetLookAndFeel::drawComponentText (juce::Graphics& g, const juce::String& text, bool isEmpty, juce::Component* c, Selector s)
{
    if (c == nullptr)
        return;

    if (auto sheet = getSheetFor (c, s))
    {
        Renderer r (c, root.stateWatcher);
        auto state = Renderer::getPseudoClassFromComponent (c);

        if (isEmpty)
            state |= PseudoClassState::Empty;

        r.setPseudoClassState (state, true);
        r.renderText (g, c->getLocalBounds().toFloat(), text, sheet);
    }
}

bool StyleSheetLookAndFeel::drawTableRowFromSheet (int rowNumber, juce::Graphics& g, const juce::String& text, juce::Component* row,
                                                   int width, int height, bool isSelected, bool isHovered)
{
    auto sheet = root.css.getWithAllStates (row, Selector (ElementType::TableRow));

    if (sheet == nullptr)
        return false;

    int state = 0;

    if (isSelected)  state |= PseudoClassState::Checked;
    if (isHovered)   state |= PseudoClassState::Hover;

    if (isHovered && row != nullptr)
        if (auto* list = row->findParentComponentOfClass<juce::ListBox>(); list != nullptr && list->isMouseButtonDown (true))
            state |= PseudoClassState::Active;

    Renderer r (row, root.stateWatcher, rowNumber);
    r.setPseudoClassState (state, true);
    root.stateWatcher.checkChanges (r.getTarget(), sheet, state);

    juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet);
    return true;
}

void StyleSheetLookAndFeel::setupComponentFromSheet (juce::Component* c, Selector s)
{
    if (c == nullptr)
        return;

    if (auto sheet = getSheetFor (c, s))
        sheet->setupComponent (&root, c, Renderer::getPseudoClassFromComponent (c));
}

} // namespace orvo::simple_css
