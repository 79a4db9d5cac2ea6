/*
 * Turns the pair's linked level above the threshold into one decibel cut, applied equally to both
 * channels.
 */
#include "engine/modules/dsp/SimpleComp.h"

namespace chunkware_simple
{

void SimpleComp::setRatio (double newRatio) noexcept
{
    ratio = juce::jlimit (0.0, 1.0, newRatio);
}

void SimpleComp::process (float& left, float& right) noexcept
{
    const auto over = orvo::getLinkedLevelDb (left, right) - threshold;
    // At ratio 0.25, 12 dB over asks for a 9 dB cut, leaving 3.
    const auto wanted = over > 0.0 ? over * (1.0 - ratio) : 0.0;
    const auto gain = (float) std::pow (10.0, -envelope.process (wanted) / 20.0);

    left *= gain;
    right *= gain;
}

} // namespace chunkware_simple
