/*
 * Drives one animation from either a timer or a normalised position: both end in setFrame() and a
 * repaint(), and paint() lets the animation render. The component's size reaches the canvas
 * through resized().
 */
#include "engine/main_controller/lottie/RLottieComponent.h"

namespace orvo
{

RLottieComponent::RLottieComponent (RLottieManager* m)
    : manager (m)
{
}

RLottieComponent::~RLottieComponent()
{
    stopTimer();
}

void RLottieComponent::loadAnimation (const juce::String& text, bool useDoubleResolution)
{
    const auto json = RLottieManager::decompressIfNeeded (text);

    animation = std::make_unique<RLottieAnimation> (manager.get(), json);

    // Scale before size: resized() below then fits a canvas that already has its final pixel
    // ratio. It is called directly because loading does not change the component's bounds.
    if (useDoubleResolution)
        animation->setScaleFactor (2.0f);

    animation->setFrame (0);
    resized();
    repaint();
}

void RLottieComponent::play()
{
    if (animation == nullptr || animation->getFrameRate() <= 0.0)
        return;

    // 30 frames per second give 33 ms; the lower limit matters for rates such as 5000, where 0.2
    // rounds to 0.
    startTimer (juce::jmax (1, juce::roundToInt (1000.0 / animation->getFrameRate())));
}

void RLottieComponent::stop()
{
    stopTimer();
}

void RLottieComponent::setFrameNormalised (double normalisedFrame)
{
    if (animation == nullptr)
        return;

    // With 120 frames, 0.25 selects frame 30 and 1.0 gives 120, which draws frame 119.
    animation->setFrame (juce::roundToInt (normalisedFrame * animation->getNumFrames()));
    repaint();
}

double RLottieComponent::getCurrentFrameNormalised() const
{
    if (animation == nullptr || animation->getNumFrames() <= 0)
        return 0.0;

    return (double) animation->getCurrentFrame() / (double) animation->getNumFrames();
}

//==============================================================================
void RLottieComponent::paint (juce::Graphics& g)
{
    if (animation != nullptr)
        animation->render (g, {});
}

void RLottieComponent::resized()
{
    if (animation != nullptr)
        animation->setSize (getWidth(), getHeight());
}

void RLottieComponent::timerCallback()
{
    if (animation == nullptr)
    {
        stopTimer();
        return;
    }

    const auto next = animation->getCurrentFrame() + 1;
    // Frame 119 of 120 wraps to 0, as does the end position 120.
    animation->setFrame (next >= animation->getNumFrames() ? 0 : next);
    repaint();
}

} // namespace orvo
