// What a host, a stored preset or a bad signal can hand the compiled networks and the Faust
// effects of the registry: parameter values outside every range, non-finite samples, a new
// sample rate or block size between blocks and odd block sizes. None of it may leave a buffer
// (the address sanitizer tree catches that), and a reset with sane values brings each node back
// to finite, quiet output.
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/support/GrowthOfCost.h"

#include <limits>

namespace network_hostile_input
{
using namespace network_rig;

/** The registry's ids whose node class is built, the RNBO patch left to its own tests. */
std::vector<juce::String> builtIds()
{
    std::vector<juce::String> ids;
    auto registry = project::createProjectFactory();

    for (int i = 0; i < registry->getNumNodes(); ++i)
    {
        const auto id = registry->getId (i);
        lattix::OpaqueNode probe;

        if (id != "RnboTubeTapeSaturation" && registry->initOpaqueNode (&probe, i, false))
            ids.push_back (id);
    }

    return ids;
}

/** A monophonic node of the registry with its parameters, prepared at two channels. */
struct Node
{
    explicit Node (const juce::String& id, int blockSize, double rate = sampleRate)
    {
        created = registry->initOpaqueNode (&node, findIndex (*registry, id.toRawUTF8()), false);

        if (created)
        {
            parameters = node.createParameters();
            node.prepare (makeSpecs (blockSize, node.numChannels, nullptr, rate));
            node.reset();
        }
    }

    void setDefaults()
    {
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);
    }

    /** Renders numSamples of a 220 Hz tone (or of the given value) in blocks; returns the peak,
        or infinity when a sample is not finite.
    */
    float render (int numSamples, int blockSize, float level, bool tone = true, float constant = 0.0f)
    {
        const auto nc = node.numChannels;
        std::vector<float> data ((size_t) (nc * blockSize));
        float peak = 0.0f;

        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, numSamples - pos);
            float* ch[2] = { data.data(), data.data() + blockSize };

            for (int c = 0; c < nc; ++c)
                for (int i = 0; i < n; ++i)
                    ch[c][i] = tone ? level * std::sin ((float) (pos + i) * 0.0313f + (float) c) : constant;

            lattix::BlockData d { ch, nullptr, n, 0, nc };
            node.process (d);

            for (int c = 0; c < nc; ++c)
                for (int i = 0; i < n; ++i)
                    peak = std::isfinite (ch[c][i]) ? juce::jmax (peak, std::abs (ch[c][i])) : std::numeric_limits<float>::infinity();
        }

        return peak;
    }

    std::unique_ptr<lattix::dll::FactoryBase> registry = project::createProjectFactory();
    lattix::OpaqueNode node;
    lattix::parameter::data::List parameters;
    bool created = false;
};

const double hostileValues[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1.0e30, -1.0e30, 1.0e9, -1.0e9 };

// Every parameter at NaN, infinities and huge values in turn (the others at their defaults),
// with a tone running through: nothing is read or written outside a buffer, and the defaults
// and a reset give finite output again.
TEST (CompiledNetworkHostileInput, ParameterValuesOutsideEveryRangeStayInsideTheBuffers)
{
    for (const auto& id : builtIds())
    {
        Node n (id, 64);
        ASSERT_TRUE (n.created) << id;

        for (int p = 0; p < n.parameters.size(); ++p)
        {
            for (const auto v : hostileValues)
            {
                n.parameters.getReference (p).callback.call (v);
                n.render (256, 64, 0.5f);
                n.setDefaults();
                n.node.reset();
                // the smoothers and ramps settle on their defaults
                n.render (8192, 64, 0.0f);
                n.node.reset();

                const auto peak = n.render (4096, 64, 0.5f);
                EXPECT_TRUE (std::isfinite (peak)) << id << " parameter " << n.parameters[p].id << " at " << v;
            }
        }
    }
}

/** A non-finite or huge sample in the input of the node: the buffers hold, and a reset
    brings it back to finite output.
*/
void expectNonFiniteInputForgottenOnReset (const juce::String& id)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        Node n (id, 64);
        ASSERT_TRUE (n.created) << id;
        n.render (64, 64, 0.0f, false, bad);
        n.render (512, 64, 0.5f);
        n.node.reset();

        const auto peak = n.render (4096, 64, 0.5f);
        EXPECT_TRUE (std::isfinite (peak)) << id << " after " << bad;
    }
}

/** The slot networks run the RNBO tape saturation, tested on its own below. */
bool runsTheTapeSaturation (const juce::String& id)     { return id.startsWith ("VFSlot"); }

TEST (CompiledNetworkHostileInput, NonFiniteInputIsForgottenOnReset)
{
    for (const auto& id : builtIds())
        if (! runsTheTapeSaturation (id))
            expectNonFiniteInputForgottenOnReset (id);
}

// The tape saturation patch on its own and in both slot networks that embed it: an infinite or
// 1e30 sample overflows its DC blockers, and neither that state nor the tone after it may outlive
// the reset.
TEST (CompiledNetworkHostileInput, TheTapeSaturationForgetsNonFiniteInputOnReset)
{
    for (const auto* id : { "RnboTubeTapeSaturation", "VFSlotRadio", "VFSlotTelephone" })
        expectNonFiniteInputForgottenOnReset (id);
}

// The host prepares again with another rate and block size between blocks (larger and smaller
// ones): each following block stays inside the buffers and sounds finite.
TEST (CompiledNetworkHostileInput, APrepareWithANewRateOrBlockSizeBetweenBlocksKeepsTheBuffersInBounds)
{
    struct Step { double rate; int blockSize; };
    const Step steps[] = { { 44100.0, 512 }, { 96000.0, 7 }, { 48000.0, 4096 }, { 192000.0, 1 }, { 44100.0, 64 }, { 88200.0, 333 } };

    for (const auto& id : builtIds())
    {
        Node n (id, 512);
        ASSERT_TRUE (n.created) << id;

        for (const auto& s : steps)
        {
            n.node.prepare (makeSpecs (s.blockSize, n.node.numChannels, nullptr, s.rate));
            const auto peak = n.render (juce::jmax (4096, 3 * s.blockSize), s.blockSize, 0.5f);
            EXPECT_TRUE (std::isfinite (peak)) << id << " at " << s.rate << " Hz, block " << s.blockSize;
        }
    }
}

// At the low rates a host may run (22050, 11025 and 8000 Hz), a fresh node sounds finite at
// its defaults and with each parameter in turn at either end of its range: no cutoff that a
// setting, a smoother or a fixed design puts above half the sample rate turns a filter unstable.
TEST (CompiledNetworkHostileInput, LowSampleRatesSoundFinite)
{
    for (const auto& id : builtIds())
    {
        for (const auto rate : { 22050.0, 11025.0, 8000.0 })
        {
            Node n (id, 512, rate);
            ASSERT_TRUE (n.created) << id;
            EXPECT_TRUE (std::isfinite (n.render (4 * 4096, 512, 0.5f))) << id << " at " << rate << " Hz";

            for (int p = 0; p < n.parameters.size(); ++p)
            {
                const auto& range = n.parameters.getReference (p).range;

                for (const auto v : { range.start, range.end })
                {
                    n.setDefaults();
                    n.node.reset();
                    n.parameters.getReference (p).callback.call (v);
                    EXPECT_TRUE (std::isfinite (n.render (4 * 4096, 512, 0.5f)))
                        << id << " at " << rate << " Hz, parameter " << n.parameters[p].id << " at " << v;
                }
            }
        }
    }
}

// At the highest rates a host may run, every parameter at one end of its range at once (the
// longest delay times and sizes the scaled lengths reach), in blocks of 1, 7 and 4096 samples:
// every read stays inside its ring (the AddressSanitizer tree checks) and the output finite.
TEST (CompiledNetworkHostileInput, HighSampleRatesWithEveryParameterAtAnEndStayInsideTheRings)
{
    for (const auto& id : builtIds())
    {
        int round = 0;

        for (const auto rate : { 176400.0, 192000.0, 384000.0 })
        {
            for (const bool toMax : { true, false })
            {
                const int blockSizes[] = { 1, 7, 4096 };
                const auto blockSize = blockSizes[round++ % 3];
                Node n (id, 4096, rate);
                ASSERT_TRUE (n.created) << id;

                for (auto& p : n.parameters)
                    p.callback.call (toMax ? p.range.end : p.range.start);

                // long enough for the smoothed knobs to reach their ends
                EXPECT_TRUE (std::isfinite (n.render ((int) (0.2 * rate), blockSize, 0.5f)))
                    << id << " at " << rate << " Hz, every parameter at its " << (toMax ? "maximum" : "minimum")
                    << ", block " << blockSize;
            }
        }
    }
}

// Odd block sizes from 1 to 4096 after a prepare at the largest: every sample stays finite.
TEST (CompiledNetworkHostileInput, OddBlockSizesUpToThePreparedOneStayFinite)
{
    for (const auto& id : builtIds())
    {
        Node n (id, 4096);
        ASSERT_TRUE (n.created) << id;

        for (const auto blockSize : { 1, 7, 63, 64, 65, 1023, 4095, 4096 })
            EXPECT_TRUE (std::isfinite (n.render (8192, blockSize, 0.5f))) << id << " block " << blockSize;
    }
}

} // namespace network_hostile_input

namespace network_hostile_input
{
/** The twelve Faust effects with a 256-voice form, by id. */
const char* const polyphonicIds[] = { "zitaRev", "wahWah", "reverbDattorro", "pitchShifter48", "mp3Reverb", "GritAmp",
                                      "granulator", "FuzzTone", "cryBaby", "CrossStereoDelay", "Compressor", "AllPassLoopReverb" };

/** Renders a block of a tone (or silence) through a node in place; returns both channels. */
std::vector<float> renderVoiceBlock (lattix::OpaqueNode& n, int numSamples, float level, int phase)
{
    const auto nc = n.numChannels;
    std::vector<float> data ((size_t) (2 * numSamples), 0.0f);
    float* ch[2] = { data.data(), data.data() + numSamples };

    for (int c = 0; c < nc; ++c)
        for (int i = 0; i < numSamples; ++i)
            ch[c][i] = level * std::sin ((float) (phase + i) * (0.021f + 0.01f * (float) c));

    lattix::BlockData d { ch, nullptr, numSamples, 0, nc };
    n.process (d);
    return data;
}

// The 256-voice forms, prepared for every voice: a voice renders as its own monophonic node
// would, a reset of one voice clears only that voice, and a voice index past the last voice,
// a note-off without its note-on and a pedal on no voice touch nothing outside the node.
TEST (CompiledNetworkHostileInput, TheVoiceFormsKeepEachVoiceApartAndStayInsideTheirVoices)
{
    const auto registry = project::createProjectFactory();

    for (const auto* id : polyphonicIds)
    {
        const auto index = findIndex (*registry, id);
        ASSERT_GE (index, 0) << id;

        lattix::OpaqueNode poly, kept, cleared;
        ASSERT_TRUE (registry->initOpaqueNode (&poly, index, true)) << id;
        ASSERT_TRUE (registry->initOpaqueNode (&kept, index, false)) << id;
        ASSERT_TRUE (registry->initOpaqueNode (&cleared, index, false)) << id;
        ASSERT_TRUE (poly.isPolyphonic()) << id;

        lattix::VoiceIndexHandler handler (true);
        auto specs = makeSpecs (64, poly.numChannels);
        specs.voiceIndex = &handler;
        poly.prepare (specs);
        poly.reset();

        for (auto* mono : { &kept, &cleared })
        {
            mono->prepare (makeSpecs (64, poly.numChannels));
            mono->reset();
        }

        // voices 5 and 6 hear the same tone as their monophonic twins
        for (int b = 0; b < 8; ++b)
        {
            for (const auto v : { 5, 6 })
            {
                handler.setVoiceIndex (v);
                const auto out = renderVoiceBlock (poly, 64, 0.5f, b * 64);
                const auto expected = renderVoiceBlock (v == 5 ? cleared : kept, 64, 0.5f, b * 64);

                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << id << " voice " << v << " sample " << i;
            }
        }

        // outside the voices: past the last one, a lone note-off and a pedal
        for (const auto v : { 256, 300, 100000 })
        {
            handler.setVoiceIndex (v);
            orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 60, 0, 1);
            poly.handleOrvoEvent (off);
            orvo::OrvoEvent pedal (orvo::OrvoEvent::Type::Controller, 64, 127, 1);
            poly.handleOrvoEvent (pedal);
            poly.reset();
            renderVoiceBlock (poly, 64, 0.5f, 0);
        }

        handler.setVoiceIndex (5);
        poly.reset();
        cleared.reset();

        for (int b = 8; b < 16; ++b)
        {
            for (const auto v : { 5, 6 })
            {
                handler.setVoiceIndex (v);
                const auto out = renderVoiceBlock (poly, 64, b < 12 ? 0.0f : 0.5f, b * 64);
                const auto expected = renderVoiceBlock (v == 5 ? cleared : kept, 64, b < 12 ? 0.0f : 0.5f, b * 64);

                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << id << " voice " << v << " after the reset of voice 5, sample " << i;
            }
        }

        std::cout << id << ": " << (poly.getObjectSize() / (1024 * 1024)) << " MiB for 256 voices" << std::endl;
    }
}
} // namespace network_hostile_input

namespace network_hostile_input
{
// Each Faust effect of the registry on its own, at its defaults: a second of loud noise, then a
// minute of silence that ends silent and takes no longer per second than at its start (no
// denormal storm in a decaying tail).
TEST (CompiledNetworkHostileInput, EachFaustEffectAloneEndsAMinuteOfSilenceSilentAndNoSlower)
{
    for (const auto* id : { "zitaRev", "wahWah", "reverbDattorro", "pitchShifter48", "mp3Reverb", "granulator", "FuzzTone",
                            "cryBaby", "CrossStereoDelay", "Compressor", "VarnoLushJPVerb", "VarnoColorDiode", "AllPassLoopReverb" })
    {
        SCOPED_TRACE (id);
        RegistryNode n;
        ASSERT_NO_FATAL_FAILURE (n.create (id, false));
        n.mono.prepare (makeSpecs (512));
        n.mono.reset();
        // the greyhole's defaults (feedback 0.9 around a loop of most of a second) fall by only
        // about 1.2 dB a second: after a minute the tail is near -110 dB, and still falling
        SilenceCheck check;
        check.lastSecondBound = juce::String (id) == "mp3Reverb" ? 1.0e-5f : 1.0e-6f;
        expectAMinuteOfSilenceEndsSilentAndNoSlower (n.mono, check);
    }
}
} // namespace network_hostile_input

namespace network_hostile_input
{
/** Renders one 64-sample block of the 220 Hz tone from sample pos, with the given samples of both
    channels replaced; returns whether all of the output was finite.
*/
bool renderToneBlock (lattix::OpaqueNode& n, int pos, std::initializer_list<std::pair<int, float>> replaced = {})
{
    constexpr int blockSize = 64;
    const auto nc = n.numChannels;
    float data[2 * blockSize];
    float* ch[2] = { data, data + blockSize };

    for (int c = 0; c < nc; ++c)
    {
        for (int i = 0; i < blockSize; ++i)
            ch[c][i] = 0.5f * std::sin ((float) (pos + i) * 0.0313f + (float) c);

        for (const auto& [i, v] : replaced)
            ch[c][i] = v;
    }

    lattix::BlockData d { ch, nullptr, blockSize, 0, nc };
    n.process (d);

    for (int c = 0; c < nc; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (ch[c][i]))
                return false;

    return true;
}

// A NaN and an infinite sample in one block of a tone, and no reset after it, as a master
// effect hears them: every node of the registry starts again from silence, and from the
// second block after that one every block of the tone sounds finite.
TEST (CompiledNetworkHostileInput, ANonFiniteInputSampleIsForgottenWithinTwoBlocksWithoutAReset)
{
    auto ids = builtIds();
    ids.push_back ("RnboTubeTapeSaturation");

    for (const auto& id : ids)
    {
        Node n (id, 64);
        ASSERT_TRUE (n.created) << id;
        int pos = 0;

        for (; pos < 4096; pos += 64)
            ASSERT_TRUE (renderToneBlock (n.node, pos)) << id;

        renderToneBlock (n.node, pos, { { 10, std::numeric_limits<float>::quiet_NaN() },
                                        { 20, std::numeric_limits<float>::infinity() } });
        pos += 64;
        renderToneBlock (n.node, pos);
        pos += 64;

        int firstNonFinite = -1;

        for (int b = 2; b < 256 && firstNonFinite < 0; ++b, pos += 64)
            if (! renderToneBlock (n.node, pos))
                firstNonFinite = b;

        EXPECT_EQ (firstNonFinite, -1) << id << ": block " << firstNonFinite << " after the bad samples is not finite";
    }
}

// Each parameter of each node at NaN and at either infinity (a script's 0/0 or 1/0), then back
// at its default, with no reset: the node keeps its last finite value, so its output stays
// finite while the hostile value is set and after it is set back.
TEST (CompiledNetworkHostileInput, ANonFiniteParameterValueIsIgnoredAndSettingItBackSoundsFinite)
{
    for (const auto& id : builtIds())
    {
        // with the host's clock, so the tempo-synced LFOs run; made before the node, whose
        // tempo-synced members leave the clock's listeners when the node goes
        Host host (120.0);
        Node n (id, 64);
        ASSERT_TRUE (n.created) << id;
        n.node.prepare (makeSpecs (64, n.node.numChannels, &host));
        n.node.reset();

        for (int p = 0; p < n.parameters.size(); ++p)
        {
            for (const auto v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity() })
            {
                const auto& parameter = n.parameters.getReference (p);
                parameter.callback.call (v);
                const auto whileSet = n.render (2048, 64, 0.5f);
                parameter.callback.call (parameter.defaultValue);
                n.render (8192, 64, 0.5f);
                const auto afterwards = n.render (4096, 64, 0.5f);

                EXPECT_TRUE (std::isfinite (whileSet)) << id << " parameter " << parameter.id << " at " << v;
                EXPECT_TRUE (std::isfinite (afterwards)) << id << " parameter " << parameter.id << " set back from " << v;
            }
        }
    }
}
} // namespace network_hostile_input

namespace network_hostile_input
{
// The same bad samples fed frame by frame, as a frame container does: from the frame after the
// bad one every frame is finite again (a node that leaves frames as they are passes at once).
TEST (CompiledNetworkHostileInput, ANonFiniteInputFrameIsForgottenWithoutAReset)
{
    for (const auto& id : builtIds())
    {
        Node n (id, 64);
        ASSERT_TRUE (n.created) << id;

        if (n.node.numChannels != 2)
            continue;

        auto frameAt = [] (int pos, int c) { return 0.5f * std::sin ((float) pos * 0.0313f + (float) c); };
        int pos = 0;

        for (; pos < 4096; ++pos)
        {
            float f[2] = { frameAt (pos, 0), frameAt (pos, 1) };
            n.node.processStereoFrame (f);
            ASSERT_TRUE (std::isfinite (f[0]) && std::isfinite (f[1])) << id << " frame " << pos;
        }

        float bad[2] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
        n.node.processStereoFrame (bad);
        ++pos;

        int firstNonFinite = -1;

        for (int i = 0; i < 16384 && firstNonFinite < 0; ++i, ++pos)
        {
            float f[2] = { frameAt (pos, 0), frameAt (pos, 1) };
            n.node.processStereoFrame (f);

            if (! (std::isfinite (f[0]) && std::isfinite (f[1])))
                firstNonFinite = i;
        }

        EXPECT_EQ (firstNonFinite, -1) << id << ": frame " << firstNonFinite << " after the bad one is not finite";
    }
}
} // namespace network_hostile_input

namespace network_hostile_input
{
/** Seconds to render a tenth of a second of the given left sample (the right one silent) in
    calls of the given length; 1 renders frames.
*/
double secondsToRender (lattix::OpaqueNode& node, float left, int callLength)
{
    std::vector<float> l ((size_t) callLength), r ((size_t) callLength);
    const auto start = orvo::testing::threadMilliseconds();

    for (int pos = 0; pos < 4410; pos += callLength)
    {
        if (callLength == 1)
        {
            float f[2] = { left, 0.0f };
            node.processStereoFrame (f);
            continue;
        }

        std::fill (l.begin(), l.end(), left);
        std::fill (r.begin(), r.end(), 0.0f);
        float* ch[2] = { l.data(), r.data() };
        lattix::BlockData d { ch, nullptr, callLength, 0, 2 };
        node.process (d);
    }

    return (orvo::testing::threadMilliseconds() - start) / 1000.0;
}

// Starting again from silence clears every delay line, which takes far longer than a sample:
// a run of non-finite input (a broken source upstream) in frames or short blocks must not
// start the node again at every call, or the audio thread falls behind (up to 20 s for a
// second of frames in the debug build). It costs about what finite input costs.
TEST (CompiledNetworkHostileInput, ARunOfNonFiniteInputCostsAboutWhatFiniteInputCosts)
{
    for (const auto& id : builtIds())
    {
        for (int callLength : { 1, 16 })
        {
            Node n (id, 64);
            ASSERT_TRUE (n.created) << id;

            if (n.node.numChannels != 2)
                continue;

            const auto finite = secondsToRender (n.node, 0.25f, callLength);
            const auto nonFinite = secondsToRender (n.node, std::numeric_limits<float>::quiet_NaN(), callLength);
            EXPECT_LT (nonFinite, 4.0 * finite + 0.1) << id << " in calls of " << callLength << ": finite " << finite << " s";

            // and it is still forgotten once the input is finite again
            secondsToRender (n.node, 0.25f, callLength);
            EXPECT_TRUE (renderToneBlock (n.node, 0)) << id << " in calls of " << callLength;
        }
    }
}
} // namespace network_hostile_input
