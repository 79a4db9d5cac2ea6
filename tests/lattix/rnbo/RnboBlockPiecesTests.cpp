// Blocks that bring more events than one piece takes: a handler answering the patch's notices
// with more changes, some on the sample of the one it answers, cut a long block into pieces.
// The sound, the transport and the end notices must not depend on where the blocks and pieces
// are cut. Run under the address sanitizer to see a piece read or write past a buffer.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace rnbo_block_pieces_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;
using TV = Patch::TransportValue;

constexpr double rate = 44100.0;

/** The patch, recording the tempo of every sample it runs, the end notices it hears and the
    mix values it takes, in their order.
*/
struct RecordingPatch  : public Patch
{
    void process (const RNBO::SampleValue* const* ins, int numIns, RNBO::SampleValue* const* outs, int numOuts, int n) override
    {
        for (int i = 0; i < n; ++i)
            tempoSeen.push_back (getTransportSignal (TV::tempo).atSample (i));

        Patch::process (ins, numIns, outs, numOuts, n);
    }

    void processClockEvent (RNBO::MillisecondTime time, RNBO::ClockId id) override
    {
        notices.push_back (std::llround (time * rate * 0.001));
        Patch::processClockEvent (time, id);
    }

    void setParameterValue (RNBO::ParameterIndex index, RNBO::ParameterValue value, RNBO::MillisecondTime time) override
    {
        if (index == KnbDryWet)
            mixValues.push_back (value);

        Patch::setParameterValue (index, value, time);
    }

    std::vector<double> tempoSeen, mixValues;
    std::vector<long long> notices;
};

/** Answers each notice of the mix parameter with another mix change and a tempo change, a
    number of samples after the one it answers that follows a fixed pattern (with runs of the
    same sample), up to a number of answers.
*/
struct ChainingHandler  : public RNBO::EventHandler
{
    void eventsAvailable() override {}

    void handleParameterEvent (RNBO::ParameterIndex index, RNBO::ParameterValue) override
    {
        if (core == nullptr || index != Patch::KnbDryWet || answers >= maxAnswers)
            return;

        const auto step = steps[(size_t) (answers % (long) steps.size())];
        const auto t = patch->getCurrentTime() + step * 1000.0 / rate;
        ++answers;
        core->scheduleTempoEvent (60.0 + (double) (answers % 97), t);
        core->setParameterValue (Patch::KnbDryWet, (double) ((answers * 37) % 101), t);
    }

    RNBO::CoreObject* core = nullptr;
    const Patch* patch = nullptr;
    std::vector<int> steps;
    long answers = 0, maxAnswers = 0;
};

struct Rendered
{
    std::vector<float> left, right;
    std::vector<double> tempo;
    std::vector<long long> notices;
    std::vector<double> mixValues;
    long answers = 0;
    int pendingAtEnd = 0;
};

/** Runs noise through a patch for `length` samples after its start-up fade, in blocks of
    `blockSize` prepared for `preparedSize`, with a handler answering by `steps`.
*/
Rendered renderChain (int blockSize, int preparedSize, const std::vector<int>& steps, long maxAnswers, size_t length)
{
    RNBO::CoreObject core;
    auto p = std::make_unique<RecordingPatch>();
    auto* patch = p.get();
    core.setPatcher (std::move (p));
    core.prepareToProcess (rate, preparedSize, true);

    ChainingHandler handler;
    handler.core = &core;
    handler.patch = patch;
    handler.steps = steps;
    handler.maxAnswers = maxAnswers;

    Rendered r;
    r.left.resize (length);
    r.right.resize (length);
    juce::Random rnd (71);

    for (size_t i = 0; i < length; ++i)
    {
        r.left[i] = (rnd.nextFloat() - 0.5f) * 0.8f;
        r.right[i] = (rnd.nextFloat() - 0.5f) * 0.8f;
    }

    // the start-up fade runs on its own first
    std::vector<float> warm (1024);
    float* w[2] = { warm.data(), warm.data() };
    core.process (w, 2, w, 2, 512);
    patch->tempoSeen.clear();
    patch->notices.clear();
    patch->mixValues.clear();

    core.setEventHandler (&handler);
    core.setParameterValue (Patch::KnbDryWet, 100.0, core.getCurrentTime() + 1000.0 / rate);

    // exactly sized blocks on the heap, so that the sanitizer sees a piece past its block's
    // end; a block size of 0 stands for sizes that change from block to block, up to twice
    // as long as prepared
    juce::Random sizes (5);

    for (size_t pos = 0, n = 0; pos < length; pos += n)
    {
        const auto size = blockSize > 0 ? blockSize : 1 + sizes.nextInt (2 * preparedSize);
        n = std::min ((size_t) size, length - pos);
        std::vector<float> l (r.left.begin() + (long) pos, r.left.begin() + (long) (pos + n));
        std::vector<float> rr (r.right.begin() + (long) pos, r.right.begin() + (long) (pos + n));
        float* ch[2] = { l.data(), rr.data() };
        core.process (ch, 2, ch, 2, (int) n);
        std::copy (l.begin(), l.end(), r.left.begin() + (long) pos);
        std::copy (rr.begin(), rr.end(), r.right.begin() + (long) pos);
        EXPECT_LE (core.getNumPendingEvents(), 128);
    }

    core.setEventHandler (nullptr);
    r.tempo = patch->tempoSeen;
    r.notices = patch->notices;
    r.mixValues = patch->mixValues;
    r.answers = handler.answers;
    r.pendingAtEnd = core.getNumPendingEvents();
    return r;
}

struct Size { int block, prepared; };

std::vector<Size> blockSizes()
{
    std::vector<Size> sizes;

    for (int b : { 7, 13, 31, 63, 64, 65, 127, 128, 129, 255, 257, 333, 1023, 4095, 4096 })
        sizes.push_back ({ b, b });

    // longer than prepared, with pieces inside each prepared part, and sizes that change
    for (auto s : { Size { 4096, 100 }, Size { 1000, 64 }, Size { 4096, 1 }, Size { 517, 512 }, Size { 0, 512 }, Size { 0, 4096 } })
        sizes.push_back (s);

    return sizes;
}

// Each answer brings a mix change and a tempo change at the same sample, often more than one
// sample's worth at once: a piece that has taken a queue's worth of events must not end between
// two events of one sample, which would start the later one's ramp a sample late.
TEST (RnboBlockPieces, AChainOfManyEventsGivesTheSameSoundTransportAndNoticesAtEveryBlockSize)
{
    // samples from each answer to the next, in turn: a run of 0s answers on the same sample
    std::vector<std::vector<int>> patterns { { 1 }, { 2 }, { 1, 0 }, { 0, 0, 1 }, { 3, 0, 0, 0, 2 }, { 441 }, { 440, 0 }, { 442, 1, 0 } };

    // a piece's worth of samples, then more changes on one sample than the ramp's list has
    // room for besides
    patterns.push_back (std::vector<int> (127, 1));
    patterns.back().resize (127 + 200, 0);

    for (const auto& steps : patterns)
    {
        SCOPED_TRACE (testing::Message() << "pattern starting " << steps[0] << ", " << steps.size() << " long");
        const auto expected = renderChain (1, 1, steps, 3000, 8192);
        ASSERT_GT (expected.answers, 10);

        for (auto s : blockSizes())
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << s.block << ", prepared for " << s.prepared);
            const auto got = renderChain (s.block, s.prepared, steps, 3000, 8192);
            EXPECT_EQ (got.answers, expected.answers);
            EXPECT_EQ (got.notices, expected.notices);
            ASSERT_EQ (got.tempo.size(), expected.tempo.size());

            for (size_t i = 0; i < expected.left.size(); ++i)
            {
                ASSERT_EQ (got.left[i], expected.left[i]) << "sample " << i;
                ASSERT_EQ (got.right[i], expected.right[i]) << "sample " << i;
                ASSERT_EQ (got.tempo[i], expected.tempo[i]) << "tempo at sample " << i;
            }
        }
    }
}

// Sixteen events a sample, twice what a block takes per sample: past its budget a block leaves
// the rest waiting for the next. They come later than their samples, but none is lost and they
// keep their order, at every block size.
TEST (RnboBlockPieces, EventsPastABlocksBudgetWaitForTheNextInTheirOrder)
{
    const std::vector<int> steps { 0, 0, 0, 0, 0, 0, 0, 1 };
    const auto expected = renderChain (1, 1, steps, 3000, 8192);
    ASSERT_EQ (expected.answers, 3000);

    for (auto s : blockSizes())
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << s.block << ", prepared for " << s.prepared);
        const auto got = renderChain (s.block, s.prepared, steps, 3000, 8192);
        EXPECT_EQ (got.answers, expected.answers);
        EXPECT_EQ (got.mixValues, expected.mixValues);
        EXPECT_EQ (got.pendingAtEnd, 0);

        for (size_t i = 0; i < got.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (got.left[i]) && std::isfinite (got.right[i])) << "sample " << i;
    }
}

} // namespace rnbo_block_pieces_tests
