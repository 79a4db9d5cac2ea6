// Feeds arbitrary bytes to the reader of an installed expansion's data files, as
// Expansion.loadDataFile() reads them. It either gives a value no deeper than the JSON
// reader's limit or refuses the bytes with its script error text; nothing else may escape.
#include "scripting/objects/ScriptExpansionReference.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/ValueDepth.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        const auto value = orvo::ScriptExpansionReference::parseDataFile (data, size);

        if (orvo::fuzzing::getNestingDepth (value) > orvo::JsonReader::maxDepth)
            __builtin_trap();
    }
    catch (const juce::String& message)
    {
        if (! message.startsWith (orvo::ScriptExpansionReference::jsonErrorText))
            __builtin_trap();
    }

    return 0;
}
