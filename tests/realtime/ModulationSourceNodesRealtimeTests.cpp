// The extra, global and pitch modulation nodes under the real-time watch, bound to a source with
// a signal slot: every block size gives the same samples, and blocks, frames, note-ons and every
// parameter swept neither allocate nor wait.
#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "lattix/nodes/core/ModulationSourceNodes.h"
#include "tests/engine/processors/support/ModchainTestModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace modulation_source_guard
{
using namespace lattix;
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

// 12288 samples divide evenly by the block sizes used here (1, 64, 512 and 4096) and take a node
// three times through the 4096 values of the source.
constexpr int totalLength = 3 * 4096;

// Signal source whose answers point into the object itself. It must outlive the rigs bound to it
// and must not be moved or copied while they use it.
struct Source
{
    // Static, so that it fits a slot's plain function pointer; the object comes back through the
    // void pointer stored beside it in table(). The event and the flag are ignored, so each query
    // yields the same signal.
    static modulation::ModulationSignal query (void* o, const orvo::OrvoEvent&, bool)
    {
        auto& s = *static_cast<Source*> (o);
        modulation::ModulationSignal m;
        m.tag = 1;
        m.values = s.values.data();
        // The signal holds the address of the member, not its value.
        m.count = &s.count;
        return m;
    }

    Source()
    {
        // Values lie between 0.1 and 0.9 and first peak near index 157. The members declared at
        // the end of the struct are already initialised when this body runs.
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = 0.5f + 0.4f * std::sin (0.01f * (float) i);
    }

    modulation::SignalSource table()
    {
        modulation::SignalSource t;
        t.sampleRate = 44100.0;
        t.blockSize = 4096;

        // Three slots share one signal, so choosing another of these indexes doesn't change the
        // samples.
        for (int slot : { 0, 1, 2 })
            t.slots[(size_t) slot] = { this, &Source::query };

        return t;
    }

    // Has to match the size of the vector below, since readers take the length from here.
    int count = 4096;
    std::vector<float> values = std::vector<float> (4096);
};

/** One node of the type, bound, with its parameters and a renderer over a signal channel. */
struct Rig
{
    // Rigs are held and deleted through a pointer to this base.
    virtual ~Rig() = default;
    virtual void prepare (int blockSize) = 0;
    virtual void process (float* data, int numSamples, bool frames) = 0;
    virtual void noteOn() = 0;

    // Moves each parameter through seven evenly spaced steps of its range, both ends included,
    // with neighbours one step apart. In block 5, parameter 0 gets 5/6 and parameter 1 gets 6/6;
    // in block 6, parameter 1 is back at 0.
    void sweep (int blockIndex)
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto& p = parameters.getReference (i);
            p.callback.call (p.range.convertFrom0to1 ((double) ((blockIndex + i) % 7) / 6.0));
        }
    }

    // The callbacks lead into the node of the derived rig, so they can be called only while that
    // rig exists.
    parameter::data::List parameters;
};

template <typename T>
struct RigT  : public Rig
{
    explicit RigT (Source& s)
    {
        node.createParameters (parameters);

        // Defaults go first; run after the next loop, they would overwrite the ProcessSignal value
        // set there.
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        // the signal passes: every parameter but the index keeps the node reading its slot
        for (auto& p : parameters)
            if (p.id == "ProcessSignal")
                p.callback.call (1.0);

        node.onSignalSource (s.table());

        // the plot is written from the audio thread as well (the pitch node's with its transform)
        node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, display.get(), 0);
    }

    void prepare (int blockSize) override
    {
        // One channel and no voice handler. The rig has to be prepared before it processes, as
        // makeRig leaves that to the caller.
        node.prepare ({ 44100.0, blockSize, 1, nullptr });
    }

    void process (float* data, int numSamples, bool frames) override
    {
        if (frames)
        {
            for (int i = 0; i < numSamples; ++i)
                node.processMonoFrame (data[i]);
        }
        else
        {
            // The block refers to the caller's samples, so the node writes its result in place.
            float* ch[1] = { data };
            BlockData d { ch, nullptr, numSamples, 0, 1 };
            node.process (d);
        }

        // The value is dropped; the call is made so that reading the modulation output falls under
        // the watch as well.
        double v = 0.0;
        node.handleModulation (v);
    }

    void noteOn() override
    {
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        node.handleOrvoEvent (e);
    }

    // Declared before the node, so it is built first and still exists while the node is destroyed.
    orvo::SimpleRingBuffer::Ptr display { new orvo::SimpleRingBuffer() };
    T node;
};

std::unique_ptr<Rig> makeRig (int type, Source& s)
{
    switch (type)
    {
        case 0:  return std::make_unique<RigT<core::extra_mod<1>>> (s);
        case 1:  return std::make_unique<RigT<core::global_mod<1>>> (s);
        default: return std::make_unique<RigT<core::pitch_mod<1>>> (s);
    }
}

// Fills a buffer the caller has already sized to totalLength, so the loop itself needs no heap
// memory and can run under a watch. The callback gets the block's index, counted from 0, before
// that block is rendered; an empty one is skipped.
void renderInto (std::vector<float>& out, Rig& rig, int blockSize, const std::function<void (int)>& beforeBlock = {})
{
    for (int pos = 0, block = 0; pos < totalLength; pos += blockSize, ++block)
    {
        if (beforeBlock)
            beforeBlock (block);

        // Block size 1 takes the frame path, larger sizes the block path.
        rig.process (out.data() + pos, juce::jmin (blockSize, totalLength - pos), blockSize == 1);
    }
}

// Allocates its result, so it is meant for the comparison test and not for a watched run.
std::vector<float> render (Rig& rig, int blockSize)
{
    std::vector<float> out ((size_t) totalLength, 0.0f);
    renderInto (out, rig, blockSize);
    return out;
}

TEST (ModulationSourceNodesRealtime, EveryBlockSizeGivesTheSameSamples)
{
    Source source;

    for (int type = 0; type < 3; ++type)
    {
        auto reference = makeRig (type, source);
        reference->prepare (4096);
        const auto expected = render (*reference, 4096);
        // Nodes that wrote nothing would agree on silence at any block size; this rules that out.
        EXPECT_GT (*std::max_element (expected.begin(), expected.end()), 0.5f) << type;

        // A fresh rig for each size starts at the beginning of the signal, as the reference did.
        // The comparison is exact, with no tolerance.
        for (int blockSize : { 1, 64, 512 })
        {
            auto rig = makeRig (type, source);
            rig->prepare (blockSize);
            EXPECT_EQ (render (*rig, blockSize), expected) << "type " << type << " block size " << blockSize;
        }
    }
}

TEST (ModulationSourceNodesRealtime, ProcessingWithEveryParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    Source source;
    RenderThread thread;

    for (int type = 0; type < 3; ++type)
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            auto rig = makeRig (type, source);
            rig->prepare (blockSize);
            RealtimeCounts counts;
            std::vector<float> out ((size_t) totalLength, 0.0f);

            RealtimeWatch::forgetCallSites();
            thread.run ([&]
            {
                std::unique_ptr<RealtimeWatch> watch;

                // made before the watch starts: its storage is freed after the counts are taken
                const std::function<void (int)> sweep = [&] (int block)
                {
                    // Block 0 runs unwatched. Even the largest size gives three blocks, so the
                    // watch exists by the time its counts are read.
                    if (block == 1)
                        watch = std::make_unique<RealtimeWatch>();

                    // Size 1 has 12288 blocks, so it sweeps on each 37th. As 37 leaves 2 when
                    // divided by 7, all seven steps still come up: parameter 0 gets steps 2, 4, 6,
                    // 1 and so on. At 4096, blocks 1 and 2 are swept.
                    if (block > 0 && (blockSize > 1 || block % 37 == 0))
                    {
                        rig->sweep (block);
                        rig->noteOn();
                    }
                };

                renderInto (out, *rig, blockSize, sweep);
                counts = watch->getCounts();
            });

            EXPECT_TRUE (counts.isClean()) << "type " << type << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}

} // namespace modulation_source_guard

//==============================================================================
// Bound to real chains: the extra and pitch nodes reading a chain's connection buffer while
// the chain writes it, with note-ons that query the chain, neither allocate nor wait.
namespace modulation_source_guard
{

TEST (ModulationSourceNodesRealtime, ReadingAChainsConnectionNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int blockSize = 64;
    orvo::testing::ModchainTestController mc { blockSize };
    orvo::testing::ModchainOwner owner { &mc, 8 };
    // Room for both slots up front, so that adding the second doesn't move the first.
    owner.slots.reserve (2);
    owner.addSlot ("Gain", orvo::Modulation::GainMode);
    owner.addSlot ("Extra1", orvo::Modulation::CombinedMode);

    for (auto& s : owner.slots)
        s.prepareToPlay (44100.0, blockSize);

    // Two ways to the chain in slot 1: the extra node connects through this source, the plain one
    // through the chain's own.
    orvo::ModulatorChain::ExtraModulatorRuntimeTargetSource source;
    source.initialise (owner.slots, 1);
    auto& chain = owner.slots[1].getChain()->getRuntimeTargetSource();

    core::extra_mod<256> extra;
    core::extra_mod<1> plain;
    parameter::data::List extraParameters, plainParameters;
    extra.createParameters (extraParameters);
    plain.createParameters (plainParameters);

    // Turns the signal on and sets the other parameters to 0.
    for (auto* list : { &extraParameters, &plainParameters })
        for (auto& p : *list)
            p.callback.call (p.id == "ProcessSignal" ? 1.0 : 0.0);

    VoiceIndexHandler handler (true);
    extra.prepare ({ 44100.0, blockSize, 1, &handler });
    plain.prepare ({ 44100.0, blockSize, 1, nullptr });
    extra.connectToRuntimeTarget (true, source.createConnection());
    plain.connectToRuntimeTarget (true, chain.createConnection());
    ASSERT_TRUE (extra.isConnected());
    ASSERT_TRUE (plain.isConnected());

    // One control value for eight samples, so 8 values feed a block of 64.
    std::vector<float> values ((size_t) blockSize / 8), buffer ((size_t) blockSize);
    RealtimeCounts counts;
    RenderThread thread;

    RealtimeWatch::forgetCallSites();
    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;
        VoiceIndexHandler::ScopedRenderingThread rt (&handler);

        for (int block = 0; block < 200; ++block)
        {
            if (block == 1)
                watch = std::make_unique<RealtimeWatch>();

            // The phase runs on across blocks: block 1 starts at step 8, where block 0 ended with
            // 7.
            for (size_t k = 0; k < values.size(); ++k)
                values[k] = 0.5f + 0.4f * std::sin (0.1f * (float) (block * 8 + (int) k));

            // Written before the nodes process, so both read the current block's values.
            chain.writeToConnection (values.data(), 0.0f, 0, (int) values.size());

            handler.setVoiceIndex (block % 4);

            // Note-ons come each fifth block while the voice changes with each block, so they
            // reach all four voices: blocks 0, 5, 10 and 15 fall on voices 0, 1, 2 and 3.
            if (block % 5 == 0)
            {
                orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
                e.setEventId ((std::uint16_t) block);
                extra.handleOrvoEvent (e);
                plain.handleOrvoEvent (e);
            }

            // The two nodes have unrelated types, so the loop carries bare addresses and tells
            // them apart by comparison. Both write into the same buffer, whose content is not
            // checked.
            for (auto* node : { (void*) &extra, (void*) &plain })
            {
                float* ch[] = { buffer.data() };
                BlockData d { ch, nullptr, blockSize, 0, 1 };

                if (node == &extra)
                    extra.process (d);
                else
                    plain.process (d);
            }

            // No voice stays selected between blocks.
            handler.setVoiceIndex (-1);
        }

        counts = watch->getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    // Disconnected while the source and the chain still exist; the count then shows that the chain
    // keeps no connection.
    extra.connectToRuntimeTarget (false, source.createConnection());
    plain.connectToRuntimeTarget (false, chain.createConnection());
    EXPECT_EQ (chain.getNumConnections(), 0);
}

} // namespace modulation_source_guard
