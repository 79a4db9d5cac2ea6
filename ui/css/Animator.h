#pragma once

#include "ui/css/StyleSheet.h"

namespace orvo::simple_css
{

/** The component (or one part of it, such as a table cell) that a paint routine draws; the
    transitions of a root are kept per target.
*/
struct ComponentTarget
{
    ComponentTarget() = default;
    ComponentTarget (juce::Component* c, int i = -1, juce::Rectangle<int> a = {})
        : component (c), index (i), area (a) {}

    /** Component and index are equal; the area only limits repaints. */
    bool matches (const ComponentTarget& other) const noexcept
    {
        return component.getComponent() == other.component.getComponent() && index == other.index;
    }

    juce::Component::SafePointer<juce::Component> component;
    int index = -1;
    juce::Rectangle<int> area;
};

//==============================================================================
/** Advances the running transitions of a CSS root and repaints their components.

    A root owns one; its timer ticks every 15 ms while a transition runs and rests otherwise,
    so that an interface at rest runs no timer. While a CSS paint routine runs, currentTarget
    names what is painted, so that the style sheet's getters can return in-between values.
    Message thread only.
*/
class Animator  : public juce::Timer
{
public:
    /** One running transition of one property of one target. */
    struct Item
    {
        /** The progress after the timing function, as the value lookup uses it. */
        double getEasedProgress() const;

        /** The text of the value the item shows now, in the redirect form A~B~t. */
        juce::String getIntermediateText() const;

        ComponentTarget target;
        StyleSheet::Ptr sheet;
        TransitionInfo info;
        PropertyKey startKey, endKey;
        juce::String startOverride;
        double progress = 0.0;
        double remainingDelay = 0.0;       // in units of the duration
        double speed = 1.0;
        double curveStart = 0.0, curveEnd = 1.0;
        bool reversed = false;
    };

    /** Makes the root animator's current target the given one for the setter's lifetime. */
    struct ScopedComponentSetter
    {
        explicit ScopedComponentSetter (const ComponentTarget& target);
        ~ScopedComponentSetter();

        ComponentTarget previous;
        Animator* animator = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedComponentSetter)
    };

    Animator();
    ~Animator() override;

    void timerCallback() override;

    /** Starts the ticks after an item was added; the first tick advances nothing. */
    void startTicking();

    /** One tick that is this many milliseconds after the previous one. */
    void advance (double elapsedMilliseconds);

    //==============================================================================
    /** The delay of a transition in units of its duration (0 when either is 0). */
    static double getRelativeDelay (const TransitionInfo& info) noexcept;

    ComponentTarget currentTarget;
    double lastTime = 0.0;
    juce::OwnedArray<Item> items;

    static constexpr int tickMilliseconds = 15;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (Animator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Animator)
};

} // namespace orvo::simple_css
