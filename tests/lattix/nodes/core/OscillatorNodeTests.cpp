/*
 * Checks the oscillator node against analytic sines, against its own output at other block sizes
 * and against single frequency bins. OscRig owns a node with its parameters, applies the defaults
 * and prepares it; render then plays it into silence and carries the cycle position on from call
 * to call. Tuning is checked through the voice data, where 2048 steps make one cycle and the
 * increment is frequency / sample rate * 2048. The last tests attach a ring buffer as display,
 * count its redraw requests and read the preview while another thread changes the parameters.
 */
#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <thread>

using namespace lattix;

namespace
{
// Unscoped, so the names convert to the int that setMode takes and that the loops run over; their
// order therefore has to match the node's mode numbers.
enum Mode { sine = 0, saw, triangle, square, noise };

template <int NV>
struct OscRig
{
    // Defaults go in before prepare, so the rate-dependent values are derived from them. A handler
    // passed in is kept by address and has to outlive the rig.
    explicit OscRig (double sampleRate = 44100.0, VoiceIndexHandler* h = nullptr)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        node.prepare ({ sampleRate, 4096, 2, h });
        node.reset();
    }

    /** Renders into silence: the node adds its tone. blockSize 0 renders frame by frame. */
    juce::AudioBuffer<float> render (int length, int numChannels = 1, int blockSize = 512)
    {
        juce::AudioBuffer<float> b (numChannels, length);
        b.clear();

        for (int pos = 0; pos < length; )
        {
            if (blockSize == 0)
            {
                // The frame path knows one or two channels: any count other than 1 takes the
                // stereo call, which needs a second channel and leaves further ones untouched.
                if (numChannels == 1)
                    node.processMonoFrame (*b.getWritePointer (0, pos));
                else
                    node.processStereoFrame (*b.getWritePointer (0, pos), *b.getWritePointer (1, pos));

                ++pos;
                continue;
            }

            // Room for eight channel pointers, which is the upper limit for numChannels.
            float* ch[8] = {};

            for (int c = 0; c < numChannels; ++c)
                ch[c] = b.getWritePointer (c, pos);

            BlockData d { ch, nullptr, juce::jmin (blockSize, length - pos), 0, numChannels };
            node.process (d);
            // Advances by what was really rendered. For 6000 samples in blocks of 4096, the second
            // block has 1904.
            pos += d.numSamples;
        }

        return b;
    }

    core::oscillator<NV> node;
    parameter::data::List parameters;
};

/** The amplitude of the component at a frequency (an exact bin of the whole buffer). */
double amplitudeAt (const float* data, int length, double frequency, double sampleRate)
{
    std::complex<double> sum;

    // Correlates the signal with a complex wave at this frequency. Over whole cycles every other
    // exact bin cancels out, which is why callers choose lengths that hold whole cycles.
    for (int i = 0; i < length; ++i)
        sum += (double) data[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate);

    // A real sine splits evenly between the positive and the negative frequency, hence the factor
    // 2. An amplitude of 0.5 over 4410 samples sums to 1102.5, and 2 * 1102.5 / 4410 gives 0.5
    // again.
    return 2.0 * std::abs (sum) / (double) length;
}
}

TEST (OscillatorNode, TheSineFollowsTheAnalyticSineAtEveryBlockSize)
{
    // 6000 is no multiple of 64 or 4096, so those runs end in a shortened block; 0 goes through
    // processStereoFrame.
    for (int blockSize : { 1, 3, 64, 4096, 0 })
    {
        OscRig<1> rig;
        rig.node.setFrequency (220.0);
        rig.node.setPhase (0.25);
        rig.node.setGain (0.5);
        rig.node.reset();

        const auto b = rig.render (6000, 2, blockSize);

        for (int i = 0; i < 6000; ++i)
        {
            const auto expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 * i / 44100.0 + 0.25));
            ASSERT_NEAR (b.getSample (0, i), expected, 2e-5) << blockSize << " sample " << i;
            ASSERT_EQ (b.getSample (1, i), b.getSample (0, i)) << "both channels of a stereo signal get the tone";
        }
    }
}

TEST (OscillatorNode, BandLimitedShapesStayWithinTheirSwingAndMatchAtEveryBlockSize)
{
    for (int mode : { saw, triangle, square })
    {
        OscRig<1> reference;
        reference.node.setMode (mode);
        // One cycle lasts about 35.7 samples, not a whole number, so block edges fall at ever
        // different places in the cycle.
        reference.node.setFrequency (1234.5);
        const auto expected = reference.render (8192, 1, 8192);

        // The lower bound proves that there is a tone at all; the upper one leaves room for a
        // band-limited edge to overshoot 1.
        EXPECT_GT (expected.getMagnitude (0, 0, 8192), 0.9f) << mode;
        EXPECT_LT (expected.getMagnitude (0, 0, 8192), 1.2f) << mode;

        for (int blockSize : { 1, 7, 100, 0 })
        {
            OscRig<1> rig;
            rig.node.setMode (mode);
            rig.node.setFrequency (1234.5);
            const auto b = rig.render (8192, 1, blockSize);

            // Compares exactly, not within a tolerance: splitting the signal must not change a
            // single bit of the output.
            for (int i = 0; i < 8192; ++i)
                ASSERT_EQ (b.getSample (0, i), expected.getSample (0, i)) << mode << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (OscillatorNode, AliasesOfATenKilohertzToneStaySixtyDecibelsBelowIt)
{
    // 48 kHz and 10 kHz: 4800 samples hold exactly 1000 cycles, and every partial and every
    // folded partial lands on a multiple of 2 kHz, an exact bin.
    constexpr double rate = 48000.0, f0 = 10000.0;
    constexpr int length = 4800;

    for (int mode : { saw, triangle, square })
    {
        OscRig<1> rig (rate);
        rig.node.setMode (mode);
        rig.node.setFrequency (f0);
        rig.render (1000);                      // past the start
        // Continues from where the discarded samples ended. The cycle position at that point
        // doesn't matter, since amplitudeAt ignores phase.
        const auto b = rig.render (length);

        const auto fundamental = amplitudeAt (b.getReadPointer (0), length, f0, rate);
        double worstAlias = 0.0;

        // At 48 kHz a partial at 30 kHz folds to 18 kHz, 40 kHz to 8 kHz and 50 kHz to 2 kHz. Of
        // the true partials only 10 and 20 kHz lie below half the rate, so these two are skipped
        // and whatever is left is alias.
        for (double f = 2000.0; f < rate / 2; f += 2000.0)
            if (f != f0 && f != 2.0 * f0)
                worstAlias = juce::jmax (worstAlias, amplitudeAt (b.getReadPointer (0), length, f, rate));

        // Without this check a nearly silent output could pass or make the ratio meaningless; -60
        // dB allows an alias of a thousandth of the fundamental.
        EXPECT_GT (fundamental, 0.5) << mode;
        EXPECT_LT (juce::Decibels::gainToDecibels (worstAlias / fundamental), -60.0) << "mode " << mode;
    }
}

TEST (OscillatorNode, TheRatioDoublesThePitchAndAStepAboveHalfACycleAddsSilence)
{
    OscRig<1> rig;
    rig.node.setFrequency (1000.0);
    rig.node.setFreqRatio (2.0);
    auto b = rig.render (4410);
    // 1000 Hz times the ratio 2 is 2000 Hz, which makes exactly 200 cycles in 4410 samples.
    EXPECT_NEAR (amplitudeAt (b.getReadPointer (0), 4410, 2000.0, 44100.0), 1.0, 1e-3);

    rig.node.setFreqRatio (1.0);
    rig.node.setFrequency (20000.0);
    b = rig.render (512);
    EXPECT_GT (b.getMagnitude (0, 0, 512), 0.1f) << "20 kHz plays";

    // 20 kHz times 2 steps 40000 / 44100, about 0.91 of a cycle per sample, above the limit of one
    // half; at ratio 1 it was 0.45.
    rig.node.setFreqRatio (2.0);

    // Noise has no pitch to fold, yet the same limit silences it.
    for (int mode : { sine, saw, noise })
    {
        rig.node.setMode (mode);
        b = rig.render (512);
        EXPECT_EQ (b.getMagnitude (0, 0, 512), 0.0f) << mode;
    }
}

TEST (OscillatorNode, TheGateRestartsTheCycleAndOnlyTheFirstOfThreeChannelsGetsTheTone)
{
    OscRig<1> rig;
    rig.node.setMode (saw);
    rig.node.setFrequency (440.0);
    // The first 300 samples after construction serve as reference for every restart below.
    const auto first = rig.render (300);

    rig.node.setGate (0.0);
    auto b = rig.render (300);
    EXPECT_EQ (b.getMagnitude (0, 0, 300), 0.0f) << "a closed gate leaves the signal alone";

    rig.node.setGate (1.0);
    // Going from closed to open has to reset the position; otherwise the saw would continue from
    // sample 300 and differ from the reference.
    b = rig.render (300);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (b.getSample (0, i), first.getSample (0, i)) << "opening the gate starts at 0";

    rig.node.reset();
    // With two channels both get the tone, with three only the first does; the others must stay
    // exactly silent.
    b = rig.render (300, 3);
    EXPECT_EQ (b.getSample (0, 10), first.getSample (0, 10));
    EXPECT_EQ (b.getMagnitude (1, 0, 300), 0.0f);
    EXPECT_EQ (b.getMagnitude (2, 0, 300), 0.0f);

    // a full phase is no phase
    rig.node.setPhase (1.0);
    rig.node.reset();
    b = rig.render (300);

    // An offset of a whole cycle has to wrap to the start of the table. The small tolerance allows
    // for rounding in the added offset.
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR (b.getSample (0, i), first.getSample (0, i), 1e-6f);
}

TEST (OscillatorNode, ANoteOnTunesOnlyTheVoiceItStarts)
{
    VoiceIndexHandler handler (true);
    OscRig<256> rig (44100.0, &handler);

    // The voice index has to be set before the note-on, as it decides which voice the event tunes.
    handler.setVoiceIndex (9);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    rig.node.handleOrvoEvent (on);

    const auto stepOf = [&] (int voice) { return rig.node.getVoices().getAll()[(size_t) voice].data.uptimeDelta; };
    // Note 69 is A4, 440 Hz, so voice 9 steps about 20.43 positions per sample, while voice 8
    // keeps the default of 220 Hz.
    EXPECT_DOUBLE_EQ (stepOf (9), 440.0 / 44100.0 * 2048.0);
    EXPECT_DOUBLE_EQ (stepOf (8), 220.0 / 44100.0 * 2048.0);

    // rendering voice 9 plays 440 Hz
    const auto b = rig.render (4410);
    EXPECT_NEAR (amplitudeAt (b.getReadPointer (0), 4410, 440.0, 44100.0), 1.0, 1e-3);
}

TEST (OscillatorNode, AFrequencySetBeforePrepareTakesEffectAtPrepare)
{
    core::oscillator<1> node;
    // A rate of 0 can't give an increment, so the node has to keep the frequency itself and derive
    // the step in a later prepare: 1000 / 48000 * 2048 is about 42.67.
    node.prepare ({ 0.0, 512, 1, nullptr });
    node.setFrequency (1000.0);
    EXPECT_EQ (node.getVoices().getFirst().data.uptimeDelta, 0.0) << "no rate yet: only stored";

    node.prepare ({ 48000.0, 512, 1, nullptr });
    EXPECT_DOUBLE_EQ (node.getVoices().getFirst().data.uptimeDelta, 1000.0 / 48000.0 * 2048.0);
}

TEST (OscillatorNode, TheFactoryMakesBothFormsWithADisplaySlot)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (true, nettest::makeNode ("core.oscillator", "osc"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNumParameters(), 6);
        // Looks the parameter up by position, so the order in which the node creates its
        // parameters is part of what is tested.
        EXPECT_EQ (n->getParameterFromIndex (1)->getId(), "Frequency");
        ASSERT_NE (n->getDataSlot (0), nullptr);
        EXPECT_NE (n->getDataSlot (kurn::ExternalData::DataType::DisplayBuffer, 0), nullptr);
    }
}

TEST (OscillatorNode, PreparingAgainRetunesEveryVoiceToTheNewRateWhileAVoiceIsRendered)
{
    VoiceIndexHandler handler (true);
    OscRig<256> rig (44100.0, &handler);
    rig.node.setFrequency (1000.0);
    rig.node.setFreqRatio (3.0);

    // a voice being rendered does not narrow a prepare: it reaches all 256 voices
    handler.setVoiceIndex (5);
    rig.node.prepare ({ 96000.0, 512, 2, &handler });

    // Takes both ends of the range, the voice being rendered and its neighbour; a prepare limited
    // to the current voice would fail at 0, 6 and 255.
    for (int voice : { 0, 5, 6, 255 })
    {
        const auto& d = rig.node.getVoices().getAll()[(size_t) voice].data;
        // The increment leaves the ratio out: the factor 3 stays apart in multiplier, so a new
        // rate changes one and keeps the other.
        EXPECT_DOUBLE_EQ (d.uptimeDelta, 1000.0 / 96000.0 * 2048.0) << voice;
        EXPECT_EQ (d.multiplier, 3.0) << voice;
    }
}

TEST (OscillatorNode, AQuarterPhaseShiftsTheSineByAQuarterPeriodOnTopOfTheInput)
{
    // 441 Hz: a period of 100 samples
    OscRig<1> rig;
    rig.node.setFrequency (441.0);
    rig.node.setPhase (0.25);
    // A quarter of the 2048 positions in a cycle.
    EXPECT_DOUBLE_EQ (rig.node.getVoices().getFirst().data.phaseOffset, 512.0);

    juce::AudioBuffer<float> b (2, 400);

    // A constant input of 0.25 shows that the node adds to the signal: sample 0 becomes 0.25 + 1 =
    // 1.25 and sample 50 becomes 0.25 - 1 = -0.75. An output that replaced the input would miss by
    // 0.25.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.25f, 400);

    float* ch[2] = { b.getWritePointer (0), b.getWritePointer (1) };
    BlockData d { ch, nullptr, 400, 0, 2 };
    rig.node.process (d);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 400; ++i)
            ASSERT_NEAR (b.getSample (c, i), 0.25 + std::cos (juce::MathConstants<double>::twoPi * i / 100.0), 1e-3) << c << " " << i;
}

TEST (OscillatorNode, AGateThatStaysOpenKeepsThePositionAndARateBeforePrepareIsTheDefault)
{
    OscRig<1> rig;
    rig.node.setFrequency (441.0);
    // Moves the position to 37 * 20.48, about 757.8, so a restart to 0 can't go unnoticed.
    rig.render (37);
    const auto position = rig.node.getVoices().getFirst().data.uptime;
    ASSERT_GT (position, 0.0);

    // The gate is already open, and only a change from closed to open restarts the cycle.
    rig.node.setGate (1.0);
    EXPECT_EQ (rig.node.getVoices().getFirst().data.uptime, position);

    // before any preparation the increment uses 44.1 kHz; preparing derives it at the real rate
    core::oscillator<1> fresh;
    fresh.setFrequency (1000.0);
    EXPECT_DOUBLE_EQ (fresh.getVoices().getFirst().data.uptimeDelta, 1000.0 / 44100.0 * 2048.0);
    fresh.prepare ({ 96000.0, 512, 2, nullptr });
    EXPECT_DOUBLE_EQ (fresh.getVoices().getFirst().data.uptimeDelta, 1000.0 / 96000.0 * 2048.0);

    // a note-on of A4 tunes to 440 Hz
    orvo::OrvoEvent a4 (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    fresh.handleOrvoEvent (a4);
    EXPECT_DOUBLE_EQ (fresh.getFrequency(), 440.0);
}

namespace
{
/** Counts the display events a ring buffer's displays hear. */
struct DisplayEvents  : public orvo::ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        // Other event types also reach this listener; only DisplayIndex stands for a redraw
        // request.
        if (t == orvo::ComplexDataUIUpdaterBase::EventType::DisplayIndex)
            ++count;
    }

    /** The events heard once the updater ticked, cleared for the next step. */
    int take()
    {
        // Ticks the updater by hand, so events arrive during this call and not at some later time.
        // The count is a plain int, so events and reads have to stay on one thread.
        updater.timerCallback();
        return std::exchange (count, 0);
    }

    orvo::PooledUIUpdater updater { false };
    int count = 0;
};
} // namespace

// The preview redraws when what it shows changes: mode, ratio and gain force it, a phase
// redraws when it moved, the frequency (which the preview does not show) does not; a prepare
// asks once for all the values it sets.
TEST (OscillatorNode, ThePreviewIsAskedToRedrawWhenWhatItShowsChanges)
{
    OscRig<1> rig;
    orvo::SimpleRingBuffer::Ptr rb (new orvo::SimpleRingBuffer());
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, rb.get(), 0);

    DisplayEvents events;
    rb->getUpdater().setUpdater (&events.updater);
    rb->getUpdater().addEventListener (&events);
    // Throws away the events caused by attaching the buffer, so the first case starts from zero.
    events.take();

    const auto set = [&rig] (const char* name, double v)
    {
        for (auto& p : rig.parameters)
            if (p.id == name)
                p.callback.call (v);
    };

    const struct { const char* name; double value; bool redraws; } cases[] = {
        { "Mode", 2.0, true }, { "Mode", 2.0, true }, { "Freq Ratio", 3.0, true }, { "Gain", 0.5, true },
        { "Phase", 0.25, true }, { "Phase", 0.25, false }, { "Frequency", 880.0, false },
    };

    // The cases depend on their order, since the node keeps its state: the second Phase of 0.25
    // asks for nothing because the first already moved it there, while the repeated Mode still
    // asks.
    for (const auto& c : cases)
    {
        set (c.name, c.value);
        EXPECT_EQ (events.take() > 0, c.redraws) << c.name << " " << c.value;
    }

    rig.node.prepare ({ 48000.0, 512, 1, nullptr });
    // Preparing sets several values that could each ask for a redraw, so exactly one event shows
    // that the requests were merged.
    EXPECT_EQ (events.take(), 1) << "one request for the whole prepare";
    EXPECT_FALSE (rig.node.hasPendingDisplayUpdate());

    // events is declared after the buffer and the rig and so is destroyed first; it is taken off
    // the listener list while all of them still exist.
    rb->getUpdater().removeEventListener (&events);
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, nullptr, 0);
}

// The setters run on the thread that drives the network while the message thread computes the
// preview from what they hand over.
TEST (OscillatorNodeConcurrency, ThePreviewReadsTheStateWhileAnotherThreadSetsIt)
{
    OscRig<1> rig;
    orvo::SimpleRingBuffer::Ptr rb (new orvo::SimpleRingBuffer());
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, rb.get(), 0);

    std::atomic<bool> stop { false };
    std::thread setter ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Walks every parameter but the gate through 0.5, 0.75, 1 and 1.25, so the preview's
            // inputs keep changing.
            for (auto& p : rig.parameters)
                if (p.id != "Gate")
                    p.callback.call ((double) (i % 4) * 0.25 + 0.5);

            // Rendering stays on the thread that sets the values; the test's own thread only reads
            // the preview.
            rig.render (64);
        }
    });

    auto* object = rb->getPropertyObject().get();
    ASSERT_NE (object, nullptr);
    juce::AudioSampleBuffer shown (1, orvo::OscillatorDisplayProvider::displayLength);

    for (int i = 0; i < 2000; ++i)
    {
        object->transformReadBuffer (shown);

        // The state changes at any moment, so no exact curve can be expected: each sample only has
        // to be a finite number.
        for (int s = 0; s < shown.getNumSamples(); ++s)
            ASSERT_TRUE (std::isfinite (shown.getSample (0, s)));
    }

    stop = true;
    // The thread uses the rig until it ends, so it is joined before the display is detached and
    // the rig is destroyed.
    setter.join();
    orvo::testing::runMessageLoopFor (30);
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, nullptr, 0);
}
