/*
 * Drives the smoothed parameter object block by block and compares what it reports with ramps
 * computed in the tests. The Rig plays the part of the node: it sends parameter values through
 * their callbacks, processes a block and then polls handleModulation, which hands out a value only
 * when there is a new one. Later tests cover single voices, and the last group creates the real
 * nodes in a network to check their parameters, stored mode and traits.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SmoothedParameter.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace lattix;

namespace
{
// The last argument selects the scaled form; smootherOf below names both forms.
template <int NV>
using Smoothed = control::smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, true>;

/** A smoothed parameter object driven by hand, its parameters applied at their defaults as a
    node applies them.
*/
template <int NV = 1>
struct Rig
{
    // The voice handler is polyphonic only when the object has more than one voice.
    Rig (double sampleRate, int blockSize, double timeMs, const char* mode = "Linear Ramp")
        : handler (NV > 1)
    {
        parameter::data::List l;
        object.createParameters (l);

        for (auto& p : l)
            parameters.add (p);

        // The parameters and the mode are in place before prepare and reset, so the object starts
        // at rest at 0 with the smoother under test selected.
        set ("SmoothingTime", timeMs);
        set ("Enabled", 1.0);
        set ("Value", 0.0);
        object.getSmoother().setMode (mode);
        object.prepare ({ sampleRate, blockSize, 1, &handler });
        object.reset();
        // Taking this report here means that the first step of a test shows only what the test
        // itself caused.
        report();   // the reset's report of the start value
    }

    // Calls the callback of the parameter with this id. An id that matches none changes nothing
    // and gives no error.
    void set (const char* id, double v)
    {
        for (auto& p : parameters)
            if (p.id == id)
                p.callback.call (v);
    }

    /** One block; the value it reported, if any. */
    std::optional<double> step (int numSamples = 16)
    {
        // One channel filled with a constant, so that a change to the audio would show in the
        // check after process.
        std::vector<float> samples ((size_t) numSamples, 0.5f);
        float* ch[1] = { samples.data() };
        BlockData d { ch, nullptr, numSamples, 0, 1 };
        object.process (d);

        for (auto s : samples)
            EXPECT_EQ (s, 0.5f) << "the audio passes untouched";

        return report();
    }

    // A false return means there is nothing new, and v is then ignored. Polling takes the report:
    // asking again without a new step gives nullopt.
    std::optional<double> report()
    {
        double v = 0.0;

        if (object.handleModulation (v))
            return v;

        return std::nullopt;
    }

    // Declared before the object, which is prepared with a pointer to it, so the handler is
    // destroyed after the object.
    VoiceIndexHandler handler;
    Smoothed<NV> object;
    parameter::data::List parameters;
};
}

TEST (SmoothedParameter, TheLinearRampStepsEvenlyAndReportsEachStepOnceAtEveryBlockSize)
{
    struct Case { double sampleRate; int blockSize; double timeMs; };

    // The cases mix long and short control periods. For example, 7 samples at 44.1 kHz last about
    // 0.159 ms, so 3.3 ms make 20.8 periods, rounded to 21 steps.
    for (auto c : { Case { 44100.0, 512, 100.0 }, Case { 44100.0, 1, 20.0 }, Case { 48000.0, 64, 250.0 },
                    Case { 96000.0, 4096, 1000.0 }, Case { 44100.0, 7, 3.3 } })
    {
        // steps of the ramp: the time over the control period, rounded to the nearest
        const auto controlPeriodMs = 1000.0 * c.blockSize / c.sampleRate;
        const auto numSteps = (int) std::lround (c.timeMs / controlPeriodMs);
        ASSERT_GT (numSteps, 0);

        Rig<> rig (c.sampleRate, c.blockSize, c.timeMs);
        const double target = 0.9;
        rig.set ("Value", target);

        // The ramp hands out its value before it moves, so this step gives the start value again,
        // which is no news. The target therefore arrives on step numSteps + 1, counted from the
        // set.
        EXPECT_FALSE (rig.step().has_value()) << "the first step still reports the old value";

        for (int k = 1; k <= numSteps; ++k)
        {
            const auto r = rig.step();
            ASSERT_TRUE (r.has_value()) << c.blockSize << " step " << k;
            // With nine steps to 0.9, the reports are 0.1, 0.2 and so on up to 0.9.
            EXPECT_NEAR (*r, target * k / numSteps, 1.0e-6) << c.blockSize << " step " << k;
        }

        EXPECT_FLOAT_EQ (rig.object.getSmoother().getLastValue(), (float) target);

        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE (rig.step().has_value()) << "nothing moves once the target is reached";
    }

    // the documented case: 44.1 kHz, 512 samples, 100 ms make nine steps
    EXPECT_EQ (smoothers::linear_ramp<1>::computeNumSteps (100.0, 44100.0 / 512.0), 9);
}

TEST (SmoothedParameter, TheLowPassApproachesExponentiallyAndStopsWithinAThousandth)
{
    for (auto [blockSize, timeMs] : { std::pair { 512, 100.0 }, std::pair { 1, 5.0 }, std::pair { 64, 30.0 } })
    {
        const auto controlRate = 44100.0 / blockSize;
        // The time is read as the period of the cutoff: 100 ms gives 10 Hz. At 512 samples the
        // control rate is about 86.13 Hz, so c is about exp (-0.729) = 0.482.
        const auto c = std::exp (-2.0 * juce::MathConstants<double>::pi * (1000.0 / timeMs) / controlRate);

        Rig<> rig (44100.0, blockSize, timeMs, "Low Pass");
        const double target = 0.75;
        rig.set ("Value", target);

        int n = 0;

        for (;; ++n)
        {
            // Each step multiplies the remaining distance by c. Unlike the linear ramp, the first
            // step has already moved: with c = 0.482 it reports about 0.388 on the way to 0.75.
            const auto expected = target - target * std::pow (c, n + 1);
            const auto r = rig.step();
            ASSERT_TRUE (r.has_value()) << blockSize << " step " << n;
            EXPECT_NEAR (*r, expected, 1.0e-4) << blockSize << " step " << n;

            // The step that comes within 0.001 is still reported, so the check comes after the
            // comparison. In the 512 sample case this is the tenth step.
            if (std::abs (expected - target) < 0.001)
                break;

            // Ends the loop if the expected curve does not come close enough to the target.
            ASSERT_LT (n, 1000000);
        }

        EXPECT_FALSE (rig.step().has_value()) << "within 0.001 of the target it stops reporting";
    }
}

TEST (SmoothedParameter, WithoutSmoothingEachValueArrivesOnTheNextStep)
{
    // time 0 for both smoothers that smooth, and the mode that never does
    struct Case { const char* mode; double timeMs; };

    for (auto c : { Case { "Linear Ramp", 0.0 }, Case { "Low Pass", 0.0 }, Case { "NoSmoothing", 100.0 }, Case { "no such mode", 0.0 } })
    {
        Rig<> rig (44100.0, 512, 100.0, c.mode);
        // Replaces the 100 ms given to the constructor, so the time also has to take effect on an
        // object that is already prepared.
        rig.set ("SmoothingTime", c.timeMs);

        for (auto v : { 0.3, 0.8, 0.1 })
        {
            rig.set ("Value", v);
            const auto r = rig.step();
            ASSERT_TRUE (r.has_value()) << c.mode;
            EXPECT_FLOAT_EQ ((float) *r, (float) v) << c.mode;
            // Each value is reported once; a second step without a new value stays silent.
            EXPECT_FALSE (rig.step().has_value()) << c.mode;
        }
    }
}

TEST (SmoothedParameter, WhileDisabledNothingIsReportedAndEnablingReportsTheLatestValue)
{
    Rig<> rig (44100.0, 512, 100.0);
    rig.set ("Enabled", 0.0);
    rig.set ("Value", 0.4);
    // Two values arrive while disabled, and only the second may come out later.
    rig.set ("Value", 0.6);

    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (rig.step().has_value());

    rig.set ("Enabled", 1.0);
    const auto r = rig.step();
    ASSERT_TRUE (r.has_value());
    // The first step after enabling gives the full value although the time is 100 ms: the change
    // made while disabled is not ramped.
    EXPECT_FLOAT_EQ ((float) *r, 0.6f);
}

TEST (SmoothedParameter, AModeChangeStartsTheNewSmootherAtTheTarget)
{
    Rig<> rig (44100.0, 512, 100.0);
    rig.set ("Value", 0.5);
    rig.step();
    // After two steps the nine step ramp stands at 0.5 / 9, about 0.056, so the 0.5 expected below
    // cannot be the old ramp's position.
    rig.step();

    rig.object.getSmoother().setMode ("Low Pass");
    EXPECT_EQ (rig.object.getSmoother().getModeIndex(), 2);
    const auto r = rig.step();
    ASSERT_TRUE (r.has_value());
    EXPECT_FLOAT_EQ ((float) *r, 0.5f);
}

TEST (SmoothedParameter, AValueSetWhileAVoiceRendersMovesThatVoiceOnly)
{
    // With a time of 0 a value counts at once, so get can be checked without processing a block.
    Rig<256> rig (44100.0, 512, 0.0);
    rig.set ("Value", 0.2);     // all voices

    // While a voice index is set, both set and get work on that voice's state. Voice 6 therefore
    // still holds the 0.2 that was given to all voices.
    rig.handler.setVoiceIndex (5);
    rig.set ("Value", 0.9);

    auto& selected = rig.object.getSmoother().getSelected();
    EXPECT_FLOAT_EQ (selected.get(), 0.9f);

    rig.handler.setVoiceIndex (6);
    EXPECT_FLOAT_EQ (selected.get(), 0.2f);

    // Back to no active voice.
    rig.handler.setVoiceIndex (-1);
}

namespace
{
template <int NV, bool scaled>
smoothers::dynamic_base* smootherOf (InterpretedModNode* n)
{
    using T = control::smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, scaled>;
    // The object pointer has to be cast to the exact type the node was created with before it can
    // go to the base class. A wrong voice count or scaled flag here would be undefined behaviour.
    return static_cast<control::smoothed_parameter_base*> (static_cast<T*> (n->getObjectPtr()))->getSmootherObject();
}

smoothers::dynamic_base* smootherOf (InterpretedModNode* n, bool poly, bool scaled)
{
    // Turns the two run time flags into one of the four template forms.
    if (poly)
        return scaled ? smootherOf<256, true> (n) : smootherOf<256, false> (n);

    return scaled ? smootherOf<1, true> (n) : smootherOf<1, false> (n);
}
}

TEST (SmoothedParameter, IsCreatedByItsFactoryPathInBothFormsWithItsTraits)
{
    // Holding the shared pointer keeps one registry alive throughout the test.
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        // The holder's flag decides whether the nodes created in its network are polyphonic.
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        for (auto id : { "smoothed_parameter", "smoothed_parameter_unscaled" })
        {
            auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode (juce::String ("control.") + id, id), true));
            ASSERT_NE (n, nullptr) << id;
            EXPECT_EQ (n->isPolyphonic(), poly);
            EXPECT_EQ (n->getNodeDescription(), "Smoothes an incoming modulation signal");
            EXPECT_EQ (n->isUsingNormalisedRange(), juce::String (id) == "smoothed_parameter");
            EXPECT_EQ (n->getNumParameters(), 3);
            EXPECT_NE (n->getParameterFromName ("SmoothingTime"), nullptr);

            // the stored mode chooses the smoother
            auto* smoother = smootherOf (n, poly, juce::String (id) == "smoothed_parameter");
            EXPECT_EQ (smoother->getModeIndex(), 1) << "a new node ramps linearly";
            // The smoother follows the tree change synchronously, so its index can be read on the
            // next line.
            n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, "Low Pass", nullptr);
            EXPECT_EQ (smoother->getModeIndex(), 2);

            for (auto trait : { "IsPolyphonic", "HasModeTemplateArgument", "TemplateArgumentIsPolyphonic" })
                EXPECT_TRUE (NodeTraitRegistry::hasTrait (id, trait)) << id << " " << trait;
        }
    }

    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("smoothed_parameter_unscaled", "UseUnnormalisedModulation"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("smoothed_parameter", "UseUnnormalisedModulation"));
}

TEST (SmoothedParameter, AResetReportsTheTargetItJumpedTo)
{
    // a value set before the first step: the reset sends it at once, not the stale start value
    Rig<> rig (44100.0, 512, 100.0);
    rig.set ("Value", 0.7);
    rig.object.reset();
    const auto r = rig.report();
    ASSERT_TRUE (r.has_value());
    EXPECT_FLOAT_EQ ((float) *r, 0.7f);
    // The reset also ended the ramp, so no further steps follow.
    EXPECT_FALSE (rig.step().has_value());
}
