#pragma once

#include "ui/controls/draw_actions/DrawActionHandler.h"

namespace orvo::ScriptedPostDrawActions
{

/** The post-processing steps a paint routine attaches to its innermost open layer, and the
    noise action. Each keeps the values the script gave and runs one image effect on the
    layer's image when the panel replays its list (message thread), in the order they were
    attached; the script thread only builds them.
*/

/** Blurs the layer (the stack blur); 0 leaves it unchanged. The name is the one scripts and
    stored lists know it by.
*/
class guassianBlur  : public DrawActions::PostActionBase
{
public:
    explicit guassianBlur (int blurAmount) : amount (blurAmount) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const int amount;
};

/** The same blur as guassianBlur, under its own name. */
class boxBlur  : public DrawActions::PostActionBase
{
public:
    explicit boxBlur (int blurAmount) : amount (blurAmount) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const int amount;
};

/** The plain mean of the three colour channels. */
class desaturate  : public DrawActions::PostActionBase
{
public:
    void perform (ImageEffects::ImageTarget& target) override;
};

/** Hue (degrees), saturation and lightness (percent). */
class applyHSL  : public DrawActions::PostActionBase
{
public:
    applyHSL (float h, float s, float l) : hue (h), saturation (s), lightness (l) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const float hue, saturation, lightness;
};

class applyGamma  : public DrawActions::PostActionBase
{
public:
    explicit applyGamma (float g) : gamma (g) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const float gamma;
};

/** Recolours the layer from the first colour (dark) to the second (bright). */
class applyGradientMap  : public DrawActions::PostActionBase
{
public:
    applyGradientMap (juce::Colour dark, juce::Colour bright) : firstColour (dark), secondColour (bright) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const juce::Colour firstColour, secondColour;
};

/** Sharpens (above 0) or softens (below 0) by that many 3x3 passes. */
class applySharpness  : public DrawActions::PostActionBase
{
public:
    explicit applySharpness (int sharpnessAmount) : amount (sharpnessAmount) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const int amount;
};

class applySepia  : public DrawActions::PostActionBase
{
public:
    void perform (ImageEffects::ImageTarget& target) override;
};

/** Keeps its values; the vignette leaves the layer unchanged. */
class applyVignette  : public DrawActions::PostActionBase
{
public:
    applyVignette (float a, float r, float f) : amount (a), radius (r), falloff (f) {}

    void perform (ImageEffects::ImageTarget& target) override;

    const float amount, radius, falloff;
};

/** Keeps the layer inside the path (outside with invert); needs a scratch image. */
class applyMask  : public DrawActions::PostActionBase
{
public:
    applyMask (const juce::Path& p, bool shouldInvert) : path (p), invert (shouldInvert) {}

    void perform (ImageEffects::ImageTarget& target) override;
    bool needsStackData() const override        { return true; }

    const juce::Path path;
    const bool invert;
};

//==============================================================================
/** Draws a cached noise image over an area at an opacity: a plain draw action, no layer
    needed. The handlers' shared cache makes each size and kind once.
*/
class addNoise  : public DrawActions::ActionBase
{
public:
    addNoise (std::shared_ptr<DrawActions::NoiseMapManager> cache, float alphaToUse, float scale,
              juce::Rectangle<int> areaToUse, bool isMonochromatic)
        : noiseMaps (std::move (cache)), alpha (alphaToUse), scaleFactorToUse (scale),
          area (areaToUse), monochromatic (isMonochromatic) {}

    static constexpr const char* typeName = "addNoise";

    void perform (juce::Graphics& g) override;
    dispatch::HashedCharPtr getDispatchId() const override     { return typeName; }

    /** Kept alive by the action: the list may outlive the handlers that shared it. */
    const std::shared_ptr<DrawActions::NoiseMapManager> noiseMaps;
    const float alpha, scaleFactorToUse;
    const juce::Rectangle<int> area;
    const bool monochromatic;
};

} // namespace orvo::ScriptedPostDrawActions
