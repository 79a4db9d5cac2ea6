/*
 * Routes channels inside a block or a frame, in place. The parameter setters store the settings,
 * and the block and frame methods all end in route(), which works out channel numbers and leaves
 * copying and clearing to the two callables it is given. Blocks and frames thus follow one set of
 * rules. The channel index is kept in voice data, which prepare() sets up, while the other
 * settings are shared by all voices.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>
#include <cstring>

namespace lattix::routing
{

// Not a template, so code can hold a selector through it without knowing the number of voices.
struct selector_base
{
    virtual ~selector_base() = default;
};

/** Moves a group of channels to the front (or, with SelectOutput, the front channels to a
    group) and optionally silences the rest. The copy runs in ascending order in place, so
    overlapping groups carry a channel forward.
*/
template <int NV>
struct selector  : public selector_base,
                   public mothernode,
                   public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int maxChannels = 16;

    static juce::Identifier getStaticId()       { return "selector"; }
    static juce::String getDescription()        { return "A dynamic router of the first channel (pair)"; }

    selector() : polyphonic_base (getStaticId()) {}

    void prepare (PrepareSpecs specs) noexcept
    {
        numPreparedChannels = specs.numChannels;
        channelIndex.prepare (specs.voiceIndex);
    }

    void reset() noexcept                               {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void process (BlockData& d) noexcept
    {
        // memcpy needs buffers that don't overlap. route() copies only with an index other than 0,
        // so it never asks for a channel to be copied onto itself.
        route (d.numChannels, [&] (int to, int from) { std::memcpy (d.channels[to], d.channels[from], sizeof (float) * (size_t) d.numSamples); },
                              [&] (int c) { std::memset (d.channels[c], 0, sizeof (float) * (size_t) d.numSamples); });
    }

    void processMonoFrame (float& s) noexcept           { processFrame (&s, 1); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float f[2] = { l, r };
        processFrame (f, 2);
        l = f[0];
        r = f[1];
    }

    void setChannelIndex (double v) noexcept
    {
        const auto i = toCount (v);

        for (auto& c : channelIndex)
            c = i;
    }

    void setNumChannels (double v) noexcept     { numChannels = toCount (v); }
    void setSelectOutput (double v) noexcept    { selectOutput = v > 0.5; }
    void setClearOtherChannels (double v) noexcept  { clearOtherChannels = v > 0.5; }

    void createParameters (parameter::data::List& list)
    {
        parameter::data index ("ChannelIndex", { 0.0, 16.0, 1.0 }, 0.0);
        index.callback = parameter::ParameterCallback::forMember<selector, &selector::setChannelIndex> (this);
        list.add (std::move (index));

        parameter::data n ("NumChannels", { 1.0, 16.0, 1.0 }, 1.0);
        n.callback = parameter::ParameterCallback::forMember<selector, &selector::setNumChannels> (this);
        list.add (std::move (n));

        parameter::data so ("SelectOutput", { 0.0, 1.0, 1.0 }, 0.0);
        so.valueNames = { "Disabled", "Enabled" };
        so.callback = parameter::ParameterCallback::forMember<selector, &selector::setSelectOutput> (this);
        list.add (std::move (so));

        parameter::data clear ("ClearOtherChannels", { 0.0, 1.0, 1.0 }, 1.0);
        clear.valueNames = { "Disabled", "Enabled" };
        clear.callback = parameter::ParameterCallback::forMember<selector, &selector::setClearOtherChannels> (this);
        list.add (std::move (clear));
    }

private:
    /** Rounded to the nearest integer (halves to even) and held to 0..16; NaN gives 0. */
    static int toCount (double v) noexcept
    {
        // The infinities end here too, so plus infinity gives 0 and not 16.
        if (! std::isfinite (v))
            return 0;

        // Limited while still a double, since casting a value that an int can't hold is undefined.
        return (int) juce::jlimit (0.0, (double) maxChannels, std::nearbyint (v));
    }

    void processFrame (float* f, int numFrameChannels) noexcept
    {
        route (numFrameChannels, [f] (int to, int from) { f[to] = f[from]; }, [f] (int c) { f[c] = 0.0f; });
    }

    template <typename Copy, typename Clear>
    void route (int c, Copy&& copy, Clear&& clear) noexcept
    {
        const auto i = channelIndex.get();
        const auto n = numChannels;

        if (i != 0)
        {
            // Cuts the group at the last channel: index 14 and a count of 4 in 16 channels give m
            // = 2. An index at or beyond the channel count gives 0 or less, and nothing is copied.
            const auto m = juce::jmin (n, c - i);

            for (int k = 0; k < m; ++k)
            {
                if (selectOutput)
                    copy (i + k, k);
                else
                    copy (k, i + k);
            }
        }

        // Clearing comes after the copies, as source channels may lie outside the kept group and
        // would otherwise be copied as silence.
        if (clearOtherChannels)
        {
            for (int j = 0; j < c; ++j)
            {
                // With 4 channels, index 2 and a count of 2, channels 0 and 1 are kept, or 2 and 3
                // with SelectOutput. A count of 0 keeps none.
                const auto outside = selectOutput ? (j < i || j >= i + n) : j >= n;

                if (outside)
                    clear (j);
            }
        }
    }

    bool clearOtherChannels = true;
    int numChannels = 1;
    bool selectOutput = false;
    int numPreparedChannels = 2;
    VoiceData<int, NV> channelIndex;
};

} // namespace lattix::routing
