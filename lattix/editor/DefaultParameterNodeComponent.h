#pragma once

#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/ParameterSlider.h"

namespace lattix
{

/** A node component whose body shows one knob per parameter of its node, in a grid of 100 x
    76 pixel cells below the header.
*/
class DefaultParameterNodeComponent  : public NodeComponent
{
public:
    static constexpr int cellWidth = 100;
    static constexpr int cellHeight = 76;

    explicit DefaultParameterNodeComponent (NodeBase* n);

    /** Columns of the knob grid for a parameter count (as the canvas sizes the node). */
    static int getNumColumns (int numParameters) noexcept;

    /** The node's size for its parameter count: 276 x 44 without parameters, 320 x 186 for
        six, 420 x 186 for seven, else a grid of the columns above plus a margin.
    */
    static juce::Rectangle<int> getDefaultBounds (int numParameters, juce::Point<int> topLeft) noexcept;

    int getNumSliders() const noexcept                  { return sliders.size(); }
    ParameterSlider* getSlider (int index) const        { return sliders[index]; }

    void resized() override;

private:
    juce::OwnedArray<ParameterSlider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultParameterNodeComponent)
};

} // namespace lattix
