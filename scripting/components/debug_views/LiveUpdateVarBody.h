#pragma once

#include "scripting/components/debug_views/SimpleVarBody.h"
#include "engine/foundation/notification/PooledUIUpdater.h"

#include <functional>

namespace orvo
{

/** A value row that asks its getter for the value at every tick of the interface updater and
    flashes when it changes; "colour" shows a swatch, "visible", "enabled" and "on" a switch.
    The flash fades over 20 ticks. Message thread.
*/
class LiveUpdateVarBody  : public SimpleVarBody,
                           public PooledUIUpdater::SimpleTimer
{
public:
    using Getter = std::function<juce::var (const juce::Identifier&)>;

    enum DisplayType
    {
        textType = 0,
        toggleType = 1,
        colourType = 2
    };

    LiveUpdateVarBody (PooledUIUpdater* updater, const juce::Identifier& id, const Getter& getter);

    static int getDisplayType (const juce::Identifier& id);

    int getPreferredHeight() const override     { return 32; }
    int getPreferredWidth() const override;

    /** The label: the id and ": " (when the id is set), then the text for text rows only. */
    juce::String getLabelText() const;

    float getAlpha() const noexcept             { return alpha; }
    bool hasChanged() const noexcept            { return changed; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    static juce::Font getFont();

private:
    juce::String getTextFor (const juce::var& v) const;

    juce::Identifier id;
    Getter getter;
    int displayType;
    float alpha = 0.0f;
    bool changed = false;
};

} // namespace orvo
