#pragma once

#include "engine/main_controller/lottie/RLottieManager.h"

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <memory>

namespace rlottie
{
class Animation;
}

namespace orvo
{

/** One Lottie animation with the canvas its frames are rendered into.

    Made from an animation text (JSON or its stored form, decoded through the manager); it
    keeps the number of frames, the frame rate and the current frame, and renders a frame
    into its canvas only when the frame or the canvas changed. Script panels own one and their
    components draw it; the Lottie component plays one. A text that the library cannot load
    gives an animation that is not valid and draws nothing.

    A script panel's thread sets the frame and size while the message thread renders, so
    every call after the constructor holds the animation's lock.
*/
class RLottieAnimation
{
public:
    /** Decodes the text and loads it; without an initialised manager nothing is loaded. The
        canvas starts at the animation's own size.
    */
    RLottieAnimation (RLottieManager* manager, const juce::String& text);
    ~RLottieAnimation();

    //==============================================================================
    /** Rebuilds the canvas at the size times the scale factor when its pixel size changes. */
    void setSize (int width, int height);

    /** The ratio of canvas pixels to drawn pixels (2 for sharp drawing on dense displays). */
    void setScaleFactor (float newScaleFactor);
    float getScaleFactor() const;

    /** Clamped to 0 .. the number of frames. */
    void setFrame (int newFrame);
    int getCurrentFrame() const;

    /** The library's frame count, held at maxNumFrames. */
    int getNumFrames() const noexcept               { return numFrames; }
    double getFrameRate() const noexcept            { return frameRate; }

    /** The most frames an animation reports: one past its last frame, and one step on from
        there, must still fit an int.
    */
    static constexpr int maxNumFrames = std::numeric_limits<int>::max() - 1;

    /** The animation loaded and the canvas exists. */
    bool isValid() const;

    /** The size given to setSize() (before the scale factor). */
    juce::Rectangle<int> getBounds() const;

    //==============================================================================
    /** Renders the current frame into the canvas when it changed, then draws the canvas with
        its top left at the position, scaled down by the scale factor.
    */
    void render (juce::Graphics& g, juce::Point<float> position);

    /** The canvas as last rendered (invalid without a canvas). */
    juce::Image getCanvas() const;

private:
    void rebuildCanvas();
    void renderCurrentFrame();
    bool isValidLocked() const noexcept;

    // Held while rendering too: a canvas rebuilt meanwhile would free the pixels drawn into.
    juce::CriticalSection lock;

    juce::WeakReference<RLottieManager> manager;
    std::unique_ptr<rlottie::Animation> animation;

    int numFrames = 0;
    double frameRate = 0.0;
    int currentFrame = 0;

    int width = 0;
    int height = 0;
    float scaleFactor = 1.0f;

    juce::Image canvas;
    int renderedFrame = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieAnimation)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieAnimation)
};

} // namespace orvo
