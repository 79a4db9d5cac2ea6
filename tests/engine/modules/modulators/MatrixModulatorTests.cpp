/*
 * Tests the matrix modulator inside a running instrument, from the container's connection tree to
 * the rendered sound. A MatrixRig builds a container with a key source and a sine synth whose gain
 * chain may hold the modulator; connections are value trees appended to the container, and the
 * modulator picks up those that name its target id. Gains are measured by rendering the same note
 * in a second rig without the modulator and dividing the RMS levels, which cancels the envelope
 * and the sine's own level. Further tests cover knob drags, display ranges, stored state, target
 * ranges, changes during a ringing note and access from two threads.
 */
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/Transposer.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace orvo
{
namespace matrix_modulator_tests
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** A voice-start source whose value tells the note it was computed for. */
class KeySource  : public VoiceStartModulator
{
public:
    KeySource (MainController* mc, const juce::String& id)
        : Modulation (Modulation::CopyMode), VoiceStartModulator (mc, id, 256, Modulation::CopyMode) {}

    juce::Identifier getType() const override           { return "KeySource"; }
    juce::String getDescription() const override        { return {}; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}

    // Note 64 gives 64 / 127, about 0.504, the factor behind most expected gains below.
    float computeStartValue (const OrvoEvent& e) override   { return (float) e.getNoteNumber() / 127.0f; }
};

// A source or auxiliary index of -1 stands for no source. The tree is filled before it is appended
// anywhere, so listeners of the container's tree see a complete connection at once.
juce::ValueTree makeConnection (int source, const juce::String& target, int mode, double intensity,
                                int auxIndex = -1, double auxIntensity = 0.0, bool inverted = false)
{
    juce::ValueTree c (MatrixIds::Connection);
    c.setProperty (MatrixIds::TargetId, target, nullptr);
    c.setProperty (MatrixIds::Mode, mode, nullptr);
    c.setProperty (MatrixIds::SourceIndex, source, nullptr);
    c.setProperty (MatrixIds::Intensity, intensity, nullptr);
    c.setProperty (MatrixIds::AuxIndex, auxIndex, nullptr);
    c.setProperty (MatrixIds::AuxIntensity, auxIntensity, nullptr);
    c.setProperty (MatrixIds::Inverted, inverted, nullptr);
    return c;
}

/** A container with a key source first, then a sine whose gain chain holds the default
    envelope and, optionally, a matrix modulator "Matrix".
*/
struct MatrixRig
{
    explicit MatrixRig (bool withMatrix)
    {
        // The factories below create modules by type name, so the types are registered first.
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();
        auto* factory = chain->getFactoryType();

        // release() gives up ownership because the chain's handler takes the module over in add.
        // The rig keeps plain pointers for access only.
        container = dynamic_cast<GlobalModulatorContainer*> (factory->createFromType ("GlobalModulatorContainer", "Container").release());
        chain->getHandler()->add (container, nullptr);
        // The first modulator in the container's gain chain is the one that connections address as
        // source index 0.
        container->getGainChain()->getHandler()->add (new KeySource (&instrument, "Key"), nullptr);

        sine = dynamic_cast<ModulatorSynth*> (factory->createFromType ("SineSynth", "Sine").release());
        chain->getHandler()->add (sine, nullptr);
        sine->ensureDefaultEnvelope();

        if (withMatrix)
        {
            auto* gain = sine->getGainChain();
            matrix = dynamic_cast<MatrixModulator*> (gain->getFactoryType()->createFromType ("MatrixModulator", "Matrix").release());
            gain->getHandler()->add (matrix, nullptr);
        }
    }

    // The connection joins the container's tree and not the modulator, so the same call works
    // before and after the instrument is prepared.
    void connect (const juce::ValueTree& c)
    {
        container->getMatrixModulatorConnectionTree().appendChild (c, nullptr);
    }

    juce::AudioSampleBuffer render (int note)
    {
        // Preparing also links the modulator to its container, so connections made before this
        // call take effect in the render.
        instrument.prepareToPlay (sampleRate, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        // Six blocks leave room to measure the middle four, away from the attack and the end.
        return instrument.renderInBlocks (midi, 6 * blockSize, blockSize);
    }

    // The instrument owns the modules behind the pointers that follow. A test that removes one has
    // to reset its pointer itself.
    testing::TestInstrumentProcessor instrument;
    GlobalModulatorContainer* container = nullptr;
    ModulatorSynth* sine = nullptr;
    MatrixModulator* matrix = nullptr;
};

TEST (MatrixModulator, ConnectionsMoveTheTargetValuePerVoice)
{
    struct Case
    {
        const char* name;
        int mode;
        double intensity;
        float value;
        bool inverted;
        float expectedGain;
    };

    constexpr float key = 64.0f / 127.0f;

    // With key at about 0.504, half scale gives 0.5 x 0.504 + 0.5 = 0.752, unipolar 0.5 + 0.4 x
    // 0.504 = 0.702 and its inverted form 0.5 + 0.4 x 0.496 = 0.698. Bipolar maps the key to 2 x
    // 0.504 - 1 = 0.008 before adding half of it.
    const Case cases[] = {
        { "scale", 0, 1.0, 1.0f, false, key },
        { "half scale", 0, 0.5, 1.0f, false, 0.5f * key + 0.5f },
        { "unipolar", 1, 0.4, 0.5f, false, 0.5f + 0.4f * key },
        { "inverted unipolar", 1, 0.4, 0.5f, true, 0.5f + 0.4f * (1.0f - key) },
        { "bipolar", 2, 0.5, 0.5f, false, 0.5f + (2.0f * key - 1.0f) * 0.5f },
    };

    MatrixRig reference (false);
    const auto expected = reference.render (64);

    for (const auto& c : cases)
    {
        MatrixRig rig (true);
        rig.connect (makeConnection (0, "Matrix", c.mode, c.intensity, -1, 0.0, c.inverted));
        // This one names another target. The modulator must leave it out, which the item count of
        // 1 below confirms.
        rig.connect (makeConnection (0, "Elsewhere", 0, 1.0));
        rig.matrix->setAttribute (MatrixModulator::Value, c.value, dispatch::DispatchType::ignore);

        const auto output = rig.render (64);
        ASSERT_EQ (rig.matrix->getItems().size(), 1) << c.name;

        // Measuring starts one block in and spans four blocks. Both rigs play the same note
        // through the same default envelope, so the ratio is the gain of the matrix modulator
        // alone.
        const auto ratio = output.getRMSLevel (0, blockSize, 4 * blockSize) / expected.getRMSLevel (0, blockSize, 4 * blockSize);
        EXPECT_NEAR (ratio, c.expectedGain, 1.0e-3f) << c.name;
    }
}

TEST (MatrixModulator, AVoiceStartSourceIsReadAtTheKeyItWasStoredForUnderATransposer)
{
    // The transposer sits in the sine's own MIDI chain, so the container still sees the note as it
    // was played.
    const auto addTransposer = [] (ModulatorSynth* synth, float amount)
    {
        auto* midiChain = synth->getMidiProcessorChain();
        auto created = midiChain->getFactoryType()->createFromType ("Transposer", "T");
        created->setAttribute (Transposer::TransposeAmount, amount, dispatch::DispatchType::ignore);
        midiChain->getHandler()->add (created.release(), nullptr);
    };

    for (const auto amount : { 0.0f, 12.0f, -7.0f })
    {
        MatrixRig reference (false);
        // The reference is transposed as well, so both rigs sound at the same pitch and differ
        // only in modulation.
        addTransposer (reference.sine, amount);
        const auto expected = reference.render (64);

        MatrixRig rig (true);
        addTransposer (rig.sine, amount);
        rig.connect (makeConnection (0, "Matrix", 0, 1.0));
        const auto output = rig.render (64);

        const auto ratio = output.getRMSLevel (0, blockSize, 4 * blockSize) / expected.getRMSLevel (0, blockSize, 4 * blockSize);
        // The sine plays note 76 or 57 for the shifts of 12 and -7, but the stored value belongs
        // to note 64. Reading at the sounding key would look for 76 / 127 = 0.598 or 57 / 127 =
        // 0.449, both well outside the tolerance around 0.504.
        EXPECT_NEAR (ratio, 64.0f / 127.0f, 1.0e-2f) << "transpose " << amount;
    }
}

TEST (MatrixModulator, ValuesThatAreNoNumbersNeverReachTheOutput)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::function<void (MatrixRig&)> setUp;
    };

    // The cases reach the modulator by three routes: attributes, a restored state and connection
    // properties. The restored ones carry the text "nan", so the conversion to a number happens on
    // the reading side.
    const Case cases[] = {
        { "value", [] (MatrixRig& r) { r.matrix->setAttribute (MatrixModulator::Value, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::ignore); } },
        { "smoothing time", [] (MatrixRig& r) { r.matrix->setAttribute (MatrixModulator::SmoothingTime, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::ignore); } },
        { "restored value", [] (MatrixRig& r)
            {
                auto state = r.matrix->exportState();
                state.setProperty ("Value", "nan", nullptr);
                r.matrix->restoreState (state);
            } },
        { "intensity", [nan] (MatrixRig& r) { r.connect (makeConnection (0, "Matrix", 1, nan)); } },
        { "aux intensity", [nan] (MatrixRig& r) { r.connect (makeConnection (0, "Matrix", 2, 0.5, 0, nan)); } },
        { "restored intensities", [] (MatrixRig& r)
            {
                auto c = makeConnection (0, "Matrix", 2, 0.5, 0, 0.5);
                c.setProperty (MatrixIds::Intensity, "nan", nullptr);
                c.setProperty (MatrixIds::AuxIntensity, "nan", nullptr);
                r.connect (c);
            } },
    };

    for (const auto& c : cases)
    {
        MatrixRig rig (true);
        // A sound connection comes first, so the modulator is active whatever the case adds.
        rig.connect (makeConnection (0, "Matrix", 0, 1.0));
        c.setUp (rig);

        const auto output = rig.render (64);

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << c.name << ", sample " << i;

        // A clean output is not enough: a stored NaN would still go out with the next exported
        // state or be drawn by a knob.
        EXPECT_TRUE (std::isfinite (rig.matrix->getAttribute (MatrixModulator::Value))) << c.name;

        for (auto* item : rig.matrix->getItems())
        {
            EXPECT_TRUE (std::isfinite (item->intensity)) << c.name;
            EXPECT_TRUE (std::isfinite (item->auxIntensity.load())) << c.name;
        }
    }
}

TEST (MatrixModulator, ConnectionsFollowTheContainersTree)
{
    MatrixRig rig (true);
    // The link to the container exists from here on, so the changes below must arrive without
    // another prepare.
    rig.instrument.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (rig.matrix->getItems().size(), 0);

    rig.connect (makeConnection (0, "Matrix", 0, 1.0));
    EXPECT_EQ (rig.matrix->getItems().size(), 1);

    // Renaming the target drops the connection to "Matrix" at once, although it stays in the
    // container's tree.
    rig.matrix->setCustomTargetId ("Custom");
    EXPECT_EQ (rig.matrix->getMatrixTargetId(), "Custom");
    EXPECT_EQ (rig.matrix->getItems().size(), 0);

    rig.connect (makeConnection (0, "Custom", 1, 0.5));
    // This has to stop the test on failure, since the next lines index the first item.
    ASSERT_EQ (rig.matrix->getItems().size(), 1);
    EXPECT_FALSE (rig.matrix->getItems()[0]->scaleMode);

    // Clearing the source removes the connection from the tree and from the modulator.
    rig.matrix->getItems()[0]->data.setProperty (MatrixIds::SourceIndex, -1, nullptr);
    EXPECT_EQ (rig.matrix->getItems().size(), 0);
    // Two connections were appended; the one left is the one to "Matrix", which no longer has a
    // reader here.
    EXPECT_EQ (rig.container->getMatrixModulatorConnectionTree().getNumChildren(), 1);
}

TEST (MatrixModulator, DragMovesEveryConnectionWithASourceFromItsStart)
{
    struct Case
    {
        int mode;
        double start;
        float delta;
        double expected;
    };

    // Modes 1 and 2 scale the drag by 0.333: -3 x 0.333 + 0.5 = -0.499. Mode 0 stays within 0..1,
    // the others within -1..1, so -9 x 0.333 + 0.5 = -2.497 ends at -1. The product is computed in
    // float and then widened, because the comparison below is made in double.
    const Case cases[] = {
        { 0, 0.9, 1.0f, 1.0 },
        { 0, 0.5, -3.0f, 0.0 },
        { 1, 0.5, -3.0f, (double) (-3.0f * 0.333f + 0.5f) },
        { 2, 0.5, -3.0f, (double) (-3.0f * 0.333f + 0.5f) },
        { 1, 0.5, -9.0f, -1.0 },
    };

    for (const auto& c : cases)
    {
        MatrixRig rig (true);
        rig.connect (makeConnection (0, "Matrix", c.mode, c.start));
        // A connection appended without a source still becomes an item, whereas clearing the
        // source of an existing one removes it.
        rig.connect (makeConnection (-1, "Matrix", c.mode, 0.7));
        rig.instrument.prepareToPlay (sampleRate, blockSize);

        auto& items = rig.matrix->getItems();
        ASSERT_EQ (items.size(), 2);

        auto query = rig.matrix->getModulationQueryFunction (MatrixModulator::Value);
        ASSERT_NE (query, nullptr);

        // The mouse-down call stores each connection's intensity as the start of the drag. Later
        // calls pass the whole distance from there, not the step since the last call.
        EXPECT_TRUE (query->applyIntensityDrag (rig.matrix, true, 0.0f));
        EXPECT_EQ ((double) items[0]->data[MatrixIds::Intensity], c.start) << "mouse-down writes nothing";

        // The value is changed after mouse-down to tell the two apart: the drag must count from
        // c.start and not from 0.1.
        items[0]->data.setProperty (MatrixIds::Intensity, 0.1, nullptr);
        EXPECT_TRUE (query->applyIntensityDrag (rig.matrix, false, c.delta));

        EXPECT_DOUBLE_EQ ((double) items[0]->data[MatrixIds::Intensity], c.expected) << "mode " << c.mode << " from " << c.start;
        // The item holds its own float copy for rendering, which has to follow the property in the
        // tree.
        EXPECT_FLOAT_EQ (items[0]->intensity, juce::jlimit (-1.0f, 1.0f, (float) c.expected));
        EXPECT_EQ ((double) items[1]->data[MatrixIds::Intensity], 0.7) << "a connection without a source stays";
        // Mouse-down skips the item without a source, so its start value is still 1 and not 0.7.
        EXPECT_FLOAT_EQ (items[1]->dragStartIntensity, 1.0f);
    }
}

TEST (MatrixModulator, QueryObjectOnlyForTheValueAttribute)
{
    MatrixRig rig (true);

    for (int i = 0; i < MatrixModulator::numMatrixParameters; ++i)
        EXPECT_EQ (rig.matrix->getModulationQueryFunction (i) != nullptr, i == MatrixModulator::Value) << i;

    // With no connections there is nothing to move, but the drag still counts as handled.
    EXPECT_TRUE (MatrixModulator::QueryFunction::handleModulationDrag (rig.matrix, false, 0.5f)) << "no connections";
}

TEST (MatrixModulator, DisplayWidensByEachConnection)
{
    MatrixRig rig (true);
    rig.connect (makeConnection (0, "Matrix", 1, 0.25));
    rig.connect (makeConnection (0, "Matrix", 2, 0.1));
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    const auto d = rig.matrix->buildDisplayValue (0.5, { 0.0, 1.0 });

    // The unipolar connection adds its 0.25 only at the top, the bipolar one widens both ends by
    // 0.1. That makes 0.5 - 0.1 = 0.4 below and 0.5 + 0.25 + 0.1 = 0.85 above.
    EXPECT_DOUBLE_EQ (d.valueNormalized, 0.5);
    EXPECT_NEAR (d.modMinValue, 0.4, 1.0e-6);
    EXPECT_NEAR (d.modMaxValue, 0.85, 1.0e-6);
    EXPECT_TRUE (d.modulationActive);
}

TEST (MatrixModulator, AConnectionWithoutAModeIsShownScalingAsItIsRendered)
{
    MatrixRig rig (true);
    auto c = makeConnection (0, "Matrix", 0, 0.5);
    // The property is removed altogether, which differs from a stored 0: the reader and the
    // display both have to fall back to scaling.
    c.removeProperty (MatrixIds::Mode, nullptr);
    rig.connect (c);
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    ASSERT_EQ (rig.matrix->getItems().size(), 1);
    EXPECT_EQ (rig.matrix->getItems()[0]->mode.load(), (int) MatrixModulationReader::Scale);
    EXPECT_TRUE (rig.matrix->getItems()[0]->scaleMode.load());

    // Scaling by 0.5 reaches down to half the value and never above it.
    const auto d = rig.matrix->buildDisplayValue (0.5, { 0.0, 1.0 });
    EXPECT_NEAR (d.modMinValue, 0.25, 1.0e-6);
    EXPECT_NEAR (d.modMaxValue, 0.5, 1.0e-6);
}

// A knob's ring timer and drag read the connections on the message thread while the script
// thread adds and removes connections, which rebuilds the list and deletes the old one.
TEST (MatrixModulatorConcurrency, AKnobReadsTheConnectionsWhileAnotherThreadRebuildsThem)
{
    MatrixRig rig (true);
    rig.connect (makeConnection (0, "Matrix", 1, 0.25));
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    auto query = rig.matrix->getModulationQueryFunction (MatrixModulator::Value);
    ASSERT_NE (query, nullptr);

    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        // A ValueTree is a handle to shared data, so these calls change the container's own tree
        // from this thread.
        auto connections = rig.container->getMatrixModulatorConnectionTree();

        for (int i = 0; i < 1500; ++i)
        {
            connections.appendChild (makeConnection (0, "Matrix", 1 + i % 2, 0.1), nullptr);

            // Only the last child is ever removed, so the connection made at the start stays. The
            // tree fills up to four children, and from then on each append is followed by a
            // removal, which is why four items remain at the end.
            if (connections.getNumChildren() > 4)
                connections.removeChild (connections.getNumChildren() - 1, nullptr);
        }

        done.store (true);
    });

    int numReads = 0;
    bool alwaysActive = true;

    // The second condition guarantees one read even if the other thread finishes before the loop
    // begins.
    while (! done.load() || numReads == 0)
    {
        const auto d = rig.matrix->buildDisplayValue (0.5, { 0.0, 1.0 });
        alwaysActive = alwaysActive && d.modulationActive;
        // A mouse-down walks through the connections without writing to the tree, so this thread
        // does not compete for the tree's contents.
        query->applyIntensityDrag (rig.matrix, true, 0.0);
        ++numReads;
    }

    // The list is inspected only after the join, when nothing can rebuild it any more.
    scriptSide.join();

    EXPECT_TRUE (alwaysActive) << "the first connection stays throughout";
    EXPECT_EQ (rig.matrix->getItems().size(), 4);
}

// The script thread changes a connection's source and intensity (its tree tells the connection
// there) while a knob draws and drags it on the message thread and the audio thread renders.
TEST (MatrixModulatorConcurrency, AKnobReadsAConnectionWhileAnotherThreadChangesIt)
{
    MatrixRig rig (true);
    rig.connect (makeConnection (0, "Matrix", 1, 0.25));
    rig.instrument.prepareToPlay (sampleRate, blockSize);

    auto query = rig.matrix->getModulationQueryFunction (MatrixModulator::Value);
    ASSERT_NE (query, nullptr);

    auto connection = rig.container->getMatrixModulatorConnectionTree().getChild (0);
    ASSERT_TRUE (connection.isValid());

    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        // The source switches between 0 and 1 and never becomes -1, which would remove the
        // connection under test.
        for (int i = 0; i < 3000; ++i)
        {
            connection.setProperty (MatrixIds::Intensity, i % 2 == 0 ? 0.5 : 0.25, nullptr);
            connection.setProperty (MatrixIds::SourceIndex, i % 3 == 0 ? 1 : 0, nullptr);
        }

        // The final values are written out so that the checks after the join do not depend on
        // where the loop's patterns happen to stop.
        connection.setProperty (MatrixIds::SourceIndex, 0, nullptr);
        connection.setProperty (MatrixIds::Intensity, 0.25, nullptr);
        done.store (true);
    });

    int numReads = 0;

    while (! done.load() || numReads == 0)
    {
        const auto d = rig.matrix->buildDisplayValue (0.5, { 0.0, 1.0 });
        // The range must stay ordered even when the intensity changes between two steps of
        // building it.
        EXPECT_TRUE (d.modMinValue <= d.modMaxValue);
        query->applyIntensityDrag (rig.matrix, true, 0.0);
        ++numReads;
    }

    scriptSide.join();

    const auto d = rig.matrix->buildDisplayValue (0.5, { 0.0, 1.0 });
    EXPECT_TRUE (d.modulationActive);
    EXPECT_NEAR (rig.matrix->getItems().getFirst()->intensity, 0.25f, 1.0e-6f);
}

TEST (MatrixModulator, IsCreatedByItsTypeIdAndRestoresToTheSameState)
{
    MatrixRig rig (true);
    rig.matrix->setAttribute (MatrixModulator::Value, 0.25f, dispatch::DispatchType::ignore);
    rig.matrix->setAttribute (MatrixModulator::SmoothingTime, 120.0f, dispatch::DispatchType::ignore);
    rig.matrix->setCustomTargetId ("Custom");

    const auto first = rig.matrix->exportState();
    EXPECT_EQ (first.getProperty ("Type").toString(), "MatrixModulator");

    // The copy gets the same type and id as the first modulator, because both are part of the
    // compared state. It is never added to a chain, so the returned pointer keeps owning it.
    auto copy = rig.sine->getGainChain()->getFactoryType()->createFromType ("MatrixModulator", "Matrix");
    copy->restoreState (first);

    // Comparing the whole XML text covers every exported property, including ones added later.
    EXPECT_EQ (copy->exportState().toXmlString(), first.toXmlString());
    EXPECT_EQ (dynamic_cast<MatrixModulator*> (copy.get())->getMatrixTargetId(), "Custom");
}

TEST (MatrixModulator, TargetPropertiesOfItsIdMakeAPitchTargetUnipolarAtFullIntensity)
{
    struct Case
    {
        const char* name;
        const char* changedId;
        bool hasProperties;
        bool expectedBipolar;
        float expectedIntensity;
    };

    // The modulator changes only if the message names its id, or is empty for all ids, and the
    // container also holds a range under that id. The last two cases each miss one of these
    // conditions.
    const Case cases[] = {
        { "its id", "PitchMatrix", true, false, 1.0f },
        { "every id", "", true, false, 1.0f },
        { "another id", "Other", true, true, 0.3f },
        { "no properties", "PitchMatrix", false, true, 0.3f },
    };

    for (const auto& c : cases)
    {
        MatrixRig rig (false);
        auto* chain = rig.sine->getPitchChain();
        // No custom target id is set, so the module id "PitchMatrix" is also the key under which
        // its properties are looked up.
        auto* m = dynamic_cast<MatrixModulator*> (chain->getFactoryType()->createFromType ("MatrixModulator", "PitchMatrix").release());
        chain->getHandler()->add (m, nullptr);
        // Bipolar at 0.3 is the opposite of the expected outcome, so an ignored message is told
        // apart from an applied one.
        m->setIsBipolar (true);
        m->setIntensity (0.3f);
        rig.instrument.prepareToPlay (sampleRate, blockSize);

        auto& properties = rig.container->getMatrixProperties();

        if (c.hasProperties)
            properties.rangeProperties["PitchMatrix"] = MatrixIds::Helpers::RangeData::fromPreset (MatrixIds::Helpers::RangeData::Pitch1Octave);

        // The synchronous message runs the listeners before it returns, so the results can be
        // checked right away.
        properties.broadcaster.sendMessage (juce::sendNotificationSync, &properties, juce::String (c.changedId));

        EXPECT_EQ (m->isBipolar(), c.expectedBipolar) << c.name;
        EXPECT_FLOAT_EQ (m->getIntensity(), c.expectedIntensity) << c.name;
        EXPECT_EQ (m->hasTargetRange(), c.expectedIntensity == 1.0f) << c.name;
    }
}

TEST (MatrixModulator, TheTargetsOutputRangeAndGammaMapItsValues)
{
    struct Case
    {
        const char* name;
        bool hasProperties;
        double start, end, gamma;
        float expectedGain;
    };

    constexpr float key = 64.0f / 127.0f;

    // Gamma acts as the exponent 1 / gamma on the value before it is spread over the range. Gamma
    // 2 gives the square root, about 0.710, and gamma 0.5 the square, so the last case is 0.2 +
    // 0.8 x 0.254 = 0.403.
    const Case cases[] = {
        { "no properties", false, 0.0, 1.0, 1.0, key },
        { "half range", true, 0.0, 0.5, 1.0, 0.5f * key },
        { "gamma 2", true, 0.0, 1.0, 2.0, std::sqrt (key) },
        { "raised floor, gamma 0.5", true, 0.2, 1.0, 0.5, 0.2f + 0.8f * key * key },
    };

    MatrixRig reference (false);
    const auto expected = reference.render (64);

    for (const auto& c : cases)
    {
        MatrixRig rig (true);
        rig.connect (makeConnection (0, "Matrix", 0, 1.0));
        rig.matrix->setAttribute (MatrixModulator::Value, 1.0f, dispatch::DispatchType::ignore);

        if (c.hasProperties)
        {
            // Connected to its container, which sends the properties, once prepared.
            rig.instrument.prepareToPlay (sampleRate, blockSize);
            auto& properties = rig.container->getMatrixProperties();
            MatrixIds::Helpers::RangeData range;
            range.outputRange = { c.start, c.end, 0.0, c.gamma };
            properties.rangeProperties["Matrix"] = range;
            properties.broadcaster.sendMessage (juce::sendNotificationSync, &properties, juce::String ("Matrix"));
        }

        // render prepares the instrument a second time, so the range received above has to outlast
        // that.
        const auto output = rig.render (64);
        const auto ratio = output.getRMSLevel (0, blockSize, 4 * blockSize) / expected.getRMSLevel (0, blockSize, 4 * blockSize);
        EXPECT_NEAR (ratio, c.expectedGain, 1.0e-3f) << c.name;
    }
}

/** A time-variant source whose value changes from one block to the next. */
class StepSource  : public TimeVariantModulator
{
public:
    StepSource (MainController* mc, const juce::String& id)
        : Modulation (Modulation::CopyMode), TimeVariantModulator (mc, id, Modulation::CopyMode) {}

    static float stepOfBlock (int block) noexcept       { return block % 2 == 0 ? 0.25f : 1.0f; }

    juce::Identifier getType() const override           { return "StepSource"; }
    juce::String getDescription() const override        { return {}; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override         { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}
    void handleEvent (const OrvoEvent&) override        {}

    void calculateBlock (int startSample, int numSamples) override
    {
        // The counter moves on with each call, so after a block the value just written is
        // stepOfBlock (numBlocks - 1). A test that compares gains relies on one call per block.
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, stepOfBlock (numBlocks++), numSamples);
    }

    int numBlocks = 0;
};

TEST (MatrixModulator, PlayingVoiceKeepsFollowingItsSignalSourceWhenTheContainerChanges)
{
    // A source added to the container rebuilds its stores: a voice that was started before
    // must read the new ones, not the freed ones.
    MatrixRig rig (true);
    auto* steps = new StepSource (&rig.instrument, "Steps");
    // The key source from the rig holds index 0, so this one becomes index 1, which the connection
    // below names.
    rig.container->getGainChain()->getHandler()->add (steps, nullptr);
    rig.connect (makeConnection (1, "Matrix", 0, 1.0));
    rig.matrix->setAttribute (MatrixModulator::Value, 1.0f, dispatch::DispatchType::ignore);

    MatrixRig reference (false);

    for (auto* r : { &rig, &reference })
        r->instrument.prepareToPlay (sampleRate, blockSize);

    // The source runs at its full intensity from the start instead of fading it in.
    steps->resetIntensitySmoothing();

    juce::AudioSampleBuffer output (2, blockSize), expected (2, blockSize);

    // The rigs are driven block by block instead of through render, since the container has to
    // change while the note rings and a new prepare would start everything afresh.
    const auto renderBlock = [&] (bool withNote)
    {
        juce::MidiBuffer midi;

        if (withNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);

        // Each instrument gets its own MIDI buffer, so nothing the first one does to its events
        // can reach the second.
        auto referenceMidi = midi;
        output.clear();
        expected.clear();
        rig.instrument.processBlock (output, midi);
        reference.instrument.processBlock (expected, referenceMidi);
    };

    renderBlock (true);
    renderBlock (false);

    // The new source goes to the end of the chain, so index 1 still means the step source.
    rig.container->getGainChain()->getHandler()->add (new KeySource (&rig.instrument, "Other Key"), nullptr);

    for (int block = 0; block < 4; ++block)
    {
        renderBlock (false);

        // The first control values of a block ramp from the previous block's value.
        const auto ratio = output.getRMSLevel (0, 64, blockSize - 64) / expected.getRMSLevel (0, 64, blockSize - 64);
        // The source alternates between 0.25 and 1, so a voice stuck on an old buffer or an old
        // value misses the expected ratio in some block.
        EXPECT_NEAR (ratio, StepSource::stepOfBlock (steps->numBlocks - 1), 1.0e-2f) << "block " << block;
    }
}

TEST (MatrixModulator, ContainerDeletedLeavesItsReadersWithoutSources)
{
    MatrixRig rig (true);
    rig.connect (makeConnection (0, "Matrix", 0, 1.0));
    rig.render (64);
    // The entry must be bound first, or the null checks after the removal would prove nothing.
    ASSERT_NE (rig.matrix->getSourceTable().entries[0].read, nullptr);

    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container);
    // The removal deletes the container, so the rig's pointer would dangle from here on.
    rig.container = nullptr;

    // The table's entries pointed into the container's stores, which are gone.
    EXPECT_EQ (rig.matrix->getSourceTable().entries[0].read, nullptr);
    EXPECT_EQ (rig.matrix->getSourceTable().entries[0].record, nullptr);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // Playing a note now makes the voice start and read with a connection whose source no longer
    // exists.
    const auto output = rig.instrument.renderInBlocks (midi, 4 * blockSize, blockSize);
    EXPECT_FALSE (output.hasBeenCleared());
}

TEST (MatrixModulator, RingingNoteKeepsItsModulationWhenAnotherConnectionIsAdded)
{
    MatrixRig rig (true);
    rig.connect (makeConnection (0, "Matrix", 0, 1.0));
    rig.matrix->setAttribute (MatrixModulator::Value, 1.0f, dispatch::DispatchType::ignore);

    MatrixRig reference (false);

    for (auto* r : { &rig, &reference })
        r->instrument.prepareToPlay (sampleRate, blockSize);

    juce::AudioSampleBuffer output (2, blockSize), expected (2, blockSize);

    const auto renderBlock = [&] (bool withNote)
    {
        juce::MidiBuffer midi;

        if (withNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);

        auto referenceMidi = midi;
        output.clear();
        expected.clear();
        rig.instrument.processBlock (output, midi);
        reference.instrument.processBlock (expected, referenceMidi);
    };

    // The note starts once and is never repeated, so the later blocks show whether the ringing
    // voice itself keeps its modulation.
    renderBlock (true);
    renderBlock (false);

    // Every matrix modulator rebuilds its connections when the tree changes.
    rig.connect (makeConnection (0, "Elsewhere", 0, 1.0));

    for (int block = 0; block < 3; ++block)
    {
        renderBlock (false);
        // The whole block is measured here because the key source holds one value per note. If the
        // rebuilt connection lost the voice's state, the full Value of 1 would come through and
        // the ratio would rise from 0.504 to 1.
        const auto ratio = output.getRMSLevel (0, 0, blockSize) / expected.getRMSLevel (0, 0, blockSize);
        EXPECT_NEAR (ratio, 64.0f / 127.0f, 1.0e-2f) << "block " << block;
    }
}

} // namespace matrix_modulator_tests
} // namespace orvo
