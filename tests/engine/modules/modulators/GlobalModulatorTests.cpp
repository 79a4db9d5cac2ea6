/*
 * Tests the container that renders modulators once for the whole instrument, and the reader
 * modulators elsewhere in the tree that take their values from it. Most audio tests render a Rig
 * with a reader next to a reference Rig without one and compare the two, so the ratio is the
 * modulation itself. Others read the container's stores, source table, runtime targets and cables
 * directly. The concurrency tests change or delete sources while a second thread renders, or walk
 * the module tree while a second thread changes it. The container must come before the sine in the
 * chain for its values to belong to the current block.
 */
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalEnvelopeModulator.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/GlobalStaticTimeVariantModulator.h"
#include "engine/modules/modulators/GlobalTimeVariantModulator.h"
#include "engine/modules/modulators/GlobalVoiceStartModulator.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace global_modulator_tests
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** A time-variant source whose value changes from one block to the next, so that a reader
    one block late reads the wrong value.
*/
class BlockStepModulator  : public TimeVariantModulator
{
public:
    static constexpr float steps[] = { 0.25f, 1.0f, 0.5f };

    BlockStepModulator (MainController* mc, const juce::String& id)
        : Modulation (Modulation::CopyMode), TimeVariantModulator (mc, id, Modulation::CopyMode) {}

    static float stepOfBlock (int block) noexcept       { return steps[block % 3]; }

    juce::Identifier getType() const override           { return "BlockStep"; }
    juce::String getDescription() const override        { return {}; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override         { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}
    void handleEvent (const OrvoEvent&) override        {}

    // Each call moves on by one step, whatever its length, so the steps match the blocks only if
    // the container calls this once per block. The count also goes on over a second prepareToPlay,
    // because nothing resets it.
    void calculateBlock (int startSample, int numSamples) override
    {
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, stepOfBlock (numBlocks++), numSamples);
    }

    int numBlocks = 0;
};

/** A voice-start source whose value tells the note it was computed for. */
class NoteValueModulator  : public VoiceStartModulator
{
public:
    NoteValueModulator (MainController* mc, const juce::String& id)
        : Modulation (Modulation::CopyMode), VoiceStartModulator (mc, id, 256, Modulation::CopyMode) {}

    juce::Identifier getType() const override           { return "NoteValue"; }
    juce::String getDescription() const override        { return {}; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}

    // Note 64 gives 64 / 127, about 0.504. A note-dependent value lets a test see whether the
    // reader got the value of its own note.
    float computeStartValue (const OrvoEvent& e) override   { return (float) e.getNoteNumber() / 127.0f; }
};

/** An instrument with a global modulator container first in its main chain and a sine
    generator after it, both created by their type ids.
*/
struct Rig
{
    // With withContainer set to false, container stays null and addToContainer() must not be
    // called. The container is added before the sine so that it renders first and its values are
    // ready when the sine reads them.
    explicit Rig (bool withContainer = true)
    {
        registerModuleTypes();
        // Used only by the jassert below, which disappears in release builds.
        [[maybe_unused]] auto* chain = instrument.getMainSynthChain();

        if (withContainer)
            container = addGenerator<GlobalModulatorContainer> ("GlobalModulatorContainer", "Container");

        sine = addGenerator<ModulatorSynth> ("SineSynth", "Sine");
        jassert (chain->getHandler()->getNumProcessors() == (withContainer ? 2 : 1));
    }

    // Hands the new generator to the main chain, which owns it from then on; the returned pointer
    // is valid until the chain removes it. Type must match the type id, or the cast yields null.
    template <typename Type>
    Type* addGenerator (const char* type, const juce::String& id)
    {
        auto* chain = instrument.getMainSynthChain();
        auto* p = dynamic_cast<Type*> (chain->getFactoryType()->createFromType (type, id).release());
        chain->getHandler()->add (p, nullptr);
        return p;
    }

    /** Creates the modulator by its type id in the chain's own factory. */
    template <typename Type = Processor>
    static Type* addModulator (ModulatorChain* chain, const char* type, const juce::String& id)
    {
        auto p = chain->getFactoryType()->createFromType (type, id);
        // Cast before release(), while p still owns the modulator. A modulator of another type
        // gives a null result, which the tests check for where it matters.
        auto* raw = dynamic_cast<Type*> (p.get());
        chain->getHandler()->add (p.release(), nullptr);
        return raw;
    }

    // Takes a modulator made with new, since the test classes here have no type id in any factory.
    // Ownership goes to the container's chain. The order of these calls is the source index used
    // in the tables and connections.
    template <typename Type>
    Type* addToContainer (Type* m)
    {
        container->getGainChain()->getHandler()->add (m, nullptr);
        return m;
    }

    /** Renders from a fresh preparation; time-variant modulators start at their full
        intensity instead of fading it in.
    */
    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples)
    {
        instrument.prepareToPlay (sampleRate, blockSize);

        // Walks the whole tree below the main chain, so it reaches the sources in the container as
        // well as the readers in the sine. Without this the first blocks would be scaled by the
        // fade and miss their expected ratio.
        ProcessorIterator<TimeVariantModulator> it (instrument.getMainSynthChain());

        while (auto* m = it.next())
            m->resetIntensitySmoothing();

        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    testing::TestInstrumentProcessor instrument;
    GlobalModulatorContainer* container = nullptr;
    ModulatorSynth* sine = nullptr;
};

// A note-on of full velocity at sample 0. With an offPosition of 0 or more a note-off follows at
// that sample, counted from the start of the whole render and not of a block; the default leaves
// the note held.
juce::MidiBuffer noteOn (int note, int offPosition = -1)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

    if (offPosition >= 0)
        midi.addEvent (juce::MidiMessage::noteOff (1, note), offPosition);

    return midi;
}

// Gives the gain between two renders that differ only in level. It looks at the left channel
// alone, and b must not be silent in the range, because its level is the divisor.
float rmsRatio (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b, int start, int numSamples)
{
    return a.getRMSLevel (0, start, numSamples) / b.getRMSLevel (0, start, numSamples);
}

juce::String toXml (const juce::ValueTree& v)
{
    return v.toXmlString();
}


//==============================================================================
TEST (GlobalModulators, TheHelpersListTheFirstContainersModulatorsInOrder)
{
    {
        // In a scope of its own, so this instrument is gone before the next one is built.
        Rig none (false);
        EXPECT_TRUE (ProcessorHelpers::getGlobalModulators (none.instrument.getMainSynthChain()).isEmpty());
    }

    Rig rig;
    auto* first = rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    auto* second = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Keys"));

    // A second container further down is not asked.
    auto* other = rig.addGenerator<GlobalModulatorContainer> ("GlobalModulatorContainer", "Other");
    other->getGainChain()->getHandler()->add (new BlockStepModulator (&rig.instrument, "Elsewhere"), nullptr);

    const auto list = ProcessorHelpers::getGlobalModulators (rig.instrument.getMainSynthChain());
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].get(), first);
    EXPECT_EQ (list[1].get(), second);
}

TEST (GlobalModulators, TimeVariantReaderTakesTheValuesOfTheBlockBeingRendered)
{
    Rig rig;
    auto* steps = rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    // The sine gets its usual envelope, so the reader is the one difference from the reference.
    rig.sine->ensureDefaultEnvelope();
    auto* reader = Rig::addModulator<GlobalTimeVariantModulator> (rig.sine->getGainChain(), "GlobalTimeVariantModulator", "Reader");
    ASSERT_NE (reader, nullptr);
    // The id is written as container and source joined by a colon.
    ASSERT_TRUE (reader->connectToGlobalModulator ("Container:Steps"));

    Rig reference;
    reference.sine->ensureDefaultEnvelope();

    const auto output = rig.render (noteOn (60), 8 * blockSize);
    const auto expected = reference.render (noteOn (60), 8 * blockSize);

    // One calculation per block; with more, the steps would no longer line up with the block
    // numbers used below.
    ASSERT_EQ (steps->numBlocks, 8);

    // The first control values of a block may ramp from the previous block's value.
    for (int block = 1; block < 8; ++block)
        EXPECT_NEAR (rmsRatio (output, expected, block * blockSize + 64, blockSize - 64), BlockStepModulator::stepOfBlock (block), 1.0e-3f)
            << "block " << block;
}

// A reader that went on following the source would give 0.25 in block 3 and 1.0 in block 4, so
// blocks 3 to 7 tell freezing from following.
TEST (GlobalModulators, StaticReaderFreezesTheSourceValueAtTheNoteOn)
{
    Rig rig;
    rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    rig.sine->ensureDefaultEnvelope();
    auto* reader = Rig::addModulator<GlobalStaticTimeVariantModulator> (rig.sine->getGainChain(), "GlobalStaticTimeVariantModulator", "Reader");
    ASSERT_TRUE (reader->connectToGlobalModulator ("Container:Steps"));

    Rig reference;
    reference.sine->ensureDefaultEnvelope();

    // The note starts in block 2, whose step is 0.5; the value must stay there.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 2 * blockSize);

    const auto output = rig.render (midi, 8 * blockSize);
    const auto expected = reference.render (midi, 8 * blockSize);

    // Begins one block after the note-on, when the note sounds through the whole block in both
    // renders.
    for (int block = 3; block < 8; ++block)
        EXPECT_NEAR (rmsRatio (output, expected, block * blockSize, blockSize), BlockStepModulator::stepOfBlock (2), 1.0e-3f)
            << "block " << block;
}

TEST (GlobalModulators, VoiceStartReaderTakesTheContainersValueForItsNote)
{
    Rig rig;
    auto* source = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    rig.sine->ensureDefaultEnvelope();
    auto* reader = Rig::addModulator<GlobalVoiceStartModulator> (rig.sine->getGainChain(), "GlobalVoiceStartModulator", "Reader");
    ASSERT_TRUE (reader->connectToGlobalModulator ("Container:Key"));

    Rig reference;
    reference.sine->ensureDefaultEnvelope();

    const auto output = rig.render (noteOn (64), 4 * blockSize);
    const auto expected = reference.render (noteOn (64), 4 * blockSize);

    // Measured from the second block on, so the start of the note does not enter the ratio. 64 /
    // 127 is about 0.504.
    EXPECT_NEAR (rmsRatio (output, expected, blockSize, 3 * blockSize), 64.0f / 127.0f, 1.0e-3f);

    // The container keeps one value per note for a voice-start source. Note 64 has been played, 60
    // has not and gives 0; a modulator that is not one of its sources gives 1, which changes
    // nothing when multiplied.
    EXPECT_FLOAT_EQ (rig.container->getConstantVoiceValue (source, 64), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (rig.container->getConstantVoiceValue (source, 60), 0.0f) << "a note never played keeps its initial value";
    EXPECT_FLOAT_EQ (rig.container->getConstantVoiceValue (reader, 64), 1.0f) << "a modulator outside the container";
}

// The store is indexed by note and MIDI notes end at 127, so higher keys must be caught before the
// lookup. The case of 128 is the first one past the end.
TEST (GlobalModulators, KeysAboveTheMidiRangeReadAsFullModulation)
{
    Rig rig;
    auto* source = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    rig.render (noteOn (64), 2 * blockSize);

    ASSERT_EQ (source->getPendingStartValue(), -1.0f) << "the container's voice took the pending value";

    for (const auto key : { 128, 200, 1000 })
        EXPECT_EQ (rig.container->getConstantVoiceValue (source, key), 1.0f) << "key " << key;
}

// The sine gets no envelope of its own: the reader takes that place. The reference has the default
// envelope, so both must agree sample for sample, including the release after the note-off at 4 x
// 512 + 100 = 2148.
TEST (GlobalModulators, EnvelopeReaderPlaysTheContainersEnvelopeForItsEvent)
{
    Rig rig;
    Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
    auto* reader = Rig::addModulator<GlobalEnvelopeModulator> (rig.sine->getGainChain(), "GlobalEnvelopeModulator", "Reader");
    ASSERT_NE (reader, nullptr);
    ASSERT_TRUE (reader->connectToGlobalModulator ("Container:Env"));

    Rig reference;
    reference.sine->ensureDefaultEnvelope();

    constexpr int length = 16 * blockSize;
    const auto output = rig.render (noteOn (60, 4 * blockSize + 100), length);
    const auto expected = reference.render (noteOn (60, 4 * blockSize + 100), length);

    // Makes sure that the reference sounds, since two silent renders would also agree.
    ASSERT_GT (expected.getRMSLevel (0, 0, 4 * blockSize), 0.1f);

    for (int s = 0; s < length; ++s)
        ASSERT_NEAR (output.getSample (0, s), expected.getSample (0, s), 1.0e-5f) << "sample " << s;

    EXPECT_EQ (rig.sine->getNumActiveVoices(), 0) << "the reading voice ends once the container's slot is done";
}

// A reading voice may look at the container's slot later than the container's own voice ends, so a
// slot has to outlive its envelope a little. This test pins down how long.
TEST (GlobalModulators, EndedEnvelopeStaysReadableForTwoMoreChecks)
{
    Rig rig;
    auto* env = Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    // The index is available once the instrument is prepared, and it is the number under which the
    // container keeps the envelope's values.
    const auto index = rig.container->getEnvelopeIndex (env);
    ASSERT_EQ (index, 0);

    juce::AudioSampleBuffer buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    rig.instrument.processBlock (buffer, midi);

    auto* voice = static_cast<ModulatorSynthVoice*> (rig.container->getVoice (0));
    // A copy of the voice's event. It identifies the note in the later lookups, after the voice
    // itself has ended.
    const auto event = voice->getCurrentOrvoEvent();
    ASSERT_TRUE (event.isNoteOn());
    EXPECT_NE (rig.container->getEnvelopeValuesForModulator (index, 0, event), nullptr);

    // The release (10 ms) ends inside the block of the note-off.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

    juce::StringArray readable;

    for (int block = 0; block < 5; ++block)
    {
        rig.instrument.processBlock (buffer, midi);
        // Sends the note-off in the first of the five blocks only.
        midi.clear();
        readable.add (rig.container->getEnvelopeValuesForModulator (index, 0, event) != nullptr ? "1" : "0");
    }

    // Ends in the first block (check 1: finished), readable through the next (check 2), done
    // at the third check.
    EXPECT_EQ (juce::StringArray::fromTokens ("1 1 0 0 0", false), readable) << readable.joinIntoString (" ");
    EXPECT_TRUE (voice->isInactive());
}

// A saved reader can be restored before the container it names exists. It then keeps the name and
// tries again at each prepareToPlay(), instead of giving up after the first failure.
TEST (GlobalModulators, PendingConnectionWaitsForItsContainer)
{
    registerModuleTypes();

    Rig rig (false);
    rig.sine->ensureDefaultEnvelope();
    auto* reader = Rig::addModulator<GlobalTimeVariantModulator> (rig.sine->getGainChain(), "GlobalTimeVariantModulator", "Reader");

    auto state = reader->exportState();
    // Writes the connection into an exported state, the way it comes from a saved preset, rather
    // than calling connectToGlobalModulator().
    state.setProperty (GlobalModulator::connectionId, "Container:Steps", nullptr);
    reader->restoreState (state);

    // Two rounds, because a failed attempt must not use up the pending name.
    for (int i = 0; i < 2; ++i)
    {
        reader->prepareToPlay (sampleRate, blockSize);
        EXPECT_EQ (reader->getPendingConnection(), "Container:Steps");
        EXPECT_EQ (reader->getConnectedContainer(), nullptr);
    }

    auto* container = rig.addGenerator<GlobalModulatorContainer> ("GlobalModulatorContainer", "Container");
    container->getGainChain()->getHandler()->add (new BlockStepModulator (&rig.instrument, "Steps"), nullptr);

    // Here the name can be resolved: it is cleared as pending, and from then on the container
    // pointer and the text describe the connection.
    reader->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (reader->getPendingConnection(), "");
    EXPECT_EQ (reader->getConnectedContainer(), container);
    EXPECT_EQ (reader->getConnectionText(), "Container:Steps");
}

TEST (GlobalModulators, EachTypeIsCreatedByItsTypeIdAndRestoresToTheSameState)
{
    Rig rig;
    rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));

    struct Case { const char* type; ModulatorChain* chain; };

    // Each type goes into a chain that takes it; the time-variant reader is placed in the pitch
    // chain, so that both chains are covered.
    const Case cases[] = {
        { "GlobalVoiceStartModulator", rig.sine->getGainChain() },
        { "GlobalStaticTimeVariantModulator", rig.sine->getGainChain() },
        { "GlobalTimeVariantModulator", rig.sine->getPitchChain() },
        { "GlobalEnvelopeModulator", rig.sine->getGainChain() },
    };

    for (const auto& c : cases)
    {
        auto* m = Rig::addModulator (c.chain, c.type, juce::String (c.type) + "1");
        ASSERT_NE (m, nullptr) << c.type;
        EXPECT_EQ (m->getType().toString(), c.type);

        auto* global = dynamic_cast<GlobalModulator*> (m);
        ASSERT_NE (global, nullptr) << c.type;
        // The four readers are all given a time-variant source, whatever their own kind. What
        // counts here is that the name is kept in the state.
        global->connectToGlobalModulator ("Container:Steps");
        // Moves the state away from its default, so the comparison also covers the bypass flag.
        m->setBypassed (true, dispatch::DispatchType::ignore);

        const auto first = m->exportState();
        EXPECT_EQ (first[GlobalModulator::connectionId].toString(), "Container:Steps") << c.type;

        // Created with the same id, since the two states are compared as complete text. The copy
        // is not added to a chain.
        auto copy = c.chain->getFactoryType()->createFromType (c.type, m->getId());
        copy->restoreState (first);
        EXPECT_EQ (toXml (copy->exportState()), toXml (first)) << c.type;
    }

    // The container: its generator state with the matrix connections as the last child.
    Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
    rig.container->getGainChain()->getHandler()->remove (rig.container->getGainChain()->getHandler()->getProcessor (0));

    auto connection = juce::ValueTree (MatrixIds::Connection);
    connection.setProperty (MatrixIds::SourceIndex, 0, nullptr);
    connection.setProperty (MatrixIds::TargetId, "Sine", nullptr);
    rig.container->getMatrixModulatorConnectionTree().appendChild (connection, nullptr);

    const auto first = rig.container->exportState();
    const auto last = first.getChild (first.getNumChildren() - 1);
    EXPECT_EQ (last.getType().toString(), "MatrixData");
    EXPECT_EQ (last.getNumChildren(), 1);

    // A second instrument, so nothing from the first can make the restored state look right.
    Rig other;
    other.container->restoreState (first);
    EXPECT_EQ (toXml (other.container->exportState()), toXml (first));
}

TEST (GlobalModulators, ReaderWhoseContainerWasDeletedStillSavesWhereItPointed)
{
    Rig rig;
    rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));

    const char* types[] = { "GlobalVoiceStartModulator", "GlobalStaticTimeVariantModulator",
                            "GlobalTimeVariantModulator", "GlobalEnvelopeModulator" };

    juce::Array<Processor*> readers;

    for (auto* type : types)
    {
        auto* m = Rig::addModulator (rig.sine->getGainChain(), type, juce::String (type) + "1");
        ASSERT_NE (m, nullptr) << type;
        ASSERT_TRUE (dynamic_cast<GlobalModulator*> (m)->connectToGlobalModulator ("Container:Steps")) << type;
        readers.add (m);
    }

    // Removing also deletes the container, so the rig's pointer is set to null directly after it.
    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container);
    rig.container = nullptr;

    for (auto* m : readers)
    {
        // The live pointer is gone, but the name still goes into the state, so saving now does not
        // lose the connection.
        EXPECT_EQ (dynamic_cast<GlobalModulator*> (m)->getConnectedContainer(), nullptr) << m->getId();
        EXPECT_EQ (m->exportState()[GlobalModulator::connectionId].toString(), "Container:Steps") << m->getId();
    }
}

// A reader keeps its table pointer cached for quick access. Linking replaces the table it uses,
// and the cache has to follow, or the reader would go on with the table it no longer shows.
TEST (GlobalModulators, EachReaderReadsItsTableAgainWhenTheTableIsReplaced)
{
    Rig rig;
    auto* owner = Rig::addModulator<LookupTableProcessor> (rig.container->getGainChain(), "KeyNumber", "Key");
    ASSERT_NE (owner, nullptr);

    struct Case { const char* type; ModulatorChain* chain; };

    const Case cases[] = {
        { "GlobalVoiceStartModulator", rig.sine->getGainChain() },
        { "GlobalStaticTimeVariantModulator", rig.sine->getGainChain() },
        { "GlobalTimeVariantModulator", rig.sine->getPitchChain() },
        { "GlobalEnvelopeModulator", rig.sine->getGainChain() },
    };

    for (const auto& c : cases)
    {
        auto* global = Rig::addModulator<GlobalModulator> (c.chain, c.type, juce::String (c.type) + "1");
        ASSERT_NE (global, nullptr) << c.type;

        auto* own = global->getTable (0);
        ASSERT_NE (own, nullptr) << c.type;
        EXPECT_EQ (global->getCachedTable(), own) << c.type;

        // Links the reader's table 0 to table 0 of the KeyNumber modulator; all four readers in
        // turn share this one owner.
        global->linkTo (kurn::ExternalData::DataType::Table, *owner, 0, 0);
        EXPECT_EQ (global->getTable (0), owner->getTable (0)) << c.type;
        EXPECT_EQ (global->getCachedTable(), owner->getTable (0)) << c.type;
    }
}

TEST (GlobalModulators, ContainerStateWithoutConnectionsKeepsAnEmptyMatrixTree)
{
    Rig rig;
    const auto exported = rig.container->exportState();
    EXPECT_TRUE (exported.getChildWithName ("MatrixData").isValid());

    auto stale = juce::ValueTree (MatrixIds::Connection);
    stale.setProperty (MatrixIds::SourceIndex, 0, nullptr);
    rig.container->getMatrixModulatorConnectionTree().appendChild (stale, nullptr);

    // A ValueTree is a handle to shared data, so the child is removed from a real copy and not
    // from the exported tree.
    auto withoutMatrix = exported.createCopy();
    withoutMatrix.removeChild (withoutMatrix.getChildWithName ("MatrixData"), nullptr);
    // The state carries no matrix child, and the restore must still drop the connection appended
    // above; otherwise the connections of one preset would remain in the next.
    rig.container->restoreState (withoutMatrix);

    EXPECT_EQ (rig.container->getMatrixModulatorConnectionTree().getNumChildren(), 0);
}

// A connection whose source index turns to -1 or whose target becomes "No connection" deletes
// itself from the tree. Index 2 stays although this container has no sources, so the rule looks at
// the value and not at the list. Clearing the aux source keeps the connection but sets its aux
// intensity to 0.
TEST (GlobalModulators, ConnectionsWithoutSourceOrTargetRemoveThemselves)
{
    struct Case
    {
        juce::Identifier property;
        juce::var value;
        bool removed;
        double auxIntensity;
    };

    const Case cases[] = {
        { MatrixIds::SourceIndex, -1, true, 0.5 },
        { MatrixIds::SourceIndex, 2, false, 0.5 },
        { MatrixIds::TargetId, "No connection", true, 0.5 },
        { MatrixIds::TargetId, "", true, 0.5 },
        { MatrixIds::TargetId, "Other", false, 0.5 },
        { MatrixIds::AuxIndex, -1, false, 0.0 },
        { MatrixIds::AuxIndex, 3, false, 0.5 },
    };

    Rig rig;
    // This is a handle to the container's own tree, so changes made here are seen by the
    // container.
    auto tree = rig.container->getMatrixModulatorConnectionTree();

    for (const auto& c : cases)
    {
        juce::ValueTree connection (MatrixIds::Connection);
        connection.setProperty (MatrixIds::SourceIndex, 0, nullptr);
        connection.setProperty (MatrixIds::TargetId, "Sine", nullptr);
        connection.setProperty (MatrixIds::AuxIndex, 1, nullptr);
        connection.setProperty (MatrixIds::AuxIntensity, 0.5, nullptr);
        tree.appendChild (connection, nullptr);

        // Changed only after the connection is in the tree, because it is the change that sets off
        // the removal. The result is there as soon as the call returns.
        connection.setProperty (c.property, c.value, nullptr);

        EXPECT_EQ (tree.indexOf (connection) == -1, c.removed) << c.property.toString() << " = " << c.value.toString();
        // Readable even after a removal, as the local handle keeps the connection's data alive.
        EXPECT_EQ ((double) connection[MatrixIds::AuxIntensity], c.auxIntensity) << c.property.toString();

        tree.removeAllChildren (nullptr);
    }
}

// Adds more sources than the table is meant to take, 40 + 25 = 65. The extra one must be left out
// without disturbing the rest, so all maxSources entries still need a read function.
TEST (GlobalModulators, SourcesBeyondTheTableAreLeftOutOfIt)
{
    Rig rig;
    auto* chain = rig.container->getGainChain();

    // Voice-start and time-variant lists hold 63 each, so 65 sources need both kinds.
    for (int i = 0; i < 40; ++i)
        rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key" + juce::String (i)));

    for (int i = 0; i < 25; ++i)
        rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps" + juce::String (i)));

    ASSERT_EQ (chain->getHandler()->getNumProcessors(), 65);

    rig.instrument.prepareToPlay (sampleRate, blockSize);

    const auto& table = rig.container->getRuntimeSource().getSourceTable();
    // Control values are made once per 8 samples: 44100 / 8 = 5512.5 Hz, and 512 / 8 = 64 values
    // per block.
    EXPECT_EQ (table.controlSampleRate, sampleRate / 8.0);
    EXPECT_EQ (table.controlBlockSize, blockSize / 8);

    for (int i = 0; i < GlobalModulatorContainer::maxSources; ++i)
        ASSERT_NE (table.entries[(size_t) i].read, nullptr) << "source " << i;
}

// The table hides three kinds of store behind one read function. A voice-start source answers with
// a constant for the event's note, while a time-variant source and an envelope answer with a run
// of control values. An event that the container has not played gives None for the voice-start
// source and the envelope.
TEST (GlobalModulators, SourceTableReadsEachKindOfStore)
{
    Rig rig;
    auto* key = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
    juce::ignoreUnused (key);

    rig.render (noteOn (64), 2 * blockSize);

    const auto& table = rig.container->getRuntimeSource().getSourceTable();
    auto* voice = static_cast<ModulatorSynthVoice*> (rig.container->getVoice (0));
    const auto event = voice->getCurrentOrvoEvent();

    // Each entry comes with its own record, which must be handed back to its own function together
    // with the event.
    const auto read = [&] (int i, const OrvoEvent& e)
    {
        const auto& entry = table.entries[(size_t) i];
        return entry.read (entry.record, e);
    };

    using Query = GlobalModulatorContainer::SourceQuery;

    const auto k = read (0, event);
    EXPECT_EQ (k.kind, Query::Constant);
    EXPECT_FLOAT_EQ (k.value, 64.0f / 127.0f);
    EXPECT_EQ (read (0, OrvoEvent()).kind, Query::None);

    const auto s = read (1, event);
    ASSERT_EQ (s.kind, Query::Signal);
    EXPECT_EQ (s.length, blockSize / 8);
    // Two blocks were rendered, numbered 0 and 1, so the buffer holds the step of block 1, which
    // is 1.0.
    EXPECT_FLOAT_EQ (s.data[0], BlockStepModulator::stepOfBlock (1));

    const auto e = read (2, event);
    ASSERT_EQ (e.kind, Query::Signal);
    EXPECT_FLOAT_EQ (e.data[0], 1.0f) << "the held envelope";
    EXPECT_EQ (read (2, OrvoEvent()).kind, Query::None);

    // Three sources fill entries 0 to 2, and the entries after them stay null.
    EXPECT_EQ (table.entries[3].record, nullptr);
}

TEST (GlobalModulators, ContainerChainAcceptsEveryTypeButSaysGlobalsDoNotBelong)
{
    Rig rig;
    auto* constrainer = rig.container->getGainChain()->getFactoryType()->getConstrainer();

    ASSERT_NE (dynamic_cast<NoGlobalsConstrainer*> (constrainer), nullptr);
    EXPECT_TRUE (constrainer->isTypePermitted ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (constrainer->isTypePermitted ("GlobalTimeVariantModulator"));
    EXPECT_EQ (constrainer->getDescription(), "No global modulators");
}

TEST (GlobalModulators, AncestorWalkFindsOnlyTheStartAndItsParents)
{
    Rig rig;
    auto* env = Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");

    EXPECT_FALSE (isSelfOrAncestor (nullptr, rig.container));
    EXPECT_TRUE (isSelfOrAncestor (env, env));
    EXPECT_TRUE (isSelfOrAncestor (env, rig.container));
    EXPECT_FALSE (isSelfOrAncestor (rig.container, env)) << "a descendant is no ancestor";
}

// A reader is offered sources of its own kind from containers that have already rendered when it
// runs. "Late" comes after the sine, so the sine's readers do not see it; the gain chain of the
// main chain is worked out after its generators and sees both.
TEST (GlobalModulators, ConnectableSourcesAreThoseOfTheReadersKindRenderedBeforeIt)
{
    Rig rig;
    rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    auto* late = rig.addGenerator<GlobalModulatorContainer> ("GlobalModulatorContainer", "Late");
    late->getGainChain()->getHandler()->add (new NoteValueModulator (&rig.instrument, "Late Key"), nullptr);

    auto* inSine = Rig::addModulator<GlobalVoiceStartModulator> (rig.sine->getGainChain(), "GlobalVoiceStartModulator", "In Sine");
    auto* lfoReader = Rig::addModulator<GlobalTimeVariantModulator> (rig.sine->getPitchChain(), "GlobalTimeVariantModulator", "Pitch Reader");
    auto* inMainChain = Rig::addModulator<GlobalVoiceStartModulator> (rig.instrument.getMainSynthChain()->getGainChain(),
                                                                      "GlobalVoiceStartModulator", "In Main Chain");

    EXPECT_EQ (inSine->getListOfConnectableModulators(), juce::StringArray ({ "Container:Key" }));
    EXPECT_EQ (lfoReader->getListOfConnectableModulators(), juce::StringArray ({ "Container:Steps" }));
    EXPECT_EQ (inMainChain->getListOfConnectableModulators(), juce::StringArray ({ "Container:Key", "Late:Late Key" }));
}

// A dropped drag step would lose a hover position, so those messages are queued one by one. For
// edits only the newest counts, so three messages sent before the loop runs arrive as one, the
// last.
TEST (GlobalModulators, DragMessagesAreAllDeliveredInOrderAndEditsOnlyTheLast)
{
    // Declared after the rig and so destroyed before it; the weak reference lets the broadcasters
    // find out. The listeners get the view as an argument and capture nothing.
    struct View
    {
        juce::StringArray drags, edits;
        JUCE_DECLARE_WEAK_REFERENCEABLE (View)
    };

    Rig rig;
    View view;
    auto& drags = view.drags;
    auto& edits = view.edits;
    auto* c = rig.container;

    c->dragBroadcaster.addListener (view, [] (View& v, int source, juce::String target, GlobalModulatorContainer::DragAction)
    {
        v.drags.add (juce::String (source) + target);
    }, false);

    c->editBroadcaster.addListener (view, [] (View& v, int action, juce::String target)
    {
        v.edits.add (juce::String (action) + target);
    }, false);

    // All six messages are sent before the loop runs for the first time, which is what allows the
    // edits to merge.
    for (int i = 0; i < 3; ++i)
    {
        c->dragBroadcaster.sendMessage (juce::sendNotificationAsync, i, "T", GlobalModulatorContainer::DragAction::Hover);
        c->editBroadcaster.sendMessage (juce::sendNotificationAsync, i, "E");
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return drags.size() == 3 && edits.size() == 1; }));
    EXPECT_EQ (drags, juce::StringArray ({ "0T", "1T", "2T" }));
    EXPECT_EQ (edits, juce::StringArray ({ "2E" }));
}

/** A reader that keeps the tables it was sent. */
struct TableTarget  : public GlobalModulatorContainer::SourceTableTarget
{
    // Stores a copy, so earlier tables can be compared with later ones and the last element is the
    // current one.
    void setSourceTable (const GlobalModulatorContainer::SourceTable& t) override    { tables.push_back (t); }
    std::vector<GlobalModulatorContainer::SourceTable> tables;
};

// An empty container still has to tell its readers the control rate and block size, here 5512.5 Hz
// and 64 values, while each entry has neither a record nor a function.
TEST (GlobalModulators, EmptyContainerSendsATableOfNullSourcesWithItsRates)
{
    Rig rig;
    TableTarget first, second;
    auto& source = rig.container->getRuntimeSource();

    EXPECT_TRUE (source.connect (&first));
    EXPECT_FALSE (source.connect (&first)) << "a target is connected once";
    EXPECT_TRUE (source.connect (&second));

    rig.instrument.prepareToPlay (sampleRate, blockSize);

    // One table is sent on connecting and another by prepareToPlay(), so the last is the one with
    // the right rates.
    ASSERT_GE (first.tables.size(), 2u);
    const auto& t = first.tables.back();
    EXPECT_EQ (t.controlSampleRate, sampleRate * 0.125);
    EXPECT_EQ (t.controlBlockSize, blockSize / 8);

    for (const auto& e : t.entries)
        ASSERT_TRUE (e.record == nullptr && e.read == nullptr);

    // The last target takes the place of a removed one.
    EXPECT_TRUE (source.disconnect (&first));
    EXPECT_FALSE (source.disconnect (&first));
    EXPECT_EQ (source.getNumTargets(), 1);

    const auto numSent = first.tables.size();
    rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    EXPECT_EQ (first.tables.size(), numSent);
    EXPECT_NE (second.tables.back().entries[0].read, nullptr);

    // The target is a local that goes before the rig does, so the source must let go of its
    // pointer here.
    source.disconnect (&second);
}

/** A reader that notes, for each table, whether the audio lock was held while it came: the
    reader swaps the pointers the audio thread follows, and the container frees the old stores
    right after.
*/
struct LockProbingTarget  : public GlobalModulatorContainer::SourceTableTarget
{
    explicit LockProbingTarget (const juce::CriticalSection& l) : lock (l) {}

    void setSourceTable (const GlobalModulatorContainer::SourceTable&) override
    {
        bool held = false;
        // The try-lock has to run on another thread: a juce::CriticalSection can be entered again
        // by the thread that holds it, so trying it here would succeed in either case. Joining
        // before held is read makes the flag visible to this thread.
        std::thread other ([&] { const juce::ScopedTryLock sl (lock); held = ! sl.isLocked(); });
        other.join();
        heldFlags.push_back (held);
    }

    const juce::CriticalSection& lock;
    std::vector<bool> heldFlags;
};

// The audio lock must be held from before the readers get their new table until they have taken
// it. If it were not, a block could start in between and follow a pointer into a store about to be
// freed.
TEST (GlobalModulators, ANewTableReachesItsReadersWhileTheAudioThreadIsLockedOut)
{
    Rig rig;
    LockProbingTarget target (rig.instrument.getLock());
    auto& source = rig.container->getRuntimeSource();
    ASSERT_TRUE (source.connect (&target));

    auto* m = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    ASSERT_FALSE (target.heldFlags.empty());
    // Looks at the last table alone, because the first one came from connecting and not from the
    // added source.
    EXPECT_TRUE (target.heldFlags.back()) << "added";

    target.heldFlags.clear();
    rig.container->getGainChain()->getHandler()->remove (m);
    ASSERT_FALSE (target.heldFlags.empty());

    // A removal may send more than one table, and the lock has to be held for each.
    for (auto held : target.heldFlags)
        EXPECT_TRUE (held) << "removed";

    source.disconnect (&target);
}

/** A network node that reads the container: a runtime target of the container's kind and hash. */
struct TableNode  : public runtime_target::typed_target<GlobalModulatorContainer::RuntimeSource::runtimeSourceType>,
                    public TableTarget
{
    // Together with the source type given to typed_target, this hash is what the controller
    // matches a node against to find the right source.
    int getRuntimeHash() const override     { return GlobalModulatorContainer::RuntimeSource::runtimeHash; }
};

/** The hook through which a node asks the main controller for its sources. */
struct NodeHook  : public runtime_target::hook
{
    explicit NodeHook (TableNode& n) : node (n) {}
    // Passes the connection straight on to the node, for connecting and disconnecting alike. The
    // node is held by reference and must outlive the hook.
    void connectToRuntimeTarget (bool add, const runtime_target::connection& c) override    { node.connectToRuntimeTarget (add, c); }
    TableNode& node;
};

TEST (GlobalModulators, ANodeAskingTheControllerForItsSourcesConnectsToTheFirstContainer)
{
    Rig rig;
    rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    TableNode node;
    NodeHook hook (node);
    // Refers into the container, so it must not be used once the container is removed further
    // down.
    auto& source = rig.container->getRuntimeSource();

    rig.instrument.connectToRuntimeTargets (hook, true);

    EXPECT_TRUE (node.isConnected());
    EXPECT_EQ (source.getNumTargets(), 1);
    // Connecting delivers the current table at once, so a node added after prepareToPlay() does
    // not have to wait for the next change.
    ASSERT_EQ (node.tables.size(), 1u);
    EXPECT_NE (node.tables.back().entries[0].read, nullptr);
    EXPECT_EQ (node.tables.back().controlSampleRate, sampleRate * 0.125);

    // asked again, the node keeps its one connection
    rig.instrument.connectToRuntimeTargets (hook, true);
    EXPECT_EQ (source.getNumTargets(), 1);

    rig.instrument.connectToRuntimeTargets (hook, false);
    EXPECT_FALSE (node.isConnected());
    EXPECT_EQ (source.getNumTargets(), 0);

    // a container that goes takes its record back from the nodes still connected to it
    rig.instrument.connectToRuntimeTargets (hook, true);
    ASSERT_TRUE (node.isConnected());
    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container);
    rig.container = nullptr;
    EXPECT_FALSE (node.isConnected());

    // The last table a node receives is empty, so it holds no pointers into the stores that went
    // with the container.
    for (const auto& e : node.tables.back().entries)
        ASSERT_TRUE (e.record == nullptr && e.read == nullptr);
}

// The same link made from the other side: the source connects a node directly and lists it, so
// that it can disconnect it later. A node is listed once even if connected twice, and it gets its
// table once.
TEST (GlobalModulators, NodesTheSourceBindsItselfAreUnboundWhenItGoes)
{
    Rig rig;
    rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    TableNode first, second;
    auto& source = rig.container->getRuntimeSource();

    source.connectTarget (&first, true);
    source.connectTarget (&first, true);
    source.connectTarget (&second, true);

    EXPECT_TRUE (first.isConnected());
    EXPECT_EQ (source.getNumTargets(), 2);
    EXPECT_EQ (source.getConnectedTargets().size(), 2) << "each node once";
    ASSERT_EQ (first.tables.size(), 1u);
    EXPECT_NE (first.tables.back().entries[0].read, nullptr);

    source.connectTarget (&second, false);
    EXPECT_FALSE (second.isConnected());
    EXPECT_EQ (source.getNumTargets(), 1);
    EXPECT_EQ (source.getConnectedTargets().size(), 1);

    {
        // a node that unbinds itself, as a node's destructor does, is not told again later
        TableNode leaving;
        source.connectTarget (&leaving, true);
        ASSERT_EQ (source.getConnectedTargets().size(), 2);
        // The node gives back its own connection, and the source must drop it from its list too;
        // otherwise the removal of the container below would reach a node that left this scope
        // long ago.
        leaving.connectToRuntimeTarget (false, leaving.getCurrentConnection());
        EXPECT_EQ (source.getConnectedTargets().size(), 1);
    }

    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container);
    rig.container = nullptr;

    EXPECT_FALSE (first.isConnected());
    EXPECT_FALSE (second.isConnected());
}

/** A cable that keeps what it was sent. */
struct RecordingCable  : public GlobalCableReceiver
{
    // Called from whichever thread renders and without a lock, so values may be read only when no
    // block is being rendered.
    void sendValue (double v) override      { values.push_back (v); }
    std::vector<double> values;
};

// A time-variant source sends its value once per block, a voice-start source once per started
// note, and an envelope once per block. Kinds 0, 1 and 2 are the cable lists in that order.
TEST (GlobalModulators, CablesCarryEachKindsOutput)
{
    Rig rig;
    auto* steps = rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    auto* key = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
    auto* env = Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");

    juce::ReferenceCountedObjectPtr<RecordingCable> tvCable (new RecordingCable()), keyCable (new RecordingCable()), envCable (new RecordingCable());

    // Connects each pair twice; a second entry would send every value twice.
    for (int i = 0; i < 2; ++i)
    {
        rig.container->connectToGlobalCable (steps, juce::var (tvCable.get()), true);
        rig.container->connectToGlobalCable (key, juce::var (keyCable.get()), true);
        rig.container->connectToGlobalCable (env, juce::var (envCable.get()), true);
    }

    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ (rig.container->getNumCables (kind), 1) << "a pair is listed once, kind " << kind;

    rig.render (noteOn (64), 3 * blockSize);

    // Three blocks were rendered, which is one full round of the steps. The single note gives the
    // key cable a single value.
    EXPECT_EQ (tvCable->values, std::vector<double> ({ 0.25, 1.0, 0.5 }));
    ASSERT_EQ (keyCable->values.size(), 1u);
    EXPECT_NEAR (keyCable->values[0], 64.0 / 127.0, 1.0e-6);
    EXPECT_EQ (envCable->values, std::vector<double> ({ 1.0, 1.0, 1.0 })) << "the held envelope, once per block";

    rig.container->connectToGlobalCable (steps, juce::var (tvCable.get()), false);
    // With an empty cable argument the source's connection is removed without naming which cable
    // it was.
    rig.container->connectToGlobalCable (key, {}, false);
    EXPECT_EQ (rig.container->getNumCables (0), 0);
    EXPECT_EQ (rig.container->getNumCables (1), 0);
    EXPECT_EQ (rig.container->getNumCables (2), 1);
}

// Readers may still be following the first note's slot when the same note starts again. The old
// voice therefore goes on through its normal release and end check, and the new note takes a voice
// of its own.
TEST (GlobalModulators, RetriggeredNoteRunsTheVoicesEndCheckInsteadOfAKillFade)
{
    Rig rig;
    Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    juce::AudioSampleBuffer buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    rig.instrument.processBlock (buffer, midi);

    // The same note again while the first one still fades out.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // Only 16 samples after the note-off, while the release lasts 441 samples, so both notes are
    // certain to overlap.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 16);
    rig.instrument.processBlock (buffer, midi);

    auto* first = static_cast<ModulatorSynthVoice*> (rig.container->getVoice (0));
    auto* second = static_cast<ModulatorSynthVoice*> (rig.container->getVoice (1));

    EXPECT_FALSE (first->isBeingKilled()) << "no kill fade: the voice runs its own end check";
    EXPECT_FALSE (second->isInactive());
}

TEST (GlobalModulators, IdsOfATypeAreCollectedInTreeOrder)
{
    Rig rig;
    auto* second = rig.addGenerator<GlobalModulatorContainer> ("GlobalModulatorContainer", "Second");
    juce::ignoreUnused (second);

    auto* root = rig.instrument.getMainSynthChain();
    EXPECT_EQ (collectProcessorIdsOfType<GlobalModulatorContainer> (root), juce::StringArray ({ "Container", "Second" }));
    EXPECT_TRUE (collectProcessorIdsOfType<GlobalEnvelopeModulator> (root).isEmpty());
}

// The connection is filled in by hand and not added to the container, which therefore knows of no
// modulator for the parameter. Its state must name the processor and leave out the controller
// property when there is none.
TEST (GlobalModulators, ParameterConnectionIsStoredWithoutAController)
{
    Rig rig;
    GlobalModulatorData::ParameterConnection c (rig.sine, ModulatorSynth::Gain, { 0.0, 1.0 }, 0);
    c.mainController = &rig.instrument;

    const auto v = c.exportState();
    EXPECT_EQ (v.getType().toString(), "ParameterConnection");
    EXPECT_FALSE (v.hasProperty ("Controller"));
    EXPECT_EQ (v["Processor"].toString(), "Sine");
    EXPECT_EQ (rig.container->getModulatorForControlledParameter (rig.sine, ModulatorSynth::Gain), nullptr);
}

/** A voice-start source with a lookup table. */
class TableSource  : public NoteValueModulator,
                     public LookupTableProcessor
{
public:
    TableSource (MainController* mc, const juce::String& id)
        : Modulation (Modulation::CopyMode), NoteValueModulator (mc, id), LookupTableProcessor (mc, 1) {}
};

// While one reader is connected, the source's table shows values in the reader's terms: 0.5 as a
// gain is 20 x log10 (0.5), or -6.0 dB. Once the reader is gone the table must return to its own
// text.
TEST (GlobalModulators, SourceTableShowsTheReadersTextsUntilTheReaderIsGone)
{
    Rig rig;
    auto* source = rig.addToContainer (new TableSource (&rig.instrument, "Key"));
    rig.sine->ensureDefaultEnvelope();
    auto* table = source->getTableUnchecked (0);
    // Read before any reader is connected, as the text to come back to at the end.
    const auto ownText = table->getYValueText (0.5f);

    auto* reader = Rig::addModulator<GlobalVoiceStartModulator> (rig.sine->getGainChain(), "GlobalVoiceStartModulator", "Reader");
    ASSERT_TRUE (reader->connectToGlobalModulator ("Container:Key"));
    EXPECT_EQ (table->getYValueText (0.5f), "-6.0 dB") << "the text of the reader's gain chain";

    // The reader's deletion schedules the refresh; until it runs the table has no single text.
    rig.sine->getGainChain()->getHandler()->remove (reader);
    EXPECT_NE (table->getYValueText (0.5f), ownText);

    // The refresh runs from the message loop, so the text is not back until the loop has run.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return table->getYValueText (0.5f) == ownText; }));

    // Becomes null when the source is deleted on the next line. The call after that stands for a
    // refresh that was scheduled earlier and runs too late; it has to return without touching the
    // source or its table.
    juce::WeakReference<Processor> gone (source);
    rig.container->getGainChain()->getHandler()->remove (source);
    GlobalModulator::refreshSourceTables (gone);
}

// What is tested is that both threads get through: the message thread keeps rebuilding stores and
// cable lists that the audio thread is reading. The checks at the end show that the lists are
// empty again after all the adding and removing.
TEST (GlobalModulatorConcurrency, SourcesAndCablesChangeWhileTheAudioThreadReadsThem)
{
    Rig rig;
    rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
    auto* env = Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
    auto* envReader = Rig::addModulator<GlobalEnvelopeModulator> (rig.sine->getGainChain(), "GlobalEnvelopeModulator", "Env Reader");
    auto* tvReader = Rig::addModulator<GlobalTimeVariantModulator> (rig.sine->getPitchChain(), "GlobalTimeVariantModulator", "TV Reader");
    envReader->connectToGlobalModulator ("Container:Env");
    tvReader->connectToGlobalModulator ("Container:Steps");

    juce::ReferenceCountedObjectPtr<RecordingCable> cable (new RecordingCable());
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    // The audio thread renders notes while the message thread changes the container's
    // sources (which rebuilds its stores) and its cable lists.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        int note = 0;

        while (! stop.load())
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + note, 1.0f), 0);
            // The note released here was started 20 blocks earlier. For note = 25 it is 40 + 45 %
            // 40 = 45, so about 20 notes overlap and voices start and end in each block.
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (note + 20) % 40), 64);
            note = (note + 1) % 40;

            rig.instrument.processBlock (buffer, midi);
            ++numBlocks;
        }
    });

    // Goes on until both limits are met: 200 rounds of changes and 200 rendered blocks, so a slow
    // start of the audio thread cannot leave the test without any overlap.
    for (int i = 0; i < 200 || numBlocks.load() < 200; ++i)
    {
        // A source that readers follow is deleted and comes back, and they connect to it again.
        auto* moving = rig.addToContainer (new BlockStepModulator (&rig.instrument, "Moving"));
        // Connected and then deleted while in use, so the reader has to let go of the source
        // before its memory is freed.
        tvReader->connectToGlobalModulator ("Container:Moving");
        rig.container->getGainChain()->getHandler()->remove (moving);
        tvReader->connectToGlobalModulator ("Container:Steps");

        auto* key = rig.addToContainer (new NoteValueModulator (&rig.instrument, "Key"));
        rig.container->connectToGlobalCable (env, juce::var (cable.get()), true);
        rig.container->connectToGlobalCable (key, juce::var (cable.get()), true);
        // The key's cable is removed before the key itself, and the envelope's at the end of the
        // round, so each round starts with empty lists.
        rig.container->connectToGlobalCable (key, {}, false);
        rig.container->getGainChain()->getHandler()->remove (key);
        rig.container->connectToGlobalCable (env, {}, false);
    }

    // The thread is stopped and joined before the results are read, so nothing changes during the
    // checks.
    stop = true;
    audio.join();

    EXPECT_EQ (rig.container->getVoiceStartData().size(), 0);
    EXPECT_EQ (rig.container->getNumCables (2), 0);
}

/** A rig whose container feeds a time-variant, an envelope and a matrix reader of the sine,
    with an audio thread that plays notes until it is stopped.
*/
struct PlayingRig
{
    // Readers and the matrix connection are set up before prepareToPlay(), so all three are linked
    // when the first block is rendered. Source index 0 is "Steps", and an aux index of -1 means no
    // second source.
    PlayingRig()
    {
        rig.addToContainer (new BlockStepModulator (&rig.instrument, "Steps"));
        Rig::addModulator (rig.container->getGainChain(), "SimpleEnvelope", "Env");
        auto* envReader = Rig::addModulator<GlobalEnvelopeModulator> (rig.sine->getGainChain(), "GlobalEnvelopeModulator", "Env Reader");
        auto* tvReader = Rig::addModulator<GlobalTimeVariantModulator> (rig.sine->getPitchChain(), "GlobalTimeVariantModulator", "TV Reader");
        envReader->connectToGlobalModulator ("Container:Env");
        tvReader->connectToGlobalModulator ("Container:Steps");

        Rig::addModulator (rig.sine->getGainChain(), "MatrixModulator", "Matrix");
        juce::ValueTree connection (MatrixIds::Connection);
        connection.setProperty (MatrixIds::TargetId, "Matrix", nullptr);
        connection.setProperty (MatrixIds::SourceIndex, 0, nullptr);
        connection.setProperty (MatrixIds::Intensity, 1.0, nullptr);
        connection.setProperty (MatrixIds::AuxIndex, -1, nullptr);
        rig.container->getMatrixModulatorConnectionTree().appendChild (connection, nullptr);

        rig.instrument.prepareToPlay (sampleRate, blockSize);
    }

    // The thread works on this object through its pointer, so a PlayingRig must stay at one
    // address while it runs. stop is not reset, so a start after join() would end without
    // rendering.
    void start()
    {
        audio = std::thread ([this]
        {
            juce::AudioSampleBuffer buffer (2, blockSize);
            int note = 0;

            while (! stop.load())
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + note, 1.0f), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (note + 20) % 40), 64);
                note = (note + 1) % 40;

                rig.instrument.processBlock (buffer, midi);
                ++numBlocks;
            }
        });
    }

    // Waits until num more blocks are finished, counted from now. It needs a running audio thread;
    // without one the count does not move and the loop does not end.
    void waitForBlocks (int num)
    {
        const auto target = numBlocks.load() + num;

        while (numBlocks.load() < target)
            std::this_thread::yield();
    }

    // Can be called more than once: the second time the thread is no longer joinable and nothing
    // happens. The tests call it themselves, and the destructor does so again.
    void join()
    {
        stop = true;

        if (audio.joinable())
            audio.join();
    }

    // Destroying a std::thread that is still joinable ends the program, so this also covers a test
    // that returns early from a failed ASSERT. It also stops the rendering before the rig is
    // destroyed.
    ~PlayingRig()     { join(); }

    Rig rig;
    std::thread audio;
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
};

// Deleting the container must clear the pointers in its readers under the audio thread's feet. The
// 20 blocks after the removal give that thread time to run into a pointer left behind.
TEST (GlobalModulatorConcurrency, ContainerDeletedWhileItsReadersPlayIsNoLongerReached)
{
    PlayingRig playing;
    auto& rig = playing.rig;
    auto* reader = dynamic_cast<GlobalTimeVariantModulator*> (rig.sine->getPitchChain()->getHandler()->getProcessor (0));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->getConnectedContainer(), rig.container);

    // The matrix modulator was added last, so it is found at the end of the gain chain. Its table
    // must point to the source first, or the check for null at the end would prove nothing.
    auto* matrix = dynamic_cast<MatrixModulator*> (rig.sine->getGainChain()->getHandler()->getProcessor (rig.sine->getGainChain()->getHandler()->getNumProcessors() - 1));
    ASSERT_NE (matrix, nullptr);
    ASSERT_EQ (matrix->getItems().size(), 1);
    ASSERT_NE (matrix->getSourceTable().entries[0].read, nullptr);

    playing.start();
    playing.waitForBlocks (20);

    // The readers keep playing in the sine while their container is deleted.
    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container);
    rig.container = nullptr;

    playing.waitForBlocks (20);
    playing.join();

    EXPECT_EQ (reader->getConnectedContainer(), nullptr);
    EXPECT_EQ (matrix->getSourceTable().entries[0].read, nullptr);
}

TEST (GlobalModulatorConcurrency, InstrumentClosedWithAFullContainerTearsDownWithoutALockInversion)
{
    // Closed as a user closes it, with the container still holding its modulators and the
    // readers playing until the end: by its own close, which clears the tree while the
    // controller is being deleted, and by deleting the main chain with the tree in place.
    for (const bool clearTreeFirst : { true, false })
    {
        // Held by pointer, so the instrument can be destroyed at a chosen place inside the loop.
        auto playing = std::make_unique<PlayingRig>();
        playing->start();
        playing->waitForBlocks (20);
        playing->join();

        // One time-variant source and one envelope are still in the container, so the teardown has
        // stores to free.
        EXPECT_EQ (playing->rig.container->getTimeVariantData().size(), 1);
        EXPECT_EQ (playing->rig.container->getNumEnvelopeData(), 1);

        if (clearTreeFirst)
        {
            auto& instrument = playing->rig.instrument;
            // The order matters: the controller is marked as being deleted before the tree is
            // cleared, which is the state the modules see when a user closes the instrument.
            instrument.setBeingDeleted();
            instrument.clearPreset (juce::dontSendNotification);
            EXPECT_EQ (instrument.getMainSynthChain()->getHandler()->getNumProcessors(), 0);
        }

        // In the first round the tree is already empty here; in the second, the main chain goes
        // with the container and its readers still in it.
        playing.reset();
    }
}

// Collecting the ids walks the module tree, so it must hold off the other thread while modules
// come and go. "Container" is there the whole time and has to be in each of the 200 lists; the
// "Extra" ones may or may not be.
TEST (GlobalModulatorConcurrency, IdsOfATypeAreCollectedWhileAnotherThreadAddsAndRemovesModules)
{
    Rig rig;
    auto* chain = rig.instrument.getMainSynthChain();
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> stop { false };

    std::thread changer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Each round uses a new id and removes what it added, so the tree does not grow.
            auto* c = chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Extra" + juce::String (i)).release();
            chain->getHandler()->add (c, nullptr);
            chain->getHandler()->remove (c);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        const auto ids = collectProcessorIdsOfType<GlobalModulatorContainer> (chain);
        ASSERT_TRUE (ids.contains ("Container"));
    }

    stop = true;
    changer.join();
}

} // namespace global_modulator_tests
} // namespace orvo
