#pragma once

#include "script_editor/AbstractZoomableView.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

/** Plots one or more graphs of float samples over a common sample axis.

    The user zooms and scrolls along the samples, shift-drags a range to zoom into it (undoable),
    hovers to read one sample and uses the right-click menu to hide graphs and to choose how
    X and Y values are written. The buffer viewer of the debug views fills it. Message thread.
*/
class ZoomableDataViewer  : public AbstractZoomableView,
                            public juce::Component
{
public:
    /** One plotted data set, keyed by the caller's index. */
    struct Graph
    {
        juce::Colour getColour() const;

        int index = 0;
        juce::String name;
        juce::HeapBlock<float> data;
        juce::NormalisableRange<float> range;
        juce::uint64 numValues = 0;
        bool visible = true;
    };

    enum XDomain { XAbsolute = 0, XRelative, XTime };
    enum YDomain { YAbsolute = 0, YRelative, YDecibel };

    enum MenuIds
    {
        xDomainOffset = 10,
        yDomainOffset = 20,
        graphOffset = 30
    };

    ZoomableDataViewer();
    ~ZoomableDataViewer() override;

    /** Adds or replaces the graph with info's "index" (named by its "graph") with a copy of
        the samples; the zoom returns to the whole length.
    */
    void setData (const juce::var& info, const float* values, size_t numValues);

    //==============================================================================
    juce::String getTextForValue (float value) override;
    double getTotalLength() const override                  { return (double) maxLength; }
    juce::UndoManager* getUndoManager() override            { return &undoManager; }
    juce::String getTooltip() override;
    void positionTooltip (juce::Point<int> origin, juce::Rectangle<int>& tooltipBounds) override;

    /** The X value text in the chosen X domain (the header's texts). */
    juce::String getXText (double value) const;

    /** The Y value text in the chosen Y domain (the header's and tooltip's texts). */
    juce::String getYText (float value) const;

    //==============================================================================
    /** The right-click menu, its items ticked as they stand. */
    juce::PopupMenu createMenu() const;

    /** What a menu choice does; 0 (dismissed) does nothing. */
    void handleMenuResult (int result);

    //==============================================================================
    int getNumGraphs() const noexcept                       { return graphs.size(); }
    Graph* getGraph (int i) const noexcept                  { return graphs[i]; }
    const Graph* getHoverGraph() const noexcept             { return hoverGraph; }
    int getHoverIndex() const noexcept                      { return hoverIndex; }
    juce::Point<int> getHoverPosition() const noexcept      { return hoverPosition; }
    juce::Range<float> getYRange() const noexcept           { return { yRange[0], yRange[1] }; }
    juce::Range<float> getXRange() const noexcept           { return { xRange[0], xRange[1] }; }
    int getXDomain() const noexcept                         { return xDomain; }
    int getYDomain() const noexcept                         { return yDomain; }

    /** The area the curves are drawn into. */
    juce::Rectangle<int> getGraphArea() const;

    /** The header strip with the legend and the range text. */
    juce::Rectangle<int> getHeaderArea() const;

    /** The visible range in samples. */
    juce::Range<double> getVisibleSampleRange() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int margin = 10;
    static constexpr int headerHeight = 24;
    static constexpr int rulerHeight = 18;
    static constexpr int hoverDistance = 30;

private:
    float mapY (float value, juce::Rectangle<float> area) const;
    void paintGraph (juce::Graphics& g, const Graph& graph, juce::Rectangle<int> area,
                     juce::Rectangle<int>& header, juce::Range<double> visible);

    juce::UndoManager undoManager { 30000, 30 };
    juce::OwnedArray<Graph> graphs;
    Graph* hoverGraph = nullptr;
    int hoverIndex = -1;
    float hoverValue = 0.0f;
    juce::Point<int> hoverPosition;
    float yRange[2] = { 0.0f, 0.0f };
    float xRange[2] = { 0.0f, 0.0f };
    juce::uint64 maxLength = 0;
    int yDomain = 0;
    int xDomain = 0;
    std::unique_ptr<PopupLookAndFeel> menuLaf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomableDataViewer)
};

} // namespace orvo
