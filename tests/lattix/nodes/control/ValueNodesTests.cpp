/*
 * Drives single-output control nodes and checks the numbers they send, their traits and the types
 * the factory builds. Most tests make a node by its factory path in a fresh network, attach a
 * recording target to its output holder, then change a parameter or call the node object's setter
 * and compare what was recorded. The recording is emptied between steps, so each expectation
 * covers only what was sent since the last one. The target keeps the recorder's raw address, so a
 * recorder has to stay where it was built for as long as its output may send.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/Converter.h"
#include "lattix/nodes/control/InputToggle.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "lattix/nodes/control/ValueNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

using namespace lattix;

namespace
{
/** Collects every value an output sends. */
struct Sink
{
    // The callback has no captures, so the recorder travels as a void pointer next to it and is
    // cast back on each send. Copying or moving the recorder would leave the target writing to the
    // old object.
    explicit Sink (parameter::dynamic_base_holder& holder)
    {
        holder.setTarget (new parameter::dynamic_base ({ this, [] (void* o, double v) { static_cast<Sink*> (o)->values.push_back (v); } }));
        values.clear();     // the target is sent the current value when it is set
    }

    // Hands over the recorded values and leaves the list empty, so a later check for "nothing
    // sent" is not misled by earlier steps.
    std::vector<double> take()      { return std::exchange (values, {}); }

    std::vector<double> values;
};

/** A control node made by its factory path in a network of the given polyphony. */
struct NodeRig
{
    // The node pointer is null if the path yields something other than an interpreted cable node,
    // hence the null checks in the tests. The polyphony has to be chosen here because the holder
    // takes it at construction, before the network exists.
    NodeRig (const juce::String& path, bool poly = false)
        : holder (poly)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (true, nettest::makeNode (path, "n"), true));
    }

    // Goes through the parameter, as a user's change would. Tests that need the same value to
    // arrive twice call the node object's setter instead.
    void set (const char* parameter, double v)      { node->getParameterFromName (parameter)->setValueSync (v); }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    InterpretedCableNode* node = nullptr;
};
}

// Checks each mode at 44.1 kHz, including its edge inputs. Examples: 100 ms is 1000 / 100 = 10 Hz,
// 441 Hz is 44100 / 441 = 100 samples, 500 ms is 60000 / 500 = 120 BPM. Zero gives 0 instead of a
// division by zero, frequencies of 0.001 and below give 0 samples, and 0.2 ms gives the same 60000
// BPM as 1 ms would. Midi2Freq takes the note divided by 127, the decibel modes treat -100 dB as
// silence, and an unknown mode passes the input through.
TEST (ConverterNode, EveryModeMatchesItsFormula)
{
    const double sr = 44100.0;
    struct Case { const char* mode; double x; double expected; };

    const Case cases[] = {
        { "Ms2Freq", 100.0, 10.0 }, { "Ms2Freq", 0.0, 0.0 },
        { "Freq2Ms", 50.0, 20.0 }, { "Freq2Ms", 0.0, 0.0 },
        { "Freq2Samples", 441.0, 100.0 }, { "Freq2Samples", 0.0005, 0.0 }, { "Freq2Samples", 0.001, 0.0 },
        { "Ms2Samples", 10.0, 441.0 },
        { "Samples2Ms", 441.0, 10.0 },
        { "Ms2BPM", 500.0, 120.0 }, { "Ms2BPM", 0.2, 60000.0 },
        { "Pitch2St", 2.0, 12.0 }, { "St2Pitch", -12.0, 0.5 },
        { "Pitch2Cent", 0.5, -1200.0 }, { "Cent2Pitch", 1200.0, 2.0 },
        { "Midi2Freq", 69.0 / 127.0, 440.0 }, { "Midi2Freq", 81.0 / 127.0, 880.0 },
        { "Freq2Norm", 20000.0, 1.0 },
        { "Gain2dB", 0.0, -100.0 }, { "Gain2dB", 1.0, 0.0 }, { "Gain2dB", 0.1, -20.0 }, { "Gain2dB", 1.0e-9, -100.0 },
        { "db2Gain", -20.0, 0.1 }, { "db2Gain", -100.0, 0.0 }, { "db2Gain", 6.0, std::pow (10.0, 0.3) },
        { "no such mode", 0.37, 0.37 },
    };

    for (const auto& c : cases)
    {
        NodeRig rig ("control.converter");
        ASSERT_NE (rig.node, nullptr);
        // The sample-based modes need the rate, so the node is prepared before any value is sent.
        rig.node->prepare ({ sr, 512, 1 });
        rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, c.mode, nullptr);

        // the parameter's own range is 0..1: the setter takes any value
        Sink sink (*rig.node->getParameterHolder());
        static_cast<control::converter<>*> (rig.node->getObjectPtr())->setValue (c.x);
        // One call must send exactly once; a repeated send would fail here even if its value were
        // right.
        ASSERT_EQ (sink.values.size(), 1u) << c.mode;
        // The tolerance grows with the expected value: 1e-9 up to 1, but 6e-5 for 60000, where an
        // absolute 1e-9 would be needlessly tight.
        EXPECT_NEAR (sink.values[0], c.expected, 1.0e-9 * juce::jmax (1.0, std::abs (c.expected))) << c.mode << " " << c.x;
    }
}

// The result in samples depends on the rate, so a prepare has to send again: 0.5 ms at 48 kHz is
// 0.5 * 48 = 24 samples.
TEST (ConverterNode, APrepareResendsTheLastValueAtTheNewRate)
{
    NodeRig rig ("control.converter");
    rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, "Ms2Samples", nullptr);
    Sink sink (*rig.node->getParameterHolder());

    rig.set ("Value", 0.5);
    EXPECT_EQ (sink.take(), (std::vector<double> { 0.0 })) << "no sample rate before the prepare";

    // half a millisecond at 48 kHz, without a new value
    rig.node->prepare ({ 48000.0, 512, 1 });
    const auto sent = sink.take();
    // The number of sends during a prepare is left open. The first and the last value are both
    // checked, so no stale result may come out at either end.
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.front(), 24.0);
    EXPECT_EQ (sent.back(), 24.0);

    // a mode change does not resend
    rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, "Ms2Freq", nullptr);
    EXPECT_TRUE (sink.take().empty());
}

// A value arriving at the unselected input is kept but not sent. That is why switching back to the
// first input later sends 0.2, which was set while the second was selected.
TEST (InputToggleNode, SendsOnlyTheSelectedInput)
{
    NodeRig rig ("control.input_toggle");
    ASSERT_NE (rig.node, nullptr);
    // Selected before the recorder is attached, so this switch leaves nothing in the recording.
    rig.set ("Input", 1.0);
    Sink sink (*rig.node->getParameterHolder());

    rig.set ("Value1", 0.2);
    EXPECT_TRUE (sink.take().empty());
    rig.set ("Value2", 0.8);
    EXPECT_EQ (sink.take(), (std::vector<double> { 0.8 }));
    rig.set ("Input", 0.0);
    EXPECT_EQ (sink.take(), (std::vector<double> { 0.2 }));
    rig.set ("Input", 1.0);
    EXPECT_EQ (sink.take(), (std::vector<double> { 0.8 }));
    rig.set ("Value1", 0.3);
    EXPECT_TRUE (sink.take().empty());
}

// The selection is held per voice. A change made outside a voice reaches all 256 and sends once
// for each voice it concerns: with voice 9 on the second input, the first value is sent 256 - 1 =
// 255 times.
TEST (InputToggleNode, TheAllVoicesScopeSendsOncePerVoiceThatSelectsTheValue)
{
    VoiceIndexHandler handler (true);
    control::input_toggle<256> toggle;
    toggle.prepare ({ 44100.0, 64, 1, &handler });
    Sink sink (toggle.getParameter());

    toggle.setInput (0.0);                  // all voices use the first value
    sink.take();

    handler.setVoiceIndex (9);
    toggle.setInput (1.0);                  // voice 9 switches to the second
    EXPECT_EQ (sink.take().size(), 1u);
    // Leaves the voice again; otherwise the next change would concern voice 9 alone, which no
    // longer uses the first value.
    handler.setVoiceIndex (-1);

    toggle.setValue1 (0.5);
    EXPECT_EQ (sink.take().size(), 255u);
}

// The scaling flag on the node and the trait in the registry must agree, as one is the negation of
// the other. The traits are looked up by the bare id, without the "control." prefix used for the
// factory path.
TEST (ValueNodes, PassThroughNodesSendTheValueAndDifferInScaling)
{
    // Keeps the shared registry alive across all cases, so traits registered for one node are not
    // dropped before the lookup.
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    struct Case { const char* id; bool normalised; };

    for (auto c : { Case { "normaliser", true }, Case { "unscaler", false }, Case { "locked_mod", true }, Case { "locked_mod_unscaled", false } })
    {
        NodeRig rig (juce::String ("control.") + c.id);
        ASSERT_NE (rig.node, nullptr) << c.id;
        EXPECT_EQ (rig.node->isUsingNormalisedRange(), c.normalised) << c.id;
        EXPECT_EQ (NodeTraitRegistry::hasTrait (c.id, "UseUnnormalisedModulation"), ! c.normalised) << c.id;
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (c.id, "IsControlNode")) << c.id;

        Sink sink (*rig.node->getParameterHolder());
        rig.set ("Value", 0.35);
        EXPECT_EQ (sink.take(), (std::vector<double> { 0.35 })) << c.id;
    }
}

TEST (ValueNodes, RandomSendsAFreshUniformNumberOnEveryChange)
{
    NodeRig rig ("control.random");
    Sink sink (*rig.node->getParameterHolder());

    // the same value again counts as a change
    auto& object = *static_cast<control::random<>*> (rig.node->getObjectPtr());

    // Calls the setter directly so that an unchanged value still triggers a new number.
    for (int i = 0; i < 1000; ++i)
        object.setValue (0.5);

    ASSERT_EQ (sink.values.size(), 1000u);
    double sum = 0.0;

    for (auto v : sink.values)
    {
        ASSERT_GE (v, 0.0);
        ASSERT_LT (v, 1.0);
        sum += v;
    }

    // The mean of 1000 uniform numbers has a standard error of about 0.009, so a margin of 0.05 is
    // more than five times that and a chance failure is very unlikely.
    EXPECT_NEAR (sum / 1000.0, 0.5, 0.05);
    EXPECT_NE (sink.values[0], sink.values[1]);
}

// Each trigger is a pair of sends, 0 then 1, and a repeated value triggers again. Two triggers
// therefore give four values.
TEST (ValueNodes, ResetterSendsZeroThenOneAndCountsEachTrigger)
{
    NodeRig rig ("control.resetter");
    Sink sink (*rig.node->getParameterHolder());

    auto& object = *static_cast<control::resetter<>*> (rig.node->getObjectPtr());
    // Only the difference is tested, so triggers from building the node or attaching the recorder
    // do not matter.
    const auto before = object.getTriggerCount();

    rig.set ("Value", 0.4);
    object.setValue (0.4);
    EXPECT_EQ (sink.take(), (std::vector<double> { 0.0, 1.0, 0.0, 1.0 }));
    EXPECT_EQ (object.getTriggerCount(), before + 2);
}

// Setting the value only stores it; the note-on sends it and the note-off sends nothing. In a
// monophonic network the prepare records an error for the node, while the same node in a
// polyphonic one reports OK.
TEST (ValueNodes, VoiceBangSendsItsValueOnNoteOnsOnlyAndNeedsAPolyphonicNetwork)
{
    NodeRig mono ("control.voice_bang", false);
    VoiceIndexHandler monoHandler (false);
    mono.node->prepare ({ 44100.0, 64, 1, &monoHandler });
    EXPECT_EQ (mono.network->getErrorHandler().getErrorForNode (mono.node).code, (uint32_t) Error::IllegalMonophony);

    NodeRig poly ("control.voice_bang", true);
    ASSERT_NE (poly.node, nullptr);
    VoiceIndexHandler handler (true);
    poly.node->prepare ({ 44100.0, 64, 1, &handler });
    EXPECT_EQ (poly.network->getErrorHandler().getErrorForNode (poly.node).code, (uint32_t) Error::OK);

    Sink sink (*poly.node->getParameterHolder());
    poly.set ("Value", 0.7);
    EXPECT_TRUE (sink.take().empty());

    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1), off (orvo::OrvoEvent::Type::NoteOff, 60, 0, 1);
    poly.node->handleOrvoEvent (on);
    EXPECT_EQ (sink.take(), (std::vector<double> { 0.7 }));
    poly.node->handleOrvoEvent (off);
    EXPECT_TRUE (sink.take().empty());
}

TEST (ValueNodes, EachOneOutputPathBuildsItsNodeOverTheDynamicHolder)
{
    using H = parameter::dynamic_base_holder;

    // the short names the factory registers are the nodes over the dynamic holder
    static_assert (std::is_same_v<control::normaliser<>, control::normaliser<H>>);
    static_assert (std::is_same_v<control::voice_bang<>, control::voice_bang<H>>);

    struct Case { const char* path; H* (*outputOf) (mothernode*); };

    // Turns a type into a plain function pointer, so nodes of different types fit in one table.
    // The argument only lets the compiler deduce T; it is null and never dereferenced.
    auto outputOf = [] <typename T> (T*) -> H* (*) (mothernode*)
    {
        return [] (mothernode* m) -> H*
        {
            // The checked cast makes a wrong type visible as null, which the test reports, where a
            // static cast would hide it.
            auto* object = dynamic_cast<T*> (m);
            return object != nullptr ? T::getOutput (object) : nullptr;
        };
    };

    const Case cases[] = {
        { "control.normaliser", outputOf ((control::normaliser<H>*) nullptr) },
        { "control.unscaler", outputOf ((control::unscaler<H>*) nullptr) },
        { "control.locked_mod", outputOf ((control::locked_mod<H>*) nullptr) },
        { "control.locked_mod_unscaled", outputOf ((control::locked_mod_unscaled<H>*) nullptr) },
        { "control.random", outputOf ((control::random<H>*) nullptr) },
        { "control.resetter", outputOf ((control::resetter<H>*) nullptr) },
        { "control.voice_bang", outputOf ((control::voice_bang<H>*) nullptr) },
        { "control.converter", outputOf ((control::converter<H, control::conversion_logic::dynamic>*) nullptr) },
        { "control.cable_pack", outputOf ((control::cable_pack<H>*) nullptr) },
        { "control.cable_table", outputOf ((control::cable_table<H>*) nullptr) },
    };

    for (const auto& c : cases)
    {
        NodeRig rig (c.path);
        ASSERT_NE (rig.node, nullptr) << c.path;

        auto* output = c.outputOf (static_cast<mothernode*> (rig.node->getEditedObjectPtr()));
        ASSERT_NE (output, nullptr) << c.path << " is not built as the named type";
        // Compares addresses, not values: the node must expose the very holder the object sends
        // through, or targets set on it would receive nothing.
        EXPECT_EQ (output, rig.node->getParameterHolder()) << c.path << ": the node shows the holder it sends through";
    }
}
