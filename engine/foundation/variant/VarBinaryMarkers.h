#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The type markers of JUCE's binary var form (juce::var::writeToStream). The guarded tree
    reader and the JSON-converter objects' stream form both read them, and must agree with
    JUCE byte for byte.
*/
namespace VarBinaryMarkers
{
    enum Marker : juce::uint8
    {
        intMarker = 1,
        boolTrueMarker = 2,
        boolFalseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8
    };
}

} // namespace orvo
