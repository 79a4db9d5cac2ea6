#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/threading/TwoPhaseUseCount.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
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

    /** The lookup buffer of getTableSize() values that readers find now. */
    virtual float* getWritePointer() = 0;

    /** The points as base64 text, or the empty string for the default ramp. */
    virtual juce::String exportData() const;

    /** Replaces the points from exportData() text; the empty string restores the default ramp.
        Text without a whole point, or with a point that is not finite, leaves the points as they are.
    */
    virtual void restoreData (const juce::String& savedString);

    /** Recomputes the lookup values from the points. The new values go into the buffer no
        reader uses, under the data's write lock, and then take the place of the old ones: a
        reader holding a ReadScope, or reading under the data's read lock, sees the old or the
        new values whole. Waits for readers of that buffer, so never on the audio thread.
    */
    virtual void fillLookUpTable();

    /** The lookup values readers find now (see ReadScope). */
    virtual const float* getReadPointer() const = 0;

    /** Audio thread: the lookup values as they are now, kept whole for as long as this lives
        (a recompute meanwhile writes the other buffer, and waits for this one before writing
        it). Neither allocates nor waits; keep it for no longer than a block.
    */
    class ReadScope
    {
    public:
        explicit ReadScope (const Table& t) noexcept;
        ~ReadScope();

        const float* get() const noexcept       { return values; }

    private:
        const TwoPhaseUseCount::ScopedUse use;      // its phase is the buffer's index
        const float* values = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ReadScope)
    };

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

protected:
    /** One of the two lookup buffers of getTableSize() values (index 0 or 1). */
    virtual float* getLookupBuffer (int index) = 0;

    /** The buffer readers find now. */
    int getCurrentBufferIndex() const noexcept      { return readers.getCurrentPhase(); }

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

    // The readers of the two buffers: the current phase is the buffer they find now.
    TwoPhaseUseCount readers;
    juce::CriticalSection fillLock;         // one recompute at a time

    JUCE_DECLARE_WEAK_REFERENCEABLE (Table)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Table)
};

} // namespace orvo
