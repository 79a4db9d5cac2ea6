#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/effects/SimpleReverbEffect.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/OvSlider.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace default_instrument_tests
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** The knobs of the default interface and the attributes they move. */
struct Knob
{
    const char* id;
    const char* processorId;
    int attribute;
};

const Knob knobs[] {
    { "Attack", "GainEnvelope", AhdsrEnvelope::Attack },
    { "Release", "GainEnvelope", AhdsrEnvelope::Release },
    { "Cutoff", "Filter", PolyFilterEffect::Frequency },
    { "Mix", "Reverb", SimpleReverbEffect::WetLevel },
};

/** The instrument built from the embedded project, with its sample bank installed. */
struct DefaultInstrument  : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));
        instrument = createFrontendProcessor();
        ASSERT_NE (instrument, nullptr);
        ASSERT_NE (getContent(), nullptr);
    }

    Processor* findModule (const juce::String& id)
    {
        ProcessorIterator<Processor> it (instrument->getMainSynthChain());

        while (auto* p = it.next())
            if (p->getId() == id)
                return p;

        return nullptr;
    }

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

    double getKnobValue (const Knob& k)
    {
        auto* c = getContent()->getComponentById (k.id);
        return c != nullptr ? (double) c->getValue() : -1.0;
    }

    static ScriptContentComponent* getInterface (FrontendProcessorEditor& editor)
    {
        auto* tile = dynamic_cast<FloatingTileContainer*> (editor.getRootTile().getContent()) != nullptr ? editor.getRootTile().getChildTile (0) : nullptr;
        auto* panel = tile != nullptr ? dynamic_cast<InterfaceContentPanel*> (tile->getContent()) : nullptr;
        return panel != nullptr ? panel->getContentComponent() : nullptr;
    }

    /** The RMS of a note's first 8192 samples after its start. */
    float renderNoteLevel (int key, juce::uint8 velocity)
    {
        instrument->prepareToPlay (sampleRate, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, velocity), 2 * blockSize);
        midi.addEvent (juce::MidiMessage::noteOff (1, key), 12288);
        const auto output = testing::renderInBlocks (*instrument, midi, 16384, blockSize);
        testing::renderInBlocks (*instrument, {}, 3 * (int) sampleRate, blockSize);
        return output.getRMSLevel (0, 2 * blockSize, 8192);
    }

    testing::ScopedSettingsFolder settingsFolder;
    std::unique_ptr<FrontendProcessor> instrument;
};

TEST_F (DefaultInstrument, TurningEachKnobOfTheInterfaceMovesItsAttribute)
{
    FrontendProcessorEditor editor (*instrument);
    testing::runMessageLoopFor (50);

    auto* ui = getInterface (editor);
    ASSERT_NE (ui, nullptr);

    const double targets[] { 400.0, 1800.0, 950.0, 0.75 };

    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        OvSlider* slider = nullptr;

        for (int w = 0; w < ui->getNumWrappers(); ++w)
            if (ui->getWrapper (w)->getScriptComponent()->getName() == juce::Identifier (knobs[i].id))
                slider = dynamic_cast<OvSlider*> (ui->getWrapper (w)->getComponent());

        ASSERT_NE (slider, nullptr) << knobs[i].id;

        slider->setValue (targets[i], juce::sendNotificationSync);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (getAttribute (knobs[i]) - (float) targets[i]) < 1.0e-3f * (float) targets[i]; }))
            << knobs[i].id << ": " << getAttribute (knobs[i]);
    }
}

TEST_F (DefaultInstrument, LoadingAFactoryPresetRestoresTheKnobsAndTheirAttributes)
{
    const struct { const char* preset; double values[4]; } cases[] {
        { "Soft Pad", { 250.0, 2500.0, 1200.0, 0.6 } },
        { "Bright", { 0.0, 150.0, 18000.0, 0.05 } },
        { "Init", { 5.0, 600.0, 8000.0, 0.2 } },
    };

    for (const auto& c : cases)
    {
        const auto file = FrontendHandler::getPresetFolder().getChildFile (juce::String (c.preset) + ".preset");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        instrument->getUserPresetHandler().loadUserPreset (file, false);

        for (size_t i = 0; i < std::size (knobs); ++i)
        {
            const auto expected = c.values[i];
            const auto tolerance = juce::jmax (1.0e-3, 1.0e-4 * expected);
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (getKnobValue (knobs[i]) - expected) < tolerance
                                                                    && std::abs ((double) getAttribute (knobs[i]) - expected) < tolerance; }))
                << c.preset << ", " << knobs[i].id << ": knob " << getKnobValue (knobs[i]) << ", attribute " << getAttribute (knobs[i]);
        }

        EXPECT_EQ (instrument->getUserPresetHandler().getCurrentPresetFile(), file);
    }
}

TEST_F (DefaultInstrument, TheVelocityCurveLiftsAModerateNoteIntoTheLoudLayer)
{
    auto* curve = findModule ("VelocityCurve");
    ASSERT_NE (curve, nullptr);

    // Velocity 70 lies in the soft layer (up to 79); the curve makes it 83.
    const auto lifted = renderNoteLevel (60, 70);
    curve->setBypassed (true, dispatch::DispatchType::sync);
    const auto straight = renderNoteLevel (60, 70);

    ASSERT_GT (straight, 0.0f);
    EXPECT_GT (lifted / straight, 2.0f) << "the soft layer lies 9 dB below the loud one";
}

} // namespace default_instrument_tests
} // namespace orvo
