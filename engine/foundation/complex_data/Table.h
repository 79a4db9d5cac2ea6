#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace orvo
{

/** The editable curve that modulators, shaping effects, sampler envelopes and script tables
    use to map a normalised input to a normalised output.

    The curve is a list of graph points joined by straight or curved segments; from it the
    table computes a fixed array of lookup values that the audio thread reads without locks.
    Editors and scripts change the points under the data lock and listeners hear of it through
    the notifier. The points are saved as a short base64 text (empty for the default ramp).
*/
class Table  : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Table>;
    using ValueTextConverter = std::function<juce::String (float)>;

    /** A point of the curve; its curve value shapes the segment that ends at it (0.5 is a
        straight line). All values lie in 0 ... 1.
    */
    struct GraphPoint
    {
        float x = 0.0f;
        float y = 0.0f;
        float curve = 0.5f;
    };

    /** A listener that gets display positions and content changes as two separate calls. */
    class Listener  : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

        /** A new display position. */
        virtual void indexChanged (double /*newPosition*/) {}

        /** The point at this index changed (-1: the whole graph). */
        virtual void graphHasChanged (int pointIndex) = 0;
    };

    //==============================================================================
    /** Starts with the default ramp {0, 0} to {1, 1}. */
    Table();
    ~Table() override;

    /** Restores the points from their string form; always succeeds. */
    bool fromBase64String (const juce::String& b64) override;
    juce::String toBase64String() const override;

    /** The number of lookup values. */
    virtual int getTableSize() const = 0;

    /** The lookup buffer of getTableSize() values. */
    virtual float* getWritePointer() = 0;

    /** The points as base64 text, or the empty string for the default ramp. */
    virtual juce::String exportData() const;

    /** Replaces the points from exportData() text; the empty string restores the default ramp.
        Text without a whole point, or with a point that is not finite, leaves the points as they are.
    */
    virtual void restoreData (const juce::String& savedString);

    /** Recomputes the lookup values from the points. */
    virtual void fillLookUpTable();

    /** The lookup values; read by the audio thread without locks. */
    virtual const float* getReadPointer() const = 0;

    //==============================================================================
    /** The text of a value in percent: 0.256 gives "26%". */
    static juce::String getDefaultValueText (float value);

    void setXTextConverter (const ValueTextConverter& f)    { xConverter = f; }
    void setYTextConverter (const ValueTextConverter& f)    { yConverter = f; }

    /** The converter's text, or the value with two decimals when there is no converter. */
    juce::String getXValueText (float value) const;
    juce::String getYValueText (float value) const;

    //==============================================================================
    int getNumGraphPoints() const;

    /** A copy of the point; a default point for an index out of range. */
    GraphPoint getGraphPoint (int index) const;

    /** The points as an array of [x, y, curve] arrays. */
    juce::var getGraphPointsAsArray() const;

    /** Appends a point (points are ordered by x when the lookup values are computed); a point
        with a value that is not finite is refused.
    */
    void addTablePoint (float x, float y, float curve = 0.5f);

    /** Changes a point; the first and last point keep their x. An index out of range, or a value
        that is not finite, changes nothing, but the table still recomputes and notifies.
    */
    void setTablePoint (int index, float x, float y, float curve);

    /** Restores the default ramp. */
    void reset();

    /** Replaces all points (not with an empty list or one holding a value that is not finite);
        recomputes the lookup values when refill is true.
    */
    void setGraphPoints (const GraphPoint* points, int numPoints, bool refill);

    /** The edge levels used when the outline is built with edges (-1: none). */
    void setStartAndEndY (float start, float end);

    /** Computes the lookup values into a caller's array. */
    void fillExternalLookupTable (float* values, int numValues) const;

    /** The outline of the curve in the unit square, with y pointing down. */
    void createPath (juce::Path& path, bool close, bool withEdges) const;

    //==============================================================================
    /** The base64 text of an array of [x, y, curve] arrays (missing entries count as 0). */
    static juce::String convertArrayToBase64 (const juce::var& pointArray);

    /** The array of [x, y, curve] arrays stored in base64 text; undefined when the text decodes
        to nothing.
    */
    static juce::var convertBase64ToArray (const juce::String& b64);

private:
    static juce::Array<GraphPoint> getDefaultGraph();
    static juce::String pointsToBase64 (const juce::Array<GraphPoint>& points);
    static bool base64ToPoints (const juce::String& b64, juce::Array<GraphPoint>& points);

    void pointsChanged (int index);
    void computeLookup (float* values, int numValues) const;
    void sortPoints();

    juce::Array<GraphPoint> graphPoints;
    float startY = -1.0f;
    float endY = -1.0f;
    ValueTextConverter xConverter, yConverter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Table)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Table)
};

} // namespace orvo
