#pragma once

#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "engine/foundation/ui/FFTDisplayBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix::analyse::ui
{

/** The analyser node's display: the ring buffer's spectrum, outlined in grey. Message thread. */
class simple_fft_display  : public orvo::FFTDisplayBase,
            public juce::Component,
            public orvo::ComponentWithDefinedSize
{
public:
    simple_fft_display();

    void refresh() override                                 { repaint(); }
    juce::Colour getColourForAnalyserBase (int colourId) override;
    juce::Rectangle<int> getFixedBounds() const override    { return { 0, 0, 512, 256 }; }
    void paint (juce::Graphics& g) override;
};

} // namespace lattix::analyse::ui
