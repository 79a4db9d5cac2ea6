#pragma once

#include "ui/image_effects/ImageTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::ImageEffects
{

/** A component that paints through post effects: it draws its content into a cached image
    (or takes a snapshot of what its parent shows behind it), runs its effects on that image
    and draws the result. Subclasses draw the content and choose the effects.
*/
class PostEffectComponent  : public juce::Component
{
public:
    PostEffectComponent() = default;
    ~PostEffectComponent() override = default;

    /** Draws the content into the cached image. */
    virtual void drawContent (juce::Graphics& g) = 0;

    /** Runs the effects on the bound cached image. */
    virtual void applyPostEffects (ImageTarget& target) = 0;

    void paint (juce::Graphics& g) override;

    /** Takes the parent's snapshot of this component's bounds instead of a cleared image. */
    void setUseParentSnapshot (bool shouldUseParentSnapshot) noexcept    { useParentSnapshot = shouldUseParentSnapshot; }

    /** How many scratch images the effects get reserved before they run. */
    void setNumScratchImages (int numImages) noexcept                   { numScratchImages = numImages; }

private:
    bool recursive = false;
    bool useParentSnapshot = false;
    int numScratchImages = 0;
    juce::Image cachedImage;
    ScratchStack scratchStack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostEffectComponent)
};

} // namespace orvo::ImageEffects
