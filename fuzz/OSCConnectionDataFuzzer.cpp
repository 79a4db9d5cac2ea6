// Feeds arbitrary bytes as the JSON text a script gives to open the OSC link: whatever parses
// must make a record whose derived fields hold, that equals itself and a second reading.
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/modules/routing/OSCConnectionData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Read as the script engine reads it: JUCE's own parser overflows on 19-digit numbers.
    const auto json = orvo::JsonReader::parse (orvo::JsonReader::textFromBytes (data, size));

    const lattix::OSCConnectionData a (json), b (json);

    if (a.receiveOnly != (a.targetPort == -1))
        std::abort();

    if (a.domain.isNotEmpty() && ! a.domain.startsWithChar ('/'))
        std::abort();

    if (! (a == b) || ! (a == a))
        std::abort();

    for (const auto& e : a.parameterRanges)
        (void) e.range.convertFrom0to1 (e.range.convertTo0to1 (0.5, true));

    return 0;
}
