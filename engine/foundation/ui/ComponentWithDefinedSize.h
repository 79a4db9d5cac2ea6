#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** A display component that knows the size it wants: editors that create one take it as
    their initial size.
*/
class ComponentWithDefinedSize
{
public:
    virtual ~ComponentWithDefinedSize() = default;

    /** The preferred size, as a rectangle at (0, 0). */
    virtual juce::Rectangle<int> getFixedBounds() const = 0;
};

} // namespace orvo
