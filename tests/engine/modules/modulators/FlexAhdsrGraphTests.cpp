/*
 * Drives the envelope graph with a fake envelope and a real display buffer, then reads its
 * geometry and hover fields back, so layout and mouse handling are tested without a window. show()
 * writes the values into the buffer and refreshes the graph. A drag test sets a segment and an
 * action, sends a mouse-down and then a drag, and looks at what reached FakeEnvelope::written.
 * Segment numbers index areas and curvePoints alike: 1 is the attack, 3 the decay, 4 the sustain
 * and 5 the release. Playing positions arrive separately, as display-index events.
 */
#include "engine/modules/modulators/FlexAhdsrGraph.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <array>

namespace orvo
{
namespace
{
    using Graph = flex_ahdsr_base::FlexAhdsrGraph;

    /** An envelope that shows fixed values and keeps what the graph writes back. */
    struct FakeEnvelope  : public flex_ahdsr_base
    {
        // Copies numDisplayValues floats without a size check, so the caller's array must hold at
        // least that many.
        void getDisplayValues (float* v) const override    { std::copy (values.begin(), values.end(), v); }
        // The value goes to written and not back into values or the display buffer. Later drags in
        // the same test therefore still start from what show() put on screen, not from the result
        // of the drag before.
        void setDisplayParameter (int index, double v) override    { written[(size_t) index] = v; ++numWrites; }

        std::array<float, numDisplayValues> values {};
        std::array<double, numDisplayValues> written {};
        int numWrites = 0;
    };

    /** A graph of 420 x 220 (a drawing area of 400 x 200 at 10, 10) over the envelope's buffer. */
    struct FlexAhdsrGraphView  : public ::testing::Test
    {
        // The size is set before the buffer is attached, so the graph already has its drawing area
        // when it first sees data. Both sides get the same buffer: the envelope as its display
        // buffer, the graph as its source.
        FlexAhdsrGraphView()
        {
            envelope.setDisplayBuffer (buffer.get());
            graph.setSize (420, 220);
            graph.setComplexDataUIBase (buffer.get());
        }

        // Detaches both users from the buffer while all three members are still alive; the members
        // themselves are then destroyed in reverse order, the graph first and the buffer last.
        ~FlexAhdsrGraphView() override
        {
            graph.setComplexDataUIBase (nullptr);
            envelope.setDisplayBuffer (nullptr);
        }

        /** Attack, hold, decay, sustain, release, mode, attack level and the three curves. */
        void show (std::array<float, flex_ahdsr_base::numDisplayValues> v)
        {
            auto& b = buffer->getReadBuffer();
            b.setSize (1, flex_ahdsr_base::numDisplayValues);

            for (int i = 0; i < flex_ahdsr_base::numDisplayValues; ++i)
                b.setSample (0, i, v[(size_t) i]);

            // Lays the graph out at once, so a test can read areas and paths on the next line
            // without running the message loop.
            graph.refresh();
        }

        // Builds a single-click event without modifier keys, with the graph as both event and
        // original component, so positions are in graph coordinates. downPos is where the press
        // began: a drag is measured from it, so both events of one drag must be given the same
        // downPos.
        juce::MouseEvent eventAt (juce::Point<float> pos, juce::Point<float> downPos)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            return { source, pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &graph, &graph, now, downPos, now, 1, false };
        }

        SimpleRingBuffer::Ptr buffer { new SimpleRingBuffer() };
        FakeEnvelope envelope;
        Graph graph;
    };
}

// With no times the plateau takes 0.66 of the 400 pixels, which is 264. An attack of 30 s takes
// its full quarter, 100 pixels, and leaves 164. Three full quarters come to 0.75, more than 0.66,
// so the width stops at 0 instead of going negative.
TEST_F (FlexAhdsrGraphView, ASustainAreaOnlyRemainsWhileTheOtherFractionsStayBelowTwoThirds)
{
    struct Case
    {
        float attack, hold, decay;
        float sustainWidth;
    };

    // 30 s is the whole quarter of a time; 0 ms takes no room.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 264.0f },
        { 30000.0f, 0.0f, 0.0f, 164.0f },
        { 30000.0f, 30000.0f, 30000.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        show ({ c.attack, c.hold, c.decay, 0.5f, 100.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

        EXPECT_NEAR (graph.areas[4].getWidth(), c.sustainWidth, 0.01f) << c.attack << " " << c.hold;
        EXPECT_EQ (graph.segmentPaths[4].isEmpty(), c.sustainWidth == 0.0f) << "no sustain highlight without an area";
    }
}

// The drawing area starts at 10, so x runs from 10 to 410 and level 1 lies at y = 10. A sustain of
// 0.5 lies at 10 + 0.5 x 200 = 110.
TEST_F (FlexAhdsrGraphView, TheCurveFollowsTheLevelsAcrossTheDrawingArea)
{
    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    const auto bounds = graph.fullPath.getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 10.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 410.0f) << "ends with a line to the right edge";
    EXPECT_FLOAT_EQ (bounds.getY(), 10.0f) << "an attack level of 1 reaches the top";
    EXPECT_FLOAT_EQ (graph.sustainPoint.y, 110.0f) << "half the height for a sustain of 0.5";
}

// A curve point at the origin stands for no point at all. The attack's 10 pixels are below the
// required 12, so it gets none, while the decay of 1000 ms is wide enough.
TEST_F (FlexAhdsrGraphView, ACurvePointNeedsAnAreaTwelvePixelsWide)
{
    show ({ 0.0f, 0.0f, 1000.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    EXPECT_TRUE (graph.curvePoints[1].isOrigin()) << "an attack of 0 ms leaves a 10-pixel hit area";
    EXPECT_FALSE (graph.curvePoints[3].isOrigin());
    EXPECT_FALSE (graph.curvePoints[5].isOrigin()) << "the release's hit area reaches the right edge";

    // Changing the handles lays the graph out again by itself: the release point is gone without
    // another show().
    graph.setHideHandles (true);
    EXPECT_TRUE (graph.curvePoints[5].isOrigin()) << "without handles the release keeps its 10 pixels";
}

// The drag covers 420 pixels of a graph 420 wide, a distance of 1, from a release of 0 ms. The
// time grows with the fifth power of the position: 0.8 gives 0.32768 x 30000 = 9830.4 ms, and 4 is
// cut to 1, which gives 30000 ms.
TEST_F (FlexAhdsrGraphView, DraggingTheReleaseByTheWholeWidthStopsAtTheLongestTime)
{
    show ({ 100.0f, 0.0f, 100.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    struct Case
    {
        int action;
        double expected;
    };

    const Case cases[] = {
        { Graph::timeAndLevelAction, 30000.0 },                       // 4 x the distance, limited to 1
        { Graph::timeAction, std::pow (0.8, 5.0) * 30000.0 },         // 0.8 x the distance
    };

    for (const auto& c : cases)
    {
        // Counted per case, so that a level written along with the time would show up as a second
        // write.
        envelope.numWrites = 0;
        // Segment and action are set by hand in place of a mouse move. mouseDown has to come
        // before mouseDrag, which works from the values held at the press.
        graph.hoveredSegment = 5;
        graph.hoverAction = c.action;

        graph.mouseDown (eventAt ({ 0.0f, 100.0f }, { 0.0f, 100.0f }));
        graph.mouseDrag (eventAt ({ 420.0f, 100.0f }, { 0.0f, 100.0f }));

        EXPECT_NEAR (envelope.written[4], c.expected, 0.5) << c.action;
        EXPECT_EQ (envelope.numWrites, 1) << "the release sets no level";
    }
}

// Each drag goes up 55 pixels, a quarter of the full component height of 220 and not of the
// 200-pixel drawing area. Sustain and decay curve go from 0.5 to 0.75; the attack curve goes from
// 0.5 to 0.25, because its sign is reversed.
TEST_F (FlexAhdsrGraphView, DraggingALevelUpRaisesItAndTheAttackCurveTurnsTheOtherWay)
{
    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f });

    graph.hoveredSegment = 4;
    graph.hoverAction = Graph::levelAction;
    graph.mouseDown (eventAt ({ 200.0f, 110.0f }, { 200.0f, 110.0f }));
    graph.mouseDrag (eventAt ({ 200.0f, 55.0f }, { 200.0f, 110.0f }));
    EXPECT_NEAR (envelope.written[3], 0.75, 1.0e-6) << "a quarter of the height up";

    graph.hoveredSegment = 1;
    graph.hoverAction = Graph::curveAction;
    graph.mouseDown (eventAt ({ 50.0f, 110.0f }, { 50.0f, 110.0f }));
    graph.mouseDrag (eventAt ({ 50.0f, 55.0f }, { 50.0f, 110.0f }));
    EXPECT_NEAR (envelope.written[7], 0.25, 1.0e-6);

    // The action is still curveAction from the attack drag; only the segment changes here.
    graph.hoveredSegment = 3;
    graph.mouseDown (eventAt ({ 150.0f, 110.0f }, { 150.0f, 110.0f }));
    graph.mouseDrag (eventAt ({ 150.0f, 55.0f }, { 150.0f, 110.0f }));
    EXPECT_NEAR (envelope.written[8], 0.75, 1.0e-6);
}

TEST_F (FlexAhdsrGraphView, ANewGraphBendsCurvesWithinTwentyPixelsAndDragsPointsBothWays)
{
    Graph fresh;
    EXPECT_FLOAT_EQ (fresh.curvePointTolerance, 20.0f);
    EXPECT_FALSE (fresh.useOneDimensionDrag);
}

// Moving to (140, 90) is 40 pixels across and 10 up, so the one-dimension mode keeps the time.
// Moving to (105, 40) is 5 across and 60 up, so it keeps the level. Without the mode both are
// written.
TEST_F (FlexAhdsrGraphView, AOneDimensionDragOfAPointChangesOnlyTheAxisMovedFurther)
{
    struct Case
    {
        bool oneDimension;
        juce::Point<float> to;      // from (100, 100)
        bool setsTime, setsLevel;
    };

    const Case cases[] = {
        { false, { 140.0f, 90.0f },  true,  true },
        { true,  { 140.0f, 90.0f },  true,  false },
        { true,  { 105.0f, 40.0f },  false, true },
    };

    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f });

    for (const auto& c : cases)
    {
        // A mark that no drag produces, since times and levels are 0 or more; a value still below
        // 0 afterwards was not written.
        envelope.written.fill (-1.0);
        graph.useOneDimensionDrag = c.oneDimension;
        graph.hoveredSegment = 1;
        graph.hoverAction = Graph::timeAndLevelAction;
        graph.mouseDown (eventAt ({ 100.0f, 100.0f }, { 100.0f, 100.0f }));
        graph.mouseDrag (eventAt (c.to, { 100.0f, 100.0f }));

        EXPECT_EQ (envelope.written[0] >= 0.0, c.setsTime) << c.oneDimension << " to " << c.to.toString();
        EXPECT_EQ (envelope.written[6] >= 0.0, c.setsLevel) << c.oneDimension << " to " << c.to.toString();
    }
}

// Being close to a curve point decides first: 2 pixels away is within the tolerance of 20 and
// selects the curve. Elsewhere in the area the drag changes time and level, or the time alone
// while the handles are hidden.
TEST_F (FlexAhdsrGraphView, TheMouseChoosesTheSegmentAndWhatADragChanges)
{
    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    const auto release = graph.areas[5];
    const auto nearCurve = graph.curvePoints[5];
    ASSERT_FALSE (nearCurve.isOrigin());

    const auto justAbove = nearCurve.translated (0.0f, -2.0f);
    graph.mouseMove (eventAt (justAbove, justAbove));
    EXPECT_EQ (graph.hoveredSegment, 5);
    EXPECT_EQ (graph.hoverAction, Graph::curveAction);

    const juce::Point<float> farFromCurve (release.getRight() - 1.0f, 12.0f);
    graph.mouseMove (eventAt (farFromCurve, farFromCurve));
    EXPECT_EQ (graph.hoveredSegment, 5);
    EXPECT_EQ (graph.hoverAction, Graph::timeAndLevelAction);

    graph.setHideHandles (true);
    // Taken after the handles were hidden, because that moves the areas. The corner is one pixel
    // inside the decay area and away from its curve point.
    const juce::Point<float> inDecay (graph.areas[3].getX() + 1.0f, graph.areas[3].getBottom() - 1.0f);
    graph.mouseMove (eventAt (inDecay, inDecay));
    EXPECT_EQ (graph.hoveredSegment, 3);
    EXPECT_EQ (graph.hoverAction, Graph::timeAction);

    graph.mouseExit (eventAt ({}, {}));
    EXPECT_EQ (graph.hoveredSegment, 0);
    EXPECT_EQ (graph.hoverAction, Graph::noAction);
}

// A prefix of "" marks a pair of segment and action that has no parameter, for which the text must
// be empty. For the others the text must go on after the prefix, so a label without its value
// fails.
TEST_F (FlexAhdsrGraphView, TheParameterTextNamesTheValueADragChanges)
{
    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    struct Case
    {
        int segment, kind;
        const char* prefix;
    };

    const Case cases[] = {
        { 5, Graph::timeAction, "Release Time: " },
        { 4, Graph::levelAction, "Sustain Level: " },
        { 2, Graph::levelAction, "Attack Level: " },
        { 3, Graph::curveAction, "Decay Curve: " },
        { 2, Graph::curveAction, "" },
        { 5, Graph::levelAction, "" },
    };

    for (const auto& c : cases)
    {
        const auto text = graph.getParameterText (c.segment, c.kind);

        if (juce::String (c.prefix).isEmpty())
            EXPECT_TRUE (text.isEmpty()) << c.segment << " " << c.kind;
        else
            EXPECT_TRUE (text.startsWith (c.prefix) && text.length() > juce::String (c.prefix).length()) << text;
    }
}

// The whole part of the number is the segment and the rest the position in it: 3.25 is a quarter
// of the way through segment 3.
TEST_F (FlexAhdsrGraphView, ADisplayIndexNamesThePlayingSegmentAndItsPosition)
{
    graph.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 3.25);

    EXPECT_EQ (graph.currentStage, 3);
    EXPECT_FLOAT_EQ (graph.stagePosition, 0.25f);
}

// Converting a double outside the range of int is undefined behaviour in C++, so the check must
// come before the cast. 3.0e9 is the near case: finite, but above 2147483647.
TEST_F (FlexAhdsrGraphView, ADisplayPositionThatIsNoStageShowsNoStage)
{
    // The graph shows any display buffer; a position that is not finite or beyond any int
    // must not be converted to one.
    const double positions[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1.0e30, -1.0e30, 3.0e9 };

    for (const auto v : positions)
    {
        // Sets a real stage first, so that the bad value has something to clear; from the initial
        // state the test could not tell clearing from ignoring.
        graph.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 2.25);
        graph.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, v);

        EXPECT_EQ (graph.currentStage, Graph::noSegment) << v;
        EXPECT_FLOAT_EQ (graph.stagePosition, 0.0f) << v;
    }

    graph.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 2.25);
    EXPECT_EQ (graph.currentStage, 2);
    EXPECT_FLOAT_EQ (graph.stagePosition, 0.25f);
}

TEST_F (FlexAhdsrGraphView, TheGraphDrawsItsBackgroundAndCurveInItsOwnColours)
{
    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    // Starts out fully transparent, so the alpha read back is the graph's own: 60 % of 255 is 153.
    // Pixel (2, 2) lies outside the drawing area and shows the background alone.
    juce::Image image (juce::Image::ARGB, 420, 220, true);
    {
        // The context gets its own scope so that drawing is finished before the pixels are read.
        juce::Graphics g (image);
        graph.paint (g);
    }

    EXPECT_NEAR (image.getPixelAt (2, 2).getAlpha(), 153, 2) << "black at 60 %";
    EXPECT_GT (image.getPixelAt ((int) graph.sustainPoint.x - 5, (int) graph.sustainPoint.y).getBrightness(), 0.8f)
        << "the white curve over the sustain plateau";
}

TEST_F (FlexAhdsrGraphView, NonFiniteValuesNeverReachTheCurve)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto bad : { nan, inf, -inf })
    {
        for (int index = 0; index < flex_ahdsr_base::numDisplayValues; ++index)
        {
            // Built anew for each index, so exactly one value is bad in each layout and the
            // failure message names it.
            std::array<float, flex_ahdsr_base::numDisplayValues> v { 1000.0f, 100.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f };
            v[(size_t) index] = bad;
            show (v);

            const auto b = graph.fullPath.getBounds();

            for (auto x : { b.getX(), b.getY(), b.getWidth(), b.getHeight() })
                EXPECT_TRUE (std::isfinite (x)) << "value " << index << " = " << bad;

            for (const auto& a : graph.areas)
                EXPECT_TRUE (std::isfinite (a.getX()) && std::isfinite (a.getWidth()) && std::isfinite (a.getHeight())) << index;
        }
    }
}

TEST_F (FlexAhdsrGraphView, HugeTimesKeepTheCurveWithinAFewWidthsOfTheGraph)
{
    // The renderer converts path coordinates to int: a curve millions of pixels long overflows.
    const auto limit = 4.0f * (float) graph.getWidth();
    ASSERT_GT (limit, 0.0f);

    for (auto huge : { 1.0e30f, std::numeric_limits<float>::max(), 3.0e12f })
    {
        // The four times: attack, hold, decay and release. Index 3 is the sustain level and is
        // left out.
        for (int index : { 0, 1, 2, 4 })
        {
            std::array<float, flex_ahdsr_base::numDisplayValues> v { 1000.0f, 100.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f };
            v[(size_t) index] = huge;
            show (v);

            EXPECT_LE (graph.fullPath.getBounds().getRight(), limit) << "value " << index << " = " << huge;
        }
    }
}

TEST_F (FlexAhdsrGraphView, ConcurrencyEventsFromAnotherThreadRefreshOnlyOnTheMessageThread)
{
    // A synchronous content message sent by another thread calls the listener there; the
    // areas and paths it rebuilds are what the message thread paints and hit-tests.
    show ({ 1000.0f, 0.0f, 1000.0f, 0.5f, 1000.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f });

    std::atomic<bool> done { false };

    // Positions run from 0.5 to 4.5. The last round is 199, and 199 % 5 = 4, so the final message
    // is 4.5: stage 4, halfway through.
    std::thread sender ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            buffer->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
            buffer->getUpdater().sendDisplayIndexMessage ((float) (round % 5) + 0.5f, juce::sendNotificationSync, true);
        }

        done = true;
    });

    juce::Image image (juce::Image::ARGB, 420, 220, true);

    // Paints for as long as the sender runs, so a rebuild on the other thread would overlap with
    // reading the same areas and paths.
    while (! done)
    {
        juce::Graphics g (image);
        graph.paint (g);
    }

    sender.join();

    // Nothing was taken over by the other thread: the playing segment waits for the loop.
    EXPECT_EQ (graph.currentStage, 0);

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph.currentStage == 4; }));
    EXPECT_FLOAT_EQ (graph.stagePosition, 0.5f);
}

} // namespace orvo
