#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvo::ImageEffects
{

/** One entry of the scratch stack that post-processing steps share between repaints. */
struct StackData
{
    juce::Image image;
};

using DataStack = std::vector<StackData>;

/** What a post-processing step works on: the image of its layer, the layer's scratch stack
    and the physical scale the image was drawn at.
*/
struct ImageTarget
{
    ImageTarget (DataStack& stackToUse, juce::Image& imageToUse, float scaleToUse) noexcept
        : stack (stackToUse), image (imageToUse), scaleFactor (scaleToUse) {}

    DataStack& stack;
    juce::Image& image;
    float scaleFactor = 1.0f;
};

//==============================================================================
/** The blend modes of the graphics effects. The blending layers of scripted panels blend
    through this interface; the effects library installs its implementation with
    setBlendModes(). Until one is installed, every mode composites like "Normal".
*/
class BlendModes
{
public:
    virtual ~BlendModes() = default;

    /** Blends the source onto the destination at the offset with a mode index of the blend
        mode table and an alpha of 0 to 1.
    */
    virtual void applyBlend (juce::Image& destination, const juce::Image& source, juce::Point<int> offset,
                             int blendMode, float alpha) = 0;
};

/** Installs the implementation (not owned; null restores the fallback). Message thread. */
void setBlendModes (BlendModes* newModes) noexcept;

/** Blends through the installed implementation, or composites normally when there is none. */
void applyBlend (juce::Image& destination, const juce::Image& source, juce::Point<int> offset,
                 int blendMode, float alpha);

} // namespace orvo::ImageEffects
