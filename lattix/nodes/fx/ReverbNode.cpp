/*
 * Each block or frame runs in place through the one juce::Reverb, and the input and output levels
 * around that call go to watch(). It gathers them in quiet until a stretch is complete, then
 * clears the reverb if the stretch was silent enough. The setters change the parameters of that
 * same reverb, one field at a time.
 */
#include "lattix/nodes/fx/ReverbNode.h"

#include <cmath>

namespace lattix::fx
{

reverb::reverb()
{
    juce::Reverb::Parameters p;
    p.roomSize = 0.5f;
    p.damping = 0.5f;
    p.wetLevel = 0.33f;
    p.dryLevel = 0.4f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    r.setParameters (p);
    r.setSampleRate (44100.0);

    p.dryLevel = 0.0f;
    r.setParameters (p);
}

namespace
{
float peakOf (BlockData& d, int numChannels) noexcept
{
    float peak = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (d.channels[c], d.numSamples);
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    return peak;
}
} // namespace

void reverb::process (BlockData& d) noexcept
{
    // With more than two channels, only the first two are reverberated and the rest keep their
    // samples.
    const auto numChannels = juce::jmin (2, d.numChannels);

    if (numChannels == 0 || d.numSamples <= 0)
        return;

    // Measured before the reverb runs, since it overwrites the input in place.
    const auto silentIn = peakOf (d, numChannels) == 0.0f;

    if (numChannels == 2)
        r.processStereo (d.channels[0], d.channels[1], d.numSamples);
    else
        r.processMono (d.channels[0], d.numSamples);

    watch (silentIn, peakOf (d, numChannels), d.numSamples);
}

void reverb::processMonoFrame (float& s) noexcept
{
    const auto silentIn = s == 0.0f;
    r.processMono (&s, 1);
    watch (silentIn, std::abs (s), 1);
}

void reverb::processStereoFrame (float& l, float& rr) noexcept
{
    const auto silentIn = l == 0.0f && rr == 0.0f;
    r.processStereo (&l, &rr, 1);
    watch (silentIn, juce::jmax (std::abs (l), std::abs (rr)), 1);
}

void reverb::watch (bool silentIn, float peakOut, int numSamples) noexcept
{
    // One non-zero input sample marks the whole stretch as not silent.
    quiet.silentIn = quiet.silentIn && silentIn;
    quiet.peakOut = juce::jmax (quiet.peakOut, peakOut);
    quiet.samples += numSamples;

    // Blocks of 512 samples reach the stretch of 4096 at the eighth call; a block of 4096 or more
    // completes one by itself.
    if (quiet.samples < QuietWatch::stretch)
        return;

    // the output of this stretch is at most the threshold, so clearing adds no audible step
    if (quiet.silentIn && quiet.peakOut < QuietWatch::threshold)
        r.reset();

    quiet = {};
}

void reverb::setDamping (double v) noexcept
{
    // juce::jlimit would let a NaN through, so a non-finite value leaves the last setting in
    // place.
    if (! std::isfinite (v))
        return;

    // The whole set is read back first, so that width, room size and levels survive the change.
    auto p = r.getParameters();
    p.damping = (float) juce::jlimit (0.0, 1.0, v);
    r.setParameters (p);
}

void reverb::setWidth (double v) noexcept
{
    if (! std::isfinite (v))
        return;

    auto p = r.getParameters();
    p.width = (float) juce::jlimit (0.0, 1.0, v);
    r.setParameters (p);
}

void reverb::setSize (double v) noexcept
{
    if (! std::isfinite (v))
        return;

    auto p = r.getParameters();
    p.roomSize = (float) juce::jlimit (0.0, 1.0, v);
    r.setParameters (p);
}

void reverb::createParameters (parameter::data::List& list)
{
    using Self = reverb;

    const auto add = [&] (const char* name, parameter::ParameterCallback cb)
    {
        parameter::data d (name, ParameterRange (0.0, 1.0), 0.5);
        d.callback = cb;
        d.converter = "NormalizedPercentage";
        list.add (d);
    };

    // The order gives the indices the editor reads: 0 damping, 1 width, 2 size.
    add ("Damping", parameter::ParameterCallback::forMember<Self, &Self::setDamping> (this));
    add ("Width", parameter::ParameterCallback::forMember<Self, &Self::setWidth> (this));
    add ("Size", parameter::ParameterCallback::forMember<Self, &Self::setSize> (this));
}

} // namespace lattix::fx
