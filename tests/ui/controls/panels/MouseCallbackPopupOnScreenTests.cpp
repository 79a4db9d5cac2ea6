/*
 * Opens a real popup menu by sending a right click to a component on a desktop window, and checks
 * what its listener gets for a chosen item and for a dismissed menu. The menu runs its own modal
 * loop inside mouseDown, so a MenuDriver timer has to be started beforehand to operate it. The
 * window must be in front first, or the menu would close on its own.
 */
#include "ui/controls/panels/MouseCallbackComponent.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
struct ResultListener  : public MouseCallbackComponent::Listener
{
    void mouseCallback (const juce::var& info) override    { objects.add (info); }
    void fileCallback (const juce::var&) override          {}

    juce::Array<juce::var> objects;
};

/** Presses keys in the menu once it is up, from inside its modal loop. */
struct MenuDriver  : public juce::Timer
{
    // The timer repeats every 100 ms because the menu may not be up at the first tick.
    explicit MenuDriver (std::vector<juce::KeyPress> keysToPress) : keys (std::move (keysToPress))   { startTimer (100); }

    void timerCallback() override
    {
        if (auto* menu = juce::Component::getCurrentlyModalComponent())
        {
            // Stopped before the keys are pressed, so that a further tick cannot press them again.
            stopTimer();

            for (const auto& k : keys)
                menu->keyPressed (k);

            // An empty key list stands for a user who closes the menu without a choice.
            if (keys.empty())
                juce::PopupMenu::dismissAllActiveMenus();
        }
    }

    std::vector<juce::KeyPress> keys;
};

// Position and down position are equal and the dragged flag is false, which makes it a still,
// single right click.
juce::MouseEvent rightClickOn (juce::Component& c)
{
    const juce::Point<float> pos (5.0f, 5.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::rightButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
}
}

TEST (MouseCallbackPopupOnScreen, RightClickSendsOnlyTheChosenItemWithItsOwnText)
{
    juce::Component window;
    window.setBounds (100, 100, 200, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    window.setWantsKeyboardFocus (true);
    window.toFront (true);

    // JUCE closes menus of a process that is not in front: wait until the window has focus.
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    // Dispatches messages in slices of 10 ms so that the activation of the window can be handled.
    // After two seconds the test goes on regardless.
    while (! juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    MouseCallbackComponent component;
    component.setBounds (0, 0, 100, 100);
    window.addAndMakeVisible (component);

    ResultListener listener;
    component.addMouseCallbackListener (&listener);
    component.setAllowCallbacks ("Clicks Only");
    component.setPopupMenuAlignment (true);

    // The first selectable item has id 2 but sits at position 3 of the list.
    component.setPopupMenuItems ({ "**Head**", "___", "%SKIP%", "Alpha", "Beta" });

    {
        // Down highlights the first selectable item and return accepts it. That is Alpha with id
        // 2, because %SKIP% has used up id 1.
        MenuDriver driver ({ juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::returnKey) });
        component.mouseDown (rightClickOn (component));
    }

    // A single object with a result and no clicked property: the right click that opened the menu
    // is not reported as well.
    ASSERT_EQ (listener.objects.size(), 1);
    EXPECT_EQ ((int) listener.objects[0]["result"], 2);
    EXPECT_EQ (listener.objects[0]["itemText"].toString(), "Alpha");
    EXPECT_TRUE ((bool) listener.objects[0]["rightClick"]);
    EXPECT_FALSE (listener.objects[0].hasProperty ("clicked"));

    {
        MenuDriver driver ({});
        component.mouseDown (rightClickOn (component));
    }

    // Dismissing is reported too, with result 0 and an empty text, so listeners must be ready for
    // a result that names no item.
    ASSERT_EQ (listener.objects.size(), 2);
    EXPECT_EQ ((int) listener.objects[1]["result"], 0);
    EXPECT_EQ (listener.objects[1]["itemText"].toString(), "");
}

} // namespace orvo::testing
