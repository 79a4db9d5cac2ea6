#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Keys that the voice-start, controller and event-data modulators save in their trees, and
    the ids of their attributes.
*/
namespace ModulatorStateIds
{
    static const juce::Identifier Inverted ("Inverted");
    static const juce::Identifier UseTable ("UseTable");
    static const juce::Identifier DecibelMode ("DecibelMode");
    static const juce::Identifier VelocityTableData ("VelocityTableData");
    static const juce::Identifier MidiTableData ("MidiTableData");
    static const juce::Identifier SmoothTime ("SmoothTime");
    static const juce::Identifier PitchwheelTableData ("PitchwheelTableData");
    static const juce::Identifier ControllerNumber ("ControllerNumber");
    static const juce::Identifier DefaultValue ("DefaultValue");
    static const juce::Identifier ControllerTableData ("ControllerTableData");
    static const juce::Identifier SlotIndex ("SlotIndex");
    static const juce::Identifier SmoothingTime ("SmoothingTime");
}

} // namespace orvo
