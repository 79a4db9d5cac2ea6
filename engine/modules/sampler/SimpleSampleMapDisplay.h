#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The items of a multi-sample buffer as rectangles over a key (x) by velocity (y) plane.
    It follows every change of the buffer but a new display position; a double click empties
    the slot. Message thread.
*/
class SimpleSampleMapDisplay  : public ComplexDataUIBase::EditorBase,
                                public ComplexDataUIUpdaterBase::EventListener,
                                public juce::Component
{
public:
    SimpleSampleMapDisplay() = default;
    ~SimpleSampleMapDisplay() override;

    /** Shows the object when it is a multi-sample buffer, nothing otherwise. */
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    MultiChannelAudioBuffer* getBuffer() const noexcept     { return dynamic_cast<MultiChannelAudioBuffer*> (buffer.get()); }
    const juce::Path& getItemPath() const noexcept          { return path; }
    juce::Rectangle<float> getDrawingArea() const noexcept  { return area; }

    /** One rounded rectangle per item, from the buffer's current items. */
    void rebuildItems();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::WeakReference<ComplexDataUIBase> buffer;
    juce::Rectangle<float> area;
    juce::Path path;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleSampleMapDisplay)
};

} // namespace orvo
