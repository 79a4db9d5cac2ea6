#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lattix::analyse::ui
{

/** The editor an analyser node shows: the display its ring buffer's properties make, bound to
    the buffer and drawn with the complex-data look-and-feel when the interface installed one.
    At the display's defined size, else 512 x 130. Message thread.
*/
class AnalyserEditor  : public juce::Component
{
public:
    AnalyserEditor (orvo::SimpleRingBuffer* buffer, orvo::PooledUIUpdater* updater);
    ~AnalyserEditor() override;

    void resized() override;

    /** The display, or null without a buffer. */
    orvo::RingBufferComponentBase* getDisplay() const noexcept  { return display.get(); }

    static constexpr int defaultWidth = 512, defaultHeight = 130;

private:
    std::unique_ptr<orvo::RingBufferComponentBase> display;
    juce::Component* displayComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AnalyserEditor)
};

} // namespace lattix::analyse::ui
