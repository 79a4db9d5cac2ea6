#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The keys of the host state ("ControlData"), the tree that hosts keep in their projects.

    The controller's saveToMemoryBlock() writes it and the instrument processor's state restore
    reads it; later builds must keep reading what earlier builds wrote.
*/
namespace HostStateIds
{
    static const juce::Identifier ControlData ("ControlData");
    static const juce::Identifier CurrentExpansion ("CurrentExpansion");
    static const juce::Identifier InterfaceData ("InterfaceData");
    static const juce::Identifier MidiChannelFilterData ("MidiChannelFilterData");
    static const juce::Identifier Program ("Program");
    static const juce::Identifier HostTempo ("HostTempo");
    static const juce::Identifier UserPreset ("UserPreset");
    static const juce::Identifier Version ("Version");

    /** The property of an "InterfaceData" child that names its script processor. */
    static const juce::Identifier Processor ("Processor");
}

} // namespace orvo
