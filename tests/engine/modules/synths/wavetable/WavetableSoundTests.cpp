/*
 * Builds value trees that each describe one wavetable set, hands them to a WavetableSound and
 * checks what the sound reports about layout, key range, frequency band, peaks and description.
 * Sets filled by a small function of table and sample index let a test compute the value it
 * expects at a given place. The refusal cases start from an intact tree and change a single
 * property, which ties each error message to one cause. No synth and no audio rendering take part.
 */
#include "engine/modules/synths/wavetable/WavetableSound.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace
{

using namespace wavetable_test_data;

// The table index is the integer part and i / 4096 stays below 0.5 for tables of 2048, so a sample
// read from the wrong table or place has another value. ramp (3, 5) is 3.001220703125, which a
// float holds exactly, so it can be compared with EXPECT_EQ.
float ramp (int t, int i)     { return (float) t + (float) i / 4096.0f; }

TEST (WavetableSound, ReadsTheSetTreeIntoTablesKeyRangeAndFrequencyBand)
{
    WavetableSound s (makeSet (4, 2048, 60, 48, 71, ramp), nullptr);

    ASSERT_TRUE (s.isValid()) << s.getLoadResult().getErrorMessage();
    EXPECT_EQ (s.getTableAmount(), 4);
    EXPECT_EQ (s.getTableSize(), 2048);
    EXPECT_FALSE (s.isStereo());
    EXPECT_EQ (s.getRootNote(), 60);
    EXPECT_EQ (s.getTableData (0, 3)[5], ramp (3, 5));
    // Four tables of 2048 floats at four bytes are 32768 bytes. This set is mono and uncompressed,
    // so the stored size and the size in memory agree.
    EXPECT_EQ (s.getStorageSize(), 4 * 2048 * 4);
    EXPECT_EQ (s.getMemoryUsage(), 4 * 2048 * 4);

    EXPECT_TRUE (s.appliesToNote (48));
    EXPECT_TRUE (s.appliesToNote (71));
    EXPECT_FALSE (s.appliesToNote (72));
    EXPECT_DOUBLE_EQ (s.getLowFrequency(), juce::MidiMessage::getMidiNoteInHertz (48));
    EXPECT_DOUBLE_EQ (s.getHighFrequency(), juce::MidiMessage::getMidiNoteInHertz (71));
    EXPECT_TRUE (s.coversFrequency (juce::MidiMessage::getMidiNoteInHertz (48)));
    // The band is half open: it holds the frequency of the lowest key but not that of the highest,
    // although key 71 still applies as a note.
    EXPECT_FALSE (s.coversFrequency (juce::MidiMessage::getMidiNoteInHertz (71)));

    // The ramp rises with the sample index, so a table's peak is its last sample, and the loudest
    // table is the last one.
    EXPECT_FLOAT_EQ (s.getTablePeak (2), ramp (2, 2047));
    EXPECT_FLOAT_EQ (s.getMaxLevel(), ramp (3, 2047));

    s.calculatePitchRatio (44100.0);
    // The ratio is the number of table samples per output sample: key 60 has a period of about
    // 168.56 samples at 44100 Hz, so a table of 2048 is read in steps of about 12.15.
    EXPECT_NEAR (s.getPitchRatio(), 2048.0 / (44100.0 / 261.6255653), 1.0e-6);
}

TEST (WavetableSound, RootComesFromRootThenNoteNumberAndASetWithoutLoKeyCoversOnlyItsRoot)
{
    auto withNoteNumber = makeSet (1, 128, 0, 0, 0, ramp);
    withNoteNumber.removeProperty ("Root", nullptr);
    withNoteNumber.removeProperty ("LoKey", nullptr);
    withNoteNumber.setProperty ("noteNumber", 60, nullptr);

    WavetableSound s (withNoteNumber, nullptr);
    EXPECT_EQ (s.getRootNote(), 60);
    EXPECT_TRUE (s.appliesToNote (60));
    EXPECT_FALSE (s.appliesToNote (61));
    EXPECT_EQ (s.getLowFrequency(), s.getHighFrequency());
    // One key gives two equal edges, and as the upper edge is excluded the band is empty and does
    // not cover even its own frequency.
    EXPECT_FALSE (s.coversFrequency (s.getLowFrequency()));

    withNoteNumber.removeProperty ("noteNumber", nullptr);
    EXPECT_EQ (WavetableSound (withNoteNumber, nullptr).getRootNote(), 0);
}

TEST (WavetableSound, CompressedStereoSetDecodesBothChannels)
{
    const TableFunction f = [] (int t, int i) { return scaledSine (2, 256, t, i); };

    juce::ValueTree v ("wavetable");
    v.setProperty ("data", makeCompressedChannel (2, 256, f), nullptr);
    // The second channel is the first one inverted, so channels that were swapped or copied from
    // each other would show in the sign.
    v.setProperty ("data1", makeCompressedChannel (2, 256, [f] (int t, int i) { return -f (t, i); }), nullptr);
    v.setProperty ("useCompression", true, nullptr);
    v.setProperty ("amount", 2, nullptr);

    WavetableSound s (v, nullptr);
    ASSERT_TRUE (s.isValid()) << s.getLoadResult().getErrorMessage();
    EXPECT_TRUE (s.isStereo());
    EXPECT_EQ (s.getTableSize(), 256);
    // Sample 64 is a quarter of a 256-sample cycle, the top of the sine. The tolerance leaves room
    // for the rounding to the integer samples of FLAC.
    EXPECT_NEAR (s.getTableData (0, 1)[64], 1.0f, 1.0e-5f);
    EXPECT_NEAR (s.getTableData (1, 1)[64], -1.0f, 1.0e-5f);
    EXPECT_TRUE (s.getMarkdownDescription().contains ("**Stereo**: `1`  \n"));
}

TEST (WavetableSound, DescriptionListsTheSetAndASilentSetReadsMinus100Decibels)
{
    WavetableSound s (makeSet (2, 512, 60, 60, 60, [] (int, int) { return 0.0f; }), nullptr);

    // Two tables of 512 floats are 4096 bytes, hence 4 kB. The level of silence in decibels has no
    // finite value, so the text shows a floor of -100.
    EXPECT_EQ (s.getMarkdownDescription(),
               "### Wavetable Data\n"
               "**Wavetable Length**: `512`  \n"
               "**Wavetable Amount**: `2`  \n"
               "**RootNote**: `C3`  \n"
               "**Max Level**: `-100.00 dB`  \n"
               "**Stereo**: `0`  \n"
               "**Reversed**: `0`  \n"
               "**Storage Size**: `4 kB`  \n"
               "**Memory Usage**: `4 kB`  \n");
}

TEST (WavetableSound, SetsThatWouldBeReadOutsideTheirDataAreRefused)
{
    // The damage is applied to an intact set, and the reason is a fragment the error message must
    // contain, so a refusal for some other cause does not pass.
    struct Case { const char* name; std::function<void (juce::ValueTree&)> damage; const char* reason; };

    // The data keeps its 4 * 2048 = 8192 samples while the amount changes: divided by 100000 that
    // leaves a table size of 0, and divided by 3 it is cut to 2730, which is no power of two.
    const Case cases[] =
    {
        { "amount 0",               [] (juce::ValueTree& v) { v.setProperty ("amount", 0, nullptr); }, "amount" },
        { "negative amount",        [] (juce::ValueTree& v) { v.setProperty ("amount", -4, nullptr); }, "amount" },
        { "table size 0",           [] (juce::ValueTree& v) { v.setProperty ("amount", 100000, nullptr); }, "table size" },
        { "table size 2730",        [] (juce::ValueTree& v) { v.setProperty ("amount", 3, nullptr); }, "power of two" },
        { "no data",                [] (juce::ValueTree& v) { v.removeProperty ("data", nullptr); }, "missing" },
        { "data not binary",        [] (juce::ValueTree& v) { v.setProperty ("data", "abc", nullptr); }, "missing" },
        { "short data1",            [] (juce::ValueTree& v) { v.setProperty ("data1", makeChannel (4, 1024, ramp), nullptr); }, "second channel" },
        { "root above the keys",    [] (juce::ValueTree& v) { v.setProperty ("Root", 20000, nullptr); }, "root key" },
        { "root below the keys",    [] (juce::ValueTree& v) { v.setProperty ("Root", -1, nullptr); }, "root key" },
        { "NaN sample",             [] (juce::ValueTree& v) { v.setProperty ("data", makeChannel (4, 2048, [] (int t, int i) { return t == 2 && i == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.0f; }), nullptr); }, "not a finite" },
        { "infinite sample in data1", [] (juce::ValueTree& v) { v.setProperty ("data1", makeChannel (4, 2048, [] (int t, int i) { return t == 3 && i == 2047 ? std::numeric_limits<float>::infinity() : 0.0f; }), nullptr); }, "not a finite" },
        { "undecodable FLAC",       [] (juce::ValueTree& v) { v.setProperty ("useCompression", true, nullptr); }, "decoded" },
    };

    for (const auto& c : cases)
    {
        // Copies of a juce::ValueTree share their data, so each case builds its own set and no
        // damage carries over to the next.
        auto v = makeSet (4, 2048, 60, 0, 127, ramp, true);
        c.damage (v);

        WavetableSound s (v, nullptr);
        EXPECT_FALSE (s.isValid()) << c.name;
        EXPECT_TRUE (s.getLoadResult().getErrorMessage().contains (c.reason)) << c.name << ": " << s.getLoadResult().getErrorMessage();
        // A refused sound keeps no samples, and key 60 does not apply although the set asked for
        // the keys 0 to 127.
        EXPECT_EQ (s.getTables().getNumSamples(), 0) << c.name;
        EXPECT_FALSE (s.appliesToNote (60)) << c.name;
    }
}

TEST (WavetableSound, KeysOutsideTheMidiRangeAreNotPartOfTheRange)
{
    // The edges -50 and 1000000 are cut to the keys 0 and 127 instead of making the set invalid.
    WavetableSound s (makeSet (1, 128, 100, -50, 1000000, ramp), nullptr);

    ASSERT_TRUE (s.isValid());
    EXPECT_TRUE (s.appliesToNote (0));
    EXPECT_TRUE (s.appliesToNote (127));
    EXPECT_FALSE (s.appliesToNote (128));
    EXPECT_EQ (s.getKeyRange().getHighestBit(), 127);
}

} // namespace
} // namespace orvo
