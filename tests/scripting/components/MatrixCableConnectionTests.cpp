#include "scripting/components/MatrixCableConnection.h"
#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"

#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/matrix/MatrixIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace orvo
{
namespace matrix_cable_connection_tests
{

using Slider = ScriptingApi::Content::ScriptSlider;
using Connection = Slider::MatrixCableConnection;
using Cable = lattix::routing::GlobalRoutingManager::Cable;

/** The matrix instrument whose "Knob" (target "KnobTarget") drives the sine's gain, so that
    what the connection hands to the control callback can be read back as the gain.
*/
struct CableRig  : public testing::ModulationMatrixInstrument
{
    CableRig()
    {
        knob = dynamic_cast<Slider*> (script->getScriptingContent()->getComponentById ("Knob"));
        EXPECT_EQ (run ("knob.set(\"processorId\", \"Sine\"); knob.set(\"parameterId\", \"Gain\"); knob.setValue(0.5);"), "");
        sine->setAttribute (ModulatorSynth::Gain, untouchedGain, dispatch::DispatchType::sync);
    }

    Connection* connection() const      { return dynamic_cast<Connection*> (knob->getMatrixConnection()); }

    Cable* cable (const juce::String& id)
    {
        auto slot = lattix::routing::GlobalRoutingManager::getOrCreate (&instrument)->getSlotBase (id, lattix::routing::GlobalRoutingManager::SlotType::Cable);
        return dynamic_cast<Cable*> (slot.get());
    }

    /** Adds a connection to the knob's target with the properties given. */
    juce::ValueTree connect (int sourceIndex, int mode, double intensity, bool inverted = false,
                             int auxIndex = -1, double auxIntensity = 0.0, const juce::String& target = "KnobTarget")
    {
        juce::ValueTree c (MatrixIds::Connection);
        c.setProperty (MatrixIds::SourceIndex, sourceIndex, nullptr);
        c.setProperty (MatrixIds::TargetId, target, nullptr);
        c.setProperty (MatrixIds::Mode, mode, nullptr);
        c.setProperty (MatrixIds::Inverted, inverted, nullptr);
        c.setProperty (MatrixIds::Intensity, intensity, nullptr);
        c.setProperty (MatrixIds::AuxIndex, auxIndex, nullptr);
        c.setProperty (MatrixIds::AuxIntensity, auxIntensity, nullptr);
        connections().appendChild (c, nullptr);
        return c;
    }

    float gain() const      { return sine->getAttribute (ModulatorSynth::Gain); }

    /** The gain before the connection first calls the knob's control callback. */
    static constexpr float untouchedGain = 0.125f;

    Slider* knob = nullptr;
};

TEST (MatrixCableConnection, ASliderTargetThatIsNoModulatorGetsACableConnection)
{
    CableRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto* c = rig.connection();
    ASSERT_NE (c, nullptr);

    EXPECT_EQ (c->getSourceNames().joinIntoString ("|"), "LFO1|LFO2");
    EXPECT_TRUE (c->getTargets().isEmpty());

    // The sources send into cables named after them; the knob's display asks the connection.
    EXPECT_EQ (rig.container->getNumCables (1), 2) << "both LFOs drive their cables";
    auto query = rig.script->getModulationQueryFunctionForParameter (0);
    ASSERT_NE (query, nullptr);

    // Without connections the display shows the plain value and the slider gets its own value.
    const auto d = query->getDisplayValue (nullptr, 0.25, { 0.0, 1.0 });
    EXPECT_FALSE (d.modulationActive);
    EXPECT_DOUBLE_EQ (d.valueNormalized, 0.25);
    EXPECT_DOUBLE_EQ (d.scaledValue, 0.25);
    EXPECT_DOUBLE_EQ (d.addValue, 0.0);

    rig.cable ("LFO1")->sendValue (nullptr, 0.9);
    EXPECT_FLOAT_EQ (rig.gain(), CableRig::untouchedGain) << "a cable without a connection to the knob calls nothing";

    c->updateValue();
    EXPECT_FLOAT_EQ (rig.gain(), 0.5f) << "an update without connections hands on the knob's own value";

    // The same id again keeps the connection; the empty id ends it and its display query.
    rig.knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "KnobTarget", false);
    EXPECT_EQ (rig.connection(), c);
    rig.knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "", false);
    EXPECT_EQ (rig.knob->getMatrixConnection(), nullptr);
    EXPECT_FALSE (query->getDisplayValue (nullptr, 0.25, { 0.0, 1.0 }).modulationActive);
    EXPECT_DOUBLE_EQ (query->getDisplayValue (nullptr, 0.25, { 0.0, 1.0 }).valueNormalized, 0.0) << "the neutral record";
}

TEST (MatrixCableConnection, CableValuesScaleOrAddToTheSliderValueByMode)
{
    struct Case
    {
        const char* what;
        int mode;
        double intensity;
        bool inverted;
        double cableValue;
        float expected;
    };

    const Case cases[] = {
        { "scale with intensity 0 leaves the value", 0, 0.0, false, 0.0, 0.5f },
        { "scale with intensity 1 and value 0 gives 0", 0, 1.0, false, 0.0, 0.0f },
        { "scale with intensity 1 follows the cable", 0, 1.0, false, 0.5, 0.25f },
        { "scale with half intensity", 0, 0.5, false, 0.0, 0.25f },
        { "inverted 0.25 counts as 0.75", 0, 1.0, true, 0.25, 0.375f },
        { "unipolar add", 1, 0.25, false, 1.0, 0.75f },
        { "bipolar add at 0.5 adds nothing", 2, 0.25, false, 0.5, 0.5f },
        { "bipolar add at 1 adds the intensity", 2, 0.25, false, 1.0, 0.75f },
        { "bipolar add at 0 subtracts it", 2, 0.25, false, 0.0, 0.25f },
        { "negative intensity subtracts", 1, -0.25, false, 1.0, 0.25f },
        { "the sum is held in the range", 1, 1.0, false, 1.0, 1.0f },
        { "an intensity past 1 counts as 1", 1, 3.0, false, 0.25, 0.75f },
    };

    for (const auto& k : cases)
    {
        CableRig rig;
        rig.connect (1, k.mode, k.intensity, k.inverted);
        ASSERT_EQ (rig.connection()->getTargets().size(), 1) << k.what;

        rig.cable ("LFO2")->sendValue (nullptr, k.cableValue);
        EXPECT_NEAR (rig.gain(), k.expected, 1.0e-6) << k.what;
    }
}

TEST (MatrixCableConnection, ConnectionsOutsideTheSourceListOrForOtherTargetsGetNoTarget)
{
    CableRig rig;
    auto* c = rig.connection();
    ASSERT_NE (c, nullptr);

    rig.connect (-1, 0, 1.0);
    rig.connect (2, 0, 1.0);
    rig.connect (0, 0, 1.0, false, -1, 0.0, "Matrix");
    EXPECT_TRUE (c->getTargets().isEmpty());

    rig.cable ("LFO1")->sendValue (nullptr, 0.0);
    EXPECT_FLOAT_EQ (rig.gain(), CableRig::untouchedGain);

    // Removing a connection of the knob takes its target away, and the value is plain again.
    auto mine = rig.connect (0, 0, 1.0);
    ASSERT_EQ (c->getTargets().size(), 1);
    rig.cable ("LFO1")->sendValue (nullptr, 0.0);
    EXPECT_FLOAT_EQ (rig.gain(), 0.0f);

    rig.connections().removeChild (mine, nullptr);
    EXPECT_TRUE (c->getTargets().isEmpty());
    EXPECT_EQ (c->getNumScaleTargets(), 0);
    rig.cable ("LFO1")->sendValue (nullptr, 0.5);
    c->updateValue();
    EXPECT_FLOAT_EQ (rig.gain(), 0.5f);
}

TEST (MatrixCableConnection, ATargetIdChangedLaterMovesTheConnectionInOrOut)
{
    CableRig rig;
    auto* c = rig.connection();
    auto other = rig.connect (0, 0, 1.0, false, -1, 0.0, "Matrix");
    EXPECT_TRUE (c->getTargets().isEmpty());

    // The target id is followed asynchronously, on the message thread.
    other.setProperty (MatrixIds::TargetId, "KnobTarget", nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_EQ (c->getTargets().size(), 1);

    other.setProperty (MatrixIds::TargetId, "Matrix", nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (c->getTargets().isEmpty());
}

// The matrix popup fills an empty connection of the target (source -1) with the chosen
// source: the connection starts driving the knob then, and stops when its source is cleared.
TEST (MatrixCableConnection, AConnectionWhoseSourceIsSetLaterDrivesTheKnob)
{
    CableRig rig;
    auto* c = rig.connection();
    auto empty = MatrixIds::Helpers::getOrCreateConnection (rig.connections(), &rig.instrument, "KnobTarget", -1);
    ASSERT_TRUE (empty.isValid());
    EXPECT_TRUE (c->getTargets().isEmpty()) << "no source, no target";

    auto filled = MatrixIds::Helpers::getOrCreateConnection (rig.connections(), &rig.instrument, "KnobTarget", 1);
    ASSERT_EQ (filled, empty) << "the empty connection takes the source";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_EQ (c->getTargets().size(), 1);
    EXPECT_EQ (c->getTargets()[0]->getSourceIndex(), 1);

    filled.setProperty (MatrixIds::Mode, 1, nullptr);
    filled.setProperty (MatrixIds::Intensity, 0.25, nullptr);
    rig.cable ("LFO2")->sendValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (rig.gain(), 0.75f);

    // Set past the source list the connection leaves the knob alone, and comes back with a
    // valid source; cleared, the container drops the connection and the target goes with it.
    filled.setProperty (MatrixIds::SourceIndex, 7, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (c->getTargets().isEmpty());
    rig.cable ("LFO2")->sendValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (rig.gain(), 0.5f) << "no longer driven by LFO2";

    filled.setProperty (MatrixIds::SourceIndex, 1, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (c->getTargets().size(), 1);

    filled.setProperty (MatrixIds::SourceIndex, -1, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (filled.getParent().isValid());
    EXPECT_TRUE (c->getTargets().isEmpty());
}

TEST (MatrixCableConnection, ChangingModeMovesTheTargetBetweenTheScaleAndAddLists)
{
    CableRig rig;
    auto* c = rig.connection();
    auto connection = rig.connect (0, 0, 0.5);
    EXPECT_EQ (c->getNumScaleTargets(), 1);
    EXPECT_EQ (c->getNumAddTargets(), 0);

    connection.setProperty (MatrixIds::Mode, 2, nullptr);
    EXPECT_EQ (c->getNumScaleTargets(), 0);
    EXPECT_EQ (c->getNumAddTargets(), 1);

    rig.cable ("LFO1")->sendValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (rig.gain(), 1.0f) << "0.5 + 0.5 * (2 * 1 - 1)";

    // Intensity, inversion and source follow their properties too.
    connection.setProperty (MatrixIds::Intensity, 0.25, nullptr);
    EXPECT_FLOAT_EQ (rig.gain(), 0.75f);
    connection.setProperty (MatrixIds::Inverted, true, nullptr);
    rig.cable ("LFO1")->sendValue (nullptr, 0.0);
    EXPECT_FLOAT_EQ (rig.gain(), 0.75f) << "0 inverted is 1";

    connection.setProperty (MatrixIds::SourceIndex, 1, nullptr);
    rig.cable ("LFO1")->sendValue (nullptr, 1.0);
    rig.cable ("LFO2")->sendValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (rig.gain(), 0.25f) << "LFO2's 1 inverted is 0, bipolar -1";
    EXPECT_EQ (c->getTargets()[0]->getSourceIndex(), 1);
}

TEST (MatrixCableConnection, AnAuxSourceWeighsTheIntensity)
{
    struct Case
    {
        const char* what;
        double auxIntensity;
        double auxValue;
        float expected;
    };

    // Unipolar add, intensity 0.5, main cable 1: the aux factor is i * aux + (1 - i).
    const Case cases[] = {
        { "full aux at 0.5 halves the intensity", 1.0, 0.5, 0.75f },
        { "full aux at 0 mutes the connection", 1.0, 0.0, 0.5f },
        { "aux intensity 0 leaves the connection", 0.0, 0.0, 1.0f },
        { "half aux at 0", 0.5, 0.0, 0.75f },
        { "a non-finite aux intensity counts as 0", std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0f },
    };

    for (const auto& k : cases)
    {
        CableRig rig;
        rig.cable ("LFO2")->sendValue (nullptr, k.auxValue);
        rig.connect (0, 1, 0.5, false, 1, k.auxIntensity);

        auto* t = rig.connection()->getTargets()[0];
        ASSERT_NE (t->getAux(), nullptr) << k.what;

        // Both are listed by their cables under their display ids.
        EXPECT_EQ (t->getTargetId(), "CableMatrix");
        EXPECT_EQ (t->getAux()->getTargetId(), "CableMatrixAux");
        EXPECT_TRUE (rig.cable ("LFO1")->containsTarget (t));
        EXPECT_TRUE (rig.cable ("LFO2")->containsTarget (t->getAux()));
        rig.cable ("LFO1")->sendValue (nullptr, 1.0);
        EXPECT_NEAR (rig.gain(), k.expected, 1.0e-6) << k.what;
    }

    // AuxIndex -1 removes the aux again.
    CableRig rig;
    auto connection = rig.connect (0, 1, 0.5, false, 1, 1.0);
    connection.setProperty (MatrixIds::AuxIndex, -1, nullptr);
    EXPECT_EQ (rig.connection()->getTargets()[0]->getAux(), nullptr);
    rig.cable ("LFO1")->sendValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (rig.gain(), 1.0f);
}

// A connection tree read from a saved preset can hold "nan" as intensity: the connection
// then counts as one without reach instead of handing a broken value to the knob.
TEST (MatrixCableConnection, ANotANumberIntensityCountsAsNoIntensity)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { const char* what; int mode; };
    const Case cases[] = { { "scale", 0 }, { "unipolar add", 1 }, { "bipolar add", 2 } };

    for (const auto& k : cases)
    {
        CableRig rig;
        auto connection = rig.connect (0, k.mode, 0.5);
        connection.setProperty (MatrixIds::Intensity, nan, nullptr);
        rig.cable ("LFO1")->sendValue (nullptr, 1.0);
        EXPECT_FLOAT_EQ (rig.gain(), 0.5f) << k.what << ": the knob keeps its own value";

        const auto d = rig.connection()->getDisplayValue (0.5, { 0.0, 1.0 });
        EXPECT_TRUE (std::isfinite (d.scaledValue) && std::isfinite (d.addValue)
                     && std::isfinite (d.modMinValue) && std::isfinite (d.modMaxValue)) << k.what;
    }
}

TEST (MatrixCableConnection, TheDisplayShowsTheReachOfTheConnections)
{
    CableRig rig;
    rig.connect (0, 0, 0.5);
    rig.connect (1, 2, 0.25);
    rig.cable ("LFO1")->sendValue (nullptr, 0.0);
    rig.cable ("LFO2")->sendValue (nullptr, 1.0);

    auto query = rig.script->getModulationQueryFunctionForParameter (0);
    ASSERT_NE (query, nullptr);
    const auto d = query->getDisplayValue (nullptr, 0.5, { 0.0, 1.0 });

    EXPECT_TRUE (d.modulationActive);
    EXPECT_DOUBLE_EQ (d.valueNormalized, 0.5);
    EXPECT_DOUBLE_EQ (d.scaledValue, 0.25) << "0.5 * (0.5 * 0 + 0.5)";
    EXPECT_DOUBLE_EQ (d.addValue, 0.25);
    EXPECT_DOUBLE_EQ (d.modMinValue, 0.0) << "min (0.25 - 0.25, 0.75)";
    EXPECT_DOUBLE_EQ (d.modMaxValue, 0.75);

    // The slider gets 0.5 * 0.5 + 0.25.
    EXPECT_FLOAT_EQ (rig.gain(), 0.5f);
}

TEST (MatrixCableConnection, TargetDataAndDisplayBuffersAnswerPerSource)
{
    CableRig rig;
    rig.connect (1, 0, 0.5);
    auto* c = rig.connection();

    EXPECT_EQ (c->getSourceObject (0), nullptr);
    auto* buffer = dynamic_cast<SimpleRingBuffer*> (c->getSourceObject (1));
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ ((int) buffer->getPropertyObject()->getProperty ("BufferLength"), Connection::displayBufferLength);

    const auto data = rig.knob->getMatrixTargetData (1);
    EXPECT_EQ (data.processor.get(), rig.script);
    EXPECT_EQ (data.parameterIndex, 0);
    EXPECT_DOUBLE_EQ (data.parameterRange.end, 1.0);
    EXPECT_EQ (data.connectionMode, 0);

    rig.connections().getChild (0).setProperty (MatrixIds::Mode, 2, nullptr);
    EXPECT_EQ (rig.knob->getMatrixTargetData (1).connectionMode, 2);
    EXPECT_EQ (rig.knob->getMatrixTargetData (0).connectionMode, 0) << "no connection of that source";
}

TEST (MatrixCableConnection, ValuesArrivingOnTheAudioThreadAreShownInTheDisplayBuffer)
{
    CableRig rig;
    rig.prepare();
    rig.connect (0, 1, 0.5);
    auto* buffer = dynamic_cast<SimpleRingBuffer*> (rig.connection()->getSourceObject (0));
    ASSERT_NE (buffer, nullptr);

    std::thread audio ([&]
    {
        auto& handler = rig.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();
        rig.cable ("LFO1")->sendValue (nullptr, 1.0);
        handler.removeThreadIdFromAudioThreadList();
    });
    audio.join();

    // One block's worth of display samples (the block length over 8) holds the added 0.5.
    const auto& written = buffer->getWriteBuffer();
    ASSERT_GT (written.getNumChannels(), 0);
    const auto expectedSamples = testing::ModulationMatrixInstrument::blockSize / Connection::displayDownsampling;
    int numWritten = 0;

    for (int i = 0; i < written.getNumSamples(); ++i)
        numWritten += written.getSample (0, i) == 0.5f ? 1 : 0;

    EXPECT_EQ (numWritten, expectedSamples);
}

TEST (MatrixCableConnection, AVoiceStartSourceFeedsItsDisplayFromTheTimer)
{
    CableRig rig;
    rig.prepare();
    auto* sources = rig.container->getGainChain();
    sources->getHandler()->add (sources->getFactoryType()->createFromType ("Velocity", "Velocity").release(), nullptr);

    // The source list is taken when the connection is made: a new target id makes a new one.
    rig.knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Other", false);
    auto* c = rig.connection();
    ASSERT_NE (c, nullptr);
    ASSERT_EQ (c->getSourceNames().joinIntoString ("|"), "LFO1|LFO2|Velocity");
    EXPECT_EQ (rig.container->getNumCables (0), 1) << "the velocity drives its cable at each voice start";

    rig.connect (2, 1, 0.5, false, -1, 0.0, "Other");
    rig.connect (0, 1, 0.5, false, -1, 0.0, "Other");
    auto targets = c->getTargets();
    ASSERT_EQ (targets.size(), 2);
    EXPECT_TRUE (targets[0]->isVoiceStartSource());
    EXPECT_FALSE (targets[1]->isVoiceStartSource());

    rig.cable ("Velocity")->sendValue (nullptr, 1.0);
    EXPECT_FLOAT_EQ (rig.gain(), 1.0f);

    // The updater's ticks write the last voice-start value into the display buffer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (targets[0]->isTimerRunning());
    EXPECT_FALSE (targets[1]->isTimerRunning());

    const auto& written = targets[0]->getRingBuffer()->getWriteBuffer();
    int numWritten = 0;

    for (int i = 0; i < written.getNumSamples(); ++i)
        numWritten += written.getSample (0, i) == 0.5f ? 1 : 0;

    EXPECT_GT (numWritten, 0);
}

// Cable values keep arriving from an audio thread while another thread adds, retargets and
// removes connections and changes their modes and aux sources: every update sees whole lists.
TEST (MatrixCableConnectionConcurrency, ConnectionsChangeWhileValuesArrive)
{
    CableRig rig;
    rig.prepare();
    auto* cable1 = rig.cable ("LFO1");
    auto* cable2 = rig.cable ("LFO2");
    std::atomic<bool> done { false };
    std::atomic<int> sent { 0 };

    std::thread audio ([&]
    {
        auto& handler = rig.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; ! done.load() || i < 200; ++i)
        {
            cable1->sendValue (nullptr, (i % 100) * 0.01);
            cable2->sendValue (nullptr, 1.0 - (i % 50) * 0.02);
            sent.fetch_add (1);
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    for (int round = 0; round < 150; ++round)
    {
        auto a = rig.connect (round % 2, round % 3, 0.5, round % 2 == 0, 1, 0.5);
        auto b = rig.connect (1, 0, 0.25);
        a.setProperty (MatrixIds::Mode, (round + 1) % 3, nullptr);
        a.setProperty (MatrixIds::AuxIndex, round % 3 == 0 ? -1 : 0, nullptr);
        b.setProperty (MatrixIds::SourceIndex, 0, nullptr);
        rig.connections().removeChild (a, nullptr);

        if (round % 5 == 0)
            rig.connections().removeAllChildren (nullptr);
    }

    done.store (true);
    audio.join();
    EXPECT_GE (sent.load(), 200);

    // What is left is consistent: every connection still in the tree has exactly one target.
    auto* c = rig.connection();
    EXPECT_EQ (c->getTargets().size(), rig.connections().getNumChildren());
    EXPECT_EQ (c->getNumScaleTargets() + c->getNumAddTargets(), c->getTargets().size());

    const auto g = rig.gain();
    EXPECT_GE (g, 0.0f);
    EXPECT_LE (g, 1.0f);
}

// The knob's connection is replaced, pointed at a matrix modulator and back, and its
// connections renamed away and back while the container renders and its sources send on the
// audio thread; a source module goes away in the middle.
TEST (MatrixCableConnectionConcurrency, ConnectionsAndSourcesGoWhileTheContainerRenders)
{
    CableRig rig;
    rig.prepare();

    for (int i = 0; i < 4; ++i)
        rig.connect (i % 2, i % 3, 0.5, i == 1, i % 2 == 0 ? 1 : -1, 0.5);

    std::atomic<bool> done { false };
    std::atomic<int> rendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, testing::ModulationMatrixInstrument::blockSize);

        for (int i = 0; ! done.load() || i < 50; ++i)
        {
            juce::MidiBuffer midi;
            buffer.clear();
            rig.instrument.processBlock (buffer, midi);
            rendered.fetch_add (1);
        }
    });

    auto* knob = rig.knob;

    for (int round = 0; round < 60; ++round)
    {
        auto c = rig.connections().getChild (round % rig.connections().getNumChildren());
        c.setProperty (MatrixIds::TargetId, "Matrix", nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        c.setProperty (MatrixIds::TargetId, "KnobTarget", nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", round % 2 == 0 ? "Matrix" : "", false);
        knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "KnobTarget", false);
        c.setProperty (MatrixIds::AuxIntensity, std::numeric_limits<double>::quiet_NaN(), nullptr);

        if (round == 30)
        {
            auto* sources = rig.container->getGainChain();
            sources->getHandler()->remove (sources->getHandler()->getProcessor (1));
        }
    }

    done.store (true);
    audio.join();
    EXPECT_GE (rendered.load(), 50);

    auto* c = dynamic_cast<Connection*> (knob->getMatrixConnection());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getNumScaleTargets() + c->getNumAddTargets(), c->getTargets().size());
    const auto g = rig.gain();
    EXPECT_TRUE (g >= 0.0f && g <= 1.0f);
}

// A voice-start source sends at each voice start on the audio thread while its display is fed
// from the interface timer on the message thread: the buffers hold the last values only.
TEST (MatrixCableConnectionConcurrency, VoiceStartValuesOnTheAudioThreadAndTheTimerFillTheDisplayAlike)
{
    CableRig rig;
    rig.prepare();
    auto* sources = rig.container->getGainChain();
    sources->getHandler()->add (sources->getFactoryType()->createFromType ("Velocity", "Velocity").release(), nullptr);
    rig.knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Other", false);

    for (const int mode : { 0, 1, 2 })
        rig.connect (2, mode, 0.5, false, -1, 0.0, "Other");

    auto targets = rig.connection()->getTargets();
    ASSERT_EQ (targets.size(), 3);

    std::atomic<bool> done { false };
    std::atomic<int> sent { 0 };

    std::thread audio ([&]
    {
        auto& handler = rig.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; ! done.load() || i < 200; ++i)
        {
            rig.cable ("Velocity")->sendValue (nullptr, 1.0);
            sent.fetch_add (1);
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    // The display's timer ticks only in this thread's message loop: on a loaded machine the
    // audio thread may not have sent anything yet, and a tick then shows what no source sent.
    while (sent.load() == 0)
        std::this_thread::yield();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    done.store (true);
    audio.join();

    const auto expectedOf = [] (int i) { return i == 0 ? 1.0f : 0.5f; };

    // A loaded machine may hold the timer back: its ticks are waited for, not a fixed time.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        for (int i = 0; i < targets.size(); ++i)
        {
            const auto& written = targets[i]->getRingBuffer()->getWriteBuffer();
            bool found = false;

            for (int s = 0; s < written.getNumSamples() && ! found; ++s)
                found = written.getSample (0, s) == expectedOf (i);

            if (! found)
                return false;
        }

        return true;
    }, 10000));

    // What the buffers hold came from the timer: the last value of each connection.
    for (int i = 0; i < targets.size(); ++i)
    {
        const auto expected = expectedOf (i);
        const auto& written = targets[i]->getRingBuffer()->getWriteBuffer();
        int numOther = 0, numExpected = 0;

        for (int s = 0; s < written.getNumSamples(); ++s)
        {
            const auto v = written.getSample (0, s);
            numExpected += v == expected ? 1 : 0;
            numOther += (v != expected && v != 0.0f) ? 1 : 0;
        }

        EXPECT_GT (numExpected, 0) << "mode " << i;
        EXPECT_EQ (numOther, 0) << "mode " << i;
    }
}

// Recompiling the script deletes the knob with its connection and builds both again while the
// container renders and its sources drive the knob on the audio thread.
TEST (MatrixCableConnectionConcurrency, TheKnobIsRebuiltWhileTheContainerRenders)
{
    CableRig rig;
    rig.prepare();

    for (int i = 0; i < 3; ++i)
        rig.connect (i % 2, i, 0.5, false, i == 1 ? 0 : -1, 0.5);

    std::atomic<bool> done { false };
    std::atomic<int> rendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, testing::ModulationMatrixInstrument::blockSize);

        for (int i = 0; ! done.load() || i < 50; ++i)
        {
            juce::MidiBuffer midi;
            buffer.clear();
            rig.instrument.processBlock (buffer, midi);
            rendered.fetch_add (1);
        }
    });

    for (int round = 0; round < 4; ++round)
    {
        std::atomic<int> outcome { 0 };
        rig.script->compileScript ([&outcome] (const JavascriptProcessor::SnippetResult& r) { outcome.store (r.r.wasOk() ? 1 : -1); });

        // With the audio running the compile goes through the script thread: wait generously.
        for (int wait = 0; wait < 400 && outcome.load() == 0; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

        EXPECT_EQ (outcome.load(), 1) << round;
    }

    done.store (true);
    audio.join();
    EXPECT_GE (rendered.load(), 50);

    auto* knob = dynamic_cast<Slider*> (rig.script->getScriptingContent()->getComponentById ("Knob"));
    ASSERT_NE (knob, nullptr);
    auto* c = dynamic_cast<Connection*> (knob->getMatrixConnection());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getTargets().size(), 3);
}

} // namespace matrix_cable_connection_tests
} // namespace orvo
