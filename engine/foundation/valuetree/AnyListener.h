#pragma once

#include "engine/foundation/valuetree/Base.h"

#include <functional>

namespace orvo::valuetree
{

/** Tells its subclass that something changed somewhere in a tree, with the most significant
    kind of change since the last report. In the coalesced mode (the default delay is 500 ms)
    a burst of changes becomes one report, which suits views that rebuild themselves.
*/
class AnyListener  : public Base,
                     private juce::Timer
{
public:
    /** The kinds of change, from the least to the most significant. */
    enum CallbackType : int
    {
        Nothing = 0,
        ChildOrderChanged,
        PropertyChange,
        ChildAdded,
        ChildDeleted,
        ParentChanged,
        numCallbackTypes
    };

    using PropertyCondition = std::function<bool (juce::ValueTree&, const juce::Identifier&)>;

    static constexpr int defaultMillisecondsBetweenUpdates = 500;

    explicit AnyListener (AsyncMode deliveryMode);
    ~AnyListener() override;

    /** Leaves the previous tree, listens to this one and reports the current pending kind once. */
    void setRootTree (juce::ValueTree tree);

    /** A delay above 0 selects coalesced delivery with that delay, 0 asynchronous delivery. */
    void setMillisecondsBetweenUpdates (int milliseconds);

    /** Switches the reports of one kind of change on or off (all are on at first). */
    void setForwardCallback (CallbackType type, bool shouldForward);

    /** When set, a property change is reported only when the condition returns true. */
    void setPropertyCondition (const PropertyCondition& condition);

    /** Leaves the tree and drops the pending change. */
    void reset() override;

    /** Called with the most significant kind of change since the last report. */
    virtual void anythingChanged (CallbackType cb) = 0;

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void handleAsyncUpdate() override;

private:
    void timerCallback() override;
    void registerChange (CallbackType type);
    void deliver();

    PropertyCondition propertyCondition;
    CallbackType pendingType = Nothing;
    bool forwardSwitches[numCallbackTypes] = { true, true, true, true, true, true };
    juce::ValueTree watchedTree;
    int millisecondsBetweenUpdates = defaultMillisecondsBetweenUpdates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnyListener)
};

} // namespace orvo::valuetree
