#pragma once

#include "lattix/core/ParameterSourceObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lattix
{

/** Mixed into a node editor next to its component base: polls a chosen set of its node's
    parameter values from the nearest parent that is a ParameterSourceObject and tells the
    editor whether any of them moved, so that it repaints only then. Message thread only.
*/
class ParameterWatcherBase
{
public:
    struct WatchedParameter
    {
        int32_t parameterIndex = 0;
        int32_t changed = 0;     // set by a poll that saw a new value, never cleared
        float value = 0.0f;
    };

    virtual ~ParameterWatcherBase() = default;

    /** Watches the indices in this order (the same index may come twice); uninitialised again. */
    void setWatchedParameters (std::initializer_list<int> indices);
    void setWatchedParameters (const juce::Array<int>& indices);

    /** Refreshes the values; true when at least one moved by a float step or more. Allocates
        nothing.
    */
    bool pollParameters();

    /** The value of the first entry with the index; 0 before the first poll or for an index
        that is not watched.
    */
    double getWatchedValue (int parameterIndex) const noexcept;

    bool isInitialised() const noexcept                             { return initialised; }
    const std::vector<WatchedParameter>& getWatchedParameters() const noexcept  { return entries; }

    //==============================================================================
    /** Fills a compare node's display record from parameters 0 (left), 1 (right) and 2 (the
        comparator, 0..7), then marks it changed. The record has double `left` and `right`,
        int `comparator` and bool `changed`.
    */
    template <typename Record>
    void readCompare (Record& r) const
    {
        r.left = getWatchedValue (0);
        r.right = getWatchedValue (1);
        r.comparator = toMode (getWatchedValue (2), 7);
        r.changed = true;
    }

    /** Fills a logic operator's display record: inputs 0 and 1 as states (2 above 0.5, else 1)
        into int `left` and `right`, parameter 2 (0..2) into int `logicOperator`, then marks it
        changed.
    */
    template <typename Record>
    void readLogicOperator (Record& r) const
    {
        r.left = getWatchedValue (0) > 0.5 ? 2 : 1;
        r.right = getWatchedValue (1) > 0.5 ? 2 : 1;
        r.logicOperator = toMode (getWatchedValue (2), 2);
        r.changed = true;
    }

    /** A mode value truncated toward zero and kept within 0..maxMode. */
    static int toMode (double v, int maxMode) noexcept;

private:
    const ParameterSourceObject* findSource() const;

    bool initialised = false;
    std::vector<WatchedParameter> entries;
};

//==============================================================================
/** Mixed into an editor that draws the several outputs of its node: keeps the node's tree,
    whose "SwitchTargets" child tells how many outputs there are.
*/
class MultiOutputBase
{
public:
    virtual ~MultiOutputBase() = default;

    /** Empty until the editor is attached to its node. */
    juce::ValueTree nodeTree;
};

} // namespace lattix
