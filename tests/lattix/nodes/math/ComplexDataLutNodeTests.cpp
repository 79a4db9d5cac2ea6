#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/math/ComplexDataLutNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace complex_data_lut_tests
{
/** The transfer curve written out: the point below L x, its neighbour (both clamped to the
    last point) and the fraction between them.
*/
float directLookup (const std::vector<float>& v, int L, float x)
{
    const auto g = (double) L * (double) x;
    const auto i = (long) std::trunc (g);
    const auto last = (long) v.size() < 2 ? 0L : (long) v.size() - 1;
    const auto a = v[(size_t) juce::jlimit (0L, last, i)], b = v[(size_t) juce::jlimit (0L, last, i + 1)];
    return (float) (a + (b - a) * (g - (double) i));
}

juce::ReferenceCountedObjectPtr<orvo::SliderPackData> makePack (const std::vector<float>& values)
{
    juce::ReferenceCountedObjectPtr<orvo::SliderPackData> p (new orvo::SliderPackData());
    p->setNumSliders ((int) values.size());

    for (int i = 0; i < (int) values.size(); ++i)
        p->setValue (i, values[(size_t) i], juce::dontSendNotification);

    return p;
}

/** Runs the inputs through the node in blocks of the size, over two channels, and checks
    that both channels get the same values.
*/
template <int N>
std::vector<float> render (math::complex_data_lut<N>& node, const std::vector<float>& inputs, int blockSize)
{
    auto l = inputs, r = inputs;

    for (int pos = 0; pos < (int) inputs.size(); pos += blockSize)
    {
        const auto n = juce::jmin (blockSize, (int) inputs.size() - pos);

        if (n == 1 && blockSize == 1)
        {
            node.processStereoFrame (l[(size_t) pos], r[(size_t) pos]);
            continue;
        }

        float* channels[] = { l.data() + pos, r.data() + pos };
        BlockData d { channels, nullptr, n, 0, 2 };
        node.process (d);
    }

    EXPECT_EQ (l, r);
    return l;
}

std::vector<float> inputSweep()
{
    std::vector<float> x;

    for (int i = -300; i <= 1300; ++i)
        x.push_back ((float) i / 1000.0f);

    return x;
}
} // namespace complex_data_lut_tests

using namespace complex_data_lut_tests;

TEST (ComplexDataLutNode, APackInterpolatesItsSlidersAsTheDirectLookupAtEveryBlockSize)
{
    const std::vector<std::vector<float>> curves = { { 0.1f, 0.7f, 0.3f, 0.9f }, { 0.42f }, { 0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.1f, 0.6f } };
    const auto x = inputSweep();

    for (const auto& curve : curves)
    {
        auto pack = makePack (curve);

        for (int blockSize : { 1, 2, 3, 4, 64, 4096 })
        {
            math::complex_data_lut<0> node;
            node.setExternalData (kurn::ExternalData::DataType::SliderPack, pack.get(), 0);
            ASSERT_EQ (node.getNumValues(), (int) curve.size());

            const auto out = render (node, x, blockSize);

            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (out[i], directLookup (curve, (int) curve.size(), x[i]), 1e-6f)
                    << curve.size() << " sliders, block size " << blockSize << ", input " << x[i];
        }
    }
}

TEST (ComplexDataLutNode, TheDocumentedPointsOfAPackAndATable)
{
    const std::vector<float> curve { 0.1f, 0.7f, 0.3f, 0.9f };

    // input, expected: exactly the third slider, the midpoint of the third and fourth, the
    // flat last segment, the first value below -1/L, a negative fraction between -1/L and 0
    const std::pair<float, float> cases[] = { { 0.5f, 0.3f }, { 0.625f, 0.6f }, { 0.75f, 0.9f }, { 0.9f, 0.9f },
                                              { -0.25f, 0.1f }, { -0.5f, 0.1f }, { -0.125f, 0.1f + (0.7f - 0.1f) * -0.5f } };

    for (auto [x, expected] : cases)
        EXPECT_NEAR (math::complex_data_lut<0>::lookUp (curve.data(), 4, x), expected, 1e-6f) << x;

    EXPECT_EQ (math::complex_data_lut<0>::lookUp (curve.data(), 1, 0.8f), 0.1f) << "one slider: its value";

    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());

    for (int i = 0; i < 512; ++i)
        table->getWritePointer()[i] = std::sin ((float) i * 0.01f);

    math::complex_data_lut<512> node;
    node.setExternalData (kurn::ExternalData::DataType::Table, table.get(), 0);
    ASSERT_EQ (node.getNumValues(), 512);

    float one = 1.0f;
    node.processMonoFrame (one);
    EXPECT_EQ (one, table->getReadPointer()[511]) << "input 1 reads entry 511";

    const std::vector<float> values (table->getReadPointer(), table->getReadPointer() + 512);
    const auto x = inputSweep();
    const auto out = render (node, x, 333);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (out[i], directLookup (values, 512, x[i]), 1e-5f) << x[i];
}

TEST (ComplexDataLutNode, WithoutDataOrWhileAnotherThreadWritesTheSignalPassesUnchanged)
{
    math::complex_data_lut<0> node;
    const auto x = inputSweep();
    EXPECT_EQ (render (node, x, 64), x);

    // a table in a pack's slot is not taken
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());
    node.setExternalData (kurn::ExternalData::DataType::Table, table.get(), 0);
    EXPECT_EQ (node.getNumValues(), 0);

    auto pack = makePack ({ 0.5f, 0.5f });
    node.setExternalData (kurn::ExternalData::DataType::SliderPack, pack.get(), 0);

    std::atomic<bool> holding { false }, release { false };
    std::thread writer ([&]
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (pack->getDataLock());
        holding = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! holding)
        std::this_thread::yield();

    EXPECT_EQ (render (node, x, 64), x) << "the curve may be being replaced";
    release = true;
    writer.join();

    EXPECT_EQ (render (node, { 0.2f }, 1)[0], 0.5f);
}

/** Runs the node when the pack tells of new storage, before the node's slot hands it over. */
struct RenderOnRedirect  : public orvo::ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        if (t == orvo::ComplexDataUIUpdaterBase::EventType::ContentRedirected && node != nullptr)
            outputs.push_back (render (*node, inputs, 64));
    }

    math::complex_data_lut<0>* node = nullptr;
    std::vector<float> inputs;
    std::vector<std::vector<float>> outputs;
};

TEST (ComplexDataLutNode, APackWhoseStorageWasReplacedPassesTheSignalUntilItsSlotHandsTheNewOneOver)
{
    auto pack = makePack (std::vector<float> (8, 0.5f));
    math::complex_data_lut<0> node;
    node.setExternalData (kurn::ExternalData::DataType::SliderPack, pack.get(), 0);

    RenderOnRedirect listener;
    listener.inputs = inputSweep();
    pack->getUpdater().addEventListener (&listener);
    listener.node = &node;

    // the old storage is released before the listeners hear of the new one
    pack->setNumSliders (16);
    pack->getUpdater().removeEventListener (&listener);

    ASSERT_EQ (listener.outputs.size(), 1u);
    EXPECT_EQ (listener.outputs[0], listener.inputs);

    node.setExternalData (kurn::ExternalData::DataType::SliderPack, pack.get(), 0);
    EXPECT_EQ (node.getNumValues(), 16);
    EXPECT_EQ (render (node, { 0.2f }, 1)[0], 0.5f);
}

TEST (ComplexDataLutNode, APackWhoseShorterNewStorageTookTheOldAddressPassesTheSignal)
{
    // The storage of 16 sliders the node was handed is freed, and a later buffer of 15 takes
    // its address: reading 16 values there would read past the buffer.
    auto pack = makePack (std::vector<float> (16, 0.5f));
    math::complex_data_lut<0> node;
    node.setExternalData (kurn::ExternalData::DataType::SliderPack, pack.get(), 0);
    const auto* handed = pack->getCachedData();

    juce::Array<juce::var> shorter;

    for (int i = 0; i < 15; ++i)
        shorter.add (0.25f);

    auto reused = false;

    for (int i = 0; i < 64 && ! reused; ++i)
    {
        pack->setFromVar (shorter, false);
        reused = pack->getCachedData() == handed;
    }

    // an allocator that never hands freed memory out again (AddressSanitizer's) can't show it
    if (! reused)
        GTEST_SKIP() << "the allocator gave the freed storage's address to no later buffer";

    ASSERT_EQ (pack->getNumSliders(), 15);
    EXPECT_EQ (render (node, { 0.99f }, 1)[0], 0.99f);

    node.setExternalData (kurn::ExternalData::DataType::SliderPack, pack.get(), 0);
    EXPECT_EQ (node.getNumValues(), 15);
    EXPECT_EQ (render (node, { 0.5f }, 1)[0], 0.25f);
}

TEST (ComplexDataLutNode, TheFactoryMakesBothTypesWithTheirDataSlot)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    for (auto path : { "math.pack", "math.table" })
    {
        auto* n = network->createFromValueTree (false, nettest::makeNode (path, juce::String (path).fromFirstOccurrenceOf (".", false, false)), true);
        ASSERT_NE (n, nullptr) << path;
        EXPECT_EQ (n->getNumParameters(), 0);
    }
}

// The node keeps the table's buffer address from its hand-over and reads it under the read
// lock; an edit that puts its values in the table's other buffer must reach that address too.
// Each edit is followed by no hand-over (as setStartAndEndY's, which tells no one).
TEST (ComplexDataLutNode, ATableNodeReadsEveryEditOfItsTableWithoutANewHandOver)
{
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());
    math::complex_data_lut<512> node;
    node.setExternalData (kurn::ExternalData::DataType::Table, table.get(), 0);

    const float levels[] = { 0.25f, 0.75f, 0.5f, 0.125f };

    for (auto level : levels)
    {
        const orvo::Table::GraphPoint flat[] = { { 0.0f, level, 0.5f }, { 1.0f, level, 0.5f } };
        table->setGraphPoints (flat, 2, true);

        for (int blockSize : { 1, 13, 4096 })
            for (auto y : render (node, std::vector<float> (40, 0.5f), blockSize))
                ASSERT_NEAR (y, level, 1e-5f) << "level " << level << ", block " << blockSize;
    }
}
