#pragma once

#include "ui/controls/draw_actions/DrawActions.h"

namespace orvo::ScriptedDrawActions
{

/** The recorded drawing commands of a script's paint routine. Each holds the values the script
    gave (already converted and limited by the graphics object) and makes one call, or a short
    fixed sequence of calls, on the graphics context when the panel replays its list (message
    thread); the script thread only builds them. Paths, fonts, gradients and images are prepared
    when recording, so a replay allocates nothing for the common actions.

    Each class is named after the script method that records it, and that name is its key.
*/

#define ORVO_DECLARE_DRAW_ACTION_ID(name) \
    static constexpr const char* typeName = #name; \
    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

//==============================================================================
/** Fills the whole clip region with a colour. */
class fillAll  : public DrawActions::ActionBase
{
public:
    explicit fillAll (juce::Colour c) : colour (c) {}
    ORVO_DECLARE_DRAW_ACTION_ID (fillAll)

    void perform (juce::Graphics& g) override                     { g.fillAll (colour); }

    const juce::Colour colour;
};

/** Sets the colour of the following fills and texts. */
class setColour  : public DrawActions::ActionBase
{
public:
    explicit setColour (juce::Colour c) : colour (c) {}
    ORVO_DECLARE_DRAW_ACTION_ID (setColour)

    void perform (juce::Graphics& g) override                     { g.setColour (colour); }

    const juce::Colour colour;
};

/** Sets the opacity of the following drawing; the value is kept as the script gave it. */
class setOpacity  : public DrawActions::ActionBase
{
public:
    explicit setOpacity (float a) : alpha (a) {}
    ORVO_DECLARE_DRAW_ACTION_ID (setOpacity)

    void perform (juce::Graphics& g) override;

    const float alpha;
};

/** Sets the font of the following texts. */
class setFont  : public DrawActions::ActionBase
{
public:
    explicit setFont (const juce::Font& f) : font (f) {}
    ORVO_DECLARE_DRAW_ACTION_ID (setFont)

    void perform (juce::Graphics& g) override                     { g.setFont (font); }

    const juce::Font font;
};

/** Sets a gradient as the fill of the following drawing. */
class setGradientFill  : public DrawActions::ActionBase
{
public:
    explicit setGradientFill (const juce::ColourGradient& gr) : gradient (gr) {}
    ORVO_DECLARE_DRAW_ACTION_ID (setGradientFill)

    void perform (juce::Graphics& g) override                     { g.setGradientFill (gradient); }

    const juce::ColourGradient gradient;
};

/** Adds a transform to everything drawn after it. */
class addTransform  : public DrawActions::ActionBase
{
public:
    explicit addTransform (const juce::AffineTransform& t) : transform (t) {}
    ORVO_DECLARE_DRAW_ACTION_ID (addTransform)

    void perform (juce::Graphics& g) override;

    const juce::AffineTransform transform;
};

//==============================================================================
/** Fills a rectangle with the current colour or fill. */
class fillRect  : public DrawActions::ActionBase
{
public:
    explicit fillRect (juce::Rectangle<float> r) : area (r) {}
    ORVO_DECLARE_DRAW_ACTION_ID (fillRect)

    void perform (juce::Graphics& g) override                     { g.fillRect (area); }

    const juce::Rectangle<float> area;
};

/** Draws the outline of a rectangle. */
class drawRect  : public DrawActions::ActionBase
{
public:
    drawRect (juce::Rectangle<float> r, float thickness) : area (r), borderSize (thickness) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawRect)

    void perform (juce::Graphics& g) override                     { g.drawRect (area, borderSize); }

    const juce::Rectangle<float> area;
    const float borderSize;
};

/** Fills the ellipse inside a rectangle. */
class fillEllipse  : public DrawActions::ActionBase
{
public:
    explicit fillEllipse (juce::Rectangle<float> r) : area (r) {}
    ORVO_DECLARE_DRAW_ACTION_ID (fillEllipse)

    void perform (juce::Graphics& g) override                     { g.fillEllipse (area); }

    const juce::Rectangle<float> area;
};

/** Draws the outline of the ellipse inside a rectangle; the thickness is kept as given. */
class drawEllipse  : public DrawActions::ActionBase
{
public:
    drawEllipse (juce::Rectangle<float> r, float thickness) : area (r), lineThickness (thickness) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawEllipse)

    void perform (juce::Graphics& g) override;

    const juce::Rectangle<float> area;
    const float lineThickness;
};

/** Which corners of a rounded rectangle are rounded. */
struct CornerFlags
{
    bool allRounded = true;
    bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;

    bool anyCorner() const noexcept     { return topLeft || topRight || bottomLeft || bottomRight; }
};

/** Fills a rectangle rounded at all corners, at some of them (as a path), or at none. */
class fillRoundedRect  : public DrawActions::ActionBase
{
public:
    fillRoundedRect (juce::Rectangle<float> r, float corner, CornerFlags f) : area (r), cornerSize (corner), flags (f) {}
    ORVO_DECLARE_DRAW_ACTION_ID (fillRoundedRect)

    void perform (juce::Graphics& g) override;

    const juce::Rectangle<float> area;
    const float cornerSize;
    const CornerFlags flags;
};

/** The outline counterpart of fillRoundedRect. */
class drawRoundedRectangle  : public DrawActions::ActionBase
{
public:
    drawRoundedRectangle (juce::Rectangle<float> r, float corner, float border, CornerFlags f)
        : area (r), cornerSize (corner), borderSize (border), flags (f) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawRoundedRectangle)

    void perform (juce::Graphics& g) override;

    const juce::Rectangle<float> area;
    const float cornerSize, borderSize;
    const CornerFlags flags;
};

/** Draws a line from a start to an end point. */
class drawLine  : public DrawActions::ActionBase
{
public:
    drawLine (float startX, float startY, float endX, float endY, float thickness)
        : x1 (startX), y1 (startY), x2 (endX), y2 (endY), lineThickness (thickness) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawLine)

    void perform (juce::Graphics& g) override                     { g.drawLine (x1, y1, x2, y2, lineThickness); }

    const float x1, y1, x2, y2, lineThickness;
};

/** Draws a one-pixel horizontal line at a row. */
class drawHorizontalLine  : public DrawActions::ActionBase
{
public:
    drawHorizontalLine (int row, float left, float right) : y (row), x1 (left), x2 (right) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawHorizontalLine)

    void perform (juce::Graphics& g) override                     { g.drawHorizontalLine (y, x1, x2); }

    const int y;
    const float x1, x2;
};

/** Draws a one-pixel vertical line at a column. */
class drawVerticalLine  : public DrawActions::ActionBase
{
public:
    drawVerticalLine (int column, float top, float bottom) : x (column), y1 (top), y2 (bottom) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawVerticalLine)

    void perform (juce::Graphics& g) override                     { g.drawVerticalLine (x, y1, y2); }

    const int x;
    const float y1, y2;
};

/** Fills a path. */
class fillPath  : public DrawActions::ActionBase
{
public:
    explicit fillPath (const juce::Path& p) : path (p) {}
    ORVO_DECLARE_DRAW_ACTION_ID (fillPath)

    void perform (juce::Graphics& g) override                     { g.fillPath (path); }

    const juce::Path path;
};

/** Strokes a path. */
class drawPath  : public DrawActions::ActionBase
{
public:
    drawPath (const juce::Path& p, const juce::PathStrokeType& s) : path (p), stroke (s) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawPath)

    void perform (juce::Graphics& g) override                     { g.strokePath (path, stroke); }

    const juce::Path path;
    const juce::PathStrokeType stroke;
};

//==============================================================================
/** Draws one line of text into an area, shortened with an ellipsis when it does not fit. */
class drawText  : public DrawActions::ActionBase
{
public:
    drawText (const juce::String& t, juce::Rectangle<float> r, juce::Justification j = juce::Justification::centred)
        : text (t), area (r), justification (j) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawText)

    void perform (juce::Graphics& g) override                     { g.drawText (text, area, justification, true); }

    const juce::String text;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
};

/** Draws text fitted into an integer area over at most a number of lines. */
class drawFittedText  : public DrawActions::ActionBase
{
public:
    drawFittedText (const juce::String& t, juce::Rectangle<int> r, juce::Justification j, int lines, float scale)
        : text (t), area (r), justification (j), maxLines (lines), minHorizontalScale (scale) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawFittedText)

    void perform (juce::Graphics& g) override;

    const juce::String text;
    const juce::Rectangle<int> area;
    const juce::Justification justification;
    const int maxLines;
    const float minHorizontalScale;
};

/** Draws text broken into lines of a maximum width, starting at a baseline. */
class drawMultiLineText  : public DrawActions::ActionBase
{
public:
    drawMultiLineText (const juce::String& t, int startX, int baseline, int width, juce::Justification j, float lineLeading)
        : text (t), x (startX), y (baseline), maxWidth (width), justification (j), leading (lineLeading) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawMultiLineText)

    void perform (juce::Graphics& g) override;

    const juce::String text;
    const int x, y, maxWidth;
    const juce::Justification justification;
    const float leading;
};

//==============================================================================
/** What a shadow of a shape or a text looks like. "Spread" grows the shape before blurring. */
struct ShadowParameters
{
    juce::Colour colour { 0xff000000 };
    int radius = 0;
    juce::Point<int> offset;
    int spread = 0;
    bool inner = false;

    bool operator== (const ShadowParameters& o) const noexcept
    {
        return colour == o.colour && radius == o.radius && offset == o.offset && spread == o.spread && inner == o.inner;
    }

    /** The rendered shadow of one action, kept between replays (message thread only): it is
        rendered again only when the area it must cover or the shape changes.
    */
    struct Cache
    {
        juce::Image image;
        juce::Rectangle<int> area;
        juce::Rectangle<float> shapeBounds;
        int numRenders = 0;
    };

    /** Draws the blurred shadow of the path: outside of it for a drop shadow, inside of it
        (clipped to the path) for an inner one. The shape itself is not drawn.
    */
    void render (juce::Graphics& g, const juce::Path& shape, Cache& cache) const;
};

/** Draws only the shadow of a text laid out in an area, in the context's current font. */
class drawTextShadow  : public DrawActions::ActionBase
{
public:
    drawTextShadow (const juce::String& t, juce::Rectangle<float> r, juce::Justification j, const ShadowParameters& p)
        : text (t), area (r), justification (j), shadow (p) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawTextShadow)

    void perform (juce::Graphics& g) override;

    const juce::String text;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
    const ShadowParameters shadow;
    ShadowParameters::Cache cache;
};

/** Draws the outer shadow of a rectangle. */
class drawDropShadow  : public DrawActions::ActionBase
{
public:
    drawDropShadow (juce::Rectangle<int> area, const ShadowParameters& p) : shadow (p)
    {
        path.addRectangle (area);
    }

    ORVO_DECLARE_DRAW_ACTION_ID (drawDropShadow)

    void perform (juce::Graphics& g) override                     { shadow.render (g, path, cache); }

    juce::Path path;
    const ShadowParameters shadow;
    ShadowParameters::Cache cache;
};

/** Draws the outer or inner shadow of a path; both kinds share one key. */
class drawDropShadowFromPath  : public DrawActions::ActionBase
{
public:
    drawDropShadowFromPath (const juce::Path& p, const ShadowParameters& s) : path (p), shadow (s) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawDropShadowFromPath)

    void perform (juce::Graphics& g) override                     { shadow.render (g, path, cache); }

    const juce::Path path;
    const ShadowParameters shadow;
    ShadowParameters::Cache cache;
};

/** Draws a shadow computed from the alpha of everything drawn before it, at the device's
    resolution and pixel for pixel into the image it is given, whatever transforms were
    recorded before it; the handler composites it on top.
*/
class addDropShadowFromAlpha  : public DrawActions::ActionBase
{
public:
    explicit addDropShadowFromAlpha (const juce::DropShadow& s) : shadow (s) {}
    ORVO_DECLARE_DRAW_ACTION_ID (addDropShadowFromAlpha)

    bool wantsCachedImage() const override                        { return true; }
    void perform (juce::Graphics& g) override;

    const juce::DropShadow shadow;
};

/** Tints the whole area with a new random translucent colour on each replay, so every
    repaint shows. The label only names the marker.
*/
class drawRepaintMarker  : public DrawActions::ActionBase
{
public:
    explicit drawRepaintMarker (const juce::String& l) : label (l) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawRepaintMarker)

    void perform (juce::Graphics& g) override;

    const juce::String label;
};

//==============================================================================
/** Draws a vertical film strip's frame: the source rows from the y offset, as many as the
    area's proportions ask for, scaled into the area.
*/
class drawImage  : public DrawActions::ActionBase
{
public:
    drawImage (const juce::Image& img, juce::Rectangle<float> r, float zoomFactor, int offset)
        : image (img), area (r), zoom (zoomFactor), yOffset (offset) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawImage)

    void perform (juce::Graphics& g) override;

    const juce::Image image;
    const juce::Rectangle<float> area;
    const float zoom;
    const int yOffset;
};

/** Draws an image into an area with a placement (a panel's fixed image: centred, 36). */
class drawImageWithin  : public DrawActions::ActionBase
{
public:
    drawImageWithin (const juce::Image& img, juce::Rectangle<float> r, juce::RectanglePlacement p = juce::RectanglePlacement (36))
        : image (img), area (r), placement (p) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawImageWithin)

    void perform (juce::Graphics& g) override;

    const juce::Image image;
    const juce::Rectangle<float> area;
    const juce::RectanglePlacement placement;
};

/** Draws an SVG object fitted into its bounds. It holds the script value, so the object stays
    while the action does; the object's drawable is refitted only when the bounds change.
*/
class drawSVG  : public DrawActions::ActionBase
{
public:
    drawSVG (float o, juce::Rectangle<float> r, const juce::var& svg)
        : opacity (o), bounds (r), svgObject (svg) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawSVG)

    void perform (juce::Graphics& g) override;

    const float opacity;
    const juce::Rectangle<float> bounds;
    const juce::var svgObject;
};

/** Draws a spectrum image turned upright (a quarter turn) and stretched over an area. */
class drawFFTSpectrum  : public DrawActions::ActionBase
{
public:
    drawFFTSpectrum (int quality, const juce::Image& img, juce::Rectangle<float> r)
        : resamplingQuality (quality), image (img), area (r) {}
    ORVO_DECLARE_DRAW_ACTION_ID (drawFFTSpectrum)

    void perform (juce::Graphics& g) override;

    const int resamplingQuality;
    const juce::Image image;
    const juce::Rectangle<float> area;
};

#undef ORVO_DECLARE_DRAW_ACTION_ID

} // namespace orvo::ScriptedDrawActions
