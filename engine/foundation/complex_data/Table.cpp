#include "engine/foundation/complex_data/Table.h"

#include "engine/foundation/helpers/Base64Helpers.h"

#include <algorithm>
#include <cmath>

namespace orvo
{

namespace
{
    constexpr float flatteningTolerance = 0.001f;
    constexpr size_t bytesPerPoint = sizeof (Table::GraphPoint);

    static_assert (bytesPerPoint == 12, "a stored point is three 32-bit floats");

    float limit01 (float v)
    {
        return juce::jlimit (0.0f, 1.0f, v);
    }

    // The 0..1 limit lets NaN through, and the lookup values (read unchecked on the audio
    // thread) and the next save would carry whatever such a point makes of them.
    bool isFinite (float x, float y, float curve)
    {
        return std::isfinite (x) && std::isfinite (y) && std::isfinite (curve);
    }

    bool areFinite (const Table::GraphPoint* points, int numPoints)
    {
        for (int i = 0; i < numPoints; ++i)
            if (! isFinite (points[i].x, points[i].y, points[i].curve))
                return false;

        return true;
    }

    /** An entry of a script's point array; missing entries count as 0. */
    float getEntry (const juce::var& point, int index)
    {
        if (auto* entries = point.getArray(); entries != nullptr && juce::isPositiveAndBelow (index, entries->size()))
            return (float) entries->getReference (index);

        return 0.0f;
    }
}

//==============================================================================
void Table::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    if (t == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        indexChanged ((double) newValue);
    else if (t == ComplexDataUIUpdaterBase::EventType::ContentChange)
        graphHasChanged ((int) newValue);
}

//==============================================================================
Table::Table()
    : graphPoints (getDefaultGraph()),
      xConverter (getDefaultValueText),
      yConverter (getDefaultValueText)
{
}

Table::~Table()
{
    masterReference.clear();
}

juce::Array<Table::GraphPoint> Table::getDefaultGraph()
{
    juce::Array<GraphPoint> points;
    points.add ({ 0.0f, 0.0f, 0.5f });
    points.add ({ 1.0f, 1.0f, 0.5f });
    return points;
}

juce::String Table::getDefaultValueText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

juce::String Table::getXValueText (float value) const
{
    return xConverter ? xConverter (value) : juce::String (value, 2);
}

juce::String Table::getYValueText (float value) const
{
    return yConverter ? yConverter (value) : juce::String (value, 2);
}

//==============================================================================
juce::String Table::pointsToBase64 (const juce::Array<GraphPoint>& points)
{
    return juce::MemoryBlock (points.begin(), (size_t) points.size() * bytesPerPoint).toBase64Encoding();
}

bool Table::base64ToPoints (const juce::String& b64, juce::Array<GraphPoint>& points)
{
    juce::MemoryBlock block;

    if (! Base64Helpers::decodeMemoryBlock (b64, block))
        return false;

    const auto numPoints = (int) (block.getSize() / bytesPerPoint);

    // A block without one whole point counts as decoding to nothing.
    if (numPoints == 0)
        return false;

    juce::Array<GraphPoint> decoded;
    decoded.resize (numPoints);
    block.copyTo (decoded.getRawDataPointer(), 0, (size_t) numPoints * bytesPerPoint);

    // So does a block with a point that is not a number.
    if (! areFinite (decoded.begin(), numPoints))
        return false;

    // Edited points always lie in the unit square; a text from elsewhere is held to it too,
    // so that the editor can reach every point it shows.
    for (auto& p : decoded)
        p = { limit01 (p.x), limit01 (p.y), limit01 (p.curve) };

    points.swapWith (decoded);
    return true;
}

juce::String Table::exportData() const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    const auto isDefault = graphPoints.size() == 2
                        && graphPoints[0].x == 0.0f && graphPoints[0].y == 0.0f
                        && graphPoints[1].x == 1.0f && graphPoints[1].y == 1.0f
                        && graphPoints[1].curve == 0.5f;

    return isDefault ? juce::String() : pointsToBase64 (graphPoints);
}

void Table::restoreData (const juce::String& savedString)
{
    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        if (savedString.isEmpty())
        {
            graphPoints = getDefaultGraph();
        }
        else
        {
            juce::Array<GraphPoint> restored;

            if (base64ToPoints (savedString, restored))
                graphPoints.swapWith (restored);
        }
    }

    pointsChanged (-1);
}

bool Table::fromBase64String (const juce::String& b64)
{
    restoreData (b64);
    return true;
}

juce::String Table::toBase64String() const
{
    return exportData();
}

juce::String Table::convertArrayToBase64 (const juce::var& pointArray)
{
    juce::Array<GraphPoint> points;

    if (auto* list = pointArray.getArray())
        for (const auto& p : *list)
            points.add ({ getEntry (p, 0), getEntry (p, 1), getEntry (p, 2) });

    return pointsToBase64 (points);
}

juce::var Table::convertBase64ToArray (const juce::String& b64)
{
    juce::Array<GraphPoint> points;

    if (! base64ToPoints (b64, points))
        return juce::var::undefined();

    juce::Array<juce::var> list;

    for (const auto& p : points)
        list.add (juce::Array<juce::var> { p.x, p.y, p.curve });

    return list;
}

//==============================================================================
int Table::getNumGraphPoints() const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return graphPoints.size();
}

Table::GraphPoint Table::getGraphPoint (int index) const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return graphPoints[index];
}

juce::var Table::getGraphPointsAsArray() const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    juce::Array<juce::var> list;

    for (const auto& p : graphPoints)
        list.add (juce::Array<juce::var> { p.x, p.y, p.curve });

    return list;
}

void Table::addTablePoint (float x, float y, float curve)
{
    if (! isFinite (x, y, curve))
        return;

    int newIndex;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        graphPoints.add ({ limit01 (x), limit01 (y), limit01 (curve) });
        newIndex = graphPoints.size() - 1;
    }

    pointsChanged (newIndex);
}

void Table::setTablePoint (int index, float x, float y, float curve)
{
    {
        // The write side, so that two editing threads cannot tear a point or the sort.
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

        if (juce::isPositiveAndBelow (index, graphPoints.size()) && isFinite (x, y, curve))
        {
            auto& p = graphPoints.getReference (index);

            if (index != 0 && index != graphPoints.size() - 1)
                p.x = limit01 (x);

            p.y = limit01 (y);
            p.curve = limit01 (curve);
        }
    }

    pointsChanged (index);
}

void Table::reset()
{
    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        graphPoints = getDefaultGraph();
    }

    pointsChanged (-1);
}

void Table::setGraphPoints (const GraphPoint* points, int numPoints, bool refill)
{
    // A table without points has no curve to draw or compute, so an empty list is refused.
    if (points != nullptr && numPoints > 0 && areFinite (points, numPoints))
    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        graphPoints.clearQuick();
        graphPoints.addArray (points, numPoints);
    }

    if (refill)
        fillLookUpTable();

    getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

void Table::setStartAndEndY (float start, float end)
{
    startY = start;
    endY = end;
    fillLookUpTable();
}

void Table::pointsChanged (int index)
{
    fillLookUpTable();
    getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, index);
}

//==============================================================================
void Table::createPath (juce::Path& path, bool close, bool withEdges) const
{
    path.clear();

    // Empty sub-paths in the corners keep the bounds at the unit square.
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (1.0f, 1.0f);
    path.startNewSubPath (0.0f, 1.0f);
    path.startNewSubPath (1.0f, 0.0f);

    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    if (graphPoints.isEmpty())
        return;

    const auto& first = graphPoints.getReference (0);

    if (withEdges)
    {
        path.startNewSubPath (0.0f, 1.0f - juce::jmax (startY, 0.0f));
        path.lineTo (0.0f, 1.0f - first.y);
    }
    else
    {
        path.startNewSubPath (0.0f, 1.0f - first.y);
    }

    for (int i = 1; i < graphPoints.size(); ++i)
    {
        const auto& q = graphPoints.getReference (i - 1);
        const auto& p = graphPoints.getReference (i);
        const auto c = p.curve;

        if (c == 0.5f)
        {
            path.lineTo (p.x, 1.0f - p.y);
        }
        else
        {
            path.quadraticTo (c * q.x + (1.0f - c) * p.x,
                              c * (1.0f - p.y) + (1.0f - c) * (1.0f - q.y),
                              p.x, 1.0f - p.y);
        }
    }

    if (withEdges)
        path.lineTo (1.0f, 1.0f - juce::jmax (endY, 0.0f));

    if (close)
        path.closeSubPath();
}

void Table::sortPoints()
{
    const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

    std::stable_sort (graphPoints.begin(), graphPoints.end(),
                      [] (const GraphPoint& a, const GraphPoint& b) { return a.x < b.x; });
}

void Table::computeLookup (float* values, int numValues) const
{
    if (values == nullptr || numValues <= 0)
        return;

    juce::Path path;
    createPath (path, false, false);

    juce::PathFlatteningIterator it (path, juce::AffineTransform(), flatteningTolerance);
    auto hasSegment = it.next();

    for (int i = 0; i < numValues; ++i)
    {
        const auto x = numValues > 1 ? (float) i / (float) (numValues - 1) : 0.0f;

        while (hasSegment && ! (it.x1 <= x && x < juce::jmax (it.x1, it.x2)))
            hasSegment = it.next();

        if (hasSegment)
        {
            const juce::Line<float> segment (it.x1, it.y1, it.x2, it.y2);
            const juce::Line<float> vertical (x, -0.1f, x, 1.1f);
            juce::Point<float> crossing;

            values[i] = segment.intersects (vertical, crossing) ? 1.0f - crossing.y : 1.0f;
        }
        else
        {
            // Past the last segment the iterator holds the end of the outline.
            values[i] = 1.0f - it.y1;
        }
    }
}

void Table::fillExternalLookupTable (float* values, int numValues) const
{
    computeLookup (values, numValues);
}

void Table::fillLookUpTable()
{
    sortPoints();

    const auto size = getTableSize();
    juce::HeapBlock<float> values ((size_t) juce::jmax (size, 1));
    computeLookup (values, size);

    if (size <= 0)
        return;

    const juce::ScopedLock fl (fillLock);
    const auto spare = 1 - readers.getCurrentPhase();

    // A reader that found the spare buffer current before the last recompute may still read it.
    readers.waitForUsersOf (spare);

    auto* dest = getLookupBuffer (spare);
    auto* previous = getLookupBuffer (1 - spare);

    if (dest == nullptr)
        return;

    {
        // Under the write lock, for the readers that keep a buffer's address between blocks
        // and read it only under the read lock.
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        std::copy (values.get(), values.get() + size, dest);
        readers.flip();
    }

    // A reader that took a buffer's address once (a node's record of the data) reads it under
    // the read lock for as long as it holds the data: the previous buffer gets the new values
    // too, once the readers that found it current have left it.
    readers.waitForUsersOf (1 - spare);

    if (previous != nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());
        std::copy (values.get(), values.get() + size, previous);
    }
}

//==============================================================================
Table::ReadScope::ReadScope (const Table& t) noexcept
    : use (t.readers),
      values (const_cast<Table&> (t).getLookupBuffer (use.getPhase()))
{
}

Table::ReadScope::~ReadScope() = default;

} // namespace orvo
