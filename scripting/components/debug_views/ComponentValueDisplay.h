#pragma once

#include "scripting/components/debug_views/MapItemWithScriptComponentConnection.h"

namespace orvo
{
namespace ScriptingObjects
{

/** One script component's text, type and normalised value as a small meter that flashes when
    the value changes. Message thread.
*/
class ComponentValueDisplay  : public MapItemWithScriptComponentConnection
{
public:
    ComponentValueDisplay (ScriptingApi::Content::ScriptComponent* c, int width = 170, int height = 52);

    float getFlashLevel() const noexcept        { return flash; }
    double getLastValue() const noexcept        { return lastValue; }

    /** The meter's bar inside the given bounds (the component's bounds when painting). */
    juce::Rectangle<float> getMeterArea() const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

private:
    double lastValue = 0.0;
    float flash = 0.0f;
    juce::String text;      // the component's text as last read under the script lock
};

} // namespace ScriptingObjects
} // namespace orvo
