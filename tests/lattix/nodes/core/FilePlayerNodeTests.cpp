#include "lattix/nodes/core/FilePlayerNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// A named namespace: the area's test sources are compiled together.
namespace file_player_tests
{
using namespace lattix;

enum Mode { staticMode = 0, signalIn, midi };

/** A file of distinct samples per channel: channel c holds (c + 1) * (sin of the index). */
juce::AudioBuffer<float> makeFile (int numChannels, int length)
{
    juce::AudioBuffer<float> b (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) (c + 1) * 0.5f * std::sin (0.37f * (float) i + 0.1f));

    return b;
}

/** The independent read: linear interpolation at x of the file, the indexes wrapped into the
    loop [loopStart, loopEnd) once past its start.
*/
float expectedAt (const juce::AudioBuffer<float>& file, int channel, double x, int loopStart, int loopEnd)
{
    const auto length = file.getNumSamples();
    const auto loopLength = loopEnd - loopStart > 0 ? loopEnd - loopStart : length;

    auto index = [&] (long long i)
    {
        if (i < loopStart)
            return (int) std::max (0LL, i);

        return (int) (loopStart + (i - loopStart) % loopLength);
    };

    const auto i = (long long) std::floor (x);
    const auto w = (float) (x - (double) i);
    const auto c = juce::jmin (channel, file.getNumChannels() - 1);
    const auto a = file.getSample (c, index (i));
    const auto b = file.getSample (c, index (i + 1));
    return a + w * (b - a);
}

/** A rising one-channel file that never reads 0: a block's slope is the play-head's speed and
    its first sample tells a restart (0.25).
*/
juce::AudioBuffer<float> makeRamp (int length)
{
    juce::AudioBuffer<float> b (1, length);

    for (int i = 0; i < length; ++i)
        b.setSample (0, i, 0.25f + 0.5f * (float) i / (float) length);

    return b;
}

template <int NV>
struct PlayerRig
{
    PlayerRig (const juce::AudioBuffer<float>& fileData, double fileRate, double processRate, juce::Range<int> loop = {},
               VoiceIndexHandler* h = nullptr)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        file->loadBuffer (fileData, fileRate, loop);
        node.prepare ({ processRate, 4096, 2, h });
        node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
    }

    void set (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    }

    /** Renders the input (silence unless given) in blocks; blockSize 0 renders frame by frame. */
    juce::AudioBuffer<float> render (int length, int numChannels, int blockSize, const std::vector<float>& input = {})
    {
        juce::AudioBuffer<float> b (numChannels, length);
        b.clear();

        if (! input.empty())
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < length; ++i)
                    b.setSample (c, i, input[(size_t) i]);

        for (int pos = 0; pos < length; )
        {
            if (blockSize == 0)
            {
                if (numChannels == 1)
                    node.processMonoFrame (*b.getWritePointer (0, pos));
                else
                    node.processStereoFrame (*b.getWritePointer (0, pos), *b.getWritePointer (1, pos));

                ++pos;
                continue;
            }

            const auto n = juce::jmin (blockSize, length - pos);
            float* ch[2] = { b.getWritePointer (0, pos), numChannels > 1 ? b.getWritePointer (1, pos) : nullptr };
            BlockData d { ch, nullptr, n, 0, numChannels };
            node.process (d);
            pos += n;
        }

        return b;
    }

    orvo::MultiChannelAudioBuffer::Ptr file { new orvo::MultiChannelAudioBuffer() };
    parameter::data::List parameters;
    core::file_player<NV> node;
};

TEST (FilePlayerNode, StaticModeLoopsTheFileAtEveryBlockSizeAndAOneChannelFileFillsBothChannels)
{
    const auto file = makeFile (1, 300);
    constexpr int length = 1000;

    for (int blockSize : { 0, 1, 3, 64, 512, 4096 })
    {
        PlayerRig<1> rig (file, 44100.0, 44100.0);
        const auto out = rig.render (length, 2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (out.getSample (c, i), expectedAt (file, 0, (double) i, 0, 300), 1e-6f)
                    << "block size " << blockSize << " channel " << c << " sample " << i;
    }
}

TEST (FilePlayerNode, TheRatioAndTheFileRateSetTheStepAndARatioOfZeroHoldsThePlayHead)
{
    const auto file = makeFile (2, 5000);
    struct Case { double ratio, fileRate, processRate; };

    for (auto c : { Case { 2.0, 48000.0, 44100.0 }, Case { 0.5, 44100.0, 96000.0 }, Case { 0.0, 48000.0, 44100.0 } })
    {
        PlayerRig<1> rig (file, c.fileRate, c.processRate);
        rig.set ("FreqRatio", c.ratio);
        EXPECT_DOUBLE_EQ (rig.node.getSampleRateRatio(), c.fileRate / c.processRate);

        const auto out = rig.render (2000, 2, 256);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2000; ++i)
                ASSERT_NEAR (out.getSample (ch, i), expectedAt (file, ch, (double) i * c.ratio * c.fileRate / c.processRate, 0, 5000), 2e-5f)
                    << "ratio " << c.ratio << " sample " << i;

        if (c.ratio == 0.0)
        {
            EXPECT_EQ (out.getSample (0, 1999), file.getSample (0, 0));
        }
    }
}

TEST (FilePlayerNode, APlayHeadBeforeTheLoopReadsStraightThroughAndWrapsInsideIt)
{
    const auto file = makeFile (2, 400);
    const juce::Range<int> loop (100, 180);

    for (int blockSize : { 0, 7, 4096 })
    {
        PlayerRig<1> rig (file, 44100.0, 44100.0, loop);
        rig.set ("FreqRatio", 0.75);
        const auto out = rig.render (1500, 2, blockSize);

        for (int i = 0; i < 1500; ++i)
            ASSERT_NEAR (out.getSample (1, i), expectedAt (file, 1, 0.75 * i, 100, 180), 1e-5f) << blockSize << " " << i;
    }
}

TEST (FilePlayerNode, SignalInReadsTheFileAtTheInputPositionAndSilencesWithoutFile)
{
    const auto file = makeFile (1, 201);

    for (int blockSize : { 0, 32 })
    {
        PlayerRig<1> rig (file, 44100.0, 44100.0);
        rig.set ("PlaybackMode", signalIn);

        // the middle of the file (interpolated), and the ends held to the file
        for (auto [u, expected] : { std::pair { 0.5f, expectedAt (file, 0, 100.5, 0, 0) }, { 1.0f, file.getSample (0, 200) },
                                    { -0.3f, file.getSample (0, 0) }, { 1.7f, file.getSample (0, 200) } })
        {
            const auto out = rig.render (64, 2, blockSize, std::vector<float> (64, u));

            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (out.getSample (c, 63), expected, 1e-6f) << u;
        }
    }

    PlayerRig<1> empty (juce::AudioBuffer<float>(), 44100.0, 44100.0);
    empty.set ("PlaybackMode", signalIn);
    EXPECT_EQ (empty.render (16, 2, 16, std::vector<float> (16, 0.4f)).getMagnitude (0, 16), 0.0f);

    // without a file the other modes pass the signal
    empty.set ("PlaybackMode", staticMode);
    EXPECT_EQ (empty.render (16, 2, 16, std::vector<float> (16, 0.4f)).getSample (1, 15), 0.4f);
}

TEST (FilePlayerNode, TheGateStopsAndRestartsFromTheBeginning)
{
    const auto file = makeFile (1, 500);
    PlayerRig<1> rig (file, 44100.0, 44100.0);
    rig.render (123, 1, 64);

    rig.set ("Gate", 0.0);
    EXPECT_EQ (rig.render (50, 1, 64).getMagnitude (0, 50), 0.0f);

    rig.set ("Gate", 1.0);
    const auto out = rig.render (50, 1, 64);

    for (int i = 0; i < 50; ++i)
        ASSERT_NEAR (out.getSample (0, i), file.getSample (0, i), 1e-6f);
}

TEST (FilePlayerNode, MidiModeStartsEachVoiceAtItsNoteOnAndAPlainFileAlwaysPlaysAtPitchOne)
{
    const auto file = makeFile (1, 800);
    VoiceIndexHandler handler (true);
    PlayerRig<256> rig (file, 44100.0, 44100.0, {}, &handler);
    rig.set ("PlaybackMode", midi);

    // a new file in MIDI mode stops every voice until its note-on
    rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);

    handler.setVoiceIndex (3);
    EXPECT_EQ (rig.render (100, 2, 50).getMagnitude (0, 100), 0.0f);

    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 81, 100, 1);
    rig.node.handleOrvoEvent (on);
    EXPECT_DOUBLE_EQ (rig.node.getVoices().getAll()[3].state.uptimeDelta, 1.0);

    for (int blockSize : { 0, 1, 37 })
    {
        rig.node.handleOrvoEvent (on);
        const auto out = rig.render (300, 2, blockSize);

        for (int i = 0; i < 300; ++i)
            ASSERT_NEAR (out.getSample (1, i), file.getSample (0, i), 1e-6f) << blockSize << " " << i;
    }

    // other voices stay silent
    handler.setVoiceIndex (4);
    EXPECT_EQ (rig.render (100, 2, 50).getMagnitude (0, 100), 0.0f);
}

TEST (FilePlayerNode, ANoteOnWithoutDataTakesItsPitchFromTheRootFrequencyAndStaysSilent)
{
    PlayerRig<1> rig (juce::AudioBuffer<float>(), 44100.0, 44100.0);
    rig.set ("PlaybackMode", midi);
    rig.set ("RootFrequency", 220.0);

    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    rig.node.handleOrvoEvent (on);
    EXPECT_DOUBLE_EQ (rig.node.getVoices().getFirst().state.uptimeDelta, 2.0);
    EXPECT_EQ (rig.render (64, 2, 64).getMagnitude (0, 64), 0.0f);

    // clamped to 20..8000
    rig.set ("RootFrequency", 20000.0);
    rig.node.handleOrvoEvent (on);
    EXPECT_DOUBLE_EQ (rig.node.getVoices().getFirst().state.uptimeDelta, 440.0 / 8000.0);
}

TEST (FilePlayerNode, AFileReplacedWithoutANewSlotRecordIsNotRead)
{
    const auto file = makeFile (1, 300);
    PlayerRig<1> rig (file, 44100.0, 44100.0);

    // the file swaps its buffers; the node still holds the record of the old ones
    rig.file->loadBuffer (makeFile (1, 10), 44100.0, {});
    EXPECT_EQ (rig.render (64, 1, 64).getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (rig.render (8, 1, 0).getMagnitude (0, 8), 0.0f);

    rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
    EXPECT_GT (rig.render (64, 1, 64).getMagnitude (0, 64), 0.1f);
}

TEST (FilePlayerNode, ANewFileInMidiModeLeavesNoVoiceReadingTheOldOneEvenWhenTheGateOpens)
{
    const auto file = makeFile (1, 800);
    PlayerRig<1> rig (file, 44100.0, 44100.0);
    rig.set ("PlaybackMode", midi);

    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
    rig.node.handleOrvoEvent (on);
    ASSERT_GT (rig.render (64, 1, 64).getMagnitude (0, 64), 0.1f);

    // the old buffers are freed by the swap; the voice's view must not keep pointing at them
    const auto shortFile = makeFile (1, 10);
    rig.file->loadBuffer (shortFile, 44100.0, {});
    rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);

    rig.set ("Gate", 1.0);
    EXPECT_EQ (rig.render (200, 1, 64).getMagnitude (0, 200), 0.0f);
    EXPECT_EQ (rig.node.getVoices().getFirst().view.channels[0].data, nullptr);

    rig.node.handleOrvoEvent (on);
    const auto out = rig.render (30, 1, 7);

    for (int i = 0; i < 30; ++i)
        ASSERT_NEAR (out.getSample (0, i), expectedAt (shortFile, 0, (double) i, 0, 0), 1e-6f) << i;
}

TEST (FilePlayerNode, TheFactoryMakesBothFormsWithAnAudioFileSlot)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (true, nettest::makeNode ("core.file_player", "fp"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        ASSERT_EQ (n->getNumParameters(), 4);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (n->getParameterFromIndex (i)->getId(), juce::StringArray ({ "PlaybackMode", "Gate", "RootFrequency", "FreqRatio" })[i]);

        EXPECT_NE (n->getDataSlot (kurn::ExternalData::DataType::AudioFile, 0), nullptr);
    }
}

// Setters, a reset and new data between two blocks act in the order they came, whichever thread
// takes the settings in: the gate restarts or stops the play-head, a mode change and new data
// re-arm it, a ratio keeps the position.
TEST (FilePlayerNode, SettingsBetweenTwoBlocksActInTheOrderTheyCame)
{
    const auto file = makeFile (1, 500);
    enum Expect { silent, fromStart, fromHere };

    // "reset" resets the node and "data" hands it its slot's record again, between the setters
    struct Step { const char* name; double value; };
    struct Case { std::vector<Step> steps; Expect expect; double ratio; };

    const Case cases[] = {
        { { { "Gate", 0 }, { "PlaybackMode", staticMode } }, fromStart, 1.0 },
        { { { "PlaybackMode", staticMode }, { "Gate", 0 } }, silent, 1.0 },
        { { { "Gate", 1 }, { "Gate", 0 } }, silent, 1.0 },
        { { { "Gate", 0 }, { "Gate", 1 } }, fromStart, 1.0 },
        { { { "Gate", 0 }, { "FreqRatio", 0.5 }, { "Gate", 1 } }, fromStart, 0.5 },
        { { { "FreqRatio", 0.5 } }, fromHere, 0.5 },
        { { { "FreqRatio", 0.0 }, { "FreqRatio", 1.5 } }, fromHere, 1.5 },
        { { { "PlaybackMode", midi }, { "Gate", 1 } }, fromStart, 1.0 },
        { { { "Gate", 0 }, { "PlaybackMode", midi } }, silent, 1.0 },
        { { { "Gate", 0 }, { "PlaybackMode", staticMode }, { "PlaybackMode", midi } }, fromStart, 1.0 },
        { { { "Gate", 0 }, { "reset", 0 } }, fromStart, 1.0 },
        { { { "Gate", 0 }, { "data", 0 } }, fromStart, 1.0 },
        { { { "data", 0 }, { "Gate", 0 } }, silent, 1.0 },
        { { { "FreqRatio", 0.5 }, { "data", 0 } }, fromStart, 0.5 },
    };

    for (int blockSize : { 0, 64 })
    {
        for (size_t ci = 0; ci < std::size (cases); ++ci)
        {
            const auto& c = cases[ci];
            PlayerRig<1> rig (file, 44100.0, 44100.0);
            rig.render (100, 1, blockSize);

            for (const auto& step : c.steps)
            {
                if (juce::String (step.name) == "reset")
                    rig.node.reset();
                else if (juce::String (step.name) == "data")
                    rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
                else
                    rig.set (step.name, step.value);
            }

            const auto out = rig.render (64, 1, blockSize);

            for (int i = 0; i < 64; ++i)
            {
                const auto expected = c.expect == silent ? 0.0f
                                                         : expectedAt (file, 0, (c.expect == fromHere ? 100.0 : 0.0) + c.ratio * i, 0, 500);
                ASSERT_NEAR (out.getSample (0, i), expected, 1e-6f) << "case " << ci << " block size " << blockSize << " sample " << i;
            }
        }
    }
}

/** Renders a one-channel node block after block on a thread of its own, a little apart, and
    keeps every block: the test thread sets a value, notes the blocks begun by then and reads
    the blocks that follow once they are done.
*/
struct BackgroundRender
{
    static constexpr int blockSize = 32;
    static constexpr int maxBlocks = 100000;

    explicit BackgroundRender (PlayerRig<1>& r) : rig (r), samples ((size_t) maxBlocks * blockSize, 0.0f)
    {
        thread = std::thread ([this]
        {
            for (int b = 0; b < maxBlocks && ! stop.load(); ++b)
            {
                begun.store (b + 1);
                float* ch[1] = { samples.data() + (size_t) b * blockSize };
                BlockData d { ch, nullptr, blockSize, 0, 1 };
                rig.node.process (d);
                done.store (b + 1, std::memory_order_release);
                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }

            ended = true;
        });
    }

    ~BackgroundRender()
    {
        stop = true;
        thread.join();
    }

    /** Waits until block b is rendered; false when the renderer ran out of blocks first. */
    bool waitFor (int b) const
    {
        while (done.load (std::memory_order_acquire) <= b)
        {
            if (ended.load() && done.load (std::memory_order_acquire) <= b)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    const float* block (int b) const                { return samples.data() + (size_t) b * blockSize; }

    PlayerRig<1>& rig;
    std::vector<float> samples;
    std::atomic<int> begun { 0 }, done { 0 };
    std::atomic<bool> stop { false }, ended { false };
    std::thread thread;
};

// A knob, a host's automation or a script sets the gate and the ratio on its own thread while
// the audio thread renders: each value is in effect from the first block begun after the setter
// returned (a restart shows in a block begun after the call started).
TEST (FilePlayerNodeConcurrency, TheGateAndTheRatioSetOnAnotherThreadTakeEffectByTheNextBlock)
{
    constexpr int length = 4096;
    const auto ramp = makeRamp (length);

    // the loop leaves out the start, so that only a restart reads the file's first sample again
    PlayerRig<1> rig (ramp, 44100.0, 44100.0, { 100, length });
    BackgroundRender render (rig);

    enum Effect { silent, moves, restarts };
    struct Step { const char* name; double value; Effect effect; double speed; };

    const Step steps[] = {
        { "FreqRatio", 0.0, moves, 0.0 },           // the play-head holds
        { "FreqRatio", 2.0, moves, 2.0 },
        { "Gate", 0.0, silent, 0.0 },
        { "FreqRatio", 0.5, silent, 0.0 },          // stopped: the ratio waits for the next start
        { "Gate", 1.0, restarts, 0.5 },
        { "FreqRatio", 1.25, moves, 1.25 },
        { "FreqRatio", 0.0, moves, 0.0 },
        { "Gate", 1.0, restarts, 0.0 },             // an open gate opened again starts over
    };

    const auto slopeOf = [] (double speed) { return 0.5 * speed / (double) length; };

    /** Every step of the block is the speed's (or a jump back at the loop's wrap). */
    const auto movesAt = [&] (const float* b, double speed)
    {
        for (int i = 1; i < BackgroundRender::blockSize; ++i)
            if (const auto step = (double) b[i] - (double) b[i - 1]; step >= 0.0 && std::abs (step - slopeOf (speed)) > 1e-5)
                return false;

        return true;
    };

    for (const auto& step : steps)
    {
        const auto before = render.done.load();
        rig.set (step.name, step.value);
        const auto next = render.begun.load();
        ASSERT_TRUE (render.waitFor (next)) << "the renderer stopped";

        SCOPED_TRACE (juce::String (step.name) + " " + juce::String (step.value));

        if (step.effect == silent)
        {
            for (int i = 0; i < BackgroundRender::blockSize; ++i)
                ASSERT_EQ (render.block (next)[i], 0.0f);
        }
        else if (step.effect == moves)
        {
            EXPECT_NE (render.block (next)[0], 0.0f);
            EXPECT_TRUE (movesAt (render.block (next), step.speed));
        }
        else
        {
            int first = -1;

            for (int b = before; b <= next && first < 0; ++b)
                if (std::abs (render.block (b)[0] - 0.25f) < 1e-6f)
                    first = b;

            ASSERT_GE (first, 0) << "no block from " << before << " to " << next << " starts the file again";
            EXPECT_TRUE (movesAt (render.block (first), step.speed));
        }
    }
}

/** Runs the function on a thread of its own that sets values for all voices, as the node graph's
    parameter thread does, and waits for it.
*/
void onAnotherThread (VoiceIndexHandler& handler, const std::function<void()>& f)
{
    std::thread t ([&]
    {
        const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
        f();
    });

    t.join();
}

/** Sets every parameter of a playing node many times on another thread (for all voices) while
    this thread renders voice 3 in blocks and frames and sends it notes; that thread also tells
    refreshes of the file under its write lock. Then sets the last values on another thread and
    checks that they are in effect in the rendered voice and in one that did not render.
*/
template <int NV>
void setEveryParameterWhileRendering (bool withFile)
{
    SCOPED_TRACE (juce::String (NV) + (withFile ? " voices, a file" : " voices, no file"));

    const auto ramp = makeRamp (4096);
    VoiceIndexHandler handler (NV > 1);
    PlayerRig<NV> rig (withFile ? ramp : juce::AudioBuffer<float>(), 44100.0, 44100.0, {}, &handler);
    const int renderedVoice = NV > 1 ? 3 : 0;
    handler.setVoiceIndex (renderedVoice);

    struct Setting { const char* name; double (*valueInRound) (int); };

    const Setting settings[] = {
        { "Gate", [] (int r) { return (double) (r % 2); } },
        { "FreqRatio", [] (int r) { return 0.25 * (r % 9); } },
        { "PlaybackMode", [] (int r) { return (double) (r % 3); } },
        { "RootFrequency", [] (int r) { return 100.0 + (r % 50); } },
    };

    constexpr int numRounds = 400;
    std::atomic<int> roundsDone { 0 };

    std::thread setter ([&]
    {
        const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);

        for (int r = 0; r < numRounds; ++r)
        {
            for (const auto& s : settings)
                rig.set (s.name, s.valueInRound (r));

            if (r % 16 == 0)
            {
                orvo::SpinReadWriteLock::ScopedWriteLock wl (rig.file->getDataLock());
                rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
            }

            roundsDone = r + 1;
        }
    });

    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);

    for (int b = 0; b < 50 || roundsDone.load() < numRounds; ++b)
    {
        rig.node.handleOrvoEvent (on);
        rig.render (64, 2, b % 2 == 0 ? 64 : 0);
    }

    setter.join();

    if (withFile)
    {
        onAnotherThread (handler, [&]
        {
            rig.set ("PlaybackMode", staticMode);
            rig.set ("FreqRatio", 0.5);
            rig.set ("Gate", 1.0);
        });

        // the rendered voice and one that did not render start the file over at half speed
        for (int voice : NV > 1 ? std::vector<int> { renderedVoice, 7 } : std::vector<int> { 0 })
        {
            handler.setVoiceIndex (voice);
            const auto out = rig.render (64, 1, 64);

            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (out.getSample (0, i), expectedAt (ramp, 0, 0.5 * i, 0, 4096), 1e-6f) << "voice " << voice << " sample " << i;
        }
    }
    else
    {
        onAnotherThread (handler, [&]
        {
            rig.set ("PlaybackMode", midi);
            rig.set ("RootFrequency", 220.0);
        });

        // without data the note's pitch comes from the root frequency: 440 Hz over 220 Hz
        rig.node.handleOrvoEvent (on);
        EXPECT_DOUBLE_EQ (rig.node.getVoices().getAll()[(size_t) renderedVoice].state.uptimeDelta, 2.0);
    }
}

// A host's automation, a macro, a learned controller or a script's setAttribute sets the file
// player's parameters on their own thread while the audio thread renders the node: nothing the
// setters write may be read by the render beside them (ThreadSanitizer), and the last values
// are in effect afterwards.
TEST (FilePlayerNodeConcurrency, ParametersSetOnAnotherThreadWhileTheNodeRendersNeitherRaceNorGetLost)
{
    for (bool withFile : { true, false })
    {
        setEveryParameterWhileRendering<1> (withFile);
        setEveryParameterWhileRendering<256> (withFile);
    }
}

} // namespace file_player_tests
