#pragma once

#include "engine/foundation/complex_data/Table.h"

#include <array>

namespace orvo
{

/** The table with 512 lookup values stored in the object, read by modulators and effects with
    a normalised position.
*/
class SampleLookupTable  : public Table
{
public:
    static constexpr int tableSize = 512;

    /** Computes the lookup values of the default ramp. */
    SampleLookupTable();

    int getTableSize() const override               { return tableSize; }
    float* getWritePointer() override               { return buffers[(size_t) getCurrentBufferIndex()].data(); }
    const float* getReadPointer() const override    { return buffers[(size_t) getCurrentBufferIndex()].data(); }

    /** The value at a normalised position, interpolated between neighbouring lookup values;
        optionally reports the position as the display position. Audio thread: no lock, no
        allocation.
    */
    float getInterpolatedValue (double x, bool sendDisplayIndex);

    void addTableListener (Table::Listener* l)      { getUpdater().addEventListener (l); }
    void removeTableListener (Table::Listener* l)   { getUpdater().removeEventListener (l); }

protected:
    float* getLookupBuffer (int index) override     { return buffers[(size_t) index].data(); }

private:
    std::array<std::array<float, tableSize>, 2> buffers {};
    double xScale = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLookupTable)
};

} // namespace orvo
