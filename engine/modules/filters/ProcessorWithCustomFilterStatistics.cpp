/*
 * Turns a description object, a set of named properties, into the filter statistics an effect
 * hands to its displays. The effect starts with the default description, and
 * createFilterStatistics() passes the current one to a new CustomFilterStats. That object parses
 * the type list, parameter order and drag actions once, in applyDescription(), but reads band
 * count, data slot, first offset and FFT index from the description at every query. Curves and FFT
 * buffers are fetched through the weakly held processor, so queries made after it is gone give
 * empty results.
 */
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"

namespace orvo
{

namespace
{
    // PolyFilterEffect sets "ParameterOrder" by its literal text, so these spellings must stay in
    // step with the effects that write them.
    const juce::Identifier numFilterBandsKey ("NumFilterBands");
    const juce::Identifier filterDataSlotKey ("FilterDataSlot");
    const juce::Identifier firstBandOffsetKey ("FirstBandOffset");
    const juce::Identifier typeListKey ("TypeList");
    const juce::Identifier parameterOrderKey ("ParameterOrder");
    const juce::Identifier fftDisplayBufferIndexKey ("FFTDisplayBufferIndex");
    const juce::Identifier dragActionsKey ("DragActions");

    // Indexed by BandParameter, so the order must match that enum; the two tables below are
    // indexed by DragAction in the same way.
    const char* const bandParameterNames[] = { "Gain", "Freq", "Q", "Enabled", "Type" };
    const char* const dragActionNames[] = { "DragX", "DragY", "ShiftDrag", "DoubleClick", "RightClick" };
    const char* const defaultDragParameters[] = { "Freq", "Gain", "Q", "Enabled", "" };

    juce::var toArray (std::initializer_list<const char*> names)
    {
        juce::Array<juce::var> a;

        for (auto* n : names)
            a.add (juce::String (n));

        return a;
    }
}

//==============================================================================
juce::var ProcessorWithCustomFilterStatistics::createDefaultDescription()
{
    // A new object for each call: a var shares its DynamicObject by reference, so a common one
    // would let one effect's changes reach another.
    auto* obj = new juce::DynamicObject();
    obj->setProperty (numFilterBandsKey, 1);
    obj->setProperty (filterDataSlotKey, 0);
    obj->setProperty (firstBandOffsetKey, 0);
    obj->setProperty (typeListKey, toArray ({ "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" }));
    obj->setProperty (parameterOrderKey, toArray ({ "Gain", "Freq", "Q", "Enabled", "Type" }));
    obj->setProperty (fftDisplayBufferIndexKey, -1);

    auto* drag = new juce::DynamicObject();

    for (int i = 0; i < ProcessorFilterStatistics::numDragActions; ++i)
        drag->setProperty (juce::Identifier (dragActionNames[i]), juce::String (defaultDragParameters[i]));

    obj->setProperty (dragActionsKey, juce::var (drag));
    return juce::var (obj);
}

// The match is exact and case-sensitive: "Freq" gives 1, while "Frequency" gives None.
int ProcessorWithCustomFilterStatistics::getBandParameterForName (const juce::String& name)
{
    for (int i = 0; i < ProcessorFilterStatistics::numBandParameters; ++i)
        if (name == bandParameterNames[i])
            return i;

    return ProcessorFilterStatistics::None;
}

ProcessorWithCustomFilterStatistics::ProcessorWithCustomFilterStatistics()
    : filterDescription (createDefaultDescription())
{
}

ProcessorWithCustomFilterStatistics::~ProcessorWithCustomFilterStatistics() = default;

ProcessorFilterStatistics::Ptr ProcessorWithCustomFilterStatistics::createFilterStatistics()
{
    // The new object replaces the member's reference; a display that still holds the former one
    // keeps it alive.
    filterStatistics = new CustomFilterStats (dynamic_cast<Processor*> (this), filterDescription);
    // Relaxed order publishes the flag alone, so a thread that sees it set can't rely on also
    // seeing the pointer stored above.
    statisticsMade.store (true, std::memory_order_relaxed);
    return filterStatistics;
}

//==============================================================================
ProcessorWithCustomFilterStatistics::CustomFilterStats::CustomFilterStats (Processor* p, const juce::var& d)
    : ProcessorFilterStatistics (p)
{
    applyDescription (d);
}

void ProcessorWithCustomFilterStatistics::CustomFilterStats::applyDescription (const juce::var& newDescription)
{
    description = newDescription;

    typeList.clear();

    if (auto* types = description[typeListKey].getArray())
        for (const auto& t : *types)
            typeList.add (t.toString());

    parameterOrder.clear();

    // An unknown name is stored as None instead of being skipped, so the names after it keep their
    // attribute positions.
    if (auto* order = description[parameterOrderKey].getArray())
        for (const auto& name : *order)
            parameterOrder.add (getBandParameterForName (name.toString()));

    const auto drag = description[dragActionsKey];

    // Without a drag object the former map stays in force, whereas the two lists above are emptied
    // when their property is missing.
    if (drag.getDynamicObject() != nullptr)
    {
        dragMap.clear();

        for (int i = 0; i < numDragActions; ++i)
        {
            // A gesture the description leaves out falls back to its default parameter.
            const auto name = drag.getProperty (juce::Identifier (dragActionNames[i]), juce::String (defaultDragParameters[i]));
            dragMap.add ({ i, getBandParameterForName (name.toString()) });
        }
    }
}

kurn::ExternalDataHolder* ProcessorWithCustomFilterStatistics::CustomFilterStats::getHolder() const
{
    return dynamic_cast<kurn::ExternalDataHolder*> (processor.get());
}

int ProcessorWithCustomFilterStatistics::CustomFilterStats::getNumFilterBands() const
{
    return (int) description.getProperty (numFilterBandsKey, 1);
}

FilterDataObject::DisplayCoefficients ProcessorWithCustomFilterStatistics::CustomFilterStats::getCoefficients (int bandIndex) const
{
    const auto slot = (int) description.getProperty (filterDataSlotKey, 0);

    // Both indices are checked against the data that exists now, not against the described band
    // count.
    if (auto* holder = getHolder())
        if (juce::isPositiveAndBelow (slot, holder->getNumDataObjects (kurn::ExternalData::DataType::FilterCoefficients)))
            if (auto* data = holder->getFilterData (slot))
                if (juce::isPositiveAndBelow (bandIndex, data->getNumFilters()))
                    return data->getCoefficients (bandIndex);

    return {};
}

SimpleRingBuffer::Ptr ProcessorWithCustomFilterStatistics::CustomFilterStats::getFFTBuffer() const
{
    // The default of -1 fails the range check below, so no buffer is offered until a description
    // names one.
    const auto index = (int) description.getProperty (fftDisplayBufferIndexKey, -1);

    if (auto* holder = getHolder())
        if (juce::isPositiveAndBelow (index, holder->getNumDataObjects (kurn::ExternalData::DataType::DisplayBuffer)))
            if (auto* rb = holder->getDisplayBuffer (index))
                if (auto properties = rb->getPropertyObject())
                    if (properties->getClassIndex() == spectrumPropertyClassIndex)
                        return rb;

    return nullptr;
}

int ProcessorWithCustomFilterStatistics::CustomFilterStats::getParameterIndex (int bandIndex, int bandParameter) const
{
    const auto position = parameterOrder.indexOf (bandParameter);

    if (position < 0)
        return -1;

    const auto offset = (int) description.getProperty (firstBandOffsetKey, 0);
    // Bands lie one after another, each as long as the parameter order. With the default five
    // names and offset 0, Q of band 2 is 0 + 2 * 5 + 2 = 12. The band index isn't checked here.
    return offset + bandIndex * parameterOrder.size() + position;
}

int ProcessorWithCustomFilterStatistics::CustomFilterStats::getDragParameter (int dragAction) const
{
    for (const auto& entry : dragMap)
        if (entry.first == dragAction)
            return entry.second;

    return None;
}

} // namespace orvo
