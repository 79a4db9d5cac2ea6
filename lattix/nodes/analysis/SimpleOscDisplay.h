/*
 * Joins the waveform drawing of OscilloscopeBase with a JUCE component, so that a refresh of the
 * buffer's display becomes a repaint.
 */
#pragma once

#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "engine/foundation/ui/OscilloscopeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix::analyse::ui
{

/** The analyser node's display: the ring buffer's waveform. Message thread. */
class simple_osc_display  : public orvo::OscilloscopeBase,
            public juce::Component,
            public orvo::ComponentWithDefinedSize
{
public:
    simple_osc_display();

    // Only marks the component as dirty; the waveform is drawn later, when JUCE calls paint().
    void refresh() override                                 { repaint(); }
    juce::Colour getColourForAnalyserBase (int colourId) override;
    juce::Rectangle<int> getFixedBounds() const override    { return { 0, 0, 512, 200 }; }
    void paint (juce::Graphics& g) override;
};

} // namespace lattix::analyse::ui
