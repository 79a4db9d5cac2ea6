#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "lattix/nodes/core/ModulationSourceNodes.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"
#include "lattix/nodes/dynamics/EnvelopeFollower.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"
#include "ui/data_editors/ModPlotter.h"

#include <gtest/gtest.h>

#include <functional>

// A named namespace: the area's test sources are compiled together.
namespace modulation_plot_tests
{
using namespace lattix;

constexpr auto displayType = kurn::ExternalData::DataType::DisplayBuffer;

/** One audio-rate slot (slot 0, where the pitch node reads) holding a constant factor. */
struct FactorSource
{
    static modulation::ModulationSignal query (void* o, const orvo::OrvoEvent&, bool)
    {
        auto& s = *static_cast<FactorSource*> (o);
        modulation::ModulationSignal m;
        m.tag = 1;
        m.values = s.values.data();
        m.count = &s.count;
        return m;
    }

    explicit FactorSource (float factor) : values ((size_t) blockSize, factor) {}

    modulation::SignalSource table()
    {
        modulation::SignalSource t;
        t.sampleRate = 44100.0;
        t.blockSize = blockSize;
        t.slots[0] = { this, &FactorSource::query };
        return t;
    }

    static constexpr int blockSize = 512;
    std::vector<float> values;
    int count = blockSize;
};

/** A pitch node bound to the source, prepared, with a plot attached. */
struct PitchRig
{
    explicit PitchRig (float factor) : source (factor)
    {
        node.onSignalSource (source.table());
        node.prepare ({ 44100.0, FactorSource::blockSize, 1, nullptr });
        node.setExternalData (displayType, buffer.get(), 0);
    }

    /** Renders blocks, then lets the buffer read what was written as its display would. */
    void renderAndRead (int numBlocks)
    {
        std::vector<float> out ((size_t) FactorSource::blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            float* ch[1] = { out.data() };
            BlockData d { ch, nullptr, FactorSource::blockSize, 0, 1 };
            node.process (d);
        }

        buffer->onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0.0);
    }

    float lastShownValue() const
    {
        const auto& r = buffer->getReadBuffer();
        return r.getSample (0, r.getNumSamples() - 1);
    }

    FactorSource source;
    core::pitch_mod<1> node;
    orvo::SimpleRingBuffer::Ptr buffer { new orvo::SimpleRingBuffer() };
};

TEST (ModulationPlot, EachNodeKindsBufferGetsTheChannelCountOfItsPropertyKind)
{
    struct Case
    {
        const char* kind;
        std::function<void (orvo::SimpleRingBuffer&)> attachToPreparedNode;
        int classIndex;
        int channels;
    };

    const PrepareSpecs stereo { 48000.0, 512, 2, nullptr };

    // each node keeps its buffer alive through the slot; they are held here until the check
    std::vector<std::shared_ptr<void>> nodes;

    auto attach = [&] (auto* node)
    {
        nodes.emplace_back (node, [] (void* p) { delete static_cast<decltype (node)> (p); });
        return [node, stereo] (orvo::SimpleRingBuffer& b)
        {
            node->prepare (stereo);
            node->setExternalData (displayType, &b, 0);
        };
    };

    const Case cases[] = {
        // the modulation plots show one channel whatever the network's channel count
        { "comp", attach (new dynamics::comp()), 1000, 1 },
        { "gate", attach (new dynamics::gate()), 1000, 1 },
        { "limiter", attach (new dynamics::limiter()), 1000, 1 },
        { "envelope_follower", attach (new dynamics::envelope_follower<1>()), 1000, 1 },
        { "envelope_follower<256>", attach (new dynamics::envelope_follower<256>()), 1000, 1 },
        { "pitch_mod", attach (new core::pitch_mod<1>()), 1000, 1 },
        { "global_mod<256>", attach (new core::global_mod<256>()), 1000, 1 },
        // the analysers' own kinds decide for themselves
        { "fft", attach (new analyse::analyse_base<analyse::Helpers::FFT>()), 3001, 1 },
        { "goniometer", attach (new analyse::analyse_base<analyse::Helpers::GonioMeter>()), 3003, 2 },
    };

    for (const auto& c : cases)
    {
        orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
        c.attachToPreparedNode (*b);

        EXPECT_EQ (b->getPropertyObject()->getClassIndex(), c.classIndex) << c.kind;
        EXPECT_EQ (b->getWriteBuffer().getNumChannels(), c.channels) << c.kind;
        EXPECT_EQ (b->getReadBuffer().getNumChannels(), c.channels) << c.kind;
        EXPECT_EQ (c.classIndex == 1000, dynamic_cast<orvo::ModPlotterPropertyObject*> (b->getPropertyObject().get()) != nullptr) << c.kind;
    }
}

TEST (ModulationPlot, AModulationNodeAsksItsPlotForAShortLengthWhichThePlotRoundsIntoItsRange)
{
    PitchRig rig (1.0f);
    auto* plot = core::getModulationPlotProperties (*rig.buffer);

    ASSERT_NE (plot, nullptr);
    EXPECT_TRUE (plot->getPropertyList().contains ("BufferLength"));
    EXPECT_EQ (rig.buffer->getWriteBuffer().getNumSamples(), 4096) << "2048 asked for, the plot keeps at least 4096";
    EXPECT_EQ ((int) rig.buffer->getProperty ("BufferLength"), 4096);

    // a global_mod asks the same; a buffer that had grown longer is shortened again
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
    core::showAsModulationPlot (*b);
    ASSERT_EQ (b->getWriteBuffer().getNumSamples(), 65536);

    core::global_mod<1> node;
    node.setExternalData (displayType, b.get(), 0);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 4096);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);
}

TEST (PitchModNode, TheFactorsItWritesAreShownOnAnOctaveScaleThroughItsPlot)
{
    struct Case { float factor; float shown; };

    for (auto c : { Case { 0.5f, 0.0f }, Case { 1.0f, 0.5f }, Case { 2.0f, 1.0f }, Case { 4.0f, 1.5f }, Case { 0.0f, 0.0f } })
    {
        PitchRig rig (c.factor);
        ASSERT_NE (core::getModulationPlotProperties (*rig.buffer), nullptr);
        rig.renderAndRead (3);

        // the node wrote the factor itself: the plot transforms only what it reads
        const auto& w = rig.buffer->getWriteBuffer();
        EXPECT_EQ (w.getSample (0, 0), c.factor);
        EXPECT_NEAR (rig.lastShownValue(), c.shown, 1.0e-6f) << c.factor;
    }

    // the other modulation nodes' plots show their values as they are
    FactorSource source (2.0f);
    core::extra_mod<1> extra;
    auto table = source.table();
    table.slots[2] = table.slots[0];
    extra.onSignalSource (table);
    extra.prepare ({ 44100.0, FactorSource::blockSize, 1, nullptr });
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
    extra.setExternalData (displayType, b.get(), 0);
    ASSERT_NE (core::getModulationPlotProperties (*b), nullptr);

    std::vector<float> out ((size_t) FactorSource::blockSize);
    float* ch[1] = { out.data() };
    BlockData d { ch, nullptr, FactorSource::blockSize, 0, 1 };
    extra.process (d);
    b->onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0.0);
    EXPECT_EQ (b->getReadBuffer().getSample (0, b->getReadBuffer().getNumSamples() - 1), 2.0f);
}

TEST (PitchModNode, ItsEditorDrawsAnUnchangedPitchAtTheMiddleOfThePlot)
{
    struct Case { float factor; float topFraction; };

    // the top of the filled curve, as a fraction of the drawable height from the bottom
    for (auto c : { Case { 1.0f, 0.5f }, Case { 2.0f, 1.0f }, Case { std::sqrt (2.0f), 0.75f } })
    {
        // 16 values a block: enough blocks to fill the whole plot
        PitchRig rig (c.factor);
        ASSERT_NE (core::getModulationPlotProperties (*rig.buffer), nullptr);
        rig.renderAndRead (4096 / 16);

        std::unique_ptr<juce::Component> editor (kurn::ExternalDataEditorFactory::createEditor (rig.buffer.get()));
        auto* plotter = dynamic_cast<orvo::ModPlotter*> (editor.get());
        ASSERT_NE (plotter, nullptr);

        plotter->setSize (256, 80);
        plotter->refresh();

        const auto h = 80.0f;
        const auto top = plotter->getPath().getBounds().getY();
        EXPECT_NEAR ((h - 2.0f - top) / (h - 4.0f), c.topFraction, 0.02f) << c.factor;

        // painted: the curve's colour just under its top, the background above it
        juce::Image image (juce::Image::ARGB, 256, 80, true);
        {
            juce::Graphics g (image);
            plotter->paintEntireComponent (g, true);
        }

        const auto inside = image.getPixelAt (200, juce::roundToInt (top) + 3);
        const auto background = image.getPixelAt (200, juce::jmax (0, juce::roundToInt (top) - 4));

        if (c.topFraction < 1.0f)
        {
            EXPECT_NE (inside, background) << c.factor;
        }

        EXPECT_EQ (inside, image.getPixelAt (200, 74)) << "filled down to the bottom";
    }
}

// A buffer shared by two nodes (or handed on from a script's data) is shaped by the writer that
// took it last; the node it was taken from neither re-shapes it nor unregisters the new writer
// when it lets go or is destroyed.
TEST (ModulationPlot, ASharedBufferTakesTheKindOfItsLatestWriterAndKeepsItWhenTheOtherLeaves)
{
    const PrepareSpecs stereo { 48000.0, 512, 2, nullptr };
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());

    auto scope = std::make_unique<analyse::analyse_base<analyse::Helpers::Oscilloscope>>();
    scope->prepare (stereo);
    scope->setExternalData (displayType, b.get(), 0);
    ASSERT_EQ (b->getPropertyObject()->getClassIndex(), 3002);

    dynamics::comp comp;
    comp.prepare (stereo);
    comp.setExternalData (displayType, b.get(), 0);

    EXPECT_EQ (b->getPropertyObject()->getClassIndex(), 1000);
    EXPECT_EQ (b->getCurrentWriter(), &comp);

    scope->prepare (stereo);
    scope->setExternalData (displayType, nullptr, -1);
    scope.reset();

    EXPECT_EQ (b->getPropertyObject()->getClassIndex(), 1000);
    EXPECT_EQ (b->getCurrentWriter(), &comp);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1) << "the plot's one channel, not the other node's two";
}

} // namespace modulation_plot_tests
