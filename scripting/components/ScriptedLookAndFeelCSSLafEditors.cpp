#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"

#include "ui/css/Renderer.h"

#include <cmath>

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
    // JUCE does not say which bar it paints: the one under the graphics context's origin is
    // the current paint target of the component this look-and-feel styles.
    auto* c = component.getComponent();
    auto* edge = dynamic_cast<juce::ResizableEdgeComponent*> (c);

    if (c != nullptr)
    {
        if (auto sheet = getSelectorSheet (*c, SelectorType::Class, "waveformedge"))
        {
            // The edge itself is not told: a vertical bar in the left half is the left edge.
            const bool leftEdge = edge != nullptr && edge->isVertical() && edge->getParentComponent() != nullptr
                                  && edge->getX() < edge->getParentWidth() / 2;
            int state = leftEdge ? 1 : 2;

            if (isMouseOver || isMouseDragging)
                state |= hover;

            if (isMouseDragging)
                state |= active;

            drawSheetBox (g, *c, sheet, { 0.0f, 0.0f, (float) w, (float) h }, state, -1, true);
            return;
        }
    }

    g.setColour (juce::Colour (0xffff0000));
    g.fillRect (0, 0, w, h);
}

} // namespace orvo::ScriptingObjects
