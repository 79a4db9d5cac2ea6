/*
 * Reads a table of lookup values at a normalised position with linear interpolation, and can
 * report that position to the displays.
 */
#include "engine/foundation/complex_data/SampleLookupTable.h"

namespace orvo
{

SampleLookupTable::SampleLookupTable()
{
    fillLookUpTable();
}

float SampleLookupTable::getInterpolatedValue (double x, bool sendDisplayIndex)
{
    if (sendDisplayIndex)
        setDisplayedValue ((float) x);

    const ReadScope read (*this);
    const auto* lookupValues = read.get();
    const auto position = x * (double) tableSize * xScale;
    constexpr auto lastIndex = tableSize - 1;

    if (position >= (double) lastIndex)
        return lookupValues[lastIndex];

    // Positions below 0 (and NaN) would read before the buffer.
    if (! (position > 0.0))
        return lookupValues[0];

    // Position now lies between 0 and 511, so index + 1 stays in the table. With xScale 1, x = 0.3
    // gives 153.6: index 153, alpha 0.6.
    const auto index = (int) position;
    const auto alpha = (float) (position - (double) index);

    return lookupValues[index] * (1.0f - alpha) + lookupValues[index + 1] * alpha;
}

} // namespace orvo
