#include "ui/floating_tiles/panels/FilterDragOverlay.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/filters/CurveEq.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"

namespace orvo
{

namespace
{
    using Band = ProcessorFilterStatistics;

    /** The Q range a vertical position shows when the module's vertical drag is no gain. */
    const juce::NormalisableRange<double> qRange (0.3, 9.0, 0.0, std::log (0.5) / std::log (0.7 / 8.7));

    namespace OverlayPanelIds
    {
        static const juce::Identifier AllowFilterResizing ("AllowFilterResizing");
        static const juce::Identifier AllowDynamicSpectrumAnalyser ("AllowDynamicSpectrumAnalyser");
        static const juce::Identifier UseUndoManager ("UseUndoManager");
        static const juce::Identifier ResetOnDoubleClick ("ResetOnDoubleClick");
        static const juce::Identifier AllowContextMenu ("AllowContextMenu");
        static const juce::Identifier ShowLines ("ShowLines");
        static const juce::Identifier GainRange ("GainRange");
        static const juce::Identifier PathType ("PathType");
        static const juce::Identifier PathMargin ("PathMargin");
    }

    constexpr double minGainRange = 1.0, maxGainRange = 36.0;
}

//==============================================================================
void FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int,
                                                                  juce::Rectangle<float> handleBounds, const DragData& d)
{
    const auto c = overlay.findColour (textColour);
    const auto ring = handleBounds.reduced (4.0f);

    if (d.enabled)
    {
        g.setColour (c.withMultipliedAlpha (d.hover || d.dragging ? 0.5f : 0.3f));
        g.fillEllipse (ring);
    }

    g.setColour (c);
    g.drawEllipse (ring, d.selected ? 2.0f : 1.0f);
}

//==============================================================================
FilterDragOverlay::FilterDragOverlay (Processor* p, ProcessorFilterStatistics::Ptr stats, bool isEmbedded)
    : Processor::OtherListener (p, 4),
      processor (p),
      statistics (std::move (stats)),
      embedded (isEmbedded),
      graph (0)
{
    if (! embedded)
        setColour (textColour, juce::Colours::white);

    addAndMakeVisible (spectrum);
    addAndMakeVisible (graph);
    graph.setOpaque (false);
    graph.setColour (FilterGraph::bgColour, juce::Colours::transparentBlack);
    spectrum.setInterceptsMouseClicks (false, false);
    graph.setInterceptsMouseClicks (false, false);

    if (statistics != nullptr)
        spectrum.setComplexDataUIBase (statistics->getFFTBuffer().get());

    if (p != nullptr)
        p->getViewBroadcaster().addChangeListener (this);

    updateFilters();
}

FilterDragOverlay::~FilterDragOverlay()
{
    if (auto* p = processor.get())
        p->getViewBroadcaster().removeChangeListener (this);
}

//==============================================================================
double FilterDragOverlay::getBandValue (int band, int valueType) const
{
    auto* p = processor.get();
    const auto index = statistics != nullptr ? statistics->getParameterIndex (band, valueType) : -1;

    if (index == -1 || p == nullptr)
        return (valueType == Band::Q || valueType == Band::Enabled) ? 1.0 : 0.0;

    return (double) p->getAttribute (index);
}

bool FilterDragOverlay::isBandEnabled (int band) const
{
    if (statistics == nullptr || band >= statistics->getNumFilterBands())
        return false;

    if (! hasBandParameter (band, Band::Enabled))
        return true;

    return getBandValue (band, Band::Enabled) > 0.5;
}

bool FilterDragOverlay::hasBandParameter (int band, int valueType) const
{
    return statistics != nullptr && band < statistics->getNumFilterBands()
        && statistics->getParameterIndex (band, valueType) != -1;
}

void FilterDragOverlay::setBandValue (int band, int valueType, double value, dispatch::DispatchType n)
{
    auto* p = processor.get();
    const auto index = statistics != nullptr ? statistics->getParameterIndex (band, valueType) : -1;

    // A module that suppresses its attribute notifications publishes nothing itself.
    if (index != -1 && p != nullptr)
        p->setAttribute (index, (float) value, n);
}

void FilterDragOverlay::toggleSpectrumAnalyser()
{
    if (statistics == nullptr)
        return;

    if (auto buffer = statistics->getFFTBuffer())
    {
        const auto enabled = ! buffer->isActive();
        buffer->setActive (enabled);
        eventBroadcaster.sendMessage (juce::sendNotificationSync, juce::String ("FFTEnabled"), juce::var (enabled));
    }
}

void FilterDragOverlay::setSpectrumAnalyserMode (int newMode)
{
    spectrumAnalyserMode = newMode;
    spectrum.setVisible (newMode != 2);
}

void FilterDragOverlay::updateFilters()
{
    auto* p = processor.get();

    if (p == nullptr || statistics == nullptr)
        return;

    const auto numBands = statistics->getNumFilterBands();

    if (graph.getNumBands() != numBands)
    {
        graph.clearBands();

        for (int i = 0; i < numBands; ++i)
            graph.addEqBand (2);
    }

    for (int i = 0; i < numBands; ++i)
    {
        graph.getBand (i)->enabled = isBandEnabled (i);
        graph.setCoefficients (i, p->getSampleRate(), statistics->getCoefficients (i));
    }

    graph.repaint();
    repaint();
}

juce::Point<float> FilterDragOverlay::getHandlePosition (int band) const
{
    if (processor.get() == nullptr || statistics == nullptr)
        return {};

    const auto x = graph.frequencyToX ((float) getBandValue (band, Band::Freq));
    float y;

    if (statistics->getDragParameter (Band::DragY) == Band::Gain)
        y = FilterGraph::gainToY ((float) getBandValue (band, Band::Gain), (float) graph.getHeight(), (float) gainRange);
    else
        y = (float) graph.getHeight() * (1.0f - (float) qRange.convertTo0to1 (juce::jlimit (0.3, 9.0, getBandValue (band, Band::Q))));

    return { x + (float) margin, y + (float) margin };
}

//==============================================================================
FilterDragOverlay::LookAndFeelMethods& FilterDragOverlay::getMethods()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return defaultMethods;
}

void FilterDragOverlay::paint (juce::Graphics& g)
{
    if (embedded)
        g.fillAll (findColour (bgColour));
}

void FilterDragOverlay::paintOverChildren (juce::Graphics& g)
{
    // Without its source the overlay draws no marks.
    if (processor.get() == nullptr || statistics == nullptr)
        return;

    for (int i = 0; i < statistics->getNumFilterBands(); ++i)
    {
        DragData d;
        d.selected = i == selectedIndex;
        d.enabled = isBandEnabled (i);
        d.frequency = (float) getBandValue (i, Band::Freq);
        d.q = (float) getBandValue (i, Band::Q);
        d.gain = (float) getBandValue (i, Band::Gain);
        d.type = statistics->getTypeName (i);

        const auto centre = getHandlePosition (i);
        getMethods().drawFilterDragHandle (g, *this, i, juce::Rectangle<float> (24.0f, 24.0f).withCentre (centre), d);
    }
}

void FilterDragOverlay::resized()
{
    const auto area = getLocalBounds().reduced (margin);
    graph.setBounds (area);
    spectrum.setBounds (area);
}

//==============================================================================
FilterDragOverlay::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (textColour, juce::Colours::white);
    setDefaultPanelColour (itemColour1, juce::Colours::white.withAlpha (0.5f));
    setDefaultPanelColour (itemColour2, juce::Colours::black.withAlpha (0.2f));
}

FilterDragOverlay* FilterDragOverlay::Panel::getOverlay() const
{
    return dynamic_cast<FilterDragOverlay*> (getContent());
}

void FilterDragOverlay::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<ProcessorFilterStatistics::Holder> (moduleList);
}

juce::Component* FilterDragOverlay::Panel::createContentComponent (int)
{
    auto* p = getConnectedProcessor();
    auto* holder = dynamic_cast<ProcessorFilterStatistics::Holder*> (p);

    if (holder == nullptr)
        return nullptr;

    // An equaliser keeps the statistics it hands out; other holders make new ones.
    ProcessorFilterStatistics::Ptr stats;

    if (auto* eq = dynamic_cast<CurveEq*> (p))
        stats = eq->getFilterStatistics();
    else
        stats = holder->createFilterStatistics();

    auto* overlay = new FilterDragOverlay (p, stats, true);
    overlay->setColour (FilterDragOverlay::bgColour, getPanelColour (bgColour));
    overlay->setColour (FilterDragOverlay::textColour, getPanelColour (textColour));
    overlay->setColour (FilterGraph::bgColour, getPanelColour (bgColour));
    overlay->setColour (FilterGraph::textColour, getPanelColour (textColour));
    overlay->setColour (FilterGraph::fillColour, getPanelColour (itemColour2));
    overlay->setColour (FilterGraph::lineColour, getPanelColour (itemColour1));
    overlay->setColour (FilterGraph::gridColour, getPanelColour (itemColour3));

    auto& graph = overlay->getFilterGraph();
    graph.setColour (FilterGraph::fillColour, getPanelColour (itemColour1));
    graph.setColour (FilterGraph::lineColour, getPanelColour (itemColour2));
    overlay->getSpectrum().setColour (RingBufferComponentBase::fillColour, getPanelColour (itemColour3));
    overlay->setOpaque (getPanelColour (bgColour).isOpaque());
    return overlay;
}

//==============================================================================
juce::var FilterDragOverlay::Panel::storeToObject() const
{
    auto object = PanelWithProcessorConnection::storeToObject();

    if (auto* overlay = getOverlay())
    {
        auto& graph = overlay->getFilterGraph();
        storeProperty (object, AllowFilterResizing, overlay->allowFilterResizing, getDefaultValue (AllowFilterResizing));
        storeProperty (object, AllowDynamicSpectrumAnalyser, overlay->spectrumAnalyserMode, getDefaultValue (AllowDynamicSpectrumAnalyser));
        storeProperty (object, UseUndoManager, overlay->undoManager != nullptr, getDefaultValue (UseUndoManager));
        storeProperty (object, ResetOnDoubleClick, overlay->resetOnDoubleClick, getDefaultValue (ResetOnDoubleClick));
        storeProperty (object, ShowLines, graph.showGridLines, getDefaultValue (ShowLines));
        storeProperty (object, PathMargin, (double) graph.margin, getDefaultValue (PathMargin));
        storeProperty (object, PathType, FilterGraph::Panel::getPathType (graph), getDefaultValue (PathType));
        storeProperty (object, GainRange, overlay->gainRange, getDefaultValue (GainRange));
        storeProperty (object, AllowContextMenu, overlay->allowContextMenu, getDefaultValue (AllowContextMenu));
    }

    return object;
}

void FilterDragOverlay::Panel::restoreFromObject (const juce::var& object)
{
    PanelWithProcessorConnection::restoreFromObject (object);

    auto* overlay = getOverlay();

    if (overlay == nullptr)
        return;

    auto& graph = overlay->getFilterGraph();

    const auto resizing = (bool) getPropertyWithDefault (object, AllowFilterResizing);
    const auto spectrumMode = (int) getPropertyWithDefault (object, AllowDynamicSpectrumAnalyser);
    const auto doubleClickReset = (bool) getPropertyWithDefault (object, ResetOnDoubleClick);

    // Switching the undo manager off keeps the one the overlay has until it is made again.
    if ((bool) getPropertyWithDefault (object, UseUndoManager))
        if (auto* mc = getMainController())
            overlay->undoManager = mc->getControlUndoManager();

    const auto contextMenu = (bool) getPropertyWithDefault (object, AllowContextMenu);
    const auto pathType = getPropertyWithDefault (object, PathType).toString();
    graph.margin = (float) (double) getPropertyWithDefault (object, PathMargin);
    graph.updateFilterPath();
    graph.repaint();

    FilterGraph::Panel::applyPathType (graph, pathType);
    graph.updateFilterPath();
    graph.repaint();

    auto range = (double) getPropertyWithDefault (object, GainRange);

    if (! std::isfinite (range))
        range = (double) getDefaultValue (GainRange);

    overlay->gainRange = juce::jlimit (minGainRange, maxGainRange, range);
    graph.setGainRange ((float) range);
    graph.showGridLines = (bool) getPropertyWithDefault (object, ShowLines);

    overlay->allowFilterResizing = resizing;
    overlay->resetOnDoubleClick = doubleClickReset;
    overlay->allowContextMenu = contextMenu;
    overlay->setSpectrumAnalyserMode (spectrumMode);
}

juce::var FilterDragOverlay::Panel::getDefaultValue (int index) const
{
    switch (index)
    {
        case AllowFilterResizing:           return true;
        case AllowDynamicSpectrumAnalyser:  return 0;
        case UseUndoManager:                return false;
        case ResetOnDoubleClick:            return false;
        case AllowContextMenu:              return true;
        case ShowLines:                     return true;
        case GainRange:                     return 24.0;
        case PathType:                      return "StrokeFullWidth";
        case PathMargin:                    return 3.0;
        default:                            return PanelWithProcessorConnection::getDefaultValue (index);
    }
}

juce::Identifier FilterDragOverlay::Panel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case AllowFilterResizing:           return OverlayPanelIds::AllowFilterResizing;
        case AllowDynamicSpectrumAnalyser:  return OverlayPanelIds::AllowDynamicSpectrumAnalyser;
        case UseUndoManager:                return OverlayPanelIds::UseUndoManager;
        case ResetOnDoubleClick:            return OverlayPanelIds::ResetOnDoubleClick;
        case AllowContextMenu:              return OverlayPanelIds::AllowContextMenu;
        case ShowLines:                     return OverlayPanelIds::ShowLines;
        case GainRange:                     return OverlayPanelIds::GainRange;
        case PathType:                      return OverlayPanelIds::PathType;
        case PathMargin:                    return OverlayPanelIds::PathMargin;
        default:                            return PanelWithProcessorConnection::getDefaultPropertyId (index);
    }
}

} // namespace orvo
