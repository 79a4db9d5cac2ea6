#include "engine/markdown/ViewportWithScrollCallback.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

struct AreaListener  : public ViewportWithScrollCallback::Listener
{
    void scrolled (juce::Rectangle<int> area) override  { areas.add (area); }
    juce::Array<juce::Rectangle<int>> areas;
};

TEST (ViewportWithScrollCallback, AGoneListenerIsDroppedAndTheOnesAfterItStillHear)
{
    ViewportWithScrollCallback viewport;
    AreaListener first, last;
    auto middle = std::make_unique<AreaListener>();

    viewport.addListener (&first);
    viewport.addListener (&first);
    viewport.addListener (middle.get());
    viewport.addListener (&last);
    EXPECT_EQ (viewport.getNumListeners(), 3);

    viewport.visibleAreaChanged ({ 0, 10, 100, 50 });
    EXPECT_EQ (first.areas.size(), 1);
    EXPECT_EQ (middle->areas.size(), 1);

    middle.reset();
    viewport.visibleAreaChanged ({ 0, 20, 100, 50 });
    EXPECT_EQ (viewport.getNumListeners(), 2);
    ASSERT_EQ (last.areas.size(), 2);
    EXPECT_EQ (last.areas[1], juce::Rectangle<int> (0, 20, 100, 50));
    EXPECT_EQ (viewport.getLastVisibleArea(), juce::Rectangle<int> (0, 20, 100, 50));

    viewport.removeListener (&first);
    viewport.visibleAreaChanged ({ 0, 30, 100, 50 });
    EXPECT_EQ (first.areas.size(), 2);
    EXPECT_EQ (last.areas.size(), 3);
}

TEST (ViewportWithScrollCallback, ScrollingTheContentReportsTheNewArea)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ViewportWithScrollCallback viewport;
    juce::Component content;
    content.setSize (100, 1000);
    viewport.setViewedComponent (&content, false);
    viewport.setSize (100, 100);

    AreaListener l;
    viewport.addListener (&l);
    viewport.setViewPosition (0, 300);

    ASSERT_FALSE (l.areas.isEmpty());
    EXPECT_EQ (l.areas.getLast().getY(), 300);
    viewport.setViewedComponent (nullptr, false);
}

} // namespace
} // namespace orvo
