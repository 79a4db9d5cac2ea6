/*
 * Feeds the same input to several members and sums what they give back, for whole blocks and for
 * single stereo or mono frames. The block path needs prepare first, since it saves the input in
 * one buffer and runs the later members in a second one that they share in turn. The frame paths
 * hold the input in locals and need no buffers. Both walk the members by compile-time recursion in
 * declaration order, so at least one member is required.
 */
#pragma once

#include "lattix/nodes/project/containers/StaticMembers.h"

#include <vector>

namespace lattix::container
{

/** A fixed parallel container of a compiled network: the first member processes the block in
    place, every further member a fresh copy of the input, and each copy's result is added.
    A member that carries no audio still adds its copy, so n members pass the input n times.
    The two work buffers are made in prepare.
*/
template <typename P, typename... Ts>
struct split
{
    static constexpr int numMembers = (int) sizeof... (Ts);

    template <int K>
    auto& get() noexcept                            { return std::get<K> (nodes); }

    void initialise (NodeBase* n)                   { std::apply ([n] (auto&... t) { (members::initialise (t, n), ...); }, nodes); }

    void prepare (PrepareSpecs specs)
    {
        std::apply ([&specs] (auto&... t) { (t.prepare (specs), ...); }, nodes);

        const auto size = (size_t) juce::jmax (0, specs.numChannels * specs.blockSize);
        keep.assign (size, 0.0f);
        work.assign (size, 0.0f);
        // These limits stay 0 until prepare has run, so process turns away a block with channels
        // or samples before then.
        preparedChannels = specs.numChannels;
        preparedBlockSize = specs.blockSize;
    }

    void reset() noexcept                           { std::apply ([] (auto&... t) { (members::reset (t), ...); }, nodes); }

    void process (BlockData& d) noexcept
    {
        // A block over the prepared size returns with its audio unchanged and no member run.
        if (d.numChannels > preparedChannels || d.numSamples > preparedBlockSize || d.numChannels > BlockData::maxChannels)
            return;

        // Saved before the first member overwrites the block. Channels are packed by the current
        // block length, not the prepared one: with 100 samples, channel 1 starts at index 100.
        // processMember must read with the same stride.
        for (int c = 0; c < d.numChannels; ++c)
            std::memcpy (keep.data() + c * d.numSamples, d.channels[c], sizeof (float) * (size_t) d.numSamples);

        processMember<0> (d);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        const auto inL = l, inR = r;
        members::processStereoFrame (std::get<0> (nodes), l, r);

        addFrames<1> (inL, inR, l, r);
    }

    void processMonoFrame (float& s) noexcept
    {
        const auto in = s;
        members::processMonoFrame (std::get<0> (nodes), s);
        addMonoFrames<1> (in, s);
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        std::apply ([&e] (auto&... t) { (members::handleOrvoEvent (t, e), ...); }, nodes);
    }

    std::tuple<Ts...> nodes;

private:
    template <int K>
    void processMember (BlockData& d) noexcept
    {
        if constexpr (K == 0)
        {
            std::get<0> (nodes).process (d);
        }
        else
        {
            float* channels[BlockData::maxChannels];

            for (int c = 0; c < d.numChannels; ++c)
            {
                channels[c] = work.data() + c * d.numSamples;
                std::memcpy (channels[c], keep.data() + c * d.numSamples, sizeof (float) * (size_t) d.numSamples);
            }

            // Only the channel pointers are replaced; the events pointer is shared, so a member's
            // edits to events reach the members after it.
            BlockData copy (d);
            copy.channels = channels;
            std::get<K> (nodes).process (copy);

            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::add (d.channels[c], channels[c], d.numSamples);
        }

        if constexpr (K + 1 < numMembers)
            processMember<K + 1> (d);
    }

    template <int K>
    void addFrames (float inL, float inR, float& l, float& r) noexcept
    {
        if constexpr (K < numMembers)
        {
            // Each member starts from the saved input, not the running sum. With 0.5 in, a first
            // member that changes nothing and a second that halves give 0.5 + 0.25 = 0.75. A
            // member without a frame call adds the input unchanged.
            auto cl = inL, cr = inR;
            members::processStereoFrame (std::get<K> (nodes), cl, cr);
            l += cl;
            r += cr;
            addFrames<K + 1> (inL, inR, l, r);
        }
    }

    template <int K>
    void addMonoFrames (float in, float& s) noexcept
    {
        if constexpr (K < numMembers)
        {
            auto c = in;
            members::processMonoFrame (std::get<K> (nodes), c);
            s += c;
            addMonoFrames<K + 1> (in, s);
        }
    }

    std::vector<float> keep, work;
    int preparedChannels = 0, preparedBlockSize = 0;
};

} // namespace lattix::container
