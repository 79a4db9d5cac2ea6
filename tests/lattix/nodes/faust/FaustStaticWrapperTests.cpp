// The Faust node binding with small Faust programs written for the tests: outputs against a
// direct computation, the controls as node parameters, the channel check, preparation, note
// events and the voice scope of a polyphonic node.
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/faust/FaustStaticWrapper.h"
#include "tests/support/faust/_tinyGain.h"
#include "tests/support/faust/_tinyStereo.h"
#include "tests/support/faust/_tinyTwo.h"

#include <gtest/gtest.h>

#include <vector>

// A named namespace: a suite's sources may be compiled together, and their file-local names meet.
namespace faust_wrapper_tests
{
// The id the wrapper asks of its metadata class. All three aliases share it, as the tests create
// their nodes by type and not by id.
struct TinyMeta { static juce::Identifier getStaticId() { return "tinyGain"; } };

template <int NV> using TinyGain = lattix::faust::faust_static_wrapper<NV, lattix::parameter::empty_list, project::_tinyGain, TinyMeta, 1>;
template <int NV> using TinyTwo = lattix::faust::faust_static_wrapper<NV, lattix::parameter::empty_list, project::_tinyTwo, TinyMeta, 2>;
// The channel count stays open here, so a test can build a node that disagrees with the program's
// two outputs.
template <int C> using TinyStereo = lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, project::_tinyStereo, TinyMeta, C>;

// The handler may be null for a monophonic node. The specs carry a bare pointer, so the tests
// declare the handler before the node and it outlives it.
lattix::PrepareSpecs makeSpecs (double rate, int blockSize, int channels, lattix::VoiceIndexHandler* h)
{
    lattix::PrepareSpecs s;
    s.sampleRate = rate;
    s.blockSize = blockSize;
    s.numChannels = channels;
    s.voiceIndex = h;
    return s;
}

std::vector<float> makeInput (int length, int seed)
{
    juce::Random r (seed);
    std::vector<float> v ((size_t) length);

    for (auto& x : v)
        x = r.nextFloat() * 2.0f - 1.0f;

    return v;
}

/** Runs the channels through the node in blocks of the size. */
void render (lattix::OpaqueNode& node, std::vector<std::vector<float>>& channels, int blockSize)
{
    // The first channel sets the length, so there must be at least one channel and the others must
    // be as long.
    const auto length = (int) channels[0].size();
    std::vector<float*> ptrs (channels.size());

    for (int offset = 0; offset < length; offset += blockSize)
    {
        // The pointers go straight into the caller's vectors, so the node's output replaces the
        // input.
        for (size_t c = 0; c < channels.size(); ++c)
            ptrs[c] = channels[c].data() + offset;

        lattix::BlockData d;
        d.channels = ptrs.data();
        d.numChannels = (int) channels.size();
        // The last block may be shorter: 9000 samples in blocks of 4096 run as 4096, 4096 and 808.
        d.numSamples = juce::jmin (blockSize, length - offset);
        node.process (d);
    }
}

// An id that matches no parameter changes nothing and reports nothing.
void setParameter (lattix::OpaqueNode& node, const juce::String& name, double value)
{
    for (auto& p : node.createParameters())
        if (p.id == name)
            p.callback.call (value);
}

/** The tiny program's arithmetic: y = pole * y' + amount * gain * x + gate * freq * 0.0001. */
std::vector<float> tinyGainModel (const std::vector<float>& x, float amount, float pole, float gain, float gate, float freq)
{
    std::vector<float> y (x.size());
    float state = 0.0f;
    const auto offset = gate * freq * 0.0001f;

    // The state on the right is still the previous output when the sum is formed. With amount 1.3,
    // pole 0.7, gain 1 and a closed gate, an input of 1, 0 gives 1.3, then 0.91.
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = state = offset + pole * state + amount * gain * x[i];

    return y;
}

TEST (FaustStaticWrapper, RendersLikeTheProgramsArithmeticAtEveryBlockSize)
{
    // Not a multiple of 17, 64, 511 or 4096, so these sizes also end on a partial block, such as 7
    // samples for 17.
    constexpr int length = 9000;
    const auto input = makeInput (length, 3);
    // The last three arguments are the defaults of gain, gate and freq, which the test leaves
    // alone. A gate of 0 makes the offset 0.
    const auto expected = tinyGainModel (input, 1.3f, 0.7f, 1.0f, 0.0f, 440.0f);

    for (int blockSize : { 1, 2, 3, 4, 17, 64, 511, 4096 })
    {
        for (bool poly : { false, true })
        {
            SCOPED_TRACE (juce::String (blockSize) + (poly ? " poly" : " mono"));
            lattix::VoiceIndexHandler handler (true);
            lattix::OpaqueNode node;

            if (poly)
                node.create<TinyGain<256>>();
            else
                node.create<TinyGain<1>>();

            // No voice index is set, yet the polyphonic node has to give the same output as the
            // monophonic one.
            node.prepare (makeSpecs (44100.0, blockSize, 1, &handler));
            setParameter (node, "amount", 1.3);
            setParameter (node, "pole", 0.7);

            std::vector<std::vector<float>> channels { input };
            render (node, channels, blockSize);

            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (channels[0][(size_t) i], expected[(size_t) i], 1e-5f) << i;
        }
    }
}

TEST (FaustStaticWrapper, RendersEachStereoChannelWithItsOwnState)
{
    constexpr int length = 5000;
    // Different seeds make the channels differ, so swapped channels or a shared state would show.
    const auto left = makeInput (length, 5), right = makeInput (length, 6);

    for (int blockSize : { 1, 3, 4096 })
    {
        lattix::OpaqueNode node;
        node.create<TinyTwo<1>>();
        node.prepare (makeSpecs (48000.0, blockSize, 2, nullptr));

        std::vector<std::vector<float>> channels { left, right };
        render (node, channels, blockSize);

        // One recursion per channel, y = x + 0.25 * y', carried over the whole length. A state
        // lost at a block border would show at the next sample, most often with blocks of 1.
        float sl = 0.0f, sr = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            sl = left[(size_t) i] + 0.25f * sl;
            sr = right[(size_t) i] + 0.25f * sr;
            ASSERT_NEAR (channels[0][(size_t) i], sl, 1e-5f);
            ASSERT_NEAR (channels[1][(size_t) i], sr, 1e-5f);
        }
    }
}

TEST (FaustStaticWrapper, DeclaredControlsBecomeNodeParameters)
{
    lattix::OpaqueNode node;
    node.create<TinyGain<1>>();
    const auto params = node.createParameters();

    struct Expected { const char* name; double min, max, interval, def; bool names; };
    // The rows stand in the order the node lists its parameters. Other tests here rely on these
    // positions: parameters[0] is amount and parameters[4] is pole.
    const Expected table[] = {
        { "amount", 0.0, 2.0, 0.01, 0.5, false },
        { "freq", 20.0, 20000.0, 1.0, 440.0, false },
        { "gain", 0.0, 1.0, 0.01, 1.0, false },     // a voice control is a node parameter as well
        { "gate", 0.0, 1.0, 0.0, 0.0, true },
        { "pole", 0.0, 0.99, 0.01, 0.5, false },
    };

    // Equal sizes are required before the loop, which indexes the table by the parameter's
    // position.
    ASSERT_EQ (params.size(), (int) std::size (table));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& p = params.getReference (i);
        const auto& e = table[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p.id, e.name);
        EXPECT_EQ (p.index, i);
        EXPECT_NEAR (p.range.start, e.min, 1e-6);
        EXPECT_NEAR (p.range.end, e.max, 1e-3);
        EXPECT_NEAR (p.range.interval, e.interval, 1e-6);
        EXPECT_NEAR (p.defaultValue, e.def, 1e-6);
        EXPECT_EQ (p.valueNames, (e.names ? juce::StringArray { "off", "on" } : juce::StringArray()));
    }
}

TEST (FaustStaticWrapper, StyleDeclarationFillsTheItemTable)
{
    // Not prepared: the control tables are already filled once the wrapper is constructed.
    TinyStereo<2> w;
    ASSERT_EQ (w.ui.parameters.size(), 2u);
    const auto& scale = *w.ui.parameters[1];
    EXPECT_EQ (scale.label, "scale");
    EXPECT_EQ (scale.styleName, "menu");
    ASSERT_EQ (scale.items.size(), 2u);
    // The items are keyed by the float value. 0.5 and 2.0 are exact as floats, so the lookup finds
    // them; at() throws on a missing key.
    EXPECT_EQ (scale.items.at (0.5f), "low");
    EXPECT_EQ (scale.items.at (2.0f), "high");
}

TEST (FaustStaticWrapper, OneInputTwoOutputsReadsTheFirstChannelAndFailsInAMonoNode)
{
    {
        lattix::OpaqueNode node;
        node.create<TinyStereo<2>>();
        node.prepare (makeSpecs (44100.0, 8, 2, nullptr));

        // The 9.0 in the second channel is a decoy: an output of -0.25 there can only come from
        // the first channel.
        std::vector<std::vector<float>> channels { std::vector<float> (8, 0.25f), std::vector<float> (8, 9.0f) };
        render (node, channels, 8);
        EXPECT_FLOAT_EQ (channels[0][7], 0.25f);
        EXPECT_FLOAT_EQ (channels[1][7], -0.25f);
    }

    lattix::OpaqueNode mono;
    mono.create<TinyStereo<1>>();

    try
    {
        // Prepare has to throw; the line after it is reached only if it does not.
        mono.prepare (makeSpecs (44100.0, 8, 1, nullptr));
        FAIL() << "no channel error";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::FaustChannelMismatch);
        EXPECT_EQ (e.expected, 1);
        // Goes with a program of one input and two outputs in a node of one channel; the message
        // made from this error names the 2 outputs.
        EXPECT_EQ (e.actual, 1002);
        EXPECT_TRUE (lattix::Error::getErrorMessage (e).contains ("Actual output channels: `2`"));
    }

    // the failed check leaves the node unprepared: it leaves blocks alone
    std::vector<std::vector<float>> channels { std::vector<float> (8, 0.5f) };
    // Processing after the failed prepare must be harmless, as the error does not keep a caller
    // from sending blocks.
    render (mono, channels, 8);
    EXPECT_FLOAT_EQ (channels[0][3], 0.5f);
}

TEST (FaustStaticWrapper, LeavesABlockOfAnotherChannelCountUnchanged)
{
    lattix::OpaqueNode node;
    node.create<TinyTwo<1>>();
    node.prepare (makeSpecs (44100.0, 16, 2, nullptr));

    std::vector<std::vector<float>> one { std::vector<float> (16, 0.5f) };
    render (node, one, 16);
    // Exact comparison, as the samples must not be written at all.
    EXPECT_EQ (one[0], std::vector<float> (16, 0.5f));
}

TEST (FaustStaticWrapper, SameRateKeepsStateAndNewRateKeepsControls)
{
    // The wrapper is used directly rather than through an OpaqueNode, so its controls and DSP
    // object can be reached.
    TinyGain<1> w;
    w.prepare (makeSpecs (44100.0, 4, 1, nullptr));
    w.ui.parameters[0]->setValue (2.0);     // amount

    std::vector<float> block { 1.0f, 0.0f, 0.0f, 0.0f };
    float* ptr = block.data();
    lattix::BlockData d;
    d.channels = &ptr;
    d.numChannels = 1;
    d.numSamples = 4;
    w.process (d);
    // With amount 2 and the default pole of 0.5 the impulse gives 2, 1, 0.5, 0.25, so the tail is
    // 0.25.
    const auto tail = block[3];
    EXPECT_GT (tail, 0.0f);

    // same rate: no re-initialisation, the recursion carries on
    w.prepare (makeSpecs (44100.0, 4, 1, nullptr));
    std::fill (block.begin(), block.end(), 0.0f);
    w.process (d);
    // Silence in, so the first sample is only the old state times the pole: 0.25 * 0.5 = 0.125. A
    // cleared state would give 0.
    EXPECT_NEAR (block[0], tail * 0.5f, 1e-6f);

    // a new rate restarts the state from silence and keeps the amount of 2
    w.prepare (makeSpecs (48000.0, 4, 1, nullptr));
    EXPECT_EQ (w.getDsp (0).getSampleRate(), 48000);
    block = { 1.0f, 0.0f, 0.0f, 0.0f };
    w.process (d);
    // Exactly 2 proves both halves: a kept state would add a remainder, and an amount back at its
    // default would give 0.5.
    EXPECT_FLOAT_EQ (block[0], 2.0f);
}

TEST (FaustStaticWrapper, NotesDriveTheVoiceControlsAndThePedalHoldsTheGate)
{
    TinyGain<1> w;
    w.prepare (makeSpecs (44100.0, 4, 1, nullptr));
    // The gate, freq and gain pointers lead to the DSP object's own controls, so the values read
    // below are what the program sees.
    auto& v = w.ui.voices[0];
    ASSERT_TRUE (w.ui.hasVoiceParameters);
    ASSERT_NE (v.gate, nullptr);

    // Note 69 is 440 Hz, and the full velocity of 127 gives a gain of 1.
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 127, 1);
    w.handleOrvoEvent (on);
    EXPECT_FLOAT_EQ (*v.gate, 1.0f);
    EXPECT_NEAR (*v.freq, 440.0f, 1e-3f);
    EXPECT_FLOAT_EQ (*v.gain, 1.0f);

    orvo::OrvoEvent pedalDown (orvo::OrvoEvent::Type::Controller, 64, 100, 1);
    orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 69, 0, 1);
    // A controller value of 64 releases the pedal here, while the 100 above holds it.
    orvo::OrvoEvent pedalUp (orvo::OrvoEvent::Type::Controller, 64, 64, 1);
    w.handleOrvoEvent (pedalDown);
    // The note-off arrives under the held pedal, so the gate stays at 1 until the pedal event
    // closes it.
    w.handleOrvoEvent (off);
    EXPECT_FLOAT_EQ (*v.gate, 1.0f);
    w.handleOrvoEvent (pedalUp);
    EXPECT_FLOAT_EQ (*v.gate, 0.0f);

    // the gate and freq reach the output: offset gate * freq * 0.0001 into the one-pole
    orvo::OrvoEvent soft (orvo::OrvoEvent::Type::NoteOn, 81, 0, 1);
    // Note 81 is an octave above 69, so freq becomes 880. Velocity 0 still opens the gate when it
    // comes as a NoteOn, and the gain does not matter since the input is silent.
    w.handleOrvoEvent (soft);
    std::vector<float> block (4, 0.0f);
    float* ptr = block.data();
    lattix::BlockData d;
    d.channels = &ptr;
    d.numChannels = 1;
    d.numSamples = 4;
    w.process (d);
    // No block ran before, so the state is 0 and the first sample is the offset alone, 0.088.
    // Later samples add the recursion: the second would be 0.132.
    EXPECT_NEAR (block[0], 880.0f * 0.0001f, 1e-5f);
}

// A host sends the pedal to the voices that play on its channel when it moves. A voice that
// starts while the pedal is held is held by it too, and a voice that starts after the pedal
// went up is not, whatever an earlier note of that voice heard.
TEST (FaustStaticWrapper, APolyphonicVoiceStartedWhileThePedalIsDownIsHeldAndOneStartedAfterItIsNot)
{
    lattix::VoiceIndexHandler handler (true);
    lattix::OpaqueNode node;
    node.create<TinyGain<256>>();
    node.prepare (makeSpecs (44100.0, 4, 1, &handler));
    // The cast holds only because the node was created with exactly this type. The reference
    // points into the node and is valid as long as the node keeps that object.
    auto& w = *static_cast<TinyGain<256>*> (node.getObjectPtr());

    // Delivers an event as one voice, then goes back to -1 so that no voice stays current between
    // events. The copy lets the const pedal events be passed to a call that takes a modifiable
    // one.
    const auto send = [&] (int voice, orvo::OrvoEvent e)
    {
        handler.setVoiceIndex (voice);
        node.handleOrvoEvent (e);
        handler.setVoiceIndex (-1);
    };

    const auto gateOf = [&] (int voice) { return *w.ui.voices[(size_t) voice].gate; };
    const orvo::OrvoEvent pedalDown (orvo::OrvoEvent::Type::Controller, 64, 100, 1);
    const orvo::OrvoEvent pedalUp (orvo::OrvoEvent::Type::Controller, 64, 0, 1);

    send (0, orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1));
    send (0, pedalDown);                                                      // voice 0 plays: only it hears the pedal
    // Voice 1 never receives the pedal event itself, so it has to learn of the held pedal from
    // what voice 0 was sent.
    send (1, orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1));
    send (1, orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOff, 64, 0, 1));
    EXPECT_FLOAT_EQ (gateOf (1), 1.0f) << "started under the held pedal";

    send (0, orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOff, 60, 0, 1));
    send (1, pedalUp);                                                        // voice 0 was reset: only voice 1 hears it
    EXPECT_FLOAT_EQ (gateOf (1), 0.0f);

    // Voice 0 heard the pedal go down but never up. Its new note has to take the pedal's present
    // state, or the note-off that follows would leave the gate open.
    send (0, orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 67, 100, 1));
    send (0, orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOff, 67, 0, 1));
    EXPECT_FLOAT_EQ (gateOf (0), 0.0f) << "started after the pedal went up";
}

TEST (FaustStaticWrapper, PolyphonicParameterReachesTheVoiceScope)
{
    lattix::VoiceIndexHandler handler (true);
    lattix::OpaqueNode node;
    node.create<TinyGain<256>>();
    node.prepare (makeSpecs (44100.0, 4, 1, &handler));
    auto& w = *static_cast<TinyGain<256>*> (node.getObjectPtr());
    const auto& amount = *w.ui.parameters[0];

    // this thread renders, as the audio thread would: its values arrive at once
    std::vector<std::vector<float>> firstBlock { std::vector<float> (4, 0.0f) };
    // The first block makes this thread the rendering one. Without it the values below could wait
    // for the next render, and the checks right after setParameter would read old ones.
    render (node, firstBlock, 4);

    // The handler was told no voice count, so all 256 voices are made and each has a control to
    // point to.
    for (auto* z : amount.zones)
        ASSERT_NE (z, nullptr);

    // No voice is current, so the value goes to all voices.
    setParameter (node, "amount", 1.5);

    for (auto* z : amount.zones)
        ASSERT_FLOAT_EQ (*z, 1.5f);

    // With voice 7 current the same call changes that voice alone; the other 255 keep 1.5.
    handler.setVoiceIndex (7);
    setParameter (node, "amount", 0.25);

    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (*amount.zones[(size_t) i], i == 7 ? 0.25f : 1.5f) << i;

    // the current voice's object renders
    std::vector<std::vector<float>> channels { std::vector<float> (4, 1.0f) };
    // Voice 7 is still current, so only its pole becomes 0. Its output is then 0.25 * 1 with no
    // recursion; any other voice's object would show its amount of 1.5.
    setParameter (node, "pole", 0.0);
    render (node, channels, 4);
    EXPECT_FLOAT_EQ (channels[0][0], 0.25f);
}

// A parameter set through the network (which marks its thread as the all-voices thread) while
// the audio thread renders a voice reaches every voice: on that thread the voice index reads -1.
TEST (FaustStaticWrapper, PolyphonicParameterFromTheAllVoicesThreadReachesEveryVoice)
{
    lattix::VoiceIndexHandler handler (true);
    lattix::OpaqueNode node;
    node.create<TinyGain<256>>();
    node.prepare (makeSpecs (44100.0, 4, 1, &handler));
    auto& w = *static_cast<TinyGain<256>*> (node.getObjectPtr());
    const auto& amount = *w.ui.parameters[0];

    // this thread renders, as the audio thread would: its values arrive at once
    std::vector<std::vector<float>> firstBlock { std::vector<float> (4, 0.0f) };
    render (node, firstBlock, 4);

    handler.setVoiceIndex (7);   // the audio thread is inside voice 7

    {
        // The mark has to last while the parameter is set, hence the inner block. Voice 7 stays
        // the handler's rendered voice throughout, and without the mark only that voice would
        // change.
        const lattix::VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
        setParameter (node, "amount", 0.25);
    }

    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (*amount.zones[(size_t) i], 0.25f) << i;

    // off that thread the scope is the rendered voice again
    setParameter (node, "amount", 0.5);

    // Voice 7 follows the latest value and the others keep 0.25, which shows that the mark ended
    // with its block.
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (*amount.zones[(size_t) i], i == 7 ? 0.5f : 0.25f) << i;
}

TEST (FaustStaticWrapper, OutputParameterReportsTheCompressorsGainReduction)
{
    lattix::faust::CompressorWithOutput<1> w;
    ASSERT_EQ (w.ui.outputs.size(), 1u);
    ASSERT_EQ (w.ui.parameters.size(), 6u);     // the bar graph is no node parameter
    EXPECT_EQ (w.ui.outputs[0]->label, "gain");
    EXPECT_EQ (w.ui.parameters[5]->label, "makeupGain");

    w.prepare (makeSpecs (44100.0, 512, 2, nullptr));
    // Preparing must not count as a report; the flag is raised only once blocks have been
    // processed.
    EXPECT_FALSE (w.ui.outputs[0]->changed);

    std::vector<float> loud (512, 0.9f), loudR (512, 0.9f);
    float* ptrs[2] = { loud.data(), loudR.data() };
    lattix::BlockData d;
    d.channels = ptrs;
    d.numChannels = 2;
    d.numSamples = 512;

    // 40 blocks of 512 are 20480 samples, about 0.46 seconds at 44100, which gives the compressor
    // time to react.
    for (int i = 0; i < 40; ++i)
    {
        // Process writes its output into these buffers, so they are filled again before each
        // block. Otherwise the compressor would be fed its own reduced signal.
        std::fill (loud.begin(), loud.end(), 0.9f);
        std::fill (loudR.begin(), loudR.end(), 0.9f);
        w.process (d);
    }

    EXPECT_TRUE (w.ui.outputs[0]->changed);
    EXPECT_LT (w.ui.outputs[0]->lastValue, -1.0f);
    // The zone is the program's own output value and lastValue the binding's copy of it, so the
    // two must be equal exactly.
    EXPECT_EQ (w.ui.outputs[0]->lastValue, *w.ui.outputs[0]->zones[0]);
}

TEST (FaustStaticWrapper, SetupReinitialisesWithTheStoredRateAndKeepsControls)
{
    TinyGain<1> w;
    // No sample rate is stored yet, and setup still has to report success.
    EXPECT_TRUE (w.setup());      // unprepared: registers only
    w.prepare (makeSpecs (44100.0, 4, 1, nullptr));
    // Position 4 is pole, whose default is 0.5. A value other than the default is needed to tell a
    // kept control from a reset one.
    w.ui.parameters[4]->setValue (0.0);    // pole

    std::vector<float> block { 1.0f, 1.0f, 1.0f, 1.0f };
    float* ptr = block.data();
    lattix::BlockData d;
    d.channels = &ptr;
    d.numChannels = 1;
    d.numSamples = 4;
    w.process (d);
    EXPECT_TRUE (w.setup());

    block = { 1.0f, 0.0f, 0.0f, 0.0f };
    w.process (d);
    // The 0.5 is the default amount times the impulse. The zeros after it show that the pole
    // stayed at 0: its default would give 0.25, 0.125 and 0.0625.
    EXPECT_EQ (block, (std::vector<float> { 0.5f, 0.0f, 0.0f, 0.0f }));
}

} // namespace faust_wrapper_tests
