/*
 * Hosts a plotter that draws the values of a connected modulation. The panel lists the time
 * modulators to choose from, and createContentComponent builds a plotter and registers it with the
 * connected processor. An adapter class joins the plotter to the interface through which a
 * modulation sends its mode, text converter and values.
 */
#include "ui/floating_tiles/panels/PlotterPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/modulators/Modulation.h"
#include "ui/data_editors/Plotter.h"

namespace orvo
{

namespace
{
    /** The plotter as the display a modulation writes its values into. */
    class ModulationPlotter  : public Plotter,
                               public Modulation::PlotterInterface
    {
    public:
        using Plotter::Plotter;

        // Both bases declare this function, so the override serves the interface and names Plotter
        // explicitly; an unqualified call would recurse without end.
        void setMode (int newMode) override                              { Plotter::setMode (newMode); }
        void setValueToTextFunction (const ValueToTextFunction& f) override { setValueConverter (f); }

        void addValues (const float* data, int startSample, int numSamples) override
        {
            Plotter::addValues (data, startSample, numSamples);
        }
    };
}

PlotterPanel::PlotterPanel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (itemColour1, juce::Colour (0x88ffffff));
    setDefaultPanelColour (itemColour2, juce::Colour (0x44ffffff));
    setDefaultPanelColour (itemColour3, juce::Colour (0x00ffffff));
    setDefaultPanelColour (textColour, juce::Colours::white);
}

void PlotterPanel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<TimeModulation> (moduleList);
}

juce::Component* PlotterPanel::createContentComponent (int)
{
    auto* mc = getMainController();
    // The plotter is created even without a main controller, then with a null updater.
    auto* plotter = new ModulationPlotter (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);

    // With no processor connected, or one that is not a Modulation, the cast gives null and the
    // plotter is returned unattached, without the panel's colours and font.
    if (auto* mod = dynamic_cast<Modulation*> (getConnectedProcessor()))
    {
        mod->setPlotter (plotter);

        plotter->setColour (Plotter::backgroundColour, getPanelColour (bgColour));
        plotter->setColour (Plotter::pathColour1, getPanelColour (itemColour1));
        plotter->setColour (Plotter::pathColour2, getPanelColour (itemColour2));
        plotter->setColour (16, getPanelColour (itemColour3));
        plotter->setColour (Plotter::textColour, getPanelColour (textColour));
        plotter->setFont (getFont());
    }

    return plotter;
}

} // namespace orvo
