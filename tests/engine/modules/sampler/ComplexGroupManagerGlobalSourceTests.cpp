#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <array>

namespace orvo
{
namespace
{

/** A voice-start source whose value tells the note it was computed for. */
class NoteSource  : public VoiceStartModulator
{
public:
    NoteSource (MainController* mc, const juce::String& id)
        : Modulation (Modulation::GainMode), VoiceStartModulator (mc, id, 256, Modulation::GainMode) {}

    juce::Identifier getType() const override           { return "NoteSource"; }
    juce::String getDescription() const override        { return {}; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}

    float computeStartValue (const OrvoEvent& e) override   { return (float) e.getNoteNumber() / 127.0f; }
};

TEST (ComplexGroupManagerGlobalSource, AVoiceStartSourceIsReadAtTheKeyTheContainerStoredItFor)
{
    // The container keeps a voice-start value per note number of the notes it played; a voice
    // whose note a transposer moved must still read the value of its note.
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();

    auto* container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
    chain->getHandler()->add (container, nullptr);
    container->getGainChain()->getHandler()->add (new NoteSource (&instrument, "Note"), nullptr);

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    chain->getHandler()->add (sampler, nullptr);
    sampler->enableGroupManager (true);
    auto& gm = *sampler->getGroupManager();
    gm.getLayerData().appendChild (testing::makeLayer ("XFade", "a,b", { { "sourceType", "GlobalMod" }, { "slotIndex", 0 }, { "fadeTime", 0 } }), nullptr);
    auto* layer = gm.getLayer (0);
    ASSERT_NE (layer, nullptr);

    instrument.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    instrument.renderInBlocks (midi, 4 * 512, 512);
    ASSERT_FLOAT_EQ (container->getConstantVoiceValue (container->getGainChain()->getHandler()->getProcessor (0), 60), 60.0f / 127.0f);

    const auto gainFor = [layer] (int transpose)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setTransposeAmount (transpose);
        std::array<float, 8> gains {};
        gains.fill (1.0f);
        layer->applyGain (e, 0, gains.data(), 0, (int) gains.size(), 1, true);
        return gains[7];
    };

    const auto untransposed = gainFor (0);
    EXPECT_LT (untransposed, 1.0f) << "the first group's curve at the note's value";

    for (const auto transpose : { 12, -7, 3 })
        EXPECT_FLOAT_EQ (gainFor (transpose), untransposed) << "transpose " << transpose;
}

} // namespace
} // namespace orvo
