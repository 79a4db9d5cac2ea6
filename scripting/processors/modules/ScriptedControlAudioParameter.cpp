/*
 * Translates between a host's 0..1 positions and the value of one script control. A component is
 * first reduced to a plain Control record, from which the range, steps, texts and meta flag are
 * derived; the conversions then use those. A host move goes through setValue() to the processor's
 * attribute, and attribute changes come back through the watcher to the parameter base. The
 * current value is not kept here: getValue() reads the attribute each time through a weak
 * reference, so the parameter may outlive its processor. The watcher holds a plain reference to
 * the parameter, so deactivate() must unregister it before the parameter goes.
 */
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "scripting/components/ScriptComboBox.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace ControlIds
{
    static const juce::Identifier min ("min");
    static const juce::Identifier max ("max");
    static const juce::Identifier stepSize ("stepSize");
    static const juce::Identifier middlePosition ("middlePosition");
    static const juce::Identifier suffix ("suffix");
    static const juce::Identifier radioGroup ("radioGroup");
    static const juce::Identifier isMetaParameter ("isMetaParameter");
    static const juce::Identifier pluginParameterName ("pluginParameterName");
    static const juce::Identifier pluginParameterGroup ("pluginParameterGroup");
}

//==============================================================================
/** Passes every change of the control's attribute to the base, which tells the host. */
class ScriptedControlAudioParameter::AttributeWatcher  : public Processor::AttributeListener
{
public:
    AttributeWatcher (ScriptedControlAudioParameter& p, dispatch::RootObject& root)
        : Processor::AttributeListener (root), parameter (p)
    {
    }

    void attributeChanged (Processor* p, juce::uint16 attributeIndex) override
    {
        // An index of -1 was subscribed as attribute 0 by the constructor; it fails this
        // comparison, so changes of attribute 0 are not reported for such a control.
        if (p != nullptr && (int) attributeIndex == parameter.controlIndex)
            parameter.onValueChange (parameter.controlIndex, p->getAttribute (parameter.controlIndex));
    }

private:
    ScriptedControlAudioParameter& parameter;
};

//==============================================================================
ScriptedControlAudioParameter::Control ScriptedControlAudioParameter::createControl (const ScriptingApi::Content::ScriptComponent& component)
{
    static const juce::Identifier itemsId ("items");

    struct Kind { const char* className; Type type; };

    // In the order the kinds are told apart.
    static const Kind kinds[] = { { "ScriptSlider", Slider }, { "ScriptComboBox", ComboBox },
                                  { "ScriptButton", Button }, { "ScriptPanel", Panel } };

    Control c;
    c.id = component.getName().toString();

    const auto className = component.getObjectName().toString();

    // A class name that matches no entry leaves the type at Unsupported: the range then stays
    // continuous and getText() gives an empty text unless a converter is active.
    for (const auto& k : kinds)
    {
        if (className == k.className)
        {
            c.type = k.type;
            break;
        }
    }

    for (const auto* id : { &ControlIds::min, &ControlIds::max, &ControlIds::stepSize, &ControlIds::middlePosition,
                            &ControlIds::suffix, &ControlIds::radioGroup, &ControlIds::isMetaParameter,
                            &ControlIds::pluginParameterName, &ControlIds::pluginParameterGroup })
    {
        // Void and undefined values are left out of the set, so that the fallback given to
        // getProperty() applies to them instead of an empty value that would read as 0.
        const auto v = component.getScriptObjectProperty (*id);

        if (! v.isVoid() && ! v.isUndefined())
            c.properties.set (*id, v);
    }

    // The host sees the items the combo box shows: blank lines are no items.
    if (c.type == ComboBox)
    {
        if (auto* box = dynamic_cast<const ScriptingApi::Content::ScriptComboBox*> (&component))
            c.items = box->getItemList();
        else
            c.items = juce::StringArray::fromLines (component.getScriptObjectProperty (itemsId).toString());
    }

    c.converter = component.getValueToTextConverter();
    return c;
}

// The name the host shows: the script's own parameter name, or the control's id when that is
// empty. The parameter ID is the control's id in both cases, so renaming does not change it.
static juce::String getParameterName (const ScriptedControlAudioParameter::Control& c)
{
    const auto name = c.getProperty (ControlIds::pluginParameterName).toString();
    return name.isEmpty() ? c.id : name;
}

ScriptedControlAudioParameter::ScriptedControlAudioParameter (const Control& control, MainController* processorToUse,
                                                              Processor* scriptProcessorToUse, int parameterIndex, int index)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (control.id), getParameterName (control)),
      OrvoPluginParameterBase (processorToUse, *this, parameterIndex),
      componentId (control.id),
      type (control.type),
      audioProcessor (processorToUse),
      scriptProcessor (scriptProcessorToUse),
      controlIndex (index),
      group (control.getProperty (ControlIds::pluginParameterGroup).toString())
{
    if (scriptProcessorToUse != nullptr)
    {
        // processorToUse must not be null when there is a script processor, as its dispatcher is
        // used without a check.
        attributeWatcher = std::make_unique<AttributeWatcher> (*this, processorToUse->getRootDispatcher());
        // Attribute indices are unsigned 16-bit numbers, in which -1 would wrap to 65535; it is
        // raised to 0 instead.
        const auto attribute = (juce::uint16) juce::jmax (0, controlIndex);
        scriptProcessorToUse->addAttributeListener (attributeWatcher.get(), &attribute, 1, dispatch::DispatchType::sync);
    }

    // Must come before the line that records the last value, since toNormalised() needs the range:
    // an attribute of 5 on a range from 0 to 10 is recorded as 0.5, but on the default range it
    // would be held at 1.
    updateFromScriptComponent (control);

    if (scriptProcessorToUse != nullptr)
        setLastNormalisedValue (toNormalised (scriptProcessorToUse->getAttribute (controlIndex)));
}

ScriptedControlAudioParameter::~ScriptedControlAudioParameter()
{
    // Covers a parameter that nobody deactivated. After an explicit call the watcher is already
    // null, so it is not removed twice.
    deactivate();
}

void ScriptedControlAudioParameter::deactivate()
{
    if (attributeWatcher != nullptr)
    {
        // The listener is unregistered before it is deleted, or the processor would be left with a
        // dangling pointer. When the processor has gone there is nothing to unregister from, and
        // the watcher is just deleted.
        if (auto* p = scriptProcessor.get())
            p->removeAttributeListener (attributeWatcher.get(), dispatch::DispatchType::sync);

        attributeWatcher = nullptr;
    }

    OrvoPluginParameterBase::deactivate();
}

//==============================================================================
/** A property as a float, with numbers beyond the float range held at its largest finite
    value: a cast would make them infinities, and an infinite end gives the range no span and
    the skew no value.
*/
static float toFiniteFloat (const juce::var& v)
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    const auto d = (double) v;
    // 1e300 becomes about 3.4e38. NaN is passed on as it is: a range with a NaN end fails the
    // start < end test in toNormalised(), which then answers 0.
    return std::isnan (d) ? (float) d : (float) juce::jlimit (-largest, largest, d);
}

void ScriptedControlAudioParameter::updateFromScriptComponent (ScriptingApi::Content::ScriptComponent& component)
{
    updateFromScriptComponent (createControl (component));
}

// Switches on the type stored at construction, not on control.type: a later update can change the
// range and texts, but not the kind of control.
void ScriptedControlAudioParameter::updateFromScriptComponent (const Control& control)
{
    // Starts from a fresh range, so that no skew, step or conversion function of an earlier update
    // is left over.
    range = juce::NormalisableRange<float>();
    range.start = toFiniteFloat (control.getProperty (ControlIds::min, 0.0));
    range.end = toFiniteFloat (control.getProperty (ControlIds::max, 1.0));
    range.interval = 0.0f;
    range.skew = 1.0f;
    range.symmetricSkew = false;

    valueToTextConverter = control.converter;
    isMeta = (bool) control.getProperty (ControlIds::isMetaParameter, false);

    switch (type)
    {
        case Slider:
        {
            range.interval = (float) control.getProperty (ControlIds::stepSize, 0.0);
            // Without a middle position this is the range's start. The proportion below is then 0,
            // its logarithm minus infinity and the skew 0, which the check after it turns into 1,
            // a linear range.
            const auto middle = toFiniteFloat (control.getProperty (ControlIds::middlePosition, range.start));

            // The range raises a proportion to the power of the skew, so log(0.5) / log(p) puts
            // the middle value at 0.5. For 20 to 20000 with the middle at 1000, p is 980 / 19980 =
            // 0.049 and the skew about 0.23. A middle outside the range leaves it linear.
            if (range.start <= middle && middle < juce::jmax (range.end, range.start))
            {
                // In doubles: the span of the widest float range overflows a float.
                if (range.start < range.end)
                    range.skew = (float) (std::log (0.5) / std::log (((double) middle - (double) range.start)
                                                                     / ((double) range.end - (double) range.start)));
                else
                    range.skew = 1.0f;
            }

            // A host can place nothing on a range whose skew is no positive number.
            if (! (std::isfinite (range.skew) && range.skew > 0.0f))
                range.skew = 1.0f;

            suffix = control.getProperty (ControlIds::suffix).toString();
            break;
        }

        case Button:
            range.interval = 1.0f;

            // A button in a radio group counts as a meta parameter even when its own property says
            // otherwise, because switching it on affects the other buttons of the group.
            if ((int) control.getProperty (ControlIds::radioGroup, 0) != 0)
                isMeta = true;

            break;

        case ComboBox:
            range.interval = 1.0f;
            items = control.items;
            break;

        case Panel:
        {
            const auto step = (float) control.getProperty (ControlIds::stepSize, 0.0);
            // A missing, zero, negative or NaN step becomes 0.001, so a panel's interval is always
            // positive: setValue() always snaps it and getNumSteps() never divides by zero.
            range.interval = step > 0.001f ? step : 0.001f;
            break;
        }

        default:
            break;
    }
}

//==============================================================================
float ScriptedControlAudioParameter::toNormalised (float value) const
{
    // An empty range (min = max) or a value that is not a number converts to NaN, which no
    // host can take as a position: such a control sits at the start.
    if (std::isnan (value) || ! (range.start < range.end))
        return 0.0f;

    // A control's value may lie outside its range (a script sets both): it reads as the end
    // it passed.
    const auto normalised = range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
    // On the widest float ranges the span overflows inside the conversion and the quotient can be
    // NaN, which reads as the start.
    return std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised);
}

float ScriptedControlAudioParameter::getValue() const
{
    if (auto* p = scriptProcessor.get())
        return toNormalised (p->getAttribute (controlIndex));

    return 0.0f;
}

// A call that arrives while the parameter is itself notifying the host is dropped, so that a value
// echoed by the host does not set the attribute a second time.
void ScriptedControlAudioParameter::setValue (float newValue)
{
    // A value that is not a number would reach the control (and the stored state) as NaN,
    // or snap to the end of a stepped range.
    if (isNotifyingHost() || std::isnan (newValue))
        return;

    // Has to live until setAttribute() returns: the dispatch is synchronous, so the watcher runs
    // inside that call, and the base must still know that the change is the host's own.
    const ScopedHostChange fromHost (*this);

    if (auto* p = scriptProcessor.get())
    {
        auto x = range.convertFrom0to1 (newValue);

        // The range never carries custom conversion functions (they are cleared on every
        // update), so the steps are the only snapping.
        if (range.interval > 0.0f)
        {
            // Rounds to the nearest step counted from the start, not from zero. With start 0 and
            // step 0.25, 0.6 gives 2.4 steps, rounded to 2, so x becomes 0.5.
            x = std::floor ((x - range.start) / range.interval + 0.5f) * range.interval + range.start;
            // The nearest step can lie past the end when the steps don't divide the range evenly:
            // from 0 to 1 in steps of 0.6, the value 1 rounds to 1.2 and is held at 1.
            x = (x <= range.start || range.end <= range.start) ? range.start : juce::jmin (range.end, x);
        }

        p->setAttribute (controlIndex, x, dispatch::DispatchType::sync);
    }
}

// The default user preset comes first, if it is valid and has a value for this control. After that
// a slider asks the processor for its default, and the other kinds answer 0. Both sources hold
// values in the control's range, so they are normalised here.
float ScriptedControlAudioParameter::getDefaultValue() const
{
    if (audioProcessor != nullptr)
    {
        if (auto* presets = audioProcessor->getUserPresetHandler().getDefaultPresetManager())
        {
            if (presets->getDefaultPreset().isValid())
            {
                const auto v = presets->getDefaultValue (controlIndex);

                if (! v.isVoid() && ! v.isUndefined())
                    return toNormalised ((float) v);
            }
        }
    }

    if (type == Slider)
        if (auto* p = scriptProcessor.get())
            return toNormalised (p->getDefaultValue (controlIndex));

    return 0.0f;
}

juce::String ScriptedControlAudioParameter::getLabel() const
{
    return type == Slider ? suffix : juce::String();
}

int ScriptedControlAudioParameter::getNumSteps() const
{
    const auto end = juce::jmax (range.start, range.end);

    switch (type)
    {
        case Slider:
        case Panel:
        {
            const auto span = (double) end - (double) range.start;
            // A slider from 0 to 10 in steps of 0.5 has 20 steps. Without a step size the span
            // itself is taken, which avoids a division by zero; a negative step size gives a
            // negative count and is treated as continuous below.
            const auto steps = range.interval == 0.0f ? span : span / (double) range.interval;

            // A range too wide for an int (or not a number) has as many steps as a continuous
            // parameter, rather than an overflowed, negative count.
            if (! (steps >= 0.0 && steps < (double) std::numeric_limits<int>::max()))
                return std::numeric_limits<int>::max();

            return (int) steps;
        }

        case Button:    return 2;
        case ComboBox:  return items.size();
        default:        return std::numeric_limits<int>::max();
    }
}

juce::String ScriptedControlAudioParameter::getText (float value, int) const
{
    if (valueToTextConverter.active)
    {
        auto x = range.convertFrom0to1 (value);

        // The converter counts a combo box's items from zero while the control's value starts at
        // one, so value 1 is passed on as 0.
        if (type == ComboBox)
            x -= 1.0f;

        return valueToTextConverter.getTextForValue ((double) x);
    }

    const auto a = juce::jlimit (0.0f, 1.0f, value);

    switch (type)
    {
        case Slider:    return juce::String (range.convertFrom0to1 (a), 1);
        case Button:    return value > 0.5f ? "On" : "Off";
        case ComboBox:
        {
            if (items.isEmpty())
                return {};

            // Splits 0..1 into equal parts, one per item. With four items, 0.5 gives index 2, and
            // 1.0 gives 4, which is held at the last index, 3.
            const auto index = juce::jlimit (0, items.size() - 1, (int) ((float) items.size() * value));
            return items[index];
        }
        case Panel:     return juce::String ((int) range.convertFrom0to1 (a));
        default:        return {};
    }
}

float ScriptedControlAudioParameter::getValueForText (const juce::String& text) const
{
    if (valueToTextConverter.active)
        return (float) valueToTextConverter.getValueForText (text);

    switch (type)
    {
        // Reads the leading number and ignores what follows, so a typed suffix does no harm: "12.5
        // dB" gives 12.5. A text without a number gives 0.
        case Slider:    return text.getFloatValue();
        case Button:    return text == "On" ? 1.0f : 0.0f;
        case ComboBox:  return (float) items.indexOf (text);
        case Panel:     return (float) text.getIntValue();
        default:        return 0.0f;
    }
}

} // namespace orvo
