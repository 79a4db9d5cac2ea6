/*
 * Follows a child component as it registers with its window for OpenGL drawing and later leaves
 * again. A scoped object handles both steps: its constructor registers the child if OpenGL is
 * enabled, and its destructor unregisters it and waits for the OpenGL thread. The renderer's
 * callbacks run on that thread and report through atomic counters, which the test reads on its own
 * thread.
 */
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    /** Counts its calls, which come from the OpenGL thread, and keeps the viewport it drew into. */
    struct Renderer : public juce::Component,
                      public juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override    { ++numCreated; }
        void openGLContextClosing() override       { ++numClosed; }

        void renderOpenGL() override
        {
            GLint v[4] {};
            juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, v);
            viewport = { (int) v[0], (int) v[1], (int) v[2], (int) v[3] };
            ++numRendered;
        }

        std::atomic<int> numCreated { 0 }, numRendered { 0 }, numClosed { 0 };
        juce::Rectangle<int> viewport;
    };

    struct OpenGLWindow : public juce::Component,
                          public orvo::TopLevelWindowWithOptionalOpenGL
    {
    };
}

TEST (TopLevelWindowWithOptionalOpenGLOnScreen, ChildrenFindTheirWindowAndRegisteringWithoutOpenGLDoesNothing)
{
    OpenGLWindow window;
    juce::Component middle;
    Renderer child;
    window.setSize (200, 100);
    // The extra level makes the search from the child pass through a component that is not a
    // window.
    window.addAndMakeVisible (middle);
    middle.addAndMakeVisible (child);

    EXPECT_EQ (orvo::TopLevelWindowWithOptionalOpenGL::findRoot (&child), &window);
    // The search begins at the parent, so a window without a parent does not find itself.
    EXPECT_EQ (orvo::TopLevelWindowWithOptionalOpenGL::findRoot (&window), nullptr);

    {
        // OpenGL is off and the second registration has no window at all. Both the constructors
        // and the destructors at the end of the block have to accept that without calling the
        // renderer.
        const orvo::TopLevelWindowWithOptionalOpenGL::ScopedRegistration registration (&window, &child);
        const orvo::TopLevelWindowWithOptionalOpenGL::ScopedRegistration withoutWindow (nullptr, &child);
    }

    EXPECT_FALSE (window.isOpenGLEnabled());
    EXPECT_EQ (child.numCreated.load() + child.numClosed.load(), 0);

    window.setEnableOpenGL (&window);
    window.setEnableOpenGL (&window);
    window.detachOpenGl();
    EXPECT_TRUE (window.isOpenGLEnabled()) << "detaching keeps the holder";
}

// This one draws through a live context on the OpenGL thread: it needs a display (xvfb-run -a).
TEST (TopLevelWindowWithOptionalOpenGLOnScreen, ARegisteredChildDrawsIntoItsOwnViewportUntilItIsUnregistered)
{
   #if defined (__SANITIZE_ADDRESS__)
    // GCC announces AddressSanitizer with a macro of its own and Clang through __has_feature. The
    // latter can be evaluated only where it exists, hence the nested condition.
    #define ORVO_SKIP_FOR_LEAK_SANITIZER 1
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer)
     #define ORVO_SKIP_FOR_LEAK_SANITIZER 1
    #endif
   #endif

   #ifdef ORVO_SKIP_FOR_LEAK_SANITIZER
    // Creating a GLX context leaks a few hundred bytes inside Xlib and the Mesa driver, which
    // LeakSanitizer would blame on this test.
    GTEST_SKIP() << "the system OpenGL stack leaks under LeakSanitizer";
   #endif

    OpenGLWindow window;
    Renderer child;
    window.setBounds (50, 50, 300, 200);
    child.setBounds (10, 20, 100, 50);
    window.addAndMakeVisible (child);
    window.addToDesktop (0);
    window.setVisible (true);
    window.setEnableOpenGL (&window);

    {
        const orvo::TopLevelWindowWithOptionalOpenGL::ScopedRegistration registration (&window, &child);

        // Waits for a second frame, which shows that the child is drawn repeatedly and not just
        // once when it registers.
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return child.numRendered.load() >= 2; }, 2000))
            << "needs a display with OpenGL";
        EXPECT_EQ (child.numCreated.load(), 1);
        EXPECT_EQ (child.numClosed.load(), 0);

        // Viewports are measured in physical pixels, so the window's own scale is multiplied by
        // that of the display it is on.
        const auto scale = window.getDesktopScaleFactor() * juce::Desktop::getInstance().getDisplays()
                                                                .getDisplayForRect (window.getScreenBounds())->scale;
        // OpenGL counts y upwards from the lower edge, so the viewport differs from the child's
        // bounds even at scale 1: the child's lower edge at y = 70 is 130 above the bottom of the
        // 200 high window.
        EXPECT_EQ (child.viewport, orvo::GlContextHolder::getViewportForClient (child.getBounds(), window.getBounds(), scale));
    }

    // Unregistering waited for the OpenGL thread, so the closing call has already happened.
    EXPECT_EQ (child.numClosed.load(), 1);
    // The child is still visible and still in the window. A counter that stands still for 100 ms
    // shows that unregistering alone ended the drawing.
    const auto renderedBefore = child.numRendered.load();
    orvo::testing::runMessageLoopFor (100);
    EXPECT_EQ (child.numRendered.load(), renderedBefore);

    // The context is detached while the native window it draws into still exists.
    window.detachOpenGl();
    window.removeFromDesktop();
}
