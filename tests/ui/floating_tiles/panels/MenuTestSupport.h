#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo::testing
{

/** Once a menu's loop runs, picks its first item or not and then runs the close, both in one
    message: the loop returns after the component that opened it is gone.
*/
struct CloseWhileMenuIsOpen  : private juce::Timer
{
    CloseWhileMenuIsOpen (bool pickFirstItemFirst, std::function<void()> closeToRun)
        : pickFirst (pickFirstItemFirst), close (std::move (closeToRun))
    {
        startTimer (20);
    }

    void timerCallback() override
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();

        if (menu == nullptr)
            return;

        stopTimer();

        if (pickFirst)
        {
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }

        close();
        closed = true;

        // A menu notices its target gone only at its next mouse poll, which may not come on a
        // display nobody moves the mouse on; it then returns 0, as it does here.
        juce::PopupMenu::dismissAllActiveMenus();
    }

    bool pickFirst;
    std::function<void()> close;
    bool closed = false;
};

inline juce::MouseEvent rightClickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, { 5.0f, 5.0f }, now, 1, false };
}

} // namespace orvo::testing
