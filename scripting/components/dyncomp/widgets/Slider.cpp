/*
 * Shows a node's value as a slider that is either connected to a module parameter or stands alone.
 * The two cases use different slider classes, so a change of "processorId" or "parameterId" goes
 * through rebuildSlider, which makes a new inner slider and applies the other properties to it
 * again. Changes of those other properties reach the existing slider through handleProperty.
 * Values come in through updateFromData and go out through sliderValueChanged.
 */
#include "scripting/components/dyncomp/widgets/Slider.h"

#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/controls/OvSlider.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <cmath>

namespace orvo::dyncomp
{

namespace
{
    /** A slider keeps its value for a NaN or infinite one: JUCE's slider sees NaN as a new value
        at every comparison and posts itself change messages for ever.
    */
    bool isShowableValue (const juce::var& v)
    {
        return ! v.isVoid() && std::isfinite ((double) v);
    }

    const juce::Identifier processorIdId ("processorId"), parameterIdId ("parameterId");

    const juce::Array<juce::Identifier>& ownProperties()
    {
        // Both the listener and rebuildSlider use this list, so a property added here also needs
        // its case in handleProperty; without one it falls through to updateRange.
        static const juce::Array<juce::Identifier> ids { "min", "max", "middlePosition", "stepSize", "mode", "suffix",
                                                         "style", "showValuePopup", "processorId", "parameterId" };
        return ids;
    }
}

//==============================================================================
Slider::UnconnectedSlider::UnconnectedSlider (const juce::String& name)
    : juce::Slider (name)
{
}

void Slider::UnconnectedSlider::mouseDown (const juce::MouseEvent& e)
{
    // JUCE's own handling, which starts a drag, runs only when onModifierMouseDown returns false.
    if (! onModifierMouseDown (e, false, true))
        juce::Slider::mouseDown (e);
}

void Slider::UnconnectedSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE's own double click handling is not called, whatever this returns.
    onModifierMouseDown (e, true, true);
}

//==============================================================================
Slider::Slider (Data::Ptr d, const juce::ValueTree& node)
    : Base (d, node),
      ControlledObject (d->getMainController())
{
    ownPropertyListener.setCallback (dataTree, ownProperties(), valuetree::AsyncMode::Asynchronously,
        [this] (const juce::Identifier& id, const juce::var& v) { handleProperty (id, v); });

    rebuildSlider();
}

Slider::~Slider()
{
    // The callback captures this and is asynchronous, so it is stopped before the slider goes.
    ownPropertyListener.reset();

    if (inner != nullptr)
        inner->removeListener (this);
}

void Slider::handleProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (inner == nullptr)
        return;

    // The inner slider's class may have to change, which setting a property cannot do.
    if (id == processorIdId || id == parameterIdId)
    {
        rebuildSlider();
        return;
    }

    if (id == juce::Identifier ("suffix"))
    {
        inner->setTextValueSuffix (Data::toText (newValue));
    }
    else if (id == juce::Identifier ("style"))
    {
        // A style other than these three leaves the slider as it is.
        const auto style = Data::toText (newValue);

        if (style == "Knob")
            inner->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        else if (style == "Horizontal")
            inner->setSliderStyle (juce::Slider::LinearBar);
        else if (style == "Vertical")
            inner->setSliderStyle (juce::Slider::LinearBarVertical);
    }
    else if (id == juce::Identifier ("mode"))
    {
        // The mode gives the text in both directions only: the range stays the data's.
        const auto converter = ValueToTextConverter::createForMode (Data::toText (newValue));

        if (converter.active)
        {
            inner->textFromValueFunction = converter;
            inner->valueFromTextFunction = converter;
        }
        else
        {
            // An empty function gives JUCE's default number text back, so an earlier mode does not
            // linger.
            inner->textFromValueFunction = nullptr;
            inner->valueFromTextFunction = nullptr;
        }
    }
    else if (id != juce::Identifier ("showValuePopup"))
    {
        // The range properties depend on each other, so a change of one reads all four again.
        updateRange();
    }
}

// Builds the range from the node's current properties. The inner slider must exist, which both
// paths through handleProperty ensure.
void Slider::updateRange()
{
    const auto lo = (double) Data::getPropertyOrDefault (dataTree, "min");
    // A maximum below the minimum is raised to it: 10 and 5 give 10 and 10, which the check below
    // rejects, so the previous range stays.
    const auto hi = juce::jmax (lo, (double) Data::getPropertyOrDefault (dataTree, "max"));
    // A negative step becomes 0, which means no snapping.
    const auto step = juce::jmax (0.0, (double) Data::getPropertyOrDefault (dataTree, "stepSize"));
    const auto mid = (double) Data::getPropertyOrDefault (dataTree, "middlePosition");

    // A range end that is not finite makes JUCE's slider snap every value to NaN, which it then
    // sees as a new value at each comparison: the slider keeps its previous range instead.
    if (! (hi > lo) || ! std::isfinite (lo) || ! std::isfinite (hi) || ! std::isfinite (step))
        return;

    juce::NormalisableRange<double> range (lo, hi, step);

    // A mid point outside the range leaves the range linear.
    if (mid > lo && mid < hi)
    {
        // The skew puts the mid point at half of the slider's travel. For 0 to 100 with a mid
        // point of 25, log (0.5) / log (0.25) is 0.5, and 0.25 to the power of 0.5 is 0.5.
        const auto skew = std::log (0.5) / std::log ((mid - lo) / (hi - lo));

        // A mid point very close to an end can round the fraction to 0 or 1, where the logarithms
        // give no usable skew.
        if (std::isfinite (skew) && skew > 0.0)
            range.skew = skew;
    }

    inner->setNormalisableRange (range);
}

// Finds the parameter, builds and sets up the matching slider, swaps it in for the old one, and
// then applies properties and value. A module or parameter that is not found gives an unconnected
// slider.
void Slider::rebuildSlider()
{
    auto* mc = getMainController();
    Processor* module = nullptr;
    int parameterIndex = -1;

    const auto processorId = Data::toText (Data::getPropertyOrDefault (dataTree, processorIdId));

    if (mc != nullptr && processorId.isNotEmpty())
        module = findProcessorWithId (mc->getMainSynthChain(), processorId);

    if (module != nullptr)
    {
        // Read without the default, so that a missing property stays void and leaves the index at
        // -1.
        const auto parameter = dataTree.getProperty (parameterIdId);

        // A non-empty string is looked up as a parameter name, and a number is taken as the index
        // itself. An empty string matches neither branch.
        if (parameter.isString() && Data::toText (parameter).isNotEmpty())
            parameterIndex = module->getParameterIndex (juce::Identifier (Data::toText (parameter)));
        else if (! parameter.isVoid() && ! parameter.isString())
            parameterIndex = Data::toInt (parameter);

        // With 4 parameters the indices 0 to 3 pass; 4 or a negative one counts as not connected.
        if (! juce::isPositiveAndBelow (parameterIndex, module->getNumParameters()))
            parameterIndex = -1;
    }

    auto text = Data::toText (dataTree.getProperty ("text"));
    const auto displayName = text.isNotEmpty() ? text : getNodeId();

    std::unique_ptr<juce::Slider> newSlider;
    connected = module != nullptr && parameterIndex != -1;

    if (connected)
    {
        auto ov = std::make_unique<OvSlider> (getNodeId());
        ov->setLookAndFeel (&getLookAndFeel());
        ov->setup (module, parameterIndex, displayName);
        newSlider = std::move (ov);
    }
    else
    {
        newSlider = std::make_unique<UnconnectedSlider> (displayName);
    }

    // The classes that the slider already has are read first and extended, so that writing the
    // list does not drop them.
    auto classes = simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*newSlider);
    classes.push_back (simple_css::Selector (".scriptslider"));
    simple_css::ComponentStyleProperties::writeClassSelectors (*newSlider, classes, true);

    newSlider->setDoubleClickReturnValue (true, (double) Data::getPropertyOrDefault (dataTree, "defaultValue"));
    newSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    newSlider->addListener (this);
    GlobalOrvoLookAndFeel::setDefaultColours (*newSlider);

    if (inner != nullptr)
    {
        // The old slider is detached here because the assignment below deletes it.
        inner->removeListener (this);
        removeChildComponent (inner.get());
    }

    inner = std::move (newSlider);
    addAndMakeVisible (*inner);

    // The two ids left out would make handleProperty call rebuildSlider again, without end.
    for (const auto& id : ownProperties())
        if (id != processorIdId && id != parameterIdId)
            handleProperty (id, Data::getPropertyOrDefault (dataTree, id));

    // A new slider starts from the current value, not from its own zero.
    const auto current = getCurrentValue();

    // This has to follow the range, because JUCE limits a value to it: on a plain slider with its
    // default range of 0 to 10, a value of 50 would be cut to 10 before a maximum of 100 arrived.
    if (isShowableValue (current))
        inner->setValue ((double) current, juce::dontSendNotification);

    initialiseWrapperCSS();
    // The new slider has no size yet, and this component's own size did not change.
    resized();
}

void Slider::updateFromData (const juce::var& newValue)
{
    if (inner == nullptr || ! isShowableValue (newValue))
        return;

    // A connected slider tells its listeners about a changed value, so sliderValueChanged runs
    // before this returns and writes to the data. An unconnected one is set silently.
    inner->setValue ((double) newValue, connected ? juce::sendNotificationSync : juce::dontSendNotification);
}

void Slider::resized()
{
    if (inner != nullptr)
        inner->setBounds (getLocalBounds());
}

void Slider::lookAndFeelChanged()
{
    // The inner slider may have been given a look-and-feel of its own in rebuildSlider, and then
    // would not follow its parent's.
    if (inner != nullptr)
        inner->setLookAndFeel (&getLookAndFeel());
}

void Slider::sliderValueChanged (juce::Slider* s)
{
    // The value is taken from the slider, so it is already limited to the range and snapped to the
    // step.
    data->setValue (dataTree, s->getValue(), false);
}

} // namespace orvo::dyncomp
