/*
 * Keeps an OvSlider in step with a script slider. Changes come in one at a time through
 * onPropertyChange or all together through refreshComponent, and the apply methods then read the
 * current properties themselves instead of taking them as arguments. Range and mode have to stand
 * before the value, because a juce::Slider fits its value into the range it has at that moment.
 * Values are set without notification, so an update from the script does not come back as a user
 * edit. A drag opens the value popup, for which getPopupText and getPopupPosition supply the text
 * and the place.
 */
#include "scripting/processors/wrappers/SliderWrapper.h"

#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/components/SliderModifierSettings.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/OvSlider.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/data_editors/FilmstripLookAndFeel.h"

#include <cmath>

namespace orvo::ScriptCreatedComponentWrappers
{

namespace
{
    using Props = ScriptingApi::Content::ScriptSlider;

    // Bounds for the minimum and maximum a script may set; applyRange disables the slider when
    // either lies beyond plus or minus ten million.
    constexpr double rangeLimit = 10000000.0;

    /** A NaN never settles in a juce::Slider (it differs from itself): its value message would
        repost itself for ever. Such a value leaves the control as it is.
    */
    void setSliderValue (juce::Slider& s, const juce::var& value)
    {
        // Text that holds no number converts to 0, so it moves the slider to 0 or to the nearest
        // end of its range.
        const auto v = (double) value;

        if (std::isfinite (v))
            s.setValue (v, juce::dontSendNotification);
    }
}

//==============================================================================
SliderWrapper::SliderWrapper (ScriptContentComponent* contentComponent, ScriptSlider* ss, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* s = new OvSlider (ss->getName().toString());
    realComponent.reset (s);

    s->addListener (this);
    setSliderValue (*s, ss->getValue());
    s->setup (contentComponent->getProcessor(), contentComponent->getAttributeIndexForComponent (index), ss->getName().toString());

    // Without a modifiers object the slider keeps the keys it already has.
    if (ss->getModifiers().getDynamicObject() != nullptr)
    {
        SliderModifierSettings::fillSliderModifiers (*s, ss->getModifiers());

        // Velocity mode swaps on the fine-tune keys, without the double click.
        const auto fineTune = SliderModifierSettings::getMasks (ss->getModifiers(), SliderWithShiftTextBox::fineAdjustAction).required;
        // juce sets all velocity parameters in one call, so the current ones are read back and
        // passed on unchanged; only the swap keys are new.
        s->setVelocityModeParameters (s->getVelocitySensitivity(), s->getVelocityThreshold(), s->getVelocityOffset(),
                                      s->getVelocityModeIsSwappable(),
                                      (juce::ModifierKeys::Flags) (int) (fineTune & ~SliderWithShiftTextBox::doubleClickFlag));
    }

    applyInitialProperties();
    // Has to follow the properties: the value set further up met the slider's initial range, while
    // range and mode stand only now.
    s->updateValue (juce::dontSendNotification);

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        s->setMouseCursor (cursor);
}

SliderWrapper::~SliderWrapper()
{
    // The slider belongs to the base class and outlives this body, so it must not keep a listener
    // that is being destroyed.
    if (auto* s = getSlider())
        s->removeListener (this);
}

OvSlider* SliderWrapper::getSlider() const
{
    // Gives null when realComponent is empty or holds another type, which is why the callers test
    // the result.
    return dynamic_cast<OvSlider*> (realComponent.get());
}

SliderWrapper::ScriptSlider* SliderWrapper::getScriptSlider() const
{
    return dynamic_cast<ScriptSlider*> (getScriptComponent());
}

//==============================================================================
void SliderWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* s = getSlider();

    if (s == nullptr || getScriptSlider() == nullptr)
        return;

    // Properties that depend on each other share one method. A new Mode, for example, runs the
    // whole of applyRange, since skew and default value only make sense against the current
    // minimum and maximum.
    switch (propertyIndex)
    {
        case Properties::text:             s->setName (newValue.toString()); s->repaint(); break;
        case Properties::enabled:          s->setControlEnabled ((bool) newValue); break;
        case Properties::min:
        case Properties::max:
        case Properties::defaultValue:
        case Props::Mode:
        case Props::StepSize:
        case Props::MiddlePosition:
        case Props::Suffix:         applyRange(); break;
        case Properties::tooltip:          s->setTooltip (newValue.toString()); break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:       applyColours(); break;
        case Properties::useUndoManager:   s->setUseUndoManagerForEvents ((bool) newValue); break;
        case Props::Style:          applyStyle(); break;
        case Props::FilmstripImage:
        case Props::NumStrips:
        case Props::IsVertical:
        case Props::ScaleFactor:    applyFilmstrip(); break;
        case Props::MouseSensitivity: applySensitivity(); break;
        case Props::DragDirection:
        case Props::ShowTextBox:
        case Props::ScrollWheel:
            // Three properties end here, so the scroll wheel is read from its own property: for
            // DragDirection or ShowTextBox, newValue holds something else.
            s->setScrollWheelEnabled ((bool) getProperty (Props::ScrollWheel));
            applyStyle();
            break;
        case Props::EnableMidiLearn: s->setCanBeMidiLearned ((bool) newValue); break;
        case Props::SendValueOnDrag: s->setSendValueOnDrag ((bool) newValue); break;
        default:                    break;
    }
}

// The order matters. The enabled state is set before applyRange, so that an unusable range can
// still switch the slider off, and the value is set after it, since the slider would otherwise fit
// the value into the old range.
void SliderWrapper::refreshComponent()
{
    auto* s = getSlider();
    auto* ss = getScriptSlider();

    if (s == nullptr || ss == nullptr)
        return;

    s->setUseUndoManagerForEvents ((bool) getProperty (Properties::useUndoManager));
    s->setTooltip (getProperty (Properties::tooltip).toString());
    s->setName (getProperty (Properties::text).toString());
    s->setControlEnabled ((bool) getProperty (Properties::enabled));

    applySensitivity();
    applyFilmstrip();
    applyRange();

    setSliderValue (*s, ss->getValue());

    // A valid filmstrip brings its own look and feel, rotary style and hidden text box. applyStyle
    // would overwrite them, and on a later refresh applyFilmstrip returns early for an unchanged
    // strip and would not bring them back.
    if (! ss->getFilmstripImage().isValid())
    {
        applyStyle();
        applyColours();
    }

    s->repaint();
}

// The argument is not used, as the slider updates itself through updateValue. The tooltip comes
// second because its text is built from the value the slider has by then.
void SliderWrapper::onValueChange (const juce::var&)
{
    if (auto* s = getSlider())
        s->updateValue (juce::dontSendNotification);

    applyValueTooltip();
}

//==============================================================================
void SliderWrapper::applyValueTooltip()
{
    auto* s = getSlider();
    // The property keeps the placeholder and only the shown tooltip gets the text, so the next
    // value can fill it again. "Gain: {VALUE}" with a value text of "-6 dB" shows "Gain: -6 dB".
    const auto tooltip = getProperty (Properties::tooltip).toString();

    if (s == nullptr || ! tooltip.contains ("{VALUE}"))
        return;

    s->setTooltip (tooltip.replace ("{VALUE}", s->getTextFromValue (s->getValue())));
}

void SliderWrapper::applyFilmstrip()
{
    auto* s = getSlider();
    auto* ss = getScriptSlider();

    if (s == nullptr || ss == nullptr)
        return;

    const auto& image = ss->getFilmstripImage();
    // An invalid image and an image without data both end the method below, because the look and
    // feel is given the dereferenced pointer.
    auto* imageData = image.isValid() ? image.getData() : nullptr;

    if (imageData == nullptr)
        return;

    const auto path = getProperty (Props::FilmstripImage).toString();
    const auto numStrips = getProperty (Props::NumStrips).toString().getIntValue();
    const auto scaleFactor = (double) getProperty (Props::ScaleFactor);

    if (path == lastFilmstripPath && numStrips == lastNumStrips && scaleFactor == lastScaleFactor)
        return;

    lastFilmstripPath = path;
    lastNumStrips = numStrips;
    lastScaleFactor = scaleFactor;

    auto* laf = new FilmstripLookAndFeel();
    laf->setFilmstripImage (*imageData, numStrips, (bool) getProperty (Props::IsVertical));
    laf->setScaleFactor ((float) scaleFactor);

    s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s->setLookAndFeelOwned (laf);
    s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

void SliderWrapper::applyColours()
{
    auto* s = getSlider();

    if (s == nullptr)
        return;

    // The three arrays run in parallel: entry i of propertyIndices feeds both the juce colour and
    // the engine colour at i. Another colour needs an entry in each array and a higher bound in
    // both loops.
    const int sliderIds[] = { juce::Slider::backgroundColourId, juce::Slider::thumbColourId,
                              juce::Slider::trackColourId, juce::Slider::textBoxTextColourId };
    const int engineIds[] = { (int) 0xFF123535, (int) 0xFF123533, (int) 0xFF123534, (int) 0xFF123536 };
    const int propertyIndices[] = { Properties::bgColour, Properties::itemColour, Properties::itemColour2, Properties::textColour };

    for (int i = 0; i < 4; ++i)
        s->setColour (sliderIds[i], getColourFrom (getProperty (propertyIndices[i])));

    for (int i = 0; i < 4; ++i)
        s->setColour (engineIds[i], getColourFrom (getProperty (propertyIndices[i])));
}

// Scales the drag distance for the whole range: a sensitivity of 2 gives 250 * 2 = 500, so a
// larger number means finer movement, while 0.001 gives 0.25, which is raised to 1. NaN and
// endless values change nothing.
void SliderWrapper::applySensitivity()
{
    auto* s = getSlider();

    if (s == nullptr)
        return;

    const auto sensitivity = (double) getProperty (Props::MouseSensitivity);

    // Limited before the conversion: an int cannot hold every double a script may set.
    if (std::isfinite (sensitivity) && sensitivity != 1.0)
        s->setMouseDragSensitivity ((int) juce::jlimit (1.0, 1.0e6, defaultDragDistance * sensitivity));
}

// Ends in one of three ways: tempo sync with its own fixed limits, a disabled slider for an
// unusable range, or the script's range with its skew.
void SliderWrapper::applyRange()
{
    auto* s = getSlider();
    auto* ss = getScriptSlider();

    if (s == nullptr || ss == nullptr)
        return;

    const auto min = (double) getProperty (Properties::min);
    const auto max = (double) getProperty (Properties::max);
    const auto step = (double) getProperty (Props::StepSize);
    const auto middle = (double) getProperty (Props::MiddlePosition);
    const auto mode = ss->getCurrentMode();

    if (mode == OvSlider::TempoSync)
    {
        // A script range of -5 to 30 becomes 0 to 18 in whole steps. Step size, middle position,
        // suffix and default value play no part in this mode.
        s->setMode (OvSlider::TempoSync, { juce::jmax (0.0, min), juce::jmin (18.0, max), 1.0, 1.0 });
        return;
    }

    const auto suffix = getProperty (Props::Suffix).toString();

    // Written as a negation so that a NaN limit fails the test too. Equal limits are also turned
    // away, since a range without length cannot be normalised.
    if (! (max > min) || step < 0.0 || min < -rangeLimit || max > rangeLimit)
    {
        // The slider still needs a valid range to be drawn with while it is disabled.
        s->setMode (OvSlider::Linear, { 0.0, 1.0, 0.0, 1.0 });
        s->setEnabled (false);
        return;
    }

    // Starts linear with a skew of 1 and is then bent so that the middle position sits at half
    // travel. For 0 to 100 with a middle of 25 the skew is log(0.5) / log(0.25) = 0.5, and half
    // travel maps to 0.5 ^ (1 / 0.5) = 0.25 of the range, which is 25.
    juce::NormalisableRange<double> range (min, max, step, 1.0);

    // A middle position at the minimum would give a skew of zero, which maps every position
    // to the maximum; it is left linear like a middle position outside the range.
    if (middle > min && middle < max)
        range.skew = std::log (0.5) / std::log ((middle - min) / (max - min));

    // The mode is a plain number here, so it is held within the enum before the cast.
    s->setMode ((OvSlider::Mode) juce::jlimit (0, (int) OvSlider::numModes - 1, mode), range);

    if (mode == OvSlider::Linear)
        s->setTextValueSuffix (suffix);

    const auto defaultValue = (double) getProperty (Properties::defaultValue);

    // A default outside the range is not used as a double-click target. The empty modifier set
    // turns off juce's usual reset by a single alt-click.
    if (defaultValue >= min && defaultValue <= max)
        s->setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys());
}

// Settles the final juce style first, because the style class and the rule for typed input further
// down depend on whether it is a bar.
void SliderWrapper::applyStyle()
{
    auto* s = getSlider();
    auto* ss = getScriptSlider();

    if (s == nullptr || ss == nullptr)
        return;

    auto style = ss->getStyleId();

    // Only the general rotary style is narrowed by the drag direction; a text other than the two
    // below leaves it reacting to both axes.
    if (style == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        const auto direction = getProperty (Props::DragDirection).toString();

        if (direction == "Horizontal")
            style = juce::Slider::RotaryHorizontalDrag;
        else if (direction == "Vertical")
            style = juce::Slider::RotaryVerticalDrag;
    }

    s->setSliderStyle (style);

    if (style == juce::Slider::TwoValueHorizontal)
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    const bool isBar = style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    // The class list is read, changed and written back whole, so other classes survive. Taking the
    // entry out first keeps repeated calls from adding it twice.
    auto classes = simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*s);
    const simple_css::Selector linearClass (simple_css::SelectorType::Class, "linear-slider");
    classes.erase (std::remove (classes.begin(), classes.end(), linearClass), classes.end());

    if (isBar)
        classes.push_back (linearClass);

    simple_css::ComponentStyleProperties::writeClassSelectors (*s, classes, false);

    const bool showTextBox = (bool) getProperty (Props::ShowTextBox);

    if (! showTextBox)
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    s->setTextBoxStyle (showTextBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, ! showTextBox,
                        s->getWidth(), s->getHeight());

    // A bar accepts typing only while its text box is hidden; the other styles accept it either
    // way.
    s->setTextInputEnabled (isBar ? ! showTextBox : true);
}

//==============================================================================
void SliderWrapper::sliderDragStarted (juce::Slider*)
{
    // Only the text "No" keeps the popup away. A text that getPopupPosition does not know still
    // opens it, and it is then placed below the slider.
    if (getProperty (Props::ShowValuePopup).toString() != "No" && getComponent() != nullptr)
        showPopup();
}

void SliderWrapper::sliderDragEnded (juce::Slider*)
{
    closePopupSoon();
}

// Prefers the script's popup function. Without a function or an engine, with the script lock held
// elsewhere, or after a failed call, the slider's own value text is used, so the popup has a text
// in each case.
juce::String SliderWrapper::getPopupText()
{
    auto* s = dynamic_cast<juce::Slider*> (getComponent());

    if (s == nullptr)
        return {};

    auto* ss = getScriptSlider();
    auto* p = getContentComponent() != nullptr ? getContentComponent()->getProcessor() : nullptr;
    auto* jp = dynamic_cast<JavascriptProcessor*> (p);

    if (ss != nullptr && jp != nullptr && ss->getValuePopupFunction().isObject())
    {
        if (auto* engine = jp->getScriptEngine())
        {
            // The popup asks on the message thread; it waits for no running callback.
            const LockHelpers::ScopedTrySectionLock sl (p->getMainController()->getLockForType (LockHelpers::ScriptLock));

            if (sl.isLocked())
            {
                // The function runs with the script slider as its this object and the current
                // value as its only argument.
                juce::var args[1] = { s->getValue() };
                juce::Result r = juce::Result::ok();
                const auto result = engine->callExternalFunction (ss->getValuePopupFunction(),
                                                                  juce::var::NativeFunctionArgs (juce::var (ss), args, 1), &r);

                if (r.wasOk())
                    return result.toString();
            }
        }
    }

    return s->getTextFromValue (s->getValue());
}

// Gives the popup's top left corner. For an area at (100, 50) of 80 x 20 and a popup of 40 x 16,
// "Above" gives (120, 25), "Left" gives (50, 52) and the default below gives (120, 70). Without a
// popup its size counts as 0.
juce::Point<int> SliderWrapper::getPopupPosition (juce::Rectangle<int> area)
{
    auto* p = getValuePopup();
    const auto w = p != nullptr ? p->getWidth() : 0;
    const auto h = p != nullptr ? p->getHeight() : 0;
    const auto where = getProperty (Props::ShowValuePopup).toString();

    if (where == "No")
        return {};

    if (where == "Above")
        return { area.getX() + area.getWidth() / 2 - w / 2, area.getY() - 25 };

    if (where == "Left")
        return { area.getX() - w - 10, area.getY() + area.getHeight() / 2 - h / 2 };

    if (where == "Right")
        return { area.getRight() + 10, area.getY() + area.getHeight() / 2 - h / 2 };

    auto* ss = getScriptSlider();
    // 2 and 3 are juce's LinearBar and LinearBarVertical; below these the popup keeps ten more
    // pixels of distance.
    const auto style = ss != nullptr ? (int) ss->getStyleId() : 0;
    const auto barOffset = (style == 2 || style == 3) ? 10 : 0;
    return { area.getX() + area.getWidth() / 2 - w / 2, area.getBottom() + barOffset };
}

} // namespace orvo::ScriptCreatedComponentWrappers
