#pragma once

#include "engine/foundation/valuetree/Base.h"

#include <functional>

namespace orvo::valuetree
{

/** The behaviour that PropertyListener and AnyPropertyListener share: watching the properties
    of one tree (not of its descendants), skipping repeated values, forwarding and delivery in
    the three modes.
*/
class PropertyListenerCore  : public Base
{
public:
    using Callback = std::function<void (const juce::Identifier&, const juce::var&)>;

    /** The id that a coalesced delivery passes in place of the changed ones. */
    static const juce::Identifier coalescedMarker;

    ~PropertyListenerCore() override;

    /** Leaves the tree, drops the pending changes and clears the callback. */
    void reset() override;

    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

    juce::ValueTree getWatchedTree() const      { return tree; }

protected:
    PropertyListenerCore() = default;

    void attach (juce::ValueTree newTree, AsyncMode newMode, const Callback& f);

    /** Calls the callback now for each of these ids. */
    void sendNow (const juce::Array<juce::Identifier>& ids);

    /** The current values of these ids, read under the read side of the tree lock. */
    juce::Array<juce::var> readValues (const juce::Array<juce::Identifier>& ids) const;

    /** The names of the tree's properties, read under the read side of the tree lock. */
    juce::Array<juce::Identifier> readPropertyNames() const;

    static void sendValues (const Callback& f, const juce::Array<juce::Identifier>& ids,
                            const juce::Array<juce::var>& values);

    virtual bool isWatched (const juce::Identifier& id) const = 0;
    virtual bool isSameKind (Base* other) const = 0;

    Callback callback;
    juce::ValueTree tree;
    juce::Array<juce::Identifier> pendingIds;

private:
    bool isRepeatedValue (const juce::Identifier& id);

    // One last value per property, so that a change of one property is never mistaken for a
    // repetition of another's.
    juce::NamedValueSet lastValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyListenerCore)
};

//==============================================================================
/** Calls a function when one of the chosen properties of a tree changes (all properties when
    none are chosen), at once, asynchronously or coalesced. Interface components bound to a
    property, node parameters and matrix rows hold one.
*/
class PropertyListener  : public PropertyListenerCore
{
public:
    PropertyListener() = default;

    /** Waits for a delivery in progress before the watched ids go. */
    ~PropertyListener() override;

    /** Leaves the previous tree, watches the ids of this one (all properties when the list is
        empty) and sends the initial message: the current values, in the mode's way.
    */
    void setCallback (juce::ValueTree newTree, juce::Array<juce::Identifier> ids,
                      AsyncMode newMode, const Callback& f);

    void reset() override;

private:
    bool isWatched (const juce::Identifier& id) const override;
    bool isSameKind (Base* other) const override;

    juce::Array<juce::Identifier> watchedIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyListener)
};

//==============================================================================
/** Calls a function when any property of a tree changes. */
class AnyPropertyListener  : public PropertyListenerCore
{
public:
    AnyPropertyListener() = default;
    ~AnyPropertyListener() override;

    /** Leaves the previous tree and watches this one; with sendInitialMessage the function is
        called at once for every property, in the tree's order, whatever the mode.
    */
    void setCallback (juce::ValueTree newTree, AsyncMode newMode, const Callback& f,
                      bool sendInitialMessage);

private:
    bool isWatched (const juce::Identifier&) const override    { return true; }
    bool isSameKind (Base* other) const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnyPropertyListener)
};

} // namespace orvo::valuetree
