#pragma once

#include "language/interpreter/debug/ApiProviderBase.h"
#include "script_editor/ZoomableDataViewer.h"

namespace orvo
{

/** Plots a script value (a buffer, an array of numbers, or the buffers and arrays inside an
    array or object) as graphs of a zoomable data viewer, and follows the value by its
    expression when the script is recompiled. Message thread.
*/
class BufferViewer  : public juce::Component,
                      public ApiProviderBase::ApiComponentBase,
                      public juce::Timer
{
public:
    BufferViewer (DebugInformationBase* entry, ApiProviderBase::Holder* holder);
    ~BufferViewer() override;

    /** Takes the entry's expression, value and child names and marks the plot out of date. */
    void updateFromEntry (DebugInformationBase* entry);

    void providerWasRebuilt() override;
    void providerCleared() override;

    /** Whether the value can be plotted; plain numbers count only where numbersAllowed. */
    static bool isPlottable (const juce::var& value, bool numbersAllowed);

    /** Replots when the value changed and can be plotted. */
    void timerCallback() override;

    void resized() override;

    ZoomableDataViewer& getDataViewer() noexcept           { return dataViewer; }
    const juce::var& getValue() const noexcept              { return value; }
    bool isDirty() const noexcept                           { return dirty; }

    static constexpr int timerIntervalMs = 30;

private:
    void plot (int index, const juce::String& name, const juce::var& data);
    static juce::var unwrap (const juce::var& v);

    bool dirty = true;
    juce::String expression;
    juce::StringArray childNames;
    juce::var value;
    juce::ResizableCornerComponent resizer { this, nullptr };
    ZoomableDataViewer dataViewer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferViewer)
};

} // namespace orvo
