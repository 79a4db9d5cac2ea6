#pragma once

#include "engine/foundation/complex_data/Table.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorWithExternalData.h"

namespace orvo
{

/** A module whose data objects are lookup tables, with the value texts its tables show.

    A table shows the value text of the one module it modulates: each module that it serves
    hands in its converter, and while exactly one such converter is registered every table
    uses it; with none or several the tables fall back to the default text.
*/
class LookupTableProcessor  : public ProcessorWithSingleStaticExternalData
{
public:
    using ValueConverter = std::function<juce::String (float)>;

    /** A value converter with the module that supplied it; it answers the table's default
        text once that module is gone.
    */
    struct ProcessorValueConverter
    {
        ProcessorValueConverter (const ValueConverter& c, Processor* p);
        explicit ProcessorValueConverter (Processor* p);

        /** Two records are equal when they come from the same module. */
        bool operator== (const ProcessorValueConverter& other) const noexcept;

        bool isValid() const noexcept    { return processor.get() != nullptr; }

        juce::String operator() (float value) const;

        ValueConverter converter;
        juce::WeakReference<Processor> processor;
    };

    LookupTableProcessor (MainController* controller, int numTables);
    ~LookupTableProcessor() override;

    /** Registers the converter of the module (a converter of this module itself replaces
        the default one) and refreshes the tables' texts.
    */
    void addValueConverter (const ValueConverter& converter, Processor* p);

    /** Forgets the converters of deleted modules and refreshes the tables' texts. */
    void removeDeadValueConverters();

    Table* getTableUnchecked (int index) const noexcept    { return ProcessorWithSingleStaticExternalData::getTableUnchecked (index); }

private:
    void updateTextConverters();

    ValueConverter defaultValueConverter { Table::getDefaultValueText };
    juce::OwnedArray<ProcessorValueConverter> valueConverters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LookupTableProcessor)
};

} // namespace orvo
