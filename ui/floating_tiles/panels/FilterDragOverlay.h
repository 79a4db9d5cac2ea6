#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/ui/FFTDisplayBase.h"
#include "engine/modules/filters/ProcessorFilterStatistics.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** The response of a module that keeps filter statistics, with a mark for each band and an
    optional spectrum of the module's signal behind it. It reaches the bands through the
    statistics' map of (band, value type) to attribute index, and follows every change of the
    module. The gestures that drag bands belong to the band handles, which this overlay does
    not have: its marks are drawn through the look-and-feel's drag-handle method.
*/
class FilterDragOverlay  : public juce::Component,
                           public SafeChangeListener,
                           private Processor::OtherListener
{
public:
    enum ColourIds
    {
        bgColour = 125160,
        textColour = 125161
    };

    /** What the look-and-feel is given for each band mark. */
    struct DragData
    {
        bool selected = false, enabled = true, dragging = false, hover = false;
        float frequency = 0.0f, q = 1.0f, gain = 0.0f;
        juce::String type;
    };

    /** The drawing of the band marks. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** A ring in the text colour, filled when enabled and thicker when selected. */
        virtual void drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                           juce::Rectangle<float> handleBounds, const DragData& d);
    };

    /** The spectrum behind the graph, drawn from the statistics' display buffer. */
    class FFTDisplay  : public juce::Component,
                        public FFTDisplayBase
    {
    public:
        void paint (juce::Graphics& g) override                 { drawSpectrum (g); }
        void refresh() override                                 { repaint(); }
    };

    class Panel;

    /** The pixels between the overlay's edge and the graph. */
    static constexpr int margin = 12;

    FilterDragOverlay (Processor* p, ProcessorFilterStatistics::Ptr statistics, bool embedded);
    ~FilterDragOverlay() override;

    //==============================================================================
    /** The module's attribute of the band's value type; 1.0 for a missing Q or switch, 0.0 for others. */
    double getBandValue (int band, int valueType) const;

    /** False past the last band; true without a switch; else the switch above 0.5. */
    bool isBandEnabled (int band) const;

    bool hasBandParameter (int band, int valueType) const;

    /** Sets the module's attribute of the band's value type; nothing when it has none. */
    void setBandValue (int band, int valueType, double value, dispatch::DispatchType n);

    /** Switches the spectrum's display buffer on or off and reports "FFTEnabled". */
    void toggleSpectrumAnalyser();

    /** Rebuilds the graph's bands from the module's and repaints. */
    void updateFilters();

    /** Shows the spectrum unless the mode is 2. */
    void setSpectrumAnalyserMode (int newMode);

    /** The mark's centre of a band: its frequency across, its gain up (Q when the module's
        vertical drag is no gain).
    */
    juce::Point<float> getHandlePosition (int band) const;

    FilterGraph& getFilterGraph() noexcept                      { return graph; }
    FFTDisplay& getSpectrum() noexcept                          { return spectrum; }
    ProcessorFilterStatistics* getStatistics() const noexcept   { return statistics.get(); }

    bool allowFilterResizing = true;
    bool resetOnDoubleClick = false;
    bool allowContextMenu = true;
    int spectrumAnalyserMode = 0;
    double gainRange = 24.0;
    juce::UndoManager* undoManager = nullptr;
    int selectedIndex = -1;

    /** (name, value) pairs of the overlay's own events. */
    LambdaBroadcaster<juce::String, juce::var> eventBroadcaster;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (SafeChangeBroadcaster*) override   { updateFilters(); }

private:
    void otherChange (Processor*) override                       { updateFilters(); }
    LookAndFeelMethods& getMethods();

    juce::WeakReference<Processor> processor;
    ProcessorFilterStatistics::Ptr statistics;
    const bool embedded;
    FFTDisplay spectrum;
    FilterGraph graph;
    LookAndFeelMethods defaultMethods;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterDragOverlay)
};

//==============================================================================
/** The panel type "DraggableFilterPanel": the overlay for a module that keeps filter
    statistics, with its settings stored in the layout.
*/
class FilterDragOverlay::Panel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("DraggableFilterPanel")

    enum SpecialPanelIds
    {
        AllowFilterResizing = PanelWithProcessorConnection::numConnectionProperties,
        AllowDynamicSpectrumAnalyser,
        UseUndoManager,
        ResetOnDoubleClick,
        AllowContextMenu,
        ShowLines,
        GainRange,
        PathType,
        PathMargin,
        numSpecialPanelIds
    };

    explicit Panel (FloatingTile* parentTile);

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    juce::Identifier getProcessorTypeId() const override        { return "CurveEq"; }

    /** Every module that keeps filter statistics, in tree order. */
    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

    FilterDragOverlay* getOverlay() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo
