/*
 * Builds the graph components that draw a module's display buffer. Each panel's
 * createContentComponent() looks the buffer up through findDisplayBuffer(), hands it to a new
 * graph and returns the graph, or null when there is no buffer. The flexible panel also carries
 * two drag settings: restoring sets them in the panel and its graph, a new graph starts with the
 * panel's copy, and storing reads them from the graph.
 */
#include "ui/floating_tiles/panels/EnvelopeGraphPanels.h"

#include "ui/data_editors/AhdsrGraph.h"

namespace orvo
{

namespace
{
    const juce::Identifier useOneDimensionDragId ("UseOneDimensionDrag");
    const juce::Identifier curvePointToleranceId ("CurvePointTolerance");

    using DataType = kurn::ExternalData::DataType;

    /** The module's display buffer of the index, or none. */
    SimpleRingBuffer* findDisplayBuffer (Processor* p, int index)
    {
        // The cast gives null both for no module and for a module without external data. With two
        // buffers the indexes 0 and 1 pass, while -1 and 2 give null.
        auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (p);

        if (holder == nullptr || ! juce::isPositiveAndBelow (index, holder->getNumDataObjects (DataType::DisplayBuffer)))
            return nullptr;

        return holder->getDisplayBuffer (index);
    }
}

//==============================================================================
AhdsrEnvelope::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
}

void AhdsrEnvelope::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<AhdsrEnvelope> (moduleList);
}

juce::Component* AhdsrEnvelope::Panel::createContentComponent (int)
{
    // The index is ignored: the panel shows buffer 0, and the cast turns away a connected module
    // of another type.
    auto* buffer = findDisplayBuffer (dynamic_cast<AhdsrEnvelope*> (getConnectedProcessor()), 0);

    if (buffer == nullptr)
        return nullptr;

    auto graph = std::make_unique<AhdsrGraph>();
    graph->setComplexDataUIBase (buffer);
    // The raw pointer passes ownership to the caller.
    return graph.release();
}

//==============================================================================
FlexAhdsrEnvelope::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
}

void FlexAhdsrEnvelope::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<ProcessorWithExternalData> (moduleList);
}

void FlexAhdsrEnvelope::Panel::fillIndexList (juce::StringArray& indexList)
{
    // Labels count from 1 and buffers from 0, so "DisplayBuffer #1" is buffer 0.
    if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (getConnectedProcessor()))
        for (int i = 0; i < holder->getNumDataObjects (DataType::DisplayBuffer); ++i)
            indexList.add ("DisplayBuffer #" + juce::String (i + 1));
}

juce::Component* FlexAhdsrEnvelope::Panel::createContentComponent (int index)
{
    // Without a chosen index the module's first display shows.
    auto* buffer = findDisplayBuffer (getConnectedProcessor(), juce::jmax (0, index));

    if (buffer == nullptr)
        return nullptr;

    auto graph = std::make_unique<flex_ahdsr_base::FlexAhdsrGraph>();
    graph->useOneDimensionDrag = useOneDimensionDrag;
    graph->curvePointTolerance = curvePointTolerance;
    graph->setComplexDataUIBase (buffer);
    return graph.release();
}

flex_ahdsr_base::FlexAhdsrGraph* FlexAhdsrEnvelope::Panel::getGraph() const
{
    return dynamic_cast<flex_ahdsr_base::FlexAhdsrGraph*> (getContent());
}

juce::var FlexAhdsrEnvelope::Panel::storeToObject() const
{
    auto object = PanelWithProcessorConnection::storeToObject();

    // Without a graph the defaults stand in.
    auto* graph = getGraph();
    // The graph is read rather than the panel's members, so values changed on the graph itself are
    // stored.
    storeProperty (object, CurvePointTolerance, graph != nullptr ? juce::var (graph->curvePointTolerance) : juce::var(), {});
    storeProperty (object, UseOneDimensionDrag, graph != nullptr ? juce::var (graph->useOneDimensionDrag) : juce::var(), {});
    return object;
}

void FlexAhdsrEnvelope::Panel::restoreFromObject (const juce::var& object)
{
    PanelWithProcessorConnection::restoreFromObject (object);

    if (auto* graph = getGraph())
    {
        curvePointTolerance = toFloat (getPropertyWithDefault (object, CurvePointTolerance));
        useOneDimensionDrag = (bool) getPropertyWithDefault (object, UseOneDimensionDrag);
        // The graph already exists and was built with the earlier member values, so it needs the
        // new ones too.
        graph->curvePointTolerance = curvePointTolerance;
        graph->useOneDimensionDrag = useOneDimensionDrag;
    }
}

juce::var FlexAhdsrEnvelope::Panel::getDefaultValue (int index) const
{
    // This panel's two properties are handled first. Lower indexes belong to the base class, and
    // one past the end gives an empty var.
    switch (index)
    {
        case UseOneDimensionDrag:  return true;
        case CurvePointTolerance:  return 20;
        default:                   break;
    }

    if (index < numConnectionProperties)
        return PanelWithProcessorConnection::getDefaultValue (index);

    return {};
}

juce::Identifier FlexAhdsrEnvelope::Panel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case UseOneDimensionDrag:  return useOneDimensionDragId;
        case CurvePointTolerance:  return curvePointToleranceId;
        default:                   return PanelWithProcessorConnection::getDefaultPropertyId (index);
    }
}

} // namespace orvo
