/*
 * Lets scripts open and close drawing layers and attach pixel effects to them, by turning each
 * call into an action recorded through the draw action handler. Script arguments arrive as untyped
 * values and are converted and limited here before an action is built from them. The blur, colour,
 * vignette and mask effects go to the handler's current layer, so a script has to begin a layer
 * first. Noise is added to the recording directly and needs no layer. Failures are mostly reported
 * as errors on the handler, though a few calls end silently.
 */
#include "scripting/components/GraphicsObject.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/PathObject.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptDynamicContainerChildReference.h"
#include "scripting/components/ScriptGraphicsLimits.h"
#include "scripting/components/ScriptedPostDrawActions.h"

namespace orvo::ScriptingObjects
{

namespace
{
namespace Limits = ScriptGraphicsLimits;
namespace Post = ScriptedPostDrawActions;

// The cast is unchecked: it relies on the functions being called with the graphics object that
// registered them.
GraphicsObject& layers (ApiClass* a)            { return *static_cast<GraphicsObject*> (a); }

float asFloat (const juce::var& v)              { return Limits::finiteOrZero ((double) v); }

int asBlurAmount (const juce::var& v)           { return Limits::limitInt (v, 0, 100); }

/** The panel's own area (a script panel's, or a dynamic panel's through its child
    reference), or an empty one when the graphics object paints no component.
*/
juce::Rectangle<int> getComponentArea (ConstScriptingObject* parent)
{
    if (auto* sc = dynamic_cast<ScriptingApi::Content::ScriptComponent*> (parent))
        return { 0, 0, Limits::limitIntCoordinate (sc->getScriptObjectProperty ("width")),
                 Limits::limitIntCoordinate (sc->getScriptObjectProperty ("height")) };

    if (auto* r = dynamic_cast<ScriptingApi::Content::ScriptDynamicContainer::ChildReference*> (parent))
    {
        // The bounds count only as an array of four. Elements 2 and 3 are the width and height;
        // the position is dropped, because the area returned here starts at the origin.
        const auto bounds = r->getLocalBounds (0);

        if (bounds.isArray() && bounds.size() == 4)
            return { 0, 0, Limits::limitIntCoordinate (bounds[2]), Limits::limitIntCoordinate (bounds[3]) };
    }

    // The zero width and height are what addNoise tests for to report a missing area.
    return {};
}
} // namespace

// Each binding hands an empty value back to the script, so the script cannot tell from the result
// whether an effect was attached. Flags are turned into bool here, while the other arguments stay
// untyped until the method converts them.
void GraphicsObject::registerLayerMethods()
{
    using V = juce::var;

    addFunction1 ("beginLayer", [] (ApiClass* a, V drawOnParent) -> V                  { layers (a).beginLayer ((bool) drawOnParent); return {}; });
    addFunction2 ("beginBlendLayer", [] (ApiClass* a, V mode, V alpha) -> V           { layers (a).beginBlendLayer (mode.toString(), alpha); return {}; });
    addFunction0 ("endLayer", [] (ApiClass* a) -> V                                    { layers (a).endLayer(); return {}; });
    addFunction1 ("gaussianBlur", [] (ApiClass* a, V amount) -> V                      { layers (a).gaussianBlur (amount); return {}; });
    addFunction1 ("boxBlur", [] (ApiClass* a, V amount) -> V                           { layers (a).boxBlur (amount); return {}; });
    addFunction0 ("desaturate", [] (ApiClass* a) -> V                                  { layers (a).desaturate(); return {}; });
    addFunction3 ("applyHSL", [] (ApiClass* a, V h, V s, V l) -> V                     { layers (a).applyHSL (h, s, l); return {}; });
    addFunction1 ("applyGamma", [] (ApiClass* a, V gamma) -> V                         { layers (a).applyGamma (gamma); return {}; });
    addFunction2 ("applyGradientMap", [] (ApiClass* a, V dark, V bright) -> V          { layers (a).applyGradientMap (dark, bright); return {}; });
    addFunction1 ("applySharpness", [] (ApiClass* a, V delta) -> V                     { layers (a).applySharpness (delta); return {}; });
    addFunction0 ("applySepia", [] (ApiClass* a) -> V                                  { layers (a).applySepia(); return {}; });
    addFunction3 ("applyVignette", [] (ApiClass* a, V amount, V radius, V falloff) -> V { layers (a).applyVignette (amount, radius, falloff); return {}; });
    addFunction3 ("applyMask", [] (ApiClass* a, V path, V area, V invert) -> V         { layers (a).applyMask (path, area, (bool) invert); return {}; });
    addFunction1 ("addNoise", [] (ApiClass* a, V noiseAmount) -> V                     { layers (a).addNoise (noiseAmount); return {}; });
}

//==============================================================================
void GraphicsObject::beginLayer (bool drawOnParent)
{
    drawActionHandler.beginLayer (drawOnParent);
}

void GraphicsObject::beginBlendLayer (const juce::String& blendMode, const juce::var& alpha)
{
    // An unknown (or empty) name opens nothing and says nothing.
    if (DrawActions::BlendingLayer::getBlendModeNames().contains (blendMode))
        drawActionHandler.beginBlendLayer (juce::Identifier (blendMode), (float) (double) alpha);
}

void GraphicsObject::endLayer()
{
    drawActionHandler.endLayer();
}

// Attaches an effect to the current layer, or reports the caller's message and returns false when
// no layer is open.
bool GraphicsObject::attachPostAction (DrawActions::PostActionBase* newAction, const char* messageWithoutLayer)
{
    // The counted pointer takes the new action before the layer is looked up. Without a layer it
    // holds the last reference, so the action is deleted on return and callers can pass a bare
    // "new".
    DrawActions::PostActionBase::Ptr action (newAction);

    if (auto layer = drawActionHandler.getCurrentLayer())
    {
        layer->addPostAction (action.get());
        return true;
    }

    drawActionHandler.reportError (messageWithoutLayer);
    return false;
}

void GraphicsObject::gaussianBlur (const juce::var& blurAmount)
{
    attachPostAction (new Post::guassianBlur (asBlurAmount (blurAmount)), "You need to create a layer for gaussian blur");
}

void GraphicsObject::boxBlur (const juce::var& blurAmount)
{
    attachPostAction (new Post::boxBlur (asBlurAmount (blurAmount)), "You need to create a layer for box blur");
}

void GraphicsObject::desaturate()
{
    attachPostAction (new Post::desaturate(), "You need to create a layer for desaturating");
}

void GraphicsObject::applyHSL (const juce::var& hue, const juce::var& saturation, const juce::var& lightness)
{
    attachPostAction (new Post::applyHSL (asFloat (hue), asFloat (saturation), asFloat (lightness)),
                      "You need to create a layer for applying HSL");
}

void GraphicsObject::applyGamma (const juce::var& gamma)
{
    attachPostAction (new Post::applyGamma (asFloat (gamma)), "You need to create a layer for applying gamma");
}

void GraphicsObject::applyGradientMap (const juce::var& darkColour, const juce::var& brightColour)
{
    attachPostAction (new Post::applyGradientMap (juce::Colour (ScriptValueConversion::toColour (darkColour)),
                                                  juce::Colour (ScriptValueConversion::toColour (brightColour))),
                      "You need to create a layer for applyGradientMap");
}

void GraphicsObject::applySharpness (const juce::var& delta)
{
    // The limits are the whole int range, so the call only makes the number fit: casting a double
    // beyond that range straight to int is undefined in C++.
    attachPostAction (new Post::applySharpness (Limits::limitInt (delta, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())),
                      "You need to create a layer for applySharpness");
}

void GraphicsObject::applySepia()
{
    attachPostAction (new Post::applySepia(), "You need to create a layer for applySepia");
}

void GraphicsObject::applyVignette (const juce::var& amount, const juce::var& radius, const juce::var& falloff)
{
    // This effect does not go through attachPostAction: with no layer open the call does nothing
    // and reports nothing.
    if (auto layer = drawActionHandler.getCurrentLayer())
        layer->addPostAction (new Post::applyVignette (asFloat (amount), asFloat (radius), asFloat (falloff)));
}

// The layer is checked first, then the path, and either failure ends the call with one error.
void GraphicsObject::applyMask (const juce::var& path, const juce::var& area, bool invert)
{
    auto layer = drawActionHandler.getCurrentLayer();

    if (layer == nullptr)
    {
        drawActionHandler.reportError ("You need to create a layer for applying a mask");
        return;
    }

    auto* po = PathObject::fromVar (path);

    if (po == nullptr)
    {
        drawActionHandler.reportError ("No valid path object supplied");
        return;
    }

    // This is a copy, so stretching or clearing it below leaves the script's own path object as it
    // was.
    auto p = po->getPath();
    const auto r = getRectangleFromVar (area);

    // A failed conversion is reported but does not end the call, so a mask is still attached. The
    // path is tested for being drawable both before the stretch and on its result.
    if (! rectangleResult.wasOk())
        drawActionHandler.reportError (rectangleResult.getErrorMessage());

    // A path that cannot be stretched over the area (no width or height, or far below a pixel)
    // still masks, like an empty one: everything away, or nothing when inverted.
    if (! Limits::isDrawable (p) || ! stretchPathInto (p, r) || ! Limits::isDrawable (p))
        p.clear();

    layer->addPostAction (new Post::applyMask (p, invert));
}

// Takes either a plain number, used as the alpha, or an object with the properties read below.
void GraphicsObject::addNoise (const juce::var& noiseAmount)
{
    auto noiseMaps = drawActionHandler.getSharedNoiseMapManager();

    // Only a floating-point value takes this short form. An int value is neither a double nor an
    // object, so it leaves at the isObject test with nothing recorded.
    if (noiseAmount.isDouble())
    {
        const auto area = getComponentArea (parentObject.get());

        // The area is empty when the parent is neither a script component nor a dynamic
        // container's child reference, or when that panel has no size.
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
        {
            drawActionHandler.reportError ("No valid area for noise map specified");
            return;
        }

        // The short form fixes the rest: a scale factor of 1, the component's whole area and noise
        // that is not monochromatic.
        add (new Post::addNoise (noiseMaps, Limits::limitFloat ((double) noiseAmount, 0.0f, 1.0f), 1.0f, area, false));
        return;
    }

    if (! noiseAmount.isObject())
        return;

    // A missing property takes its default: alpha 0, not monochromatic, scale factor 1 and,
    // further down, the component's own area.
    const auto alpha = Limits::limitFloat ((double) noiseAmount.getProperty ("alpha", 0.0), 0.0f, 1.0f);
    const auto monochromatic = (bool) noiseAmount.getProperty ("monochromatic", false);
    auto scaleFactor = (float) (double) noiseAmount.getProperty ("scaleFactor", 1.0);
    const auto areaValue = noiseAmount.getProperty ("area", {});

    auto area = areaValue.isArray() ? Limits::truncateRectangle (ScriptValueConversion::toIntRectangle (areaValue).toFloat())
                                    : getComponentArea (parentObject.get());

    if (area.getWidth() <= 0 || area.getHeight() <= 0)
    {
        drawActionHandler.reportError ("Invalid area for noise map");
        return;
    }

    // A scale factor of -1 asks for the handler's own. It must be tested before the limit below,
    // which would turn -1 into 0.125.
    if (scaleFactor == -1.0f)
        scaleFactor = drawActionHandler.getScaleFactor();

    // Non-finite values are dealt with first because jlimit lets a NaN through, its comparisons
    // all being false. After that, a factor of 4 becomes 2 and a factor of 0 becomes 0.125.
    scaleFactor = juce::jlimit (0.125f, 2.0f, Limits::finiteOrZero (scaleFactor));

    add (new Post::addNoise (noiseMaps, alpha, scaleFactor, area, monochromatic));
}

} // namespace orvo::ScriptingObjects
