#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** What user presets ask of the script processor that holds the instrument's interface.

    The interface script processor derives from it (beside JavascriptProcessorBase, whose isFront()
    marks it): a preset stores the values of its interface components as a "Content" tree and
    puts them back on load, and the default preset looks its components up by index.
*/
class UserPresetInterfaceContent
{
public:
    virtual ~UserPresetInterfaceContent() = default;

    /** The saved values of the interface components as a "Content" tree. */
    virtual juce::ValueTree exportInterfaceContent() const = 0;

    /** Puts the component values of a "Content" tree back. May throw a juce::String with the
        reason when the values cannot be restored.
    */
    virtual void restoreInterfaceContent (const juce::ValueTree& content) = 0;

    /** The name (id) of the interface component at an index; empty when there is none. */
    virtual juce::String getInterfaceComponentName (int index) const = 0;

    /** The tree that describes the interface components ("ContentProperties"), for lookups of
        component properties from below the script layer; invalid when there is none.
    */
    virtual juce::ValueTree getInterfacePropertyTree() const   { return {}; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (UserPresetInterfaceContent)
};

} // namespace orvo
