#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Fades the scroll bars of a view out after a short rest and shows them again when they move.

    The fader gives each registered bar its own slim look-and-feel and lowers the bars' opacity in
    small steps on a timer until they are nearly invisible.
*/
class ScrollbarFader : public juce::Timer,
                       public juce::ScrollBar::Listener
{
public:
    /** The look of a faded bar: a plain track and a rounded, translucent white thumb. */
    struct Laf : public juce::LookAndFeel_V4
    {
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                            bool isMouseOver, bool isMouseDown) override;

        juce::Colour trackColour { juce::Colours::transparentBlack };
    };

    /** The rest after the last movement before the fade starts, and the fade's tick, in ms. */
    static constexpr int restIntervalMs = 500;
    static constexpr int fadeIntervalMs = 30;
    static constexpr float fadeStep = 0.05f;
    static constexpr float minimumAlpha = 0.1f;

    ScrollbarFader() = default;
    ~ScrollbarFader() override;

    /** Listens to the bar, gives it the fader's look-and-feel and fades it with the others. */
    void addScrollBarToAnimate (juce::ScrollBar& scrollBar);

    /** Shows every bar fully and starts the rest before the fade. */
    void startFadeOut();

    void scrollBarMoved (juce::ScrollBar* scrollBar, double newRangeStart) override;
    void timerCallback() override;

private:
    void showAllAndRestartRest();

    Laf laf;
    bool fadeRunning = false;
    juce::Array<juce::Component::SafePointer<juce::ScrollBar>> scrollbars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollbarFader)
};

} // namespace orvo
