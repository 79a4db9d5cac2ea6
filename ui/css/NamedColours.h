#pragma once

#include <juce_core/juce_core.h>

namespace orvo::simple_css
{

/** One entry of the CSS named colour table. */
struct NamedColour
{
    const char* name;
    juce::uint32 argb;
};

/** The 148 named colours of CSS Color Level 4 and "transparent", in alphabetical order. */
const NamedColour* getNamedColours (int& numColours) noexcept;

} // namespace orvo::simple_css
