/*
 * Shows one knob per matrix connection of a slider's parameter in a popup beneath the slider, and
 * writes edits back to the matrix tree. The constructor takes a layout in the parent's
 * coordinates, sizes the popup around it and starts a timer that watches the pointer. Mouse
 * handlers pick the current row in hoverIndex, look its connection up again in the tree and change
 * it there, while painting reads the cached shownValues. The row arrays, the layout squares and
 * the converters share one row index, so they must change together. Deletion goes through the
 * message loop, because close() is called from the popup's own callbacks.
 */
#include "ui/controls/OvSliderHoverPopup.h"

#include "engine/foundation/notification/SafeAsyncCall.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "ui/data_editors/LatoFonts.h"

#include <cmath>
#include <memory>

namespace orvo
{

//==============================================================================
ModulatorDragData OvSlider::HoverPopupLookandFeel::getHoverPopupItemLayout (OvSlider& s, const juce::StringArray& sourceNames)
{
    // Works in the coordinates of the slider's parent, which the popup later converts to its own.
    // With the slider at x 100, its bottom at 50 and two sources, the squares start at x 100 and
    // 130 with y 55.
    ModulatorDragData d;
    auto x = s.getX();
    const auto y = s.getBottom() + 5;

    for (int i = 0; i < sourceNames.size(); ++i, x += rowSize)
        d.dragAreas.add ({ x, y, rowSize, rowSize });

    // The loop has left x at the right edge of the last square, so in the example above x is 160
    // and the label starts at 170.
    d.labelArea = { x + 10, y, labelWidth, rowSize };
    return d;
}

void OvSlider::HoverPopupLookandFeel::drawHoverPopupBackground (juce::Graphics& g, OvSlider&, const HoverPopupItemData& item,
                                                               juce::Rectangle<int> labelArea)
{
    if (! item.hovered)
        return;

    g.setColour (juce::Colour (0xffe0e0e0));
    g.fillRoundedRectangle (labelArea.toFloat(), 3.0f);
    g.setColour (juce::Colour (0xff313131));
    g.setFont (LatoFonts::getRegular (13.0f));
    g.drawText (item.sourceName + ": " + item.valueText, labelArea.reduced (3, 0), juce::Justification::centredLeft, true);
}

void OvSlider::HoverPopupLookandFeel::drawHoverPopupBar (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item)
{
    const auto area = item.area.reduced (4.0f);
    const auto centre = area.getCentre();
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    constexpr float arcEnd = 2.5f;

    const auto arc = [&] (float from, float to)
    {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        return p;
    };

    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colour (0x44000000));
    g.strokePath (arc (-arcEnd, arcEnd), stroke);

    // Mode 0 fills from the left end of the track: a value of 0.5 gives 0.5 * 5 - 2.5 = 0, which
    // is half the track.
    float from = -arcEnd, to = item.value * 5.0f - arcEnd;

    if (item.mode == 1)
    {
        // Mode 1 starts at the top and follows the sign: -0.4 draws from 0 to -1, to the left.
        from = 0.0f;
        to = item.value * arcEnd;
    }
    else if (item.mode == 2)
    {
        // Mode 2 spreads to both sides of the top: 0.4 draws from -1 to 1.
        from = -item.value * arcEnd;
        to = item.value * arcEnd;
    }

    auto c = s.findColour (0xff123533);

    if (c.isTransparent())
        c = juce::Colours::white.withAlpha (0.8f);

    // This replaces the alpha of the colour, so the slider's colour supplies only its hue and
    // brightness, and a translucent one is drawn at 0.8 too.
    g.setColour (c.withAlpha (item.pressed ? 1.0f : 0.8f));
    g.strokePath (arc (from, to), stroke);
}

//==============================================================================
OvSlider::HoverPopup::HoverPopup (OvSlider& s, juce::ValueTree connectionTree, const juce::String& target,
                                  const juce::Array<int>& indexes, const juce::StringArray& names,
                                  ModulatorDragData layoutToUse, GlobalModulatorContainer& c)
    : SimpleTimer (s.getProcessor()->getMainController()->getGlobalUIUpdater(), false),
      container (&c),
      slider (&s),
      targetId (target),
      matrixData (connectionTree),
      sourceIndexes (indexes),
      sourceNames (names),
      layout (std::move (layoutToUse))
{
    // The popup becomes a sibling of the slider, which is why a layout based on the slider's
    // position can be used for its bounds directly.
    if (auto* parent = s.getParentComponent())
        parent->addAndMakeVisible (this);

    juce::Rectangle<int> area;

    // The first square replaces the empty rectangle instead of being joined to it, as a union with
    // an empty rectangle at the origin would stretch the popup to the parent's top left corner.
    for (const auto& r : layout.dragAreas)
        area = area.isEmpty() ? r : area.getUnion (r);

    if (! layout.labelArea.isEmpty())
        area = area.getUnion (layout.labelArea);

    setBounds (area.expanded (layout.margin));

    // Into the popup's own coordinates.
    for (auto& r : layout.dragAreas)
        r -= getPosition();

    layout.labelArea -= getPosition();

    // Screen coordinates, to match the mouse position the timer reads. The union also covers the
    // space between slider and popup, so the pointer can cross it without closing the popup.
    hoverArea = s.isShowing() ? getScreenBounds().getUnion (s.getScreenBounds()) : getBounds().getUnion (s.getBounds());
    // Set before the timer starts, so that the first tick measures the delay from now and not from
    // 0.
    lastInside = juce::Time::getMillisecondCounter();
    start();

    // Any drag of the matrix closes the popup.
    c.dragBroadcaster.addListener (static_cast<juce::Component&> (*this), [] (juce::Component& self, int, juce::String,
                                                                              GlobalModulatorContainer::DragAction)
    {
        auto& p = static_cast<HoverPopup&> (self);
        p.keepAlive = false;
        p.close();
    }, false);

    refreshRows();
}

OvSlider::HoverPopup::~HoverPopup()
{
    stop();

    // The editor is a member and so outlives this body. Without the removal, a focus loss during
    // its destruction could call back into a popup that is already partly destroyed.
    if (valueEditor != nullptr)
        valueEditor->removeListener (this);

    // The weak reference is null if the container was deleted first. The cast to Component matches
    // the base class under which the constructor registered the listener.
    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get()))
        c->dragBroadcaster.removeListener (static_cast<juce::Component*> (this));
}

// Rebuilds all per-row caches from the tree. It has to run after a row is removed or a mode
// changes, since each converter is built for the mode its connection had at that moment. Without a
// processor no converters are added, and the users of converters[row] then get null, which they
// check for.
void OvSlider::HoverPopup::refreshRows()
{
    converters.clear();
    startValues.clearQuick();
    shownValues.clearQuick();

    auto* s = slider.getComponent();

    for (int row = 0; row < sourceIndexes.size(); ++row)
    {
        const auto connection = getConnection (row);

        if (s != nullptr && s->getProcessor() != nullptr)
        {
            MatrixIds::Helpers::TargetData d;
            d.processor = s->getProcessor();
            d.parameterIndex = s->getParameter();
            d.intensityMode = (int) connection.getProperty (MatrixIds::Mode, 0);
            d.parameterRange = s->getRange();
            converters.add (new MatrixIds::Helpers::IntensityTextConverter (s->getProcessor()->getMainController(), d));
        }

        const auto v = (float) connection.getProperty (MatrixIds::Intensity, 0.0f);
        startValues.add (v);
        shownValues.add (v);
    }
}

// Searches the tree on each call, so a connection that was removed elsewhere is not held on to. A
// ValueTree refers to shared data, so setting a property on the result changes the matrix itself.
// With no match the result is an invalid tree, from which getProperty() returns the given default.
juce::ValueTree OvSlider::HoverPopup::getConnection (int row) const
{
    for (const auto& c : matrixData)
        if ((int) c[MatrixIds::SourceIndex] == sourceIndexes[row] && c[MatrixIds::TargetId].toString() == targetId)
            return c;

    return {};
}

int OvSlider::HoverPopup::getRowAt (juce::Point<int> position) const
{
    for (int i = 0; i < layout.dragAreas.size(); ++i)
        if (layout.dragAreas[i].contains (position))
            return i;

    return -1;
}

void OvSlider::HoverPopup::close()
{
    // The popup may be deleted before the message arrives, for instance when the timer has called
    // close() twice; the second message then finds null and does nothing.
    juce::Component::SafePointer<HoverPopup> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        auto* p = safeThis.getComponent();

        if (p == nullptr)
            return;

        // The animator fades a snapshot of the component, so the popup itself can be deleted right
        // after this call.
        juce::Desktop::getInstance().getAnimator().fadeOut (p, 150);

        if (auto* s = p->slider.getComponent())
            if (s->hoverPopup.get() == p)
                s->hoverPopup.reset();
    });
}

void OvSlider::HoverPopup::removeRow (int row)
{
    if (sourceIndexes.size() <= 1)
    {
        close();
        return;
    }

    // The three arrays lose the same index to stay aligned. The remaining squares keep their
    // positions, so removing a middle row leaves a gap there. The hovered index is cleared because
    // it may now name a different row or none.
    sourceIndexes.remove (row);
    sourceNames.remove (row);
    layout.dragAreas.remove (row);
    hoverIndex = -1;
    refreshRows();
    repaint();
}

void OvSlider::HoverPopup::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto mouse = juce::Desktop::getMousePosition();

    // The unsigned subtraction stays right when the millisecond counter wraps: with lastInside at
    // 4294967196 and now at 100 the difference is 200, still within the delay.
    if (hoverArea.contains (mouse) || keepAlive)
        lastInside = now;
    else if (now - lastInside > (juce::uint32) closeDelayMs)
        close();
}

//==============================================================================
void OvSlider::HoverPopup::mouseMove (const juce::MouseEvent& e)
{
    hoverIndex = getRowAt (e.getPosition());
    repaint();
}

void OvSlider::HoverPopup::mouseEnter (const juce::MouseEvent&)
{
    keepAlive = false;
    repaint();
}

void OvSlider::HoverPopup::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void OvSlider::HoverPopup::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button in the modifiers of a mouse-up, so letting go of the
    // right button leaves keepAlive as the menu or the text box set it.
    if (! e.mods.isRightButtonDown())
        keepAlive = false;

    repaint();
}

void OvSlider::HoverPopup::mouseDown (const juce::MouseEvent& e)
{
    hoverIndex = getRowAt (e.getPosition());

    if (hoverIndex == -1)
        return;

    auto* s = slider.getComponent();
    auto* undo = getUndoManager();

    if (e.mods.isRightButtonDown())
    {
        auto connection = getConnection (hoverIndex);
        const auto mode = (int) connection.getProperty (MatrixIds::Mode, 0);

        juce::PopupMenu m;
        m.setLookAndFeel (s != nullptr ? &s->getLookAndFeel() : nullptr);
        m.addItem (removeConnectionItem, "Remove connection");
        m.addItem (enterValueItem, "Enter value");
        m.addSeparator();
        m.addItem (invertedItem, "Inverted", true, (bool) connection.getProperty (MatrixIds::Inverted, false));
        m.addItem (scaledItem, "Scaled", true, mode == 0);
        m.addItem (unipolarItem, "Unipolar", true, mode == 1);
        m.addItem (bipolarItem, "Bipolar", true, mode == 2);

        // The pointer leaves hoverArea while it moves over the menu, and the timer keeps running
        // meanwhile, so the popup has to be held open.
        keepAlive = true;
       #if JUCE_MODAL_LOOPS_PERMITTED
        const auto result = m.show();
       #else
        const auto result = 0;
       #endif
        juce::Component::SafePointer<HoverPopup> safeThis (this);

        if (safeThis == nullptr)
            return;

        if (result == 0)
        {
            keepAlive = false;
            return;
        }

        if (result == removeConnectionItem)
        {
            connection.getParent().removeChild (connection, undo);
            removeRow (hoverIndex);
            return;
        }

        if (result == enterValueItem)
        {
            openValueEditor (hoverIndex);
        }
        else if (result == invertedItem)
        {
            connection.setProperty (MatrixIds::Inverted, ! (bool) connection.getProperty (MatrixIds::Inverted, false), undo);
        }
        else
        {
            // The three mode items are consecutive and in mode order: unipolarItem is 5 and
            // scaledItem is 4, which gives mode 1. The converters depend on the mode, hence the
            // refresh.
            connection.setProperty (MatrixIds::Mode, result - scaledItem, undo);
            refreshRows();
        }
    }

    // A drag adds its distance to this value, so it is read afresh from the tree on each press.
    startValues.set (hoverIndex, (float) getConnection (hoverIndex).getProperty (MatrixIds::Intensity, 0.0f));
    repaint();
}

void OvSlider::HoverPopup::mouseDrag (const juce::MouseEvent& e)
{
    // A drag may carry the pointer far outside the popup, which must not time out before the
    // button is released.
    keepAlive = ! getLocalBounds().contains (e.getPosition());

    auto* s = slider.getComponent();

    // A slider whose module was deleted has no undo manager to edit through.
    if (hoverIndex == -1 || s == nullptr || s->getProcessor() == nullptr)
        return;

    // Distances count relative to the slider's size, with at least 1 pixel to avoid a division by
    // zero. Upward movement is negative in y, so dy is subtracted below: dragging up 40 pixels on
    // a slider 100 high, with sensitivity 1 and vertical direction, adds 0.4 * 0.25 = 0.1.
    auto dx = (double) e.getDistanceFromDragStartX() / juce::jmax (1, s->getWidth());
    auto dy = (double) e.getDistanceFromDragStartY() / juce::jmax (1, s->getHeight());

    if (layout.dragDirection == ModulatorDragData::Vertical)
        dx = 0.0;
    else if (layout.dragDirection == ModulatorDragData::Horizontal)
        dy = 0.0;

    auto connection = getConnection (hoverIndex);
    const auto isScaled = (int) connection.getProperty (MatrixIds::Mode, 0) == 0;
    const auto v = juce::jlimit (isScaled ? 0.0f : -1.0f, 1.0f,
                                 startValues[hoverIndex] + (float) ((dx - dy) * layout.mouseSensitivity * 0.25));

    // The knob is painted from this cache and not from the tree, so both are updated.
    shownValues.set (hoverIndex, v);

    if (connection.isValid())
        connection.setProperty (MatrixIds::Intensity, v, s->getProcessor()->getMainController()->getControlUndoManager());

    repaint();
}

void OvSlider::HoverPopup::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* s = slider.getComponent();

    if (hoverIndex == -1 || s == nullptr || s->getProcessor() == nullptr)
        return;

    // The tree loses the connection before the popup loses the row, since getConnection() needs
    // the row's source index to find it.
    auto connection = getConnection (hoverIndex);

    if (connection.isValid())
        connection.getParent().removeChild (connection, s->getProcessor()->getMainController()->getControlUndoManager());

    removeRow (hoverIndex);
}

// Only the squares and the label take the mouse; the margin and any gaps let it through to
// whatever lies behind.
bool OvSlider::HoverPopup::hitTest (int x, int y)
{
    return layout.labelArea.contains (x, y) || getRowAt ({ x, y }) != -1;
}

//==============================================================================
juce::UndoManager* OvSlider::HoverPopup::getUndoManager() const
{
    auto* s = slider.getComponent();
    auto* p = s != nullptr ? s->getProcessor() : nullptr;
    return p != nullptr ? p->getMainController()->getControlUndoManager() : nullptr;
}

void OvSlider::HoverPopup::openValueEditor (int row)
{
    if (! juce::isPositiveAndBelow (row, sourceIndexes.size()))
        return;

    // At most one box is open; text still in an earlier one is dropped.
    closeValueEditor (false);

    valueEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*valueEditor);
    valueEditor->setBounds (layout.dragAreas[row]);
    valueEditor->setJustification (juce::Justification::centred);
    valueEditor->setFont (LatoFonts::getRegular (11.0f));
    valueEditor->setText (getItemData (row).valueText, juce::dontSendNotification);
    valueEditor->selectAll();
    valueEditor->addListener (this);
    editedRow = row;

    // Typing must not be cut short by the pointer leaving the popup.
    keepAlive = true;

    if (isShowing())
        valueEditor->grabKeyboardFocus();
}

void OvSlider::HoverPopup::closeValueEditor (bool apply)
{
    if (valueEditor == nullptr)
        return;

    // The member is emptied first, so a nested call caused by a focus loss finds null and returns.
    // The pointer is shared because the callback below must be copyable.
    std::shared_ptr<juce::TextEditor> editor (valueEditor.release());
    editor->removeListener (this);
    const auto row = editedRow;
    editedRow = -1;
    keepAlive = false;

    if (apply && juce::isPositiveAndBelow (row, sourceIndexes.size()))
    {
        const auto text = editor->getText();
        auto v = converters[row] != nullptr ? converters[row]->getValue (text) : text.getDoubleValue();
        auto connection = getConnection (row);

        // Clamping would let NaN through, so it is rejected beforehand. In mode 0 a typed 1.4
        // becomes 1 and -0.3 becomes 0, while the other modes keep -0.3.
        if (std::isfinite (v) && connection.isValid() && getUndoManager() != nullptr)
        {
            const auto isScaled = (int) connection.getProperty (MatrixIds::Mode, 0) == 0;
            const auto clamped = (float) juce::jlimit (isScaled ? 0.0 : -1.0, 1.0, v);
            connection.setProperty (MatrixIds::Intensity, clamped, getUndoManager());
            startValues.set (row, clamped);
            shownValues.set (row, clamped);
        }
    }

    removeChildComponent (editor.get());
    // The empty callback holds the last reference, so the editor lives until its own callback has
    // returned.
    juce::MessageManager::callAsync ([editor] {});
    repaint();
}

//==============================================================================
HoverPopupItemData OvSlider::HoverPopup::getItemData (int row) const
{
    HoverPopupItemData d;
    d.targetId = targetId;

    // An index of -1 is normal here, as paint() passes hoverIndex when no row is hovered; the item
    // then carries only the target id.
    if (! juce::isPositiveAndBelow (row, sourceIndexes.size()))
        return d;

    const auto mode = (int) getConnection (row).getProperty (MatrixIds::Mode, 0);
    d.area = layout.dragAreas[row].toFloat();
    d.sourceIndex = sourceIndexes[row];
    d.sourceName = sourceNames[row];
    d.minimum = mode != 0 ? -1.0 : 0.0;
    d.value = shownValues[row];
    d.mode = mode;

    if (auto* c = converters[row])
        d.valueText = c->getText (d.value);

    return d;
}

void OvSlider::HoverPopup::paint (juce::Graphics& g)
{
    auto* s = slider.getComponent();

    if (s == nullptr)
        return;

    auto* laf = dynamic_cast<HoverPopupLookandFeel*> (&s->getLookAndFeel());

    if (laf == nullptr)
        laf = s->defaultPopupLookAndFeel.get();

    const auto buttonDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();

    // The label is drawn before the knobs, so they lie on top where the two overlap.
    auto label = getItemData (hoverIndex);
    label.hovered = hoverIndex != -1;
    label.pressed = buttonDown;
    laf->drawHoverPopupBackground (g, *s, label, layout.labelArea);

    for (int row = 0; row < sourceIndexes.size(); ++row)
    {
        auto item = getItemData (row);
        item.hovered = row == hoverIndex;
        item.pressed = item.hovered && buttonDown;
        laf->drawHoverPopupBar (g, *s, item);
    }
}

} // namespace orvo
