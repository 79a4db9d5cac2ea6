/*
 * Splits a stereo pair into mid and side, scales the side by the width and joins them again in
 * place.
 */
#include "language/dsp/modules/MidSideEncoder.h"

namespace orvo::ScriptingDsp
{

MidSideEncoder::MidSideEncoder() : NamedModule ({ "Width" }) {}

void MidSideEncoder::setParameter (int index, float newValue)
{
    if (index == 0)
        width = newValue;
}

void MidSideEncoder::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels != 2)
        return;

    auto* l = data[0];
    auto* r = data[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto hl = l[i] * 0.5f;
        const auto hr = r[i] * 0.5f;
        const auto m = hl + hr;
        // Side is right minus left, hence the minus for the left below. With l = 1, r = 0 and
        // width 2: m = 0.5, s = -1, giving 1.5 and -0.5.
        const auto s = (hr - hl) * width;
        l[i] = m - s;
        r[i] = m + s;
    }
}

} // namespace orvo::ScriptingDsp
