/*
 * Checks the reader that turns a modulation source into control values for a voice, with no synth
 * around it. A Signal holds 64 values and hands out a table whose one filled entry points back at
 * it; a reader gets that table, a source index and a rate state before startVoice places the
 * voice. The tests then pull values with process or processFrame and look at the voice's readIndex
 * or the values themselves. The static helpers for combining modes and for smoothing lengths need
 * no voice and are called directly with tables of cases.
 */
#include "engine/modules/modulators/MatrixModulationReader.h"

#include <limits>

#include <gtest/gtest.h>

namespace orvo
{
namespace matrix_reader_tests
{
using Query = GlobalModulatorContainer::SourceQuery;
using Reader = MatrixModulationReader;

/** A signal source of 64 control values: the record is the array itself. */
struct Signal
{
    float values[64] = {};

    static Query read (const void* record, const OrvoEvent&)
    {
        Query q;
        q.kind = Query::Signal;
        // The record is the pointer that table() stored, so this cast holds only for entries made
        // there.
        q.data = static_cast<const Signal*> (record)->values;
        q.length = 64;
        return q;
    }

    GlobalModulatorContainer::SourceTable table() const
    {
        GlobalModulatorContainer::SourceTable t;
        // The entry keeps the address of this Signal, which therefore has to outlive the readers
        // that use the table.
        t.entries[0] = { this, read };
        return t;
    }
};

OrvoEvent noteOnAt (int timestamp)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.addToTimeStamp (timestamp);
    return e;
}

TEST (MatrixModulationReader, ReadingTheWholeSignalStartsItAgain)
{
    struct Case { int blockSize; std::vector<int> indexes; };

    // At eight times the source rate one control value lasts eight frames. A block of 512 frames
    // uses 512 / 8 = 64 values and wraps to 0, while 256 frames use 32, so the index alternates
    // between 32 and 0.
    const Case cases[] = {
        { 512, { 0, 0, 0 } },
        { 256, { 32, 0, 32 } },
    };

    Signal s;

    for (const auto& c : cases)
    {
        Reader r (Reader::Role::Main);
        r.setSourceTable (s.table());
        r.setSourceIndex (0);
        r.setRateState (Reader::EightTimesSourceRate);
        r.startVoice (0, noteOnAt (0), true);

        std::vector<float> block ((size_t) c.blockSize);
        std::vector<int> indexes;

        for (size_t i = 0; i < c.indexes.size(); ++i)
        {
            r.process (0, block.data(), c.blockSize);
            indexes.push_back (r.getVoice (0).readIndex);
        }

        EXPECT_EQ (indexes, c.indexes) << "blocks of " << c.blockSize;
    }
}

TEST (MatrixModulationReader, FramesMoveLinearlyToTheNextSignalValueOverEightFrames)
{
    Signal s;
    // Only the second value differs from zero, so frames 8 to 15 climb by 1 / 8 = 0.125 each and
    // frame 16 is the first to show 1.
    s.values[1] = 1.0f;

    Reader r (Reader::Role::Main);
    r.setSourceTable (s.table());
    r.setSourceIndex (0);
    r.setRateState (Reader::EightTimesSourceRate);
    r.startVoice (0, noteOnAt (0), true);

    std::vector<float> frames;

    for (int i = 0; i < 17; ++i)
        frames.push_back (r.processFrame (0));

    // The first value is reached over the first eight frames, the second over the next.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_FLOAT_EQ (frames[(size_t) k], 0.0f) << k;
        EXPECT_FLOAT_EQ (frames[(size_t) (8 + k)], (float) k * 0.125f) << 8 + k;
    }

    EXPECT_FLOAT_EQ (frames[16], 1.0f);
    // Seventeen frames are two full groups of eight and one more, so the voice has moved past two
    // values.
    EXPECT_EQ (r.getVoice (0).readIndex, 2);
}

TEST (MatrixModulationReader, PolyphonicNoteOnStartsAtItsControlPosition)
{
    Signal s;

    for (int i = 0; i < 64; ++i)
        s.values[i] = (float) i / 64.0f;

    Reader r (Reader::Role::Main);
    r.setSourceTable (s.table());
    r.setSourceIndex (0);
    r.setRateState (Reader::SourceRate);
    r.startVoice (3, noteOnAt (100), true);

    // Timestamp 100 at eight frames per control value is 12.5, cut down to index 12, whose value
    // is 12 / 64 = 0.1875.
    EXPECT_EQ (r.getVoice (3).readIndex, 12);
    EXPECT_FLOAT_EQ (r.getLastValue(), 12.0f / 64.0f);

    r.startVoice (4, noteOnAt (100), false);
    EXPECT_EQ (r.getVoice (4).readIndex, 0) << "without the flag the position stays";
}

TEST (MatrixModulationReader, UnboundReaderGivesItsRampAndTheAuxiliaryTheIntensityAlone)
{
    for (const auto role : { Reader::Role::Main, Reader::Role::Auxiliary })
    {
        Reader r (role);
        r.setRateState (Reader::SourceRate);
        r.setSourceIndex (-1);
        // The targets are set before startVoice, so the block is level at 0.3 from its first value
        // instead of ramping up. The 0.9 of rampB must not show in either role while no source is
        // bound.
        r.getVoice (0).rampA.target = 0.3f;
        r.getVoice (0).rampB.target = 0.9f;
        r.startVoice (0, noteOnAt (0), true);

        float block[16] = {};
        r.process (0, block, 16);

        for (auto v : block)
            ASSERT_FLOAT_EQ (v, 0.3f);

        // A new target ramps over the given number of steps from the current value.
        r.getVoice (0).rampA.setTarget (0.7f, 4);
        r.process (0, block, 6);
        EXPECT_FLOAT_EQ (block[0], 0.3f);
        EXPECT_FLOAT_EQ (block[1], 0.4f);
        EXPECT_FLOAT_EQ (block[4], 0.7f);
        EXPECT_FLOAT_EQ (block[5], 0.7f);
    }
}

TEST (MatrixModulationReader, AuxiliarySourceScalesTheIntensity)
{
    Signal s;
    std::fill (std::begin (s.values), std::end (s.values), 0.5f);

    Reader aux (Reader::Role::Auxiliary);
    aux.setSourceTable (s.table());
    aux.setSourceIndex (0);
    aux.setRateState (Reader::SourceRate);
    aux.getVoice (0).rampA.target = 0.8f;   // the connection's intensity
    aux.getVoice (0).rampB.target = 0.5f;   // the auxiliary intensity
    aux.startVoice (0, noteOnAt (0), true);

    float block[8] = {};
    // With b = 0.5, s = 0.5 and a = 0.8 this gives (0.25 + 0.5) x 0.8 = 0.6.
    aux.process (0, block, 8);

    // (b x s + (1 - b)) x a
    EXPECT_FLOAT_EQ (block[0], (0.5f * 0.5f + 0.5f) * 0.8f);
}

TEST (MatrixModulationReader, ModesCombineModulationAndTarget)
{
    struct Case
    {
        const char* name;
        int mode;
        bool inverted;
        float target, modulation, intensity, expectedTarget;
    };

    constexpr float anchor = 0.2f;

    // Scale moves the target towards the anchor: halfway is 0.2 + 0.5 x (1.0 - 0.2) = 0.6. Bipolar
    // spreads the modulation to -1..1 first, so 1.0 adds 0.5 and 0.0 takes 0.5 away. Inversion
    // turns 0.25 into 0.75, and a mode outside the known ones leaves the target as it was.
    const Case cases[] = {
        { "inverted unipolar", Reader::Unipolar, true, 0.0f, 0.25f, 1.0f, 0.75f },
        { "scale without intensity", Reader::Scale, false, 0.6f, 0.0f, 0.0f, 0.6f },
        { "scale to the anchor", Reader::Scale, false, 0.6f, 0.0f, 1.0f, anchor },
        { "scale halfway", Reader::Scale, false, 1.0f, 0.5f, 1.0f, 0.6f },
        { "bipolar up", Reader::Bipolar, false, 0.5f, 1.0f, 0.5f, 1.0f },
        { "bipolar down", Reader::Bipolar, false, 0.5f, 0.0f, 0.5f, 0.0f },
        { "unknown mode", 7, false, 0.5f, 1.0f, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        // applyMode works in place through pointers, so it gets copies and the case table stays
        // constant.
        float t = c.target, m = c.modulation;
        Reader::applyMode (c.mode, c.inverted, anchor, &t, &m, &c.intensity, 1);
        EXPECT_FLOAT_EQ (t, c.expectedTarget) << c.name;
    }
}

TEST (MatrixModulationReader, SmoothingLengthFollowsTheRate)
{
    struct Case { double sampleRate, ms; int length; float step; };

    // The length is rate x ms / 1000, rounded: 5512.5 x 0.05 = 275.6 becomes 276, and 0.4 of a
    // step becomes 0. A length of 0 comes with a step of 0, as do rates of zero or below, so there
    // is no division by zero.
    const Case cases[] = {
        { 1000.0, 10.0, 10, 0.1f },
        { 1000.0, 0.4, 0, 0.0f },
        { 1000.0, 0.0, 0, 0.0f },
        { 0.0, 10.0, 0, 0.0f },
        { -1.0, 10.0, 0, 0.0f },
        { 5512.5, 50.0, 276, 1.0f / 276.0f },
        // Times whose step count passes the largest int take the longest ramp there is.
        { 5512.5, 4.0e8, std::numeric_limits<int>::max(), 1.0f / (float) std::numeric_limits<int>::max() },
        { 5512.5, 1.0e15, std::numeric_limits<int>::max(), 1.0f / (float) std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        const auto s = Reader::prepareSmoothing (c.sampleRate, c.ms);
        EXPECT_EQ (s.length, c.length) << c.sampleRate << " Hz, " << c.ms << " ms";
        EXPECT_FLOAT_EQ (s.step, c.step) << c.sampleRate << " Hz, " << c.ms << " ms";
    }
}

} // namespace matrix_reader_tests
} // namespace orvo
