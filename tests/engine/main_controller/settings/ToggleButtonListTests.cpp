/*
 * Drives a toggle list through a listener that records its callbacks, then compares the layout,
 * toggle states and recorded calls with fixed numbers. Triggered clicks and timer checks arrive
 * through the message loop, so those tests pump it until the listener has seen enough. Synchronous
 * setValue calls are checked straight away. Each test builds its own listener and list, so no
 * state passes between tests.
 */
#include "engine/main_controller/settings/ToggleButtonList.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{
struct RecordingListener  : public ToggleButtonList::Listener
{
    struct Click
    {
        ToggleButtonList* list;
        int index;
        bool value;
    };

    void toggleButtonWasClicked (ToggleButtonList* list, int index, bool value) override
    {
        clicks.push_back ({ list, index, value });
    }

    void periodicCheckCallback (ToggleButtonList* list) override
    {
        // A callback without a list is not counted, so the timer test can't pass on null pointers.
        if (list != nullptr)
            ++numChecks;
    }

    std::vector<Click> clicks;
    int numChecks = 0;
};
} // namespace

TEST (ToggleButtonList, StacksOneToggleForEachName)
{
    // Declared before the list, so it is destroyed after it and the list's listener pointer stays
    // valid throughout.
    RecordingListener listener;
    ToggleButtonList list ({ "Keys", "Pads", "Drums" }, &listener);

    EXPECT_EQ (list.getWidth(), 250);
    EXPECT_EQ (list.getHeight(), 84);
    ASSERT_EQ (list.getNumButtons(), 3);

    // Rows are 28 pixels apart but toggles are 26 high: index 2 starts at 56 and ends at 82,
    // inside the total height of 3 * 28 = 84.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.getButton (i)->getBounds(), juce::Rectangle<int> (0, i * 28, 250, 26)) << i;

    EXPECT_EQ (list.getButton (2)->getButtonText(), "Drums");
}

TEST (ToggleButtonList, TogglesAreDrawnWithBlackTextAlsoAfterARebuild)
{
    RecordingListener listener;
    ToggleButtonList list ({ "Keys" }, &listener);
    list.rebuildList ({ "Keys", "Pads" });

    for (int i = 0; i < list.getNumButtons(); ++i)
        EXPECT_EQ (list.getButton (i)->findColour (juce::ToggleButton::textColourId), juce::Colours::black) << i;
}

TEST (ToggleButtonList, AClickReportsTheListTheIndexAndTheNewState)
{
    RecordingListener listener;
    ToggleButtonList list ({ "Keys", "Pads" }, &listener);

    list.getButton (1)->triggerClick();
    // triggerClick() only posts the click, so the loop must run before anything is recorded. The
    // assertion stops the test before clicks[0] could be read from an empty vector.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&listener] { return listener.clicks.size() == 1; }));

    EXPECT_EQ (listener.clicks[0].list, &list);
    EXPECT_EQ (listener.clicks[0].index, 1);
    EXPECT_TRUE (listener.clicks[0].value);
    EXPECT_TRUE (list.getButton (1)->getToggleState());

    list.getButton (1)->triggerClick();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&listener] { return listener.clicks.size() == 2; }));
    EXPECT_FALSE (listener.clicks[1].value);
}

TEST (ToggleButtonList, SetValueChangesOneToggleAndIgnoresIndexesOutsideTheList)
{
    RecordingListener listener;
    ToggleButtonList list ({ "Keys", "Pads" }, &listener);

    list.setValue (0, true, juce::dontSendNotification);
    // -1 and 2 lie just outside the valid range 0 to 1. Synchronous notification is requested so
    // that an accepted index would show up in clicks.
    list.setValue (-1, true, juce::sendNotificationSync);
    list.setValue (2, true, juce::sendNotificationSync);

    EXPECT_TRUE (list.getButton (0)->getToggleState());
    EXPECT_FALSE (list.getButton (1)->getToggleState());
    EXPECT_TRUE (listener.clicks.empty());

    list.setValue (1, true, juce::sendNotificationSync);
    ASSERT_EQ (listener.clicks.size(), 1u);
    EXPECT_EQ (listener.clicks[0].index, 1);
}

TEST (ToggleButtonList, RebuildingReplacesEveryToggle)
{
    RecordingListener listener;
    ToggleButtonList list ({ "Keys", "Pads" }, &listener);
    // Switched on first, so that the off state after the rebuild proves that the old state wasn't
    // carried over.
    list.setValue (0, true, juce::dontSendNotification);

    list.rebuildList ({ "Synth" });

    ASSERT_EQ (list.getNumButtons(), 1);
    EXPECT_EQ (list.getButton (0)->getButtonText(), "Synth");
    EXPECT_FALSE (list.getButton (0)->getToggleState());
    EXPECT_EQ (list.getHeight(), 28);
    // Index 1 was valid before the rebuild and must now give null.
    EXPECT_EQ (list.getButton (1), nullptr);
}

TEST (ToggleButtonList, TheTimerAsksTheListenerToCheckTheList)
{
    RecordingListener listener;
    ToggleButtonList list ({ "Keys" }, &listener);

    list.startTimer (10);
    // Waiting for two checks shows that the timer repeats rather than firing once.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&listener] { return listener.numChecks >= 2; }));
}

} // namespace orvo
