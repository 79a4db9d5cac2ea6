#pragma once

#include "scripting/components/ScriptedDrawActions.h"
#include "language/interpreter/ScriptingObject.h"
#include "ui/controls/draw_actions/DrawActionHandler.h"

namespace orvo::ScriptingObjects
{

/** The "Graphics" object a paint routine receives (usually called g): it draws nothing while the
    script runs, each call converts its arguments and records one draw action into its handler.
    The owner (a script panel or a scripted look-and-feel) flushes the handler after the routine
    returned, which hands the recorded list to the component that replays it on the message
    thread. Recording runs on the thread of the paint routine and takes no lock.

    Every number a script gives is limited (ScriptGraphicsLimits) before it is recorded or
    drawn, and a value of the wrong kind records the method's default or nothing; no method
    raises a script error. The object keeps the current font's name, size and spacing only to
    measure strings.
*/
class GraphicsObject  : public ConstScriptingObject
{
public:
    GraphicsObject (ScriptEngineOwner* owner, ConstScriptingObject* parent);
    ~GraphicsObject() override;

    juce::Identifier getObjectName() const override;

    /** Where every call records; the owner flushes it after each paint routine. */
    DrawActions::Handler& getDrawHandler() noexcept             { return drawActionHandler; }

    /** The script object whose paint routine draws here, not owned; null once it is deleted
        (a script may keep the graphics object longer than its owner lives).
    */
    ConstScriptingObject* getParentObject() const noexcept      { return parentObject.get(); }

    /** The outcome of the last reported rectangle or point conversion. */
    const juce::Result& getRectangleResult() const noexcept     { return rectangleResult; }

    //==============================================================================
    // State and measuring
    void setColour (const juce::var& colour);
    void setOpacity (const juce::var& alpha);
    void setGradientFill (const juce::var& gradientData);
    void setFont (const juce::String& fontName, const juce::var& fontSize);
    void setFontWithSpacing (const juce::String& fontName, const juce::var& fontSize, const juce::var& spacing);

    /** The text's width in the current font from the controller's character tables; 0 without
        a controller.
    */
    float getStringWidth (const juce::String& text);

    /** Rotates what follows by the angle (radians) about the centre [x, y]. */
    void rotate (const juce::var& angleInRadian, const juce::var& centre);

    /** Mirrors what follows inside the area's width (horizontally) or height; the area's x and
        y are not used.
    */
    void flip (bool horizontally, const juce::var& totalArea);

    //==============================================================================
    // Shapes
    void fillAll (const juce::var& colour);
    void fillRect (const juce::var& area);
    void drawRect (const juce::var& area, const juce::var& borderSize);
    void fillRoundedRectangle (const juce::var& area, const juce::var& cornerData);
    void drawRoundedRectangle (const juce::var& area, const juce::var& cornerData, const juce::var& borderSize);

    /** Note the order: both x values first. */
    void drawLine (const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2, const juce::var& thickness);
    void drawHorizontalLine (const juce::var& y, const juce::var& x1, const juce::var& x2);
    void drawVerticalLine (const juce::var& x, const juce::var& y1, const juce::var& y2);
    void drawEllipse (const juce::var& area, const juce::var& lineThickness);
    void fillEllipse (const juce::var& area);
    void drawTriangle (const juce::var& area, const juce::var& angle, const juce::var& lineThickness);
    void fillTriangle (const juce::var& area, const juce::var& angle);

    /** A copy of the "Path" object's path, fitted into the area when one is given. */
    void fillPath (const juce::var& path, const juce::var& area);
    void drawPath (const juce::var& path, const juce::var& area, const juce::var& strokeStyle);

    //==============================================================================
    // Text
    void drawText (const juce::String& text, const juce::var& area);
    void drawAlignedText (const juce::String& text, const juce::var& area, const juce::String& alignment);
    void drawAlignedTextShadow (const juce::String& text, const juce::var& area, const juce::String& alignment, const juce::var& shadowData);
    void drawFittedText (const juce::String& text, const juce::var& area, const juce::String& alignment, const juce::var& maxLines, const juce::var& scale);

    /** Records nothing unless xy is an array; its missing elements read as 0. */
    void drawMultiLineText (const juce::String& text, const juce::var& xy, const juce::var& maxWidth, const juce::String& alignment, const juce::var& leading);

    /** Records the "MarkdownRenderer" object's own action (shared: later texts show in it). */
    void drawMarkdownText (const juce::var& markdownRenderer);

    //==============================================================================
    // Images, shadows and markers

    /** A frame of the named image of the owning panel; a placeholder when there is none. */
    void drawImage (const juce::String& imageName, const juce::var& area, const juce::var& xOffset, const juce::var& yOffset);
    void drawDropShadow (const juce::var& area, const juce::var& colour, const juce::var& radius);
    void addDropShadowFromAlpha (const juce::var& colour, const juce::var& radius);

    /** The outer (or inner) shadow of a "Path" object's path fitted into the area. */
    void drawShadowFromPath (const juce::var& path, const juce::var& area, const juce::var& colour,
                             const juce::var& radius, const juce::var& offset, bool inner);
    void drawRepaintMarker (const juce::String& label);

    /** Nothing is recorded: no value is a vector image or a spectrum object yet. */
    void drawSVG (const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity);
    void drawFFTSpectrum (const juce::var& fftObject, const juce::var& area);

    /** Records the shader over the area when the value is a shader object; false otherwise. */
    bool applyShader (const juce::var& shaderObject, const juce::var& area);

    //==============================================================================
    /** The shadow parameters of a script object ("Colour", "Offset", "Inner", "Radius",
        "Spread"); any other value gives colour 0 and radius 1 and a failure in the result.
    */
    static ScriptedDrawActions::ShadowParameters toShadowParameters (const juce::var& shadowData, juce::Result* result = nullptr);

    /** A stroke from an object ("EndCapStyle", "JointStyle", "Thickness") or from a number. */
    static juce::PathStrokeType toPathStrokeType (const juce::var& strokeStyle);

private:
    /** The area as a limited rectangle; a bad value gives the empty one and a failure in
        rectangleResult (nothing reaches the script).
    */
    juce::Rectangle<float> getRectangleFromVar (const juce::var& area);

    /** As getRectangleFromVar(), with each value truncated to an integer. */
    juce::Rectangle<int> getIntRectangleFromVar (const juce::var& area);

    /** A point [x, y], limited; (0, 0) and a failure in rectangleResult otherwise. */
    juce::Point<float> getPointFromVar (const juce::var& point);

    juce::Justification getJustification (const juce::String& alignment);
    ScriptedDrawActions::CornerFlags getCornerData (const juce::var& cornerData, float& cornerSize);
    juce::Path createTriangle (const juce::var& area, const juce::var& angle);

    /** Stretches the path over the area (its proportions are not kept); returns whether it did.
        A path without width or height has nothing to stretch, and one far below a pixel needs
        a factor no float holds, which leaves points that are no numbers: both are refused and
        the path is left as it was.
    */
    static bool stretchPathInto (juce::Path& path, juce::Rectangle<float> area);

    void addPlaceholderForMissingImage (const juce::var& area);
    MainController* getMainController() const;

    void add (DrawActions::ActionBase* action)                  { drawActionHandler.addDrawAction (action); }

    juce::String currentFontName;
    float currentKerningFactor = 0.0f;
    float currentFontSize = 13.0f;
    juce::Result rectangleResult = juce::Result::ok();
    juce::WeakReference<ConstScriptingObject> parentObject;
    DrawActions::Handler drawActionHandler;

    //==============================================================================
    // Layers and image effects (GraphicsObjectLayers.cpp)
public:
    /** Opens a layer; later drawing goes into it until endLayer(). */
    void beginLayer (bool drawOnParent);

    /** Opens a layer blended onto what lies below with the named mode; an unknown name opens
        nothing.
    */
    void beginBlendLayer (const juce::String& blendMode, const juce::var& alpha);

    /** Closes the innermost open layer; nothing when none is open. */
    void endLayer();

    /** Post-processing steps attached to the innermost open layer; without one they add
        nothing.
    */
    void gaussianBlur (const juce::var& blurAmount);
    void boxBlur (const juce::var& blurAmount);
    void desaturate();
    void applyHSL (const juce::var& hue, const juce::var& saturation, const juce::var& lightness);
    void applyGamma (const juce::var& gamma);
    void applyGradientMap (const juce::var& darkColour, const juce::var& brightColour);
    void applySharpness (const juce::var& delta);
    void applySepia();
    void applyVignette (const juce::var& amount, const juce::var& radius, const juce::var& falloff);

    /** Keeps the innermost layer inside the path (a "Path" object) fitted into the area, or
        outside it when inverted.
    */
    void applyMask (const juce::var& path, const juce::var& area, bool invert);

    /** Noise over the panel (a number: its alpha) or over an area (an object); no layer needed. */
    void addNoise (const juce::var& noiseAmount);

private:
    /** Registers the methods of this block; the constructor calls it. */
    void registerLayerMethods();

    /** Registers "applyShader"; the constructor calls it. */
    void registerShaderMethods();

    /** Appends the step to the innermost open layer, or reports the message when none is open. */
    bool attachPostAction (DrawActions::PostActionBase* newAction, const char* messageWithoutLayer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicsObject)
};

} // namespace orvo::ScriptingObjects
