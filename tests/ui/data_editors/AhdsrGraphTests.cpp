/*
 * Drives the envelope graph through a ring buffer of nine values and checks the paths, the moving
 * ball and the drawing calls that follow. A fixture writes the values and refreshes the graph by
 * hand, and a recording look-and-feel notes what a paint asks for. Display positions select a
 * segment by number and a place within it by fraction. The last tests send events and resize the
 * buffer from a second thread, while the graph's own state may change on the message thread alone.
 */
#include "ui/data_editors/AhdsrGraph.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>
#include <vector>

using namespace orvo;

namespace
{
    /** The graph's drawing calls, in order. */
    struct RecordingMethods  : public juce::LookAndFeel_V3,
                               public AhdsrGraph::LookAndFeelMethods
    {
        void drawAhdsrBackground (juce::Graphics&, AhdsrGraph&) override                 { calls.add ("background"); }
        void drawAhdsrPath (juce::Graphics&, AhdsrGraph&, const juce::Path& p, bool active) override
        {
            calls.add (active ? "active" : "curve");
            // Drawing the whole curve leaves the stored bounds alone, so they keep describing the
            // highlighted segment regardless of the order of the calls.
            activeArea = active ? p.getBounds() : activeArea;
        }

        void drawAhdsrBall (juce::Graphics&, AhdsrGraph&, juce::Point<float> p) override  { calls.add ("ball"); ball = p; }

        juce::StringArray calls;
        juce::Rectangle<float> activeArea;
        juce::Point<float> ball;
    };

    /** A 106 x 106 graph (100 x 100 inside its 3 px margins) over a 9-sample buffer. */
    struct GraphFixture
    {
        GraphFixture()
        {
            graph.setSize (106, 106);
            graph.setComplexDataUIBase (buffer.get());
        }

        /** attack, attack level, hold, decay, sustain, release (ms and dB), attack curve */
        void show (std::vector<float> values, int numSamples = 9)
        {
            // The samples are written straight into the read buffer, so the graph is told with an
            // explicit refresh. Positions past the given values stay at 0 after the clear.
            auto& b = buffer->getReadBuffer();
            b.setSize (1, numSamples);
            b.clear();

            // The smaller count is the limit, so a list longer than the buffer cannot write past
            // its end.
            for (int i = 0; i < juce::jmin ((int) values.size(), numSamples); ++i)
                b.setSample (0, i, values[(size_t) i]);

            graph.refresh();
        }

        // The recorder belongs to the graph after this call, so the returned reference must not
        // outlive the graph or a change of its look-and-feel.
        RecordingMethods& record()
        {
            auto* r = new RecordingMethods();
            graph.setSpecialLookAndFeel (r, true);
            return *r;
        }

        void paint()
        {
            // Painting into an image needs no window and runs at once, so the recorded calls are
            // complete when this returns.
            juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
            juce::Graphics g (image);
            graph.paint (g);
        }

        // Declared before the graph so that it is destroyed after it.
        SimpleRingBuffer::Ptr buffer { new SimpleRingBuffer() };
        AhdsrGraph graph;
    };

    // In the order show() describes: 20 ms attack to 0 dB, 10 ms hold, 300 ms decay to -12 dB, 500
    // ms release and an attack curve of 0.5.
    const std::vector<float> someEnvelope { 20.0f, 0.0f, 10.0f, 300.0f, -12.0f, 500.0f, 0.5f };
}

TEST (AhdsrGraph, ABufferOfAnotherLengthLeavesTheGraphUnchanged)
{
    GraphFixture f;
    f.show (someEnvelope);
    const auto before = f.graph.getFullPath().getBounds();

    // 8 and 10 lie directly on either side of the accepted 9. The values differ strongly from the
    // first envelope, so using them would move the bounds.
    for (auto length : { 8, 10, 512 })
    {
        f.show ({ 2000.0f, -50.0f, 2000.0f, 2000.0f, -90.0f, 9000.0f, 0.0f }, length);
        EXPECT_EQ (f.graph.getFullPath().getBounds(), before) << length;
    }
}

TEST (AhdsrGraph, TheSustainLevelPlacesThePlateauBetweenTopAndBottom)
{
    struct Case { float sustainDb; float plateauY; };
    // Levels are clamped to -100 ... 0 dB, so 6 sits at the top and -400 at the bottom. Between
    // them the height follows a power curve: -25 dB is 0.25 of the range, 0.25 to the power 0.4 is
    // about 0.574, and the plateau lies near y = 60.4.
    const Case cases[] = { { 0.0f, 3.0f }, { -100.0f, 103.0f }, { -400.0f, 103.0f }, { 6.0f, 3.0f }, { -25.0f, 3.0f + 100.0f * std::pow (0.25f, 0.4f) } };

    for (const auto& c : cases)
    {
        // With zero times and the attack at the sustain level the decay segment is the
        // plateau alone, from the left margin to 0.8 of the width.
        GraphFixture f;
        f.show ({ 0.0f, c.sustainDb, 0.0f, 0.0f, c.sustainDb, 0.0f, 0.0f });

        const auto plateau = f.graph.getSegmentPath (AhdsrGraph::Decay).getBounds();
        EXPECT_NEAR (plateau.getY(), c.plateauY, 1.0e-3f) << c.sustainDb;
        EXPECT_NEAR (plateau.getX(), 3.0f, 1.0e-3f);
        EXPECT_NEAR (plateau.getRight(), 80.0f, 1.0e-3f);
        // The segment path reaches down to the bottom margin whatever the sustain level is, so the
        // level shows in its top edge.
        EXPECT_NEAR (plateau.getBottom(), 103.0f, 1.0e-3f);
    }
}

TEST (AhdsrGraph, TheBallFollowsTheSegmentOfThePlayingPosition)
{
    // The whole part of the position picks the segment and the fraction is the progress in it. 3.5
    // and 5.2 both belong to the release, while 4.0, negative positions and 6.0 belong to no
    // segment.
    const struct { float position; int segment; } segments[] = {
        { 0.5f, AhdsrGraph::Attack }, { 1.0f, AhdsrGraph::Hold }, { 2.9f, AhdsrGraph::Decay },
        { 3.5f, AhdsrGraph::Release }, { 5.2f, AhdsrGraph::Release }, { 4.0f, -1 }, { -1.0f, -1 }, { 6.0f, -1 },
    };

    for (const auto& s : segments)
        EXPECT_EQ (AhdsrGraph::getSegmentForBallPosition (s.position), s.segment) << s.position;

    GraphFixture f;
    f.show (someEnvelope);
    auto& r = f.record();

    for (auto noBall : { 4.0f, -2.0f })
    {
        r.calls.clear();
        f.graph.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, noBall);
        f.paint();
        // With no segment to highlight, the paint stops after the full curve: neither an active
        // path nor a ball is drawn.
        EXPECT_EQ (r.calls, juce::StringArray ({ "background", "curve" })) << noBall;
    }

    r.calls.clear();
    f.graph.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 3.5f);
    f.paint();

    // The order is the stacking order: the active segment covers the curve and the ball comes
    // last, on top. The bounds and the ball read below are set by these calls, hence the ASSERT.
    ASSERT_EQ (r.calls, juce::StringArray ({ "background", "curve", "active", "ball" }));

    const auto release = f.graph.getSegmentPath (AhdsrGraph::Release).getBounds();
    EXPECT_EQ (r.activeArea, release);
    // The fraction of 3.5 is one half, which places the ball in the middle of the release segment.
    EXPECT_NEAR (r.ball.getX(), release.getCentreX(), 1.0e-3f);

    // The ball sits on the curve, at the top of the line through the area under it.
    EXPECT_GT (r.ball.getY(), release.getY());
    EXPECT_LT (r.ball.getY(), release.getBottom());
}

namespace
{
    /** Counts the refreshes by the thread they run on. */
    struct ThreadCountingGraph  : public AhdsrGraph
    {
        // The check happens on the thread that calls refresh, and the counters are atomic because
        // that may be either of the two. The base method still does the real work.
        void refresh() override
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                ++onMessageThread;
            else
                ++elsewhere;

            AhdsrGraph::refresh();
        }

        std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    };
}

TEST (AhdsrGraphConcurrency, EventsFromAnotherThreadReachTheGraphOnTheMessageThread)
{
    // A resize and its synchronous redirect message arrive on the thread that resized; the
    // graph's paths, its ball and its cached image belong to the message thread.
    SimpleRingBuffer::Ptr buffer (new SimpleRingBuffer());
    ThreadCountingGraph graph;
    graph.setSize (106, 106);
    graph.setComplexDataUIBase (buffer.get());
    // The setup may have refreshed the graph on this thread already, so counting starts here.
    graph.onMessageThread = 0;

    std::thread other ([&]
    {
        buffer->setRingBufferSize (1, 9);
        // The notification is synchronous, so it is delivered on this second thread; the graph has
        // to pass it on instead of applying it here.
        buffer->getUpdater().sendDisplayIndexMessage (2.5f, juce::sendNotificationSync, true);
    });

    other.join();

    // The other thread has finished but the message loop has not run yet. The old position of -1
    // shows that the event is still waiting and was not applied on the wrong thread.
    EXPECT_EQ (graph.elsewhere.load(), 0);
    EXPECT_EQ (graph.getBallPosition(), -1.0f);

    // Running the loop delivers the waiting events. It waits for the position itself, as the
    // number of messages needed is not fixed.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph.getBallPosition() == 2.5f; }));
    EXPECT_GT (graph.onMessageThread.load(), 0);
    EXPECT_EQ (graph.elsewhere.load(), 0);
}

TEST (AhdsrGraphConcurrency, ARefreshAndAPaintReadTheBufferWhileAnotherThreadResizesIt)
{
    SimpleRingBuffer::Ptr buffer (new SimpleRingBuffer());
    AhdsrGraph graph;
    graph.setSize (106, 106);
    graph.setComplexDataUIBase (buffer.get());

    std::atomic<bool> done { false };

    std::thread resizer ([&]
    {
        // The length switches between the 9 the graph accepts and 4096, so a reader can meet a
        // valid buffer, a rejected one or the change from one to the other.
        for (int round = 0; round < 300; ++round)
            buffer->setRingBufferSize (1, (round % 2) == 0 ? 9 : 4096);

        done = true;
    });

    juce::Image image (juce::Image::ARGB, 106, 106, true);

    // Refreshing and painting go on until the resizer is done, so that both threads work on the
    // buffer at the same time.
    while (! done)
    {
        graph.refresh();
        juce::Graphics g (image);
        graph.paint (g);
    }

    resizer.join();
    graph.setComplexDataUIBase (nullptr);

    // The redirects posted meanwhile find the graph gone or rebuild it here.
    orvo::testing::runMessageLoopFor (20);
    // There is no value to compare. The test passes by getting here, and a data race would show as
    // a crash or in a thread checker.
    SUCCEED();
}
