/*
 * Compares the flex AHDSR node's output with an envelope computed independently from the same
 * settings. The signal tests build a FlexRig, send a note-on, and pass what comes out to
 * expectNear together with closedForm for the same settings, rate and note-off position. Blocks
 * are rendered from a signal of ones, so the product is the envelope itself. Parameters are set
 * before prepare, and the note-on goes in before rendering. Two tests go through NodeLibrary and a
 * network instead, to check which node form the factory path builds and where a drag ends up.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/FlexAhdsrNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace flex_ahdsr_node_tests
{
using FlexCore = orvo::FlexAhdsrCore;

// the node as a network creates it: its drags go to the owning node's parameters
template <int NV>
using FlexNode = envelope::flex_ahdsr<NV, parameter::dynamic_list, envelope::parameter_handler>;

// Times are in milliseconds. At 44.1 kHz the defaults give 441 samples each of attack, hold and
// release and 882 of decay, so a held note reaches its sustain after 442 + 442 + 883 = 1767 ticks,
// and a note-off at 3000 falls inside the sustain.
struct Settings
{
    double attack = 10.0, hold = 10.0, decay = 20.0, sustain = 0.5, release = 10.0;
    double mode = 1.0, attackLevel = 1.0, attackCurve = 0.5, decayCurve = 0.5, releaseCurve = 0.5;
};

// A node with its parameter list and no network around it. It keeps its envelope state from one
// render to the next, which is why the loops over cases build a new rig for each case.
template <int NV>
struct FlexRig
{
    // The polyphonic rig passes its voice handler in h; the monophonic ones leave it null.
    explicit FlexRig (const Settings& s = {}, double rate = 44100.0, VoiceIndexHandler* h = nullptr)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        // The order must be that in which the node creates its parameters, as the loop below pairs
        // them by index alone. That loop runs to parameters.size(), so a parameter added to the
        // node needs a value here too.
        const double values[] = { s.attack, s.hold, s.decay, s.sustain, s.release, s.mode,
                                  s.attackLevel, s.attackCurve, s.decayCurve, s.releaseCurve };

        for (int i = 0; i < parameters.size(); ++i)
            parameters.getReference (i).callback.call (values[i]);

        // the core smooths level and curve changes; a prepare starts from the settings
        node.prepare ({ rate, 4096, 2, h });
    }

    // Both event types carry note 60 on channel 1, so a NoteOff releases the key that the NoteOn
    // pressed.
    void event (orvo::OrvoEvent::Type t)
    {
        orvo::OrvoEvent e (t, 60, 100, 1);
        node.handleOrvoEvent (e);
    }

    /** A block of ones run through the node in blocks of the size, split where the note ends. */
    std::vector<float> renderBlocks (int length, int blockSize, int noteOffAt, int numChannels = 1)
    {
        juce::AudioBuffer<float> b (numChannels, length);
        b.clear();

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, length);

        // With length 5000, blockSize 4096 and noteOffAt 3000 the blocks are 3000 and 2000 samples
        // long. A noteOffAt of length or more sends no note-off.
        for (int pos = 0; pos < length;)
        {
            if (pos == noteOffAt)
                event (orvo::OrvoEvent::Type::NoteOff);

            auto n = juce::jmin (blockSize, length - pos);

            // Without this cut a block could step over noteOffAt, and the equality check above
            // would not fire.
            if (pos < noteOffAt)
                n = juce::jmin (n, noteOffAt - pos);

            // The pointers start at pos, so a process call sees just its own piece of the buffer;
            // the second stays null for mono.
            float* channels[2] = { b.getWritePointer (0, pos), numChannels > 1 ? b.getWritePointer (1, pos) : nullptr };
            BlockData d { channels, nullptr, n, 0, numChannels };
            node.process (d);
            pos += n;
        }

        if (numChannels > 1)
        {
            for (int i = 0; i < length; ++i)
                EXPECT_EQ (b.getSample (1, i), b.getSample (0, i)) << "a stereo block multiplies both channels, sample " << i;
        }

        return { b.getReadPointer (0), b.getReadPointer (0) + length };
    }

    FlexNode<NV> node;
    parameter::data::List parameters;
};

/** The envelope written out segment by segment: a segment of L samples takes floor(L) + 1
    ticks; tick n < floor(L) is at n / L of the segment (shaped by its curve exponent) and the
    last lands on its target.
*/
std::vector<float> closedForm (const Settings& s, double rate, int length, int noteOffAt)
{
    std::vector<float> out;
    // The level reached so far. After an early note-off the release starts from here, which may be
    // in the middle of a segment.
    float value = 0.0f;

    const auto shape = [] (double e, double curve)
    {
        // The exponent runs from 1/16 at curve 0 through 1 at 0.5 to 16 at 1. Below 1 the mirrored
        // form is used: halfway through a segment, curve 1 gives 0.5^16, about 0.000015, and curve
        // 0 gives 1 minus that.
        const auto k = std::pow (2.0, (curve - 0.5) * 8.0);

        if (std::abs (k - 1.0) < 0.01)
            return e;

        return k > 1.0 ? std::pow (e, k) : 1.0 - std::pow (1.0 - e, 1.0 / k);
    };

    // Captures by reference: it appends to out, moves value along and reads noteOffAt as it is at
    // the time of the call, so raising noteOffAt later lets the release run past the note-off.
    const auto segment = [&] (double ms, float from, float to, double curve, bool flat)
    {
        const auto samples = ms * 0.001 * rate;

        // A time of zero takes no tick at all, not the single one that floor(0) + 1 would give.
        if (samples <= 0.0)
            return;

        const auto ticks = (int) std::floor (samples) + 1;

        for (int n = 0; n < ticks && (int) out.size() < noteOffAt; ++n)
        {
            // For 441 samples, tick 220 is at 220 / 441 and tick 441 is set to exactly 1. For a
            // fractional length such as 220.5, tick 220 is already the last and goes straight to
            // the target.
            const auto e = n == ticks - 1 ? 1.0 : (double) n / samples;
            value = flat ? to : (float) ((1.0 - shape (e, curve)) * from + shape (e, curve) * to);
            out.push_back (value);
        }
    };

    // A sustain above the attack level lifts the peak, so the decay cannot rise: level 0.4 with
    // sustain 0.7 peaks at 0.7 and stays there.
    const auto peak = (float) juce::jmax (s.attackLevel, s.sustain);
    const auto sustain = (float) s.sustain;

    // Mode 0 makes one pass and goes straight on into the release, mode 1 holds the sustain up to
    // the note-off, and mode 2 repeats the pass until out has noteOffAt samples. A repeated attack
    // starts from the value the pass before it left.
    do
    {
        segment (s.attack, value, peak, s.attackCurve, false);
        segment (s.hold, peak, peak, 0.5, true);
        segment (s.decay, peak, sustain, s.decayCurve, false);

        if (s.mode == 1.0)
        {
            while ((int) out.size() < noteOffAt)
                out.push_back (value = sustain);
        }
        else
        {
            segment (s.release, value, 0.0f, s.releaseCurve, false);
        }
    }
    while (s.mode == 2.0 && (int) out.size() < noteOffAt);

    // a note-off before the envelope has finished releases from the value reached
    if ((int) out.size() == noteOffAt && noteOffAt < length)
    {
        // Lifts the limit that segment checks; out already holds noteOffAt samples, so the release
        // would otherwise add none.
        noteOffAt = length;
        segment (s.release, value, 0.0f, s.releaseCurve, false);
    }

    // Pads the idle tail with zeros, or cuts the result if noteOffAt lay beyond length: for 600
    // and 1000, the sustain was written up to 1000 samples.
    out.resize ((size_t) length, 0.0f);
    return out;
}

// A failed ASSERT leaves this function only, so the comparison ends at its first bad sample while
// the calling test goes on.
void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, const juce::String& context)
{
    // Must come first, as the loop indexes expected up to the size of actual.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 2e-5f) << context << ", sample " << i;
}
} // namespace flex_ahdsr_node_tests

using namespace flex_ahdsr_node_tests;

// The expected curve is computed once, since neither block size nor channel count may change it.
// The sizes put block edges at different points of the segments, and 4096 is the size the rig
// prepares for.
TEST (FlexAhdsrNode, ShapesTheSignalAsTheClosedFormOfItsSegmentsAtEveryBlockSize)
{
    constexpr int length = 5000, noteOffAt = 3000;
    const Settings s;
    const auto expected = closedForm (s, 44100.0, length, noteOffAt);

    for (int channels : { 1, 2 })
    {
        for (int blockSize : { 1, 2, 3, 4, 7, 64, 441, 512, 4096 })
        {
            FlexRig<1> rig (s);
            rig.event (orvo::OrvoEvent::Type::NoteOn);
            expectNear (rig.renderBlocks (length, blockSize, noteOffAt, channels), expected,
                        "block size " + juce::String (blockSize) + ", channels " + juce::String (channels));
        }
    }
}

TEST (FlexAhdsrNode, AFrameGetsTheEnvelopeInItsFirstSampleAndKeepsItsSecond)
{
    constexpr int length = 5000, noteOffAt = 3000;
    const Settings s;
    const auto expected = closedForm (s, 44100.0, length, noteOffAt);

    for (bool stereo : { false, true })
    {
        FlexRig<1> rig (s);
        rig.event (orvo::OrvoEvent::Type::NoteOn);
        std::vector<float> out;

        for (int i = 0; i < length; ++i)
        {
            if (i == noteOffAt)
                rig.event (orvo::OrvoEvent::Type::NoteOff);

            // the frame's first sample is replaced, not multiplied
            float l = 0.3f, r = 0.25f;

            if (stereo)
                rig.node.processStereoFrame (l, r);
            else
                rig.node.processMonoFrame (l);

            // Holds in both cases: the mono call is not given r, and the stereo call must leave it
            // alone.
            EXPECT_EQ (r, 0.25f);
            out.push_back (l);
        }

        expectNear (out, expected, stereo ? "stereo frames" : "mono frames");
    }
}

// The notes overlap on one node: voice 3 is held from 0 to 2048 and voice 200 from 1024 to 3072.
// Each is compared with a closed form that counts from its own note-on.
TEST (FlexAhdsrNode, EachVoiceOfThePolyphonicFormFollowsItsOwnNotes)
{
    constexpr int length = 4000, block = 64;
    const Settings s;
    VoiceIndexHandler handler (true);
    FlexRig<256> rig (s, 44100.0, &handler);

    struct Voice { int index, noteOnAt, noteOffAt; std::vector<float> out; };
    // Note positions must be multiples of the 64-sample block, as an event is sent only when pos
    // equals one.
    Voice voices[] = { { 3, 0, 2048, {} }, { 200, 1024, 3072, {} } };

    for (int pos = 0; pos < length; pos += block)
    {
        for (auto& v : voices)
        {
            // Set before the event and the process call, as both act on the handler's current
            // voice.
            handler.setVoiceIndex (v.index);

            if (pos == v.noteOnAt)
                rig.event (orvo::OrvoEvent::Type::NoteOn);

            if (pos == v.noteOffAt)
                rig.event (orvo::OrvoEvent::Type::NoteOff);

            float samples[block];
            juce::FloatVectorOperations::fill (samples, 1.0f, block);
            float* channels[] = { samples };
            BlockData d { channels, nullptr, block, 0, 1 };
            rig.node.process (d);

            if (pos >= v.noteOnAt)
                v.out.insert (v.out.end(), samples, samples + block);
            else
                for (auto x : samples)
                    ASSERT_EQ (x, 0.0f) << "voice " << v.index << " before its note";
        }
    }

    for (auto& v : voices)
    {
        // The last block starts at 3968 and ends at 4032, so voice 3 collects 4032 samples and
        // voice 200 collects 3008.
        const auto n = (int) v.out.size();
        expectNear (v.out, closedForm (s, 44100.0, n, v.noteOffAt - v.noteOnAt), "voice " + juce::String (v.index));
    }
}

TEST (FlexAhdsrNode, APrepareAtANewRateKeepsTheTimesInMilliseconds)
{
    Settings s;
    s.attack = 5.0;
    FlexRig<1> rig (s);

    // Replaces the rig's own prepare at 44.1 kHz. Had that rate stuck, the attack would last 220.5
    // samples instead of 480.
    rig.node.prepare ({ 96000.0, 512, 1, nullptr });
    rig.event (orvo::OrvoEvent::Type::NoteOn);
    const auto out = rig.renderBlocks (600, 512, 1000);

    EXPECT_NEAR (out[240], 0.5f, 1e-6f);
    EXPECT_NEAR (out[479], 479.0f / 480.0f, 1e-6f);
    EXPECT_EQ (out[480], 1.0f) << "480 samples of attack at 96 kHz, then the peak";
    expectNear (out, closedForm (s, 96000.0, 600, 1000), "96 kHz");
}

TEST (FlexAhdsrNode, CurveValuesBendTheSegmentsByTheirExponent)
{
    // curve value, exponent: 0.5 is straight, 0 is 1/16, 1 is 16
    const std::pair<double, double> cases[] = { { 0.5, 1.0 }, { 0.0, 1.0 / 16.0 }, { 1.0, 16.0 }, { 0.75, 4.0 } };

    for (auto [curve, exponent] : cases)
    {
        EXPECT_FLOAT_EQ (FlexCore::curveFactor (curve), (float) exponent);

        Settings s;
        s.attackCurve = s.decayCurve = s.releaseCurve = curve;
        FlexRig<1> rig (s);
        rig.event (orvo::OrvoEvent::Type::NoteOn);
        const auto out = rig.renderBlocks (3000, 256, 2000);
        expectNear (out, closedForm (s, 44100.0, 3000, 2000), "curve " + juce::String (curve));

        // the graph reads the curves back on the 0..1 scale
        float shown[FlexCore::numParameters];
        rig.node.getCore().getDisplayValues (shown);
        EXPECT_NEAR (shown[FlexCore::AttackCurve], curve, 1e-6);
        EXPECT_NEAR (shown[FlexCore::ReleaseCurve], curve, 1e-6);
        // The display values hold 0 for the mode although the rig has set it to 1.
        EXPECT_EQ (shown[FlexCore::Mode], 0.0f);
    }

    // the closed form at the middle of a straight and a bent attack of 441 samples
    Settings bent;
    bent.attackCurve = 1.0;
    FlexRig<1> rig (bent);
    rig.event (orvo::OrvoEvent::Type::NoteOn);
    // Tick 220 comes to about 0.000015 here, where a straight attack would be near 0.5.
    EXPECT_NEAR (rig.renderBlocks (300, 300, 1000)[220], std::pow (220.0 / 441.0, 16.0), 1e-6);
}

TEST (FlexAhdsrNode, TriggerRunsThroughTheReleaseAndLoopStartsAgainWhileTheGateIsHeld)
{
    for (double mode : { 0.0, 2.0 })
    {
        Settings s;
        s.mode = mode;
        FlexRig<1> rig (s);
        rig.event (orvo::OrvoEvent::Type::NoteOn);

        // no note-off within the rendered length
        const auto out = rig.renderBlocks (8000, 333, 8000);
        expectNear (out, closedForm (s, 44100.0, 8000, 8000), mode == 0.0 ? "trigger" : "loop");

        // one pass: 442 attack, 442 hold, 883 decay, 442 release ticks
        const auto pass = 442 + 442 + 883 + 442;

        // A pass is 2209 ticks. In trigger mode sample 2219 lies past its end. In loop mode sample
        // 2309 is tick 100 of the second pass and matches sample 100, because the release before
        // it ended at 0.
        if (mode == 0.0)
        {
            EXPECT_EQ (out[(size_t) pass + 10], 0.0f);
            EXPECT_FALSE (rig.node.getCore().isActive (0));
        }
        else
        {
            EXPECT_NEAR (out[(size_t) pass + 100], out[100], 1e-6f);
            EXPECT_TRUE (rig.node.getCore().isActive (0));
        }
    }
}

TEST (FlexAhdsrNode, ADragInTheGraphSetsTheOwningNodesParameterOrElseTheEnvelope)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode ("envelope.flex_ahdsr", "env"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNumParameters(), 10);
        EXPECT_EQ (n->getNodeDescription(), "A more advanced AHDSR with draggable curves & more playback modes");

        // The node object's type differs between the two kinds of network, but both forms share
        // one Core type, so a single reference can take either branch.
        auto& core = poly ? dynamic_cast<FlexNode<256>*> (static_cast<mothernode*> (n->getEditedObjectPtr()))->getCore()
                          : dynamic_cast<FlexNode<1>*> (static_cast<mothernode*> (n->getEditedObjectPtr()))->getCore();
        const auto numOutputs = poly ? dynamic_cast<FlexNode<256>*> (static_cast<mothernode*> (n->getEditedObjectPtr()))->getOutputs().getNumOutputs()
                                     : dynamic_cast<FlexNode<1>*> (static_cast<mothernode*> (n->getEditedObjectPtr()))->getOutputs().getNumOutputs();
        EXPECT_EQ (numOutputs, 2);

        core.handleDrag (FlexCore::Attack, 123.0f);
        EXPECT_DOUBLE_EQ (n->getParameterFromName ("Attack")->getValue(), 123.0) << "the slider shows the drag";
        EXPECT_DOUBLE_EQ (core.getParameter (FlexCore::Attack), 123.0) << "and the parameter sends it on";
    }

    // With no owning node, the drag has to reach the core's value directly.
    FlexRig<1> alone;
    alone.node.getCore().handleDrag (FlexCore::Decay, 77.0f);
    EXPECT_DOUBLE_EQ (alone.node.getCore().getParameter (FlexCore::Decay), 77.0);
}

TEST (FlexAhdsrNode, TheCataloguePathBuildsTheEnvelopeOverTheDynamicListWithTheParameterHandler)
{
    // the two forms the catalogue lists under one path: a voice per voice in polyphonic networks
    static_assert (FlexNode<256>::isPolyphonic && ! FlexNode<1>::isPolyphonic);
    static_assert (std::is_same_v<FlexNode<1>::Core, orvo::FlexAhdsrCore>);
    static_assert (std::is_same_v<FlexNode<256>::Core, orvo::FlexAhdsrCore>);
    static_assert (std::is_base_of_v<envelope::pimpl::envelope_base<parameter::dynamic_list>, FlexNode<256>>);

    NodeLibrary::registerFactories();

    // The lambdas capture nothing, so each case can carry its own dynamic_cast as a plain function
    // pointer.
    struct Case { bool poly; int numVoices; bool (*isTheForm) (mothernode*); };

    const Case cases[] = {
        { false, 1, [] (mothernode* m) { return dynamic_cast<FlexNode<1>*> (m) != nullptr; } },
        { true, 256, [] (mothernode* m) { return dynamic_cast<FlexNode<256>*> (m) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        nettest::TestNetworkHolder holder (c.poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode ("envelope.flex_ahdsr", "env"), true));

        ASSERT_NE (n, nullptr) << "poly " << c.poly;
        EXPECT_EQ (n->getValueTree()[PropertyIds::FactoryPath].toString(), "envelope.flex_ahdsr");

        auto* m = static_cast<mothernode*> (n->getEditedObjectPtr());
        // Settles the real type before the static_casts below rely on it.
        ASSERT_TRUE (c.isTheForm (m)) << "poly " << c.poly;
        EXPECT_EQ (c.poly ? static_cast<FlexNode<256>*> (m)->getCore().getNumVoices()
                          : static_cast<FlexNode<1>*> (m)->getCore().getNumVoices(), c.numVoices);
    }
}

TEST (FlexAhdsrNode, AResetSilencesTheVoiceAndAReleaseOfAnIdleVoiceDoesNothing)
{
    FlexRig<1> rig;
    rig.event (orvo::OrvoEvent::Type::NoteOff);
    EXPECT_EQ (rig.node.getCore().getState (0).stage, FlexCore::Idle);

    rig.event (orvo::OrvoEvent::Type::NoteOn);
    // Sample 1000 lies in the decay, which spans ticks 884 to 1766, so the reset meets a running
    // voice.
    rig.renderBlocks (1000, 512, 5000);
    EXPECT_TRUE (rig.node.getCore().isActive (0));

    rig.node.reset();
    EXPECT_EQ (rig.node.getCore().getState (0).stage, FlexCore::Idle);
    EXPECT_EQ (rig.renderBlocks (64, 64, 5000)[10], 0.0f);

    // a key held after the reset counts from none
    rig.event (orvo::OrvoEvent::Type::NoteOn);
    // The key pressed before the reset was not released. If it still counted, this note-off would
    // leave one key held and the release would not start.
    rig.event (orvo::OrvoEvent::Type::NoteOff);
    EXPECT_EQ (rig.node.getCore().getState (0).stage, FlexCore::ReleaseStage);
}
