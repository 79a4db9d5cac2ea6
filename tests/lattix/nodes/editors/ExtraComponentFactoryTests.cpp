#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "lattix/nodes/routing/LocalCable.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/dsp/OscillatorDisplayProvider.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/ModPlotter.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/data_editors/XYZMultiChannelAudioBufferEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lattix;
using lattix::data::ui::pimpl::editor_base;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace extra_component_factory_tests
{
/** One node of the path in a network of two channels, prepared, and its editor as the graph makes it. */
struct NodeEditorRig
{
    NodeEditorRig (const juce::String& path, bool poly = false)
        : holder (poly)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "n") })));
        network->setUndoEnabled (true);
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
        node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        component.reset (node != nullptr ? node->makeExtraComponent() : nullptr);
        editor = findWrappedEditor<editor_base> (component.get());
    }

    data::pimpl::dynamic_base* slot() const     { return static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot()); }

    void process (int numBlocks, float inputValue = 0.0f)
    {
        juce::AudioBuffer<float> b (2, 512);

        for (int i = 0; i < numBlocks; ++i)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), inputValue, 512);

            network->process (b, nullptr, 0);
        }

        lastBlock = b;
    }

    juce::Image paint() const
    {
        juce::Image img (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        juce::Graphics g (img);
        component->paintEntireComponent (g, false);
        return img;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    WrapperNode* node = nullptr;
    std::unique_ptr<juce::Component> component;
    editor_base* editor = nullptr;
    juce::AudioBuffer<float> lastBlock;
};

/** The pixels of an area that differ from the colour at its top-left corner. */
int countInk (const juce::Image& img, juce::Rectangle<int> area, juce::Colour background)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += img.getPixelAt (x, y) != background ? 1 : 0;

    return n;
}

/** Loads files by their full path, as the pool of an instrument does. */
struct FileProvider  : public orvo::MultiChannelAudioBuffer::DataProvider
{
    FileProvider()                              { afm.registerBasicFormats(); }

    orvo::MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        return loadAbsoluteFile (juce::File (reference), reference);
    }

    juce::File parseFileReference (const juce::String& reference) override  { return juce::File (reference); }
};

/** A one-second 16-bit mono WAV of a constant 0.5 in a temporary file. */
std::unique_ptr<juce::TemporaryFile> writeHalfLevelWav()
{
    auto file = std::make_unique<juce::TemporaryFile> (".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file->getFile().createOutputStream().release(), 44100.0, 1, 16, {}, 0));

    juce::AudioBuffer<float> b (1, 44100);
    b.clear();
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.5f, 44100);
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return file;
}
} // namespace extra_component_factory_tests

using namespace extra_component_factory_tests;

// The node types with a data slot or a display, each created in a network (mono and polyphonic)
// and asked for its editor the way the graph asks: the editor of their Part at its size.
TEST (ExtraComponentFactory, EveryNodeWithADataSlotOrADisplayShowsItsEditorAtItsSize)
{
    enum Kind { plot, oscillator, audio, table, pack, filter, other };

    struct Case { const char* path; Kind kind; int width, height; bool handle; };

    const Case cases[] = {
        // modulation outputs plotted above their drag handle: the plot's 256 x 80 and the handle's row
        { "core.extra_mod", plot, 256, 118, true }, { "core.global_mod", plot, 256, 118, true },
        { "core.pitch_mod", plot, 256, 118, true }, { "core.matrix_mod", plot, 256, 118, true },
        { "core.ramp", plot, 256, 118, true }, { "core.clock_ramp", plot, 256, 118, true },
        { "core.peak", plot, 256, 118, true }, { "core.peak_unscaled", plot, 256, 118, true },
        { "dynamics.comp", plot, 256, 118, true }, { "dynamics.gate", plot, 256, 118, true },
        { "dynamics.limiter", plot, 256, 118, true }, { "dynamics.envelope_follower", plot, 256, 118, true },
        { "jdsp.jcompressor", plot, 256, 118, true },
        // the oscillator's waveform at the display's own size, without a handle
        { "core.oscillator", oscillator, 300, 60, false },
        // files, curves and filters at the default 512 x 130
        { "core.file_player", audio, 512, 130, false }, { "core.recorder", audio, 512, 130, false },
        { "core.stretch_player", audio, 512, 130, false }, { "core.granulator", audio, 512, 130, false },
        { "filters.convolution", audio, 512, 130, false },
        { "math.table", table, 512, 130, false }, { "core.table", table, 512, 130, true },
        { "control.cable_table", table, 512, 130, true },
        { "math.pack", pack, 512, 130, false }, { "control.cable_pack", pack, 512, 130, true },
        { "control.clone_pack", pack, 512, 130, true }, { "control.pack_resizer", pack, 512, 130, true },
        { "jdsp.jlinkwitzriley", filter, 512, 130, false }, { "filters.svf", filter, 512, 130, false },
        { "filters.biquad", filter, 512, 130, false }, { "filters.one_pole", filter, 512, 130, false },
        { "filters.svf_eq", filter, 512, 130, false }, { "filters.ladder", filter, 512, 130, false },
        { "filters.moog", filter, 512, 130, false }, { "filters.allpass", filter, 512, 130, false },
        { "filters.ring_mod", filter, 512, 130, false }, { "filters.linkwitzriley", filter, 512, 130, false },
        // the nodes with editors of their own
        { "envelope.ahdsr", other, 200, 100, false }, { "envelope.flex_ahdsr", other, 200, 180, false },
        { "envelope.simple_ar", other, 300, 84, false }, { "dynamics.updown_comp", other, 358, 330, false },
        { "analyse.fft", other, 512, 256, false }, { "analyse.oscilloscope", other, 512, 200, false },
        { "analyse.goniometer", other, 256, 256, false }, { "control.sliderbank", other, 256, 200, false },
        { "control.file_analyser", other, 500, 128, false },
    };

    const std::function<bool (juce::Component*)> isEditorOfKind[] = {
        [] (juce::Component* c) { return dynamic_cast<orvo::ModPlotter*> (c) != nullptr; },
        [] (juce::Component* c) { return dynamic_cast<orvo::OscillatorDisplayProvider::osc_display*> (c) != nullptr; },
        [] (juce::Component* c) { return dynamic_cast<orvo::MultiChannelAudioBufferDisplay*> (c) != nullptr
                                         || dynamic_cast<orvo::XYZMultiChannelAudioBufferEditor*> (c) != nullptr; },
        [] (juce::Component* c) { return dynamic_cast<orvo::TableEditor*> (c) != nullptr; },
        [] (juce::Component* c) { return dynamic_cast<orvo::SliderPack*> (c) != nullptr; },
        [] (juce::Component* c) { return dynamic_cast<orvo::FilterGraph*> (c) != nullptr; },
    };

    for (const bool poly : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.path) + (poly ? " poly" : " mono"));
            NodeEditorRig rig (c.path, poly);
            ASSERT_NE (rig.node, nullptr);
            ASSERT_NE (rig.component, nullptr) << "no editor";

            EXPECT_EQ (rig.component->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
            EXPECT_EQ (rig.node->getExtraComponentBounds(), rig.component->getBounds()) << "the size the graph gives the editor";

            if (c.kind == other)
                continue;

            ASSERT_NE (rig.editor, nullptr);
            EXPECT_EQ (rig.editor->getDragger() != nullptr, c.handle);
            EXPECT_TRUE (isEditorOfKind[c.kind] (rig.editor->getEditor())) << "the data editor of the slot's object";
        }
    }
}

// The library's own nodes: whichever has a data slot or a modulation output has an editor,
// at least the drag handle of that output.
TEST (ExtraComponentFactory, NoLibraryNodeWithADataSlotOrAModulationOutputIsLeftWithoutAnEditor)
{
    // the graph makes the global cable's editor itself; the locked pass-throughs hand their
    // handle to the locked container; the timer's type makes no editor at all
    const juce::StringArray elsewhere { "routing.global_cable", "control.locked_mod", "control.locked_mod_unscaled", "control.timer" };

    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    int i = 0;

    for (const auto& path : network->getAllModuleIds())
    {
        // the prebuilt networks show their parameters only
        if (path.startsWith ("project."))
            continue;

        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (false, nettest::makeNode (path, "n" + juce::String (i++)), true));

        if (node == nullptr || elsewhere.contains (path))
            continue;

        if (node->getEditedDataSlot() == nullptr && dynamic_cast<ModulationSourceNode*> (node) == nullptr)
            continue;

        std::unique_ptr<juce::Component> editor (node->makeExtraComponent());
        EXPECT_NE (editor, nullptr) << path;
    }
}

// The plot under a modulation source draws what the node wrote into its display buffer.
TEST (ExtraComponentFactory, AModulationPlotDrawsTheValuesTheNodeSent)
{
    for (auto path : { "core.ramp", "dynamics.envelope_follower", "core.peak" })
    {
        SCOPED_TRACE (path);
        NodeEditorRig quiet (path);
        NodeEditorRig played (path);
        ASSERT_NE (played.editor, nullptr);
        auto* plotter = dynamic_cast<orvo::ModPlotter*> (played.editor->getEditor());
        ASSERT_NE (plotter, nullptr);

        // the plot sits above the handle's row and its gap, the handle along the bottom
        EXPECT_EQ (plotter->getBounds(), juce::Rectangle<int> (0, 3, 256, 77));
        EXPECT_EQ (played.editor->getDragger()->getBottom(), 116);
        EXPECT_GE (played.editor->getDragger()->getY(), plotter->getBottom() + 10);

        // blocks of a ramp, or of a constant level that the follower and the peak report; the
        // quiet node never ran
        played.process (130, 0.8f);

        for (auto* rig : { &quiet, &played })
        {
            auto* rb = orvo::SimpleRingBuffer::fromComplexData (rig->slot()->getCurrentlyUsedData());
            ASSERT_NE (rb, nullptr);
            rb->onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType::ContentChange, {});
            dynamic_cast<orvo::ModPlotter*> (rig->editor->getEditor())->refresh();
        }

        EXPECT_FALSE (plotter->getPath().getBounds().isEmpty());

        // the curve fills the plot's upper half, where the quiet node's plot stays empty
        const auto upperHalf = played.component->getLocalArea (plotter, plotter->getLocalBounds().removeFromTop (38).reduced (4, 0));
        auto playedImage = played.paint();
        auto quietImage = quiet.paint();
        const auto background = quietImage.getPixelAt (upperHalf.getX() + 2, upperHalf.getY() + 2);

        EXPECT_GT (countInk (playedImage, upperHalf, background), upperHalf.getWidth() * 4);
        EXPECT_LT (countInk (quietImage, upperHalf, background), upperHalf.getWidth() / 4);
    }
}

// The oscillator's display shows the node's waveform, and follows its "Mode".
TEST (ExtraComponentFactory, TheOscillatorsDisplayDrawsTheNodesWaveform)
{
    NodeEditorRig rig ("core.oscillator");
    ASSERT_NE (rig.editor, nullptr);
    auto* display = dynamic_cast<orvo::OscillatorDisplayProvider::osc_display*> (rig.editor->getEditor());
    ASSERT_NE (display, nullptr);

    auto shapeFor = [&] (double mode)
    {
        rig.node->getParameterFromName ("Mode")->setValueSync (mode);
        auto* rb = orvo::SimpleRingBuffer::fromComplexData (rig.slot()->getCurrentlyUsedData());
        rb->onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType::ContentChange, {});
        display->refresh();
        return display->getWaveformPath().getBounds();
    };

    // the sine spans the drawing area's height; the square too, but with vertical edges, so
    // the waveforms differ where the sine crosses zero
    const auto sine = shapeFor (0.0);
    EXPECT_FALSE (sine.isEmpty());
    EXPECT_TRUE (display->getDrawingArea().expanded (1.0f).contains (sine));
    EXPECT_GT (sine.getHeight(), display->getDrawingArea().getHeight() * 0.8f);

    const auto sinePath = display->getWaveformPath().toString();
    shapeFor (3.0);
    EXPECT_NE (display->getWaveformPath().toString(), sinePath) << "the square replaced the sine";

    // and paints it inside the editor
    auto img = rig.paint();
    const auto area = rig.component->getLocalArea (display, display->getDrawingArea().toNearestInt());
    EXPECT_GT (countInk (img, area, img.getPixelAt (0, 0)), area.getWidth());
}

// A file loaded into the file player's display is what the node plays, as one undoable step.
TEST (ExtraComponentFactory, AFileLoadedInTheFilePlayersEditorIsPlayedAndUndoable)
{
    NodeEditorRig rig ("core.file_player");
    ASSERT_NE (rig.editor, nullptr);
    auto* buffer = dynamic_cast<orvo::MultiChannelAudioBuffer*> (rig.slot()->getCurrentlyUsedData());
    ASSERT_NE (buffer, nullptr);
    buffer->setProvider (new FileProvider());

    auto* display = findWrappedEditor<orvo::MultiChannelAudioBufferDisplay> (rig.editor->getEditor());

    if (display == nullptr)
        for (auto* child : rig.editor->getEditor()->getChildren())
            if (auto* d = findWrappedEditor<orvo::MultiChannelAudioBufferDisplay> (child))
                display = d;

    ASSERT_NE (display, nullptr);

    rig.process (1);
    EXPECT_EQ (rig.lastBlock.getMagnitude (0, 0, 512), 0.0f) << "nothing loaded: silence passes";

    const auto wav = writeHalfLevelWav();
    rig.network->getUndoManager()->beginNewTransaction();
    display->loadFile (wav->getFile().getFullPathName());

    EXPECT_EQ (display->getCurrentReference(), wav->getFile().getFullPathName());
    rig.process (1);
    EXPECT_NEAR (rig.lastBlock.getSample (0, 100), 0.5f, 1.0e-3f) << "the node plays the loaded file";
    EXPECT_NEAR (rig.lastBlock.getSample (1, 100), 0.5f, 1.0e-3f);

    rig.network->getUndoManager()->undo();
    EXPECT_TRUE (display->getCurrentReference().isEmpty());
    rig.process (1);
    EXPECT_EQ (rig.lastBlock.getMagnitude (0, 0, 512), 0.0f) << "undone: nothing plays";
}

// The local cables' editor belongs to the network editor, which installs it: until then the
// cables show the drag handle of their output, afterwards the installed editor, which gets the
// cable's mothernode part.
TEST (ExtraComponentFactory, TheLocalCablesShowTheInstalledEditorElseTheirDragHandle)
{
    struct Installed  : public juce::Component
    {
        static juce::Component* create (void* object, orvo::PooledUIUpdater*)
        {
            auto* c = new Installed();
            c->object = object;
            return c;
        }

        void* object = nullptr;
    };

    for (auto path : { "routing.local_cable", "routing.local_cable_unscaled" })
    {
        SCOPED_TRACE (path);
        ExtraComponentFactory::setLocalCableEditorCreator (nullptr);
        NodeEditorRig bare (path);
        ASSERT_NE (bare.component, nullptr);
        EXPECT_EQ (bare.component->getName(), "ModulationHandle") << "the library's stand-in for the graph's handle";

        ExtraComponentFactory::setLocalCableEditorCreator (Installed::create);
        NodeEditorRig installed (path);
        ExtraComponentFactory::setLocalCableEditorCreator (nullptr);

        auto* editor = dynamic_cast<Installed*> (installed.component.get());
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (installed.node->getEditedObjectPtr(), nullptr);
        EXPECT_EQ (editor->object, installed.node->getEditedObjectPtr());
        EXPECT_NE (dynamic_cast<routing::local_cable_base*> (static_cast<mothernode*> (editor->object)), nullptr);
    }
}
