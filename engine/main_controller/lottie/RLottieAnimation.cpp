#include "engine/main_controller/lottie/RLottieAnimation.h"

#include <rlottie.h>

namespace orvo
{

RLottieAnimation::RLottieAnimation (RLottieManager* m, const juce::String& text)
    : manager (m)
{
    if (manager == nullptr || ! manager->isInitialised())
        return;

    const auto json = RLottieManager::decompressIfNeeded (text);

    // Not cached by the library: every animation owns its model, and an edited text with
    // the same key would otherwise come back unchanged.
    animation = rlottie::Animation::loadFromData (json.toStdString(), {}, {}, false);

    if (animation == nullptr)
        return;

    numFrames = (int) juce::jmin (animation->totalFrame(), (size_t) maxNumFrames);
    frameRate = animation->frameRate();

    size_t w = 0, h = 0;
    animation->size (w, h);
    setSize ((int) w, (int) h);
}

RLottieAnimation::~RLottieAnimation() = default;

//==============================================================================
void RLottieAnimation::setSize (int newWidth, int newHeight)
{
    const juce::ScopedLock sl (lock);

    const auto oldPixelWidth = juce::roundToInt ((float) width * scaleFactor);
    const auto oldPixelHeight = juce::roundToInt ((float) height * scaleFactor);

    width = juce::jmax (0, newWidth);
    height = juce::jmax (0, newHeight);

    if (juce::roundToInt ((float) width * scaleFactor) != oldPixelWidth
        || juce::roundToInt ((float) height * scaleFactor) != oldPixelHeight
        || ! canvas.isValid())
        rebuildCanvas();
}

void RLottieAnimation::setScaleFactor (float newScaleFactor)
{
    const juce::ScopedLock sl (lock);

    if (newScaleFactor > 0.0f && newScaleFactor != scaleFactor)
    {
        scaleFactor = newScaleFactor;
        rebuildCanvas();
    }
}

float RLottieAnimation::getScaleFactor() const
{
    const juce::ScopedLock sl (lock);
    return scaleFactor;
}

void RLottieAnimation::setFrame (int newFrame)
{
    const juce::ScopedLock sl (lock);
    currentFrame = juce::jlimit (0, numFrames, newFrame);
}

int RLottieAnimation::getCurrentFrame() const
{
    const juce::ScopedLock sl (lock);
    return currentFrame;
}

bool RLottieAnimation::isValid() const
{
    const juce::ScopedLock sl (lock);
    return isValidLocked();
}

bool RLottieAnimation::isValidLocked() const noexcept
{
    return animation != nullptr && canvas.isValid();
}

juce::Rectangle<int> RLottieAnimation::getBounds() const
{
    const juce::ScopedLock sl (lock);
    return { width, height };
}

juce::Image RLottieAnimation::getCanvas() const
{
    const juce::ScopedLock sl (lock);
    return canvas;
}

//==============================================================================
void RLottieAnimation::rebuildCanvas()
{
    const auto pixelWidth = juce::roundToInt ((float) width * scaleFactor);
    const auto pixelHeight = juce::roundToInt ((float) height * scaleFactor);

    renderedFrame = -1;

    if (animation == nullptr || pixelWidth <= 0 || pixelHeight <= 0)
    {
        canvas = {};
        return;
    }

    // A software image, so that the library renders straight into its pixels.
    canvas = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
}

void RLottieAnimation::renderCurrentFrame()
{
    if (! isValidLocked() || renderedFrame == currentFrame)
        return;

    canvas.clear (canvas.getBounds());

    // Both sides use premultiplied 32-bit ARGB in native byte order.
    const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::readWrite);
    rlottie::Surface surface (reinterpret_cast<uint32_t*> (pixels.data),
                              (size_t) pixels.width, (size_t) pixels.height, (size_t) pixels.lineStride);

    // setFrame() may go one past the last frame (a timeline at its end). The library ignores
    // a frame past its last and draws again the frame it drew before, so that one shows the
    // last frame.
    const auto frameToDraw = juce::jmax (0, juce::jmin (currentFrame, numFrames - 1));
    animation->renderSync ((size_t) frameToDraw, surface);
    renderedFrame = currentFrame;
}

void RLottieAnimation::render (juce::Graphics& g, juce::Point<float> position)
{
    const juce::ScopedLock sl (lock);

    renderCurrentFrame();

    if (! isValidLocked())
        return;

    if (scaleFactor != 1.0f)
        g.drawImageTransformed (canvas, juce::AffineTransform::scale (1.0f / scaleFactor).translated (position));
    else
        g.drawImageAt (canvas, juce::roundToInt (position.x), juce::roundToInt (position.y));
}

} // namespace orvo
