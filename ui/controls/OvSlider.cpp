/*
 * Keeps a slider and one processor attribute in step and shows the attribute's modulation on top.
 * updateValue brings the attribute to the control without a notification; a move by the user comes
 * back through the slider's own listener callbacks, which pass it to the macro, learn mode and the
 * attribute, and record one undo step when the drag ends. A timer object polls the modulation and
 * leaves its smoothed result in the component's properties for painting. The matrix part finds the
 * modulator container on demand and uses its connection tree for drag and drop and for the hover
 * popup. setup must run before modulation, dropping or the popup can work.
 */
#include "ui/controls/OvSlider.h"
#include "ui/controls/OvSliderHoverPopup.h"

#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <cmath>

namespace orvo
{

namespace
{
// The order is that of the Mode enum, because a mode is used directly as the index. For numModes,
// one past the end, StringArray returns an empty string.
const juce::StringArray modeNames { "Frequency", "Decibel", "Time", "TempoSync", "Linear",
                                    "Discrete", "Pan", "NormalizedPercentage" };

void setFrameworkColours (juce::Component& c)
{
    c.setColour (0xff123533, juce::Colour (0x66333333));
    c.setColour (0xff123534, juce::Colour (0xfb111111));
    c.setColour (0xff123535, juce::Colours::white.withAlpha (0.3f));
}

/** The converter of the modes whose text is not the plain number. */
ValueToTextConverter converterForMode (int m)
{
    switch (m)
    {
        case OvSlider::Frequency:
        case OvSlider::Time:
        case OvSlider::TempoSync:
        case OvSlider::Pan:
        case OvSlider::NormalizedPercentage:
            return ValueToTextConverter::createForMode (modeNames[m]);
        default:
            return {};
    }
}
} // namespace

//==============================================================================
OvSlider::OvSlider (const juce::String& nameToUse)
    : juce::Slider (nameToUse),
      defaultPopupLookAndFeel (std::make_unique<HoverPopupLookandFeel>())
{
    setModifierAction (openTextBoxAction, { 1, 0, 0 });
    setModifierAction (fineAdjustAction, { 6, 0, 0 });
    setModifierAction (resetToDefaultAction, { 0x204, noKeyModifierFlag, 0 });
    setModifierAction (contextMenuAction, { 32, 0, 0 });
    setModifierAction (customDragAction, { 0, 0, 0 });
    setTextInputEnabled (true);

    addChildComponent (getNumberTag());
    addListener (this);
    setWantsKeyboardFocus (false);

    setFrameworkColours (*this);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (numberTagColour).withAlpha (0.5f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (numberTagColour));
    getProperties().set ("modulationDragState", 0);
}

OvSlider::~OvSlider()
{
    // Members are destroyed in reverse order of declaration, so without this reset the popup would
    // outlive the look-and-feel objects declared after it. The updater holds a reference to the
    // slider and clears its customDragFunction, so it goes while the slider is still whole.
    hoverPopup.reset();
    modUpdater.reset();
    removeListener (this);
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String OvSlider::getModeName (int m)
{
    return modeNames[m];
}

double OvSlider::getSkewFactorFromMidPoint (double start, double end, double mid)
{
    if (start >= end)
        return 1.0;

    // JUCE raises the proportion of the length to the power of the skew, so this solves p^skew =
    // 0.5 for the proportion p of mid. For -100 to 0 with mid -18, p is 0.82 and the skew about
    // 3.49. The mid value must lie strictly between start and end, or the logarithm gives no
    // usable result.
    return std::log (0.5) / std::log ((mid - start) / (end - start));
}

juce::NormalisableRange<double> OvSlider::getRangeForMode (Mode m)
{
    struct ModeRange { double start, end, interval, centre; };

    static constexpr double noCentre = -1.0e9;
    // One row per Mode in enum order, then a ninth for numModes, the state before a mode is
    // chosen. The centre is the value at the middle of the slider's travel; noCentre gives a
    // linear range.
    static const ModeRange ranges[] = {
        { 20.0, 20000.0, 1.0, 1500.0 },
        { -100.0, 0.0, 0.1, -18.0 },
        { 0.0, 20000.0, 1.0, 1000.0 },
        { 0.0, 18.0, 1.0, noCentre },
        { 0.0, 1.0, 0.01, noCentre },
        { 0.0, 1.0, 1.0, noCentre },
        { -100.0, 100.0, 1.0, noCentre },
        { 0.0, 1.0, 0.01, noCentre },
        { 0.0, 1.0, 0.0, noCentre },
    };

    // A mode outside the enum also ends at the ninth row, a continuous 0 to 1, instead of reading
    // past the table.
    const auto& r = ranges[juce::isPositiveAndBelow ((int) m, (int) numModes) ? (int) m : (int) numModes];
    const auto skew = r.centre != noCentre ? getSkewFactorFromMidPoint (r.start, r.end, r.centre) : 1.0;
    return { r.start, r.end, r.interval, skew, false };
}

juce::String OvSlider::getSuffixForMode (Mode m, float value)
{
    switch (m)
    {
        case Frequency:             return " Hz";
        case Decibel:               return " dB";
        case Time:                  return " ms";
        case Pan:                   return value > 0.0f ? "R" : "L";
        case NormalizedPercentage:  return "%";
        default:                    return {};
    }
}

juce::String OvSlider::getModeSuffix() const
{
    const auto m = juce::isPositiveAndBelow (mode, (int) numModes) ? (Mode) mode : numModes;
    return getSuffixForMode (m, (float) modeValues[(size_t) Pan]);
}

void OvSlider::setMode (Mode m)
{
    if (m == mode)
        return;

    mode = m;
    setTextValueSuffix (getModeSuffix());
    setNormalisableRange (getRangeForMode (m));
    // The range has to be in place first, because the slider holds a value to its current range:
    // 1000 set under an old range of 0 to 1 would become 1. A mode not used yet has 0 stored,
    // which Frequency raises to 20.
    setValue (modeValues[(size_t) juce::jlimit (0, (int) numModes, (int) m)], juce::dontSendNotification);
    repaint();
}

void OvSlider::setMode (Mode m, juce::NormalisableRange<double> range)
{
    if (m == mode)
    {
        // With the mode unchanged the suffix and the remembered value stay valid, so the new range
        // is enough.
        setNormalisableRange (range);
    }
    else
    {
        mode = m;
        setNormalisableRange (range);
        setTextValueSuffix (getModeSuffix());
        setValue (modeValues[(size_t) juce::jlimit (0, (int) numModes, (int) m)], juce::dontSendNotification);
        repaint();
    }

    // A continuous range has no step from which to derive the decimals, so its width decides: 0 to
    // 1 shows three places, 0 to 10 shows one.
    if (range.interval == 0.0)
        setNumDecimalPlacesToDisplay (range.end - range.start > 1.5 ? 1 : 3);

    // Replaces the remembered value with the attribute's current one; without a processor this
    // returns at once and the remembered value stays.
    updateValue (juce::sendNotificationSync);
}

//==============================================================================
juce::String OvSlider::getTextFromValue (double value)
{
    switch (mode)
    {
        // Time has a converter as well, but here it takes the default branch, where juce::Slider
        // formats the number and appends the suffix.
        case Frequency:
        case TempoSync:
        case Pan:
        case NormalizedPercentage:
            return converterForMode (mode).getTextForValue (value);
        default:
            return juce::Slider::getTextFromValue (value);
    }
}

double OvSlider::getValueFromText (const juce::String& text)
{
    switch (mode)
    {
        case Frequency:
        {
            const auto v = text.getDoubleValue();
            // The displayed unit may be kHz, so "1.5 kHz" has to come back as 1500.
            return text.contains ("kHz") ? v * 1000.0 : v;
        }
        case TempoSync:
        {
            const auto index = TempoSyncer::getTempoNames().indexOf (text.trim());
            // The value of this mode is the index into the tempo names; a text that matches none
            // of them falls back to the quarter.
            return index != -1 ? (double) index : (double) TempoSyncer::quarterIndex;
        }
        case NormalizedPercentage:
            // The text is a percentage while the value runs from 0 to 1, so "50%" gives 0.5.
            return text.getDoubleValue() / 100.0;
        default:
            return juce::Slider::getValueFromText (text);
    }
}

ValueToTextConverter OvSlider::getValueToTextConverter() const
{
    auto c = converterForMode (mode);
    c.active = true;
    c.suffix = getTextValueSuffix();
    c.stepSize = getInterval();
    return c;
}

juce::NormalisableRange<double> OvSlider::getRange() const
{
    return { getMinimum(), getMaximum(), getInterval(), getSkewFactor(), false };
}

//==============================================================================
void OvSlider::setup (Processor* p, int parameterIndex, const juce::String& controlName)
{
    // The old query belongs to the previous binding. Destroying its updater also removes the
    // intensity drag it installed, even when the new processor is null.
    modUpdater.reset();

    if (p != nullptr)
        modUpdater = std::make_unique<ModUpdater> (*this, p->getMainController()->getGlobalUIUpdater());

    MacroControlledObject::setup (p, parameterIndex, controlName);

    if (p != nullptr)
        if (auto* laf = p->getMainController()->getGlobalLookAndFeel())
            setLookAndFeel (laf);

    GlobalOrvoLookAndFeel::setDefaultColours (*this);
    // The remembered values came from the previous attribute; updateValue at the end fills the
    // slot of the current mode again.
    modeValues.fill (0.0);

    if (p != nullptr && parameterIndex != -1)
        setDoubleClickReturnValue (true, (double) p->getDefaultValue (parameterIndex), juce::ModifierKeys());

    setName (controlName);

    // With index -1 the updater exists but has no query, so isModulationActive stays false and no
    // popup opens.
    if (modUpdater != nullptr && parameterIndex != -1)
        modUpdater->setQueryFunction (p->getModulationQueryFunction (parameterIndex));

    updateValue();
}

void OvSlider::updateValue (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());
    const auto v = (double) p->getAttribute (getParameter());

    // juce::Slider never settles on a NaN (it differs from itself), so its value message
    // would repost itself for ever; a value that is no number leaves the control as it is.
    if (! std::isfinite (v))
        return;

    modeValues[(size_t) juce::jlimit (0, (int) numModes, mode)] = v;

    // A two-value slider has a minimum and a maximum thumb instead of the single value set here.
    if (getSliderStyle() != TwoValueHorizontal)
        setValue (v, juce::dontSendNotification);
}

void OvSlider::sliderValueChanged (juce::Slider*)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    // The macro follows even when learn mode or the two-value style stops the attribute from being
    // written below.
    moveMacroWithControl (getValue());

    if (checkLearnMode() || getSliderStyle() == TwoValueHorizontal)
        return;

    modeValues[(size_t) juce::jlimit (0, (int) numModes, mode)] = getValue();

    // The end of the drag sets the value it stopped at.
    if (dragging && ! sendValueOnDrag)
        return;

    // This write records no undo step; sliderDragEnded adds one for the whole drag.
    p->setAttribute (getParameter(), (float) getValue(), dispatch::DispatchType::async);
}

void OvSlider::sliderDragStarted (juce::Slider*)
{
    // juce::Slider reports a wheel move as a short drag too. The flag keeps the host gesture out
    // of it, while the undo step at the end is still made.
    if (! inWheelOrDoubleClick)
        if (auto* hp = getPluginParameter())
            hp->beginChangeGesture();

    dragStartValue = getValue();
    dragging = true;
    startTouch ({});
}

void OvSlider::sliderDragEnded (juce::Slider*)
{
    if (! inWheelOrDoubleClick)
        if (auto* hp = getPluginParameter())
            hp->endChangeGesture();

    dragging = false;
    abortTouch();
    // The attribute may already have followed the drag, so its old value can't be read back from
    // it. After a drag from 0.2 to 0.8 it holds 0.8, and dragStartValue supplies the 0.2.
    setAttributeWithUndo ((float) getValue(), true, (float) dragStartValue);
}

bool OvSlider::updateHostParameterValue()
{
    auto* hp = dynamic_cast<juce::RangedAudioParameter*> (getPluginParameter());

    if (hp == nullptr)
    {
        // A parameter without a range of its own is normalised with the slider's range: a pan of
        // 50 in -100 to 100 is sent as 0.75.
        if (auto* plain = getPluginParameter())
        {
            plain->setValueNotifyingHost ((float) getRange().convertTo0to1 (getValue()));
            return true;
        }

        return false;
    }

    hp->setValueNotifyingHost (hp->convertTo0to1 ((float) getValue()));
    return true;
}

void OvSlider::setLookAndFeelOwned (juce::LookAndFeel* laf)
{
    // The new look-and-feel is set before the old one is deleted; the other way round, the slider
    // would still refer to a deleted object.
    setLookAndFeel (laf);
    ownedLookAndFeel.reset (laf);
}

//==============================================================================
void OvSlider::mouseEnter (const juce::MouseEvent& e)
{
    updateHoverPopup (true, true);
    juce::Slider::mouseEnter (e);
}

void OvSlider::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the slider doesn't close the popup. It gives up the slider's hold on it, so that a
    // later press or updateHoverPopup (false, ...) can remove it.
    if (hoverPopup != nullptr)
        hoverPopup->keepAlive = false;

    juce::Slider::mouseExit (e);
}

void OvSlider::mouseDown (const juce::MouseEvent& e)
{
    if (isModulationActive() && hoverPopup != nullptr && ! hoverPopup->keepAlive)
        hoverPopup.reset();

    // The modifier table goes first: an action it handles must not also start a drag or touch
    // learn mode.
    if (onModifierMouseDown (e, false, true))
        return;

    if (auto* p = getProcessor())
        p->getMainController()->setControlTouched();

    checkLearnMode();

    // A parameter that a global modulator drives directly is not the user's to move.
    if (auto* container = getMatrixContainer())
        if (container->getModulatorForControlledParameter (getProcessor(), getParameter()) != nullptr)
            return;

    juce::Slider::mouseDown (e);
    startTouch (e.getPosition());
}

void OvSlider::mouseDrag (const juce::MouseEvent& e)
{
    setDragDistance ((float) e.getDistanceFromDragStart());

    if (onModifierMouseDown (e, false, false))
        return;

    juce::Slider::mouseDrag (e);
}

void OvSlider::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();
    updateHoverPopup (true, false);

    if (onModifierMouseDown (e, false, false))
        return;

    juce::Slider::mouseUp (e);
}

void OvSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The flag has to last for the whole call, since the drag callbacks that test it may run
    // inside; the setter restores it on return.
    const juce::ScopedValueSetter<bool> svs (inWheelOrDoubleClick, true);
    onModifierMouseDown (e, true, true);
}

void OvSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const juce::ScopedValueSetter<bool> svs (inWheelOrDoubleClick, true);
    juce::Slider::mouseWheelMove (e, wheel);
}

void OvSlider::resized()
{
    juce::Slider::resized();
    getNumberTag().setBounds (getLocalBounds());
}

void OvSlider::onTextValueInput (double value)
{
    // A notification would send the value through sliderValueChanged as well and write the
    // attribute a second time, without undo.
    setValue (value, juce::dontSendNotification);
    setAttributeWithUndo ((float) value);
}

void OvSlider::touchAndHoldAction (juce::Point<int>)
{
    showAssignmentMenu();
}

//==============================================================================
OvSlider::ModUpdater::ModUpdater (OvSlider& owner, PooledUIUpdater* updater)
    : SimpleTimer (updater, false),
      slider (owner)
{
}

OvSlider::ModUpdater::~ModUpdater()
{
    stop();
    slider.customDragFunction = {};
}

void OvSlider::ModUpdater::setQueryFunction (ModulationDisplayValue::QueryFunction::Ptr q)
{
    queryFunction = q;

    if (queryFunction == nullptr)
    {
        // A lambda left from an earlier query would go on changing the modulation of the attribute
        // it was made for.
        slider.customDragFunction = {};
        stop();
        return;
    }

    // The lambda is stored in the slider and could be copied elsewhere, so it looks the slider up
    // at each call and returns false once it is gone. It shares ownership of the query, which
    // stays alive as long as the lambda does.
    juce::Component::SafePointer<OvSlider> safeSlider (&slider);

    slider.customDragFunction = [safeSlider, q] (bool isDown, float delta)
    {
        auto* s = safeSlider.getComponent();
        return s != nullptr && q->applyIntensityDrag (s->getProcessor(), isDown, (double) delta);
    };

    start();
}

void OvSlider::ModUpdater::timerCallback()
{
    auto* p = slider.getProcessor();

    if (queryFunction == nullptr || p == nullptr)
        return;

    auto r = queryFunction->getDisplayValue (p, slider.getValue(), slider.getRange());

    // The sum of scaled and added modulation can leave the normalised range: 0.6 + 0.7 is drawn as
    // 1.0. Without active modulation the target is the plain value.
    const auto target = r.modulationActive ? juce::jlimit (0.0, 1.0, r.scaledValue + r.addValue)
                                           : r.valueNormalized;

    // lastModValue is left out of the comparison because it is computed here and not by the query.
    const auto unchanged = r.valueNormalized == lastValue.valueNormalized
                        && r.scaledValue == lastValue.scaledValue
                        && r.addValue == lastValue.addValue
                        && r.modulationActive == lastValue.modulationActive
                        && r.modMinValue == lastValue.modMinValue
                        && r.modMaxValue == lastValue.modMaxValue;

    // Both conditions are needed: the input can rest while the smoothed value is still on its way
    // to the target.
    if (unchanged && std::abs (lastModValue - target) <= repaintThreshold)
        return;

    // From 0 towards 1 the ticks give 0.1, 0.19, 0.271 and so on. After 44 of them the distance is
    // about 0.0097, below the threshold, and the repaints stop.
    lastModValue = smoothingCoefficient * target + (1.0 - smoothingCoefficient) * lastModValue;
    r.lastModValue = lastModValue;

    r.writeToObject (slider.getProperties());

    slider.repaint();
    lastValue = r;
}

//==============================================================================
GlobalModulatorContainer* OvSlider::getMatrixContainer() const
{
    auto* p = getProcessor();
    auto* chain = p != nullptr ? p->getMainController()->getMainSynthChain() : nullptr;

    if (chain == nullptr)
        return nullptr;

    // The tree is walked at every call and no pointer is kept, so a container added or removed
    // later needs no handling here.
    ProcessorIterator<Processor> it (chain);

    while (auto* candidate = it.next())
        if (auto* c = dynamic_cast<GlobalModulatorContainer*> (candidate))
            return c;

    return nullptr;
}

bool OvSlider::isInterestedInDragSource (const SourceDetails& details)
{
    const auto& d = details.description;

    if (modUpdater == nullptr || getProcessor() == nullptr || d[MatrixIds::Type].toString() != MatrixIds::modulationDragType)
        return false;

    auto* container = getMatrixContainer();

    if (container == nullptr)
        return false;

    const int source = d[MatrixIds::SourceIndex];
    const auto target = getProcessor()->getParameterIdAsString (getParameter());
    auto exists = false;

    // A source may drive the same target once, so an existing connection makes the slider refuse
    // the drag.
    for (const auto& connection : container->getMatrixModulatorConnectionTree())
        if ((int) connection[MatrixIds::SourceIndex] == source && connection[MatrixIds::TargetId].toString() == target)
            exists = true;

    // Asking has a side effect: the container's listeners hear of the hover whether the source is
    // accepted or refused. JUCE asks repeatedly during a drag, and itemDragEnter and itemDragExit
    // ask again, so listeners must cope with repeated messages.
    container->dragBroadcaster.sendMessage (juce::sendNotificationSync, source, target,
                                            exists ? GlobalModulatorContainer::DragAction::DisabledHover
                                                   : GlobalModulatorContainer::DragAction::Hover);
    return ! exists;
}

void OvSlider::itemDragEnter (const SourceDetails& details)
{
    if (isInterestedInDragSource (details))
    {
        getProperties().set (MatrixIds::modulationDragState, 2);
        repaint();
    }
}

void OvSlider::itemDragExit (const SourceDetails& details)
{
    if (isInterestedInDragSource (details))
    {
        getProperties().set (MatrixIds::modulationDragState, 1);
        repaint();
    }
}

void OvSlider::itemDropped (const SourceDetails& details)
{
    if (modUpdater == nullptr || getProcessor() == nullptr)
        return;

    const int source = details.description[MatrixIds::SourceIndex];

    // The message is synchronous and goes out before the connection is made below, so its
    // listeners still see the old state.
    if (auto* container = getMatrixContainer())
        container->dragBroadcaster.sendMessage (juce::sendNotificationSync, source,
                                                getProcessor()->getParameterIdAsString (getParameter()),
                                                GlobalModulatorContainer::DragAction::Drop);

    getProcessor()->connectModulationSource (getParameter(), source);
    updateHoverPopup (true, false);
}

void OvSlider::updateHoverPopup (bool show, bool)
{
    if (! isModulationActive())
        return;

    // An open popup is kept and not rebuilt. Showing renews its hold; hiding closes it only after
    // keepAlive has been cleared, by mouseExit for example.
    if (hoverPopup != nullptr)
    {
        if (show)
            hoverPopup->keepAlive = true;
        else if (! hoverPopup->keepAlive)
            hoverPopup.reset();

        return;
    }

    if (! show)
        return;

    auto* p = getProcessor();
    auto* container = getMatrixContainer();

    if (p == nullptr || container == nullptr)
        return;

    const auto target = p->getParameterIdAsString (getParameter());
    auto tree = container->getMatrixModulatorConnectionTree();
    juce::Array<int> indexes;

    for (const auto& c : tree)
        if (c[MatrixIds::TargetId].toString() == target)
            indexes.add ((int) c[MatrixIds::SourceIndex]);

    if (indexes.isEmpty())
        return;

    // The sources are the modulators of the container's gain chain, by position.
    juce::StringArray sourceIds;

    if (auto* sources = container->getGainChain())
        for (int i = 0; i < sources->getHandler()->getNumProcessors(); ++i)
            sourceIds.add (sources->getHandler()->getProcessor (i)->getId());

    juce::StringArray names;

    // An index without a modulator gives an empty name, so names and indexes keep the same length
    // and order.
    for (const auto i : indexes)
        names.add (sourceIds[i]);

    // The slider's current look-and-feel may lay out the popup if it implements this interface;
    // the built-in one steps in otherwise.
    auto* laf = dynamic_cast<HoverPopupLookandFeel*> (&getLookAndFeel());

    if (laf == nullptr)
        laf = defaultPopupLookAndFeel.get();

    auto layout = laf->getHoverPopupItemLayout (*this, names);

    if (layout.dragAreas.isEmpty())
        return;

    // One popup under a window at a time. A popup is a child of its slider's parent, so the
    // others are closed after the walk, not while it iterates the children they leave.
    if (auto* top = getTopLevelComponent())
    {
        juce::Array<juce::Component::SafePointer<OvSlider>> others;

        // A std::function is used because the lambda has to call itself by name to descend into
        // the children.
        std::function<void (juce::Component&)> findIn = [&] (juce::Component& c)
        {
            if (auto* other = dynamic_cast<OvSlider*> (&c); other != nullptr && other != this && other->hoverPopup != nullptr)
                others.add (other);

            for (auto* child : c.getChildren())
                findIn (*child);
        };

        findIn (*top);

        // The pointers are checked again because closing one popup could remove another slider of
        // the list.
        for (auto& other : others)
            if (other != nullptr)
                other->hoverPopup.reset();
    }

    hoverPopup = std::make_unique<HoverPopup> (*this, tree, target, indexes, names, std::move (layout), *container);
}

} // namespace orvo
