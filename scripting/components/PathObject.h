#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <juce_graphics/juce_graphics.h>

namespace orvo::ScriptingObjects
{

/** The script object "Path": one juce::Path that a script builds with lines, curves and ready-made
    shapes, queries (bounds, length, points, intersections, containment), strokes into a new path
    and stores or restores as text. The graphics object fills and strokes it, look-and-feel
    functions draw it.

    Every number a script gives is limited before it reaches the path (finite, within
    maxCoordinate; angles within maxRadians; side counts within maxPolygonSides), and paths read
    from stored data are limited the same way, so that no later flattening, stroking or drawing of
    the path runs for ever or allocates without bound. Script thread only: no method locks.
*/
class PathObject  : public ConstScriptingObject
{
public:
    /** The largest coordinate, size or thickness a path keeps; larger values are clamped. */
    static constexpr float maxCoordinate = 1.0e6f;

    /** The largest angle (about a hundred turns) an arc or pie segment starts or ends at. */
    static constexpr float maxRadians = 628.0f;

    /** The most sides of a polygon and points of a star. */
    static constexpr int maxPolygonSides = 4096;

    /** The most dashes a dashed outline may have; a finer pattern gives no outline. */
    static constexpr int maxDashes = 10000;

    explicit PathObject (ScriptEngineOwner* owner);
    ~PathObject() override;

    juce::Identifier getObjectName() const override;

    /** The path object a script value holds, or none. */
    static PathObject* fromVar (const juce::var& value) noexcept;

    /** The path; changed only through the methods below, which keep it within the limits. */
    const juce::Path& getPath() const noexcept                  { return path; }

    /** Replaces the path, limited as every loaded path is. */
    void setPath (const juce::Path& newPath);

    /** The bounds as "x y width height". */
    juce::String getDebugValue() const override;

    //==============================================================================
    /** A base64 text as toBase64() writes it, an array of byte values, or another path object;
        any other value leaves the path unchanged.
    */
    void loadFromData (const juce::var& data);

    void closeSubPath();
    void clear();
    void startNewSubPath (const juce::var& x, const juce::var& y);
    void lineTo (const juce::var& x, const juce::var& y);
    void quadraticTo (const juce::var& cx, const juce::var& cy, const juce::var& x, const juce::var& y);
    void cubicTo (const juce::var& cxy1, const juce::var& cxy2, const juce::var& x, const juce::var& y);
    void addQuadrilateral (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3, const juce::var& xy4);
    void addArc (const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians);
    void addPieSegment (const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians,
                        const juce::var& innerCircleProportionalSize);
    void addEllipse (const juce::var& area);
    void addRectangle (const juce::var& area);
    void addRoundedRectangle (const juce::var& area, const juce::var& cornerSize);
    void addRoundedRectangleCustomisable (const juce::var& area, const juce::var& cornerSizeXY, const juce::var& boolCurves);
    void addTriangle (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3);
    void addPolygon (const juce::var& centre, const juce::var& numSides, const juce::var& radius, const juce::var& angle);
    void addArrow (const juce::var& start, const juce::var& end, const juce::var& thickness,
                   const juce::var& headWidth, const juce::var& headLength);
    void addStar (const juce::var& centre, const juce::var& numPoints, const juce::var& innerRadius,
                  const juce::var& outerRadius, const juce::var& angle);
    void scaleToFit (const juce::var& x, const juce::var& y, const juce::var& width, const juce::var& height,
                     const juce::var& preserveProportions);
    void roundCorners (const juce::var& radius);

    //==============================================================================
    /** [x, y] of the point that far along the path. */
    juce::var getPointOnPath (const juce::var& distance) const;

    /** [x, y] where the line from start to end crosses the path, or false when it misses. */
    juce::var getIntersection (const juce::var& start, const juce::var& end, const juce::var& keepSectionOutsidePath) const;

    bool contains (const juce::var& point) const;

    /** The bounds scaled by the factor, as [x, y, width, height] (or a rectangle object). */
    juce::var getBounds (const juce::var& scaleFactor) const;

    /** Widens the bounds to the area with two empty sub-paths at its corners. */
    void setBounds (const juce::var& area);

    float getLength() const;

    /** A new path object with the outline of this one; this one does not change. */
    juce::var createStrokedPath (const juce::var& strokeData, const juce::var& dashData) const;

    juce::String toString() const;
    juce::String toBase64() const;
    void fromString (const juce::String& text);

    /** The y of the first left-to-right segment over x, or undefined. */
    juce::var getYAt (const juce::var& x) const;

    //==============================================================================
    /** A script number as a float, NaN, infinities and denormals made 0. */
    static float sanitisedNumber (const juce::var& value) noexcept;

    /** A finite coordinate within maxCoordinate (NaN gives 0). */
    static float limitCoordinate (float value) noexcept;

    /** A copy whose every coordinate is limited; the same path when nothing needed it. */
    static juce::Path limitPath (const juce::Path& source);

private:
    void registerMethods();

    /** Elements 0 and 1 of an array (missing ones 0); false, and nothing read, for a non-array. */
    static bool readPair (const juce::var& value, juce::Point<float>& result);

    static juce::Rectangle<float> limitedRectangle (const juce::var& area);
    static juce::Point<float> limitedPoint (const juce::var& point);
    static float limitedAngle (const juce::var& value) noexcept;

    juce::Path path;
    bool rectangleAsObject = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathObject)
};

} // namespace orvo::ScriptingObjects
