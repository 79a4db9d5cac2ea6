/*
 * Paints the analyser displays and their editor into off-screen images and checks single pixels
 * against positions that can be worked out by hand. In the pixel tests data flows one way:
 * makeBuffer picks the kind of analyser by class index, the test fills the read buffer,
 * setComplexDataUIBase attaches it to a display and paintOf renders the result. The last two tests
 * check that AnalyserEditor and the component factory pick the display that fits the bound buffer.
 * They also work on shared state, the installed look and feel and the registered node factories.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/analysis/AnalyserEditor.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "lattix/nodes/analysis/SimpleFftDisplay.h"
#include "lattix/nodes/analysis/SimpleGonDisplay.h"
#include "lattix/nodes/analysis/SimpleOscDisplay.h"
#include "lattix/nodes/editors/ComplexDataLafFactory.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;
using namespace lattix::analyse;

namespace
{
const auto background = juce::Colour (0xff333333);

// The types are registered first, since the class index selects one of them. The inner scope ends
// the property refresh before the size is requested, so the size applies to the property object of
// the new index.
orvo::SimpleRingBuffer::Ptr makeBuffer (int classIndex, int numChannels, int numSamples)
{
    registerPropertyTypes();
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());

    {
        const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (b.get());
        b->propertyObjectClassIndex = classIndex;
    }

    b->setRingBufferSize (numChannels, numSamples);
    return b;
}

// Needs no window: the image is cleared and has the component's own size, so a pixel in it has the
// same coordinates as in the component. Child components are painted too, which lets an editor's
// image show the display inside it.
juce::Image paintOf (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}

/** Draws every display background in one colour, to show which drawing methods are used. */
struct MarkingLookAndFeel  : public juce::LookAndFeel_V4,
                             public orvo::RingBufferComponentBase::LookAndFeelMethods
{
    void drawAnalyserBackground (juce::Graphics& g, orvo::RingBufferComponentBase&, juce::Rectangle<float> area) override
    {
        g.setColour (juce::Colours::red);
        g.fillRect (area);
    }
};
}

TEST (AnalyserDisplays, TheSpectrumIsFilledUnderItsPeakInsideAGreyOutline)
{
    auto b = makeBuffer (3001, 1, 4096);
    b->setProperty ("BufferLength", 4096);
    // With a decay of 0 nothing of an earlier spectrum is mixed in, so a single transform already
    // gives the full magnitudes.
    b->setProperty ("Decay", 0.0);

    juce::AudioSampleBuffer data (1, 4096);

    for (int i = 0; i < 4096; ++i)
        data.setSample (0, i, std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 44100.0f));

    // The transform replaces the samples by magnitudes in place. The display paints what it finds
    // in the read buffer, so the result is copied there, not the sine.
    b->getPropertyObject()->transformReadBuffer (data);
    b->getReadBuffer().makeCopyOf (data);

    ui::simple_fft_display display;
    EXPECT_EQ (display.getFixedBounds(), juce::Rectangle<int> (0, 0, 512, 256));
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 512, 256));
    display.setComplexDataUIBase (b.get());

    const auto img = paintOf (display);
    // On a logarithmic axis from 20 Hz to 20 kHz, 1 kHz lies at ln (1000 / 20) / ln (20000 / 20) =
    // 0.566 of the way. Over 507 pixels after an inset of 2.5 that is x = 290.
    const auto peakX = juce::roundToInt (2.5f + std::log (50.0f) / std::log (1000.0f) * 507.0f);

    EXPECT_EQ (img.getPixelAt (0, 0), juce::Colour (0xff717171));
    EXPECT_EQ (img.getPixelAt (511, 128), juce::Colour (0xff717171));
    EXPECT_EQ (img.getPixelAt (30, 20), background) << "nothing above the spectrum far from the peak";
    EXPECT_GT (img.getPixelAt (peakX, 60).getBrightness(), background.getBrightness() + 0.3f) << "filled under the peak";
    // An octave is ln (2) / ln (1000) * 507, about 51 pixels, so 60 pixels to the right of the
    // peak is near 2.3 kHz.
    EXPECT_EQ (img.getPixelAt (peakX + 60, 60), background) << "an octave up the sine has no energy";
}

TEST (AnalyserDisplays, TheOscilloscopeFillsTheWaveformAboveTheMiddle)
{
    auto b = makeBuffer (3002, 1, 1024);
    juce::AudioSampleBuffer data (1, 1024);

    for (int i = 0; i < 1024; ++i)
        data.setSample (0, i, 0.5f);

    b->getReadBuffer().makeCopyOf (data);

    ui::simple_osc_display display;
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 512, 200));
    display.setComplexDataUIBase (b.get());
    const auto img = paintOf (display);

    // the range -1 ... 1 over 2 ... 198: 0.5 reaches a quarter of the way down
    EXPECT_GT (img.getPixelAt (256, 75).getBrightness(), background.getBrightness() + 0.3f);
    // Over 2 ... 198 the value 0.5 lies at y = 51 and zero at y = 100. The filled part is between
    // them: 75 is inside it, 30 above it and 170 below it.
    EXPECT_EQ (img.getPixelAt (256, 30), background) << "nothing above the waveform";
    EXPECT_EQ (img.getPixelAt (256, 170), background) << "nothing below the middle";
}

TEST (AnalyserDisplays, TheGoniometerShowsEqualChannelsOnItsVerticalLine)
{
    auto b = makeBuffer (3003, 2, 512);
    juce::AudioSampleBuffer data (2, 512);

    // Equal channels have no side signal, so the points can only move up and down the centre line.
    // 512 steps of 0.05 radians make about four periods, enough to cover many rows.
    for (int i = 0; i < 512; ++i)
    {
        const auto v = 0.8f * std::sin (0.05f * (float) i);
        data.setSample (0, i, v);
        data.setSample (1, i, v);
    }

    b->getReadBuffer().makeCopyOf (data);

    ui::simple_gon_display display;
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));
    display.setComplexDataUIBase (b.get());
    const auto img = paintOf (display);

    int litOnCentre = 0, litOffCentre = 0;

    for (int y = 0; y < 256; ++y)
    {
        // The background has a brightness of 0x33 / 255 = 0.2, so 0.5 separates drawn pixels from
        // it. Column 128 is the middle of the 256 pixels, column 60 lies well to its left.
        litOnCentre += img.getPixelAt (128, y).getBrightness() > 0.5f ? 1 : 0;
        litOffCentre += img.getPixelAt (60, y).getBrightness() > 0.5f ? 1 : 0;
    }

    EXPECT_GT (litOnCentre, 20);
    EXPECT_LT (litOffCentre, 4) << "only the diagonal crosses that column";
    EXPECT_EQ (img.getPixelAt (200, 20), background);
}

TEST (AnalyserDisplays, TheEditorTakesTheDisplaysSizeAndTheInstalledLook)
{
    struct Case { int classIndex, numChannels, width, height; };

    // The pass without a look runs first, because an installed factory stays in force for each
    // editor made after it.
    for (bool withLook : { false, true })
    {
        if (withLook)
            ComplexDataLafFactory::set ([] { return std::unique_ptr<juce::LookAndFeel> (new MarkingLookAndFeel()); });

        for (auto c : { Case { 3001, 1, 512, 256 }, Case { 3002, 2, 512, 200 }, Case { 3003, 2, 256, 256 } })
        {
            auto b = makeBuffer (c.classIndex, c.numChannels, 1024);
            ui::AnalyserEditor editor (b.get(), nullptr);
            ASSERT_NE (editor.getDisplay(), nullptr);
            EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.classIndex;

            const auto img = paintOf (editor);
            EXPECT_EQ (img.getPixelAt (c.width / 2, 4), withLook ? juce::Colours::red : background) << c.classIndex;
        }
    }

    // The factory outlives this test, so it is emptied here; otherwise displays painted later in
    // the same process would turn red.
    ComplexDataLafFactory::set ({});

    // Without a buffer there is no class index to choose a display by: the editor stays empty and
    // takes a default size of 512 by 130.
    ui::AnalyserEditor empty (nullptr, nullptr);
    EXPECT_EQ (empty.getDisplay(), nullptr);
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 512, 130));
}

TEST (AnalyserDisplays, TheFactoryMakesTheEditorOfEachAnalyserPathOnItsDataSlot)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;

    for (auto path : { "analyse.fft", "analyse.oscilloscope", "analyse.goniometer" })
    {
        auto create = factory->getCreator (path);
        ASSERT_NE (create, nullptr) << path;
        // The creator hands over a raw pointer that the caller owns. Both arguments are null, so
        // an editor must also come up with nothing to show.
        std::unique_ptr<juce::Component> withoutSlot (create (nullptr, nullptr));
        ASSERT_NE (dynamic_cast<ui::AnalyserEditor*> (withoutSlot.get()), nullptr);
    }

    // through a node: the editor shows the buffer its data slot hands the node
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    auto* node = dynamic_cast<InterpretedNode*> (network->createFromValueTree (false, nettest::makeNode ("analyse.oscilloscope", "o"), true));
    ASSERT_NE (node, nullptr);

    // Declared after the holder and therefore destroyed before it, so the editor does not outlive
    // the network whose data it shows.
    std::unique_ptr<juce::Component> editor (node->makeExtraComponent());
    auto* e = dynamic_cast<ui::AnalyserEditor*> (editor.get());
    ASSERT_NE (e, nullptr);
    ASSERT_NE (e->getDisplay(), nullptr);

    auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
    ASSERT_NE (slot, nullptr);
    // Compares pointers, not contents: the display has to show the very buffer that the slot
    // currently uses, not one of equal size.
    EXPECT_EQ (e->getDisplay()->getRingBuffer(), orvo::SimpleRingBuffer::fromComplexData (slot->getCurrentlyUsedData()));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 512, 200));
}
