// The Faust nodes and the RNBO tape saturation under the real-time watch: the effects (one voice and 256) and a small test
// program with voice controls, each rendered at every block size to the same samples, and
// neither allocating nor waiting after the first block while every parameter is swept and
// notes and the sustain pedal arrive.
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/rnbo/RnboTubeTapeSaturationNode.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/faust/_tinyGain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace faust_node_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

struct TinyMeta { static juce::Identifier getStaticId() { return "tinyGain"; } };

constexpr int maxBlockSize = 4096;
// 12288 samples, which is three blocks even at the largest size: one to settle in and two that are
// watched.
constexpr int totalLength = 3 * maxBlockSize;
constexpr double sampleRate = 44100.0;

// One row of the table both tests walk. The polyphonic flag has to agree with the voice count in
// the created template, true for 256 and false for 1, because it also sets up the rig's voice
// handler.
struct NodeKind
{
    const char* name;
    // At most 2, since the render loop keeps its channel pointers in an array of two.
    int numChannels;
    bool polyphonic;
    std::function<void (lattix::OpaqueNode&)> create;
};

const std::vector<NodeKind>& getKinds()
{
    // Built once and kept for the whole run, which lets each rig hold a plain reference to its
    // row.
    static const std::vector<NodeKind> kinds {
        { "zitaRev", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::zitaRev<1>>(); } },
        { "zitaRev poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::zitaRev<256>>(); } },
        { "Compressor", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::Compressor<1>>(); } },
        { "Compressor poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::Compressor<256>>(); } },
        { "Compressor with output", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::CompressorWithOutput<1>>(); } },
        { "FuzzTone", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::FuzzTone<1>>(); } },
        { "FuzzTone poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::FuzzTone<256>>(); } },
        { "cryBaby", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::cryBaby<1>>(); } },
        { "cryBaby poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::cryBaby<256>>(); } },
        { "wahWah", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::wahWah<1>>(); } },
        { "wahWah poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::wahWah<256>>(); } },
        { "reverbDattorro", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::reverbDattorro<1>>(); } },
        { "reverbDattorro poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::reverbDattorro<256>>(); } },
        { "pitchShifter48", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::pitchShifter48<1>>(); } },
        { "pitchShifter48 poly", 2, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::pitchShifter48<256>>(); } },
        { "CrossStereoDelay", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::CrossStereoDelay<1>>(); } },
        { "granulator", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::granulator<1>>(); } },
        { "AllPassLoopReverb", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::AllPassLoopReverb<1>>(); } },
        { "mp3Reverb", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::mp3Reverb<1>>(); } },
        { "GritAmp", 1, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::GritAmp<1>>(); } },
        { "GritAmp poly", 1, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::GritAmp<256>>(); } },
        { "VarnoColorDiode", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::VarnoColorDiode<1>>(); } },
        { "VarnoLushJPVerb", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::VarnoLushJPVerb<1>>(); } },
        { "VarnoColorTube", 2, false, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::VarnoColorTube<1>>(); } },
        // The 256-voice forms of the delay lines and the long reverbs take 600 MB to 1 GB each:
        // their voice handling is the same template as the forms above, so they stay out here.
        { "RnboTubeTapeSaturation", 2, false, [] (lattix::OpaqueNode& n) { n.create<project::RnboTubeTapeSaturation<1>>(); } },
        { "tinyGain poly", 1, true, [] (lattix::OpaqueNode& n) { n.create<lattix::faust::faust_static_wrapper<256, lattix::parameter::empty_list, project::_tinyGain, TinyMeta, 1>>(); } },
    };

    return kinds;
}

/** One node, prepared off the audio thread, fed a fixed signal block by block. */
struct FaustRig
{
    // The node has to exist before it is prepared, and it is given the address of this rig's own
    // voice handler.
    FaustRig (const NodeKind& k, int blockSize) : kind (k), handler (k.polyphonic)
    {
        kind.create (node);
        lattix::PrepareSpecs specs;
        specs.sampleRate = sampleRate;
        specs.blockSize = blockSize;
        specs.numChannels = kind.numChannels;
        specs.voiceIndex = &handler;
        node.prepare (specs);
        parameters = node.createParameters();
    }

    // Writes the input into the output buffer and lets the node process it in place. The callback
    // runs ahead of each block with that block's index.
    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        // Sizing and filling the buffer happen before the first callback, and so before a watch
        // started from a callback can count them.
        out.setSize (kind.numChannels, totalLength);

        // Bursts of 300 sine samples followed by 1700 of silence, so tails and decays are rendered
        // too. The channels run at 0.05 and 0.06 radians per sample, so a swap between them would
        // show.
        for (int c = 0; c < kind.numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                out.setSample (c, i, (i % 2000) < 300 ? std::sin ((float) i * (0.05f + 0.01f * (float) c)) : 0.0f);

        float* pointers[2];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            // The callback is optional, and calling an empty std::function throws.
            if (beforeBlock)
                beforeBlock (blockIndex);

            // The last block may be short: at 333 samples, 36 blocks cover 11988 and the 37th
            // holds the remaining 300.
            const auto length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < kind.numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, length, 0, kind.numChannels };
            node.process (d);
        }
    }

    const NodeKind& kind;
    // Declared before the node so that it is destroyed after it, as the node was prepared with a
    // pointer to it.
    lattix::VoiceIndexHandler handler;
    lattix::OpaqueNode node;
    lattix::parameter::data::List parameters;
};

// Renders on the given thread and returns the counts from the second block onwards. The first
// block goes uncounted, so work a node does once at its start is allowed.
RealtimeCounts renderWatched (RenderThread& thread, FaustRig& rig, int blockSize, juce::AudioBuffer<float>& out,
                              const std::function<void (int)>& beforeBlock)
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        rig.render (out, blockSize, [&] (int blockIndex)
        {
            // The watch starts before the caller's callback, so parameter changes, events and
            // resets are counted along with the processing. Its own heap allocation is made before
            // its constructor runs.
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            beforeBlock (blockIndex);
        });

        // Stays null when the signal fits into a single block, and the counts are then left as
        // they were constructed.
        if (watch != nullptr)
            counts = watch->getCounts();
    });

    return counts;
}

// Parameters stay untouched here: a change made between blocks would land on different samples at
// each block size, and the outputs could not be compared.
TEST (FaustNodeRealtime, EveryBlockSizeGivesTheSameSamples)
{
    for (const auto& kind : getKinds())
    {
        FaustRig reference (kind, maxBlockSize);
        juce::AudioBuffer<float> expected;
        reference.render (expected, maxBlockSize);
        // A node that renders silence would match itself at every block size, so the first channel
        // has to carry a signal.
        EXPECT_GT (expected.getMagnitude (0, 0, totalLength), 1e-4f) << kind.name;

        // 7 and 333 don't divide 12288 and end on short blocks of 3 and 300 samples; the other
        // sizes divide it evenly.
        for (int blockSize : { 1, 2, 7, 64, 333, 512 })
        {
            // A new rig for each size, so no delay line or filter state carries over from the
            // render before.
            FaustRig rig (kind, blockSize);
            juce::AudioBuffer<float> out;
            rig.render (out, blockSize);

            for (int c = 0; c < kind.numChannels; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-5f)
                        << kind.name << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (FaustNodeRealtime, ProcessingWithEveryParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (const auto& kind : getKinds())
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            FaustRig rig (kind, blockSize);
            juce::AudioBuffer<float> out;

            // Cleared for each render, so the sites printed on a failure belong to this node and
            // block size.
            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize, out, [&] (int blockIndex)
            {
                // Single-sample blocks would mean 12288 rounds of changes, so only every 37th
                // block makes them. 37 shares no factor with the 3, 4, 5, 10, 12 and 256 used
                // below, so the skipping doesn't lock those cycles to a few values.
                if (blockSize == 1 && blockIndex % 37 != 0)
                    return;

                // a voice of its own for each block of a polyphonic node, then outside a voice
                if (kind.polyphonic)
                    rig.handler.setVoiceIndex (blockIndex % 3 == 0 ? -1 : blockIndex % 256);

                // Each parameter steps through ten positions from 0 to 1 inclusive, offset by its
                // index: at block 3, parameter 8 gets 11 % 10 = 1, or 1/9 of its range. With
                // 4096-sample blocks there are only three rounds.
                for (int i = 0; i < rig.parameters.size(); ++i)
                {
                    const auto& p = rig.parameters.getReference (i);
                    p.callback.call (p.range.convertFrom0to1 ((double) ((blockIndex + i) % 10) / 9.0));
                }

                // Controller 64 is the sustain pedal. Its values 0, 40, 80 and 120 lie on both
                // sides of 64, the usual point where the pedal counts as down.
                orvo::OrvoEvent events[] = { { orvo::OrvoEvent::Type::NoteOn, 60 + blockIndex % 12, 100, 1 },
                                             { orvo::OrvoEvent::Type::Controller, 64, (blockIndex % 4) * 40, 1 },
                                             { orvo::OrvoEvent::Type::NoteOff, 60, 0, 1 } };
                // This picks by the same remainder as the voice above, so a polyphonic node gets
                // its note-ons outside a voice, and the pedal and note-offs inside one.
                rig.node.handleOrvoEvent (events[blockIndex % 3]);

                // The reset follows the changes and comes before the block is rendered, first at
                // block 4. The three blocks of the 4096 size don't reach it.
                if (blockIndex % 5 == 4)
                    rig.node.reset();
            });

            EXPECT_TRUE (counts.isClean()) << kind.name << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

            // Checked after the watched render and over the whole signal, the uncounted first
            // block included. The first bad sample ends the test, leaving the remaining kinds
            // unrun.
            for (int c = 0; c < kind.numChannels; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << kind.name << " sample " << i;
        }
    }
}

} // namespace faust_node_guard
