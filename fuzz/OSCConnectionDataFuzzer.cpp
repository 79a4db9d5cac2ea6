// Feeds arbitrary bytes as the JSON text a script gives to open the OSC link: whatever parses
// must make a record whose derived fields hold, that equals itself and a second reading.
#include "engine/modules/routing/OSCConnectionData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto json = juce::JSON::parse (text);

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
