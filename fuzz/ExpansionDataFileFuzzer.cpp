// Feeds arbitrary bytes to the reader of an installed expansion's data files, as
// Expansion.loadDataFile() reads them. It either gives a value no deeper than the JSON
// reader's limit or refuses the bytes with its script error text; nothing else may escape.
#include "scripting/objects/ScriptExpansionReference.h"
#include "engine/foundation/helpers/JsonReader.h"

#include <cstddef>
#include <cstdint>

namespace
{
    int getDepth (const juce::var& value)
    {
        int deepest = 0;

        if (const auto* elements = value.getArray())
        {
            for (const auto& element : *elements)
                deepest = juce::jmax (deepest, getDepth (element));
        }
        else if (auto* object = value.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
                deepest = juce::jmax (deepest, getDepth (property.value));
        }
        else
        {
            return 0;
        }

        return deepest + 1;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    try
    {
        const auto value = orvo::ScriptExpansionReference::parseDataFile (data, size);

        if (getDepth (value) > orvo::JsonReader::maxDepth)
            __builtin_trap();
    }
    catch (const juce::String& message)
    {
        if (! message.startsWith (orvo::ScriptExpansionReference::jsonErrorText))
            __builtin_trap();
    }

    return 0;
}
