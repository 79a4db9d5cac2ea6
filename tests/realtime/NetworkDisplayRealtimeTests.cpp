// The compiled networks whose members draw a display, with those displays bound, under the
// real-time watch: while their knobs move and note events arrive, every block, frame and event
// call holds and then notifies the displays without allocating or waiting, at every block size.
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/nodes/project/networks/AutoPanner.h"
#include "lattix/nodes/project/networks/HazeDistortion.h"
#include "lattix/nodes/project/networks/MultiTapDelay.h"
#include "lattix/nodes/project/networks/Tremolo.h"
#include "lattix/nodes/project/networks/Vibrato.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace network_display_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

// The signal length must exceed the largest block size, because the first block runs unwatched. At
// 4096 samples per block, 8192 gives exactly two blocks: one to settle and one under the watch.
constexpr int totalLength = 8192;

/** Runs a network over a fixed signal in blocks (or frames for a block size of 1), a note-on
    before each block and every parameter moved every few blocks; the watch starts after the
    first block.
*/
template <typename N>
RealtimeCounts renderWatched (N& n, int blockSize)
{
    std::vector<float> l ((size_t) totalLength), r ((size_t) totalLength);

    // Each stretch of 1000 samples holds 200 of sine and then 800 of silence, so the networks are
    // driven and also left to decay. The right channel is the left one inverted, which gives the
    // two sides different input.
    for (int i = 0; i < totalLength; ++i)
    {
        l[(size_t) i] = (i % 1000) < 200 ? std::sin ((float) i * 0.3f) : 0.0f;
        r[(size_t) i] = -l[(size_t) i];
    }

    RealtimeCounts counts;
    RenderThread thread;
    RealtimeWatch::forgetCallSites();

    // Parameter moves, note events and rendering all run inside this one call on the render
    // thread, and the watch is made and read there too.
    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            // Moves come at blocks 0, 3, 6 and so on, and each one shifts the position by 3 modulo
            // 7, so a parameter never gets the same position twice running. Dividing by 6 makes
            // both ends of the range reachable: at block 3, parameter 2 is set to 5/6 of its
            // range, and parameter 3 to its end.
            if (blockIndex % 3 == 0)
                for (int p = 0; p < (int) N::descriptions.size(); ++p)
                {
                    const auto& d = N::descriptions[(size_t) p];
                    n.setParameter (p, d.start + (d.end - d.start) * (double) ((blockIndex + p) % 7) / 6.0);
                }

            orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 40 + blockIndex % 40, 100, 1);
            n.handleOrvoEvent (on);

            // The last block may be shorter than the rest. With a block size of 333, 24 full
            // blocks cover 7992 samples and the last one holds 200.
            const auto length = juce::jmin (blockSize, totalLength - pos);

            // A block size of 1 takes the frame call instead of the block call. The continue still
            // advances pos and blockIndex, since both are stepped in the loop header.
            if (blockSize == 1)
            {
                n.processStereoFrame (l[(size_t) pos], r[(size_t) pos]);
                continue;
            }

            // The pointers start at pos inside l and r, so the network works on these vectors
            // directly, and the finite check after the run reads the same memory.
            float* channels[] = { l.data() + pos, r.data() + pos };
            lattix::BlockData d { channels, nullptr, length, 0, 2 };
            n.process (d);
        }

        // The counts are copied out while the watch still exists, before the lambda's end destroys
        // it. The pointer stays null if the signal fits in a single block.
        if (watch != nullptr)
            counts = watch->getCounts();
    });

    // This runs once the watched work is over, so the text that a failing expectation builds can't
    // show up in the counts.
    for (int i = 0; i < totalLength; ++i)
        EXPECT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << i;

    return counts;
}

lattix::PrepareSpecs makeSpecs (int blockSize)
{
    return { 44100.0, blockSize, 2, nullptr };
}

// 1 selects the frame path in renderWatched, while 3 and 333 don't divide 8192 and so end on a
// short block.
const int blockSizes[] = { 1, 2, 3, 4, 64, 333, 4096 };

TEST (NetworkDisplayRealtime, TheTapFiltersDisplaysNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : blockSizes)
    {
        auto n = std::make_unique<MultiTapDelay_impl::instance<1>>();
        // The filters are handed raw pointers, so this vector keeps a reference to each display
        // object for as long as the network renders.
        std::vector<orvo::FilterDataObject::Ptr> displays;

        const auto bind = [&] (auto& filter)
        {
            displays.push_back (new orvo::FilterDataObject());
            filter.setExternalData (kurn::ExternalData::DataType::FilterCoefficients, displays.back().get(), 0);
        };

        bind (n->getTapFilter<0, 0>());
        bind (n->getTapFilter<0, 3>());
        bind (n->getTapFilter<1, 1>());
        // The displays are bound before prepare and reset, so all of that setup happens on the
        // test thread, ahead of the watch.
        n->prepare (makeSpecs (blockSize));
        n->reset();

        const auto counts = renderWatched (*n, blockSize);
        EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString()
                                       << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

TEST (NetworkDisplayRealtime, TheFuzzFiltersDisplaysNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : blockSizes)
    {
        auto n = std::make_unique<HazeDistortion_impl::instance<1>>();
        orvo::FilterDataObject::Ptr band (new orvo::FilterDataObject()), low (new orvo::FilterDataObject());
        n->getBandPass().setExternalData (kurn::ExternalData::DataType::FilterCoefficients, band.get(), 0);
        n->getLowPass().setExternalData (kurn::ExternalData::DataType::FilterCoefficients, low.get(), 0);
        n->prepare (makeSpecs (blockSize));
        n->reset();

        const auto counts = renderWatched (*n, blockSize);
        EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString()
                                       << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

// N needs getDisplayedOscillators besides what renderWatched calls on it. Each block size gets a
// new network and new ring buffers, so no state carries over from one size to the next. The name
// only labels failures.
template <typename N>
void checkOscillatorDisplays (const char* name)
{
    for (const auto blockSize : blockSizes)
    {
        auto n = std::make_unique<N>();
        std::vector<orvo::SimpleRingBuffer::Ptr> displays;

        for (auto* o : n->getDisplayedOscillators())
        {
            displays.push_back (new orvo::SimpleRingBuffer());
            o->setExternalData (kurn::ExternalData::DataType::DisplayBuffer, displays.back().get(), 0);
        }

        n->prepare (makeSpecs (blockSize));
        n->reset();

        const auto counts = renderWatched (*n, blockSize);
        EXPECT_TRUE (counts.isClean()) << name << " block size " << blockSize << ": " << counts.toString()
                                       << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

/** The networks with the oscillators whose displays they hold. */
struct Vibrato  : public Vibrato_impl::instance<1>
{
    std::vector<lattix::networks::network_oscillator*> getDisplayedOscillators()    { return { &getOscillator (0), &getOscillator (1) }; }
};

struct Tremolo  : public Tremolo_impl::instance<1>
{
    std::vector<lattix::networks::network_oscillator*> getDisplayedOscillators()    { return { &getOscillator (0), &getOscillator (1) }; }
};

// This network's oscillator is fetched without an index. Returning it in a vector of one lets
// checkOscillatorDisplays use the same loop as for the networks with two.
struct AutoPanner  : public AutoPanner_impl::instance<1>
{
    std::vector<lattix::networks::network_oscillator*> getDisplayedOscillators()    { return { &getOscillator() }; }
};

TEST (NetworkDisplayRealtime, TheOscillatorsDisplaysNeitherAllocateNorWait)
{
    // GTEST_SKIP returns from the function it stands in, so it belongs in the test body. Inside
    // checkOscillatorDisplays it would leave only that one call.
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    checkOscillatorDisplays<Vibrato> ("Vibrato");
    checkOscillatorDisplays<Tremolo> ("Tremolo");
    checkOscillatorDisplays<AutoPanner> ("AutoPanner");
}

} // namespace network_display_guard
