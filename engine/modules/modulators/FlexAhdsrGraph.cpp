/*
 * Draws an envelope as a curve with draggable handles and turns mouse drags back into parameter
 * values. refresh() copies the display values out of the read buffer and derives from them the
 * areas, hit areas, handles and paths that paint() and the mouse methods then use without touching
 * the buffer. Segments 1 to 5 are attack, hold, decay, sustain and release, the same numbers as
 * the engine's stages, and 0 stands for none. mouseMove() picks a segment and an action,
 * mouseDown() notes the starting values, and mouseDrag() sends new ones to the envelope. A display
 * index message only moves the playing position, whereas a content message rebuilds the geometry.
 */
#include "engine/modules/modulators/FlexAhdsrGraph.h"

#include "engine/foundation/notification/SafeAsyncCall.h"
#include "engine/foundation/values/ValueToTextConverter.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    // In the order of the display values, as both are read with the index from getValueIndex().
    const juce::StringArray valueNames { "Attack Time", "Hold Time", "Decay Time", "Sustain Level", "Release Time",
                                         "Mode", "Attack Level", "Attack Curve", "Decay Curve", "Release Curve" };

    // In milliseconds: the time that reads as 1 on the fifth-root scale, and the longest one a
    // drag can set.
    constexpr float maximumTime = 30000.0f;

    /** Times enter the graph on a fifth-root scale, so that short times get room. */
    /** Time on the graph's compressed axis; an infinite time takes the longest the axis shows. */
    float normaliseTime (float ms) noexcept
    {
        // The scale gives 5 ms about 0.18, 300 ms about 0.40 and 30000 ms exactly 1. mouseDrag()
        // undoes it with a fifth power, so the two must change together.
        if (std::isinf (ms))
            ms = ms > 0.0f ? maximumTime : 0.0f;

        // Capped far above any time one sets (1024 times the maximum): a huge time would put
        // the curve millions of pixels off, beyond what the renderer can convert to int.
        return juce::jmin (4.0f, std::pow (juce::jmax (0.0f, ms) / maximumTime, 0.2f));
    }

    /** A level or curve limited to 0..1; NaN counts as 0. */
    float unit (float v) noexcept               { return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v); }

    std::function<juce::Font (float)>& getFontFactory()
    {
        // One factory shared by every graph, built on first use; while it is empty, getTextFont()
        // falls back to a bold default font.
        static std::function<juce::Font (float)> factory;
        return factory;
    }

    /** The height of the path where it first crosses x, or nothing. */
    std::optional<float> getYOnPath (const juce::Path& p, float x)
    {
        // Flattens the curves into short straight lines and interpolates on the first one that
        // spans x: on a line from (10, 50) to (20, 30), x = 15 gives 40.
        juce::PathFlatteningIterator it (p, {}, 0.6f);

        while (it.next())
        {
            const auto x1 = it.x1, x2 = it.x2;

            // Tested both ways round, since a line may run from right to left.
            if ((x1 <= x && x <= x2) || (x2 <= x && x <= x1))
            {
                // A vertical line has no slope to interpolate with, and dividing by its zero width
                // would fail; its end point is taken.
                if (x1 == x2)
                    return it.y2;

                return it.y1 + (it.y2 - it.y1) * (x - x1) / (x2 - x1);
            }
        }

        return {};
    }
}

//==============================================================================
flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::~LookAndFeelMethods() = default;

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrBackground (juce::Graphics& g, FlexAhdsrGraph& graph)
{
    g.setColour (graph.findColour (bgColour));
    g.fillRect (graph.getLocalBounds());
}

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrSegment (juce::Graphics& g, FlexAhdsrGraph& graph, int index,
                                                                                const juce::Path& p, bool hover, bool active)
{
    if (hover)
    {
        g.setColour (graph.findColour (fillColour).withAlpha (0.05f));
        g.fillPath (p);
    }

    // Only the sustain lights up as a whole while it plays, because drawFlexAhdsrPosition() draws
    // nothing for it.
    if (active && index == 4)
    {
        g.setColour (graph.findColour (fillColour).withAlpha (0.1f));
        g.fillPath (p);
    }
}

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrFullPath (juce::Graphics& g, FlexAhdsrGraph& graph)
{
    g.setColour (graph.findColour (lineColour));
    g.strokePath (graph.fullPath, juce::PathStrokeType (2.0f));
}

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrValuePoint (juce::Graphics& g, FlexAhdsrGraph& graph, int,
                                                                                   juce::Point<float> p, bool hover, bool down)
{
    // 7 pixels at rest, 10 when hovered, and 1 less while the mouse button is down. Since down
    // holds for the whole component, handles that are not hovered shrink too, to 6.
    const auto side = (hover ? 10.0f : 7.0f) - (down ? 1.0f : 0.0f);
    g.setColour (graph.findColour (lineColour));
    g.drawRect (juce::Rectangle<float> (side, side).withCentre (p), 1.0f);
}

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrCurvePoint (juce::Graphics& g, FlexAhdsrGraph& graph, int,
                                                                                   juce::Point<float> p, bool hover, bool down)
{
    const auto side = (hover ? 10.0f : 7.0f) - (down ? 1.0f : 0.0f);
    g.setColour (graph.findColour (lineColour));
    g.fillEllipse (juce::Rectangle<float> (side, side).withCentre (p));
}

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrPosition (juce::Graphics& g, FlexAhdsrGraph& graph, int index,
                                                                                 juce::Point<float> p)
{
    if (index == 4)
        return;

    // The glow fades in over the 80 pixels before the position: at x = 200 it starts at 120. In
    // the release it starts no further left than the release area, so it does not spill back into
    // the sustain.
    const auto start = index == 5 ? graph.areas[5].getX() : 0.0f;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), juce::jmax (start, p.x - 80.0f), 0.0f,
                                             graph.findColour (fillColour), p.x, 0.0f, false));
    // The rectangle leaves out the 10 pixel margin that refresh() keeps at the top and bottom.
    g.fillRect (juce::Rectangle<float> (0.0f, 10.0f, p.x, (float) graph.getHeight() - 20.0f));
}

void flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrText (juce::Graphics& g, FlexAhdsrGraph& graph, const juce::String& text)
{
    g.setFont (getTextFont (14.0f));
    g.setColour (graph.findColour (textColourId));
    g.drawText (text, graph.getLocalBounds().reduced (10), juce::Justification::topRight, true);
}

//==============================================================================
void flex_ahdsr_base::FlexAhdsrGraph::setTextFontFactory (std::function<juce::Font (float)> newFactory)
{
    getFontFactory() = std::move (newFactory);
}

juce::Font flex_ahdsr_base::FlexAhdsrGraph::getTextFont (float height)
{
    if (auto& f = getFontFactory())
        return f (height);

    return juce::Font (height, juce::Font::bold);
}

//==============================================================================
flex_ahdsr_base::FlexAhdsrGraph::FlexAhdsrGraph()
{
    setColour (bgColour, juce::Colours::black.withAlpha (0.6f));
    setColour (fillColour, juce::Colours::white.withAlpha (0.2f));
    setColour (lineColour, juce::Colours::white);
    setColour (textColourId, juce::Colours::white);

    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
    refresh();
}

flex_ahdsr_base::FlexAhdsrGraph::~FlexAhdsrGraph()
{
    // The component must not keep a pointer to a look and feel that is destroyed before it.
    setLookAndFeel (nullptr);
}

flex_ahdsr_base* flex_ahdsr_base::FlexAhdsrGraph::getEnvelope() const
{
    // The envelope is whatever writes into the attached buffer. Null without a buffer or when the
    // writer is of another kind, so callers have to check.
    return rb != nullptr ? dynamic_cast<flex_ahdsr_base*> (rb->getCurrentWriter()) : nullptr;
}

flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods& flex_ahdsr_base::FlexAhdsrGraph::getGraphMethods()
{
    // The special look and feel comes first, then the one the component inherits, then a shared
    // default, so paint() always has something to draw with.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (getSpecialLookAndFeel()))
        return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    static DefaultLookAndFeel fallback;
    return fallback;
}

void flex_ahdsr_base::FlexAhdsrGraph::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    using Type = ComplexDataUIUpdaterBase::EventType;

    // A synchronous message arrives on the thread that sent it; the areas, paths and playing
    // position are painted and hit-tested on the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The type and the value are captured by copy, as the call runs after this method has
        // returned. It enters this method again on the message thread, where the check above lets
        // it through.
        SafeAsyncCall::call<RingBufferComponentBase> (*this, [t, newValue] (RingBufferComponentBase& r)
        {
            static_cast<FlexAhdsrGraph&> (r).onComplexDataEvent (t, newValue);
        });

        return;
    }

    if (t == Type::DisplayIndex)
    {
        const auto v = (double) newValue;

        // Any display buffer may be shown here: a position that is no number or lies beyond
        // the int range names no stage (converting it would be undefined).
        if (std::isfinite (v) && std::abs (v) < (double) std::numeric_limits<int>::max())
        {
            // The whole part is the stage and the rest the fraction of it already played: 3.25 is
            // a quarter into the decay.
            currentStage = (int) v;
            stagePosition = (float) (v - (double) currentStage);
        }
        else
        {
            currentStage = noSegment;
            stagePosition = 0.0f;
        }

        // The geometry does not depend on the position, so painting again is enough.
        repaint();
        return;
    }

    RingBufferComponentBase::onComplexDataEvent (t, newValue);

    if (t == Type::ContentChange || t == Type::ContentRedirected)
        refresh();
}

//==============================================================================
void flex_ahdsr_base::FlexAhdsrGraph::refresh()
{
    const auto r = getLocalBounds().toFloat().reduced (10.0f);
    const auto W = r.getWidth(), H = r.getHeight();

    // Leaving early here, or at the checks below, keeps the geometry of the last successful
    // refresh.
    if (W <= 0.0f || H <= 0.0f || getEnvelope() == nullptr)
        return;

    // A resize under way on another thread replaces the read buffer; its redirect message
    // refreshes the graph again once it is done.
    const ScopedFrameReadLock frame (*this);

    if (frame.getComponentToDraw() == nullptr)
        return;

    const auto& b = rb->getReadBuffer();

    if (b.getNumChannels() == 0 || b.getNumSamples() < numDisplayValues)
        return;

    // Kept as a member, so that the parameter text and the start of a drag can read the values
    // later without the lock.
    for (int i = 0; i < numDisplayValues; ++i)
        values[(size_t) i] = b.getSample (0, i);

    const auto attack = normaliseTime (values[0]), hold = normaliseTime (values[1]);
    const auto decay = normaliseTime (values[2]), release = normaliseTime (values[4]);
    const auto sustain = unit (values[3]), attackLevel = unit (values[6]);
    const auto c7 = unit (values[7]), c8 = unit (values[8]), c9 = unit (values[9]);

    // Areas side by side from the left, each limited to the width left over.
    auto x = r.getX();

    // Each call starts where the previous one ended, so the order of the calls below is the order
    // on screen. Once the width is used up, further areas come out with no width.
    const auto nextArea = [&] (float width, float height)
    {
        width = juce::jmax (0.0f, juce::jmin (width, r.getRight() - x));
        const juce::Rectangle<float> a (x, r.getBottom() - height, width, height);
        x += width;
        return a;
    };

    areas = {};
    areas[1] = nextArea (juce::jmin (W, 0.25f * W * attack), attackLevel * H);
    areas[2] = nextArea (0.25f * W * hold, attackLevel * H);
    areas[3] = nextArea (0.25f * W * decay, attackLevel * H);

    // The sustain has no time of its own and fills the space up to 66 % of the width. With 5 ms
    // attack, no hold and 300 ms decay, d is about 0.14 and the sustain gets about 0.52 of the
    // width. Three long times can pass 0.66, and then its area stays empty.
    const auto d = 0.25f * (attack + hold + decay);

    if (d < 0.66f)
        areas[4] = nextArea ((0.66f - d) * W, H);

    areas[5] = nextArea (0.25f * W * release, H);

    // Hit areas reach 10 pixels beyond the visible ones at the outer edges, so that narrow stages
    // can still be caught. Where the widened decay overlaps the sustain, the decay wins, because
    // mouseMove() takes the first match.
    hitAreas = areas;
    hitAreas[1] = hitAreas[1].withLeft (hitAreas[1].getX() - 10.0f);
    hitAreas[3] = hitAreas[3].withWidth (hitAreas[3].getWidth() + 10.0f);

    if (! areas[4].isEmpty())
        hitAreas[4] = hitAreas[4].withTop (hitAreas[4].getY() - 10.0f);

    hitAreas[5] = hitAreas[5].withWidth (hitAreas[5].getWidth() + 10.0f);

    // Where the playing position is shown during the sustain, which has no progress to follow.
    sustainPoint = { areas[4].getRight(), r.getY() + (1.0f - sustain) * H };

    // A point at the origin means that there is no handle; paint() and mouseMove() both test for
    // it.
    valuePoints = {};
    curvePoints = {};

    if (! hideHandles)
    {
        // The sustain gets no handle of its own: the decay's handle sets the same level.
        valuePoints[1] = areas[1].getTopRight();
        valuePoints[2] = areas[2].getTopRight();
        valuePoints[3] = { areas[4].getX(), r.getY() + (1.0f - sustain) * H };
        valuePoints[5] = areas[5].getBottomRight();

        // With handles shown, each hit area becomes a column up to the top of the graph, so a
        // handle can be caught whatever its level.
        for (auto& h : hitAreas)
            if (! h.isEmpty())
                h = h.withTop (r.getY());

        hitAreas[5] = hitAreas[5].withRight (r.getRight());
    }

    // The curve in unit coordinates, y 1 at the bottom.
    const auto xa = 0.25f * attack;
    // The same widths as the areas, as fractions of the graph's width. The release starts at 0.66,
    // or directly after the decay when there is no room for a sustain.
    const auto xh = xa + 0.25f * hold;
    const auto xd = xh + 0.25f * decay;
    const auto hasSustain = xd < 0.66f;
    const auto xs = hasSustain ? 0.66f : xd;
    const auto xr = juce::jmin (1.0f, xs + 0.25f * release);
    const auto yl = 1.0f - attackLevel, ys = 1.0f - sustain;

    // A curve value of 0.5 puts the control point halfway between the ends, which gives a straight
    // line. Towards 1 the attack's point moves to the bottom right, so the line sags and rises
    // late, while those of the decay and release move towards the end time at the start level, so
    // the line stays high for longer.
    const juce::Point<float> attackControl (c7 * xa, (1.0f - c7) * yl + c7);
    const juce::Point<float> decayControl (c8 * xd + (1.0f - c8) * xh, ys * (1.0f - c8) + c8 * yl);
    const juce::Point<float> releaseControl (c9 * xr + (1.0f - c9) * xs, c9 * ys + 1.0f - c9);

    fullPath.clear();
    fullPath.startNewSubPath (0.0f, 1.0f);
    fullPath.quadraticTo (attackControl, { xa, yl });
    fullPath.lineTo (xh, yl);
    fullPath.quadraticTo (decayControl, { xd, ys });

    if (hasSustain)
        fullPath.lineTo (0.66f, ys);

    fullPath.quadraticTo (releaseControl, { xr, 1.0f });
    // After the release the line runs along the bottom to the right edge.
    fullPath.lineTo (1.0f, 1.0f);

    // All are cleared first, as the sustain is not always rebuilt, and paint() skips a segment
    // whose path is empty.
    for (auto& p : segmentPaths)
        p.clear();

    // Each segment is an outline for filling: up its left side, along its part of the curve and
    // down to the bottom. The closing line comes with closeSubPath() below.
    auto& attackPath = segmentPaths[1];
    attackPath.startNewSubPath (0.0f, 1.0f);
    attackPath.quadraticTo (attackControl, { xa, yl });
    attackPath.lineTo (xa, 1.0f);

    auto& holdPath = segmentPaths[2];
    holdPath.startNewSubPath (xa, 1.0f);
    holdPath.lineTo (xa, yl);
    holdPath.lineTo (xh, yl);
    holdPath.lineTo (xh, 1.0f);

    auto& decayPath = segmentPaths[3];
    decayPath.startNewSubPath (xh, 1.0f);
    decayPath.lineTo (xh, yl);
    decayPath.quadraticTo (decayControl, { xd, ys });
    decayPath.lineTo (xd, 1.0f);

    if (hasSustain)
    {
        auto& sustainPath = segmentPaths[4];
        sustainPath.startNewSubPath (xd, 1.0f);
        sustainPath.lineTo (xd, ys);
        sustainPath.lineTo (0.66f, ys);
        sustainPath.lineTo (0.66f, 1.0f);
    }

    auto& releasePath = segmentPaths[5];
    releasePath.startNewSubPath (xs, 1.0f);
    releasePath.lineTo (xs, ys);
    releasePath.quadraticTo (releaseControl, { xr, 1.0f });

    // Scales first and then shifts by the margin: with a width of 200 and a height of 100, (0.5,
    // 0.5) lands at (110, 60). The other order would scale the margin as well.
    const auto toArea = juce::AffineTransform::scale (W, H).translated (r.getX(), r.getY());
    fullPath.applyTransform (toArea);

    for (auto& p : segmentPaths)
    {
        if (! p.isEmpty())
        {
            p.closeSubPath();
            p.applyTransform (toArea);
        }
    }

    // Only the moving stages have a curve handle, placed on the line at the middle of the hit
    // area. It is looked up in pixels, so this has to follow the transform. Stages with a hit area
    // under 12 pixels get none, as it would crowd the other handles.
    for (int i : { 1, 3, 5 })
        if (hitAreas[(size_t) i].getWidth() >= 12.0f)
            if (const auto y = getYOnPath (fullPath, hitAreas[(size_t) i].getCentreX()))
                curvePoints[(size_t) i] = { hitAreas[(size_t) i].getCentreX(), *y };

    repaint();
}

//==============================================================================
int flex_ahdsr_base::FlexAhdsrGraph::getValueIndex (int segment, int kind)
{
    // Maps a segment and a kind of drag to a display value, or to -1 if the segment has none.
    // Neighbours share values: hold and attack both set the attack level (6), decay and sustain
    // both the decay time (2) and the sustain level (3), while the release has no level.
    switch (kind)
    {
        case curveAction:   return segment == 1 ? 7 : segment == 3 ? 8 : segment == 5 ? 9 : -1;
        case timeAction:    return segment == 1 ? 0 : segment == 2 ? 1 : (segment == 3 || segment == 4) ? 2 : segment == 5 ? 4 : -1;
        case levelAction:   return (segment == 1 || segment == 2) ? 6 : (segment == 3 || segment == 4) ? 3 : -1;
        default:            return -1;
    }
}

juce::String flex_ahdsr_base::FlexAhdsrGraph::getParameterText (int segment, int kind) const
{
    const auto index = getValueIndex (segment, kind);

    // Covers the case where nothing is hovered, which leaves the text blank.
    if (index < 0)
        return {};

    const auto converter = ValueToTextConverter::createForMode (kind == timeAction ? "Time" : "NormalizedPercentage");
    return valueNames[index] + ": " + converter ((double) values[(size_t) index]);
}

void flex_ahdsr_base::FlexAhdsrGraph::paint (juce::Graphics& g)
{
    auto& m = getGraphMethods();
    const auto down = isMouseButtonDown();

    m.drawFlexAhdsrBackground (g, *this);

    for (int i = 1; i < numSegments; ++i)
        if (! segmentPaths[(size_t) i].isEmpty())
            m.drawFlexAhdsrSegment (g, *this, i, segmentPaths[(size_t) i], i == hoveredSegment, i == currentStage);

    // The position comes from the buffer and may name no segment, or one without an area, such as
    // a sustain that had no room.
    if (juce::isPositiveAndBelow (currentStage, numSegments) && ! areas[(size_t) currentStage].isEmpty())
    {
        const auto& a = areas[(size_t) currentStage];
        juce::Point<float> p = sustainPoint;

        if (currentStage != 4)
        {
            // A quarter into an area that starts at 40 and is 100 wide gives x = 65; the height is
            // then read off the drawn line, so the marker stays on the curve.
            const auto px = a.getX() + stagePosition * a.getWidth();
            p = { px, getYOnPath (fullPath, px).value_or (a.getY()) };
        }

        m.drawFlexAhdsrPosition (g, *this, currentStage, p);
    }

    m.drawFlexAhdsrFullPath (g, *this);

    // A segment can have both kinds of handle, so the hovered action decides which of the two is
    // highlighted.
    for (int i = 1; i < numSegments; ++i)
        if (! curvePoints[(size_t) i].isOrigin())
            m.drawFlexAhdsrCurvePoint (g, *this, i, curvePoints[(size_t) i], hoverAction == curveAction && i == hoveredSegment, down);

    for (int i = 1; i < numSegments; ++i)
        if (! valuePoints[(size_t) i].isOrigin())
            m.drawFlexAhdsrValuePoint (g, *this, i, valuePoints[(size_t) i], hoverAction != curveAction && i == hoveredSegment, down);

    // The combined action stands for two values, but the text has room for one: the level for the
    // sustain, the time for the others.
    auto kind = hoverAction;

    if (kind == timeAndLevelAction)
        kind = hoveredSegment == 4 ? levelAction : timeAction;

    m.drawFlexAhdsrText (g, *this, getParameterText (hoveredSegment, kind));
}

//==============================================================================
void flex_ahdsr_base::FlexAhdsrGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto oldSegment = hoveredSegment, oldAction = hoverAction;
    const auto pos = e.position;

    hoveredSegment = 0;
    hoverAction = noAction;

    // The first match wins, which settles the overlaps between the widened hit areas.
    for (int i = 1; i < numSegments; ++i)
    {
        if (hitAreas[(size_t) i].contains (pos))
        {
            hoveredSegment = i;
            break;
        }
    }

    if (hoveredSegment != 0)
    {
        const auto h = hoveredSegment;
        const auto& curvePoint = curvePoints[(size_t) h];
        const auto& area = areas[(size_t) h];

        // The curve handle has priority over everything around it. With the handles hidden, decay
        // and release drag the time and the sustain its level, while attack and hold are split by
        // height: in an area from y = 10 that is 100 high, the level is caught down to y = 30 and
        // the time below that.
        if (! curvePoint.isOrigin() && curvePoint.getDistanceFrom (pos) < curvePointTolerance)
            hoverAction = curveAction;
        else if (hideHandles)
            hoverAction = (h == 3 || h == 5 || (h != 4 && pos.y > area.getY() + 0.2f * area.getHeight())) ? timeAction : levelAction;
        else
        {
            hoverAction = timeAndLevelAction;

            // The part of the decay left of its curve handle counts as the hold. A hold of 0 ms
            // has no width to point at, and could not be dragged open otherwise.
            if (h == 3 && ! curvePoint.isOrigin() && pos.x < curvePoint.x)
                hoveredSegment = 2;
        }
    }

    switch (hoverAction)
    {
        case curveAction:   setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case timeAction:    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case levelAction:   setMouseCursor (juce::MouseCursor::UpDownResizeCursor); break;
        default:            setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }

    // Moves within the same segment and action change nothing that is drawn.
    if (oldSegment != hoveredSegment || oldAction != hoverAction)
        repaint();
}

void flex_ahdsr_base::FlexAhdsrGraph::mouseExit (const juce::MouseEvent&)
{
    hoveredSegment = 0;
    hoverAction = noAction;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void flex_ahdsr_base::FlexAhdsrGraph::mouseDown (const juce::MouseEvent&)
{
    // Segment and action come from the last mouse move. No moves arrive while the button is down,
    // so they stay fixed for the whole drag.
    const auto h = hoveredSegment;
    const auto valueAt = [this] (int index) { return index >= 0 ? values[(size_t) index] : 0.0f; };

    switch (hoverAction)
    {
        case timeAndLevelAction:
            // Times are noted on the graph's scale, so that mouseDrag() can add a distance to
            // them; levels and curves are used as they are.
            dragStartX = normaliseTime (valueAt (getValueIndex (h, timeAction)));
            dragStartY = valueAt (getValueIndex (h, levelAction));
            break;
        case timeAction:
            dragStartX = normaliseTime (valueAt (getValueIndex (h, timeAction)));
            dragStartY = 0.0f;
            break;
        case levelAction:
            dragStartX = 0.0f;
            dragStartY = valueAt (getValueIndex (h, levelAction));
            break;
        case curveAction:
            dragStartX = valueAt (getValueIndex (h, curveAction));
            dragStartY = 0.0f;
            break;
        default:
            break;
    }
}

void flex_ahdsr_base::FlexAhdsrGraph::mouseDrag (const juce::MouseEvent& e)
{
    // Fetched anew for every event, as the buffer's writer may have changed since the drag began.
    auto* envelope = getEnvelope();

    if (envelope == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto h = hoveredSegment;
    // Distances count from the start of the drag, not from the previous event, which is why they
    // are added to the noted start values and not to the current ones.
    const auto dx = (float) e.getDistanceFromDragStartX() / (float) getWidth();
    const auto dy = (float) e.getDistanceFromDragStartY() / (float) getHeight();

    const auto write = [envelope] (int index, float value)
    {
        // Drops the half of a combined drag that has no value, such as the level of the release.
        if (index >= 0)
            envelope->handleDrag (index, value);
    };

    switch (hoverAction)
    {
        case timeAndLevelAction:
        {
            // For one-dimensional drags the longer distance so far picks the axis, and a tie goes
            // to the time.
            const auto horizontal = std::abs (e.getDistanceFromDragStartX()) >= std::abs (e.getDistanceFromDragStartY());

            // A stage takes a quarter of the width for each 1 on the scale, so the factor 4 keeps
            // the handle close to the pointer. From 300 ms (about 0.40), a drag over a tenth of
            // the width gives about 0.80, or roughly 9.7 seconds.
            if (! useOneDimensionDrag || horizontal)
                write (getValueIndex (h, timeAction), std::pow (unit (dragStartX + 4.0f * dx), 5.0f) * maximumTime);

            if (! useOneDimensionDrag || ! horizontal)
                write (getValueIndex (h, levelAction), unit (dragStartY - dy));

            break;
        }
        case timeAction:
            // Without a handle to follow, the time moves five times more slowly than in the
            // combined drag.
            write (getValueIndex (h, timeAction), std::pow (unit (dragStartX + 0.8f * dx), 5.0f) * maximumTime);
            break;
        case levelAction:
            // Screen y grows downwards, so dragging up has to raise the level.
            write (getValueIndex (h, levelAction), unit (dragStartY - dy));
            break;
        case curveAction:
            // A higher curve value pulls the attack's line down but lifts those of the decay and
            // release; the opposite signs make the line follow the pointer in all three.
            write (getValueIndex (h, curveAction), unit (dragStartX + (h == 1 ? dy : -dy)));
            break;
        default:
            break;
    }
}

} // namespace orvo
