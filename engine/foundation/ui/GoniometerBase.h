#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"

#include <array>

namespace orvo
{

/** The drawing of a goniometer: the diagonals of a centred square and 128 dots of the stereo
    signal, with the dots of the five previous paints fading behind the newest. The subclass is
    the component and calls paintSpectrum() from its paint().
*/
class GoniometerBase  : public RingBufferComponentBase
{
public:
    static constexpr int numDots = 128;
    static constexpr int numTrails = 6;

    /** Draws nothing without a buffer, or when a resize holds the buffer's data lock. */
    void paintSpectrum (juce::Graphics& g);

    /** The 2 x 2 dots of the buffer's first numDots sample pairs in the square: equal
        channels lie on the vertical centre line, opposite ones on the horizontal one. A
        mono buffer counts as both channels.
    */
    static juce::RectangleList<float> createDots (const juce::AudioSampleBuffer& b, juce::Rectangle<float> square);

    /** The centred square whose side is the smaller of width and height. */
    static juce::Rectangle<float> getSquare (juce::Rectangle<int> area);

private:
    std::array<juce::RectangleList<float>, numTrails> trails;
    int trailIndex = 0;
};

} // namespace orvo
