/*
 * Runs the image effects and the noise drawing that the script-side actions stand for. Apart from
 * addNoise, which draws into a graphics context, each action changes the target image in place.
 * The values come from const fields set at construction, so a replay of the same action uses the
 * same settings.
 */
#include "scripting/components/ScriptedPostDrawActions.h"

#include "ui/image_effects/ColourEffects.h"
#include "ui/image_effects/FilterEffects.h"

namespace orvo::ScriptedPostDrawActions
{

void guassianBlur::perform (ImageEffects::ImageTarget& target)      { ImageEffects::gaussianBlur (target, amount); }
void boxBlur::perform (ImageEffects::ImageTarget& target)           { ImageEffects::boxBlur (target, amount); }
void desaturate::perform (ImageEffects::ImageTarget& target)        { ImageEffects::desaturate (target); }
void applyHSL::perform (ImageEffects::ImageTarget& target)          { ImageEffects::applyHSL (target, hue, saturation, lightness); }
void applyGamma::perform (ImageEffects::ImageTarget& target)        { ImageEffects::applyGamma (target, gamma); }
void applySharpness::perform (ImageEffects::ImageTarget& target)    { ImageEffects::applySharpness (target, amount); }
void applySepia::perform (ImageEffects::ImageTarget& target)        { ImageEffects::applySepia (target); }
void applyVignette::perform (ImageEffects::ImageTarget& target)     { ImageEffects::applyVignette (target, amount, radius, falloff); }
void applyMask::perform (ImageEffects::ImageTarget& target)         { ImageEffects::applyMask (target, path, invert, false); }

void applyGradientMap::perform (ImageEffects::ImageTarget& target)
{
    // A linear gradient one unit long: firstColour sits at position 0 and secondColour at 1, with
    // the colours between them blended evenly.
    ImageEffects::applyGradientMap (target, juce::ColourGradient (firstColour, 0.0f, 0.0f, secondColour, 1.0f, 0.0f, false));
}

void addNoise::perform (juce::Graphics& g)
{
    // Without a shared noise cache the action draws nothing.
    if (noiseMaps != nullptr)
        noiseMaps->drawNoise (g, area, alpha, monochromatic, scaleFactorToUse);
}

} // namespace orvo::ScriptedPostDrawActions
