#pragma once

#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "engine/foundation/ui/GoniometerBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix::analyse::ui
{

/** The analyser node's display: the ring buffer's stereo dots over the dark analyser background. Message thread. */
class simple_gon_display  : public orvo::GoniometerBase,
            public juce::Component,
            public orvo::ComponentWithDefinedSize
{
public:
    simple_gon_display();

    void refresh() override                                 { repaint(); }
    juce::Colour getColourForAnalyserBase (int colourId) override;
    juce::Rectangle<int> getFixedBounds() const override    { return { 0, 0, 256, 256 }; }
    void paint (juce::Graphics& g) override;
};

} // namespace lattix::analyse::ui
