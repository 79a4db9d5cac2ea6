/*
 * Checks how a crossfade layer of the sampler's group manager takes its position from a modulator
 * inside a global modulator container of the same instrument. One test renders a note so that the
 * container stores a value, then calls the layer's gain code directly with transposed events. The
 * others change properties of the layer's ValueTree and read back which container, modulator, kind
 * and slot the layer holds. Processors are handed to the instrument's chains as raw pointers, so
 * the tests keep plain pointers to them while the instrument is alive.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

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

    // Different notes give different values, so a read at the wrong key shows up: note 60 gives
    // about 0.472, while 72 would give about 0.567.
    float computeStartValue (const OrvoEvent& e) override   { return (float) e.getNoteNumber() / 127.0f; }
};

TEST (ComplexGroupManagerGlobalSource, AVoiceStartSourceIsReadAtTheKeyTheContainerStoredItFor)
{
    // The container keeps a voice-start value per note number of the notes it played; a voice
    // whose note a transposer moved must still read the value of its note.
    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();

    // release() gives up the unique_ptr's ownership, so the object belongs to nobody until the
    // handler takes it in the next statement.
    auto* container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
    chain->getHandler()->add (container, nullptr);
    // As the first modulator in the gain chain it has index 0, which is the slotIndex the layer
    // below asks for.
    container->getGainChain()->getHandler()->add (new NoteSource (&instrument, "Note"), nullptr);

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
    chain->getHandler()->add (sampler, nullptr);
    sampler->enableGroupManager (true);
    auto& gm = *sampler->getGroupManager();
    gm.getLayerData().appendChild (testing::makeLayer ("XFade", "a,b", { { "sourceType", "GlobalMod" }, { "slotIndex", 0 }, { "fadeTime", 0 } }), nullptr);
    auto* layer = gm.getLayer (0);
    ASSERT_NE (layer, nullptr);

    // The note has to be rendered before any gain is read, because playing it is what makes the
    // container store a value for key 60.
    instrument.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    instrument.renderInBlocks (midi, 4 * 512, 512);
    // Checks the stored value by itself first, so that a failure further down points at the
    // layer's lookup and not at the container.
    ASSERT_FLOAT_EQ (container->getConstantVoiceValue (container->getGainChain()->getHandler()->getProcessor (0), 60), 60.0f / 127.0f);

    const auto gainFor = [layer] (int transpose)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setTransposeAmount (transpose);
        std::array<float, 8> gains {};
        gains.fill (1.0f);
        // The buffer starts at 1, so what comes back is the layer's own gain for group a, with no
        // audio involved.
        layer->applyGain (e, 0, gains.data(), 0, (int) gains.size(), 1, true);
        return gains[7];
    };

    const auto untransposed = gainFor (0);
    // A layer that left the buffer alone would return 1 for every transposition, and the
    // comparisons below would then pass without proving anything.
    EXPECT_LT (untransposed, 1.0f) << "the first group's curve at the note's value";

    // These move note 60 to 72, 53 and 63, keys for which no note was played.
    for (const auto transpose : { 12, -7, 3 })
        EXPECT_FLOAT_EQ (gainFor (transpose), untransposed) << "transpose " << transpose;
}

/** An instrument whose global modulator container holds, in its gain chain, a time-variant,
    an envelope and a voice-start modulator, and a sampler with one crossfade layer.
*/
struct CrossfadeSourceRig
{
    // The container and its modulators are added before the layer, so that a GlobalMod layer can
    // bind its source as soon as its tree is appended.
    explicit CrossfadeSourceRig (juce::NamedValueSet layerProperties)
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();

        container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
        chain->getHandler()->add (container, nullptr);

        auto* gainChain = container->getGainChain();

        // The order sets the slots: LFO is 0, SimpleEnvelope 1 and Velocity 2. The slot numbers
        // and kinds expected in the tests depend on it.
        for (const auto* type : { "LFO", "SimpleEnvelope", "Velocity" })
        {
            auto m = gainChain->getFactoryType()->createFromType (type, type);
            // The pointer is noted before release() empties the unique_ptr.
            modulators.push_back (m.get());
            gainChain->getHandler()->add (m.release(), nullptr);
        }

        auto* sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        chain->getHandler()->add (sampler, nullptr);
        sampler->enableGroupManager (true);
        layerData = testing::makeLayer ("XFade", "a,b", layerProperties);
        groupManager = sampler->getGroupManager();
        groupManager->getLayerData().appendChild (layerData, nullptr);
        // Null if the manager made no layer or one of another type, so tests assert it before use.
        layer = dynamic_cast<ComplexGroupManager::XFadeLayer*> (groupManager->getLayer (0));
    }

    // layerData shares its data with the child held by the group manager, so an edit here reaches
    // the live layer. A ValueTree tells its listeners only about a value that differs from the
    // present one.
    void set (const char* property, const juce::var& value)     { layerData.setProperty (property, value, nullptr); }

    testing::TestInstrumentProcessor instrument;
    GlobalModulatorContainer* container = nullptr;
    std::vector<Processor*> modulators;
    ComplexGroupManager* groupManager = nullptr;
    juce::ValueTree layerData;
    ComplexGroupManager::XFadeLayer* layer = nullptr;
};

// The group manager gives every crossfade layer it makes a slot; a layer made from a tree
// without one binds nothing, whatever its source.
TEST (ComplexGroupManagerGlobalSource, ALayerWhoseSlotWasNeverSetBindsNothing)
{
    CrossfadeSourceRig rig ({ { "sourceType", "Midi CC" } });
    ASSERT_NE (rig.groupManager, nullptr);

    juce::ValueTree data ("Layer");
    data.setProperty ("sourceType", "GlobalMod", nullptr);
    // Built directly from a detached tree, so the group manager has no chance to give it a slot.
    ComplexGroupManager::XFadeLayer layer (*rig.groupManager, data, { "a", "b" }, 0);

    // Setting GlobalMod again would be no change and notify nobody, hence the detour through
    // another source.
    data.setProperty ("sourceType", "Event Data", nullptr);
    data.setProperty ("sourceType", "GlobalMod", nullptr);
    layer.updateSource();

    EXPECT_EQ (layer.slotIndex.load(), -1);
    EXPECT_EQ (layer.globalContainer.get(), nullptr);
    EXPECT_EQ (layer.sourceModulator.get(), nullptr);
    EXPECT_EQ (layer.routingManager.get(), nullptr);
    // The kind is 1 with nothing bound, the same number a bound LFO gives, so the kind alone does
    // not tell whether there is a modulator.
    EXPECT_EQ (layer.modulatorKind, 1);
}

TEST (ComplexGroupManagerGlobalSource, TheSlotIndexIsKeptBetweenZeroAndSixteen)
{
    CrossfadeSourceRig rig ({ { "sourceType", "Midi CC" } });
    ASSERT_NE (rig.layer, nullptr);

    struct Case { int value, stored; };
    // Both ends are valid slots: -5 is raised to 0, 40 is lowered to 16, and 16 itself stays.
    const Case cases[] = { { -5, 0 }, { 40, 16 }, { 16, 16 }, { 3, 3 } };

    for (const auto& c : cases)
    {
        rig.set ("slotIndex", c.value);
        EXPECT_EQ (rig.layer->slotIndex.load(), c.stored) << "slotIndex " << c.value;
    }
}

TEST (ComplexGroupManagerGlobalSource, TheGlobalModulatorAtTheSlotIsBoundWithItsKind)
{
    CrossfadeSourceRig rig ({ { "sourceType", "GlobalMod" } });
    ASSERT_NE (rig.layer, nullptr);
    ASSERT_EQ (rig.modulators.size(), 3u);

    // A slot without a modulator binds none and keeps the kind of the one before.
    struct Case { int slot; Processor* bound; int kind; };
    // The order matters: slot 5 is empty and follows slot 2, so it keeps kind 0; after slot 1 it
    // would keep 3. The last case shows that binding works again after an empty slot.
    const Case cases[] = {
        { 1, rig.modulators[1], 3 },
        { 0, rig.modulators[0], 1 },
        { 2, rig.modulators[2], 0 },
        { 5, nullptr, 0 },
        { 1, rig.modulators[1], 3 },
    };

    for (const auto& c : cases)
    {
        rig.set ("slotIndex", c.slot);
        EXPECT_EQ (rig.layer->globalContainer.get(), rig.container) << "slot " << c.slot;
        EXPECT_EQ (rig.layer->sourceModulator.get(), c.bound) << "slot " << c.slot;
        EXPECT_EQ (rig.layer->modulatorKind, c.kind) << "slot " << c.slot;
    }
}

TEST (ComplexGroupManagerGlobalSource, OtherSourcesAndAMissingContainerKeepTheBoundModulator)
{
    CrossfadeSourceRig rig ({ { "sourceType", "GlobalMod" }, { "slotIndex", 1 } });
    ASSERT_NE (rig.layer, nullptr);
    ASSERT_EQ (rig.layer->sourceModulator.get(), rig.modulators[1]);

    rig.set ("sourceType", "Midi CC");
    // Slot 0 holds the LFO, so a layer that bound again here would show modulators[0].
    rig.set ("slotIndex", 0);
    EXPECT_EQ (rig.layer->sourceModulator.get(), rig.modulators[1]) << "a controller source binds nothing";
    EXPECT_EQ (rig.layer->globalContainer.get(), rig.container);
    EXPECT_EQ (rig.layer->routingManager.get(), nullptr);

    // Taken out of the instrument, not deleted: the layer finds no container any more.
    std::unique_ptr<Processor> removed (rig.container);
    // The unique_ptr already owns the container, so false keeps the handler from deleting it too.
    // It is destroyed before the rig, and the modulator compared below stays alive until then.
    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container, false);

    rig.set ("sourceType", "GlobalMod");
    EXPECT_EQ (rig.layer->globalContainer.get(), nullptr);
    // The failed search clears the container alone: the envelope of slot 1 and its kind 3 remain,
    // although slotIndex is now 0.
    EXPECT_EQ (rig.layer->sourceModulator.get(), rig.modulators[1]);
    EXPECT_EQ (rig.layer->modulatorKind, 3);
}

} // namespace
} // namespace orvo
