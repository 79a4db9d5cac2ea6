#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/ui/FFTDisplayBase.h"
#include "engine/modules/filters/ProcessorFilterStatistics.h"
#include "engine/foundation/ui/PathFactory.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/PopupLookAndFeel.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** The response of a module that keeps filter statistics, with a draggable handle for each
    band and an optional spectrum of the module's signal behind it. It reaches the bands through
    the statistics' map of (band, value type) to attribute index, and follows every change of the
    module. Clicks on the background add bands, the context menus delete them, switch them and
    choose their type; with an undo manager additions, removals and value changes can be undone.
    The handles paint nothing themselves: the overlay draws them through the look-and-feel.
*/
class FilterDragOverlay  : public juce::Component,
                           public juce::SettableTooltipClient,
                           public SafeChangeListener,
                           private Processor::OtherListener,
                           private juce::Timer
{
public:
    enum ColourIds
    {
        bgColour = 125160,
        textColour = 125161
    };

    /** What the look-and-feel is given for each band mark. */
    struct DragHandleState
    {
        bool selected = false, enabled = true, down = false, hover = false;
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
                                           juce::Rectangle<float> handleBounds, const DragHandleState& d);
    };

    /** The spectrum behind the graph, drawn from the statistics' display buffer. */
    class FFTDisplay  : public juce::Component,
                        public FFTDisplayBase
    {
    public:
        void paint (juce::Graphics& g) override                 { drawSpectrum (g); }
        void refresh() override                                 { repaint(); }
    };

    /** Told when a band is removed through the overlay and when a handle is selected. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void filterBandRemoved (int index)                  { juce::ignoreUnused (index); }
        virtual void filterBandSelected (int index)                 { juce::ignoreUnused (index); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** The handle of one band: drags write frequency and gain (or Q), clicks enable the band. */
    class FilterDragComponent;

    /** One band added or removed; undoing a removal re-creates the band as the last one. */
    class FilterResizeAction;

    /** The type icons of the band menu. */
    class Factory;

    class Panel;

    /** The pixels between the overlay's edge and the graph. */
    static constexpr int margin = 12;

    FilterDragOverlay (Processor* p, ProcessorFilterStatistics::Ptr statistics, bool embedded);
    ~FilterDragOverlay() override;

    /** What one band shows, read in one go. */
    struct BandInfo
    {
        FilterDataObject::DisplayCoefficients coefficients;
        bool enabled = false;
        float frequency = 0.0f;
        float gain = 0.0f;      // dB
        float q = 0.0f;
        juce::String type;
    };

    /** One entry per band; empty when the module is gone. An equaliser's own bands are read
        under its band lock, other modules through the statistics. Without details only the
        coefficients and the switch are read.
    */
    juce::Array<BandInfo> getBandInfoList (bool withDetails) const;

    //==============================================================================
    /** The module's attribute of the band's value type; 1.0 for a missing Q or switch, 0.0 for others. */
    double getBandValue (int band, int valueType) const;

    /** False past the last band; true without a switch; else the switch above 0.5. */
    bool isBandEnabled (int band) const;

    bool hasBandParameter (int band, int valueType) const;

    /** Sets the module's attribute of the band's value type; nothing when it has none. */
    void setBandValue (int band, int valueType, double value, dispatch::DispatchType n);

    /** A gesture's write: through the undo manager when there is one, else asynchronously. */
    void setBandParameter (int valueType, int bandIndex, float value);

    /** Removes the band through the statistics and tells the listeners. */
    void removeFilterBand (int index);

    /** Stores the index; for a band (not -1) marks its handle selected and tells the listeners
        and the statistics' "BandSelected" event.
    */
    void setSelectedIndex (int index, juce::NotificationType n);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Makes the handles again when the band count changed, else refreshes the graph's bands. */
    void rebuildHandles();

    /** Passes the bands' coefficients to the graph; rebuilds when the count changed. */
    void updateCoefficients();

    /** Centres each handle that is not being moved on its band's point. */
    void updateHandlePositions();

    /** Copies each band's switch into the graph. */
    void updateBandEnablement();

    float getGainForY (int y) const;

    int getNumHandles() const noexcept                          { return handles.size(); }
    FilterDragComponent* getHandle (int index) const            { return handles[index]; }

    /** The band menu for an index, or the background menu for -1. */
    virtual void fillPopupMenu (juce::PopupMenu& m, int handleIndex);
    virtual void popupMenuAction (int result, int handleIndex);

    /** Shows the menu of the index at the overlay; the result goes to popupMenuAction. */
    void showPopupMenu (int handleIndex, std::function<void()> afterwards = {});

    /** Switches the spectrum's display buffer on or off and reports "FFTEnabled". */
    void toggleSpectrumAnalyser();

    /** Rebuilds the graph's bands from the module's and repaints. */
    void updateFilters();

    void setAllowFilterResizing (bool shouldAllow)              { allowFilterResizing = shouldAllow; }
    void setUndoManager (juce::UndoManager* um)                 { undoManager = um; }

    /** Shows the spectrum unless the mode is 2. */
    void setSpectrumAnalyserMode (int newMode);

    /** The mark's centre of a band: its frequency across, its gain up (Q when the module's
        vertical drag is no gain).
    */
    juce::Point<float> getHandlePosition (const BandInfo& band) const;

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
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void changeListenerCallback (SafeChangeBroadcaster*) override   { updateFilters(); }

private:
    friend class FilterDragComponent;

    void otherChange (Processor*) override                       { rebuildHandles(); }
    void timerCallback() override;
    void addHandle (int index);
    LookAndFeelMethods& getMethods();

    juce::WeakReference<Processor> processor;
    ProcessorFilterStatistics::Ptr statistics;
    const bool embedded;
    FFTDisplay spectrum;
    FilterGraph graph;
    LookAndFeelMethods defaultMethods;
    juce::Font font;
    PopupLookAndFeel popupLaf;
    int numFilterBands = 0;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::ComponentBoundsConstrainer constrainer;
    juce::OwnedArray<FilterDragComponent> handles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterDragOverlay)
};

//==============================================================================
class FilterDragOverlay::FilterDragComponent  : public juce::Component
{
public:
    FilterDragComponent (FilterDragOverlay& overlay, int bandIndex);

    void setIndex (int newIndex)                                { index = newIndex; }
    int getIndex() const noexcept                               { return index; }
    void setConstrainer (juce::ComponentBoundsConstrainer* c)   { constrainer = c; }

    /** Stores the flag, refreshes over and down from the mouse and repaints. */
    void setSelected (bool shouldBeSelected);

    bool isSelected() const noexcept                            { return selected; }
    bool isDown() const noexcept                                { return down; }
    bool isOver() const noexcept                                { return over; }
    bool isDragging() const noexcept                            { return dragging; }
    bool isMenuActive() const noexcept                          { return menuActive; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics&) override                       {}

private:
    bool hasProcessor() const                                   { return parent.processor.get() != nullptr; }
    double bandValue (int type) const                           { return parent.getBandValue (index, type); }

    bool down = false, over = false, dragging = false;
    int index;
    bool selected = false, menuActive = false;
    float cachedQ = 1.0f;
    juce::ComponentBoundsConstrainer* constrainer = nullptr;
    juce::ComponentDragger dragger;
    FilterDragOverlay& parent;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterDragComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterDragComponent)
};

//==============================================================================
class FilterDragOverlay::FilterResizeAction  : public juce::UndoableAction
{
public:
    FilterResizeAction (ProcessorFilterStatistics::Ptr stats, int bandIndex, bool isAddition,
                        double frequency = 0.0, double gain = 1.0);

    bool perform() override;
    bool undo() override;

private:
    ProcessorFilterStatistics::Ptr statistics;
    int index;
    bool isAdd;
    double frequency, gain;
    int type = 0;
    double q = 1.0;
    bool enabled = true;
};

//==============================================================================
class FilterDragOverlay::Factory  : public PathFactory
{
public:
    /** The name the icon selector lists these icons under. */
    juce::String getId() const override                         { return "FilterIcons"; }

    /** A response-shape icon for "low-pass", "high-pass", "low-shelf", "high-shelf" and "peak"
        (names as the type list gives them, e.g. "Low Pass"); empty for any other.
    */
    juce::Path createPath (const juce::String& name) override;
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
