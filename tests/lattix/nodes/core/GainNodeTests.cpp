/*
 * Checks the gain node's voice handling, stored parameters, ramps, resets, extreme stored values
 * and sets made from a second thread. GainNetwork builds and prepares a chain with one gain node;
 * values enter through the node's parameters or straight into its gain object, and results are
 * read from the ramp or from samples that renderGain sends through the node. The ramp keeps its
 * position from one render to the next, so the order of sets, resets and renders matters in each
 * test. The threaded tests let an audio thread switch voices and render while the test thread sets
 * values, and they inspect the voices after joining it.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/GainNode.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace lattix
{
namespace
{
// A prepared two-channel network around one gain node, in the 256-voice or the one-voice form. The
// voice helpers leave the voice index at -1, which stands for "no voice is rendering", so a test
// can mix them with calls meant for all voices.
struct GainNetwork
{
    explicit GainNetwork (bool poly, double sampleRate = 44100.0)
        : holder (poly)
    {
        // Comes before the network is built, because the tree names its nodes by factory path
        // ("container.chain", "core.gain").
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.gain", "g") })));
        network->setChannelCount (2);
        network->prepareToPlay (sampleRate, 64);
        gain = nettest::asGain (network->findNodeById ("g"));
    }

    // Wraps the call in a voice index, as if that voice were being rendered, then puts the index
    // back to -1. Without the last step, later sets would still count as meant for this voice.
    void setGainForVoice (int voice, double decibels)
    {
        network->getVoiceIndexHandler().setVoiceIndex (voice);
        callSetGain (decibels);
        network->getVoiceIndexHandler().setVoiceIndex (-1);
    }

    // Calls the gain object directly, past the parameter and its range. The two voice forms are
    // different template types, so the object has to be fetched with the voice count that matches
    // the node.
    void callSetGain (double decibels)
    {
        if (gain->isPolyphonic())
            nettest::gainObjectOf<256> (gain).setGain (decibels);
        else
            nettest::gainObjectOf<1> (gain).setGain (decibels);
    }

    // The gain read depends on the current voice index, so the index is set for the read alone.
    // Passing -1 reads the gain as seen outside voice rendering.
    float gainOfVoice (int voice)
    {
        network->getVoiceIndexHandler().setVoiceIndex (voice);
        const auto g = nettest::linearGainOf (gain);
        network->getVoiceIndexHandler().setVoiceIndex (-1);
        return g;
    }

    /** The mono form's one ramp. */
    const RampedValue& ramp()                   { return nettest::gainObjectOf<1> (gain).getRamp(); }

    // Goes through the node's parameter, unlike callSetGain. The result of the lookup is used
    // directly, so the name must be one the node has.
    void set (const char* parameter, double value)  { gain->getParameterFromName (parameter)->setValueSync (value); }

    /** This thread renders a silent block, as the audio thread would: from then on it is the
        rendering thread, whose values arrive at once.
    */
    void renderABlock()
    {
        juce::AudioBuffer<float> b (2, 16);
        b.clear();
        float* ch[] = { b.getWritePointer (0), b.getWritePointer (1) };
        BlockData d { ch, nullptr, 16, 0, 2 };
        gain->process (d);
    }

    // Declared before the two pointers because the constructor fills them from it; they are plain
    // pointers and are meant to be used while the fixture lives.
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* gain = nullptr;
};

// Differs by channel and by sample and stays above zero, so mixed-up channels, a shifted position
// or a wrong factor show in the product. Sample 250 of channel 1 gives 0.25 + 0.5 + 0.05 = 0.8.
float inputOf (int c, int i)    { return 0.25f + 0.5f * (float) c + 0.001f * (float) (i % 100); }

/** Runs the gain node over a ramp of input samples, in blocks of a size or (0) frame by frame. */
juce::AudioBuffer<float> renderGain (NodeBase& g, int numChannels, int length, int blockSize)
{
    juce::AudioBuffer<float> b (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, inputOf (c, i));

    // The node keeps its ramp between these calls, so the pieces form one continuous signal, and a
    // second renderGain on the same node goes on where the first ended.
    for (int pos = 0; pos < length; )
    {
        // The last block may be shorter: 2000 samples in blocks of 64 give 31 full blocks and one
        // of 16.
        const auto n = blockSize == 0 ? 1 : juce::jmin (blockSize, length - pos);

        if (blockSize == 0)
        {
            // Room for 16 channels, as in the pointer array of the block branch, so numChannels
            // must not exceed 16.
            float frame[16];

            for (int c = 0; c < numChannels; ++c)
                frame[c] = b.getSample (c, pos);

            // The node works in place on the local frame, which is why the samples are copied back
            // into the buffer afterwards.
            FrameSamples f { numChannels, frame };
            g.processFrame (f);

            for (int c = 0; c < numChannels; ++c)
                b.setSample (c, pos, frame[c]);
        }
        else
        {
            float* ch[16];

            // The pointers are moved on by pos, so the node sees a block that starts at its own
            // sample 0.
            for (int c = 0; c < numChannels; ++c)
                ch[c] = b.getWritePointer (c, pos);

            BlockData d { ch, nullptr, n, 0, numChannels };
            g.process (d);
        }

        pos += n;
    }

    return b;
}
} // namespace

TEST (GainNode, IsTheInterpretedNodeOverTheGainObjectInBothVoiceForms)
{
    for (bool poly : { false, true })
    {
        GainNetwork net (poly);
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE (net.gain, nullptr) << poly;
        EXPECT_NE (dynamic_cast<InterpretedNode*> (net.gain), nullptr) << poly;
        EXPECT_EQ (net.gain->isPolyphonic(), poly);
        EXPECT_EQ (net.gain->getNodeDescription(), "A gain module with decibel range and parameter smoothing");
    }
}

TEST (GainNode, StoresItsThreeParametersWithTheirRangesDefaultsAndConverters)
{
    struct Case { const char* id; double min, max, step, skew, defaultValue; const char* converter; };

    // The skews put the middle of the travel at a chosen value, start + (end - start) * 0.5^(1 /
    // skew). For Gain 0.5^(1 / 5.422271) is 0.88, so -100 + 88 = -12 dB; for Smoothing 0.5^(1 /
    // 0.30103) is 0.1, so 100 ms.
    const Case cases[] = {
        { "Gain", -100.0, 0.0, 0.1, 5.422271, 0.0, "Decibel" },
        { "Smoothing", 0.0, 1000.0, 0.1, 0.30103, 20.0, "Time" },
        { "ResetValue", -100.0, 0.0, 0.1, 5.422271, 0.0, "Decibel" },
    };

    GainNetwork net (false);
    auto parameters = net.gain->getValueTree().getChildWithName ("Parameters");
    ASSERT_EQ (parameters.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto& c = cases[i];
        auto p = parameters.getChild (i);
        EXPECT_EQ (p["ID"].toString(), c.id) << i;
        EXPECT_EQ ((double) p["MinValue"], c.min) << c.id;
        EXPECT_EQ ((double) p["MaxValue"], c.max) << c.id;
        EXPECT_NEAR ((double) p["StepSize"], c.step, 1e-9) << c.id;
        EXPECT_NEAR ((double) p["SkewFactor"], c.skew, 1e-5) << c.id;
        EXPECT_EQ ((double) p["DefaultValue"], c.defaultValue) << c.id;
        EXPECT_EQ ((double) p["Value"], c.defaultValue) << c.id;
        EXPECT_EQ (p["TextToValueConverter"].toString(), c.converter) << c.id;

        // the middle of the travel lands on the centre of the skew
        const auto range = net.gain->getParameterFromName (c.id)->getDynamicParameter()->getRange();
        // A minimum of -100 marks the two decibel rows; the remaining row is the time in
        // milliseconds.
        EXPECT_NEAR (range.convertFrom0to1 (0.5), c.min == -100.0 ? -12.0 : 100.0, 0.05) << c.id;
    }
}

TEST (GainNode, AGainSetWhileAVoiceRendersChangesThatVoiceAndOneSetOutsideChangesEveryVoice)
{
    GainNetwork poly (true);
    poly.renderABlock();
    // Set outside any voice first, so that voice 3 then departs from a common -6 dB. In the
    // opposite order this call would overwrite voice 3.
    poly.callSetGain (-6.0);
    poly.setGainForVoice (3, -20.0);

    // With the default 20 ms smoothing no sample of the ramp has been rendered yet, so the value
    // compared here is the gain the voice is heading for, not the one it has reached.
    EXPECT_NEAR (poly.gainOfVoice (3), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
    EXPECT_NEAR (poly.gainOfVoice (4), juce::Decibels::decibelsToGain (-6.0f), 1e-6) << "other voices keep theirs";
    EXPECT_NEAR (poly.gainOfVoice (-1), juce::Decibels::decibelsToGain (-6.0f), 1e-6);

    // through the parameter, outside voice rendering: every voice
    poly.set ("Gain", -100.0);
    // Exact comparison: -100 dB is true zero, not a very small factor. Index 255 below is the last
    // of the 256 voices.
    EXPECT_EQ (poly.gainOfVoice (3), 0.0f);
    EXPECT_EQ (poly.gainOfVoice (255), 0.0f);

    // the one-voice form has one gain whatever voice is named
    GainNetwork mono (false);
    mono.renderABlock();
    mono.setGainForVoice (3, -20.0);
    EXPECT_NEAR (mono.gainOfVoice (7), juce::Decibels::decibelsToGain (-20.0f), 1e-6);
}

TEST (GainNode, ASmoothedChangeWhileAVoiceRendersMovesThatVoiceOnly)
{
    GainNetwork poly (true);
    auto& object = nettest::gainObjectOf<256> (poly.gain);
    poly.renderABlock();
    // getRamp() answers for the voice whose index is set, so the index stays at 3 for the set and
    // for both checks.
    poly.network->getVoiceIndexHandler().setVoiceIndex (3);
    object.setGain (-20.0);
    EXPECT_TRUE (object.getRamp().isActive());
    // 20 ms at 44100 Hz is 0.02 * 44100 = 882 steps, none of them rendered yet.
    EXPECT_EQ (object.getRamp().stepsLeft, 882);

    poly.network->getVoiceIndexHandler().setVoiceIndex (4);
    EXPECT_FALSE (object.getRamp().isActive());
    // Still the factor of the default 0 dB.
    EXPECT_EQ (object.getRamp().current, 1.0f);
    poly.network->getVoiceIndexHandler().setVoiceIndex (-1);
}

TEST (GainNode, DecibelsConvertWithMinusHundredAsSilenceAndNoSmoothingJumps)
{
    GainNetwork net (false);
    // Has to precede the gain changes: with the default 20 ms, current would still be at the old
    // factor right after a set.
    net.set ("Smoothing", 0.0);

    // The factor is 10^(dB / 20), so -40 dB gives 10^-2 = 0.01 and -6 dB gives 0.501187; -100 dB
    // is the exception and gives 0 instead of 0.00001.
    const std::pair<double, float> cases[] = { { -100.0, 0.0f }, { -6.0, 0.501187f }, { 0.0, 1.0f }, { -40.0, 0.01f } };

    for (auto [db, expected] : cases)
    {
        net.set ("Gain", db);
        EXPECT_NEAR (nettest::linearGainOf (net.gain), expected, 1e-6f) << db;
        EXPECT_NEAR (net.ramp().current, expected, 1e-6f) << "no smoothing: at once, " << db;

        const auto b = renderGain (*net.gain, 2, 64, 64);
        EXPECT_NEAR (b.getSample (1, 0), inputOf (1, 0) * expected, 1e-6f) << "the first sample already, " << db;
    }
}

TEST (GainNode, TheSmoothingTimeRoundsToTheNearestSampleCountWithHalvesToEven)
{
    struct Case { double sampleRate, ms; int steps; };

    // At 1000 Hz a millisecond is one sample, so the rounding can be read off directly. 2.5 going
    // to 2 rules out rounding halves up, and 3.5 going to 4 rules out rounding them down or
    // cutting off the fraction.
    for (auto c : { Case { 44100.0, 20.0, 882 }, Case { 1000.0, 2.5, 2 }, Case { 1000.0, 3.5, 4 },
                    Case { 1000.0, 2.4, 2 }, Case { 1000.0, 2.6, 3 }, Case { 1000.0, 0.0, 0 } })
    {
        GainNetwork net (false, c.sampleRate);
        net.set ("Smoothing", c.ms);
        EXPECT_EQ (net.ramp().numSteps, c.steps) << c.ms << " ms at " << c.sampleRate;
    }
}

TEST (GainNode, AChangeRampsLinearlyOverTheSmoothingTimeAtEveryBlockSizeAndInFrames)
{
    // 20 ms at 44100 Hz: 882 samples from 1 to 0.1
    constexpr int length = 2000, rampLength = 882;

    // Eight is the widest block that is ramped; wider ones have their own test below.
    for (int channels : { 1, 2, 5, 8 })
    {
        // 13 and 64 do not divide 882, so the ramp ends inside a block; 1000 holds the whole ramp
        // in one block; 4096 exceeds the length, so everything arrives in one call of 2000
        // samples. 0 selects frames.
        for (int blockSize : { 1, 13, 64, 1000, 4096, 0 })
        {
            // frames come in one or two channels
            if (blockSize == 0 && channels > 2)
                continue;

            GainNetwork net (false);
            net.set ("Gain", -20.0);
            const auto b = renderGain (*net.gain, channels, length, blockSize);

            for (int c = 0; c < channels; ++c)
            {
                for (int i = 0; i < length; ++i)
                {
                    // Sample 0 still has the old factor and sample 882 is the first at the target:
                    // at 441 the factor is 1 - 0.9 * 0.5 = 0.55.
                    const auto g = i >= rampLength ? 0.1 : 1.0 + (0.1 - 1.0) * (double) i / (double) rampLength;
                    ASSERT_NEAR (b.getSample (c, i), inputOf (c, i) * g, 5e-5)
                        << channels << " channels, block size " << blockSize << " sample " << i;
                }
            }
        }
    }
}

TEST (GainNode, AResetFadesInFromTheResetValue)
{
    GainNetwork net (false);
    net.set ("Gain", -6.0);
    net.set ("ResetValue", -100.0);
    // Restarts the ramp at the reset value and heads for the gain, so both values must be set
    // before it.
    net.gain->reset();

    auto b = renderGain (*net.gain, 1, 1000, 64);
    EXPECT_EQ (b.getSample (0, 0), 0.0f) << "starts from silence";
    // 441 is half of the 882 steps, so the factor is half of 0.501187, about 0.2506. Sample 900
    // below lies past the end of the ramp.
    EXPECT_NEAR (b.getSample (0, 441), inputOf (0, 441) * 0.501187f * 0.5f, 1e-4f) << "halfway";
    EXPECT_NEAR (b.getSample (0, 900), inputOf (0, 900) * 0.501187f, 1e-6f);

    // a reset value equal to the gain changes nothing audible
    net.set ("ResetValue", -6.0);
    // The ramp now starts and ends at the same factor, so the output must match from the first
    // sample on.
    net.gain->reset();
    b = renderGain (*net.gain, 1, 100, 64);

    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (b.getSample (0, i), inputOf (0, i) * 0.501187f, 1e-6f);
}

TEST (GainNode, ANewResetValueOrSmoothingLeavesTheRunningRampAlone)
{
    GainNetwork net (false);
    net.set ("Gain", -20.0);
    // Rendered for its effect on the ramp; the samples are not needed. 882 - 100 leaves the 782
    // steps asserted below.
    renderGain (*net.gain, 1, 100, 100);
    const auto step = net.ramp().step;
    const auto left = net.ramp().stepsLeft;
    ASSERT_EQ (left, 782);

    net.set ("ResetValue", -100.0);
    net.set ("Smoothing", 100.0);
    EXPECT_EQ (net.ramp().step, step) << "a ramp in progress keeps its step";
    EXPECT_EQ (net.ramp().stepsLeft, left);
    // 100 of 882 steps from 1 towards 0.1 give about 0.898. Had the reset value been applied at
    // once, this would be 0.
    EXPECT_NEAR (net.ramp().current, 1.0f + (0.1f - 1.0f) * 100.0f / 882.0f, 1e-5f) << "the reset value waits for a reset";
    // 100 ms at 44100 Hz.
    EXPECT_EQ (net.ramp().numSteps, 4410) << "the next change takes the new time";
}

TEST (GainNode, ABlockWiderThanEightChannelsIsScaledWhenSteadyAndPassesUnchangedWhileTheGainRamps)
{
    // Nine is the first width past the ramped ones, and 16 is the most renderGain can carry.
    for (int channels : { 9, 10, 16 })
    {
        GainNetwork net (false);
        // With no smoothing the gain jumps, so the block that follows is steady.
        net.set ("Smoothing", 0.0);
        net.set ("Gain", -6.0);
        auto b = renderGain (*net.gain, channels, 100, 100);

        for (int c = 0; c < channels; ++c)
            ASSERT_NEAR (b.getSample (c, 50), inputOf (c, 50) * 0.501187f, 1e-5f) << channels << " channels, steady, channel " << c;

        net.set ("Smoothing", 20.0);
        // Must follow the new smoothing time: with smoothing still at 0 the gain would jump and
        // there would be no ramp to observe.
        net.set ("Gain", -20.0);
        b = renderGain (*net.gain, channels, 100, 100);

        // Compared exactly, since the samples must be left untouched, not merely scaled by a
        // factor near 1.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ (b.getSample (c, i), inputOf (c, i)) << channels << " channels, ramping, channel " << c << " sample " << i;

        EXPECT_EQ (net.ramp().stepsLeft, 882) << "the ramp waits for a block it can move through";
    }
}

TEST (GainNode, AValueRepeatedEveryBlockKeepsTheRampGoing)
{
    // a modulation source sends its value every block: the ramp must still end on time
    GainNetwork net (false);
    net.set ("Gain", -20.0);

    // 14 blocks of 64 are 896 samples, just past the 882 of the ramp; 13 would be 832 and too few.
    // If a repeated value restarted the ramp, it would still be active at the end.
    for (int block = 0; block < 14; ++block)
    {
        net.callSetGain (-20.0);
        renderGain (*net.gain, 1, 64, 64);
    }

    EXPECT_FALSE (net.ramp().isActive()) << "882 samples have passed";
    EXPECT_NEAR (net.ramp().current, 0.1f, 1e-6f);
}

TEST (GainNode, HostileStoredSmoothingAndColourLoadWithoutAnUndefinedConversion)
{
    // a stored network is outside bytes: its "Smoothing" (with a range to match) and its
    // "NodeColour" may hold any double
    constexpr auto intMax = std::numeric_limits<int>::max();
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // The stored value serves as both smoothing time and colour, with the expected result of each.
    // Converting a double that does not fit the integer type is undefined in C++, so such values
    // need a defined outcome first.
    struct Case { double value; int expectedSteps; juce::uint32 argb; };

    NodeLibrary::registerFactories();

    // a finite colour within 64 bits keeps its low 32 bits, as it always has
    for (auto c : { Case { 1.0e300, intMax, 0 }, Case { 1.0e12, intMax, 0xd4a51000 }, Case { -1.0e300, 0, 0 },
                    Case { nan, 0, 0 }, Case { inf, 0, 0 }, Case { 1000.0, 44100, 0x3e8 } })
    {
        auto g = nettest::makeNode ("core.gain", "g");
        g.setProperty ("NodeColour", c.value, nullptr);
        juce::ValueTree smoothing ("Parameter");
        smoothing.setProperty ("ID", "Smoothing", nullptr);
        smoothing.setProperty ("MinValue", 0.0, nullptr);
        smoothing.setProperty ("MaxValue", c.value, nullptr);
        smoothing.setProperty ("Value", c.value, nullptr);
        juce::ValueTree parameters ("Parameters");
        parameters.addChild (smoothing, -1, nullptr);
        g.addChild (parameters, -1, nullptr);

        nettest::TestNetworkHolder holder (false);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { g })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);
        auto* gain = nettest::asGain (network->findNodeById ("g"));
        ASSERT_NE (gain, nullptr) << c.value;

        auto& object = nettest::gainObjectOf<1> (gain);
        // Called on the object as well, so the step count checked does not depend on what the
        // parameter's range made of the stored value.
        object.setSmoothing (c.value);
        EXPECT_EQ (object.getRamp().numSteps, c.expectedSteps) << "a longer time never ramps faster: " << c.value;
        EXPECT_EQ (gain->getColour().getARGB(), c.argb) << c.value;
    }
}


TEST (GainNode, HostileStoredGainOrResetValueNeverMakesTheOutputInfiniteOrNaN)
{
    // a stored "Gain" or "ResetValue" may widen its own range to any double; a factor past
    // what a float holds would turn silence into NaN and every sample into infinity
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        for (const char* name : { "Gain", "ResetValue" })
        {
            // 800 dB is a factor of 10^40, past the largest float of about 3.4 * 10^38.
            for (double value : { 800.0, 1.0e6, 1.0e300, nan, inf, -inf, -1.0e300 })
            {
                const auto where = juce::String (name) + " " + juce::String (value) + (poly ? " (poly)" : "");
                auto g = nettest::makeLinearGain ("g");
                auto p = g.getChildWithName ("Parameters").getChildWithProperty ("ID", name);
                ASSERT_TRUE (p.isValid());
                // Widens the range just far enough to admit the value: 800 gives -100 to 800.
                // Comparisons with NaN are false, so for NaN both limits keep their usual numbers.
                p.setProperty ("MinValue", juce::jmin (-100.0, value), nullptr);
                p.setProperty ("MaxValue", juce::jmax (0.0, value), nullptr);
                p.setProperty ("Value", value, nullptr);

                nettest::TestNetworkHolder holder (poly);
                auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { g })));
                ASSERT_NE (network, nullptr) << where;
                network->setChannelCount (2);
                network->prepareToPlay (44100.0, 64);
                auto* gain = network->findNodeById ("g");
                ASSERT_NE (gain, nullptr) << where;

                // Reset and rendering below both happen inside voice 0, as they would for a
                // sounding voice.
                if (poly)
                    network->getVoiceIndexHandler().setVoiceIndex (0);

                // Brings the stored ResetValue into play; without it that half of the cases would
                // not reach the output.
                gain->reset();

                // There is no reset between the passes, so the blocks continue from the state the
                // frames left behind.
                for (int blockSize : { 0, 64 })
                {
                    auto b = renderGain (*gain, 2, 2048, blockSize);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < b.getNumSamples(); ++i)
                            ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << where << " block " << blockSize << " sample " << i;
                }

                if (poly)
                    network->getVoiceIndexHandler().setVoiceIndex (-1);
            }
        }
    }
}


TEST (GainNode, AHugeStoredGainIsLimitedSoThatASaneInputStaysFiniteAndNoNumberIsSilence)
{
    // the factor limit in decibels, and the decibels whose factor is the widest float: a gain
    // just under the latter once made every input above 1 infinite
    using G = core::gain<1>;
    const auto limitDb = 20.0 * std::log10 (G::maxFactor);
    // About 770.6 dB.
    const auto floatEdgeDb = 20.0 * std::log10 ((double) std::numeric_limits<float>::max());
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const auto limit = (float) G::maxFactor;

    struct Case { double decibels; float expected; };   // expected < 0: the exact power of ten
    // Silence covers -100 dB and below as well as NaN and both infinities, whereas a finite value
    // that is too large gets the limit. -99.9 is the near side of the silence edge and keeps its
    // real factor.
    const Case cases[] = { { 0.0, 1.0f }, { -6.0, -1.0f }, { 6.0, -1.0f }, { 100.0, -1.0f }, { -99.9, -1.0f },
                           { limitDb - 1.0, -1.0f }, { limitDb + 1.0e-6, limit }, { limitDb + 1.0, limit },
                           { floatEdgeDb - 1.0e-4, limit }, { floatEdgeDb + 1.0, limit }, { 1.0e300, limit },
                           { std::numeric_limits<double>::max(), limit },
                           { -100.0, 0.0f }, { -1.0e300, 0.0f }, { -std::numeric_limits<double>::max(), 0.0f },
                           { nan, 0.0f }, { -nan, 0.0f }, { inf, 0.0f }, { -inf, 0.0f } };

    for (const auto& c : cases)
    {
        const auto f = G::toFactor (c.decibels);
        // Multiplying by 0.05 divides by 20: 6 dB gives 10^0.3, about 1.995.
        const auto expected = c.expected < 0.0f ? (float) std::pow (10.0, c.decibels * 0.05) : c.expected;
        EXPECT_FLOAT_EQ (f, expected) << c.decibels;
        EXPECT_LE (f, limit) << c.decibels;

        // the loudest sane input, either sign, stays a number
        for (const auto input : { (float) G::maxFiniteInput, -(float) G::maxFiniteInput, 1.0f })
            EXPECT_TRUE (std::isfinite (input * f)) << c.decibels << " x " << input;
    }

    // 600 dB is a factor of 10^30, so maxFactor must lie above that.
    EXPECT_GT (limitDb, 600.0) << "every gain a stored file meant below 600 dB keeps its factor";
}

TEST (GainNodeConcurrency, AGainSetFromAnotherThreadWhileVoicesRenderReachesEveryVoice)
{
    // The audio thread switches the rendered voice while another thread sets the gain: the
    // value must wait for a block (no voice's ramp written under a render) and then reach
    // every voice, not the one that happened to be rendered when it was set.
    GainNetwork n (true);
    auto& object = nettest::gainObjectOf<256> (n.gain);
    // The thread's lambda captures these by reference, so they are declared before it and outlive
    // it through the join.
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 16);
        float* ch[] = { b.getWritePointer (0), b.getWritePointer (1) };

        // 37 and 256 share no factor, so the walk 0, 37, 74 ... 222, 3 visits all 256 voices
        // before it repeats one.
        for (int v = 0; ! stop.load(); v = (v + 37) % 256)
        {
            n.network->getVoiceIndexHandler().setVoiceIndex (v);
            BlockData d { ch, nullptr, 16, 0, 2 };
            n.gain->process (d);
            n.network->getVoiceIndexHandler().setVoiceIndex (-1);
            numBlocks.fetch_add (1);
        }
    });

    // the audio thread renders from its first block on, as a host's does
    while (numBlocks.load() == 0)
        std::this_thread::yield();

    // Alternating values make each call a real change, not a repeat of the last one.
    for (int i = 0; i < 20000; ++i)
        object.setGain ((i % 2) == 0 ? -6.0 : 0.0);

    object.setGain (-12.0);
    object.setSmoothing (0.0);

    // Two more blocks are needed because one may already be running: with 10 counted here, block
    // 11 may have begun before the last set, but block 12 began after it.
    const auto setAt = numBlocks.load();

    while (numBlocks.load() < setAt + 2)
        std::this_thread::yield();

    stop = true;
    // The voices are read after the join, so no render can be writing them at that time.
    audio.join();

    const auto expected = core::gain<256>::toFactor (-12.0);

    // The target is compared, as it shows which set reached the voice however far its ramp has
    // moved.
    for (auto& r : object.voices.getAll())
    {
        EXPECT_FLOAT_EQ (r.target, expected);
        EXPECT_EQ (r.numSteps, 0);
    }
}

TEST (GainNodeConcurrency, AResetOrPrepareOnTheEditingThreadLeavesItsLaterSetsWaitingForTheAudioThread)
{
    // The network resets (or prepares again and resets) on the editing thread while the audio
    // is kept out, and the audio thread renders again at once. A gain the editing thread sets
    // from then on must wait for a block: the reset made that thread no renderer.
    struct Case { const char* name; std::function<void (DspNetwork&)> restart; };

    const Case cases[] = {
        { "reset",   [] (DspNetwork& net) { net.reset(); } },
        { "prepare", [] (DspNetwork& net) { net.prepareToPlay (44100.0, 64); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainNetwork n (true);
        auto& object = nettest::gainObjectOf<256> (n.gain);
        // A handshake: the test thread raises pauseRequested and waits for paused, which the audio
        // thread sets between two blocks. While it holds, no process() call is running.
        std::atomic<bool> stop { false }, pauseRequested { false }, paused { false };
        std::atomic<int> numBlocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, 16);
            float* ch[] = { b.getWritePointer (0), b.getWritePointer (1) };

            for (int v = 0; ! stop.load(); v = (v + 37) % 256)
            {
                if (pauseRequested.load())
                {
                    paused = true;

                    while (pauseRequested.load())
                        std::this_thread::yield();

                    paused = false;
                }

                n.network->getVoiceIndexHandler().setVoiceIndex (v);
                BlockData d { ch, nullptr, 16, 0, 2 };
                n.gain->process (d);
                n.network->getVoiceIndexHandler().setVoiceIndex (-1);
                numBlocks.fetch_add (1);
            }
        });

        while (numBlocks.load() == 0)
            std::this_thread::yield();

        // kept out as the network's write lock keeps a host's audio thread out
        pauseRequested = true;

        while (! paused.load())
            std::this_thread::yield();

        // Runs on this thread with the audio thread parked, so restarting and rendering cannot
        // overlap.
        c.restart (*n.network);
        pauseRequested = false;

        // a host's next block may start at any moment from here
        for (int i = 0; i < 5000; ++i)
            object.setGain ((i % 2) == 0 ? -6.0 : 0.0);

        object.setGain (-12.0);
        object.setSmoothing (0.0);

        const auto setAt = numBlocks.load();

        while (numBlocks.load() < setAt + 2)
            std::this_thread::yield();

        stop = true;
        audio.join();

        const auto expected = core::gain<256>::toFactor (-12.0);
        // Voices are counted instead of checked one by one, so a failure gives one message with
        // its extent, not up to 256.
        auto numWrong = 0;

        for (auto& r : object.voices.getAll())
            if (r.target != expected || r.numSteps != 0)
                ++numWrong;

        EXPECT_EQ (numWrong, 0) << "voices that kept an older gain or smoothing";
    }
}

TEST (GainNodeConcurrency, AGainSetOnThePreparingThreadAsTheAudioThreadStartsWaitsForItsFirstBlock)
{
    // The network was prepared on this thread and the audio thread starts at once, as a host's
    // does after preparing: gains set here meanwhile must not be applied on this thread, where
    // they would meet the audio thread's first block.
    GainNetwork n (true);
    auto& object = nettest::gainObjectOf<256> (n.gain);
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    // GainNetwork's constructor has just prepared the network on the test thread, and nothing
    // waits here, so the sets below can fall before, during or after the first block.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 16);
        float* ch[] = { b.getWritePointer (0), b.getWritePointer (1) };

        for (int v = 0; ! stop.load(); v = (v + 37) % 256)
        {
            n.network->getVoiceIndexHandler().setVoiceIndex (v);
            BlockData d { ch, nullptr, 16, 0, 2 };
            n.gain->process (d);
            n.network->getVoiceIndexHandler().setVoiceIndex (-1);
            numBlocks.fetch_add (1);
        }
    });

    // no wait for a first block
    for (int i = 0; i < 5000; ++i)
        object.setGain ((i % 2) == 0 ? -6.0 : 0.0);

    object.setGain (-12.0);
    object.setSmoothing (0.0);

    // May still be 0 if the audio thread has not finished a block; the wait below then covers its
    // first two.
    const auto setAt = numBlocks.load();

    while (numBlocks.load() < setAt + 2)
        std::this_thread::yield();

    stop = true;
    audio.join();

    const auto expected = core::gain<256>::toFactor (-12.0);
    auto numWrong = 0;

    for (auto& r : object.voices.getAll())
        if (r.target != expected || r.numSteps != 0)
            ++numWrong;

    EXPECT_EQ (numWrong, 0) << "voices that kept an older gain or smoothing";
}

} // namespace lattix
