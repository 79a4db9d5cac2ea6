/*
 * Draws and edits a knob's range in an overlay on top of it: the edges are dragged sideways, the
 * skew up and down, and the strip below sets the value. A drag changes editedRange, a normalised
 * share of committedRange, and applyEdit turns that into real limits stored in the parameter tree.
 * One timer drives the wait after the mouse leaves, both fades and the glide of the handles after
 * a drag, so the flags and leaveTime decide what a tick means. Deleting the overlay or its text
 * editor is posted to the message loop, because the request can come from their own callbacks.
 */
#include "lattix/editor/RangeComponent.h"

#include "lattix/core/MacroParameter.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/editor/EditorStyle.h"

#include <cmath>

namespace lattix
{

namespace
{


// The three offsets start blocks of ids that carry a list index, for example 6002 for the third
// modulation mode. handleMenuResult tests the blocks from the highest offset down, so a new block
// has to keep clear of the others and be tested in that order.
enum MenuIds
{
    makeSticky = 1,
    saveRangePreset = 3,
    resetRange = 4,
    invertRange = 5,
    resetSkew = 6,
    copyRangeToSource = 7,
    setAsDefault = 8,
    converterOffset = 5000,
    modulationModeOffset = 6000,
    presetOffset = 9000
};
} // namespace

ParameterSlider::RangeComponent::RangeComponent (bool isTemporary, ParameterSlider* s)
    : slider (s),
      presets (RangePreset::createPresetList()),
      temporary (isTemporary)
{
    if (auto* p = slider->getParameter())
        sourceTree = p->getConnectionSourceTree (true);

    // openingRange is what "Reset Range" returns to, so it keeps the limits found when the overlay
    // opened. committedRange is the base for edits and moves on with each commit.
    openingRange = committedRange = getCurrentRange();
    setRepaintsOnMouseActivity (true);
    startTimer (fadeTimerMs);
    // Runs the first tick at once instead of waiting for the timer's first interval.
    timerCallback();
}

ParameterSlider::RangeComponent::~RangeComponent()
{
    // The editor has this overlay as its listener, so it is deleted while the overlay is still
    // whole.
    stopTimer();
    textEditor = nullptr;
}

// Null once the node is gone; tree changes made with it are then not undoable.
juce::UndoManager* ParameterSlider::RangeComponent::getUndoManager() const
{
    auto* n = slider->getNode();
    return n != nullptr ? n->getUndoManager() : nullptr;
}

//==============================================================================
float ParameterSlider::RangeComponent::getLineScale() const
{
    auto scale = 1.0f;

    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        scale *= std::sqrt (std::abs (c->getTransform().getDeterminant()));

    return scale > 0.0f ? 1.0f / scale : 1.0f;
}

juce::Rectangle<float> ParameterSlider::RangeComponent::getRangeArea() const
{
    const auto s = getLineScale();
    const auto b = getLocalBounds().toFloat();
    // Leaves up to 18 units at the bottom for the text and the value bar. The text strip is up to
    // 24 high and so overlaps the curve's area slightly.
    const auto strip = juce::jmin (b.getHeight(), 18.0f);
    return { b.getX() + 3.0f * s, b.getY(), juce::jmax (0.0f, b.getWidth() - 6.0f * s), juce::jmax (0.0f, b.getHeight() - strip) };
}

// The bar spans the edited share of the range. With a usable width of 36 and edges at 0.25 and
// 0.75, the offset is 9 and the width 18. Unclamped, an edge dragged beyond the old range lets the
// bar run outside the area, which stretches the curve; the clamped form keeps the handles
// reachable.
juce::Rectangle<float> ParameterSlider::RangeComponent::getRangeBarArea (bool clamped) const
{
    const auto s = getLineScale();
    const auto c = getRangeArea();
    const auto x = c.getX() + 3.0f * s, y = c.getY() + 3.0f * s;
    const auto w = juce::jmax (0.0f, c.getWidth() - 6.0f * s), h = juce::jmax (0.0f, c.getHeight() - 6.0f * s);

    auto start = (float) editedRange.start, end = (float) editedRange.end;

    if (clamped)
    {
        start = juce::jlimit (0.0f, 1.0f, start);
        end = juce::jlimit (0.0f, 1.0f, end);
    }

    const auto offset = juce::jmin (w, w * start);
    const auto width = w - offset - juce::jmin (w - offset, (1.0f - end) * w);
    return { x + offset, y, width, h };
}

juce::Rectangle<int> ParameterSlider::RangeComponent::getTextStrip() const
{
    auto b = getLocalBounds();
    return b.removeFromBottom (juce::jmin (b.getHeight(), 24));
}

int ParameterSlider::RangeComponent::getHitZone (juce::Point<float> p) const
{
    // A drag keeps the zone it began in, even when the pointer crosses another zone or leaves the
    // overlay.
    if (dragZone != noZone)
        return dragZone;

    if (! getLocalBounds().toFloat().contains (p))
        return noZone;

    const auto r = getRangeBarArea (true);

    // The handles are tested by x alone, so they reach over the full height, text strip included.
    // The start is tested first and wins when both edges are within 8 units of the pointer.
    if (std::abs (p.x - r.getX()) < 8.0f)
        return startZone;

    if (std::abs (p.x - r.getRight()) < 8.0f)
        return endZone;

    return r.contains (p) ? skewZone : valueZone;
}

// The position in this list is the menu id's offset from modulationModeOffset, and the name itself
// is stored in the tree, so both order and spelling matter.
juce::StringArray ParameterSlider::RangeComponent::getExternalModulationModeNames()
{
    return { "Disabled", "Combined", "Gain", "Offset", "Pan" };
}

//==============================================================================
void ParameterSlider::RangeComponent::close (int fadeOutTime)
{
    if (fadeOutTime != 0)
    {
        fadingOut = true;
        fadingIn = false;
        startTimer (fadeTimerMs);
        return;
    }

    stopTimer();

    if (isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, 100);

    juce::Component::SafePointer<ParameterSlider> knob (slider);

    // closeRangeComponent deletes this overlay, which may still be running its timer callback or a
    // mouse handler, so the call waits for the message loop. The safe pointer covers a knob that
    // is deleted in the meantime.
    juce::MessageManager::callAsync ([knob]
    {
        if (knob != nullptr)
            knob->closeRangeComponent();
    });
}

void ParameterSlider::RangeComponent::setRange (ParameterRange newRange, bool commit)
{
    auto tree = slider->getParameterTree();
    newRange.checkIfIdentity();
    ParameterRange::storeToValueTree (tree, newRange, getUndoManager(), RangeIdSet::lattix);

    // An uncommitted edit is stored in the tree as well, but leaves committedRange alone. The drag
    // goes on measuring from the same base; otherwise each mouse move would scale the range again.
    if (commit)
        committedRange = newRange;

    repaint();
}

// Maps the normalised edges onto the committed range: with 0 to 10 committed and edges at 0.25 and
// 0.75, the tree gets 2.5 to 7.5. The inversion is not part of the constructor call and has to be
// carried over separately.
void ParameterSlider::RangeComponent::applyEdit (bool commit)
{
    const auto cs = committedRange.start;
    const auto width = juce::jmax (committedRange.end, cs) - cs;

    ParameterRange r (cs + width * editedRange.start, cs + width * editedRange.end, slider->getInterval(), skew);
    r.inverted = committedRange.inverted;
    setRange (r, commit);
}

void ParameterSlider::RangeComponent::setValueFromMouse (const juce::MouseEvent& e)
{
    const auto c = getRangeArea();
    // A pointer beyond the edges gives the nearest end of the range, and an area without width
    // gives proportion 0 instead of a division by zero.
    const auto proportion = c.getWidth() > 0.0f ? juce::jlimit (0.0, 1.0, (double) ((e.position.x - c.getX()) / c.getWidth())) : 0.0;
    slider->setValue (getCurrentRange().convertFrom0to1 (proportion), juce::sendNotificationSync);
    repaint();
}

//==============================================================================
void ParameterSlider::RangeComponent::timerCallback()
{
    // A pending wait comes before every other state. leaveTime is both the time stamp and the
    // flag, with 0 meaning that no wait is running.
    if (leaveTime != 0)
    {
        if (juce::Time::getMillisecondCounter() - leaveTime > leaveDelayMs)
        {
            close (1);
            leaveTime = 0;
        }

        return;
    }

    if (fadingIn)
    {
        alpha += 0.15f;

        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            stopTimer();
            fadingIn = false;
        }

        setAlpha (alpha);
        // Overlay and knob cross-fade: their alphas add up to 1. From 0 the overlay is fully shown
        // after seven steps of 0.15.
        slider->setAlpha (1.0f - alpha);
        return;
    }

    if (fadingOut)
    {
        alpha -= 0.15f;
        setAlpha (juce::jmax (0.0f, alpha));
        slider->setAlpha (juce::jmin (1.0f, 1.0f - alpha));

        if (alpha < 0.1f)
        {
            stopTimer();
            close (0);
        }

        return;
    }

    // After a handle drag the handles glide back to the edges of the new committed range.
    editedRange.start = 0.7 * editedRange.start;
    // Each tick closes 30 % of the gap to 0 and to 1. A start edge at 0.5 goes to 0.35 and then
    // 0.245, and with the end at 1 it snaps into place on the eleventh tick. This is display only:
    // nothing is written to the tree here.
    editedRange.end = 0.7 * editedRange.end + 0.3;
    repaint();

    if (std::abs (1.0 - (editedRange.end - editedRange.start)) < 0.01)
    {
        editedRange.start = 0.0;
        editedRange.end = 1.0;
        stopTimer();

        // mouseExit starts no wait while the timer runs, so a pointer that left during the glide
        // is handled here.
        if (temporary && ! isMouseOver (true))
            close (1);
    }
}

//==============================================================================
void ParameterSlider::RangeComponent::mouseMove (const juce::MouseEvent& e)
{
    // Once its timer has stopped, a temporary overlay starts to fade as soon as the mouse moves
    // over it; holding Alt keeps it open.
    if (! fadingOut && temporary && ! e.mods.isAltDown() && ! isTimerRunning())
        close (1);

    switch (getHitZone (e.position))
    {
        case valueZone: setMouseCursor (juce::MouseCursor::NormalCursor); break;
        case skewZone:  setMouseCursor (juce::MouseCursor::UpDownResizeCursor); break;
        case startZone: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case endZone:   setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        default: break;
    }

    repaint();
}

void ParameterSlider::RangeComponent::mouseEnter (const juce::MouseEvent&)
{
    if (leaveTime != 0)
    {
        // Re-entering during the wait or a fade-out keeps the overlay: it fades back in.
        if (fadingOut)
        {
            fadingOut = false;
            fadingIn = true;
        }

        leaveTime = 0;
        stopTimer();

        // The wait and the fades share the timer, so stopping the wait must not leave a fade-in
        // stuck halfway.
        if (fadingIn)
            startTimer (fadeTimerMs);
    }
}

void ParameterSlider::RangeComponent::mouseExit (const juce::MouseEvent&)
{
    dragZone = noZone;

    // A running timer means a fade or glide is in progress, and the wait would take over its
    // ticks.
    if (temporary && ! isTimerRunning())
    {
        leaveTime = juce::Time::getMillisecondCounter();
        startTimer (fadeTimerMs);
    }

    repaint();
}

void ParameterSlider::RangeComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isShiftDown())
    {
        // Makes the overlay sticky, so that it does not fade away while the user types.
        temporary = false;
        showEditor (getHitZone (e.position));
        return;
    }

    if (e.mods.isPopupMenu())
    {
        juce::WeakReference<RangeComponent> safeThis (this);
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                    [safeThis] (int result)
                                    {
                                        // The overlay may have gone while the menu was open.
                                        if (auto* rc = safeThis.get())
                                            rc->handleMenuResult (result);
                                    });
        return;
    }

    dragZone = getHitZone (e.position);
    // The range may have changed since the last drag, through a preset or an undo for instance, so
    // the base is read again.
    committedRange = getCurrentRange();

    if (auto* um = getUndoManager())
        um->beginNewTransaction ("range of " + slider->getName());

    if (dragZone == valueZone)
        setValueFromMouse (e);

    dragStartRange = editedRange;
    // applyEdit stores the skew member even when only an edge is dragged, so it must hold the
    // knob's present skew before the first move.
    skew = dragStartRange.skew = slider->getSkewFactor();
    repaint();
}

void ParameterSlider::RangeComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isShiftDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    const auto content = getRangeArea();

    if (dragZone == valueZone)
    {
        if (! sourceTree.isValid())
            setValueFromMouse (e);
    }
    else if (dragZone == skewZone)
    {
        const auto dy = (double) e.getDistanceFromDragStartY();
        const auto h = juce::jmax (1.0, (double) content.getHeight());
        // Dragging up by the height of the area doubles the skew and dragging down by as much
        // halves it. Distances count from the press, so returning to the starting point restores
        // the old skew. The lower limit keeps the skew above zero.
        skew = juce::jmax (0.001, std::pow (2.0, -dy / h) * dragStartRange.skew);
        editedRange.skew = skew;
        applyEdit (false);
    }
    else if (dragZone == startZone || dragZone == endZone)
    {
        auto d = (double) e.getDistanceFromDragStartX() / juce::jmax (1.0, (double) content.getWidth());

        if (e.mods.isCtrlDown())
            d -= std::fmod (d, 0.25);

        const auto s0 = dragStartRange.start, e0 = dragStartRange.end;
        const auto width = juce::jmax (e0, s0) - s0;

        if (dragZone == startZone)
            editedRange.start = juce::jmin (s0 + width * d, e0 - 0.05);
        else
            editedRange.end = juce::jmax (width * d + e0, s0 + 0.05);

        applyEdit (false);
    }

    repaint();
}

void ParameterSlider::RangeComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isShiftDown())
        return;

    // Commits before the glide starts. The stored range is now the new base, and the edited edges
    // can return to 0 and 1 without changing it.
    applyEdit (true);

    if (dragZone == startZone || dragZone == endZone)
    {
        // timerCallback tests the fade-out before it gets to the glide, so a fade left pending
        // would hide the overlay instead.
        fadingOut = false;
        startTimer (fadeTimerMs);
    }

    dragZone = noZone;
    repaint();
}

void ParameterSlider::RangeComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Switches between sticky and temporary. Becoming temporary starts the same wait as a mouse
    // that has just left, unless Alt is held.
    temporary = ! temporary;

    if (temporary && ! e.mods.isAltDown())
    {
        leaveTime = juce::Time::getMillisecondCounter();
        startTimer (fadeTimerMs);
    }
}

//==============================================================================
juce::PopupMenu ParameterSlider::RangeComponent::createMenu()
{
    juce::PopupMenu m;
    m.setLookAndFeel (&slider->getLookAndFeel());
    const auto current = getCurrentRange();
    auto tree = slider->getParameterTree();

    m.addItem (makeSticky, "Make sticky", true, ! temporary);
    m.addSeparator();

    juce::PopupMenu presetMenu;

    for (const auto& p : presets)
        presetMenu.addItem (presetOffset + p.index, p.name, true, p.range == current);

    m.addSubMenu ("Load Range Preset", presetMenu);
    m.addItem (saveRangePreset, "Save Range Preset");
    m.addSeparator();
    m.addItem (resetRange, "Reset Range");
    // Here the third argument enables the item, so it is greyed out when the skew is already 1.
    m.addItem (resetSkew, "Reset skew", slider->getSkewFactor() != 1.0);
    m.addSeparator();
    m.addItem (invertRange, "Invert range", true, current.inverted);
    m.addItem (copyRangeToSource, "Copy range to source", sourceTree.isValid());
    m.addItem (setAsDefault, "Set as default value");

    juce::PopupMenu converters;
    const auto& names = parameter::ParameterData::getConverterNames();

    // The id carries the index into the converter list, which handleMenuResult uses to look the
    // name up again; 5002 stands for names[2].
    for (int i = 0; i < 7; ++i)
        converters.addItem (converterOffset + i, names[i], true, tree["TextToValueConverter"].toString() == names[i]);

    m.addSubMenu ("TextConverter", converters);

    auto* p = slider->getParameter();
    auto* n = slider->getNode();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    // The external modulation modes are offered just for macro parameters of the network's root
    // node.
    if (dynamic_cast<NodeContainer::MacroParameter*> (p) != nullptr && network != nullptr && n == network->getRootNode())
    {
        juce::PopupMenu modes;
        auto mode = tree["ExternalModulation"].toString();

        // A parameter without a stored mode shows "Disabled" as ticked; the tree is not changed
        // for that.
        if (mode.isEmpty())
            mode = "Disabled";

        const auto modeNames = getExternalModulationModeNames();

        for (int i = 0; i < modeNames.size(); ++i)
            modes.addItem (modulationModeOffset + i, modeNames[i], true, modeNames[i] == mode);

        m.addSubMenu ("External Modulation Mode", modes);
    }

    return m;
}

void ParameterSlider::RangeComponent::handleMenuResult (int result)
{
    auto tree = slider->getParameterTree();
    auto* um = getUndoManager();

    // The menu was dismissed. The pointer may have left the overlay while it was open, so a
    // temporary overlay closes now.
    if (result == 0)
    {
        if (temporary && ! isMouseOver (true))
            close (1);
    }
    else if (result == makeSticky)
    {
        const auto wasSticky = ! temporary;
        temporary = ! temporary;

        // Unticking "Make sticky" starts the fade-out at once, even with the mouse still over the
        // overlay.
        if (wasSticky)
            close (1);
    }
    else if (result == resetRange)
    {
        setRange (openingRange, true);
    }
    else if (result == saveRangePreset)
    {
        // The preset list is fixed: there is nowhere to keep a saved preset, so nothing is stored.
    }
    else if (result == invertRange)
    {
        auto r = getCurrentRange();
        r.inverted = ! r.inverted;
        setRange (r, true);
    }
    else if (result == resetSkew)
    {
        auto r = getCurrentRange();
        r.skew = 1.0;
        r.inverted = ParameterRange::isInverted (tree);
        setRange (r, true);
    }
    else if (result == copyRangeToSource)
    {
        if (sourceTree.isValid())
        {
            const auto r = getCurrentRange();
            // The source tree's grandparent is either a node, whose parameter with the ID "Value"
            // then takes the range, or a parameter, which takes it directly. For anything else the
            // type test fails and nothing is written.
            auto source = sourceTree.getParent().getParent();

            if (source.hasType ("Node"))
                source = source.getChildWithName ("Parameters").getChildWithProperty ("ID", "Value");

            if (source.hasType ("Parameter"))
                ParameterRange::storeToValueTree (source, r, um);
        }
    }
    else if (result == setAsDefault)
    {
        tree.setProperty ("DefaultValue", tree["Value"], um);
    }
    else if (result > presetOffset)
    {
        const auto index = result - presetOffset - 1;

        if (juce::isPositiveAndBelow (index, presets.size()))
            setRange (presets[index].range, true);
    }
    else if (result >= modulationModeOffset)
    {
        tree.setProperty ("ExternalModulation", getExternalModulationModeNames()[result - modulationModeOffset], um);
    }
    else if (result >= converterOffset)
    {
        tree.setProperty ("TextToValueConverter", parameter::ParameterData::getConverterNames()[result - converterOffset], um);
    }

    repaint();
}

//==============================================================================
void ParameterSlider::RangeComponent::showEditor (int zone)
{
    if (zone == noZone)
    {
        closeEditorAsync();
        return;
    }

    editorZone = zone;
    textEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*textEditor);
    textEditor->addListener (this);

    const auto r = getCurrentRange();
    juce::String text;

    // The skew is edited as the value at the knob's middle position, which is easier to judge than
    // the factor.
    if (zone == skewZone)        text = juce::String (r.convertFrom0to1 (0.5));
    else if (zone == startZone)  text = slider->getTextFromValue (r.start);
    else if (zone == endZone)    text = slider->getTextFromValue (r.end);
    else                         text = slider->getTextFromValue (slider->getValue());

    textEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    textEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor->setColour (juce::TextEditor::highlightColourId, juce::Colour (EditorStyle::accent).withAlpha (0.5f));
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (EditorStyle::accent));
    textEditor->setJustification (juce::Justification::centred);
    textEditor->setFont (EditorStyle::getBoldFont());
    textEditor->setText (text, juce::dontSendNotification);
    textEditor->selectAll();

    if (isShowing())
        textEditor->grabKeyboardFocus();

    // The overlay's own size has not changed, so the new editor has to be placed explicitly.
    resized();
}

// Return, Escape and loss of focus arrive from inside the editor, so it cannot be deleted on the
// spot. The weak reference covers an overlay that goes first, and a second request merely clears
// what is already empty.
void ParameterSlider::RangeComponent::closeEditorAsync()
{
    juce::WeakReference<RangeComponent> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* rc = safeThis.get())
        {
            rc->textEditor = nullptr;
            rc->editorZone = noZone;
            rc->repaint();
        }
    });
}

void ParameterSlider::RangeComponent::textEditorReturnKeyPressed (juce::TextEditor& te)
{
    const auto v = slider->getValueFromText (te.getText());
    auto r = getCurrentRange();

    if (editorZone == skewZone)
    {
        const auto ratio = (v - r.start) / (r.end - r.start);

        // Solves for the skew that puts the typed value in the middle: 25 in a range of 0 to 100
        // has the ratio 0.25 and gives log 0.5 / log 0.25 = 0.5. A value on or outside the limits
        // has no such skew and leaves the old one.
        if (ratio > 0.0 && ratio < 1.0)
            r.skew = std::log (0.5) / std::log (ratio);

        r.symmetricSkew = false;
    }
    else if (editorZone == valueZone)
    {
        slider->setValue (v, juce::sendNotificationAsync);
    }
    else if (editorZone == startZone)
    {
        r.start = v;
    }
    else if (editorZone == endZone)
    {
        r.end = v;
    }

    // A typed value goes to the knob alone; the other zones write a new range, which also becomes
    // the base for later drags.
    if (editorZone != valueZone)
        setRange (r, true);

    closeEditorAsync();
}

// Escape and loss of focus drop the typed text; Return alone applies it.
void ParameterSlider::RangeComponent::textEditorEscapeKeyPressed (juce::TextEditor&)   { closeEditorAsync(); }
void ParameterSlider::RangeComponent::textEditorFocusLost (juce::TextEditor&)          { closeEditorAsync(); }

void ParameterSlider::RangeComponent::resized()
{
    if (textEditor != nullptr)
        textEditor->setBounds (getTextStrip());
}

//==============================================================================
void ParameterSlider::RangeComponent::paint (juce::Graphics& g)
{
    const auto s = getLineScale();
    const auto content = getRangeArea();
    const auto current = getCurrentRange();

    g.setColour (juce::Colour (EditorStyle::darkBackground));
    g.fillRect (content);
    g.setColour (juce::Colour (EditorStyle::darkOutline));

    for (int i = 1; i < 4; ++i)
    {
        // Rounds in screen units and converts back, so the quarter lines stay sharp at any zoom.
        const auto x = std::round ((content.getX() + content.getWidth() * (float) i / 4.0f) / s) * s;
        g.fillRect (x, content.getY(), s, content.getHeight());
    }

    {
        juce::Graphics::ScopedSaveState sss (g);
        const auto side = juce::jmin (content.getWidth(), content.getX() + 2.0f);
        // The curve follows the unclamped bar and can run past the sides, so both margins are cut
        // out. The saved state ends with this block, which leaves the handles and the text
        // unclipped.
        g.excludeClipRegion (juce::Rectangle<float> (0.0f, 0.0f, side, (float) getHeight()).toNearestInt());
        g.excludeClipRegion (juce::Rectangle<float> ((float) getWidth() - side, 0.0f, side, (float) getHeight()).toNearestInt());

        // The curve of the range and the part of it below the knob's value.
        auto valueProportion = current.convertTo0to1 (slider->getValue(), false);

        if (current.inverted)
            valueProportion = 1.0 - valueProportion;

        juce::Path curve, valuePart;
        // Gives the curve's height from 0 at the top to 1 at the bottom. The conversions are asked
        // to ignore inversion, which is applied here by hand by mirroring the result. The tiny
        // minimum avoids dividing by zero for an empty range.
        const auto yAt = [&] (double x)
        {
            auto v = current.convertFrom0to1 (x, false);
            v = juce::jlimit (current.start, current.end, v);
            const auto norm = (v - current.start) / juce::jmax (1.0e-9, current.end - current.start);
            return (float) (current.inverted ? norm : 1.0 - norm);
        };

        curve.startNewSubPath (0.0f, yAt (0.0));
        valuePart.startNewSubPath (0.0f, yAt (0.0));
        // Samples the curve twice per unit of width: an area 42 wide gives steps of 1/84.
        const auto step = 0.5 / juce::jmax (1.0, (double) content.getWidth());

        for (double x = 0.0; x <= 1.0; x += step)
        {
            curve.lineTo ((float) x, yAt (x));

            if (x < valueProportion)
                valuePart.lineTo ((float) x, yAt (x));
        }

        curve.startNewSubPath (1.0f, yAt (1.0));
        // These bare points draw nothing but extend the path's bounds to both ends of the curve.
        // The value part then gets the same scaling as the whole curve; without them it would be
        // stretched over the full area.
        valuePart.startNewSubPath (0.0f, yAt (0.0));
        valuePart.startNewSubPath (1.0f, yAt (1.0));

        const auto area = getRangeBarArea (false).reduced (2.0f * s);

        if (! area.isEmpty())
        {
            const auto transform = curve.getTransformToScaleToFit (area, false);
            curve.applyTransform (transform);
            valuePart.applyTransform (valuePart.getTransformToScaleToFit (area, false));

            const auto t = juce::jmin (1.5f * s, 2.0f);
            juce::Path dashed;
            const float dashes[] = { 2.0f * t, 2.0f * t };
            juce::PathStrokeType (2.0f * t).createDashedStroke (dashed, curve, dashes, 2);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.fillPath (dashed);

            const juce::PathStrokeType thick (4.5f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            g.setColour (juce::Colour (EditorStyle::darkBackground).withMultipliedBrightness (1.25f));
            g.strokePath (valuePart, thick);
            g.setColour (juce::Colour (0xff9099aa).withMultipliedBrightness (1.25f));
            g.strokePath (valuePart, juce::PathStrokeType (3.0f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    auto handleAlpha = isMouseButtonDown() ? 0.7f : 0.5f;

    if (isMouseOverOrDragging())
        handleAlpha += 0.1f;

    g.setColour (juce::Colour (EditorStyle::accent).withAlpha (handleAlpha));
    g.setFont (EditorStyle::getBoldFont());

    const auto mousePos = getMouseXYRelative().toFloat();
    const auto zone = getHitZone (mousePos);
    const auto clampedArea = getRangeBarArea (true);

    if (! isTimerRunning() && (zone == startZone || zone == endZone))
    {
        const auto w = juce::jmin (clampedArea.getWidth(), 4.0f * s);
        const auto x = zone == startZone ? clampedArea.getX() : clampedArea.getRight() - w;
        g.fillRect (x, clampedArea.getY(), w, clampedArea.getHeight());
    }

    if (textEditor != nullptr)
        return;

    const auto strip = getTextStrip();
    g.setColour (juce::Colours::white);

    // While the handles glide, editedRange is no longer a share of the committed range that was
    // stored, so computed limits would be wrong and the text waits for the timer to stop.
    if (! isTimerRunning())
    {
        if (zone == skewZone)
        {
            g.drawText ("Mid: " + juce::String (current.convertFrom0to1 (0.5)), strip, juce::Justification::centred);
        }
        else if (zone == startZone || zone == endZone)
        {
            const auto cs = committedRange.start;
            const auto w = juce::jmax (committedRange.end, cs) - cs;
            g.drawText (slider->getTextFromValue (cs + w * editedRange.start) + " - " + slider->getTextFromValue (cs + w * editedRange.end),
                        strip, juce::Justification::centred);
        }
    }

    // A connected parameter gets no value bar, just as dragging in this zone does not move its
    // value.
    if (zone == valueZone && ! sourceTree.isValid())
    {
        const auto s2 = juce::jmin (1.0f, s);
        auto bar = strip.toFloat().reduced (3.0f * s2, 12.0f - 3.0f * s2);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRoundedRectangle (bar, bar.getHeight() * 0.5f);

        auto p = (float) current.convertTo0to1 (slider->getValue(), false);

        if (current.inverted)
            p = 1.0f - p;

        // The bar is at least as wide as it is high, so its round ends stay intact near zero: in a
        // strip 48 wide at normal zoom it is 6 high and between 6 and 42 wide.
        const auto w = juce::jmin (bar.getWidth(), juce::jmax (bar.getHeight(), bar.getWidth() * p));
        g.setColour (juce::Colours::white.withAlpha (isMouseButtonDown() ? 0.8f : 0.6f));
        g.fillRoundedRectangle (bar.withWidth (w), bar.getHeight() * 0.5f);
    }
}

} // namespace lattix
