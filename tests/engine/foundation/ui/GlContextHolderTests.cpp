/*
 * Checks when a GlContextHolder starts and closes the renderers registered with it, and how it
 * computes a client's viewport. The fixture holds a parent component, one counting client and a
 * holder built on the parent. Tests change registration, parentage or visibility, then call the
 * holder's own context callbacks directly and read the counters. A change therefore shows in the
 * created and closed counts only after the next such call.
 */
#include "engine/foundation/ui/GlContextHolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    struct CountingRenderer : public juce::Component,
                              public juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override    { ++numCreated; }
        void renderOpenGL() override               { ++numRendered; }
        void openGLContextClosing() override       { ++numClosed; }

        int numCreated = 0, numRendered = 0, numClosed = 0;
    };

    /** A renderer that counts its calls in a counter that outlives it. */
    struct RendererWithOutsideCount : public juce::Component,
                                      public juce::OpenGLRenderer
    {
        explicit RendererWithOutsideCount (int& counter) : calls (counter) {}

        void newOpenGLContextCreated() override    { ++calls; }
        void renderOpenGL() override               { ++calls; }
        void openGLContextClosing() override       { ++calls; }

        int& calls;
    };

    // No context is live here: the holder's renderer callbacks are driven by hand in place of
    // the OpenGL thread, which is what each state update depends on.
    struct GlContextHolderOnScreen : public ::testing::Test
    {
        GlContextHolderOnScreen()
        {
            parent.setSize (400, 300);
            client.setBounds (10, 20, 100, 50);
        }

        // Uses the context-created callback as one pass over the clients. Tests call it repeatedly
        // without a closing in between, so a second pass must not start a client that is already
        // running.
        void runStateUpdate()    { holder.newOpenGLContextCreated(); }

        // The holder is declared last and so destroyed first, while the parent it was built on and
        // the client still exist.
        juce::Component parent;
        CountingRenderer client;
        orvo::GlContextHolder holder { parent };
    };
}

// A client needs both conditions to start: being inside the parent and being visible.
// addChildComponent adds it without showing it, so the second update still starts nothing. The two
// updates after setVisible together give one creation.
TEST_F (GlContextHolderOnScreen, ClientOutsideTheParentStaysSuspendedUntilAddedAndShown)
{
    holder.registerOpenGlRenderer (&client);
    runStateUpdate();
    EXPECT_EQ (client.numCreated, 0);

    parent.addChildComponent (client);
    runStateUpdate();
    EXPECT_EQ (client.numCreated, 0);

    client.setVisible (true);
    runStateUpdate();
    runStateUpdate();
    EXPECT_EQ (client.numCreated, 1);
    EXPECT_EQ (client.numClosed, 0);
}

TEST_F (GlContextHolderOnScreen, HidingARunningClientClosesItOnce)
{
    parent.addAndMakeVisible (client);
    holder.registerOpenGlRenderer (&client);
    runStateUpdate();
    ASSERT_EQ (client.numCreated, 1);

    // The first update after hiding closes the client and the second must not close it again.
    // Showing it later counts as a new start, which brings numCreated to 2.
    client.setVisible (false);
    runStateUpdate();
    runStateUpdate();
    EXPECT_EQ (client.numClosed, 1);

    client.setVisible (true);
    runStateUpdate();
    EXPECT_EQ (client.numCreated, 2);
}

TEST_F (GlContextHolderOnScreen, UnregisteringARunningClientClosesItAndForgetsIt)
{
    parent.addAndMakeVisible (client);
    holder.registerOpenGlRenderer (&client);
    // The repeated registration must not lead to a second start: one update still gives a count of
    // 1.
    holder.registerOpenGlRenderer (&client);
    runStateUpdate();
    ASSERT_EQ (client.numCreated, 1);

    // No context is attached, so no OpenGL thread could close it: it is only forgotten.
    holder.unregisterOpenGlRenderer (&client);
    EXPECT_EQ (client.numClosed, 0);

    // Toggling the visibility, updating and closing would each give the holder a reason to call
    // the client if it still knew it. The counts stay at 1 created and 0 closed.
    client.setVisible (false);
    client.setVisible (true);
    runStateUpdate();
    holder.openGLContextClosing();
    EXPECT_EQ (client.numCreated, 1);
    EXPECT_EQ (client.numClosed, 0);
}

TEST_F (GlContextHolderOnScreen, UnregisteringWithoutAContextStartsNoOtherRendererOffTheOpenGlThread)
{
    CountingRenderer other;
    other.setBounds (200, 20, 100, 50);
    parent.addAndMakeVisible (client);
    parent.addAndMakeVisible (other);
    holder.registerOpenGlRenderer (&client);
    holder.registerOpenGlRenderer (&other);

    holder.unregisterOpenGlRenderer (&client);

    EXPECT_EQ (other.numCreated, 0) << "started on the calling thread with no context current";
    EXPECT_EQ (client.numCreated + client.numClosed, 0);

    // The next context starts the one that stays.
    runStateUpdate();
    EXPECT_EQ (other.numCreated, 1);
    EXPECT_EQ (client.numCreated, 0);
}

TEST_F (GlContextHolderOnScreen, ClosingTheContextClosesOnlyRunningClients)
{
    // This renderer is registered but never added to the parent, so it never starts and must not
    // receive a closing call either.
    CountingRenderer outside;
    parent.addAndMakeVisible (client);
    holder.registerOpenGlRenderer (&client);
    holder.registerOpenGlRenderer (&outside);
    runStateUpdate();

    holder.openGLContextClosing();

    EXPECT_EQ (client.numClosed, 1);
    EXPECT_EQ (outside.numClosed, 0);

    runStateUpdate();
    EXPECT_EQ (client.numCreated, 2) << "the next context starts the running client again";
}

TEST_F (GlContextHolderOnScreen, ADeletedClientIsDroppedWithoutBeingCalled)
{
    // Declared before the renderer and kept outside it, so the count can still be read after the
    // renderer is deleted.
    int callsOfTheDoomed = 0;
    auto doomed = std::make_unique<RendererWithOutsideCount> (callsOfTheDoomed);
    parent.addAndMakeVisible (*doomed);
    holder.registerOpenGlRenderer (doomed.get());

    // A client that stays shows that the updates and the closing reach clients at all.
    parent.addAndMakeVisible (client);
    holder.registerOpenGlRenderer (&client);

    runStateUpdate();
    ASSERT_EQ (callsOfTheDoomed, 1);

    // Clears the one call made at creation, so that a count above 0 at the end can only come from
    // a call made after the deletion.
    callsOfTheDoomed = 0;
    doomed = nullptr;

    runStateUpdate();
    holder.openGLContextClosing();

    EXPECT_EQ (callsOfTheDoomed, 0);
    // The second update leaves the running client alone, so it has one creation, and the closing
    // reaches it once.
    EXPECT_EQ (client.numCreated, 1);
    EXPECT_EQ (client.numClosed, 1);
}

TEST (GlContextHolder, ViewportIsMeasuredFromTheBottomOfTheParentInPixels)
{
    constexpr auto maxInt = std::numeric_limits<int>::max();

    struct Case
    {
        juce::Rectangle<int> client, parent;
        double scale;
        juce::Rectangle<int> expected;
    };

    // OpenGL counts y upwards from the bottom, so y is the parent height less the client's bottom
    // edge, times the scale: (300 - 70) * 1.0 = 230, and 345 at 1.5. The parent's own position
    // plays no part, as the case with y = 100 shows. In the last case the width times 4 exceeds
    // int and is held at maxInt, while y is still (300 - 10) * 4 = 1160.
    const Case cases[] = {
        { { 10, 20, 100, 50 }, { 0, 0, 400, 300 }, 1.0, { 10, 230, 100, 50 } },
        { { 10, 20, 100, 50 }, { 0, 0, 400, 300 }, 2.0, { 20, 460, 200, 100 } },
        { { 10, 20, 100, 50 }, { 0, 0, 400, 300 }, 1.5, { 15, 345, 150, 75 } },
        { { 10, 20, 100, 50 }, { 0, 100, 400, 300 }, 1.0, { 10, 230, 100, 50 } },
        { { 0, 0, maxInt / 2, 10 }, { 0, 0, 400, 300 }, 4.0, { 0, 1160, maxInt, 40 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (orvo::GlContextHolder::getViewportForClient (c.client, c.parent, c.scale), c.expected)
            << c.client.toString() << " at scale " << c.scale;
}
