/*
 * Drives the debugger popup of a fixed object stack by hand. A fixture builds a factory from a
 * prototype with note and gain, makes a stack and asks it for its viewer. The tests call
 * timerCallback() themselves in place of a running timer, then read the outcome from getRows() or
 * from a painted image. Two tests destroy the fixture while the viewer lives on, the second of
 * them on another thread.
 */
#include "scripting/objects/fixobj/Factory.h"
#include "scripting/objects/fixobj/FixObjectStackViewer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace fixobj_viewer_tests
{

using fixobj::Stack;

// stackValue holds the reference to the stack, and the raw stack pointer only borrows it. Members
// are destroyed in reverse order, so that reference goes before the factory's.
struct ViewerFixture
{
    explicit ViewerFixture (int capacity)
    {
        auto* prototype = new juce::DynamicObject();
        prototype->setProperty ("note", 60);
        prototype->setProperty ("gain", 0.5);
        factory = new fixobj::Factory (nullptr, nullptr, juce::var (prototype));
        stackValue = factory->createStack (capacity);
        stack = dynamic_cast<Stack*> (stackValue.getObject());
    }

    /** The debugger's popup for the stack, as a double click on a dummy row makes it. */
    std::unique_ptr<Stack::Viewer> makeViewer()
    {
        const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &dummy, &dummy, juce::Time(), {}, juce::Time(), 2, false);
        // The cast gives null if the popup is of another type, which the size test checks before
        // it uses the viewer.
        return std::unique_ptr<Stack::Viewer> (dynamic_cast<Stack::Viewer*> (stack->createPopupComponent (click, &dummy)));
    }

    juce::var insert (int note)
    {
        auto o = factory->create();
        fixobj::ObjectReference::fromVar (o)->assign ("note", note);
        stack->insert (o);
        return o;
    }

    fixobj::Factory::Ptr factory;
    juce::var stackValue;
    Stack* stack = nullptr;
    juce::Component dummy;
};

TEST (FixObjectStackViewer, SizeFollowsTheMembersAndAtMostSixteenSlots)
{
    struct Case { int capacity; int width; int height; };
    // Each slot adds 24 pixels: 3 slots give 72, while 100 are cut to 16 and give 384. The width
    // depends on the two members, so it stays 232 even without slots.
    const Case cases[] = { { 3, 232, 72 }, { 100, 232, 384 }, { 0, 232, 0 } };

    for (const auto& c : cases)
    {
        ViewerFixture f (c.capacity);
        auto viewer = f.makeViewer();
        ASSERT_NE (viewer, nullptr);
        EXPECT_EQ (viewer->getWidth(), c.width) << c.capacity;
        EXPECT_EQ (viewer->getHeight(), c.height) << c.capacity;
        EXPECT_EQ (viewer->getRows().size(), c.capacity);
        EXPECT_EQ (viewer->getColumnNames(), juce::StringArray ({ "note", "gain" }));
        EXPECT_EQ (viewer->getName(), "FixObjectStack Viewer");
    }
}

TEST (FixObjectStackViewer, AChangedValueLightsItsCellWhichThenFades)
{
    ViewerFixture f (4);
    auto viewer = f.makeViewer();

    // The rows start with the default values.
    EXPECT_EQ ((int) viewer->getRows()[0].cells[0].value, 60);

    f.insert (64);
    viewer->timerCallback();

    auto row = viewer->getRows()[0];
    EXPECT_TRUE (row.used);
    EXPECT_FALSE (viewer->getRows()[1].used);
    EXPECT_EQ ((int) row.cells[0].value, 64);
    EXPECT_FLOAT_EQ (row.cells[0].highlight, 1.0f);
    EXPECT_FLOAT_EQ (row.cells[1].highlight, 0.0f) << "the gain kept its default";

    viewer->timerCallback();
    // Nothing changed since the last tick, so the highlight drops from 1.0 to 0.95.
    EXPECT_FLOAT_EQ (viewer->getRows()[0].cells[0].highlight, 0.95f);

    // Painted: the lit cell of the slot in use is brighter than the same cell of a free slot.
    juce::Image image (juce::Image::ARGB, viewer->getWidth(), viewer->getHeight(), true);
    juce::Graphics g (image);
    viewer->paintEntireComponent (g, true);

    // The image starts out transparent, so alpha measures what was painted. Both samples share one
    // x and differ only in their row.
    const auto lit = image.getPixelAt (Stack::Viewer::indexColumnWidth + 4, Stack::Viewer::rowHeight + 3).getAlpha();
    const auto free = image.getPixelAt (Stack::Viewer::indexColumnWidth + 4, 3 * Stack::Viewer::rowHeight + 3).getAlpha();
    EXPECT_GT (lit, free);
}

TEST (FixObjectStackViewer, AViewerOutlivingItsStackKeepsWhatItShowed)
{
    auto f = std::make_unique<ViewerFixture> (2);
    f->insert (70);
    auto viewer = f->makeViewer();
    viewer->timerCallback();

    f.reset();
    viewer->timerCallback();
    EXPECT_EQ ((int) viewer->getRows()[0].cells[0].value, 70);
}

TEST (FixObjectStackViewerConcurrency, AStackDroppedOnTheScriptThreadStaysReadableForItsViewer)
{
    // A recompile drops the script's values on the scripting thread while an open viewer's
    // timer reads the stack on the message thread: the viewer must not read a deleted stack.
    for (int round = 0; round < 40; ++round)
    {
        auto f = std::make_unique<ViewerFixture> (256);

        // Notes count up from 0, so slot i holds note i and the checks on slots 0 and 199 know
        // their values.
        for (int note = 0; note < 200; ++note)
            f->insert (note);

        auto viewer = f->makeViewer();
        std::atomic<bool> started { false };

        std::thread scriptThread ([&]
        {
            started = true;
            f.reset();
        });

        // Waiting for the flag lets the ticks overlap with the release of the fixture.
        while (! started)
            std::this_thread::yield();

        for (int tick = 0; tick < 20; ++tick)
            viewer->timerCallback();

        // After the join the stack's owner is surely gone, so the last tick tests the state after
        // the drop.
        scriptThread.join();
        viewer->timerCallback();

        EXPECT_EQ ((int) viewer->getRows()[0].cells[0].value, 0);
        EXPECT_EQ ((int) viewer->getRows()[199].cells[0].value, 199);
    }
}

} // namespace fixobj_viewer_tests
} // namespace orvo
