/*
 * Plays the embedded default instrument from end to end: checks its reverb, turns the knobs of its
 * interface, loads presets by call and by click, measures the editor's layout and painted pixels,
 * and renders notes. The fixture installs the sample bank and builds a new instrument for each
 * test. Its helpers look modules and script components up by ID on each call, so they follow a
 * test that replaces the instrument. Where a value may arrive later than the action that caused
 * it, the tests poll the message loop until it does.
 */
#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/app/frontend/support/UiTestHelpers.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/OvSlider.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace default_instrument_tests
{
// Used by renderNoteLevel; the block-size test has its own rate of 48 kHz.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** The knobs of the default interface and the attributes they move. */
struct Knob
{
    // Serves as the script component's ID and as the name that picks its wrapper in the interface.
    const char* id;
    const char* processorId;
    int attribute;
};

// The targets and preset values in the tests are indexed in this order, so a fifth knob needs a
// fifth value in each of those arrays, or the loops read past their ends.
const Knob knobs[] {
    { "Attack", "GainEnvelope", AhdsrEnvelope::Attack },
    { "Release", "GainEnvelope", AhdsrEnvelope::Release },
    { "Cutoff", "Filter", PolyFilterEffect::Frequency },
    { "Mix", "Reverb", 0 },     // the plate reverb network's first parameter, "KnbDryWet"
};

/** The instrument built from the embedded project, with its sample bank installed. */
struct DefaultInstrument  : public ::testing::Test
{
    void SetUp() override
    {
        // Comes first so that the samples are in place when the instrument is created. A failed
        // ASSERT in SetUp also keeps the test body from running, so the tests can use the
        // instrument and its content without a null check.
        ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));
        instrument = createFrontendProcessor();
        ASSERT_NE (instrument, nullptr);
        ASSERT_NE (getContent(), nullptr);
    }

    // Returns the first processor under the main synth chain with this ID, or null when none has
    // it.
    Processor* findModule (const juce::String& id)
    {
        ProcessorIterator<Processor> it (instrument->getMainSynthChain());

        while (auto* p = it.next())
            if (p->getId() == id)
                return p;

        return nullptr;
    }

    // A missing module gives -1, which lies outside the tolerance of each expected value, even of
    // 0, so it shows as a failed comparison.
    float getAttribute (const Knob& k)
    {
        auto* p = findModule (k.processorId);
        return p != nullptr ? p->getAttribute (k.attribute) : -1.0f;
    }

    ScriptingApi::Content* getContent()
    {
        auto* ui = JavascriptMidiProcessor::findFirstInterfaceProcessor (instrument.get());
        return ui != nullptr ? ui->getScriptingContent() : nullptr;
    }

    // Reads the script component and not the slider, and relies on SetUp's check that the content
    // exists; a missing component gives -1.
    double getKnobValue (const Knob& k)
    {
        auto* c = getContent()->getComponentById (k.id);
        return c != nullptr ? (double) c->getValue() : -1.0;
    }

    // Null unless there is exactly one interface panel, so a second one fails the caller's check.
    static ScriptContentComponent* getInterface (FrontendProcessorEditor& editor)
    {
        const FloatingTile::Iterator<InterfaceContentPanel> panels (&editor.getRootTile());
        return panels.getNumPanels() == 1 ? panels.getPanel (0)->getContentComponent() : nullptr;
    }

    /** How often the sampler's voices found their next stretch not yet read from disk. */
    int countLateReads()
    {
        // With no sampler the cast gives null, the loop condition ends at once and the count is 0.
        auto* sampler = dynamic_cast<ModulatorSampler*> (findModule ("Sampler"));
        int numLate = 0;

        for (int i = 0; sampler != nullptr && i < sampler->getNumVoices(); ++i)
            if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (sampler->getVoice (i)))
                numLate += v->getStreamingVoice().getLoader().getNumLateReads();

        return numLate;
    }

    /** The RMS of a note's first 8192 samples after its start. */
    float renderNoteLevel (int key, juce::uint8 velocity)
    {
        // The note starts at sample 1024, the beginning of the third block, and is released at
        // 12288. The level is taken from 1024 to 9216, so the release stays out of it.
        instrument->prepareToPlay (sampleRate, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, velocity), 2 * blockSize);
        midi.addEvent (juce::MidiMessage::noteOff (1, key), 12288);
        const auto output = testing::renderInBlocks (*instrument, midi, 16384, blockSize);
        // Renders 132300 samples more and drops them, which gives the release and the reverb time
        // to fade before another call measures.
        testing::renderInBlocks (*instrument, {}, 3 * (int) sampleRate, blockSize);
        return output.getRMSLevel (0, 2 * blockSize, 8192);
    }

    // Declared before the instrument because members are destroyed in reverse order: the
    // instrument goes first, while the settings folder still stands.
    testing::ScopedSettingsFolder settingsFolder;
    // The block-size test replaces it for each render, so pointers into a former instrument must
    // not be kept.
    std::unique_ptr<FrontendProcessor> instrument;
};

TEST_F (DefaultInstrument, ItsReverbIsThePlateReverbNetworkInAMasterEffectHost)
{
    auto* fx = dynamic_cast<HardcodedMasterFX*> (findModule ("Reverb"));
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getCurrentEffectId(), "ReverbPlate");
    // Has to hold before parameter 0 is asked for below.
    ASSERT_EQ (fx->getNumNetworkParameters(), 7);
    EXPECT_EQ (fx->getParameterId (0), juce::Identifier ("KnbDryWet"));
    EXPECT_FLOAT_EQ (fx->getAttribute (0), 20.0f);
}

TEST_F (DefaultInstrument, TurningEachKnobOfTheInterfaceMovesItsAttribute)
{
    FrontendProcessorEditor editor (*instrument);
    // Lets work posted while the editor was built run before the interface is searched for.
    testing::runMessageLoopFor (50);

    auto* ui = getInterface (editor);
    ASSERT_NE (ui, nullptr);

    const double targets[] { 400.0, 1800.0, 950.0, 75.0 };

    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        // Reset for each knob, so one without a slider can't pass with the slider of the knob
        // before it.
        OvSlider* slider = nullptr;

        for (int w = 0; w < ui->getNumWrappers(); ++w)
            if (ui->getWrapper (w)->getScriptComponent()->getName() == juce::Identifier (knobs[i].id))
                slider = dynamic_cast<OvSlider*> (ui->getWrapper (w)->getComponent());

        ASSERT_NE (slider, nullptr) << knobs[i].id;

        // The synchronous notification runs the slider's listeners inside this call; the attribute
        // may still follow later, hence the wait.
        slider->setValue (targets[i], juce::sendNotificationSync);
        // The tolerance is a thousandth of the target, 0.4 for 400 and 0.075 for 75. A target of 0
        // would leave none and could not pass.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (getAttribute (knobs[i]) - (float) targets[i]) < 1.0e-3f * (float) targets[i]; }))
            << knobs[i].id << ": " << getAttribute (knobs[i]);
    }
}

TEST_F (DefaultInstrument, LoadingAFactoryPresetRestoresTheKnobsAndTheirAttributes)
{
    // Each preset differs from the one before it in all four values, so a knob left where it was
    // fails.
    const struct { const char* preset; double values[4]; } cases[] {
        { "Soft Pad", { 250.0, 2500.0, 1200.0, 60.0 } },
        { "Bright", { 0.0, 150.0, 18000.0, 5.0 } },
        { "Init", { 5.0, 600.0, 8000.0, 20.0 } },
    };

    for (const auto& c : cases)
    {
        const auto file = FrontendHandler::getPresetFolder().getChildFile (juce::String (c.preset) + ".preset");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        instrument->getUserPresetHandler().loadUserPreset (file, false);

        for (size_t i = 0; i < std::size (knobs); ++i)
        {
            const auto expected = c.values[i];
            // The floor is for small values: a purely relative tolerance would be 0 for an attack
            // of 0. A cutoff of 18000 gets 1.8, while 5 gets the floor of 0.001.
            const auto tolerance = juce::jmax (1.0e-3, 1.0e-4 * expected);
            // Knob and attribute must be right in the same poll, since a preset has to restore
            // both.
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (getKnobValue (knobs[i]) - expected) < tolerance
                                                                    && std::abs ((double) getAttribute (knobs[i]) - expected) < tolerance; }))
                << c.preset << ", " << knobs[i].id << ": knob " << getKnobValue (knobs[i]) << ", attribute " << getAttribute (knobs[i]);
        }

        EXPECT_EQ (instrument->getUserPresetHandler().getCurrentPresetFile(), file);
    }
}

TEST_F (DefaultInstrument, TheEditorShowsThePresetBrowserBesideTheInterfaceAboveTheKeyboard)
{
    FrontendProcessorEditor editor (*instrument);
    testing::runMessageLoopFor (50);

    const FloatingTile::Iterator<InterfaceContentPanel> interfaces (&editor.getRootTile());
    const FloatingTile::Iterator<PresetBrowserPanel> browsers (&editor.getRootTile());
    ASSERT_EQ (interfaces.getNumPanels(), 1);
    ASSERT_EQ (browsers.getNumPanels(), 1);
    ASSERT_TRUE (editor.showsKeyboardInRootTile());

    auto* ui = interfaces.getPanel (0);
    auto* browserPanel = browsers.getPanel (0);
    auto& browser = browserPanel->getBrowser();
    // All areas are mapped into the editor's coordinates, as the components lie at different
    // depths of its tree.
    const auto uiBounds = editor.getLocalArea (ui, ui->getLocalBounds());
    const auto browserBounds = editor.getLocalArea (&browser, browser.getLocalBounds());
    auto* keyboardTile = editor.getRootTile().getChildTile (1);
    ASSERT_NE (keyboardTile, nullptr);
    const auto keyboardBounds = editor.getLocalArea (keyboardTile, keyboardTile->getLocalBounds());

    // The interface keeps its script's width, the browser fills the rest of the row, the
    // keyboard lies below both.
    EXPECT_EQ (uiBounds.getX(), 0);
    EXPECT_EQ (uiBounds.getWidth(), getContent()->getContentWidth());
    EXPECT_GE (uiBounds.getHeight(), getContent()->getContentHeight());
    EXPECT_GE (browserBounds.getX(), uiBounds.getRight());
    EXPECT_EQ (browserBounds.getRight(), editor.getWidth());
    EXPECT_GT (browserBounds.getWidth(), 200);
    EXPECT_EQ (browserBounds.getY(), uiBounds.getY());
    EXPECT_LE (browserBounds.getBottom(), keyboardBounds.getY());
    EXPECT_EQ (keyboardBounds.getHeight(), FrontendProcessorEditor::keyboardHeight);

    // The browser lists the factory presets of the user-preset folder.
    juce::StringArray names;

    for (const auto& f : browser.getShownPresets())
        names.add (f.getFileNameWithoutExtension());

    // Checks names, count and order at once; the row numbers below count on it, with Bright in row
    // 0 and Soft Pad in row 2.
    EXPECT_EQ (names.joinIntoString ("|"), "Bright|Init|Soft Pad");
    EXPECT_EQ (browser.getRootFolder(), FrontendHandler::getPresetFolder());

    // Painted without a window, each listed row shows its name's width of text from the
    // name's start (a star that is not a favourite is drawn faintly); the row after the last
    // is empty.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    auto& list = browser.getList();
    // Gives the expected text widths, so it has to match the font the rows are painted in.
    const auto font = browser.getOptions().font.withHeight (16.0f);

    // Returns the horizontal span of the row's bright pixels in the snapshot, counted from the
    // row's left edge; empty when there are none.
    const auto textExtent = [&] (int row)
    {
        // With true the position is relative to the list box itself, as getLocalArea needs. It is
        // worked out from the row number, so the row after the last has one too.
        const auto rowArea = editor.getLocalArea (&list, list.getRowPosition (row, true));
        juce::Range<int> extent;

        // Skips two pixels at the top and bottom, so that anything drawn along the row's edges
        // isn't taken for text.
        for (int y = rowArea.getY() + 2; y < rowArea.getBottom() - 2; ++y)
        {
            for (int x = rowArea.getX(); x < rowArea.getRight(); ++x)
            {
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    const auto inRow = x - rowArea.getX();
                    // The first pixel can't be joined to the empty range, which is 0 to 0: a pixel
                    // at 40 would give 0 to 41. The end is exclusive, so pixels 36 to 99 have
                    // length 64.
                    extent = extent.isEmpty() ? juce::Range<int> (inRow, inRow + 1) : extent.getUnionWith (juce::Range<int> (inRow, inRow + 1));
                }
            }
        }

        return extent;
    };

    for (int row = 0; row < names.size(); ++row)
    {
        const auto extent = textExtent (row);
        // The preset column's text starts after the room of the favourite star.
        EXPECT_NEAR (extent.getStart(), 36, 3) << names[row];
        EXPECT_NEAR (extent.getLength(), font.getStringWidthFloat (names[row]), 4.0) << names[row];
    }

    EXPECT_TRUE (textExtent (names.size()).isEmpty());
}

TEST_F (DefaultInstrument, ClickingAPresetInTheBrowserRestoresItsKnobsAndAttributes)
{
    FrontendProcessorEditor editor (*instrument);
    testing::runMessageLoopFor (50);

    const FloatingTile::Iterator<PresetBrowserPanel> browsers (&editor.getRootTile());
    ASSERT_EQ (browsers.getNumPanels(), 1);
    auto& browser = browsers.getPanel (0)->getBrowser();

    const struct { const char* preset; double values[4]; } cases[] {
        { "Soft Pad", { 250.0, 2500.0, 1200.0, 60.0 } },
        { "Bright", { 0.0, 150.0, 18000.0, 5.0 } },
        { "Init", { 5.0, 600.0, 8000.0, 20.0 } },
    };

    for (const auto& c : cases)
    {
        const auto file = FrontendHandler::getPresetFolder().getChildFile (juce::String (c.preset) + ".preset");
        // The cases come in another order than the list, so the row is looked up by file; a preset
        // not shown gives -1.
        const auto row = browser.getShownPresets().indexOf (file);
        ASSERT_GE (row, 0) << c.preset;

        // The row as the mouse finds it: the list's component under the row's centre.
        auto& list = browser.getList();
        auto* rowComponent = list.getComponentAt (list.getRowPosition (row, true).getCentre());
        ASSERT_NE (rowComponent, nullptr) << c.preset;
        // getComponentAt returns the list itself where no child lies under the point, so this
        // shows that a row was hit.
        ASSERT_NE (rowComponent, &list) << c.preset;

        const juce::Point<float> centre ((float) rowComponent->getWidth() * 0.5f, (float) rowComponent->getHeight() * 0.5f);
        // Calling the handlers directly needs neither a window nor a real mouse; the position is
        // relative to the row component.
        rowComponent->mouseDown (testing::createMouseEvent (*rowComponent, centre, true));
        rowComponent->mouseUp (testing::createMouseEvent (*rowComponent, centre, false));

        for (size_t i = 0; i < std::size (knobs); ++i)
        {
            const auto expected = c.values[i];
            const auto tolerance = juce::jmax (1.0e-3, 1.0e-4 * expected);
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (getKnobValue (knobs[i]) - expected) < tolerance
                                                                    && std::abs ((double) getAttribute (knobs[i]) - expected) < tolerance; }))
                << c.preset << ", " << knobs[i].id << ": knob " << getKnobValue (knobs[i]) << ", attribute " << getAttribute (knobs[i]);
        }

        EXPECT_EQ (instrument->getUserPresetHandler().getCurrentPresetFile(), file);
        // Polled as well, since the selection may follow later than the values.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return browser.getList().getSelectedRow() == row; })) << c.preset;
    }
}

TEST_F (DefaultInstrument, TheVelocityCurveLiftsAModerateNoteIntoTheLoudLayer)
{
    auto* curve = findModule ("VelocityCurve");
    ASSERT_NE (curve, nullptr);

    // Velocity 70 lies in the soft layer (up to 79); the curve makes it 83.
    const auto lifted = renderNoteLevel (60, 70);
    // Only the bypass differs between the two renders, so their ratio shows what the curve does.
    // It is set synchronously to be in force before the second one.
    curve->setBypassed (true, dispatch::DispatchType::sync);
    const auto straight = renderNoteLevel (60, 70);

    // Keeps a silent render from becoming a division by zero.
    ASSERT_GT (straight, 0.0f);
    // 9 dB is a factor of about 2.8, so 2 leaves some room. A level that merely rose in proportion
    // to velocity, 83 / 70 or about 1.19, would fail.
    EXPECT_GT (lifted / straight, 2.0f) << "the soft layer lies 9 dB below the loud one";
}

TEST_F (DefaultInstrument, RendersTheSameSamplesAtEveryBlockSize)
{
    // Three held, overlapping notes that start inside blocks, through their releases: the
    // filter envelope gives every voice its own filter, whose ringing outlives the voice's
    // gain, and the second note's sample ends while its key is still held, ending its voice
    // while the others play. At 48 kHz every note starts on the engine's 8-sample grid, so
    // every block size places them at the same samples.
    static constexpr double rate = 48000.0;

    const auto render = [this] (int hostBlockSize)
    {
        // A new instrument for each render, so that voices, filters and reverb start from the same
        // state and no tail of the former render gets in.
        instrument = createFrontendProcessor();

        // Offline, as a host's bounce: these renders run many times faster than real time, and
        // in real time a voice whose next stretch the loading thread hasn't read yet plays
        // silence there (when depends on the machine's load).
        instrument->setNonRealtime (true);
        instrument->prepareToPlay (rate, hostBlockSize);

        // Rounds to the nearest sample: 0.35 s becomes 16800, a multiple of 8. At 44.1 kHz it
        // would be 15435, which is not.
        const auto at = [] (double seconds) { return juce::roundToInt (seconds * rate); };
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), at (0.1));
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), at (0.3));
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), at (0.35));
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), at (1.1));
        midi.addEvent (juce::MidiMessage::noteOff (1, 64), at (1.8));
        midi.addEvent (juce::MidiMessage::noteOff (1, 67), at (2.35));
        auto output = testing::renderInBlocks (*instrument, midi, at (3.0), hostBlockSize);
        // A late read would make a difference that has nothing to do with the block size. This is
        // an EXPECT because an ASSERT can't be used in a lambda that returns a value.
        EXPECT_EQ (countLateReads(), 0) << "block size " << hostBlockSize;
        return output;
    };

    const auto reference = render (512);
    // Samples 91200 to 101200 lie after the release of key 64 at 86400 and before that of key 67
    // at 112800. They must be audible, as renders that are all silent would be equal too.
    ASSERT_GT (reference.getMagnitude (0, juce::roundToInt (1.9 * rate), 10000), 0.01f);

    // 13 and 1300 are not multiples of 8, so their blocks end inside the engine's grid; 1 makes
    // each sample a block, and 4096 exceeds the reference's 512.
    for (int hostBlockSize : { 1, 13, 64, 1300, 4096 })
    {
        const auto other = render (hostBlockSize);

        // Compares exactly, without a tolerance, and stops at the first sample that differs.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (other.getSample (c, i), reference.getSample (c, i)) << "block size " << hostBlockSize << ", channel " << c << ", sample " << i;
    }
}

} // namespace default_instrument_tests
} // namespace orvo
