/*
 * Runs each multi-parameter logic on its own, with a recorder as the output's target, and then
 * checks the same nodes as the factory makes them. A test sets a parameter by name and gets back
 * the values sent during that call; logics that wait for the audio callback are driven by
 * processing blocks that hold no audio. State stays in the rig between calls, so the expected
 * values depend on the order of the steps. The last tests cover the registered traits and the skew
 * of the parameter ranges.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/MultiParameter.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
/** A logic node with its output connected to a target that records every value it gets. */
template <typename Logic, int NV = 1>
struct LogicRig
{
    using Node = control::multi_parameter<NV, parameter::dynamic_base_holder, Logic>;

    // Fills the parameter list first, since set() reaches the node only through its callbacks.
    // Without a handler the node is prepared for a single voice.
    explicit LogicRig (VoiceIndexHandler* h = nullptr)
    {
        node.createParameters (parameters);
        node.prepare ({ 44100.0, 512, 2, h });

        // The callback is a plain function with an object pointer, here the address of sent, so a
        // rig must not be moved or copied once it is built.
        recorder = new parameter::dynamic_base (parameter::ParameterCallback { &sent, [] (void* o, double v)
        {
            static_cast<std::vector<double>*> (o)->push_back (v);
        } });

        node.output->setTarget (recorder);
        // Connecting may already send the current value; the tests start from an empty record.
        sent.clear();
    }

    /** Sets a parameter by name and returns what was sent because of it. */
    std::vector<double> set (const char* name, double v)
    {
        // Clearing first keeps out values from earlier calls. A name that no parameter has calls
        // nothing and returns an empty list, just like a parameter that sends nothing.
        sent.clear();

        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);

        auto result = sent;
        sent.clear();
        return result;
    }

    std::vector<double> processBlock (int numSamples)
    {
        sent.clear();
        // No channels and no events, only a length: it is enough for nodes that just count samples
        // or wait for a callback.
        BlockData d { nullptr, nullptr, numSamples, 0, 0 };
        node.process (d);
        auto result = sent;
        sent.clear();
        return result;
    }

    Node node;
    parameter::data::List parameters;
    std::vector<double> sent;
    parameter::dynamic_base::Ptr recorder;
};

using V = std::vector<double>;
using namespace control::multilogic;
}

TEST (MultiParameterNodes, BangSendsTheValueOnEveryBangOnly)
{
    // Setting the value only stores it. A bang of 1 sends it, also when the same value was just
    // sent, and a bang of 0 does nothing.
    LogicRig<bang> rig;
    EXPECT_EQ (rig.set ("Value", 0.3), V {});
    EXPECT_EQ (rig.set ("Bang", 1.0), V { 0.3 });
    EXPECT_EQ (rig.set ("Bang", 1.0), V { 0.3 });
    EXPECT_EQ (rig.set ("Bang", 0.0), V {});
}

TEST (MultiParameterNodes, ChangeFiltersRepetitions)
{
    LogicRig<change> rig;
    EXPECT_EQ (rig.set ("Value", 0.5), V { 0.5 });
    EXPECT_EQ (rig.set ("Value", 0.5), V {});
    EXPECT_EQ (rig.set ("Value", 0.6), V { 0.6 });
}

TEST (MultiParameterNodes, CompareAndLogicOpSendTheirCombinations)
{
    LogicRig<compare> cmp;
    cmp.set ("Comparator", 2.0);                    // GT
    EXPECT_EQ (cmp.set ("Left", 0.7), V { 1.0 });
    // 0.7 > 0.2 is still true and 1.0 is sent again: repeated results are not filtered here.
    EXPECT_EQ (cmp.set ("Right", 0.2), V { 1.0 });
    EXPECT_EQ (cmp.set ("Right", 0.9), V { 0.0 });
    // Changing the comparator is enough to send a new result from the stored inputs, the larger of
    // 0.7 and 0.9.
    EXPECT_EQ (cmp.set ("Comparator", 7.0), V { 0.9 });    // MAX
    EXPECT_EQ (cmp.set ("Comparator", 42.0), V { 0.0 }) << "a comparator past the last sends 0";
    EXPECT_EQ (cmp.set ("Comparator", -1.0), V { 0.0 });

    LogicRig<logic_op> op;
    EXPECT_EQ (op.set ("Left", 1.0), V {}) << "the right input is undefined";
    // Now both inputs are defined, and from here on each change sends: 1 and 1 give 1, then 0 and
    // 1 give 0.
    EXPECT_EQ (op.set ("Right", 1.0), V { 1.0 });
    EXPECT_EQ (op.set ("Left", 0.0), V { 0.0 });
    op.node.reset();
    EXPECT_EQ (op.set ("Right", 1.0), V {}) << "after a reset both inputs are undefined again";
}

TEST (MultiParameterNodes, ArithmeticLogicsMatchTheirFormulas)
{
    {
        LogicRig<bipolar> rig;
        rig.set ("Scale", 1.0);
        EXPECT_EQ (rig.set ("Value", 0.75), V { 0.75 });
        ASSERT_EQ (rig.set ("Gamma", 2.0).size(), 1u);
        // The distance from the centre is bent, not the value: 0.75 is 0.25 above 0.5, which
        // doubled is 0.5; squared it is 0.25, halved 0.125, and back on the centre 0.625.
        EXPECT_DOUBLE_EQ (rig.set ("Value", 0.75)[0], 0.625);
    }
    {
        LogicRig<intensity> rig;
        rig.set ("Intensity", 0.5);
        EXPECT_EQ (rig.set ("Value", 0.0), V { 0.5 });
    }
    {
        LogicRig<pma> scaled;
        LogicRig<pma_unscaled> unscaled;

        for (auto* name : { "Value", "Multiply" })
        {
            scaled.set (name, 1.0);
            unscaled.set (name, 1.0);
        }

        // 1 * 1 + 0.5 = 1.5, which only the unscaled variant lets through.
        EXPECT_EQ (scaled.set ("Add", 0.5), V { 1.0 }) << "clamped";
        EXPECT_EQ (unscaled.set ("Add", 0.5), V { 1.5 });
    }
    {
        LogicRig<blend> rig;
        rig.set ("Value1", 0.2);
        rig.set ("Value2", 0.6);
        // The first call makes sure that exactly one value comes back, so that the index below is
        // valid. Setting the same alpha again sends again: 0.75 * 0.2 + 0.25 * 0.6 = 0.3.
        ASSERT_EQ (rig.set ("Alpha", 0.25).size(), 1u);
        EXPECT_DOUBLE_EQ (rig.set ("Alpha", 0.25)[0], 0.75 * 0.2 + 0.25 * 0.6);
    }
}

TEST (MultiParameterNodes, MinMaxMapsIntoItsRangeWithPolarity)
{
    struct Case { double polarity, value, expected; };

    // The range 0.2 to 0.6 is 0.4 wide, so 0.5 gives 0.2 + 0.5 * 0.4 = 0.4 with either polarity.
    // The value 1.0 tells them apart: it ends at the maximum, or at the minimum when inverted.
    for (auto c : { Case { 0.0, 0.5, 0.4 }, Case { 1.0, 0.5, 0.4 }, Case { 1.0, 1.0, 0.2 }, Case { 0.0, 1.0, 0.6 } })
    {
        LogicRig<minmax> rig;
        rig.set ("Minimum", 0.2);
        rig.set ("Maximum", 0.6);
        rig.set ("Polarity", c.polarity);
        const auto sent = rig.set ("Value", c.value);
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_NEAR (sent[0], c.expected, 1e-12) << c.polarity << " " << c.value;
    }

    LogicRig<minmax> stepped;
    stepped.set ("Maximum", 1.0);
    stepped.set ("Step", 0.25);
    // 0.6 lies 2.4 steps of 0.25 up and goes to the nearer one, 0.5.
    EXPECT_NEAR (stepped.set ("Value", 0.6)[0], 0.5, 1e-12);
}

TEST (MultiParameterNodes, DelayCableSendsOnceTheBlocksReachTheDelay)
{
    LogicRig<delay_cable> rig;
    // The delay is set before the value, whose arrival starts the count. One block makes 512
    // samples, two make 1024, which is past 1000. Values are sent only at a block, never in
    // between.
    rig.set ("DelayTimeSamples", 1000.0);
    EXPECT_EQ (rig.set ("Value", 0.4), V {});
    EXPECT_EQ (rig.processBlock (512), V {});
    EXPECT_EQ (rig.processBlock (512), V { 0.4 }) << "the second block reaches 1000 samples";
    EXPECT_EQ (rig.processBlock (512), V {}) << "sent once";

    rig.set ("DelayTimeSamples", 0.0);
    rig.set ("Value", 0.7);
    EXPECT_EQ (rig.processBlock (1), V { 0.7 }) << "a delay of 0 sends on the next callback";
}

TEST (MultiParameterNodes, APolyphonicChangeFromAllVoicesWaitsForEachVoice)
{
    // Until a voice index is set, the handler stands for all voices, so a change is stored for
    // each of them and sent when that voice next renders.
    VoiceIndexHandler handler (true);
    LogicRig<pma, 256> rig (&handler);

    EXPECT_EQ (rig.set ("Value", 0.5), V {}) << "all voices: nothing sent";

    handler.setVoiceIndex (3);
    EXPECT_EQ (rig.processBlock (64), V { 0.5 });
    EXPECT_EQ (rig.processBlock (64), V {}) << "once per voice";

    handler.setVoiceIndex (4);
    EXPECT_EQ (rig.processBlock (64), V { 0.5 });

    // a change while voice 4 renders reaches voice 4 only, at once
    EXPECT_EQ (rig.set ("Add", 0.25), V { 0.75 });
    handler.setVoiceIndex (5);
    // Voice 5 still gets 0.5, without the 0.25 that was added while voice 4 was current.
    EXPECT_EQ (rig.processBlock (64), V { 0.5 });
}

TEST (MultiParameterNodes, TheFactoryMakesEveryLogicAsACableNodeWithItsTraits)
{
    // the registry lives as long as someone holds it, as the main controller does
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        for (auto id : { "bipolar", "blend", "intensity", "pma", "pma_unscaled", "minmax", "logic_op", "bang", "compare", "change", "delay_cable" })
        {
            // Two copies in each polyphony pass: the counts below would rise if making a node
            // added its id to a trait again.
            for (int copy = 0; copy < 2; ++copy)
            {
                auto* n = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (true, nettest::makeNode (juce::String ("control.") + id, id + juce::String (copy)), true));
                ASSERT_NE (n, nullptr) << id;
                EXPECT_NE (n->getParameterHolder(), nullptr) << id;
                EXPECT_EQ (n->isPolyphonic(), poly) << id;
            }

            for (auto trait : { "IsPolyphonic", "IsControlNode", "OutsideSignalPath" })
            {
                const auto ids = NodeTraitRegistry::getNodeIds (trait);
                int count = 0;

                // Counts the matches instead of stopping at the first, as a duplicate entry is
                // what would go wrong.
                for (const auto& s : ids)
                    count += s == id ? 1 : 0;

                EXPECT_EQ (count, 1) << id << " once under " << trait;
            }

            EXPECT_TRUE (NodeTraitRegistry::hasTrait (id, "IsControlNode")) << id;
        }
    }

    for (auto id : { "bang", "change", "delay_cable", "minmax", "pma_unscaled" })
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (id, "UseUnnormalisedModulation")) << id;

    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("pma", "UseUnnormalisedModulation"));
}

TEST (MultiParameterNodes, CentredParametersPutTheirCentreAtTheMiddleOfTheKnob)
{
    struct Case { const char* name; float skew; };

    // Stops at the first parameter of that name. Reaching the end is a failure, so a misspelt name
    // cannot pass unnoticed.
    const auto check = [] (const parameter::data::List& list, Case c)
    {
        for (const auto& p : list)
        {
            if (p.id != c.name)
                continue;

            EXPECT_FLOAT_EQ ((float) p.range.skew, c.skew) << c.name;

            // A skew s moves the proportion p to p to the power of s. For Gamma the value 1.0 lies
            // a third of the way up, and (1/3)^0.6309 = 0.5; for Skew it lies at 1/11, and
            // (1/11)^0.2891 = 0.5. A skew of 1 is linear and has no such centre.
            if (c.skew != 1.0f)
                EXPECT_NEAR (p.range.convertTo0to1 (1.0, false), 0.5, 1e-6) << c.name;
            return;
        }

        ADD_FAILURE() << "no parameter " << c.name;
    };

    LogicRig<bipolar> b;
    check (b.parameters, { "Gamma", 0.6309298f });
    check (b.parameters, { "Scale", 1.0f });

    LogicRig<minmax> m;
    check (m.parameters, { "Skew", 0.2890648f });
    check (m.parameters, { "Minimum", 1.0f });
}
