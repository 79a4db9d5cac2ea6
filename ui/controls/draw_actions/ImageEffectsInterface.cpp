/*
 * Hands each blend to the installed implementation, held in one process-wide atomic pointer, and
 * falls back to plain alpha compositing while that pointer is null.
 */
#include "ui/controls/draw_actions/ImageEffectsInterface.h"

#include <atomic>

namespace orvo::ImageEffects
{

static std::atomic<BlendModes*> installedBlendModes { nullptr };

void setBlendModes (BlendModes* newModes) noexcept
{
    installedBlendModes = newModes;
}

void applyBlend (juce::Image& destination, const juce::Image& source, juce::Point<int> offset,
                 int blendMode, float alpha)
{
    if (! destination.isValid() || ! source.isValid())
        return;

    // Loaded once, so the check and the call use the same pointer.
    if (auto* modes = installedBlendModes.load())
    {
        modes->applyBlend (destination, source, offset, blendMode, alpha);
        return;
    }

    juce::Graphics g (destination);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
    g.drawImageAt (source, offset.x, offset.y);
}

} // namespace orvo::ImageEffects
