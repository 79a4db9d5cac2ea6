#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace raw
{

/** How the front API describes one interface component to project code: its name, its
    bounds and the descriptions of its children. A copy is a deep one: each child is copied
    in turn, so changing a copy's children never reaches the original.
*/
struct ComponentDescription
{
    juce::String name;
    juce::Rectangle<int> bounds;
    std::vector<ComponentDescription> children;
};

} // namespace raw
