/*
 * Chooses the value text that the module's tables show. Converters handed to addValueConverter()
 * go into a list, or replace the default when the module itself supplies one, and each change ends
 * in updateTextConverters(), which gives all tables the same converter. Records of deleted modules
 * stay listed until another module registers or removeDeadValueConverters() runs.
 */
#include "engine/processors/base/LookupTableProcessor.h"

namespace orvo
{

LookupTableProcessor::ProcessorValueConverter::ProcessorValueConverter (const ValueConverter& c, Processor* p)
    : converter (c),
      processor (p)
{
}

LookupTableProcessor::ProcessorValueConverter::ProcessorValueConverter (Processor* p)
    : ProcessorValueConverter (Table::getDefaultValueText, p)
{
}

bool LookupTableProcessor::ProcessorValueConverter::operator== (const ProcessorValueConverter& other) const noexcept
{
    return processor.get() == other.processor.get();
}

juce::String LookupTableProcessor::ProcessorValueConverter::operator() (float value) const
{
    // Calling an empty std::function would throw, so a record without a converter gets the default
    // text too.
    if (isValid() && converter)
        return converter (value);

    return Table::getDefaultValueText (value);
}

//==============================================================================
LookupTableProcessor::LookupTableProcessor (MainController* controller, int numTables)
    : ProcessorWithSingleStaticExternalData (controller, DataType::Table, numTables)
{
    updateTextConverters();
}

LookupTableProcessor::~LookupTableProcessor()
{
    masterReference.clear();
}

void LookupTableProcessor::addValueConverter (const ValueConverter& converter, Processor* p)
{
    if (p != nullptr && p == dynamic_cast<Processor*> (this))
    {
        defaultValueConverter = converter;
    }
    else
    {
        // Dropping the module's earlier record keeps a second registration from raising the count
        // to 2, which would bring back the default text. Counting down keeps the remaining indices
        // right after a removal.
        for (int i = valueConverters.size(); --i >= 0;)
            if (auto* c = valueConverters.getUnchecked (i); ! c->isValid() || c->processor.get() == p)
                valueConverters.remove (i);

        valueConverters.add (new ProcessorValueConverter (converter, p));
    }

    updateTextConverters();
}

void LookupTableProcessor::removeDeadValueConverters()
{
    for (int i = valueConverters.size(); --i >= 0;)
        if (! valueConverters.getUnchecked (i)->isValid())
            valueConverters.remove (i);
    updateTextConverters();
}

void LookupTableProcessor::updateTextConverters()
{
    ValueConverter converterInForce = defaultValueConverter;

    if (valueConverters.size() == 1)
    {
        // The lambda holds a copy because the list may delete its record while a table still has
        // the function; the copied weak reference still notices when the module goes.
        const auto record = *valueConverters.getFirst();
        converterInForce = [record] (float v) { return record (v); };
    }

    for (int i = 0; i < getNumDataObjects (DataType::Table); ++i)
        if (auto* t = getTable (i))
            t->setYTextConverter (converterInForce);
}

} // namespace orvo
