/*
 * Turns a script's drawing calls into draw actions that are replayed later, on the message thread;
 * nothing is painted here. The constructor ties each script name to a small lambda that calls the
 * member of this object. The member converts the loose script values, limits them to ranges that
 * can be drawn, and passes an action to add(), so the order of the calls is the order of drawing.
 * Conversion errors end up in one shared result, which every conversion of an area or point
 * through the members resets. The last font is remembered as well, because text is measured while
 * the script runs.
 */
#include "scripting/components/GraphicsObject.h"

#include "engine/main_controller/MainController.h"
#include "engine/foundation/ui/PathFactory.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/MarkdownObject.h"
#include "scripting/components/PathObject.h"
#include "scripting/components/SVGObject.h"
#include "scripting/objects/ScriptFFT.h"
#include "scripting/components/ScriptGraphicsLimits.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptedLookAndFeel.h"

namespace orvo::ScriptingObjects
{

namespace Limits = ScriptGraphicsLimits;
namespace Actions = ScriptedDrawActions;

namespace
{
juce::Colour toColour (const juce::var& v)      { return juce::Colour (ScriptValueConversion::toColour (v)); }

// Raw script numbers pass through here before they become line coordinates, as a script can hand
// over any double.
float sanitised (const juce::var& v)            { return Limits::limitCoordinate ((double) v); }

// The cast is unchecked. It holds because the lambdas that use it are registered by
// GraphicsObject's own constructor and receive that same object.
GraphicsObject& self (ApiClass* a)              { return *static_cast<GraphicsObject*> (a); }

/** A font that only names its typeface: JUCE makes it when the replay first draws (message
    thread). juce::Font (height) would fetch the default typeface here, on the script thread,
    while the message thread may be making typefaces too.
*/
juce::Font fontWithoutTypeface (float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
}
} // namespace

// The parent is kept for drawImage(), which looks up its images there. The lambdas capture nothing
// and get the object as an argument. Each one fixes the number of script arguments through the
// addFunction variant it uses, so a changed signature needs a change in both places.
GraphicsObject::GraphicsObject (ScriptEngineOwner* owner, ConstScriptingObject* parent)
    : ConstScriptingObject (owner, 0),
      parentObject (parent)
{
    using V = juce::var;

    // State and measuring
    addFunction1 ("setColour", [] (ApiClass* a, V c) -> V                   { self (a).setColour (c); return {}; });
    addFunction1 ("setOpacity", [] (ApiClass* a, V alpha) -> V              { self (a).setOpacity (alpha); return {}; });
    addFunction1 ("setGradientFill", [] (ApiClass* a, V data) -> V          { self (a).setGradientFill (data); return {}; });
    addFunction2 ("setFont", [] (ApiClass* a, V name, V size) -> V          { self (a).setFont (name.toString(), size); return {}; });
    addFunction3 ("setFontWithSpacing", [] (ApiClass* a, V name, V size, V spacing) -> V
    {
        self (a).setFontWithSpacing (name.toString(), size, spacing);
        return {};
    });
    addFunction1 ("getStringWidth", [] (ApiClass* a, V text) -> V           { return self (a).getStringWidth (text.toString()); });
    addFunction2 ("rotate", [] (ApiClass* a, V angle, V centre) -> V        { self (a).rotate (angle, centre); return {}; });
    addFunction2 ("flip", [] (ApiClass* a, V horizontally, V area) -> V     { self (a).flip ((bool) horizontally, area); return {}; });

    // Shapes
    addFunction1 ("fillAll", [] (ApiClass* a, V c) -> V                     { self (a).fillAll (c); return {}; });
    addFunction1 ("fillRect", [] (ApiClass* a, V area) -> V                 { self (a).fillRect (area); return {}; });
    addFunction2 ("drawRect", [] (ApiClass* a, V area, V border) -> V       { self (a).drawRect (area, border); return {}; });
    addFunction2 ("fillRoundedRectangle", [] (ApiClass* a, V area, V corner) -> V
    {
        self (a).fillRoundedRectangle (area, corner);
        return {};
    });
    addFunction3 ("drawRoundedRectangle", [] (ApiClass* a, V area, V corner, V border) -> V
    {
        self (a).drawRoundedRectangle (area, corner, border);
        return {};
    });
    addFunction5 ("drawLine", [] (ApiClass* a, V x1, V x2, V y1, V y2, V thickness) -> V
    {
        self (a).drawLine (x1, x2, y1, y2, thickness);
        return {};
    });
    addFunction3 ("drawHorizontalLine", [] (ApiClass* a, V y, V x1, V x2) -> V { self (a).drawHorizontalLine (y, x1, x2); return {}; });
    addFunction3 ("drawVerticalLine", [] (ApiClass* a, V x, V y1, V y2) -> V   { self (a).drawVerticalLine (x, y1, y2); return {}; });
    addFunction2 ("drawEllipse", [] (ApiClass* a, V area, V thickness) -> V    { self (a).drawEllipse (area, thickness); return {}; });
    addFunction1 ("fillEllipse", [] (ApiClass* a, V area) -> V                 { self (a).fillEllipse (area); return {}; });
    addFunction3 ("drawTriangle", [] (ApiClass* a, V area, V angle, V thickness) -> V
    {
        self (a).drawTriangle (area, angle, thickness);
        return {};
    });
    addFunction2 ("fillPath", [] (ApiClass* a, V path, V area) -> V            { self (a).fillPath (path, area); return {}; });
    addFunction3 ("drawPath", [] (ApiClass* a, V path, V area, V stroke) -> V  { self (a).drawPath (path, area, stroke); return {}; });
    addFunction2 ("fillTriangle", [] (ApiClass* a, V area, V angle) -> V       { self (a).fillTriangle (area, angle); return {}; });

    // Text
    addFunction2 ("drawText", [] (ApiClass* a, V text, V area) -> V            { self (a).drawText (text.toString(), area); return {}; });
    addFunction3 ("drawAlignedText", [] (ApiClass* a, V text, V area, V alignment) -> V
    {
        self (a).drawAlignedText (text.toString(), area, alignment.toString());
        return {};
    });
    addFunction4 ("drawAlignedTextShadow", [] (ApiClass* a, V text, V area, V alignment, V shadow) -> V
    {
        self (a).drawAlignedTextShadow (text.toString(), area, alignment.toString(), shadow);
        return {};
    });
    addFunction5 ("drawFittedText", [] (ApiClass* a, V text, V area, V alignment, V lines, V scale) -> V
    {
        self (a).drawFittedText (text.toString(), area, alignment.toString(), lines, scale);
        return {};
    });
    addFunction5 ("drawMultiLineText", [] (ApiClass* a, V text, V xy, V width, V alignment, V leading) -> V
    {
        self (a).drawMultiLineText (text.toString(), xy, width, alignment.toString(), leading);
        return {};
    });

    addFunction1 ("drawMarkdownText", [] (ApiClass* a, V renderer) -> V         { self (a).drawMarkdownText (renderer); return {}; });

    // Images, shadows and markers
    addFunction4 ("drawImage", [] (ApiClass* a, V name, V area, V xOffset, V yOffset) -> V
    {
        self (a).drawImage (name.toString(), area, xOffset, yOffset);
        return {};
    });
    addFunction3 ("drawDropShadow", [] (ApiClass* a, V area, V c, V radius) -> V     { self (a).drawDropShadow (area, c, radius); return {}; });
    addFunction2 ("addDropShadowFromAlpha", [] (ApiClass* a, V c, V radius) -> V     { self (a).addDropShadowFromAlpha (c, radius); return {}; });
    addFunction5 ("drawDropShadowFromPath", [] (ApiClass* a, V path, V area, V c, V radius, V offset) -> V
    {
        self (a).drawShadowFromPath (path, area, c, radius, offset, false);
        return {};
    });
    // Shares its member with the drop shadow above; only the last flag differs.
    addFunction5 ("drawInnerShadowFromPath", [] (ApiClass* a, V path, V area, V c, V radius, V offset) -> V
    {
        self (a).drawShadowFromPath (path, area, c, radius, offset, true);
        return {};
    });
    addFunction1 ("drawRepaintMarker", [] (ApiClass* a, V label) -> V                { self (a).drawRepaintMarker (label.toString()); return {}; });
    addFunction3 ("drawSVG", [] (ApiClass* a, V svg, V bounds, V opacity) -> V       { self (a).drawSVG (svg, bounds, opacity); return {}; });
    addFunction2 ("drawFFTSpectrum", [] (ApiClass* a, V fft, V area) -> V            { self (a).drawFFTSpectrum (fft, area); return {}; });

    registerLayerMethods();
    registerShaderMethods();

}

GraphicsObject::~GraphicsObject() = default;

juce::Identifier GraphicsObject::getObjectName() const
{
    static const juce::Identifier id ("Graphics");
    return id;
}

// Null when there is no script processor. Each caller has a fallback for that: a font that only
// names its typeface, or a text width of 0.
MainController* GraphicsObject::getMainController() const
{
    if (auto* owner = getScriptProcessor())
        return owner->getMainControllerForScripts();

    return nullptr;
}

//==============================================================================
juce::Rectangle<float> GraphicsObject::getRectangleFromVar (const juce::var& area)
{
    // The result is cleared first so that it describes this conversion and not an older one. A
    // method that reports an error of its own must therefore do so after its last area conversion,
    // or the report is lost.
    rectangleResult = juce::Result::ok();
    return Limits::limitRectangle (ScriptValueConversion::toRectangle (area, &rectangleResult));
}

juce::Rectangle<int> GraphicsObject::getIntRectangleFromVar (const juce::var& area)
{
    // The floats are limited before they are cut to whole numbers.
    return Limits::truncateRectangle (getRectangleFromVar (area));
}

juce::Point<float> GraphicsObject::getPointFromVar (const juce::var& point)
{
    rectangleResult = juce::Result::ok();
    return Limits::limitPoint (ScriptValueConversion::toPoint (point, &rectangleResult));
}

juce::Justification GraphicsObject::getJustification (const juce::String& alignment)
{
    // Unlike the area and point conversions this doesn't clear the result first, so an error left
    // by the area before it isn't reset here.
    return ScriptValueConversion::toJustification (alignment, &rectangleResult);
}

//==============================================================================
void GraphicsObject::setColour (const juce::var& colour)
{
    add (new Actions::setColour (toColour (colour)));
}

void GraphicsObject::setOpacity (const juce::var& alpha)
{
    add (new Actions::setOpacity ((float) (double) alpha));
}

// The array holds the first colour, its x and y, the second colour, its x and y, then optionally a
// radial flag and pairs of colour and position. Nine elements, for example, give one extra colour
// d[7] at position d[8].
void GraphicsObject::setGradientFill (const juce::var& gradientData)
{
    auto* data = gradientData.getArray();

    // A value that is no array is reported, while an array with fewer than six elements is ignored
    // without a report.
    if (data == nullptr)
    {
        rectangleResult = juce::Result::fail ("Gradient Data is not sufficient");
        return;
    }

    if (data->size() < 6)
        return;

    const auto& d = *data;
    const auto coordinate = [&] (int i) { return Limits::limitCoordinate ((double) d[i]); };

    juce::ColourGradient gradient (toColour (d[0]), coordinate (1), coordinate (2),
                                   toColour (d[3]), coordinate (4), coordinate (5), false);

    if (d.size() > 6)
    {
        gradient.isRadial = (bool) d[6];

        for (int i = 7; i < d.size(); i += 2)
        {
            // Positions are held within 0..1, the range a gradient covers. A last colour without a
            // position gets 0: with eight elements, i is 7 and there is no d[8] to read.
            const auto position = i + 1 < d.size() ? Limits::limitFloat ((double) d[i + 1], 0.0f, 1.0f) : 0.0f;
            gradient.addColour (position, toColour (d[i]));
        }
    }

    add (new Actions::setGradientFill (gradient));
}

void GraphicsObject::setFont (const juce::String& fontName, const juce::var& fontSize)
{
    // Limited before use, so that the font, the remembered size and the later measuring all work
    // with the same height.
    const auto size = Limits::limitFloat ((double) fontSize, 0.0f, Limits::maxFontHeight);

    // The controller hands out fonts of typefaces it already made; a plain name only names
    // a typeface, which JUCE makes on the message thread when the replay first draws with it.
    auto font = [&]
    {
        if (auto* mc = getMainController())
            return mc->createFontByName (fontName, size);

        return fontWithoutTypeface (size);
    }();

    // The action can't be asked for its font later, so name, size and spacing are kept for
    // getStringWidth(). The spacing goes back to 0, or a width measured now would still include
    // that of an earlier setFontWithSpacing().
    currentFontName = fontName;
    currentKerningFactor = 0.0f;
    currentFontSize = size;
    add (new Actions::setFont (font));
}

void GraphicsObject::setFontWithSpacing (const juce::String& fontName, const juce::var& fontSize, const juce::var& spacing)
{
    const auto size = Limits::limitFloat ((double) fontSize, 0.0f, Limits::maxFontHeight);
    // Negative spacing is allowed and moves the characters closer together, down to the same limit
    // as on the positive side.
    const auto kerning = Limits::limitFloat ((double) spacing, -Limits::maxFontSpacing, Limits::maxFontSpacing);

    auto font = [&]
    {
        if (auto* mc = getMainController())
            return mc->createFontByName (fontName, size);

        return fontWithoutTypeface (size);
    }();

    // The factor is a multiple of the font height: 0.1 at height 20 adds 2 units after each
    // character.
    font.setExtraKerningFactor (kerning);

    currentFontName = fontName;
    currentKerningFactor = kerning;
    currentFontSize = size;
    add (new Actions::setFont (font));
}

// Measures with the font of the latest setFont() or setFontWithSpacing() call, so a script has to
// set the font before it measures. Without a main controller the width is 0.
float GraphicsObject::getStringWidth (const juce::String& text)
{
    if (auto* mc = getMainController())
        return mc->getStringWidthForFont (text, currentFontName, currentFontSize, currentKerningFactor);

    return 0.0f;
}

void GraphicsObject::rotate (const juce::var& angleInRadian, const juce::var& centre)
{
    // An infinite or undefined angle counts as no rotation; otherwise it would spoil the whole
    // matrix.
    const auto angle = Limits::finiteOrZero ((double) angleInRadian);
    const auto c = getPointFromVar (centre);
    add (new Actions::addTransform (juce::AffineTransform::rotation (angle, c.x, c.y)));
}

// Mirrors about the middle of the area's size. Only width and height are used, so the area is
// taken to start at the origin.
void GraphicsObject::flip (bool horizontally, const juce::var& totalArea)
{
    const auto area = getIntRectangleFromVar (totalArea);
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();

    // The first matrix gives x' = w - x: with a width of 200, a point at 50 moves to 150. The
    // second does the same for y with the height: with 100, a point at 20 moves to 80.
    const auto t = horizontally ? juce::AffineTransform (-1.0f, 0.0f, w, 0.0f, 1.0f, 0.0f)
                                : juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, h);
    add (new Actions::addTransform (t));
}

//==============================================================================
void GraphicsObject::fillAll (const juce::var& colour)
{
    add (new Actions::fillAll (toColour (colour)));
}

void GraphicsObject::fillRect (const juce::var& area)
{
    add (new Actions::fillRect (getRectangleFromVar (area)));
}

void GraphicsObject::drawRect (const juce::var& area, const juce::var& borderSize)
{
    const auto r = getRectangleFromVar (area);
    add (new Actions::drawRect (r, Limits::limitThickness ((double) borderSize)));
}

// Reads either a plain number, which is the corner size for the default flags, or an object with
// "CornerSize" and "Rounded". The size is returned through the reference, the flags as the result.
Actions::CornerFlags GraphicsObject::getCornerData (const juce::var& cornerData, float& cornerSize)
{
    Actions::CornerFlags flags;

    if (cornerData.isObject())
    {
        cornerSize = Limits::limitCornerSize ((double) cornerData.getProperty ("CornerSize", 0.0));

        // Without this array the flags keep their defaults and only the size is taken from the
        // object.
        if (auto* rounded = cornerData.getProperty ("Rounded", {}).getArray())
        {
            // Missing flags read as false, like the other short arrays.
            flags.allRounded = false;
            // The order is top left, top right, bottom left, bottom right. An array of [true,
            // true] rounds just the two upper corners, because reading past the end gives an empty
            // value.
            flags.topLeft = (bool) (*rounded)[0];
            flags.topRight = (bool) (*rounded)[1];
            flags.bottomLeft = (bool) (*rounded)[2];
            flags.bottomRight = (bool) (*rounded)[3];
        }
    }
    else
    {
        cornerSize = Limits::limitCornerSize ((double) cornerData);
    }

    return flags;
}

void GraphicsObject::fillRoundedRectangle (const juce::var& area, const juce::var& cornerData)
{
    const auto r = getRectangleFromVar (area);
    float cornerSize = 0.0f;
    // Kept as a separate statement: inside the argument list below, the corner size could be read
    // before this call has written it, since C++ leaves the order of arguments open.
    const auto flags = getCornerData (cornerData, cornerSize);
    add (new Actions::fillRoundedRect (r, cornerSize, flags));
}

void GraphicsObject::drawRoundedRectangle (const juce::var& area, const juce::var& cornerData, const juce::var& borderSize)
{
    const auto r = getRectangleFromVar (area);
    float cornerSize = 0.0f;
    const auto flags = getCornerData (cornerData, cornerSize);
    add (new Actions::drawRoundedRectangle (r, cornerSize, Limits::limitThickness ((double) borderSize), flags));
}

void GraphicsObject::drawLine (const juce::var& x1, const juce::var& x2, const juce::var& y1, const juce::var& y2, const juce::var& thickness)
{
    // The script passes both x values first and then both y values; the action takes point by
    // point, so the two middle ones change places here.
    add (new Actions::drawLine (sanitised (x1), sanitised (y1), sanitised (x2), sanitised (y2),
                                Limits::limitThickness ((double) thickness)));
}

void GraphicsObject::drawHorizontalLine (const juce::var& y, const juce::var& x1, const juce::var& x2)
{
    // The row is a whole number while the ends may be fractions, as in JUCE's own horizontal line.
    add (new Actions::drawHorizontalLine (Limits::limitIntCoordinate (y), sanitised (x1), sanitised (x2)));
}

void GraphicsObject::drawVerticalLine (const juce::var& x, const juce::var& y1, const juce::var& y2)
{
    // The column is a whole number here, for the same reason as the row above.
    add (new Actions::drawVerticalLine (Limits::limitIntCoordinate (x), sanitised (y1), sanitised (y2)));
}

void GraphicsObject::drawEllipse (const juce::var& area, const juce::var& lineThickness)
{
    const auto r = getRectangleFromVar (area);
    add (new Actions::drawEllipse (r, (float) (double) lineThickness));
}

void GraphicsObject::fillEllipse (const juce::var& area)
{
    add (new Actions::fillEllipse (getRectangleFromVar (area)));
}

// Starts from a triangle in the unit square with its tip at the top centre, turns it, then fits it
// into the area. An angle of pi makes the tip point down.
juce::Path GraphicsObject::createTriangle (const juce::var& area, const juce::var& angle)
{
    juce::Path p;
    p.startNewSubPath (0.5f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.0f, 1.0f);
    p.closeSubPath();
    // The rotation is about the origin, which moves the triangle away; the fit below brings it
    // back, so the centre of rotation doesn't matter. Fitting first would let the turned shape
    // leave the area.
    p.applyTransform (juce::AffineTransform::rotation (Limits::finiteOrZero ((double) angle)));

    const auto r = getRectangleFromVar (area);
    // Proportions are not kept, so the triangle fills the area at any angle.
    p.scaleToFit (r.getX(), r.getY(), r.getWidth(), r.getHeight(), false);
    return p;
}

void GraphicsObject::drawTriangle (const juce::var& area, const juce::var& angle, const juce::var& lineThickness)
{
    const auto p = createTriangle (area, angle);
    // Mitered joints keep the three tips sharp. The stroke is centred on the outline, so half of
    // its thickness lies outside the area.
    const juce::PathStrokeType stroke (Limits::limitThickness ((double) lineThickness),
                                       juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    add (new Actions::drawPath (p, stroke));
}

void GraphicsObject::fillTriangle (const juce::var& area, const juce::var& angle)
{
    add (new Actions::fillPath (createTriangle (area, angle)));
}

namespace
{
// Tells whether the script gave an area at all. Any other value, such as 0, means that the path is
// drawn at its own coordinates.
bool isAreaValue (const juce::var& area)
{
    return area.isArray() || RectangleDynamicObject::fromVar (area) != nullptr;
}

// False for a straight horizontal or vertical line, whose bounds have no height or no width.
bool hasSize (juce::Rectangle<float> r)     { return r.getWidth() > 0.0f && r.getHeight() > 0.0f; }
} // namespace

// Fits the path into the area without keeping its proportions. The caller's path changes only when
// the result is true; on false it is as it was.
bool GraphicsObject::stretchPathInto (juce::Path& path, juce::Rectangle<float> area)
{
    // The scale is the area's size divided by that of the path, so a path without width or height
    // can't be stretched.
    if (! hasSize (path.getBounds()))
        return false;

    auto stretched = path;
    stretched.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), false);

    // A path with a tiny extent can need a scale so large that its points are no longer finite;
    // such a result is thrown away.
    if (! PathFactory::hasOnlyFinitePoints (stretched))
        return false;

    // Done last, once the stretched copy has passed the test.
    path.swapWithPath (stretched);
    return true;
}

void GraphicsObject::fillPath (const juce::var& path, const juce::var& area)
{
    auto* po = PathObject::fromVar (path);

    // A value that is not a path object draws nothing and leaves the result unchanged.
    if (po == nullptr)
        return;

    // Works on its own path, so stretching doesn't alter the script's object, which may be drawn
    // again with another area.
    auto p = po->getPath();

    // A path without extent encloses nothing to fill, so it is dropped even when no area is given.
    if (! hasSize (p.getBounds()) || ! Limits::isDrawable (p))
        return;

    // A path that can't be stretched is left out; it is not drawn at its own size instead.
    if (isAreaValue (area) && ! stretchPathInto (p, getRectangleFromVar (area)))
        return;

    add (new Actions::fillPath (p));
}

void GraphicsObject::drawPath (const juce::var& path, const juce::var& area, const juce::var& strokeStyle)
{
    auto* po = PathObject::fromVar (path);

    if (po == nullptr)
        return;

    auto p = po->getPath();

    // There is no test for extent here as in fillPath(), because a straight line can be stroked. A
    // line from 0, 5 to 20, 5 is drawn when no area is given.
    if (! Limits::isDrawable (p))
        return;

    if (isAreaValue (area))
    {
        const auto r = getRectangleFromVar (area);

        // With an area both sides need an extent: an empty area is refused here, and a flat path,
        // such as that same line, by the stretch.
        if (! hasSize (r) || ! stretchPathInto (p, r))
            return;
    }

    add (new Actions::drawPath (p, toPathStrokeType (strokeStyle)));
}

//==============================================================================
void GraphicsObject::drawText (const juce::String& text, const juce::var& area)
{
    add (new Actions::drawText (text, getRectangleFromVar (area)));
}

void GraphicsObject::drawAlignedText (const juce::String& text, const juce::var& area, const juce::String& alignment)
{
    // The area is converted in its own statement, before the alignment. The other way round, the
    // area would clear an error reported by the alignment.
    const auto r = getRectangleFromVar (area);
    add (new Actions::drawText (text, r, getJustification (alignment)));
}

void GraphicsObject::drawAlignedTextShadow (const juce::String& text, const juce::var& area,
                                            const juce::String& alignment, const juce::var& shadowData)
{
    // Area, alignment and shadow are converted in this order so that only the first can clear the
    // shared result; the two after it just add their own errors.
    const auto r = getRectangleFromVar (area);
    const auto j = getJustification (alignment);
    add (new Actions::drawTextShadow (text, r, j, toShadowParameters (shadowData, &rectangleResult)));
}

void GraphicsObject::drawFittedText (const juce::String& text, const juce::var& area, const juce::String& alignment,
                                     const juce::var& maxLines, const juce::var& scale)
{
    // Fitted text is laid out in whole numbers, so the area is rounded here.
    const auto r = Limits::roundRectangle (getRectangleFromVar (area));
    const auto j = getJustification (alignment);
    // A negative number of lines becomes 0 and a huge one is cut to the limit.
    add (new Actions::drawFittedText (text, r, j, Limits::limitInt (maxLines, 0, Limits::maxTextLines),
                                      (float) (double) scale));
}

void GraphicsObject::drawMultiLineText (const juce::String& text, const juce::var& xy, const juce::var& maxWidth,
                                        const juce::String& alignment, const juce::var& leading)
{
    // A missing element, or a position that is no array, reads as 0: the text is drawn at
    // the origin then.
    const auto element = [&xy] (int i)
    {
        auto* position = xy.getArray();
        return position != nullptr ? (*position)[i] : juce::var();
    };

    const auto x = Limits::limitIntCoordinate (element (0));
    const auto y = Limits::limitIntCoordinate (element (1));

    // The width is held at 0 or above and below the coordinate limit, as the text is wrapped to
    // it.
    add (new Actions::drawMultiLineText (text, x, y, Limits::limitInt (maxWidth, 0, (int) Limits::maxCoordinate),
                                         getJustification (alignment), (float) (double) leading));
}

void GraphicsObject::drawMarkdownText (const juce::var& markdownRenderer)
{
    auto* markdown = MarkdownObject::fromVar (markdownRenderer);

    // Here, unlike with the paths, a wrong object is reported to the script.
    if (markdown == nullptr)
    {
        rectangleResult = juce::Result::fail ("not a markdown renderer");
        return;
    }

    // Added without bounds too: the renderer's bounds can still be set before the next replay.
    const auto bounds = markdown->getTextBounds();

    // Only reported; the action is added all the same.
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        rectangleResult = juce::Result::fail ("You have to call setTextBounds() before using this method");

    // This is the renderer's own action and not a new one, which is how bounds set later still
    // reach the replay.
    add (markdown->getDrawAction().get());
}

//==============================================================================
void GraphicsObject::drawImage (const juce::String& imageName, const juce::var& area, const juce::var& xOffset, const juce::var& yOffset)
{
    // Only the vertical offset is used; the horizontal one is part of the script signature without
    // an effect.
    juce::ignoreUnused (xOffset);
    juce::Image image;

    // Images are found by the name under which the parent loaded them. A panel and a look and feel
    // each keep their own, so the same name can mean different images.
    if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (parentObject.get()))
        image = panel->getLoadedImage (imageName);
    else if (auto* laf = dynamic_cast<ScriptedLookAndFeel*> (parentObject.get()))
        image = laf->getLoadedImage (imageName);
    else
        rectangleResult = juce::Result::fail ("drawImage is only allowed in a panel's paint routine");

    if (! image.isValid())
    {
        // The placeholder goes first because it converts the area, which clears the result; the
        // report after it would otherwise be lost.
        addPlaceholderForMissingImage (area);
        rectangleResult = juce::Result::fail ("Image " + imageName + " not found");
        return;
    }

    const auto r = getRectangleFromVar (area);

    // An area without width shows nothing and would make the zoom below divide by zero.
    if (r.getWidth() == 0.0f)
        return;

    // Image pixels per unit of the area: an image 400 wide in an area 200 wide gives 2.
    const auto zoom = (float) ((double) image.getWidth() / (double) r.getWidth());
    add (new Actions::drawImage (image, r, zoom, Limits::limitIntCoordinate (yOffset)));
}

// Makes a missing image visible in the interface as a grey box with a black frame and the text
// "XXX", so the place isn't just left empty.
void GraphicsObject::addPlaceholderForMissingImage (const juce::var& area)
{
    add (new Actions::setColour (juce::Colour (0xff808080)));
    add (new Actions::fillRect (getRectangleFromVar (area)));
    add (new Actions::setColour (juce::Colour (0xff000000)));
    add (new Actions::drawRect (getRectangleFromVar (area), 1.0f));

    auto* mc = getMainController();
    // The controller's built-in font is preferred; without a controller the font only names its
    // typeface, as in setFont().
    add (new Actions::setFont (mc != nullptr ? mc->getBuiltInFont (14.0f) : fontWithoutTypeface (14.0f)));
    add (new Actions::drawText ("XXX", getRectangleFromVar (area), juce::Justification::centred));
}

void GraphicsObject::drawDropShadow (const juce::var& area, const juce::var& colour, const juce::var& radius)
{
    const auto r = getIntRectangleFromVar (area);

    Actions::ShadowParameters shadow;
    shadow.colour = toColour (colour);
    // A negative radius becomes 0 and a large one is cut to the limit; the other shadow methods
    // use the same range.
    shadow.radius = Limits::limitInt (radius, 0, Limits::maxBlurRadius);
    add (new Actions::drawDropShadow (r, shadow));
}

void GraphicsObject::addDropShadowFromAlpha (const juce::var& colour, const juce::var& radius)
{
    juce::DropShadow shadow;
    shadow.colour = toColour (colour);
    shadow.radius = Limits::limitInt (radius, 0, Limits::maxBlurRadius);
    add (new Actions::addDropShadowFromAlpha (shadow));
}

// Serves both the drop shadow and the inner shadow. An area is required here: the path is
// stretched in every case, without the choice that fillPath() offers.
void GraphicsObject::drawShadowFromPath (const juce::var& path, const juce::var& area, const juce::var& colour,
                                         const juce::var& radius, const juce::var& offset, bool inner)
{
    const auto r = getRectangleFromVar (area);
    const auto o = getPointFromVar (offset);

    auto* po = PathObject::fromVar (path);

    if (po == nullptr)
        return;

    auto p = po->getPath();

    // The drawable test comes first, so the stretch isn't spent on a path that is refused anyway.
    if (! Limits::isDrawable (p) || ! stretchPathInto (p, r))
        return;

    Actions::ShadowParameters shadow;
    shadow.colour = toColour (colour);
    shadow.radius = Limits::limitInt (radius, 0, Limits::maxBlurRadius);
    // The offset is cut towards zero: 2.7 becomes 2 and -2.7 becomes -2.
    shadow.offset = { (int) o.x, (int) o.y };
    shadow.inner = inner;
    add (new Actions::drawDropShadowFromPath (p, shadow));
}

void GraphicsObject::drawRepaintMarker (const juce::String& label)
{
    // An empty label is replaced so that the marker still shows some text.
    add (new Actions::drawRepaintMarker (label.isEmpty() ? juce::String ("anonymous repaint") : label));
}

void GraphicsObject::drawSVG (const juce::var& svgObject, const juce::var& bounds, const juce::var& opacity)
{
    // Only a check of the type. The action below is given the var itself and not the pointer found
    // here.
    if (SVGObject::fromVar (svgObject) == nullptr)
    {
        rectangleResult = juce::Result::fail ("not a SVG object");
        return;
    }

    // The bounds leave the rectangle result as it is.
    const auto r = Limits::limitRectangle (ScriptValueConversion::toRectangle (bounds, nullptr));
    // An opacity that is not finite counts as 0.
    add (new Actions::drawSVG (Limits::finiteOrZero ((double) opacity), r, svgObject));
}

void GraphicsObject::drawFFTSpectrum (const juce::var& fftObject, const juce::var& area)
{
    // Anything but an FFT object draws nothing, without a report.
    auto* fft = ScriptingObjects::ScriptFFT::fromVar (fftObject);

    if (fft == nullptr)
        return;

    const auto quality = fft->getParameters()->resamplingQuality;
    // The area's conversion gets no result to write to, so an unusable area goes unreported, as a
    // wrong object does above.
    const auto r = Limits::limitRectangle (ScriptValueConversion::toRectangle (area, nullptr));
    // The spectrum image is asked for now, while the script draws, and not during the replay.
    add (new Actions::drawFFTSpectrum (quality, fft->getSpectrumImage (false), r));
}

//==============================================================================
ScriptedDrawActions::ShadowParameters GraphicsObject::toShadowParameters (const juce::var& shadowData, juce::Result* result)
{
    Actions::ShadowParameters p;

    // Parameters that are no object are reported, but the caller still gets something it can draw:
    // the colour has an alpha of 0, so that shadow is invisible. The result pointer may be null.
    if (! shadowData.isObject())
    {
        if (result != nullptr)
            *result = juce::Result::fail ("shadowData needs to be a JSON object with the shadow parameters");

        p.colour = juce::Colour (0u);
        p.radius = 1;
        return p;
    }

    // Black with full alpha when no colour is given. The cast is needed because the literal is an
    // unsigned int, for which juce::var has no constructor of its own.
    p.colour = toColour (shadowData.getProperty ("Colour", (juce::int64) 0xff000000));

    // A missing second element reads as 0, so [4] shifts the shadow by 4 to the right only.
    // Without an array the offset keeps its default.
    if (auto* offset = shadowData.getProperty ("Offset", {}).getArray())
        p.offset = { Limits::limitIntCoordinate ((*offset)[0]), Limits::limitIntCoordinate ((*offset)[1]) };

    p.inner = (bool) shadowData.getProperty ("Inner", false);
    // A missing radius or spread counts as 0, and both have a lower limit of 0.
    p.radius = Limits::limitInt (shadowData.getProperty ("Radius", 0), 0, Limits::maxBlurRadius);
    p.spread = Limits::limitInt (shadowData.getProperty ("Spread", 0), 0, Limits::maxShadowSpread);
    return p;
}

// A plain number is taken as the thickness, with JUCE's defaults for the rest. An object can also
// name the joints and the end caps.
juce::PathStrokeType GraphicsObject::toPathStrokeType (const juce::var& strokeStyle)
{
    if (! strokeStyle.isObject())
        return juce::PathStrokeType (Limits::limitThickness ((double) strokeStyle));

    // The order must match JUCE's enums, because the position of a name is cast straight to the
    // enum value: "square" is at 1, which is PathStrokeType::square. The joints below follow the
    // same rule.
    static const juce::StringArray endCaps { "butt", "square", "rounded" };
    static const juce::StringArray joints { "mitered", "curved", "beveled" };

    // A missing or unknown style name keeps JUCE's default for it.
    const auto endCap = endCaps.indexOf (strokeStyle.getProperty ("EndCapStyle", "").toString());
    // An unknown name gives -1, which has to be sorted out before the cast, as no enum value
    // belongs to it.
    const auto joint = joints.indexOf (strokeStyle.getProperty ("JointStyle", "").toString());

    // An object without "Thickness" is stroked with a thickness of 1.
    return juce::PathStrokeType (Limits::limitThickness ((double) strokeStyle.getProperty ("Thickness", 1.0)),
                                 joint >= 0 ? (juce::PathStrokeType::JointStyle) joint : juce::PathStrokeType::mitered,
                                 endCap >= 0 ? (juce::PathStrokeType::EndCapStyle) endCap : juce::PathStrokeType::butt);
}

} // namespace orvo::ScriptingObjects
