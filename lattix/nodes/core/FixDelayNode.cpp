/*
 * Delays each channel through its own line, which prepare() creates and the block and frame calls
 * then run in place. The setters keep the time and fade length as members besides passing them to
 * the lines, so values set before any line exists still reach the ones prepare() builds.
 */
#include "lattix/nodes/core/FixDelayNode.h"

#include "lattix/core/PropertyHelpers.h"

namespace lattix::core
{

void fix_delay::prepare (PrepareSpecs specs)
{
    const auto numChannels = juce::jlimit (0, (int) BlockData::maxChannels, specs.numChannels);

    // With an unchanged channel count the lines are kept and only emptied below.
    if (lines.size() != numChannels)
    {
        lines.clear();

        // New lines start at their time: a fade from the empty line's zero delay would let
        // the first samples through undelayed.
        for (int i = 0; i < numChannels; ++i)
        {
            auto* l = lines.add (new Line());
            l->setFadeLength (0);
            l->setSampleRate (specs.sampleRate);
            l->setDelayTimeSeconds (delayTimeSeconds);
            l->setFadeLength (fadeLength);
        }
    }

    for (auto* l : lines)
    {
        l->clear();
        l->setSampleRate (specs.sampleRate);
    }

    // Gives kept and new lines the stored time again, after their sample rate is set.
    setDelayTimeMilliseconds (delayTimeSeconds * 1000.0);
}

void fix_delay::reset() noexcept
{
    for (auto* l : lines)
        l->clear();
}

void fix_delay::process (BlockData& d) noexcept
{
    // Channels beyond the prepared lines pass undelayed: with 2 lines and 4 channels, the last two
    // stay untouched.
    for (int c = 0; c < juce::jmin (d.numChannels, lines.size()); ++c)
        lines.getUnchecked (c)->processBlock (d.channels[c], d.numSamples);
}

void fix_delay::processMonoFrame (float& s) noexcept
{
    if (! lines.isEmpty())
        s = lines.getUnchecked (0)->getDelayedValue (s);
}

void fix_delay::processStereoFrame (float& l, float& r) noexcept
{
    if (lines.size() > 0) l = lines.getUnchecked (0)->getDelayedValue (l);
    if (lines.size() > 1) r = lines.getUnchecked (1)->getDelayedValue (r);
}

void fix_delay::setDelayTimeMilliseconds (double ms) noexcept
{
    delayTimeSeconds = ms * 0.001;

    for (auto* l : lines)
        l->setDelayTimeSeconds (delayTimeSeconds);
}

void fix_delay::setFadeTime (double samples) noexcept
{
    // A negative length becomes 0.
    fadeLength = juce::jmax (0, PropertyHelpers::toIntClamped (samples, 0));

    for (auto* l : lines)
        l->setFadeLength (fadeLength);
}

void fix_delay::createParameters (parameter::data::List& list)
{
    using Self = fix_delay;

    // The last range argument is about 0.301, the exponent that takes 0.1 to 0.5: as a skew it
    // puts 100 of 1000 ms at mid-travel.
    parameter::data time ("DelayTime", ParameterRange (0.0, 1000.0, 0.1, (double) (float) (std::log (0.5) / std::log (0.1))), 100.0);
    time.callback = parameter::ParameterCallback::forMember<Self, &Self::setDelayTimeMilliseconds> (this);
    time.converter = "Time";
    list.add (time);

    parameter::data fade ("FadeTime", ParameterRange (0.0, 1024.0, 1.0), 512.0);
    fade.callback = parameter::ParameterCallback::forMember<Self, &Self::setFadeTime> (this);
    list.add (fade);
}

} // namespace lattix::core
