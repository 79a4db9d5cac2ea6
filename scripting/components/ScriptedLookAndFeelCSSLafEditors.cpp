#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"

#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"

#include <cmath>
#include <limits>

namespace orvo::ScriptingObjects
{

// The style-sheet drawing of the engine's own editors: each looks up its sheet, turns what the
// built-in method receives into variables and draws a box; without a sheet the built-in method
// of the interface runs.

namespace CSSLafEditorFlags
{
    constexpr int firstChild = 1;
    constexpr int hover = 8;
    constexpr int active = 16;
    constexpr int focus = 32;
    constexpr int disabled = 64;
}

using namespace CSSLafEditorFlags;
using simple_css::SelectorType;

//==============================================================================
juce::String ScriptedLookAndFeel::CSSLaf::toPathVariable (const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

void ScriptedLookAndFeel::CSSLaf::setColourVariables (simple_css::StyleSheet& sheet, juce::Component& c)
{
    static const juce::Identifier names[] = { "bgColour", "itemColour", "itemColour2", "textColour" };
    static const int ids[] = { 0x400, 0x402, 0x401, 0x403 };

    for (int i = 0; i < 4; ++i)
    {
        const auto text = c.isColourSpecified (ids[i])
                              ? "0x" + juce::String::toHexString ((juce::int64) c.findColour (ids[i]).getARGB()).paddedLeft ('0', 8).toUpperCase()
                              : juce::String ("transparent");

        sheet.setPropertyVariable (names[i], text);
    }
}

simple_css::StyleSheet::Ptr ScriptedLookAndFeel::CSSLaf::getSelectorSheet (juce::Component& c, SelectorType type, const juce::String& name)
{
    if (auto* root = cssRoot.get())
        return root->css.getWithAllStates (&c, simple_css::Selector (type, name));

    return nullptr;
}

void ScriptedLookAndFeel::CSSLaf::drawSheetBox (juce::Graphics& g, juce::Component& c, simple_css::StyleSheet::Ptr sheet,
                                                juce::Rectangle<float> area, int state, int subItem, bool registerState,
                                                const juce::String& text)
{
    auto* root = cssRoot.get();

    if (root == nullptr || sheet == nullptr)
        return;

    simple_css::Renderer r (&c, root->stateWatcher, subItem);

    if (state >= 0)
        r.setPseudoClassState (state, true);

    if (registerState)
        root->stateWatcher.checkChanges (r.getTarget(), sheet, r.getPseudoClassState());

    r.drawBackground (g, area, sheet);

    if (text.isNotEmpty())
        r.renderText (g, area, text, sheet);
}

bool ScriptedLookAndFeel::CSSLaf::drawPlayhead (juce::Graphics& g, juce::Component& c, double position, juce::Rectangle<float> area)
{
    auto sheet = getSelectorSheet (c, SelectorType::Class, "playhead");

    if (sheet == nullptr)
        return false;

    sheet->setPropertyVariable ("playhead", juce::String (position, 4));
    setColourVariables (*sheet, c);
    drawSheetBox (g, c, sheet, area, -1, -1, false);
    return true;
}

juce::Rectangle<float> ScriptedLookAndFeel::CSSLaf::getTextBoxArea (simple_css::StyleSheet::Ptr sheet, juce::Rectangle<float> area,
                                                                    const juce::String& text)
{
    const simple_css::PseudoState state (0);
    const auto size = sheet->getAreaForText (text, state);
    const auto inner = sheet->getPositionedArea (area, { "margin", state });
    const auto j = sheet->getJustification (state);

    auto box = size.withPosition (inner.getPosition());

    if (j.testFlags (juce::Justification::horizontallyCentred))
        box.setX (inner.getCentreX() - box.getWidth() * 0.5f);
    else if (j.testFlags (juce::Justification::right))
        box.setX (inner.getRight() - box.getWidth());

    if (j.testFlags (juce::Justification::verticallyCentred))
        box.setY (inner.getCentreY() - box.getHeight() * 0.5f);
    else if (j.testFlags (juce::Justification::bottom))
        box.setY (inner.getBottom() - box.getHeight());

    return box;
}

bool ScriptedLookAndFeel::CSSLaf::drawLabelBox (juce::Graphics& g, juce::Component& c, const juce::String& text)
{
    auto sheet = getSelectorSheet (c, SelectorType::Type, "label");

    if (sheet == nullptr)
        return false;

    const auto box = getTextBoxArea (sheet, c.getLocalBounds().toFloat(), text);

    if (auto* root = cssRoot.get())
    {
        simple_css::Renderer r (&c, root->stateWatcher, -1);
        r.drawBackground (g, box, sheet);
        r.renderText (g, box, text, sheet, simple_css::PseudoElementType::None, juce::Justification::centred);
    }

    return true;
}

juce::Rectangle<int> ScriptedLookAndFeel::CSSLaf::getValuePopupSize (juce::Component& c, const juce::String& text)
{
    auto sheet = getSelectorSheet (c, SelectorType::Type, "label");

    if (sheet == nullptr)
        return {};

    const auto box = getTextBoxArea (sheet, { 0.0f, 0.0f, 10000.0f, 10000.0f }, text);

    // A sheet may give any size: the popup stays a size a component can take.
    const auto toPixels = [] (float v) { return std::isfinite (v) ? juce::jlimit (0, 10000, (int) std::ceil (v)) : 0; };
    return { 0, 0, toPixels (box.getWidth()), toPixels (box.getHeight()) };
}

bool ScriptedLookAndFeel::CSSLaf::drawValuePopup (juce::Graphics& g, juce::Component& c, juce::Component& popup,
                                                  const juce::String& text)
{
    auto sheet = getSelectorSheet (c, SelectorType::Type, "label");
    auto* root = cssRoot.get();

    if (sheet == nullptr || root == nullptr)
        return false;

    // The control's own state (hover, pressed) styles its popup.
    const auto area = popup.getLocalBounds().toFloat();
    simple_css::Renderer r (&c, root->stateWatcher, -1);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet, simple_css::PseudoElementType::None, juce::Justification::centred);
    return true;
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                                                       juce::Rectangle<int> textBox)
{
    if (! te.isValueLabelShown())
        return;

    if (! drawLabelBox (g, te, text))
        TableEditor::LookAndFeelMethods::drawTableValueLabel (g, te, f, text, textBox);
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                                                 float lineThickness)
{
    if (auto sheet = getComponentSheet(); sheet != nullptr && component.getComponent() == &te)
    {
        // The two corner points make the path's bounds those of the editor.
        auto withCorners = p;
        const auto b = te.getLocalBounds().toFloat();
        withCorners.startNewSubPath (b.getTopLeft());
        withCorners.startNewSubPath (b.getBottomRight());

        sheet->setPropertyVariable ("tablePath", toPathVariable (withCorners));
        drawSheetBox (g, te, sheet, b, -1, -1, true);
        return;
    }

    TableEditor::LookAndFeelMethods::drawTablePath (g, te, p, area, lineThickness);
}

void ScriptedLookAndFeel::CSSLaf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge,
                                                  bool isHover, bool isDragged)
{
    if (auto sheet = getSelectorSheet (te, SelectorType::Class, "tablepoint"))
    {
        setColourVariables (*sheet, te);
        drawSheetBox (g, te, sheet, pointArea, (isHover ? hover : 0) | (isDragged ? active : 0), -1, false);
        return;
    }

    TableEditor::LookAndFeelMethods::drawTablePoint (g, te, pointArea, isEdge, isHover, isDragged);
}

void ScriptedLookAndFeel::CSSLaf::drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover,
                                                     bool isClicked)
{
    if (auto sheet = getSelectorSheet (te, SelectorType::Class, "tablemidpoint"))
    {
        setColourVariables (*sheet, te);
        drawSheetBox (g, te, sheet, area, (isHover ? hover : 0) | (isClicked ? active : 0), -1, false);
        return;
    }

    TableEditor::LookAndFeelMethods::drawTableMidPoint (g, te, area, isHover, isClicked);
}

void ScriptedLookAndFeel::CSSLaf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                                                  double rulerPosition)
{
    if (! drawPlayhead (g, te, rulerPosition, area))
        TableEditor::LookAndFeelMethods::drawTableRuler (g, te, area, lineThickness, rulerPosition);
}

//==============================================================================
namespace
{
    bool isLowestKey (juce::Component* keyboard, CustomKeyboardState* state, int note)
    {
        if (auto* k = dynamic_cast<juce::KeyboardComponentBase*> (keyboard))
            return k->getLowestVisibleKey() == note;

        return state != nullptr && state->getLowestKeyToDisplay() == note;
    }

    juce::String keyColourText (CustomKeyboardState* state, int note, bool white)
    {
        const auto colour = state != nullptr ? state->getColourForSingleKey (note) : juce::Colours::transparentBlack;

        if (colour.isTransparent())
            return white ? "#00000000" : "transparent";

        return "#" + juce::String::toHexString ((juce::int64) colour.getARGB()).paddedLeft ('0', 8).toUpperCase();
    }
}

void ScriptedLookAndFeel::CSSLaf::drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    if (keyboard != nullptr)
    {
        if (auto sheet = getSelectorSheet (*keyboard, SelectorType::Class, "keyboard"))
        {
            drawSheetBox (g, *keyboard, sheet, { 0.0f, 0.0f, (float) width, (float) height }, -1, -1, false);
            return;
        }
    }

    CustomKeyboardState::LookAndFeelBase::drawKeyboardBackground (g, keyboard, width, height);
}

void ScriptedLookAndFeel::CSSLaf::drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                                 juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    if (keyboard != nullptr)
    {
        if (auto sheet = getSelectorSheet (*keyboard, SelectorType::Class, "whitekey"))
        {
            sheet->setPropertyVariable ("keyColour", keyColourText (state, midiNoteNumber, true));

            const int flags = (isOver ? hover : 0) | (isDown ? active : 0)
                              | (isLowestKey (keyboard, state, midiNoteNumber) ? firstChild : 0);

            const juce::Graphics::ScopedSaveState ss (g);
            const auto text = midiNoteNumber % 12 == 0 ? juce::MidiMessage::getMidiNoteName (midiNoteNumber, false, true, 3)
                                                       : juce::String();

            drawSheetBox (g, *keyboard, sheet, juce::Rectangle<int> (x, y, w, h).toFloat(), flags, midiNoteNumber, true, text);
            return;
        }
    }

    CustomKeyboardState::LookAndFeelBase::drawWhiteNote (state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver);
}

void ScriptedLookAndFeel::CSSLaf::drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                                 juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    if (keyboard != nullptr)
    {
        if (auto sheet = getSelectorSheet (*keyboard, SelectorType::Class, "blackkey"))
        {
            sheet->setPropertyVariable ("keyColour", keyColourText (state, midiNoteNumber, false));

            const int flags = (isOver ? hover : 0) | (isDown ? active : 0)
                              | (isLowestKey (keyboard, state, midiNoteNumber) ? firstChild : 0);

            const juce::Rectangle<float> area ((float) (x - 10), (float) (y - 10),
                                               (float) juce::jmax (0, w + 20), (float) juce::jmax (0, h + 20));

            drawSheetBox (g, *keyboard, sheet, area, flags, midiNoteNumber, true);
            return;
        }
    }

    CustomKeyboardState::LookAndFeelBase::drawBlackNote (state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver);
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool, bool isMouseOver,
                                                                   bool isMouseDragging)
{
    // The sheet is the styled display's; JUCE does not say which bar it paints, so a waveform
    // area's edge tells which side it is while it paints.
    auto* c = component.getComponent();

    if (c != nullptr)
    {
        if (auto sheet = getSelectorSheet (*c, SelectorType::Class, "waveformedge"))
        {
            auto* edge = AudioDisplayComponent::SampleArea::AreaEdge::getEdgeBeingPainted();
            int state = edge != nullptr && edge->isLeftSide() ? 1 : 2;

            if (isMouseOver || isMouseDragging)
                state |= hover;

            if (isMouseDragging)
                state |= active;

            // Each edge keeps a state (and its transitions) of its own: registered as the
            // display, the two edges and the display would take turns in one entry, and
            // every paint would start a transition anew.
            auto& target = edge != nullptr ? static_cast<juce::Component&> (*edge) : *c;
            drawSheetBox (g, target, sheet, { 0.0f, 0.0f, (float) w, (float) h }, state, -1, true);
            return;
        }
    }

    g.setColour (juce::Colour (0xffff0000));
    g.fillRect (0, 0, w, h);
}

} // namespace orvo::ScriptingObjects

namespace orvo::ScriptingObjects
{

namespace CSSLafPanelFlags
{
    constexpr int hover = 8;
    constexpr int active = 16;
    constexpr int focus = 32;
    constexpr int disabled = 64;
    constexpr int checked = 256;
}

using simple_css::SelectorType;

simple_css::StyleSheet::Ptr ScriptedLookAndFeel::CSSLaf::getSheetFor (juce::Component& c)
{
    if (auto* root = cssRoot.get())
        return root->css.getForComponent (&c);

    return nullptr;
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::addStyleClass (juce::Component&, const juce::String&)
{
}

void ScriptedLookAndFeel::CSSLaf::prepareSliderPack (SliderPack& pack)
{
    auto* root = cssRoot.get();
    auto* first = pack.getNumSliders() > 0 ? pack.getSlider (0) : nullptr;

    if (root == nullptr || first == nullptr || ! simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*first).empty())
        return;

    auto packSheet = getSheetFor (pack);

    for (int i = 0; i < pack.getNumSliders(); ++i)
    {
        auto* slider = pack.getSlider (i);
        simple_css::ComponentStyleProperties::writeClassSelectors (*slider, { simple_css::Selector (SelectorType::Class, "packslider") }, true);
        root->css.clearCache (slider);

        if (packSheet != nullptr)
            if (auto sliderSheet = getSheetFor (*slider))
                sliderSheet->copyVariablesFrom (*packSheet);
    }

    if (auto label = getSelectorSheet (pack, SelectorType::Type, "label"))
    {
        if (packSheet != nullptr)
            label->copyVariablesFrom (*packSheet);

        pack.setValueLabelArea (getTextBoxArea (label, pack.getLocalBounds().toFloat(), "1234123412341234").getSmallestIntegerContainer());
    }
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackBackground (juce::Graphics& g, SliderPack& s)
{
    if (auto sheet = getSheetFor (s))
    {
        prepareSliderPack (s);
        drawSheetBox (g, s, sheet, s.getLocalBounds().toFloat(), -1, -1, true);
        return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackBackground (g, s);
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackFlashOverlay (juce::Graphics&, SliderPack& s, int sliderIndex, juce::Rectangle<int>,
                                                              float intensity)
{
    // The slider's sheet reads the variable: the overlay itself draws nothing.
    if (auto* slider = s.getSlider (sliderIndex))
        if (auto sheet = getSheetFor (*slider))
            sheet->setPropertyVariable ("flash", juce::String (intensity, 4));
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw)
{
    if (auto sheet = getSelectorSheet (s, SelectorType::Class, "sliderpackline"))
    {
        const auto b = s.getLocalBounds().toFloat();
        const auto thickness = sheet->getPixelValue (b, { "border-size", simple_css::PseudoState (0) });

        // The two corner points make the path's bounds those of the pack.
        juce::Path p;
        p.startNewSubPath (b.getTopLeft());
        p.startNewSubPath (b.getBottomRight());
        p.addLineSegment (lineToDraw, thickness);

        sheet->setPropertyVariable ("linePath", toPathVariable (p));
        drawSheetBox (g, s, sheet, b, -1, -1, false);
        return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (g, s, lineToDraw);
}

void ScriptedLookAndFeel::CSSLaf::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw)
{
    if (! drawLabelBox (g, s, textToDraw))
        SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (g, s, textToDraw);
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled,
                                                           juce::Rectangle<int> area)
{
    // The display's own box is its background.
    if (auto* display = th.findParentComponentOfClass<MultiChannelAudioBufferDisplay>())
        if (getSheetFor (*display) != nullptr)
            return;

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (g, th, areaIsEnabled, area);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    if (auto* display = th.findParentComponentOfClass<MultiChannelAudioBufferDisplay>())
    {
        if (auto sheet = getSheetFor (*display))
        {
            sheet->setPropertyVariable ("waveformPath", toPathVariable (path));

            auto state = simple_css::Renderer::getPseudoClassFromComponent (display);

            if (! areaIsEnabled)
                state |= CSSLafPanelFlags::disabled;

            drawSheetBox (g, *display, sheet, path.getBounds(), state, -1, true);
            return;
        }
    }

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (g, th, areaIsEnabled, path);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text,
                                                     juce::Rectangle<float> area)
{
    if (! drawLabelBox (g, th, text))
        OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailText (g, th, text, area);
}

void ScriptedLookAndFeel::CSSLaf::drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition)
{
    const auto position = th.getWidth() > 0 ? (double) xPosition / (double) th.getWidth() : 0.0;

    if (! drawPlayhead (g, th, position, th.getLocalBounds().toFloat()))
        OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (g, th, xPosition);
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p)
{
    if (auto sheet = getSheetFor (p))
    {
        drawSheetBox (g, p, sheet, p.getLocalBounds().toFloat(), 0, -1, true);
        return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (g, p);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width, int height,
                                                                     juce::Rectangle<int> listArea, const juce::String& emptyText)
{
    if (auto sheet = getSheetFor (column))
    {
        drawSheetBox (g, column, sheet, column.getLocalBounds().toFloat(), 0, -1, true, emptyText);
        return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (g, column, width, height, listArea, emptyText);
}

juce::Font ScriptedLookAndFeel::CSSLaf::getTagFont (juce::Component& tag)
{
    if (auto sheet = getSelectorSheet (tag, SelectorType::Class, "tag-button"))
        return sheet->getFont (simple_css::PseudoState (0), tag.getLocalBounds().toFloat());

    return getPresetBrowserFont();
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking, bool value,
                                                        bool selected, const juce::String& name, juce::Rectangle<int> area)
{
    if (auto sheet = getSheetFor (tag))
    {
        namespace f = CSSLafPanelFlags;
        const int state = (hover ? f::hover : 0) | (blinking ? f::focus : 0) | (value ? f::active : 0) | (selected ? f::checked : 0);
        drawSheetBox (g, tag, sheet, tag.getLocalBounds().toFloat(), state, -1, true, name);
        return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (g, tag, hover, blinking, value, selected, name, area);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                                           juce::Rectangle<int> labelArea, const juce::String& title,
                                                           const juce::String& text)
{
    auto sheet = getSheetFor (dialog);

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (g, dialog, area, labelArea, title, text);
        return;
    }

    auto inner = sheet->getPositionedArea (area.toFloat(), { "padding", simple_css::PseudoState (0) });
    drawSheetBox (g, dialog, sheet, inner, 0, -1, true);

    if (auto titleSheet = getSelectorSheet (dialog, SelectorType::ID, "modal-title"))
    {
        const auto height = juce::jmin (inner.getHeight(), titleSheet->getAreaForText (title, simple_css::PseudoState (0)).getHeight());
        drawSheetBox (g, dialog, titleSheet, inner.removeFromTop (height), 0, -1, false, title);
    }

    if (auto textSheet = getSelectorSheet (dialog, SelectorType::ID, "modal-text"))
        drawSheetBox (g, dialog, textSheet, inner, 0, -1, false, text);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex,
                                                             const juce::String& text, juce::Rectangle<int> area, bool selected,
                                                             bool showCloseIcon, bool hover)
{
    if (auto sheet = getSelectorSheet (c, SelectorType::Type, "tr"))
    {
        const int state = (hover ? CSSLafPanelFlags::hover : 0) | (selected ? CSSLafPanelFlags::checked : 0);
        drawSheetBox (g, c, sheet, area.toFloat(), state, rowIndex, true, text);
        return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (g, c, columnIndex, rowIndex, text, area, selected, showCloseIcon, hover);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area)
{
    // With a sheet the search bar's own components draw it.
    if (getSheetFor (c) == nullptr)
        PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (g, c, area);
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawFilterBackground (juce::Graphics& g, FilterGraph& fg)
{
    if (auto sheet = getSheetFor (fg))
    {
        drawSheetBox (g, fg, sheet, fg.getLocalBounds().toFloat(), -1, -1, true);
        return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterBackground (g, fg);
}

void ScriptedLookAndFeel::CSSLaf::drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p)
{
    if (auto sheet = getSheetFor (fg))
    {
        sheet->setPropertyVariable ("filterPath", toPathVariable (p));
        drawSheetBox (g, fg, sheet, fg.getLocalBounds().toFloat(), -1, -1, true);
        return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterPath (g, fg, p);
}

void ScriptedLookAndFeel::CSSLaf::drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath)
{
    if (auto sheet = getSheetFor (fg))
    {
        sheet->setPropertyVariable ("gridLines", toPathVariable (gridPath));
        drawSheetBox (g, fg, sheet, fg.getLocalBounds().toFloat(), -1, -1, true);
        return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterGridLines (g, fg, gridPath);
}

juce::String ScriptedLookAndFeel::CSSLaf::toFrequencyText (double frequency)
{
    if (frequency < 30.0)
        return juce::String (frequency, 1) + " Hz";

    if (frequency < 1000.0)
        return juce::String (juce::roundToInt (frequency)) + " Hz";

    return juce::String (frequency / 1000.0, 1) + " kHz";
}

juce::String ScriptedLookAndFeel::CSSLaf::toGainText (double gainDb)
{
    // A negative zero would read "+-0.0 dB".
    if (gainDb == 0.0)
        gainDb = 0.0;

    // Large boosts lose their decimal so that the label keeps its width.
    if (gainDb < 18.0)
        return juce::Decibels::toString (gainDb, 1, -120.0);

    if (gainDb < (double) std::numeric_limits<int>::max())
        return juce::Decibels::toString (gainDb, 0, -120.0);

    // JUCE rounds whole numbers through an int, which wraps beyond its range (and reads NaN as
    // 0): such a gain is shown as the number it is.
    return (gainDb >= 0.0 ? "+" : "") + juce::String (std::round (gainDb), 0) + " dB";
}

void ScriptedLookAndFeel::CSSLaf::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                        juce::Rectangle<float> handleBounds, const FilterDragOverlay::DragHandleState& d)
{
    auto sheet = getSelectorSheet (overlay, SelectorType::Class, "filterHandle");
    auto* root = cssRoot.get();

    if (sheet == nullptr || root == nullptr)
    {
        FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle (g, overlay, index, handleBounds, d);
        return;
    }

    const int state = (d.hover ? hover : 0) | (d.enabled ? 0 : disabled) | (d.selected ? focus : 0) | (d.down ? active : 0);

    sheet->setPropertyVariable ("type", d.type);
    sheet->setPropertyVariable ("frequency", toFrequencyText (d.frequency));
    sheet->setPropertyVariable ("q", juce::String (d.q, 1));
    sheet->setPropertyVariable ("gain", toGainText (d.gain));
    sheet->setPropertyVariable ("index", index);

    simple_css::Renderer r (&overlay, root->stateWatcher, index);
    r.setPseudoClassState (state, true);
    // Each layer is placed on its own below, not inside the element's box.
    r.drawPseudoElements = false;
    root->stateWatcher.checkChanges (r.getTarget(), sheet, state);

    const auto overlayBounds = overlay.getLocalBounds().toFloat();

    for (const auto element : { simple_css::PseudoElementType::None, simple_css::PseudoElementType::Before,
                                simple_css::PseudoElementType::After })
    {
        const simple_css::PseudoState ps (state, element);
        const auto text = sheet->getText ({}, ps);
        juce::Graphics::ScopedSaveState ss (g);

        if (text.isEmpty())
        {
            if (element == simple_css::PseudoElementType::None)
                r.drawBackground (g, handleBounds, sheet, element);

            continue;
        }

        auto box = sheet->getAreaForText (text, ps).withCentre (handleBounds.getCentre());

        // The position properties move the label away from the handle's centre.
        auto offset = [&] (const char* name)
        {
            const simple_css::PropertyKey key (name, ps);
            return sheet->getPropertyValueString (key) == "auto" ? 0.0f : sheet->getPixelValue (overlayBounds, key, 0.0f);
        };

        box.translate (offset ("left") - offset ("right"), offset ("top") - offset ("bottom"));
        box = box.constrainedWithin (overlayBounds);

        r.drawBackground (g, box, sheet, element);
        r.renderText (g, box, text, sheet, element, juce::Justification::centred, false);
    }
}

} // namespace orvo::ScriptingObjects

namespace orvo::ScriptingObjects
{

// Each editor method of the combined look-and-feel: the scripted drawing while a function of the
// name is registered (which falls back to the built-in drawing), else the style-sheet member's.
#define ORVO_COMBINED_CHOOSE(functionName, Interface, method, ...) \
    if (functionDefined (functionName)) \
        Interface::method (__VA_ARGS__); \
    else \
        css.method (__VA_ARGS__);

void ScriptedLookAndFeel::CombinedLaf::drawSliderPackBackground (juce::Graphics& g, SliderPack& s)
{
    ORVO_COMBINED_CHOOSE ("drawSliderPackBackground", LocalLaf, drawSliderPackBackground, g, s)
}

void ScriptedLookAndFeel::CombinedLaf::drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex,
                                                                   juce::Rectangle<int> sliderBounds, float intensity)
{
    ORVO_COMBINED_CHOOSE ("drawSliderPackFlashOverlay", LocalLaf, drawSliderPackFlashOverlay,
                          g, s, sliderIndex, sliderBounds, intensity)
}

void ScriptedLookAndFeel::CombinedLaf::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw)
{
    ORVO_COMBINED_CHOOSE ("drawSliderPackRightClickLine", LocalLaf, drawSliderPackRightClickLine, g, s, lineToDraw)
}

void ScriptedLookAndFeel::CombinedLaf::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw)
{
    ORVO_COMBINED_CHOOSE ("drawSliderPackTextPopup", LocalLaf, drawSliderPackTextPopup, g, s, textToDraw)
}

//==============================================================================
void ScriptedLookAndFeel::CombinedLaf::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                            double rulerPosition)
{
    ORVO_COMBINED_CHOOSE ("drawTableBackground", LocalLaf, drawTableBackground, g, te, area, rulerPosition)
}

void ScriptedLookAndFeel::CombinedLaf::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                                                      float lineThickness)
{
    ORVO_COMBINED_CHOOSE ("drawTablePath", LocalLaf, drawTablePath, g, te, p, area, lineThickness)
}

void ScriptedLookAndFeel::CombinedLaf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge,
                                                       bool isHover, bool isDragged)
{
    ORVO_COMBINED_CHOOSE ("drawTablePoint", LocalLaf, drawTablePoint, g, te, pointArea, isEdge, isHover, isDragged)
}

void ScriptedLookAndFeel::CombinedLaf::drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover,
                                                          bool isClicked)
{
    ORVO_COMBINED_CHOOSE ("drawTableMidPoint", LocalLaf, drawTableMidPoint, g, te, area, isHover, isClicked)
}

void ScriptedLookAndFeel::CombinedLaf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area,
                                                       float lineThickness, double rulerPosition)
{
    ORVO_COMBINED_CHOOSE ("drawTableRuler", LocalLaf, drawTableRuler, g, te, area, lineThickness, rulerPosition)
}

void ScriptedLookAndFeel::CombinedLaf::drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text,
                                                            juce::Rectangle<int> textBox)
{
    css.drawTableValueLabel (g, te, f, text, textBox);
}

//==============================================================================
void ScriptedLookAndFeel::CombinedLaf::drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled,
                                                                juce::Rectangle<int> area)
{
    ORVO_COMBINED_CHOOSE ("drawThumbnailBackground", LocalLaf, drawThumbnailBackground,
                          g, th, areaIsEnabled, area)
}

void ScriptedLookAndFeel::CombinedLaf::drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled,
                                                          const juce::Path& path)
{
    css.drawThumbnailPath (g, th, areaIsEnabled, path);
}

void ScriptedLookAndFeel::CombinedLaf::drawThumbnailRectList (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled,
                                                              const juce::RectangleList<float>& rects)
{
    css.drawThumbnailRectList (g, th, areaIsEnabled, rects);
}

void ScriptedLookAndFeel::CombinedLaf::drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text,
                                                          juce::Rectangle<float> area)
{
    ORVO_COMBINED_CHOOSE ("drawThumbnailText", LocalLaf, drawThumbnailText, g, th, text, area)
}

void ScriptedLookAndFeel::CombinedLaf::drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area,
                                                           int areaIndex, juce::Colour c, bool areaEnabled)
{
    ORVO_COMBINED_CHOOSE ("drawThumbnailRange", LocalLaf, drawThumbnailRange,
                          g, th, area, areaIndex, c, areaEnabled)
}

void ScriptedLookAndFeel::CombinedLaf::drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition)
{
    ORVO_COMBINED_CHOOSE ("drawThumbnailRuler", LocalLaf, drawThumbnailRuler, g, th, xPosition)
}

//==============================================================================
void ScriptedLookAndFeel::CombinedLaf::drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    ORVO_COMBINED_CHOOSE ("drawKeyboardBackground", LocalLaf, drawKeyboardBackground,
                          g, keyboard, width, height)
}

void ScriptedLookAndFeel::CombinedLaf::drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                                      juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    ORVO_COMBINED_CHOOSE ("drawWhiteNote", LocalLaf, drawWhiteNote,
                          state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver)
}

void ScriptedLookAndFeel::CombinedLaf::drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                                      juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    ORVO_COMBINED_CHOOSE ("drawBlackNote", LocalLaf, drawBlackNote,
                          state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver)
}

//==============================================================================
void ScriptedLookAndFeel::CombinedLaf::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p)
{
    ORVO_COMBINED_CHOOSE ("drawPresetBrowserBackground", LocalLaf, drawPresetBrowserBackground, g, p)
}

void ScriptedLookAndFeel::CombinedLaf::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width,
                                                                          int height, juce::Rectangle<int> listArea,
                                                                          const juce::String& emptyText)
{
    ORVO_COMBINED_CHOOSE ("drawPresetBrowserColumnBackground", LocalLaf, drawPresetBrowserColumnBackground,
                          g, column, width, height, listArea, emptyText)
}

void ScriptedLookAndFeel::CombinedLaf::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking,
                                                             bool value, bool selected, const juce::String& name,
                                                             juce::Rectangle<int> area)
{
    ORVO_COMBINED_CHOOSE ("drawPresetBrowserTag", LocalLaf, drawPresetBrowserTag,
                          g, tag, hover, blinking, value, selected, name, area)
}

void ScriptedLookAndFeel::CombinedLaf::drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                                                juce::Rectangle<int> labelArea, const juce::String& title,
                                                                const juce::String& text)
{
    ORVO_COMBINED_CHOOSE ("drawPresetBrowserDialog", LocalLaf, drawPresetBrowserDialog,
                          g, dialog, area, labelArea, title, text)
}

void ScriptedLookAndFeel::CombinedLaf::drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex,
                                                                  const juce::String& text, juce::Rectangle<int> area, bool selected,
                                                                  bool showCloseIcon, bool hover)
{
    ORVO_COMBINED_CHOOSE ("drawPresetBrowserListItem", LocalLaf, drawPresetBrowserListItem,
                          g, c, columnIndex, rowIndex, text, area, selected, showCloseIcon, hover)
}

void ScriptedLookAndFeel::CombinedLaf::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area)
{
    ORVO_COMBINED_CHOOSE ("drawPresetBrowserSearchBar", LocalLaf, drawPresetBrowserSearchBar, g, c, area)
}

//==============================================================================
void ScriptedLookAndFeel::CombinedLaf::drawFilterBackground (juce::Graphics& g, FilterGraph& fg)
{
    ORVO_COMBINED_CHOOSE ("drawFilterBackground", LocalLaf, drawFilterBackground, g, fg)
}

void ScriptedLookAndFeel::CombinedLaf::drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p)
{
    ORVO_COMBINED_CHOOSE ("drawFilterPath", LocalLaf, drawFilterPath, g, fg, p)
}

void ScriptedLookAndFeel::CombinedLaf::drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath)
{
    ORVO_COMBINED_CHOOSE ("drawFilterGridLines", LocalLaf, drawFilterGridLines, g, fg, gridPath)
}

void ScriptedLookAndFeel::CombinedLaf::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                             juce::Rectangle<float> handleBounds, const FilterDragOverlay::DragHandleState& d)
{
    ORVO_COMBINED_CHOOSE ("drawFilterDragHandle", LocalLaf, drawFilterDragHandle,
                          g, overlay, index, handleBounds, d)
}

#undef ORVO_COMBINED_CHOOSE

} // namespace orvo::ScriptingObjects
