/*
 * Compares an FM oscillator with phases computed independently in the test. A voice's phase counts
 * 2048 units per cycle: each sample outputs the sine of the current phase, then advances it by the
 * frequency step plus the input times the modulation amount. The first channel is both modulator
 * and output, and the second passes through. Other tests read the voice data directly to pin down
 * what the setters, gate, note events and prepare change, and in which order they must come.
 */
#include "lattix/nodes/core/FmNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace lattix;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Holds a prepared node and its parameter list. The defaults are sent before prepare, so the
// default frequency finds no sample rate and the increments remain 0; a test that needs a running
// oscillator must set a frequency after construction.
struct FmRig
{
    explicit FmRig (double sampleRate = 44100.0, VoiceIndexHandler* h = nullptr)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        node.prepare ({ sampleRate, 4096, 2, h });
        node.reset();
    }

    // Goes through the callback as a host would. A name that matches no id changes nothing and
    // reports nothing, so the spelling must be exact.
    void set (const char* name, double value)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (value);
    }

    /** Runs a two-channel buffer through the node; blockSize 0 runs it frame by frame. */
    void run (juce::AudioBuffer<float>& b, int blockSize, bool stereoFrames = true)
    {
        const auto length = b.getNumSamples();

        // The loop header has no step because each path advances by what it consumed: one frame,
        // or the block's real length. 6000 samples at block size 4096 run as 4096 and then 1904.
        for (int pos = 0; pos < length; )
        {
            if (blockSize == 0)
            {
                if (stereoFrames)
                    node.processStereoFrame (*b.getWritePointer (0, pos), *b.getWritePointer (1, pos));
                else
                    node.processMonoFrame (*b.getWritePointer (0, pos));

                ++pos;
                continue;
            }

            float* ch[2] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
            BlockData d { ch, nullptr, juce::jmin (blockSize, length - pos), 0, 2 };
            node.process (d);
            pos += d.numSamples;
        }
    }

    core::fm node;
    parameter::data::List parameters;
};

// The second channel gets its own level, so a test can tell an untouched channel from one the
// oscillator wrote to.
juce::AudioBuffer<float> constantInput (int length, float value, float secondChannel = 0.25f)
{
    juce::AudioBuffer<float> b (2, length);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), value, length);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), secondChannel, length);
    return b;
}
}

TEST (FmNode, AConstantInputShiftsTheSineByTheModulationAmountAtEveryBlockSize)
{
    // phase n = n x (f x ratio / sr + input x modulator x 0.05) cycles: a closed form
    struct Case { double frequency, ratio, modulator; float input; };
    // The second case has input but no modulator, so the input must have no effect. The last has a
    // negative input, which slows the phase: 1000 / 44100 - 0.0015 is about 0.0212 cycles per
    // sample.
    const Case cases[] = { { 440.0, 1.0, 0.0, 0.0f }, { 440.0, 3.0, 0.0, 0.7f }, { 200.0, 2.0, 0.5, 0.1f },
                           { 1000.0, 1.0, 1.0, -0.03f } };

    for (const auto& c : cases)
    {
        for (int blockSize : { 1, 7, 64, 512, 4096, 0, -1 })
        {
            FmRig rig;
            rig.node.setFrequency (c.frequency);
            rig.set ("FreqMultiplier", c.ratio);
            rig.set ("Modulator", c.modulator);

            auto b = constantInput (6000, c.input);
            // -1 stands for mono frames: it is raised to 0 to select the frame path, and the flag
            // turns stereo off. Passed on as it is, it would give a negative block length.
            rig.run (b, juce::jmax (0, blockSize), blockSize != -1);

            // 0.05 is the amount of 102.4 phase units at full modulation divided by the 2048 units
            // of a cycle.
            const auto cyclesPerSample = c.frequency * c.ratio / 44100.0 + (double) c.input * c.modulator * 0.05;

            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                ASSERT_NEAR (b.getSample (0, i), std::sin (twoPi * cyclesPerSample * i), 2e-5)
                    << "frequency " << c.frequency << ", block " << blockSize << ", sample " << i;
                ASSERT_EQ (b.getSample (1, i), 0.25f) << "the second channel passes";
            }
        }
    }
}

TEST (FmNode, ASineInputBendsThePhaseByItsRunningSum)
{
    // a varying input: the phase is the direct sum of step + input x amount
    FmRig rig;
    rig.node.setFrequency (300.0);
    rig.set ("Modulator", 0.3);

    juce::AudioBuffer<float> b (2, 3000);
    b.clear();

    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, (float) std::sin (twoPi * 50.0 * i / 44100.0));

    // The run overwrites the buffer, so the modulating input is copied first for the expected
    // phase.
    const juce::AudioBuffer<float> input (b);
    rig.run (b, 128);

    double phase = 0.0;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // Checked before the phase advances: sample i depends on inputs 0 to i - 1, and sample 0
        // is the sine of 0.
        ASSERT_NEAR (b.getSample (0, i), std::sin (twoPi * phase / 2048.0), 2e-5) << i;
        // The step is about 13.93 units and the input adds up to 30.72 either way, so near an
        // input of -1 the phase runs backwards.
        phase += 300.0 / 44100.0 * 2048.0 + (double) input.getSample (0, i) * 0.3 * 102.4;
    }
}

// An input that is not a number, or so large that the phase loses every fraction, must not leave
// the voice's phase unusable: the oscillator goes on with finite output once the input is sane.
TEST (FmNode, AnUnusableInputSampleLeavesThePhaseUsable)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::max() })
    {
        SCOPED_TRACE (bad);
        // A new rig for each value, so that one bad sample's effect on the phase cannot carry over
        // to the next case.
        FmRig rig;
        rig.node.setFrequency (440.0);
        rig.set ("Modulator", 1.0);

        auto b = constantInput (64, 0.0f);
        b.setSample (0, 0, bad);
        rig.run (b, 64);

        const auto phase = rig.node.getVoices().getFirst().data.uptime;
        // Finiteness alone is not enough: the largest negative float times 102.4 is about -3.5e40,
        // still finite as a double but useless as a phase.
        EXPECT_TRUE (std::isfinite (phase) && std::abs (phase) < 9.0e15) << phase;

        for (int i = 1; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i)) && std::abs (b.getSample (0, i)) <= 1.0f) << i;
    }
}

TEST (FmNode, TheSettersStoreTheirValuesInTheVoices)
{
    FmRig rig;
    // A reference, so the checks below see what each later setter writes.
    auto& voice = rig.node.getVoices().getFirst();

    rig.set ("Modulator", 1.0);
    EXPECT_DOUBLE_EQ (rig.node.getModulationAmounts().getFirst(), 102.4);

    rig.set ("FreqMultiplier", 7.0);
    EXPECT_EQ (voice.data.multiplier, 7.0);

    rig.set ("Frequency", 1000.0);
    // About 46.44 units per sample. The multiplier of 7 set just before is not part of it; ratio
    // and increment are stored apart.
    EXPECT_DOUBLE_EQ (voice.data.uptimeDelta, 1000.0 / 44100.0 * 2048.0);
}

TEST (FmNode, AGateAtOneHalfClosesAndZeroesThePhaseWhileJustAboveKeepsIt)
{
    struct Case { double gate; bool open; bool phaseKept; };
    // The threshold is exclusive: 0.5 itself closes the gate.
    const Case cases[] = { { 0.5, false, false }, { 0.51, true, true }, { 0.0, false, false }, { 1.0, true, true } };

    for (const auto& c : cases)
    {
        FmRig rig;
        rig.node.setFrequency (500.0);
        auto warmUp = constantInput (100, 0.0f);
        rig.run (warmUp, 100);

        const auto before = rig.node.getVoices().getFirst().data.uptime;
        // The phase must have moved first, otherwise a kept phase and a zeroed one would look the
        // same.
        ASSERT_GT (before, 0.0);

        rig.set ("Gate", c.gate);
        const auto& voice = rig.node.getVoices().getFirst();
        EXPECT_EQ (voice.enabled, c.open) << c.gate;
        EXPECT_EQ (voice.data.uptime, c.phaseKept ? before : 0.0) << c.gate;

        auto b = constantInput (64, 0.3f);
        rig.run (b, 64);

        if (! c.open)
        {
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (b.getSample (0, i), 0.3f) << "a closed gate passes the input";
        }
    }
}

TEST (FmNode, SettersReachOnlyTheRenderedVoiceAndNoteOffsChangeNothing)
{
    VoiceIndexHandler handler (true);
    FmRig rig (48000.0, &handler);

    // From here on, setters and note events act for voice 9 alone; the rig's defaults went in
    // earlier.
    handler.setVoiceIndex (9);
    // Note 69 is A4, 440 Hz, which gives about 18.77 units per sample at 48000 Hz.
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    rig.node.handleOrvoEvent (on);
    rig.set ("Modulator", 0.5);
    rig.set ("Gate", 0.0);

    orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 69, 0, 1);
    // Sent before the checks, so voice 9 must still hold the note's increment afterwards.
    rig.node.handleOrvoEvent (off);

    const auto& voices = rig.node.getVoices().getAll();
    const auto& amounts = rig.node.getModulationAmounts().getAll();

    EXPECT_DOUBLE_EQ (voices[9].data.uptimeDelta, 440.0 / 48000.0 * 2048.0);
    EXPECT_EQ (voices[8].data.uptimeDelta, 0.0) << "the default came before the rate was known";
    EXPECT_DOUBLE_EQ (amounts[9], 0.5 * 102.4);
    EXPECT_EQ (amounts[10], 0.0);
    EXPECT_FALSE (voices[9].enabled);
    // Closing the gate for voice 9 leaves the other voices open.
    EXPECT_TRUE (voices[200].enabled);
}

TEST (FmNode, AFrequencyBeforeTheSampleRateIsKnownLeavesTheIncrementsAlone)
{
    core::fm node;
    // Without a rate there is nothing to divide by, so the increment remains 0. The frequency has
    // to be set again after prepare to take effect.
    node.setFrequency (1000.0);
    EXPECT_EQ (node.getVoices().getFirst().data.uptimeDelta, 0.0);

    node.prepare ({ 48000.0, 512, 1, nullptr });
    EXPECT_EQ (node.getVoices().getFirst().data.uptimeDelta, 0.0) << "prepare does not recompute";

    node.setFrequency (1000.0);
    // With no voice handler the setter reaches the voices up to index 255, not just the first.
    EXPECT_DOUBLE_EQ (node.getVoices().getAll()[255].data.uptimeDelta, 1000.0 / 48000.0 * 2048.0);
}

TEST (FmNode, TheFactoryMakesItFromTheMonoListAsAPolyphonicType)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // The cast yields null for any other node type, which the next check catches before the
        // pointer is used.
        auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (poly, nettest::makeNode ("core.fm", "fm"), true));

        ASSERT_NE (n, nullptr);
        // Expected even when the network is built with poly false.
        EXPECT_TRUE (n->isPolyphonic());
        ASSERT_EQ (n->getNumParameters(), 4);

        // The order matters as well as the names, since parameters are looked up by index here.
        const char* names[] = { "Frequency", "Modulator", "FreqMultiplier", "Gate" };

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (n->getParameterFromIndex (i)->getId(), names[i]);

        const auto range = n->getParameterFromIndex (0)->getTreeData();
        EXPECT_NEAR ((double) range["SkewFactor"], 0.229905, 1e-6);
        EXPECT_EQ ((double) range["Value"], 20.0);
    }
}
