#include "lattix/nodes/core/FilePlayerNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/EndsWithin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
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

TEST (FilePlayerNode, AFileOfTheSameShapeReplacedWithoutANewSlotRecordIsNotRead)
{
    // Same length and channel count: the buffer object keeps the address of its channel list,
    // so only the data's identity tells that the voice's samples were freed.
    struct Case { const char* name; int channels, fileLength; std::function<void (orvo::MultiChannelAudioBuffer&)> replace; };
    const Case cases[] = {
        { "a load", 1, 300, [] (auto& f) { f.loadBuffer (makeRamp (300), 44100.0, {}); } },
        { "a stereo load", 2, 300, [] (auto& f) { auto b = makeFile (2, 300); b.applyGain (-1.0f); f.loadBuffer (b, 44100.0, {}); } },
        { "a range moved", 1, 400, [] (auto& f) { f.setRange ({ 50, 350 }); } },
    };

    for (const auto& c : cases)
    {
        PlayerRig<1> rig (makeFile (c.channels, c.fileLength), 44100.0, 44100.0);
        rig.file->setRange ({ 0, 300 });
        rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
        ASSERT_GT (rig.render (64, 2, 64).getMagnitude (0, 64), 0.1f) << c.name;

        c.replace (*rig.file);
        ASSERT_EQ (rig.file->getCurrentRange().getLength(), 300) << c.name;
        EXPECT_EQ (rig.render (64, 2, 64).getMagnitude (0, 64), 0.0f) << c.name;
        EXPECT_EQ (rig.render (8, 2, 0).getMagnitude (0, 8), 0.0f) << c.name;

        // the new record plays the new audio from its start
        rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
        const auto out = rig.render (64, 2, 64);
        const auto& now = rig.file->getBuffer();

        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (out.getSample (1, i), now.getSample (c.channels - 1, i), 1e-6f) << c.name << " " << i;
    }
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

TEST (FilePlayerNode, AStoredRatioFarBeyondItsRangeReadsInsideTheFile)
{
    // a stored "FreqRatio" skips the parameter's range: the play-head leaves what an index holds
    const auto file = makeFile (2, 300);

    for (const auto ratio : { 1.0e19, -1.0e19, 1.0e300, 5.0e15 })
    {
        for (const auto blockSize : { 64, 0 })
        {
            PlayerRig<1> rig (file, 48000.0, 44100.0);
            rig.set ("FreqRatio", ratio);
            const auto out = rig.render (256, 2, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_LE (std::abs (out.getSample (c, i)), 1.0f) << ratio << ", block " << blockSize << ", sample " << i;
        }
    }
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


// A reload of the file the node holds is told on the loader's thread under the file's write
// lock and taken in by the render later: it still acts where it came among the settings, resets
// and renders, for the voice rendered first and for every other voice.
TEST (FilePlayerNode, ARefreshLeftForTheRenderActsWhereItCameForEveryVoice)
{
    const auto file = makeFile (1, 500);
    enum Expect { silent, fromStart, firstSample };

    // "refresh" tells the refresh under the write lock; "voice N" renders 100 samples of voice N
    struct Step { const char* name; double value; };
    struct Case { std::vector<Step> steps; int voice; Expect expect; };

    const Case cases[] = {
        { { { "voice", 3 }, { "refresh", 0 }, { "voice", 3 } }, 7, fromStart },
        { { { "refresh", 0 }, { "voice", 3 }, { "voice", 200 } }, 7, fromStart },
        { { { "Gate", 0 }, { "refresh", 0 } }, 3, fromStart },
        { { { "refresh", 0 }, { "Gate", 0 } }, 3, silent },
        { { { "refresh", 0 }, { "voice", 3 }, { "Gate", 0 } }, 7, silent },
        { { { "refresh", 0 }, { "PlaybackMode", midi } }, 3, fromStart },
        { { { "PlaybackMode", midi }, { "refresh", 0 }, { "PlaybackMode", signalIn }, { "reset", 0 } }, 3, firstSample },
        { { { "PlaybackMode", midi }, { "refresh", 0 }, { "voice", 3 }, { "PlaybackMode", staticMode } }, 7, fromStart },
        { { { "PlaybackMode", midi }, { "refresh", 0 }, { "voice", 3 } }, 7, silent },
    };

    for (size_t ci = 0; ci < std::size (cases); ++ci)
    {
        const auto& c = cases[ci];
        VoiceIndexHandler handler (true);
        PlayerRig<256> rig (file, 44100.0, 44100.0, {}, &handler);
        handler.setVoiceIndex (c.voice);

        for (const auto& step : c.steps)
        {
            const auto name = juce::String (step.name);

            if (name == "refresh")
            {
                orvo::SpinReadWriteLock::ScopedWriteLock wl (rig.file->getDataLock());
                rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
            }
            else if (name == "voice")
            {
                handler.setVoiceIndex ((int) step.value);
                rig.render (100, 1, 64);
                handler.setVoiceIndex (c.voice);
            }
            else if (name == "reset")
            {
                rig.node.reset();
            }
            else
            {
                const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
                rig.set (step.name, step.value);
            }
        }

        const auto out = rig.render (64, 1, 16);
        int firstWrong = -1;

        for (int i = 0; i < 64 && firstWrong < 0; ++i)
        {
            const auto expected = c.expect == silent ? 0.0f : c.expect == firstSample ? file.getSample (0, 0) : expectedAt (file, 0, (double) i, 0, 500);

            if (std::abs (out.getSample (0, i) - expected) > 1e-6f)
                firstWrong = i;
        }

        EXPECT_EQ (firstWrong, -1) << "case " << ci;
    }
}

/** What the play-head of each voice does when every setting acts at once, in the order it is
    made: the independent account the node's deferred settings must match. A plain file, so
    every re-arm and note plays at pitch 1; the rendered input is silence.
*/
struct SequentialPlayer
{
    struct Voice { double position = 0.0, pitch = 0.0, ratio = 1.0; bool hasView = false; };

    void rearm (Voice& v) const                 { v.hasView = true; v.pitch = 1.0; v.position = 0.0; }

    void gate (bool on)
    {
        for (auto& v : voices)
        {
            if (on)
                v.position = 0.0;

            v.pitch = on ? 1.0 : 0.0;
        }
    }

    void setMode (int m)
    {
        mode = m;

        if (m != midi)
            for (auto& v : voices)
                rearm (v);
    }

    void newData()
    {
        for (auto& v : voices)
        {
            v = { 0.0, 0.0, v.ratio, false };

            if (mode != midi)
                rearm (v);
        }
    }

    float next (Voice& v, const juce::AudioBuffer<float>& file) const
    {
        if (! v.hasView)
            return 0.0f;

        if (mode == signalIn)
            return file.getSample (0, 0);

        if (v.pitch == 0.0)
            return 0.0f;

        const auto out = expectedAt (file, 0, v.position, 0, file.getNumSamples());
        v.position += v.pitch * v.ratio;
        return out;
    }

    int mode = staticMode;
    std::vector<Voice> voices;
};

/** Plays a random sequence of settings, refreshes of the file (told under its write lock, as
    the slot does), new records, prepares, resets, notes and renders of some voices, all on one
    thread, and compares every rendered sample with the sequential account. Settings and a
    prepare address every voice; a reset and a note the rendered one.
*/
template <int NV>
void playRandomSequencesAgainstTheSequentialAccount (int seed, int numSequences)
{
    const auto file = makeFile (1, 500);
    const std::vector<int> rendered = NV > 1 ? std::vector<int> { 3, 7, 200 } : std::vector<int> { 0 };
    juce::Random random (seed);

    for (int sequence = 0; sequence < numSequences; ++sequence)
    {
        VoiceIndexHandler handler (NV > 1);
        PlayerRig<NV> rig (file, 44100.0, 44100.0, {}, &handler);
        SequentialPlayer model;
        model.voices.resize (rendered.size());
        model.newData();

        juce::String log;
        int voice = 0;

        for (int op = 0; op < 40; ++op)
        {
            const auto kind = random.nextInt (100);
            handler.setVoiceIndex (rendered[(size_t) voice]);

            if (kind < 20)
            {
                const auto on = random.nextBool();
                log << " gate " << (int) on;
                const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
                rig.set ("Gate", on ? 1.0 : 0.0);
                model.gate (on);
            }
            else if (kind < 30)
            {
                const auto m = random.nextInt (3);
                log << " mode " << m;
                const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
                rig.set ("PlaybackMode", (double) m);
                model.setMode (m);
            }
            else if (kind < 42)
            {
                const double ratios[] = { 0.0, 0.5, 1.0, 1.25, 2.0, std::nan (""), std::numeric_limits<double>::infinity() };
                const auto r = ratios[random.nextInt ((int) std::size (ratios))];
                log << " ratio " << r;
                const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
                rig.set ("FreqRatio", r);

                for (auto& v : model.voices)
                    v.ratio = std::isfinite (r) ? r : 1.0;
            }
            else if (kind < 50)
            {
                log << " refresh";
                orvo::SpinReadWriteLock::ScopedWriteLock wl (rig.file->getDataLock());
                rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
                model.newData();
            }
            else if (kind < 54)
            {
                log << " record";
                rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
                model.newData();
            }
            else if (kind < 56)
            {
                log << " prepare";
                const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
                rig.node.prepare ({ 44100.0, 4096, 2, &handler });

                if (model.mode != midi)
                    for (auto& v : model.voices)
                        model.rearm (v);
            }
            else if (kind < 59)
            {
                log << " reset";
                rig.node.reset();

                if (model.mode != midi)
                    model.rearm (model.voices[(size_t) voice]);
            }
            else if (kind < 66)
            {
                log << " note";
                orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
                rig.node.handleOrvoEvent (on);

                if (model.mode == midi)
                    model.voices[(size_t) voice] = { 0.0, 1.0, model.voices[(size_t) voice].ratio, true };
            }
            else if (kind < 72)
            {
                voice = random.nextInt ((int) rendered.size());
                log << " voice " << rendered[(size_t) voice];
            }
            else
            {
                const int lengths[] = { 1, 7, 64, 333 };
                const int blockSizes[] = { 0, 1, 5, 64, 4096 };
                const auto length = lengths[random.nextInt (4)];
                const auto blockSize = blockSizes[random.nextInt (5)];
                log << " render " << length << "/" << blockSize;

                const auto out = rig.render (length, 1, blockSize);

                for (int i = 0; i < length; ++i)
                {
                    const auto expected = model.next (model.voices[(size_t) voice], file);
                    ASSERT_NEAR (out.getSample (0, i), expected, 1e-6f) << NV << " voices, sample " << i << " after" << log;
                }
            }
        }
    }
}

// Whatever settings, refreshes, resets and notes come between two blocks on one thread, each
// voice plays what it would play had every one of them acted at once, in the order they came:
// a refresh re-arms every voice (not only the one being rendered), and a gate set before a
// refresh is undone by it.
TEST (FilePlayerNode, AnySequenceOfSettingsOnOneThreadPlaysAsIfEachActedAtOnce)
{
    playRandomSequencesAgainstTheSequentialAccount<1> (17, 1000);
    playRandomSequencesAgainstTheSequentialAccount<256> (23, 1000);
}

/** Two setter threads (each for all voices), a loader that refreshes the file under its write
    lock, and first this thread rendering, then another thread preparing the node again with no
    render, all at once. Afterwards a stop set on one thread and a ratio on another, once the
    last refresh has returned, must both act on every voice by the next block.
*/
template <int NV>
void setAndRefreshFromSeveralThreadsAtOnce()
{
    SCOPED_TRACE (juce::String (NV) + " voices");

    const auto ramp = makeRamp (4096);
    VoiceIndexHandler handler (NV > 1);
    PlayerRig<NV> rig (ramp, 44100.0, 44100.0, {}, &handler);
    const std::vector<int> voicesToCheck = NV > 1 ? std::vector<int> { 3, 7, 255 } : std::vector<int> { 0 };
    handler.setVoiceIndex (voicesToCheck[0]);

    std::atomic<bool> stop { false };
    std::atomic<int> phase { 0 };

    const auto untilStopped = [&] (auto&& f)
    {
        return std::thread ([&, f]
        {
            const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);

            for (int r = 0; ! stop.load(); ++r)
                f (r);
        });
    };

    {
        orvo::testing::EndsWithin guard (20000, "setters, refreshes, renders and prepares at once");

        auto gateAndMode = untilStopped ([&] (int r)
        {
            rig.set ("Gate", (double) (r % 2));

            if (r % 5 == 0)
                rig.set ("PlaybackMode", (double) (r % 3));
        });

        auto ratioAndRoot = untilStopped ([&] (int r)
        {
            rig.set ("FreqRatio", 0.25 * (r % 9));
            rig.set ("RootFrequency", 100.0 + (r % 50));
            rig.set ("Gate", (double) ((r / 3) % 2));
        });

        auto loader = untilStopped ([&] (int)
        {
            {
                orvo::SpinReadWriteLock::ScopedWriteLock wl (rig.file->getDataLock());
                rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
            }

            std::this_thread::yield();
        });

        orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);

        for (int b = 0; b < 2000; ++b)
        {
            handler.setVoiceIndex (voicesToCheck[(size_t) b % voicesToCheck.size()]);
            rig.node.handleOrvoEvent (on);
            rig.render (37, 2, b % 3 == 0 ? 0 : 37);

            if (b % 50 == 0)
                rig.node.reset();
        }

        // the host stops the audio and prepares again while the other threads go on
        std::thread preparer ([&]
        {
            for (int i = 0; i < 200; ++i)
                rig.node.prepare ({ i % 2 == 0 ? 44100.0 : 48000.0, 4096, 2, &handler });
        });

        preparer.join();
        stop = true;
        gateAndMode.join();
        ratioAndRoot.join();
        loader.join();
    }

    rig.node.prepare ({ 44100.0, 4096, 2, &handler });

    {
        orvo::SpinReadWriteLock::ScopedWriteLock wl (rig.file->getDataLock());
        rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
    }

    onAnotherThread (handler, [&] { rig.set ("PlaybackMode", staticMode); });
    onAnotherThread (handler, [&] { rig.set ("Gate", 1.0); });
    onAnotherThread (handler, [&] { rig.set ("FreqRatio", 0.5); });

    for (int voice : voicesToCheck)
    {
        handler.setVoiceIndex (voice);
        const auto out = rig.render (64, 1, 64);

        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (out.getSample (0, i), expectedAt (ramp, 0, 0.5 * i, 0, 4096), 1e-6f) << "voice " << voice << " sample " << i;
    }

    onAnotherThread (handler, [&] { rig.set ("Gate", 0.0); });

    for (int voice : voicesToCheck)
    {
        handler.setVoiceIndex (voice);
        EXPECT_EQ (rig.render (64, 1, 64).getMagnitude (0, 64), 0.0f) << "voice " << voice;
    }
}

// Automation and a script set the parameters on two threads while a loader reloads the file and
// the audio thread renders, then while the host prepares again: nothing races (ThreadSanitizer),
// nothing hangs, and the values set last are in effect for every voice.
TEST (FilePlayerNodeConcurrency, TwoSetterThreadsARefreshingLoaderAndAPrepareNeitherRaceNorLoseTheLastValues)
{
    setAndRefreshFromSeveralThreadsAtOnce<1>();
    setAndRefreshFromSeveralThreadsAtOnce<256>();
}

// The host prepares the node again, or hands it a new record, on its own thread while a script
// or automation sets the parameters on another (no render runs): the setters' look at which
// voices they address must not race the re-binding of the same voice index handler, and the
// last values act after it.
TEST (FilePlayerNodeConcurrency, APrepareOrANewRecordBesideTheSettersDoesNotRace)
{
    const auto ramp = makeRamp (4096);
    VoiceIndexHandler handler (true);
    PlayerRig<256> rig (ramp, 44100.0, 44100.0, {}, &handler);
    std::atomic<bool> stop { false };

    std::thread setter ([&]
    {
        const VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);

        for (int r = 0; ! stop.load(); ++r)
        {
            rig.set ("Gate", (double) (r % 2));
            rig.set ("FreqRatio", 0.5 * (r % 4));
            rig.set ("PlaybackMode", (double) (r % 3));
        }
    });

    // the last prepare is at 48 kHz
    for (int i = 0; i < 200; ++i)
    {
        rig.node.prepare ({ i % 2 == 0 ? 44100.0 : 48000.0, 4096, 2, &handler });
        rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
    }

    stop = true;
    setter.join();

    onAnotherThread (handler, [&]
    {
        rig.set ("PlaybackMode", staticMode);
        rig.set ("FreqRatio", 1.0);
        rig.set ("Gate", 1.0);
    });

    handler.setVoiceIndex (9);
    const auto out = rig.render (64, 1, 64);

    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (out.getSample (0, i), expectedAt (ramp, 0, (double) i * 44100.0 / 48000.0, 0, 4096), 1e-6f) << i;
}

} // namespace file_player_tests
