#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** What the engine needs of a module that has a script interface: the values tree of its
    interface and the names its components give the host.

    The script processors implement it, above the engine; the engine finds it on a module with
    a dynamic cast (ProcessorHelpers copies and restores interface state through it), so a
    module without an interface simply has none.
*/
class ScriptInterfaceStateHolder
{
public:
    virtual ~ScriptInterfaceStateHolder() = default;

    /** The interface's values tree, as a preset stores it. */
    virtual juce::ValueTree exportInterfaceValues() const = 0;

    /** Restores the component values from such a tree without recompiling the script. */
    virtual void restoreInterfaceValues (const juce::ValueTree& values) = 0;

    /** The "pluginParameterName" of the component at the index; empty when it has none or
        there is no component there.
    */
    virtual juce::String getPluginParameterName (int componentIndex) const = 0;
};

} // namespace orvo
