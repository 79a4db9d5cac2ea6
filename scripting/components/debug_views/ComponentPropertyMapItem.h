#pragma once

#include "scripting/components/debug_views/MapItemWithScriptComponentConnection.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The watched properties of one script component in a debug map: its name on top and one
    live value row per property below, stacked. Message thread.
*/
class ComponentPropertyMapItem  : public MapItemWithScriptComponentConnection
{
public:
    ComponentPropertyMapItem (ScriptingApi::Content::ScriptComponent* c, const juce::Array<juce::Identifier>& propertyIds);

    /** The body of a value {"component": a script component, "properties": [ids]}; none
        without a script component.
    */
    static std::unique_ptr<juce::Component> create (const juce::var& value);

    // The size of the stacked rows, not the fixed one of the base.
    int getPreferredHeight() const override     { return ComponentWithPreferredSize::getPreferredHeight(); }
    int getPreferredWidth() const override      { return ComponentWithPreferredSize::getPreferredWidth(); }

    void timerCallback() override {}
    void paint (juce::Graphics& g) override;
    void resized() override                     { layoutChildren(); }
};

} // namespace ScriptingObjects
} // namespace orvo
