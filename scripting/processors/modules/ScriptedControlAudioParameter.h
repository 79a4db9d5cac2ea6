#pragma once

#include "engine/main_controller/presets/OrvoPluginParameterBase.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/PluginParameterConnector.h"
#include "scripting/components/ScriptComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

//==============================================================================
/** The host parameter of one control of the interface script (a slider, button, combo box or
    panel whose "isPluginParameter" is set).

    It converts between the host's 0..1 and the control's own range, sets the script
    processor's attribute of the control's index when the host moves it, and reports the
    attribute's other changes back to the host. Range, steps, label and texts come from the
    control's properties, read when the parameter is made and whenever the control is
    reconnected. The plug-in parameter processor makes one per such control.
*/
class ScriptedControlAudioParameter  : public juce::AudioProcessorParameterWithID,
                                       public OrvoPluginParameterBase,
                                       public ScriptingApi::Content::PluginParameterConnector::Parameter
{
public:
    /** The kinds of control, decided from the component's class. */
    enum Type
    {
        Slider = 0,
        Button,
        ComboBox,
        Panel,
        Unsupported
    };

    /** What the parameter reads of its control: its id, kind, item list, converter and
        properties by name ("min", "max", "stepSize", "middlePosition", "suffix", "radioGroup",
        "isMetaParameter", "pluginParameterName", "pluginParameterGroup"), each already
        falling back to the component's default.
    */
    struct Control
    {
        juce::String id;
        Type type = Unsupported;
        juce::NamedValueSet properties;
        juce::StringArray items;
        ValueToTextConverter converter;

        juce::var getProperty (const juce::Identifier& name, const juce::var& fallback = {}) const
        {
            return properties.getWithDefault (name, fallback);
        }
    };

    /** What the parameter reads of a script component: its kind from its class, its
        properties (stored, else default), a combo box's items and its converter.
    */
    static Control createControl (const ScriptingApi::Content::ScriptComponent& component);

    ScriptedControlAudioParameter (const Control& control, MainController* audioProcessor, Processor* scriptProcessor,
                                   int parameterIndex, int controlIndex);
    ~ScriptedControlAudioParameter() override;

    /** Reads range, steps, label, items, converter and the meta flag from the control again;
        also called when the control's connector is reconnected to this parameter.
    */
    void updateFromScriptComponent (const Control& control);

    /** The same, read from the component: its connector was (re)connected to this parameter. */
    void updateFromScriptComponent (ScriptingApi::Content::ScriptComponent& component) override;

    //==============================================================================
    /** The processor's attribute in 0..1; 0 once the processor is gone. Any thread. */
    float getValue() const override;

    /** Sets the processor's attribute to the host's value in the control's range, snapped to
        its steps; the change is not sent back to the host. The host's thread.
    */
    void setValue (float newValue) override;

    float getDefaultValue() const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    juce::String getText (float value, int maximumStringLength) const override;

    /** The value of a text in the control's own terms (not normalised). */
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override                       { return isMeta; }

    //==============================================================================
    int getParameterKind() const override                       { return scriptedControlKind; }
    juce::NormalisableRange<float> getRange() const override    { return range; }
    int getSourceIndex() const override                         { return controlIndex; }
    ValueToTextConverter getValueToTextConverter() const override { return valueToTextConverter; }
    juce::String getFullName() const override                   { return getName (maxNameLength); }
    juce::String getGroupName() const override                  { return group; }
    float getNormalisedValue() const override                   { return getValue(); }

    /** Stops listening to the processor's attribute and stops host notifications. */
    void deactivate() override;

    Type getControlType() const noexcept                        { return (Type) type; }

    /** The control's index in the script processor: the attribute the parameter drives. */
    int getAttributeIndex() const noexcept                      { return controlIndex; }

    static constexpr int maxNameLength = 10000;

private:
    class AttributeWatcher;

    float toNormalised (float value) const;

    ValueToTextConverter valueToTextConverter;
    juce::String componentId;
    juce::NormalisableRange<float> range;
    int type = Unsupported;
    MainController* audioProcessor = nullptr;
    juce::WeakReference<Processor> scriptProcessor;
    juce::String suffix;
    juce::StringArray items;
    bool isMeta = false;
    int controlIndex = -1;
    juce::String group;

    std::unique_ptr<AttributeWatcher> attributeWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedControlAudioParameter)
};

} // namespace orvo
