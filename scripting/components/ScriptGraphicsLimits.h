#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace orvo::ScriptGraphicsLimits
{

/** The ranges every number a script hands to the drawing code is limited to before it reaches
    JUCE's geometry, its int conversions or an image allocation. Scripts can pass NaN, infinities
    or 1e300; JUCE's renderers convert coordinates to fixed-point integers and would overflow (or
    allocate gigabytes for a blur), so each kind of value gets one bound here and every binding
    uses the same one.
*/

/** Coordinates and sizes of areas, points and lines, in either direction. */
static constexpr float maxCoordinate = 100000.0f;

/** How far the recorded transforms together may move what is drawn: each rotation or flip
    stays inside the coordinate range, but many of them add up.
*/
static constexpr float maxTransformedCoordinate = 10.0f * maxCoordinate;

/** Stroke and border thickness. */
static constexpr float maxLineThickness = 10000.0f;

/** Corner size of rounded rectangles. */
static constexpr float maxCornerSize = maxCoordinate;

/** Blur and shadow radii, in pixels. */
static constexpr int maxBlurRadius = 100;

/** Shadow spread, in pixels. */
static constexpr int maxShadowSpread = 100;

/** Number of sides (or points) of a generated polygon or star. */
static constexpr int maxPolygonSides = 1024;

/** Depth of nested layers opened by one paint routine. */
static constexpr int maxLayerDepth = 32;

/** Width and height of any image made for a script's drawing. The images a panel's replay
    makes for its layers have a bound of their own on the pixels they hold together
    (DrawActions::ReplayImage), since a script chooses how many it nests.
*/
static constexpr int maxImageSize = 8192;

/** Font height in pixels, and extra spacing between characters as a fraction of it. */
static constexpr float maxFontHeight = 1000.0f;
static constexpr float maxFontSpacing = 10.0f;

/** Lines of fitted text. */
static constexpr int maxTextLines = 1000;

//==============================================================================
/** NaN, infinities and denormals give 0, and so do numbers too large for a float (they
    would be infinite once converted).
*/
inline float finiteOrZero (double v) noexcept
{
    if (! std::isfinite (v) || std::abs (v) < (double) std::numeric_limits<float>::min()
        || std::abs (v) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    return (float) v;
}

/** A finite value inside the range; NaN and infinities give 0 before limiting. */
inline float limitFloat (double v, float lo, float hi) noexcept
{
    return juce::jlimit (lo, hi, finiteOrZero (v));
}

inline float limitCoordinate (double v) noexcept       { return limitFloat (v, -maxCoordinate, maxCoordinate); }
inline float limitThickness (double v) noexcept        { return limitFloat (v, 0.0f, maxLineThickness); }
inline float limitCornerSize (double v) noexcept       { return limitFloat (v, 0.0f, maxCornerSize); }

/** An integer inside the range, truncated towards zero; NaN and infinities give 0. */
inline int limitInt (double v, int lo, int hi) noexcept
{
    if (! std::isfinite (v))
        return juce::jlimit (lo, hi, 0);

    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (v));
}

/** A script value's number as a limited integer (strings by their numeric reading). */
inline int limitInt (const juce::var& v, int lo, int hi)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, (juce::int64) v);

    return limitInt ((double) v, lo, hi);
}

inline int limitIntCoordinate (const juce::var& v)     { return limitInt (v, -(int) maxCoordinate, (int) maxCoordinate); }

inline juce::Point<float> limitPoint (juce::Point<float> p) noexcept
{
    return { limitCoordinate (p.x), limitCoordinate (p.y) };
}

inline juce::Rectangle<float> limitRectangle (juce::Rectangle<float> r) noexcept
{
    return { limitCoordinate (r.getX()), limitCoordinate (r.getY()),
             limitCoordinate (r.getWidth()), limitCoordinate (r.getHeight()) };
}

/** A rectangle whose values each stay inside the integer coordinate range. */
inline juce::Rectangle<int> truncateRectangle (juce::Rectangle<float> r) noexcept
{
    r = limitRectangle (r);
    return { (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight() };
}

/** Each value rounded to the nearest integer, ties to even. */
inline juce::Rectangle<int> roundRectangle (juce::Rectangle<float> r) noexcept
{
    r = limitRectangle (r);
    return { (int) std::nearbyint (r.getX()), (int) std::nearbyint (r.getY()),
             (int) std::nearbyint (r.getWidth()), (int) std::nearbyint (r.getHeight()) };
}

/** True when every point of the path is finite and inside the coordinate range. */
inline bool isDrawable (const juce::Path& p)
{
    const auto b = p.getBounds();
    const auto inRange = [] (float v) { return std::isfinite (v) && std::abs (v) <= maxCoordinate; };
    return inRange (b.getX()) && inRange (b.getY()) && inRange (b.getRight()) && inRange (b.getBottom());
}

} // namespace orvo::ScriptGraphicsLimits
