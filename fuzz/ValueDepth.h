#pragma once

#include <juce_core/juce_core.h>

namespace orvo::fuzzing
{

/** How many arrays and objects a parsed value nests (0 for a plain value): what the JSON
    fuzz targets check a reader's result against.
*/
inline int getNestingDepth (const juce::var& value)
{
    int deepest = 0;

    if (const auto* elements = value.getArray())
    {
        for (const auto& element : *elements)
            deepest = juce::jmax (deepest, getNestingDepth (element));
    }
    else if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, getNestingDepth (property.value));
    }
    else
    {
        return 0;
    }

    return deepest + 1;
}

} // namespace orvo::fuzzing
