#pragma once

#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/OrvoPluginParameterBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

//==============================================================================
/** The host parameter of one custom automation slot that is exposed to the host.

    Its id and name are the slot's id; the host sees the slot's value mapped to 0..1 by the
    slot's range. A host change goes to the slot (and through it to the slot's connections),
    an engine-side change of the slot goes back to the host. The plug-in parameter processor
    creates one per exposed slot; it lives as long as the processor.
*/
class CustomAutomationParameter  : public juce::AudioProcessorParameterWithID,
                                   public OrvoPluginParameterBase
{
public:
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    CustomAutomationParameter (Slot::Ptr slot, int parameterIndex);
    ~CustomAutomationParameter() override;

    //==============================================================================
    float getValue() const override;

    /** Passes the host's value to the slot; ignored while this parameter notifies the host.
        Any thread.
    */
    void setValue (float newNormalisedValue) override;

    float getDefaultValue() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** The text read by the slot's converter, mapped to 0..1 by the slot's range. */
    float getValueForText (const juce::String& text) const override;

    /** True when the slot drives another slot that the host sees as well. */
    bool isMetaParameter() const override;

    //==============================================================================
    int getParameterKind() const override                       { return customAutomationKind; }
    juce::NormalisableRange<float> getRange() const override    { return range; }
    int getSourceIndex() const override                         { return slotIndex; }
    ValueToTextConverter getValueToTextConverter() const override { return converter; }
    juce::String getFullName() const override                   { return getName (maxNameLength); }
    juce::String getGroupName() const override                  { return groupName; }
    float getNormalisedValue() const override                   { return getValue(); }

    /** Stops listening to the slot and lets it go; afterwards the parameter answers its last
        value and reads the slot no more.
    */
    void deactivate() override;

    /** The slot, or null once deactivated. */
    Slot::Ptr getSlot() const;

    static constexpr int maxNameLength = 10000;

private:
    float toNormalised (float value) const;

    // Copies of the slot's fixed settings, so that a deactivated parameter can still answer.
    const juce::NormalisableRange<float> range;
    const ValueToTextConverter converter;
    const juce::String groupName;
    const int slotIndex;
    const float defaultValue;

    // Taken briefly to copy or drop the pointer; the slot is used outside the lock.
    mutable juce::SpinLock slotLock;
    Slot::Ptr slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAutomationParameter)
};

} // namespace orvo
