/*
 * Draws an envelope from the first seven floats of a 9-sample display buffer. An event either
 * stores a new ball position or calls refresh, which copies the values into fields and has the
 * paths rebuilt when one of them differs. Painting works from those cached paths and the ball
 * position, and leaves the drawing itself to whichever look-and-feel implements the graph's
 * methods. Events from other threads are posted first, so that paths and ball change on the
 * message thread.
 */
#include "ui/data_editors/AhdsrGraph.h"

#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include "engine/foundation/notification/SafeAsyncCall.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Colour faintGrey (juce::Colour (0xffd3d3d3).withAlpha (0.1f));

    /** A level in dB (0 at the top) as the share of the height below the top. */
    float levelToY (float decibels) noexcept
    {
        // For example -10 dB gives 0.1, and 0.1 to the power 0.4 is about 0.4 of the height.
        // Levels of -100 dB or less, and values that are not finite, land at the bottom.
        const auto v = std::isfinite (decibels) ? juce::jlimit (0.0f, 1.0f, -decibels / 100.0f) : 1.0f;
        return std::pow (v, 0.4f);
    }

    /** A time in ms on the graph's compressed time axis, 0..1 for up to 20 s. */
    float timeToX (float ms) noexcept
    {
        // For example 20 ms is 0.001 of the axis, and the fifth root spreads it to about 0.25.
        // Negative or non-finite times give 0; times above 20 s go past 1, as there is no upper
        // limit here.
        const auto v = std::isfinite (ms) ? juce::jmax (0.0f, ms / 20000.0f) : 0.0f;
        return std::pow (v, 0.2f);
    }
}

//==============================================================================
AhdsrGraph::LookAndFeelMethods::~LookAndFeelMethods() = default;

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph)
{
    g.setColour (graph.getColourForAnalyserBase (RingBufferComponentBase::bgColour));
    g.fillRect (graph.getLocalBounds());
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    // The active segment is painted over a finished curve, so this branch must return before the
    // flat design's fillAll, which would cover that curve.
    if (isActive)
    {
        g.setColour (faintGrey);
        g.fillPath (p);
        return;
    }

    juce::Colour border;

    if (graph.isFlatDesign())
    {
        g.setColour (graph.findColour (0));
        g.fillAll();
        g.setColour (graph.findColour (1));
        g.fillPath (p);
        g.setColour (graph.findColour (2));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        border = graph.findColour (3);
    }
    else
    {
        GlobalOrvoLookAndFeel::drawHighlightedPath (g, p);
        g.setColour (graph.findColour (2));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        border = faintGrey;
    }

    g.setColour (border);
    g.drawRect (graph.getLocalBounds(), 1);
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> p)
{
    // The constructor gives colour 2 an alpha of 0.3; the ball is drawn opaque so that it stands
    // out from the outline in the same colour.
    g.setColour (graph.findColour (2).withAlpha (1.0f));
    g.fillRoundedRectangle (juce::Rectangle<float> (6.0f, 6.0f).withCentre (p), 2.0f);
}

//==============================================================================
AhdsrGraph::AhdsrGraph()
{
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
    // The painted graph is kept as an image, so a change of state shows only after a repaint().
    setBufferedToImage (true);
    setColour (2, juce::Colour (0xffd3d3d3).withAlpha (0.3f));
}

AhdsrGraph::~AhdsrGraph()
{
    // The owned look-and-feel goes with the base, after the component has let go of it.
    setLookAndFeel (nullptr);
}

void AhdsrGraph::setFlatDesign (bool shouldBeFlat)
{
    flatDesign = shouldBeFlat;
    repaint();
}

int AhdsrGraph::getSegmentForBallPosition (float position) noexcept
{
    // Tested before the cast, which truncates towards zero: -0.5 would become 0 and count as the
    // attack. The initial ball position of -1 ends here too.
    if (! std::isfinite (position) || position < 0.0f)
        return -1;

    switch ((int) position)
    {
        case 0:     return Attack;
        case 1:     return Hold;
        case 2:     return Decay;
        case 3:
        case 5:     return Release;
        // Positions from 4 up to 5, and from 6 on, belong to no segment, so paint draws neither
        // highlight nor ball for them.
        default:    return -1;
    }
}

const juce::Path& AhdsrGraph::getSegmentPath (int segment) const noexcept
{
    switch (segment)
    {
        case Attack:    return attackPath;
        case Hold:      return holdPath;
        case Decay:     return decayPath;
        default:        return releasePath;
    }
}

AhdsrGraph::LookAndFeelMethods& AhdsrGraph::getGraphMethods()
{
    // The special look-and-feel takes precedence over the component's own. Both need a cast
    // because the drawing methods are a separate interface that a look-and-feel may lack.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (getSpecialLookAndFeel()))
        return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    static LookAndFeelMethods fallback;
    return fallback;
}

//==============================================================================
void AhdsrGraph::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    // A resize or a synchronous message arrives on the thread that sent it; the paths, the
    // ball and the cached image are the message thread's.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The event and its value are captured by copy, as the caller's arguments are gone when
        // the call runs. It then enters this method again and passes the thread check.
        SafeAsyncCall::call<RingBufferComponentBase> (*this, [t, newValue] (RingBufferComponentBase& r)
        {
            static_cast<AhdsrGraph&> (r).onComplexDataEvent (t, newValue);
        });

        return;
    }

    if (t == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
    {
        ballPosition = (float) newValue;
        repaint();
        return;
    }

    refresh();
}

void AhdsrGraph::refresh()
{
    // A resize under way on another thread replaces the read buffer: its redirect message
    // refreshes the graph again once it is done.
    const ScopedFrameReadLock frame (*this);

    if (frame.getComponentToDraw() == nullptr)
        return;

    const auto& b = rb->getReadBuffer();

    // With any other size the method leaves the previous values and curve as they are.
    if (b.getNumChannels() == 0 || b.getNumSamples() != 9)
        return;

    const auto* data = b.getReadPointer (0);
    // The order must match the order of the values in the buffer, since both are walked with the
    // same index.
    float* cached[] = { &attack, &attackLevel, &hold, &decay, &sustain, &release, &attackCurve };
    bool changed = false;

    for (int i = 0; i < 7; ++i)
    {
        // A NaN differs even from itself, so it causes a rebuild on each refresh; the helpers and
        // the curve limit in rebuildPaths turn it into a usable number.
        if (*cached[i] != data[i])
        {
            *cached[i] = data[i];
            changed = true;
        }
    }

    if (changed)
        rebuildPaths();

    repaint();
}

void AhdsrGraph::resized()
{
    rebuildPaths();
}

void AhdsrGraph::rebuildPaths()
{
    // Cleared before the size check, so an empty component keeps no paths from its former size.
    fullPath.clear();
    attackPath.clear();
    holdPath.clear();
    decayPath.clear();
    releasePath.clear();

    if (getLocalBounds().isEmpty())
        return;

    const auto w = (float) (getWidth() - 6);
    const auto h = (float) (getHeight() - 6);
    const auto bottom = h + 3.0f;

    const auto a = levelToY (sustain);
    // Smaller values are higher up, so the peak is never drawn below the sustain level. With
    // sustain at -20 dB (0.53) and attack level at -50 dB (0.76) the peak is 0.53.
    const auto peak = juce::jmin (a, levelToY (attackLevel));
    const auto curve = std::isfinite (attackCurve) ? juce::jlimit (0.0f, 1.0f, attackCurve) : 0.0f;

    const auto x1 = 3.0f + 0.2f * w * timeToX (attack);
    const auto y1 = 3.0f + h * peak;
    // The control point lies halfway along the attack. A curve of 0 puts it at peak height, which
    // bulges the line upwards; 1 puts it on the bottom line, which makes it sag.
    const juce::Point<float> attackControl ((x1 + 3.0f) * 0.5f, y1 + (h - h * peak) * curve);

    attackPath.startNewSubPath (3.0f, bottom);
    attackPath.quadraticTo (attackControl, { x1, y1 });
    attackPath.lineTo (x1, bottom);
    attackPath.closeSubPath();

    const auto x2 = x1 + 0.2f * w * timeToX (hold);
    holdPath.addRectangle (x1, y1, x2 - x1, bottom - y1);

    const auto sustainX = 0.8f * w;
    const auto ys = 3.0f + h * a;
    // The release starts at a fixed 80 % of the width, so a long decay is cut off there and a
    // short one is followed by a flat sustain line.
    const auto x3 = juce::jmin (sustainX, x2 + 0.8f * w * timeToX (decay));

    decayPath.startNewSubPath (x2, bottom);
    decayPath.lineTo (x2, y1);
    decayPath.quadraticTo ({ x2, ys }, { x3, ys });
    decayPath.lineTo (sustainX, ys);
    decayPath.lineTo (sustainX, bottom);
    decayPath.closeSubPath();

    const juce::Point<float> releaseEnd (sustainX + 0.2f * w * timeToX (release), bottom);

    releasePath.startNewSubPath (sustainX, bottom);
    releasePath.lineTo (sustainX, ys);
    releasePath.quadraticTo ({ sustainX, bottom }, releaseEnd);
    releasePath.closeSubPath();

    // This path stays open, unlike the segments, so that stroking it draws no line along the
    // bottom.
    fullPath.startNewSubPath (3.0f, bottom);
    fullPath.quadraticTo (attackControl, { x1, y1 });
    fullPath.lineTo (x2, y1);
    fullPath.quadraticTo ({ x2, ys }, { x3, ys });
    fullPath.lineTo (sustainX, ys);
    fullPath.quadraticTo ({ sustainX, bottom }, releaseEnd);
}

void AhdsrGraph::paint (juce::Graphics& g)
{
    auto& methods = getGraphMethods();

    methods.drawAhdsrBackground (g, *this);
    methods.drawAhdsrPath (g, *this, fullPath, false);

    const auto segment = getSegmentForBallPosition (ballPosition);

    if (segment < 0)
        return;

    const auto& segmentPath = getSegmentPath (segment);
    methods.drawAhdsrPath (g, *this, segmentPath, true);

    const auto area = segmentPath.getBounds();
    // The whole part selects the segment and the rest is the way through it: 2.25 is a quarter of
    // the width of the decay area, sustain line included.
    const auto fraction = ballPosition - std::floor (ballPosition);
    const auto x = area.getX() + fraction * area.getWidth();

    // Clips a vertical line at the ball's x to the part under the curve. The upper end of what
    // remains lies on the curve; if nothing remains, no ball is drawn.
    const auto inside = fullPath.getClippedLine ({ x, 0.0f, x, (float) getHeight() - 4.0f }, false);

    if (inside.getLength() > 0.0f)
        methods.drawAhdsrBall (g, *this, inside.getStart().getY() <= inside.getEnd().getY() ? inside.getStart() : inside.getEnd());
}

} // namespace orvo
