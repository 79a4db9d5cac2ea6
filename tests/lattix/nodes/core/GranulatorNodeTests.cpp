#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/GranulatorNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace granulator_tests
{
using Event = orvo::OrvoEvent;
using Type = orvo::OrvoEvent::Type;

Event grainNote (int number, int id)
{
    Event e (Type::NoteOn, number, 100, 1);
    e.setEventId ((uint16_t) id);
    return e;
}

Event grainNoteOff (int number, int id)
{
    Event e (Type::NoteOff, number, 0, 1);
    e.setEventId ((uint16_t) id);
    return e;
}

/** A granulator on a file, prepared at a rate, with its parameters at their defaults. */
struct GranulatorRig
{
    GranulatorRig (const std::function<float (int, int)>& sample, int length, double rate = 44100.0)
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        juce::AudioBuffer<float> data (2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                data.setSample (c, i, sample (c, i));

        file->loadBuffer (data, rate, {});
        node.prepare ({ rate, 4096, 2, nullptr });
        node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
    }

    void set (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    }

    /** Renders silence in blocks of the size; 0 renders frame by frame. */
    juce::AudioBuffer<float> render (int length, int blockSize)
    {
        juce::AudioBuffer<float> b (2, length);
        b.clear();

        if (blockSize == 0)
        {
            for (int i = 0; i < length; ++i)
                node.processStereoFrame (*b.getWritePointer (0, i), *b.getWritePointer (1, i));

            return b;
        }

        for (int pos = 0; pos < length; pos += blockSize)
        {
            float* c[] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
            BlockData d { c, nullptr, juce::jmin (blockSize, length - pos), 0, 2 };
            node.process (d);
        }

        return b;
    }

    core::granulator node;
    parameter::data::List parameters;
    juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> file { new orvo::MultiChannelAudioBuffer() };
};

/** The frame of the first spawn: the counter passes the spawn interval. */
int firstSpawnFrame (const core::granulator& g)     { return g.getSpawnInterval(); }
} // namespace granulator_tests

using namespace granulator_tests;

TEST (GranulatorNode, SpawnValuesFollowGrainSizeDensityAndPitch)
{
    GranulatorRig rig ([] (int, int) { return 0.0f; }, 1000);

    struct Case { double size, density, pitch, rate; double length; int interval; };

    const Case cases[] = {
        { 80, 0, 1, 44100, 3528, 1764 },
        { 20, 0.5, 1, 44100, 882, 400 },        // 441 / 2 = 220, raised to 400
        { 80, 0, 0.5, 44100, 3528, 3528 },
        { 800, 0.25, 2, 48000, 38400, 7200 },
        { 5, 0, 1, 44100, 882, 441 },           // size clamped to 20 ms
        { 80.9, 0, 1, 44100, 3528, 1764 },      // whole milliseconds
    };

    for (const auto& c : cases)
    {
        rig.node.prepare ({ c.rate, 512, 2, nullptr });
        rig.set ("GrainSize", c.size);
        rig.set ("Density", c.density);
        rig.set ("Pitch", c.pitch);
        EXPECT_DOUBLE_EQ (rig.node.getGrainLength(), c.length) << c.size;
        EXPECT_EQ (rig.node.getSpawnInterval(), c.interval) << c.size;
        EXPECT_FLOAT_EQ (rig.node.getOutputGain(), std::pow ((float) c.interval / (float) c.length, 0.3f)) << c.size;
    }

    rig.node.prepare ({ 44100.0, 512, 2, nullptr });
    rig.set ("GrainSize", 80);
    rig.set ("Density", 0);
    rig.set ("Pitch", 1);
    EXPECT_NEAR (rig.node.getOutputGain(), 0.812, 0.001);

    rig.set ("Density", 1.0);
    EXPECT_DOUBLE_EQ (rig.node.getDensity(), 0.99);
}

TEST (GranulatorNode, AGrainRisesAsTheSquareOfItsFadeAtEveryBlockSize)
{
    // a constant file: the first grain's output is its envelope squared times the output gain
    for (int blockSize : { 0, 1, 2, 3, 4, 64, 511, 4096 })
    {
        GranulatorRig rig ([] (int, int) { return 1.0f; }, 20000);
        Event on = grainNote (64, 1);
        rig.node.handleOrvoEvent (on);

        const auto out = rig.render (6000, blockSize);
        const auto first = firstSpawnFrame (rig.node);
        const auto fade = (int) rig.node.getGrainLength() / 4;
        const auto gain = rig.node.getOutputGain();

        for (int i = 0; i < first; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << "before the first grain, block size " << blockSize;

        for (int k = 0; k < fade; ++k)
        {
            const auto env = (double) k / (double) fade;
            ASSERT_NEAR (out.getSample (0, first + k), env * env * gain, 1e-4) << "block size " << blockSize << ", k " << k;
            ASSERT_EQ (out.getSample (0, first + k), out.getSample (1, first + k)) << "no spread: centred";
        }
    }
}

TEST (GranulatorNode, TheNoteTransposesAPlainFileFromItsRootAt64)
{
    // a ramp: a grain read at twice the speed climbs twice as steeply
    const auto slope = 1.0e-5;

    for (auto [note, speed] : { std::pair { 64, 1.0 }, { 76, 2.0 }, { 52, 0.5 } })
    {
        GranulatorRig rig ([=] (int, int i) { return (float) (slope * i); }, 40000);
        Event on = grainNote (note, 1);
        rig.node.handleOrvoEvent (on);

        const auto out = rig.render (3000, 256);
        const auto first = firstSpawnFrame (rig.node);
        const auto fade = (double) ((int) rig.node.getGrainLength() / 4);
        const auto gain = (double) rig.node.getOutputGain();

        for (int k = 100; k < 800; k += 50)
        {
            // the envelope climbs by the fade step per file sample read
            const auto env = juce::jmin (1.0, (double) k * speed / fade);
            const auto expected = env * env * gain * slope * (double) k * speed;
            EXPECT_NEAR (out.getSample (0, first + k), expected, 1e-6) << note << " " << k;
        }
    }
}

TEST (GranulatorNode, AFileOfTheSameLengthLoadedWithoutANewSlotRecordIsNotRead)
{
    GranulatorRig rig ([] (int, int i) { return 0.25f + 1.0e-5f * (float) i; }, 20000);
    Event on = grainNote (64, 1);
    rig.node.handleOrvoEvent (on);
    ASSERT_GT (rig.render (4096, 256).getMagnitude (0, 4096), 0.01f);

    // the buffer object keeps its channel list's address; the grains' samples are freed
    juce::AudioBuffer<float> next (2, 20000);
    next.clear();
    rig.file->loadBuffer (next, 44100.0, {});
    EXPECT_EQ (rig.render (2048, 256).getMagnitude (0, 2048), 0.0f);
    EXPECT_EQ (rig.render (64, 0).getMagnitude (0, 64), 0.0f);
}

TEST (GranulatorNode, SpreadPansEachGrainBetweenTwoToZeroAndZeroToTwo)
{
    GranulatorRig rig ([] (int, int) { return 1.0f; }, 20000);
    rig.set ("Spread", 1.0);
    Event on = grainNote (64, 1);
    rig.node.handleOrvoEvent (on);

    const auto out = rig.render (4000, 128);
    const auto first = firstSpawnFrame (rig.node);
    const auto fade = (int) rig.node.getGrainLength() / 4;
    const auto gain = rig.node.getOutputGain();

    const auto& g = rig.node.getGrain (0);
    EXPECT_NEAR (g.leftGain + g.rightGain, 2.0f, 1e-6f);
    EXPECT_GE (g.leftGain, 0.0f);
    EXPECT_LE (g.leftGain, 2.0f);
    EXPECT_NE (g.leftGain, 1.0f);

    for (int k = 1; k < fade; k += 37)
    {
        const auto env = (double) k / (double) fade;
        EXPECT_NEAR (out.getSample (0, first + k) + out.getSample (1, first + k), 2.0 * env * env * gain, 1e-4) << k;
        EXPECT_NEAR (out.getSample (0, first + k) / out.getSample (1, first + k), g.leftGain / g.rightGain, 1e-3) << k;
    }
}

TEST (GranulatorNode, StoredValuesFarBeyondTheirRangesKeepTheSpawnRulesDirection)
{
    // A stored value skips its parameter's range: a grain start or a spawn interval past what
    // 32 bits hold must still lie where the rule points (a start far past the file stays at
    // its end, a tiny pitch spaces the grains far apart), not wrap to the other side.
    constexpr int length = 20000;
    GranulatorRig defaults ([] (int, int) { return 1.0f; }, length);
    const auto defaultInterval = defaults.node.getSpawnInterval();

    {
        GranulatorRig rig ([] (int, int) { return 1.0f; }, length);
        rig.set ("Pitch", 1.0e-6);
        EXPECT_GT (rig.node.getSpawnInterval(), defaultInterval);
        EXPECT_TRUE (std::isfinite (rig.node.getOutputGain()));
    }

    for (const auto spread : { 1.0e12, 1.0e300 })
    {
        GranulatorRig rig ([] (int, int) { return 1.0f; }, length);
        rig.set ("Spread", spread);
        Event on = grainNote (64, 1);
        rig.node.handleOrvoEvent (on);
        rig.render (firstSpawnFrame (rig.node) + 2, 64);

        const auto* fileStart = rig.file->getBuffer().getReadPointer (0);
        // the first grain: one sample long at the file's end, so it may have ended already
        const auto& g = rig.node.getGrain (0);
        ASSERT_NE (g.left.data, nullptr) << spread;
        EXPECT_EQ (g.left.data - fileStart, length - 1) << spread;
        EXPECT_EQ (g.left.length, 1) << spread;
    }
}

TEST (GranulatorNode, AStoredPitchFarAboveItsRangeEndsEachGrainAtItsFirstStep)
{
    // a grain that steps past what 32 bits hold is past its end, not back at its start
    for (const auto pitch : { 1.0e10, 1.0e300 })
    {
        GranulatorRig rig ([] (int, int) { return 1.0f; }, 20000);
        rig.set ("Pitch", pitch);
        Event on = grainNote (64, 1);
        rig.node.handleOrvoEvent (on);

        const auto frames = firstSpawnFrame (rig.node) + 8;
        const auto out = rig.render (frames, 64);

        EXPECT_EQ (rig.node.getNumActiveGrains(), 0) << pitch;

        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::isfinite (out.getSample (1, i))) << pitch << " at " << i;
    }
}

TEST (GranulatorNode, HeldNotesSustainAndTheirLimit)
{
    GranulatorRig rig ([] (int, int) { return 1.0f; }, 20000);
    auto& g = rig.node;

    for (int i = 1; i <= 9; ++i)
    {
        Event on = grainNote (60 + i, i);
        g.handleOrvoEvent (on);
    }

    EXPECT_EQ (g.getNumHeldNotes(), 7) << "at most seven are counted";

    Event off = grainNoteOff (61, 1);
    g.handleOrvoEvent (off);
    EXPECT_EQ (g.getNumHeldNotes(), 6);

    // the pedal holds the note-offs back until it goes up
    Event pedalDown (Type::Controller, 64, 127, 1), pedalUp (Type::Controller, 64, 0, 1);
    g.handleOrvoEvent (pedalDown);
    EXPECT_TRUE (g.isSustained());

    for (int i = 2; i <= 4; ++i)
    {
        Event o = grainNoteOff (60 + i, i);
        g.handleOrvoEvent (o);
        g.handleOrvoEvent (o);     // the same one twice is held back once
    }

    EXPECT_EQ (g.getNumHeldNotes(), 6);
    EXPECT_EQ (g.getNumHeldBackNoteOffs(), 3);

    g.handleOrvoEvent (pedalUp);
    EXPECT_EQ (g.getNumHeldNotes(), 3);
    EXPECT_EQ (g.getNumHeldBackNoteOffs(), 0);

    Event all (Type::AllNotesOff, 0, 0, 1);
    g.handleOrvoEvent (all);
    EXPECT_EQ (g.getNumHeldNotes(), 0);

    // with no note held no grain starts, and running grains finish
    const auto out = rig.render (8000, 512);
    EXPECT_EQ (out.getMagnitude (0, 8000), 0.0f);
}

TEST (GranulatorNode, WithoutNotesFileOrTwoChannelsTheSignalPassesUnchanged)
{
    GranulatorRig rig ([] (int, int) { return 0.5f; }, 20000);
    auto out = rig.render (5000, 333);
    EXPECT_EQ (out.getMagnitude (0, 5000), 0.0f) << "no note-on";

    Event on = grainNote (64, 1);
    rig.node.handleOrvoEvent (on);

    // a mono block and a three-channel block pass
    for (int channels : { 1, 3 })
    {
        juce::AudioBuffer<float> b (channels, 4000);
        b.clear();
        BlockData d { const_cast<float**> (b.getArrayOfWritePointers()), nullptr, 4000, 0, channels };
        rig.node.process (d);
        EXPECT_EQ (b.getMagnitude (0, 4000), 0.0f) << channels;
    }

    // while another thread writes the file, the block passes
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (rig.file->getDataLock());
        bool passed = false;

        std::thread ([&]
        {
            juce::AudioBuffer<float> b (2, 4000);
            b.clear();
            BlockData d { const_cast<float**> (b.getArrayOfWritePointers()), nullptr, 4000, 0, 2 };
            rig.node.process (d);
            passed = b.getMagnitude (0, 4000) == 0.0f;
        }).join();

        EXPECT_TRUE (passed);
    }

    out = rig.render (5000, 333);
    EXPECT_GT (out.getMagnitude (0, 5000), 0.1f) << "afterwards grains play";

    // a new file frees every grain at once
    rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
    EXPECT_EQ (rig.node.getNumActiveGrains(), 0);
    EXPECT_EQ (rig.node.getNumHeldNotes(), 0);
}

TEST (GranulatorNode, IsCreatedByItsFactoryPath)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.granulator", "g") })));
    auto* node = network->findNodeById ("g");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getNodeDescription(), "A granular synthesiser");
    EXPECT_EQ (node->getNumParameters(), 6);
}

// A loader hands the node its file again and again (under the file's write lock, as a slot
// does) while automation moves "Position" on another thread: the position's display reads the
// record the hand-over rewrites, so it may only read it under the file's lock (ThreadSanitizer).
TEST (GranulatorNodeConcurrency, PositionSetWhileAFileIsHandedOverDoesNotReadTheRecordBeingWritten)
{
    GranulatorRig rig ([] (int, int i) { return 0.25f + 1.0e-5f * (float) i; }, 20000);
    std::atomic<bool> stop { false };

    std::thread loader ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            orvo::SpinReadWriteLock::ScopedWriteLock wl (rig.file->getDataLock());
            rig.node.setExternalData (kurn::ExternalData::DataType::AudioFile, rig.file.get(), 0);
        }

        stop = true;
    });

    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            rig.set ("Position", (double) (i % 100) * 0.01);
    });

    loader.join();
    automation.join();

    // the node still plays the file it was handed last
    Event on = grainNote (64, 1);
    rig.node.handleOrvoEvent (on);
    EXPECT_GT (rig.render (4096, 256).getMagnitude (0, 4096), 0.01f);
}
