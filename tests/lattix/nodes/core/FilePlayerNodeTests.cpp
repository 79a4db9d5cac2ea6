#include "lattix/nodes/core/FilePlayerNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace file_player_tests
