#pragma once

#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** The panel type "Plotter": a scrolling plotter fed by the time-variant modulator the panel
    is connected to, drawn with the panel's colours.
*/
class PlotterPanel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("Plotter")

    explicit PlotterPanel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override       { return "LFO"; }
    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotterPanel)
};

} // namespace orvo
