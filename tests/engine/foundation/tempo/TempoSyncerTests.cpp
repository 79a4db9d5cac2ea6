/*
 * Checks the conversion of note values, addressed by table index, into samples, milliseconds and
 * hertz, and the lookups from a name or a time back to an index. Index 5, the quarter, is the
 * common fallback when an index, a name or a time matches nothing.
 */
#include "engine/foundation/tempo/TempoSyncer.h"

#include <gtest/gtest.h>

using orvo::TempoSyncer;

TEST (TempoSyncer, ConvertsNoteValuesToSamplesMillisecondsAndHertz)
{
    struct Case
    {
        double bpm;
        int index;
        double samples;     // at 44100 Hz
        float milliseconds;
        float hertz;
    };

    // A duration is 60 / bpm seconds times the note's length in quarters. For "1/2D" at 90 bpm
    // that is 0.6667 s * 3 = 2 s, or 88200 samples.
    const Case cases[] = {
        { 120.0,  8, 11025.0,  250.0f,  4.0f },    // "1/8"
        { 120.0,  5, 22050.0,  500.0f,  2.0f },    // "1/4"
        { 120.0, 25, 22050.0,  500.0f,  2.0f },    // above the table: a quarter
        { 120.0, -1, 22050.0,  500.0f,  2.0f },    // below the table: a quarter
        {   0.0,  0, 88200.0, 2000.0f,  0.5f },    // 0 bpm counts as 120
        { -10.0,  5, 22050.0,  500.0f,  2.0f },
        {  90.0,  1, 88200.0, 2000.0f,  0.5f },    // "1/2D" = 3 quarters
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm, index " + juce::String (c.index));
        EXPECT_DOUBLE_EQ (TempoSyncer::getTempoInSamples (c.bpm, 44100.0, c.index), c.samples);
        EXPECT_FLOAT_EQ (TempoSyncer::getTempoInMilliseconds (c.bpm, c.index), c.milliseconds);
        EXPECT_FLOAT_EQ (TempoSyncer::getTempoInHertz (c.bpm, c.index), c.hertz);
    }

    // This overload takes the length in quarters instead of an index: 24000 samples * 0.5.
    EXPECT_DOUBLE_EQ (TempoSyncer::getTempoInSamples (120.0, 48000.0, 0.5f), 12000.0);
}

TEST (TempoSyncer, TripletFactorsAreTheNearestFloats)
{
    // Compared exactly, so a factor written as a rounded decimal such as 0.0417 would fail.
    EXPECT_EQ (TempoSyncer::getTempoFactor (3), 4.0f / 3.0f);
    EXPECT_EQ (TempoSyncer::getTempoFactor (9), 1.0f / 3.0f);
    EXPECT_EQ (TempoSyncer::getTempoFactor (18), 1.0f / 24.0f);
}

TEST (TempoSyncer, NamesAndIndexesMapBothWays)
{
    const auto names = TempoSyncer::getTempoNames();
    ASSERT_EQ (names.size(), 19);

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_LE (names[i].length(), 5);
        EXPECT_EQ (TempoSyncer::getTempoName (i), names[i]);
        EXPECT_EQ (TempoSyncer::getTempoIndex (names[i]), i);
    }

    EXPECT_EQ (TempoSyncer::getTempoIndex ("1/16"), 11);
    // Names must match exactly, including case and spaces. An unknown name gives 5, which a caller
    // can't tell from a real "1/4".
    EXPECT_EQ (TempoSyncer::getTempoIndex ("1/16 "), 5);
    EXPECT_EQ (TempoSyncer::getTempoIndex ("1/8t"), 5);
    EXPECT_EQ (TempoSyncer::getTempoName (19), "Invalid");
    EXPECT_EQ (TempoSyncer::getTempoName (-1), "Invalid");
}

TEST (TempoSyncer, FindsTheNoteValueNearestToATime)
{
    // A quarter lasts 500 ms here, so 375 ms is 0.75 quarters.
    EXPECT_EQ (TempoSyncer::getTempoIndexForTime (120.0, 375.0), 7);       // "1/8D"
    EXPECT_EQ (TempoSyncer::getTempoIndexForTime (120.0, 2100.0), 0);      // nearest to "1/1"
    EXPECT_EQ (TempoSyncer::getTempoIndexForTime (120.0, 10000000.0), 5);  // nothing within reach
    EXPECT_EQ (TempoSyncer::getTempoIndexForTime (60.0, 62.0), 17);        // "1/64" = 62.5 ms
}
