#pragma once

#include "engine/processors/base/Processor.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** The panel type "FilterDisplay": the response of an equaliser (one curve per band, kept in
    step with the bands) or of a filter effect (one curve polled every 30 ms), drawn in a
    plain FilterGraph with the panel's colours. Its own settings are the grid lines, the gain
    range, the path margin and the path type.
*/
class FilterGraph::Panel  : public PanelWithProcessorConnection,
                            private juce::Timer
{
public:
    ORVO_PANEL_TYPE_ID ("FilterDisplay")

    enum SpecialPanelIds
    {
        ShowLines = PanelWithProcessorConnection::numConnectionProperties,
        GainRange,
        PathMargin,
        PathType,
        numSpecialPanelIds
    };

    /** The polling interval for filter effects, in milliseconds. */
    static constexpr int filterEffectPollInterval = 30;

    explicit Panel (FloatingTile* parentTile);
    ~Panel() override;

    //==============================================================================
    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    //==============================================================================
    juce::Identifier getProcessorTypeId() const override        { return "PolyphonicFilter"; }

    /** The equalisers first, then the filter effects, each in tree order. */
    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

    /** The graph shown, or null without one. */
    FilterGraph* getGraph() const;

    /** Brings the graph's bands in line with the connected equaliser: rebuilt when the band
        count differs, else each band's switch and curve copied.
    */
    void updateBands();

    /** Sets the drawing mode (stroke when the text holds "Stroke", else fill) and the minimal
        flag (when it holds "Minimal") of a graph from a stored path type.
    */
    static void applyPathType (FilterGraph& graph, const juce::String& pathType);

    /** The stored path type of a graph's drawing mode and minimal flag. */
    static juce::String getPathType (const FilterGraph& graph);

private:
    class BandListener;

    void rebuildBands (FilterGraph& graph);
    void timerCallback() override;

    std::unique_ptr<BandListener> bandListener;
    juce::IIRCoefficients lastCoefficients;
    bool lastCoefficientsValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo
