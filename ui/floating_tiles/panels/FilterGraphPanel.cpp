/*
 * Draws filter responses in a FilterGraph and keeps them current by one of two routes. An
 * equaliser pushes its changes: BandListener hears them and updateBands() copies or rebuilds the
 * curves. A filter effect is polled instead: timerCallback() compares its coefficients with the
 * last ones copied and hands over only a difference. createContentComponent() chooses the route
 * from the class of the connected module, after ending the one used before. The four display
 * settings live in the graph, not in the panel, so storing and restoring them needs a graph.
 */
#include "ui/floating_tiles/panels/FilterGraphPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/FilterEffect.h"
#include "engine/processors/base/ExternalDataHolder.h"

#include <cstring>

namespace orvo
{

namespace FilterGraphPanelIds
{
    static const juce::Identifier ShowLines ("ShowLines");
    static const juce::Identifier GainRange ("GainRange");
    static const juce::Identifier PathMargin ("PathMargin");
    static const juce::Identifier PathType ("PathType");
}

/** Hears the band-list and band-curve changes (other-change kind 4) of the equaliser. */
class FilterGraph::Panel::BandListener  : public Processor::OtherListener
{
public:
    BandListener (Processor* p, FilterGraph::Panel& ownerPanel)
        : Processor::OtherListener (p, 4), owner (ownerPanel) {}

    void otherChange (Processor*) override          { owner.updateBands(); }

private:
    FilterGraph::Panel& owner;
};

//==============================================================================
FilterGraph::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff333333));
    setDefaultPanelColour (textColour, juce::Colours::white);
    setDefaultPanelColour (itemColour1, juce::Colours::white);
    setDefaultPanelColour (itemColour2, juce::Colours::white.withAlpha (0.5f));
    setDefaultPanelColour (itemColour3, juce::Colours::white.withAlpha (0.2f));
}

FilterGraph::Panel::~Panel()
{
    // Both the timer and the listener call back into this panel, so they are ended before its
    // members are destroyed.
    stopTimer();
    bandListener.reset();
}

//==============================================================================
juce::var FilterGraph::Panel::storeToObject() const
{
    auto object = PanelWithProcessorConnection::storeToObject();

    // Without a graph there is nothing to read the settings from, and only the base properties are
    // stored.
    if (auto* graph = getGraph())
    {
        storeProperty (object, GainRange, (double) graph->getGainRange() + 6.0, getDefaultValue (GainRange));
        storeProperty (object, ShowLines, graph->showGridLines, getDefaultValue (ShowLines));
        storeProperty (object, PathMargin, (double) graph->margin, getDefaultValue (PathMargin));
        storeProperty (object, PathType, getPathType (*graph), getDefaultValue (PathType));
    }

    return object;
}

void FilterGraph::Panel::restoreFromObject (const juce::var& object)
{
    PanelWithProcessorConnection::restoreFromObject (object);

    // Looked up only after the base restore, so that a graph created by that restore is the one
    // that gets the settings.
    auto* graph = getGraph();

    if (graph == nullptr)
        return;

    const auto showLines = (bool) getPropertyWithDefault (object, ShowLines);
    const auto gainRange = (double) getPropertyWithDefault (object, GainRange);
    const auto pathMargin = (double) getPropertyWithDefault (object, PathMargin);
    const auto pathType = getPropertyWithDefault (object, PathType).toString();

    graph->setGainRange ((float) gainRange);
    graph->showGridLines = showLines;
    graph->margin = (float) pathMargin;
    graph->updateFilterPath();
    graph->repaint();

    applyPathType (*graph, pathType);
    graph->updateFilterPath();
    graph->repaint();
}

juce::var FilterGraph::Panel::getDefaultValue (int index) const
{
    // Indices below ShowLines belong to the base class, whose numbering this enum continues, so
    // the default branch must pass them on.
    switch (index)
    {
        case ShowLines:   return false;
        case GainRange:   return 24.0;
        case PathMargin:  return 3.0;
        case PathType:    return "StrokeFullWidth";
        default:          return PanelWithProcessorConnection::getDefaultValue (index);
    }
}

juce::Identifier FilterGraph::Panel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case ShowLines:   return FilterGraphPanelIds::ShowLines;
        case GainRange:   return FilterGraphPanelIds::GainRange;
        case PathMargin:  return FilterGraphPanelIds::PathMargin;
        case PathType:    return FilterGraphPanelIds::PathType;
        default:          return PanelWithProcessorConnection::getDefaultPropertyId (index);
    }
}

void FilterGraph::Panel::applyPathType (FilterGraph& graph, const juce::String& pathType)
{
    // The two words are tested separately and with case: "StrokeFullWidth" gives line with
    // fillToBottom true, "FillMinimal" gives filledArea with fillToBottom false. Text with neither
    // word, such as an empty one, gives a filled area with fillToBottom true.
    graph.drawType = pathType.contains ("Stroke") ? FilterGraph::line : FilterGraph::filledArea;
    graph.fillToBottom = ! pathType.contains ("Minimal");
}

juce::String FilterGraph::Panel::getPathType (const FilterGraph& graph)
{
    // Must use the words that applyPathType() searches for, or a stored layout would come back
    // with another look.
    return juce::String (graph.drawType == FilterGraph::line ? "Stroke" : "Fill")
         + (graph.fillToBottom ? "FullWidth" : "Minimal");
}

//==============================================================================
void FilterGraph::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<CurveEq> (moduleList);
    listModulesOfType<FilterEffect> (moduleList);
}

FilterGraph* FilterGraph::Panel::getGraph() const
{
    // Null when there is no content or when it is some other component, so callers have to check.
    return dynamic_cast<FilterGraph*> (getContent());
}

juce::Component* FilterGraph::Panel::createContentComponent (int index)
{
    auto* p = getConnectedProcessor();

    if (p == nullptr)
        return nullptr;

    // The previous connection's listener and timer end here, before the new module decides which
    // of them it needs.
    bandListener.reset();
    stopTimer();
    // Forces the first poll to fill the new graph, even if the coefficients equal those last
    // copied into the old one.
    lastCoefficientsValid = false;

    auto* graph = new FilterGraph (1);
    graph->showGridLines = false;

    graph->setColour (FilterGraph::bgColour, getPanelColour (bgColour));
    graph->setColour (FilterGraph::lineColour, getPanelColour (itemColour1));
    graph->setColour (FilterGraph::fillColour, getPanelColour (itemColour2));
    graph->setColour (FilterGraph::gridColour, getPanelColour (itemColour3));
    graph->setColour (FilterGraph::textColour, getPanelColour (textColour));
    // An opaque component promises JUCE that it covers its whole area, so a translucent background
    // colour must leave this off for the parent to be drawn behind it.
    graph->setOpaque (getPanelColour (bgColour).isOpaque());

    auto* rawGraph = graph;

    // The order matters: a module that is also an ExternalDataHolder still takes the polled or
    // equaliser branch if it matches one of those first.
    if (dynamic_cast<FilterEffect*> (p) != nullptr)
    {
        rawGraph->addFilter (0);
        startTimer (filterEffectPollInterval);
    }
    else if (dynamic_cast<CurveEq*> (p) != nullptr)
    {
        stopTimer();
        // The graph is passed in because it has not been returned yet, so getGraph() could not
        // find it as the panel's content.
        rebuildBands (*rawGraph);
    }
    else if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (p))
    {
        // The index selects the filter data slot in this branch only; a negative index, such as -1
        // for no choice, becomes slot 0.
        if (auto* data = holder->getFilterData (juce::jmax (0, index)))
            rawGraph->setComplexDataUIBase (data);
    }

    bandListener = std::make_unique<BandListener> (p, *this);
    return rawGraph;
}

//==============================================================================
void FilterGraph::Panel::rebuildBands (FilterGraph& graphToFill)
{
    auto* graph = &graphToFill;
    auto* eq = dynamic_cast<CurveEq*> (getConnectedProcessor());

    if (eq == nullptr)
        return;

    // Emptied first so that the band added in pass i of the loop below has index i in the graph,
    // matching the equaliser's numbering.
    graph->clearBands();

    {
        // Held over the whole loop, so that the count and the band pointers stay consistent with
        // each other.
        SpinReadWriteLock::ScopedReadLock sl (eq->getBandLock());

        for (int i = 0; i < eq->getNumFilterBands(); ++i)
        {
            auto* band = eq->getFilterBand (i);
            graph->addEqBand (2);
            graph->setCoefficients (i, eq->getSampleRate(), band->getCoefficients());
            graph->getBand (i)->enabled = band->enabled.load();
        }
    }

    graph->repaint();
}

void FilterGraph::Panel::updateBands()
{
    auto* graph = getGraph();
    auto* eq = dynamic_cast<CurveEq*> (getConnectedProcessor());

    if (graph == nullptr || eq == nullptr)
        return;

    {
        SpinReadWriteLock::ScopedReadLock sl (eq->getBandLock());

        // Compared under the lock: scripts and preset loads change the list on other threads.
        const auto numBands = eq->getNumFilterBands();

        // With equal counts the bands are overwritten in place by index, which also covers a
        // reordered list. A change from 3 bands to 4 falls through to the rebuild.
        if (graph->getNumBands() == numBands)
        {
            for (int i = 0; i < numBands; ++i)
            {
                auto* band = eq->getFilterBand (i);
                graph->getBand (i)->enabled = band->enabled.load();
                graph->setCoefficients (i, eq->getSampleRate(), band->getCoefficients());
            }

            graph->repaint();
            return;
        }
    }

    // Reached only after the read lock's scope has closed, since rebuildBands() takes the same
    // lock itself. It reads the count again, so a list that changed in between is still copied as
    // it then stands.
    rebuildBands (*graph);
}

void FilterGraph::Panel::timerCallback()
{
    auto* graph = getGraph();
    auto* p = getConnectedProcessor();
    auto* fx = dynamic_cast<FilterEffect*> (p);

    if (graph == nullptr || fx == nullptr)
        return;

    // Set before the coefficient check, because bypassing can change while the curve stays the
    // same.
    graph->setBypassed (p->isBypassed());

    auto* data = fx->getFilterDataObject();

    if (data == nullptr)
        return;

    const auto current = data->getCoefficients (0);

    // Compares the raw bytes of the whole coefficient array, so an unchanged filter costs no new
    // curve on a tick. The flag is tested first, as lastCoefficients holds nothing usable until
    // one poll has completed.
    if (lastCoefficientsValid && std::memcmp (lastCoefficients.coefficients, current.coefficients.coefficients,
                                              sizeof (lastCoefficients.coefficients)) == 0)
        return;

    lastCoefficients = current.coefficients;
    lastCoefficientsValid = true;
    graph->setCoefficients (0, p->getSampleRate(), current);
}

} // namespace orvo
