#pragma once

#include "scripting/components/debug_views/SimpleVarBody.h"
#include "engine/foundation/notification/PooledUIUpdater.h"

namespace orvo
{

/** The elements of an array of plain values, one "data[i] = value" line each, following
    changes on the interface updater's ticks. The lines grow with the array and never shrink.
    Message thread.
*/
class PrimitiveArrayDisplay  : public SimpleVarBody,
                               public PooledUIUpdater::SimpleTimer
{
public:
    /** The array is the script's: with the script lock given, a tick reads it only while it
        can take that lock, and leaves the lines as they are while the script runs.
    */
    PrimitiveArrayDisplay (PooledUIUpdater* updater, const juce::var& arrayValue,
                           const juce::CriticalSection* scriptLock = nullptr);

    /** An array none of whose elements is an object or an array. */
    static bool isPrimitiveArray (const juce::var& v);

    int getPreferredHeight() const override     { return preferredHeight; }
    int getPreferredWidth() const override      { return preferredWidth; }

    const juce::Array<juce::var>& getCache() const noexcept     { return cache; }

    /** The lines as painted. */
    juce::AttributedString createText() const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

private:
    int preferredHeight = 0, preferredWidth = 0;
    juce::String label { "data" };
    juce::Array<juce::var> cache;
    const juce::CriticalSection* lock = nullptr;
};

} // namespace orvo
