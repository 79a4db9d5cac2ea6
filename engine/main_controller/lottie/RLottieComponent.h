#pragma once

#include "engine/main_controller/lottie/RLottieAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A component that shows and plays one Lottie animation.

    It loads an animation text (JSON or its stored form), fits the animation to its bounds and
    plays it with a timer at the animation's frame rate, or shows the frame a timeline asks
    for. The Lottie development view is built on it. Message thread.
*/
class RLottieComponent  : public juce::Component,
                          private juce::Timer
{
public:
    /** Keeps a weak reference to the manager; no animation, frame 0. */
    explicit RLottieComponent (RLottieManager* manager);
    ~RLottieComponent() override;

    /** Replaces the animation with one made from the text; with useDoubleResolution its
        canvas has twice the component's pixels. The frame goes back to 0.
    */
    void loadAnimation (const juce::String& text, bool useDoubleResolution);

    /** Advances one frame per 1000 / frame rate milliseconds, wrapping to 0 after the last
        frame; nothing without an animation or frame rate.
    */
    void play();
    void stop();
    bool isPlaying() const noexcept                     { return isTimerRunning(); }

    /** Shows the frame nearest to the fraction (0 .. 1) of the number of frames. */
    void setFrameNormalised (double normalisedFrame);

    /** The current frame divided by the number of frames; 0 without an animation or frames. */
    double getCurrentFrameNormalised() const;

    RLottieAnimation* getAnimation() const noexcept     { return animation.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    juce::WeakReference<RLottieManager> manager;
    std::unique_ptr<RLottieAnimation> animation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieComponent)
};

} // namespace orvo
