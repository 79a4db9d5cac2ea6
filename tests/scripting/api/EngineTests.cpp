/*
 * Runs the calls of the script's Engine object and compares what they print, return or change with
 * expected values. Tables pair a line of script with its printed text and go through expectCases;
 * the other tests run a script and then look at the controller, the undo manager, a file or
 * rendered audio. Several prints of one run come back joined by "|", an error comes back as its
 * text, and a run with neither gives an empty string. Variables stay alive between runs of one
 * CoreApiScript, which several tests use to read a result later. Work left to the message thread
 * becomes visible only after the dispatch loop has run.
 */
#include "CoreApiScript.h"

#include "scripting/api/Engine.h"

#include "engine/foundation/compression/ZCompressor.h"

#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "lattix/core/NetworkHolder.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/engine/modules/synths/wavetable/WavetableAppData.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

/** An instrument prepared at 48 kHz, whose host tempo is 120 bpm. */
struct EngineWithController  : public ::testing::Test
{
    EngineWithController()
    {
        mc.prepareToPlay (48000.0, 512);
    }

    // The order of these members matters: the folder is set up before the controller is built, and
    // the script, which holds a pointer to the controller, is destroyed first.
    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { false };
    CoreApiScript script { &mc };
};

// Besides plain values the table pins the edges. Factors of zero, below zero or very small all
// stop at -100 dB. Note names cover 0 to 127 with empty text outside, and are matched exactly, so
// "c3" and "Db3" give -1. Note -51 lies 120 semitones, ten octaves, below 69: 440 / 1024 =
// 0.4296875. A broken pattern gives 0 or undefined instead of an error. A regex match is followed
// by its groups, where a repeated group keeps its last turn: "22" gives "22,2". "x*" matches
// emptily at the three positions of "ab".
const ApiCase conversionCases[] = {
    { "Console.print(Engine.getGainFactorForDecibels(-100));", "0.0" },
    { "Console.print(Engine.getGainFactorForDecibels(0));", "1.0" },
    { "Console.print(Engine.getGainFactorForDecibels(-6) > 0.5 && Engine.getGainFactorForDecibels(-6) < 0.502);", "1" },
    { "Console.print(Engine.getDecibelsForGainFactor(0));", "-100.0" },
    { "Console.print(Engine.getDecibelsForGainFactor(0.000001));", "-100.0" },
    { "Console.print(Engine.getDecibelsForGainFactor(-1));", "-100.0" },
    { "Console.print(Engine.getDecibelsForGainFactor(1));", "0.0" },
    { "Console.print(Engine.getPitchRatioFromSemitones(12));", "2.0" },
    { "Console.print(Engine.getSemitonesFromPitchRatio(2.0));", "1200.0" },
    { "Console.print(Engine.getSemitonesFromPitchRatio(1.0));", "0.0" },
    { "Console.print(Engine.getFrequencyForMidiNoteNumber(69));", "440.0" },
    { "Console.print(Engine.getFrequencyForMidiNoteNumber(81));", "880.0" },
    { "Console.print(Engine.getFrequencyForMidiNoteNumber(-51));", "0.4296875" },
    { "Console.print(Engine.getMidiNoteName(61));", "C#3" },
    { "Console.print(Engine.getMidiNoteName(60));", "C3" },
    { "Console.print(Engine.getMidiNoteName(0));", "C-2" },
    { "Console.print(Engine.getMidiNoteName(127));", "G8" },
    { "Console.print(Engine.getMidiNoteName(128) == \"\");", "1" },
    { "Console.print(Engine.getMidiNoteName(-1) == \"\");", "1" },
    { "Console.print(Engine.getMidiNoteFromName(\"C3\"));", "60" },
    { "Console.print(Engine.getMidiNoteFromName(\"c3\"));", "-1" },
    { "Console.print(Engine.getMidiNoteFromName(\"Db3\"));", "-1" },
    { "Console.print(Engine.getMidiNoteFromName(\"G8\"));", "127" },
    { "Console.print(Engine.doubleToString(1.0 / 3.0, 2));", "0.33" },
    { "Console.print(Engine.doubleToString(1.5, 3));", "1.500" },
    { "Console.print(Engine.doubleToString(1e20, 2));", "100000000000000000000.00" },
    { "Console.print(Engine.doubleToString(0.25, 0));", "0.25" },
    { "Console.print(Engine.intToHexString(255));", "ff" },
    { "Console.print(Engine.intToHexString(-1));", "ffffffff" },
    { "Console.print(Engine.intToHexString(0));", "0" },
    { "Console.print(Engine.getTempoName(5));", "1/4" },
    { "Console.print(Engine.getTempoName(19));", "Invalid" },
    { "Console.print(Engine.matchesRegex(\"hello world\", \"w.r\"));", "1" },
    { "Console.print(Engine.matchesRegex(\"hello world\", \"^world\"));", "0" },
    { "Console.print(Engine.matchesRegex(\"hello\", \"(\"));", "0" },
    { "Console.print(Engine.getRegexMatches(\"a1b22\", \"(\\\\d)+\").join(\",\"));", "1,1,22,2" },
    { "Console.print(Engine.getRegexMatches(\"abc\", \"\\\\d\"));", "undefined" },
    { "Console.print(Engine.getRegexMatches(\"abc\", \"(\"));", "undefined" },
    { "Console.print(Engine.getRegexMatches(\"ab\", \"x*\").length);", "3" },
    { "Console.print(Engine.getSampleFilesFromDirectory(\"\", true));", "undefined" },
    { "Console.print(Engine.isOrvo());", "0" },
    { "Console.print(Engine.getControlRateDownsamplingFactor());", "8.0" },
    { "Console.print(Engine.getNumPluginChannels());", "2" },
    { "Console.print(Engine.getDeviceResolution().length);", "4" },
    { "Console.print(Engine.getSystemStats().NumCpus > 0);", "1" },
    { "Console.print(Engine.getSystemTime(true).indexOf(\"T\") == 10);", "1" },
    { "Console.print(Engine.getTextForValue(0.5, \"NoSuchMode\") == \"\" + 0.5);", "1" },
    // The platform's own name (the tests run on Linux) and the desktop device.
    { "Console.print(Engine.getOS());", "LINUX" },
    { "Console.print(Engine.getDeviceType());", "Desktop" },
    // The global charToInt: the first code point, 0 for no text.
    { "Console.print(charToInt(\"A\"));", "65" },
    { "Console.print(charToInt(\"Abc\"));", "65" },
    { "Console.print(charToInt(\"\\u00e9\"));", "233" },
    { "Console.print(charToInt(\"\"));", "0" },
    { "Console.print(charToInt());", "0" },
};

TEST (EngineApi, ConversionsAndQueriesAnswerAsTheirTableSays)
{
    CoreApiScript script;
    // One engine runs the whole table, so a variable left behind by one line is seen by the lines
    // after it.
    expectCases (script, conversionCases, std::size (conversionCases));
}

// At 120 bpm a quarter lasts 500 ms, which is 24,000 samples at 48 kHz. A tempo of 0 gives the
// same answer as 120, while a negative tempo keeps its sign in the result. In the tempo list,
// index 5 is the quarter and index 0 lasts four of them, 2,000 ms; the indices 40 and -3 lie
// outside the list and answer like the quarter. An unknown expansion is refused with 0, the empty
// name accepted with 1.
const ApiCase tempoCases[] = {
    { "Console.print(Engine.getSampleRate());", "48000.0" },
    { "Console.print(Engine.getHostBpm());", "120.0" },
    { "Console.print(Engine.getSamplesForQuarterBeatsWithTempo(1, 120));", "24000.0" },
    { "Console.print(Engine.getSamplesForQuarterBeatsWithTempo(1, 0));", "24000.0" },
    { "Console.print(Engine.getSamplesForQuarterBeatsWithTempo(1, -120));", "-24000.0" },
    { "Console.print(Engine.getQuarterBeatsForMilliSecondsWithTempo(500, 120));", "1.0" },
    { "Console.print(Engine.getQuarterBeatsForSamplesWithTempo(48000, 60));", "1.0" },
    { "Console.print(Engine.getMilliSecondsForQuarterBeatsWithTempo(2, 120));", "1000.0" },
    { "Console.print(Engine.getSamplesForQuarterBeats(2));", "48000.0" },
    { "Console.print(Engine.getQuarterBeatsForSamples(12000));", "0.5" },
    { "Console.print(Engine.getMilliSecondsForQuarterBeats(1));", "500.0" },
    { "Console.print(Engine.getQuarterBeatsForMilliSeconds(1000));", "2.0" },
    { "Console.print(Engine.getMilliSecondsForSamples(4800));", "100.0" },
    { "Console.print(Engine.getSamplesForMilliSeconds(10));", "480.0" },
    { "Console.print(Engine.getMilliSecondsForTempo(5));", "500.0" },
    { "Console.print(Engine.getMilliSecondsForTempo(40));", "500.0" },
    { "Console.print(Engine.getMilliSecondsForTempo(-3));", "500.0" },
    { "Console.print(Engine.getMilliSecondsForTempo(0));", "2000.0" },
    { "Console.print(Engine.getMacroName(0));", "Undefined" },
    { "Console.print(Engine.getMacroName(9));", "Undefined" },
    { "Console.print(Engine.isPlugin());", "0" },
    { "Console.print(Engine.getMemoryUsage());", "0.0" },
    { "Console.print(Engine.isMpeEnabled());", "0" },
    { "Console.print(Engine.getCurrentUserPresetName() == \"\");", "1" },
    { "Console.print(Engine.getNumVoices());", "0" },
    { "Console.print(Engine.getBufferSize() > 0);", "1" },
    { "Console.print(Engine.getPlayHead() == Engine.getPlayHead());", "1" },
    { "Console.print(Engine.setCurrentExpansion(\"No Such Expansion\"));", "0" },
    { "Console.print(Engine.setCurrentExpansion(\"\"));", "1" },
};

TEST_F (EngineWithController, TempoAndTimeConversionsUseTheChainsRateAndTheHostTempo)
{
    expectCases (script, tempoCases, std::size (tempoCases));
}

TEST_F (EngineWithController, GlobalPitchFactorIsClampedToAnOctaveEachWay)
{
    // Semitones go in and a frequency factor reaches the controller: 24 is cut to 12, so the
    // factor is 2, and -100 is cut to -12, which gives 0.5. Seven semitones lie inside the range
    // and give 2^(7/12), about 1.498.
    const struct { const char* semitones; double factor; const char* readBack; } cases[] = {
        { "24", 2.0, "12" }, { "-100", 0.5, "-12" }, { "0", 1.0, "0" }, { "7", std::pow (2.0, 7.0 / 12.0), "7" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (script.run (juce::String ("Engine.setGlobalPitchFactor(") + c.semitones + ");"), "");
        EXPECT_NEAR (mc.getGlobalPitchFactor(), c.factor, 1e-12) << c.semitones;
        // Rounding in the script removes the small error that converting between semitones and a
        // factor can leave.
        EXPECT_EQ (script.run ("Console.print(Math.round(Engine.getGlobalPitchFactor()));"), c.readBack);
    }
}

TEST_F (EngineWithController, SettersReachTheController)
{
    // Keys 200 and -1 lie outside the MIDI range of 0 to 127; they must pass without an error and
    // leave key 60 as it was set.
    EXPECT_EQ (script.run ("Engine.setKeyColour(60, 0xFFFF0000); Engine.setKeyColour(200, 0xFF00FF00); Engine.setKeyColour(-1, 0);"), "");
    EXPECT_EQ (mc.getKeyboardState().getColourForSingleKey (60), juce::Colour (0xffff0000));

    EXPECT_EQ (script.run ("Engine.setLowestKeyToDisplay(24);"), "");
    EXPECT_EQ (mc.getKeyboardState().getLowestKeyToDisplay(), 24);

    EXPECT_EQ (script.run ("Engine.setHostBpm(90);"), "");
    EXPECT_EQ (mc.getGlobalBPM(), 90.0);

    EXPECT_EQ (script.run ("Engine.setLatencySamples(64); Console.print(Engine.getLatencySamples());"), "64");
    EXPECT_EQ (mc.getLatencySamples(), 64);

    // The block size is cut down to a multiple of 8: 300 becomes 37 * 8 = 296.
    EXPECT_EQ (script.run ("Engine.setMaximumBlockSize(300);"), "");
    EXPECT_EQ (mc.getMaximumBlockSize(), 296);

    // The call leaves a request that the controller holds as pending; nothing is rendered in this
    // test, so the flag is still up when it is read.
    EXPECT_EQ (script.run ("Engine.allNotesOff();"), "");
    EXPECT_TRUE (mc.isAllNotesOffPending());

    // Pixel widths depend on the installed fonts, so only the order of a longer and a shorter text
    // is checked.
    EXPECT_EQ (script.run ("Console.print(Engine.getStringWidth(\"Hello\", \"\", 14, 0) > Engine.getStringWidth(\"H\", \"\", 14, 0));"), "1");
}

// One thread measures text through the script while this thread paints the same text, so that both
// use font data at the same time. The test passes when each measurement gives a positive width and
// neither thread crashes.
TEST_F (EngineWithController, ConcurrencyStringWidthsAbove127AreMeasuredBesideTheGlobalFontsPainting)
{
    // The default entry measures for an unknown name; the global font paints with its typeface.
    juce::StringArray chunks;

    // From 0xC0 up to 0x24F in steps of four: 400 characters in 100 chunks, each of them above
    // 127.
    for (juce::juce_wchar c = 0xc0; c < 0x250; c += 4)
    {
        juce::String chunk;

        for (juce::juce_wchar k = 0; k < 4; ++k)
            chunk << juce::String::charToString (c + k);

        chunks.add (chunk);
    }

    // Written by the script thread and polled by the painting loop, hence atomic. The printed
    // array has no such protection: only the script thread touches it until the join.
    std::atomic<bool> done { false };
    juce::StringArray printed;

    std::thread scriptSide ([&]
    {
        for (const auto& chunk : chunks)
            printed.add (script.run ("Console.print(Engine.getStringWidth(\"" + chunk + "\", \"\", 14, 0) > 0);"));

        // Set last, so that painting goes on for as long as there is text to measure.
        done = true;
    });

    const auto font = mc.getGlobalFont().withHeight (14.0f);
    juce::Image image (juce::Image::ARGB, 200, 30, true);

    // The number of rounds depends on how long the script thread takes, so the index wraps around
    // and the chunks are painted again from the first.
    for (int i = 0; ! done; ++i)
    {
        juce::Graphics g (image);
        g.setFont (font);
        g.drawSingleLineText (chunks[i % chunks.size()], 0, 20);
    }

    // The join has to come before the checks: it ends the thread and makes its writes to printed
    // visible here.
    scriptSide.join();
    EXPECT_EQ (printed.size(), chunks.size());
    // One "1" for each of the 100 chunks. An error text or a "0" from a single chunk would show up
    // in the joined string.
    EXPECT_EQ (printed.joinIntoString (""), juce::String::repeatedString ("1", chunks.size()));
}

TEST_F (EngineWithController, MpeStateIsTheAutomationHandlersFlag)
{
    // The flag is switched on the handler itself and not through the script, so the answers show
    // that the script call reads the current state each time.
    auto& mpe = mc.getMacroManager().getMidiControlAutomationHandler()->getMPEData();
    mpe.setMpeMode (true);
    EXPECT_EQ (script.run ("Console.print(Engine.isMpeEnabled());"), "1");
    mpe.setMpeMode (false);
    EXPECT_EQ (script.run ("Console.print(Engine.isMpeEnabled());"), "0");
}

TEST_F (EngineWithController, ZoomLevelIsClampedAndReadBack)
{
    // The zoom stays between 0.25 and 2: a request of 5 reads back as 2.0 and one of 0.1 as 0.25.
    EXPECT_EQ (script.run ("Engine.setZoomLevel(5); Console.print(Engine.getZoomLevel());"), "2.0");
    EXPECT_EQ (script.run ("Engine.setZoomLevel(0.1); Console.print(Engine.getZoomLevel());"), "0.25");
    // Comparing floats for equality works here because 0.25 has an exact binary form.
    EXPECT_EQ (mc.getGlobalScaleFactor(), 0.25f);
}

TEST_F (EngineWithController, MinimumSampleRateAnswersWhetherTheOversamplingChanges)
{
    // The instrument runs at 48 kHz, which already meets a minimum of 0 or 44,100, so nothing
    // changes and the answer is 0. One million needs a higher internal rate and answers 1.
    EXPECT_EQ (script.run ("Console.print(Engine.setMinimumSampleRate(0));"), "0");
    EXPECT_EQ (script.run ("Console.print(Engine.setMinimumSampleRate(44100));"), "0");
    EXPECT_EQ (script.run ("Console.print(Engine.setMinimumSampleRate(1e6));"), "1");
}

//==============================================================================
TEST (EngineApi, SystemTimeTextsFollowTheISO8601FormOfDate)
{
    CoreApiScript script;

    // The time of 0 in local time, with the local offset ("Z" where local time is UTC).
    const auto epoch = juce::Time (0).toISO8601 (true);
    // West of UTC the local date of time 0 is still the last day of 1969.
    EXPECT_TRUE (epoch.startsWith ("1970-01-01") || epoch.startsWith ("1969-12-31")) << epoch;
    EXPECT_EQ (script.run ("Console.print(Date.millisecondsToISO8601(0, true));"), epoch);

    const auto withDividers = script.run ("Console.print(Engine.getSystemTime(true));");
    const auto without = script.run ("Console.print(Engine.getSystemTime(false));");
    // With dividers the text has the form 1970-01-01T00:00:00.000, so index 4 holds a "-" and
    // index 13 a ":". Without them the date takes eight characters and the "T" stands at index 8.
    EXPECT_EQ (withDividers.substring (4, 5), "-");
    EXPECT_EQ (withDividers.substring (13, 14), ":");
    EXPECT_EQ (without.substring (8, 9), "T");
    // Only the 15 characters of date, "T" and time are searched, because the offset that follows
    // may contain a "-" or ":" of its own.
    EXPECT_FALSE (without.substring (0, 15).containsAnyOf ("-:"));
    EXPECT_EQ (withDividers.fromFirstOccurrenceOf (".", false, false).substring (0, 3).containsOnly ("0123456789"), true);
}

TEST (EngineApi, SortWithFunctionUsesTheScriptComparisonAndIsStable)
{
    // A comparison that returns 0 or nothing counts as equal and leaves the order alone. The case
    // with -0.5 and 0.5 shows that the sign decides: cut to whole numbers both would be 0 and the
    // array would stay unsorted. The objects have the keys 1, 0, 1, 0, and a stable sort keeps b
    // before d and a before c, giving "bdac". If the first argument is no array or the second no
    // function, the call answers 0 and leaves the values untouched.
    const ApiCase cases[] = {
        { "var a = [3, 1, 2]; Engine.sortWithFunction(a, function(x, y) { return x - y; }); Console.print(a.join(\",\"));", "1,2,3" },
        { "var a = [3, 1, 2]; Engine.sortWithFunction(a, function(x, y) { return y - x; }); Console.print(a.join(\",\"));", "3,2,1" },
        { "var a = [3, 1, 2]; Console.print(Engine.sortWithFunction(a, function(x, y) { return 0; })); Console.print(a.join(\",\"));", "1|3,1,2" },
        { "var a = [3, 1, 2]; Engine.sortWithFunction(a, function(x, y) {}); Console.print(a.join(\",\"));", "3,1,2" },
        { "var a = [3, 1, 2]; Engine.sortWithFunction(a, function(x, y) { return x < y ? -0.5 : 0.5; }); Console.print(a.join(\",\"));", "1,2,3" },
        { "inline function cmp(x, y) { return x - y; }; var a = [5, 4, 9, 1]; Engine.sortWithFunction(a, cmp); Console.print(a.join(\",\"));", "1,4,5,9" },
        { "var a = [{k: 1, n: \"a\"}, {k: 0, n: \"b\"}, {k: 1, n: \"c\"}, {k: 0, n: \"d\"}];"
          "Engine.sortWithFunction(a, function(x, y) { return x.k - y.k; });"
          "Console.print(a[0].n + a[1].n + a[2].n + a[3].n);", "bdac" },
        { "var a = [3, 1]; Console.print(Engine.sortWithFunction(a, 5)); Console.print(a.join(\",\"));", "0|3,1" },
        { "Console.print(Engine.sortWithFunction(5, function(x, y) { return x - y; }));", "0" },
    };

    CoreApiScript script;
    expectCases (script, cases, std::size (cases));
}

TEST (EngineApi, SortWithFunctionSortsALongArrayLikeTheArraySort)
{
    CoreApiScript script;
    // 503 is a prime that does not divide 7919, so the 500 values are all different and have only
    // one sorted order. Comparing with the array's own sort would miss an error that both share,
    // so the loop also checks that the values rise.
    const auto code = "var a = []; var b = []; for (var i = 0; i < 500; i++) { var v = (i * 7919) % 503; a.push(v); b.push(v); }"
                      "Engine.sortWithFunction(a, function(x, y) { return x - y; });"
                      "b.sort(function(x, y) { return x - y; });"
                      "var same = 1; for (var i = 0; i < 500; i++) { if (a[i] != b[i] || (i > 0 && a[i - 1] > a[i])) same = 0; }"
                      "Console.print(same);";
    EXPECT_EQ (script.run (code), "1");
}

TEST (EngineApi, AnErrorInTheSortFunctionReachesTheScript)
{
    CoreApiScript script;
    // The error arises in a script function that native code calls during the sort. It must come
    // out as the error of the whole run, which makes the returned text non-empty.
    EXPECT_TRUE (script.run ("var a = [2, 1]; Engine.sortWithFunction(a, function(x, y) { return noSuchFunction(x); });").isNotEmpty());
}

//==============================================================================
juce::MemoryBlock runZstdDecompress (const juce::MemoryBlock& frame)
{
    // The temporary file is never created; only its parent, the system's folder for temporary
    // files, is used.
    const auto dir = juce::File::createTempFile ("").getParentDirectory().getChildFile ("orvo-compressjson-" + juce::Uuid().toString());
    dir.createDirectory();
    const auto in = dir.getChildFile ("frame.zst");
    const auto out = dir.getChildFile ("frame");
    in.replaceWithData (frame.getData(), frame.getSize());

    juce::ChildProcess zstd;
    juce::MemoryBlock result;

    // The arguments are passed as a list, so a path with spaces needs no quotes.
    if (zstd.start (juce::StringArray { "zstd", "-d", "-q", "-f", in.getFullPathName(), "-o", out.getFullPathName() }))
    {
        zstd.waitForProcessToFinish (10000);

        if (zstd.getExitCode() == 0)
            out.loadFileAsData (result);
    }

    // The output has been read into memory by now, so the folder can go whether or not the tool
    // succeeded.
    dir.deleteRecursively();
    return result;
}

TEST (EngineApi, CompressJSONGivesAZstdFrameThatTheZstdToolExpandsToTheJSON)
{
    if (! juce::File ("/usr/bin/zstd").existsAsFile())
        GTEST_SKIP() << "zstd not installed";

    // The expanded text is compared character by character, so the order of the keys and the
    // spaces after ":" and "," belong to the expected result.
    const struct { const char* code; const char* json; } cases[] = {
        { "{}", "{}" },
        { "{\"a\": 1, \"b\": [1, 2.5, \"x\"], \"c\": {\"d\": \"text\"}}", "{\"a\": 1, \"b\": [1, 2.5, \"x\"], \"c\": {\"d\": \"text\"}}" },
        // JUCE writes doubles in their shortest form that reads back exactly.
        { "[0.1, 1.0 / 3.0]", "[0.1, 0.3333333333333333]" },
    };

    for (const auto& c : cases)
    {
        CoreApiScript script;
        const auto b64 = script.run (juce::String ("Console.print(Engine.compressJSON(") + c.code + "));");

        juce::MemoryBlock frame;
        // The text is in the form of JUCE's MemoryBlock, a byte count, a dot and the data, which
        // an ordinary Base64 decoder would not read.
        ASSERT_TRUE (frame.fromBase64Encoding (b64)) << b64;

        const auto expanded = runZstdDecompress (frame);
        EXPECT_EQ (expanded.toString(), juce::String (c.json)) << c.code;
        // The tool above checks the frame from outside; this line checks that the script's own
        // pair of calls reads back what it wrote.
        EXPECT_EQ (script.run (juce::String ("Console.print(Engine.uncompressJSON(Engine.compressJSON(") + c.code
                               + ")) != undefined);"), "1");
    }
}

TEST (EngineApi, UncompressJSONOfDamagedTextGivesNothing)
{
    // An empty text, a text without a byte count, a count of 12 before data for only 3 bytes, and
    // enough data for its count of 5 that is no zstd frame.
    const char* inputs[] = { "", "garbage", "12.AAAA", "5.AAAAAAAAAAA" };

    for (auto* input : inputs)
    {
        CoreApiScript script;
        EXPECT_EQ (script.run (juce::String ("var x = Engine.uncompressJSON(\"") + input + "\"); Console.print(typeof x == \"undefined\" || x == undefined);"), "1")
            << input;
    }

    // A frame of text that is no JSON.
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock frame;
    // The frame itself is valid, so decompression succeeds and the parsing of the JSON is the step
    // that fails.
    ASSERT_TRUE (compressor.compress (juce::String ("not json [[["), frame).wasOk());
    EXPECT_TRUE (ScriptingApi::Engine::uncompressJSON (frame.toBase64Encoding()).isVoid());

    // The same static functions return a well-formed object intact, so the empty results above are
    // not simply their answer to everything.
    juce::var back = ScriptingApi::Engine::uncompressJSON (ScriptingApi::Engine::compressJSON (juce::JSON::parse ("{\"k\": [1, 2]}")));
    EXPECT_EQ ((int) back["k"][1], 2);
}

TEST (EngineApi, TextsWhoseByteCountPassesWhatTheyCarryDecodeToNothing)
{
    // JUCE's decoder would allocate the count before reading: ten digits overflow its int.
    const char* counts[] = { "4294967295", "9999999999", "2147483647", "5" };
    // Each "%s" is replaced by one of the counts, which gives 12 combinations. "AAAA" holds 4 * 6
    // = 24 bits, that is 3 bytes, so even the count of 5 promises more than is there.
    const char* calls[] = { "Engine.uncompressJSON(\"%s.AAAA\")",
                            "Engine.decodeBase64ValueTree(\"%s.AAAA\")",
                            "\"%s.AAAA\".decrypt(\"key\")" };

    for (auto* count : counts)
    {
        for (auto* call : calls)
        {
            const auto code = juce::String (call).replace ("%s", count);
            CoreApiScript script;
            // The calls differ in what they give for no result, so undefined and an empty text are
            // both accepted. An error would return its message instead of "1".
            EXPECT_EQ (script.run ("var x = " + code + "; Console.print(x == undefined || x == \"\");"), "1") << code;
        }
    }
}

//==============================================================================
TEST_F (EngineWithController, PerformUndoActionCallsTheFunctionWithFalseAndUndoWithTrue)
{
    // The action runs at once as part of the call, with isUndo false, and the owner object is
    // "this" inside the function.
    EXPECT_EQ (script.run ("var calls = []; var owner = {name: \"me\"};"
                           "Console.print(Engine.performUndoAction(owner, function(isUndo) { calls.push((isUndo ? \"undo \" : \"do \") + this.name); }));"),
               "1");

    auto* um = mc.getControlUndoManager();
    ASSERT_TRUE (um->canUndo());
    // Undo and redo go straight to the undo manager, which calls the function again: true for the
    // undo, then false for the redo. With the first run that makes three entries.
    EXPECT_TRUE (um->undo());
    EXPECT_TRUE (um->redo());
    EXPECT_EQ (script.run ("Console.print(calls.join(\",\"));"), "do me,undo me,do me");
}

TEST_F (EngineWithController, ClearUndoHistoryFromInsideAnUndoLeavesTheHistory)
{
    // The function asks for the history to be cleared while the undo manager is in the middle of
    // that history.
    EXPECT_EQ (script.run ("Engine.performUndoAction({}, function(isUndo) { if (isUndo) Engine.clearUndoHistory(); });"), "");

    auto* um = mc.getControlUndoManager();
    ASSERT_TRUE (um->undo());
    // The undone action can still be redone, so the request made from inside was ignored.
    EXPECT_TRUE (um->canRedo());

    // Outside an undo the same call does clear the history.
    EXPECT_EQ (script.run ("Engine.clearUndoHistory();"), "");
    EXPECT_FALSE (um->canRedo());
}

TEST_F (EngineWithController, UndoOfAnOrdinaryStepRunsOnTheMessageThread)
{
    EXPECT_EQ (script.run ("var n = 0; Engine.performUndoAction({}, function(isUndo) { n += isUndo ? -1 : 1; });"), "");
    // The 1 printed right after the undo shows that the call only queues the step; n changes once
    // the message loop has run.
    EXPECT_EQ (script.run ("Engine.undo(); Console.print(n);"), "1");

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (script.run ("Console.print(n);"), "0");

    // The redo is deferred in the same way: still 0 in the same run, 1 after the loop.
    EXPECT_EQ (script.run ("Engine.redo(); Console.print(n);"), "0");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (script.run ("Console.print(n);"), "1");
}

TEST_F (EngineWithController, UndoOfAScriptTransactionRunsAtOnce)
{
    EXPECT_EQ (script.run ("var n = 0;"), "");

    auto* um = mc.getControlUndoManager();
    // The name of the current transaction makes the difference to the test above. It has to be
    // begun before performUndoAction, so that the action falls into it.
    um->beginNewTransaction (ScriptingApi::Engine::scriptTransactionName);
    EXPECT_EQ (script.run ("Engine.performUndoAction({}, function(isUndo) { n += isUndo ? -1 : 1; });"), "");
    // The 0 is printed by the same run that called undo, with no message loop in between.
    EXPECT_EQ (script.run ("Engine.undo(); Console.print(n);"), "0");
}

// The calls of parts the instrument does not carry answer without an error: a script
// processor that holds no networks neither makes nor finds one.
TEST_F (EngineWithController, CallsOfPartsTheInstrumentLacksAnswerVoidOrUndefined)
{
    ControllerOwner owner (&mc);
    OrvoJavascriptEngine engine (&owner);
    // The pointer is kept because the report is read from the object itself at the end, not
    // through the script.
    auto* engineObject = new ScriptingApi::Engine (&owner, &engine);
    engine.registerApiClass (engineObject);

    // The typeof operator keeps the two empty answers apart: looking up a network gives undefined,
    // the other calls give void.
    const struct { const char* call; const char* type; } cases[] = {
        { "Engine.createDspNetwork (\"dsp\")",                "void" },
        { "Engine.getDspNetworkReference (\"Script\", \"dsp\")", "undefined" },
        { "Engine.createNKSManager()",                        "void" },
        { "Engine.getExtraDefinitionsInBackend()",            "void" },
        { "Engine.getLorisManager()",                         "void" },
    };

    for (const auto& c : cases)
    {
        juce::Result r = juce::Result::ok();
        EXPECT_EQ (engine.evaluate (juce::String ("typeof ") + c.call, &r).toString(), c.type) << c.call;
        // The result is checked as well as the type, because a call that fails could also leave an
        // empty value behind.
        EXPECT_TRUE (r.wasOk()) << c.call << ": " << r.getErrorMessage();
    }

    // The failed lookup of the network raises no script error; its reason is found in this report
    // instead.
    EXPECT_EQ (engineObject->getLastDataReferenceReport(), "Can't find DSP network with given ID");
}

// A script processor that holds networks makes one by id and builds and runs it through the
// network's and the nodes' script calls.
TEST_F (EngineWithController, CreateDspNetworkOfANetworkHolderBuildsAWorkingNetwork)
{
    struct NetworkOwner  : public ControllerOwner,
                           public lattix::NetworkHolder
    {
        using ControllerOwner::ControllerOwner;
        // The networks are cleared while the whole owner still exists. Left to the base class,
        // this would happen after the derived part is gone.
        ~NetworkOwner() override { clearAllNetworks(); }
    };

    NetworkOwner owner (&mc);
    // Declared after the owner it points to, so it is destroyed first.
    OrvoJavascriptEngine engine (&owner);
    engine.registerApiClass (new ScriptingApi::Engine (&owner, &engine));

    // The second createDspNetwork with the same id must return the network that exists. Smoothing
    // is set to 0 before the gain, so that the new gain applies from the first sample instead of
    // being approached in a ramp.
    const auto r = engine.execute (R"(
        const var n = Engine.createDspNetwork("dsp");
        const var g = n.createAndAdd("core.gain", "", n);
        g.getParameter("Smoothing").setValueSync(0.0);
        g.getParameter("Gain").setValueSync(-6.0);
        const var same = Engine.createDspNetwork("dsp");
        var result = same.get("gain").getParameter(0).getValue() + (n == same ? 1000 : 0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // One number carries two checks: -6 is the gain read through the second reference, and 1,000
    // is added only if both references are the same object. Together they make 994.
    EXPECT_EQ ((double) engine.evaluate ("result"), 994.0);
    ASSERT_EQ (owner.getNumNetworks(), 1);

    auto* network = owner.getActiveNetwork();
    auto* gain = network->findNodeById ("gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getParentNode(), network->getRootNode());

    // The network gets its channel count, sample rate and block size before the first process
    // call, matching the buffer of one channel and eight samples.
    network->setChannelCount (1);
    network->prepareToPlay (48000.0, 8);
    juce::AudioBuffer<float> b (1, 8);
    b.clear();
    // A single sample of 1 makes the output at that place equal to the gain: -6 dB is about 0.501.
    b.setSample (0, 3, 1.0f);
    network->process (b, nullptr, 0);
    EXPECT_NEAR (b.getSample (0, 3), juce::Decibels::decibelsToGain (-6.0f), 1e-6);
}

TEST (EngineApi, ExtendTimeOutMovesTheDeadlineOfTheRunningInit)
{
    // A loop of 300 ms: past a limit of 150 ms, within it once extended by 2,000 ms, and past a
    // limit of 1,500 ms moved 1,400 ms earlier.
    const auto loop = juce::String ("var t = Date.getSystemTimeMs(); while (Date.getSystemTimeMs() - t < 300) {} Console.print(\"done\");");

    // The third case shows that the loop fits into 1,500 ms without help, so the time-out in the
    // fourth comes from the negative extension: 1,500 - 1,400 leaves 100 ms for a loop of 300.
    const struct { int limitMs; const char* extension; const char* result; } cases[] = {
        { 150, "", "Execution timed-out" },
        { 150, "Engine.extendTimeOut(2000);", "done" },
        { 1500, "", "done" },
        { 1500, "Engine.extendTimeOut(-1400);", "Execution timed-out" },
    };

    for (const auto& c : cases)
    {
        // A new engine for each case, so that no limit or moved deadline is carried over.
        CoreApiScript script;
        script.engine.maximumExecutionTime = juce::RelativeTime::milliseconds (c.limitMs);
        // The extension stands in the same script as the loop, because it acts on the deadline of
        // the run that calls it.
        EXPECT_EQ (script.run (c.extension + loop), c.result) << c.limitMs << " " << c.extension;
    }
}

TEST_F (EngineWithController, CreateTransportHandlerGivesAHandlerWhoseGridCallbackFiresWhileRendering)
{
    // The handler follows only its internal clock, started at 0, so the grid runs without a
    // playing host. The count is kept in the script and read after rendering.
    const auto r = script.engine.execute (R"(
        reg count = 0;
        inline function onGrid (index, timestamp, first) { count = count + 1; }

        const var th = Engine.createTransportHandler();
        th.setSyncMode (th.InternalOnly);
        th.setEnableGrid (true, 11);
        th.setOnGridChange (true, onGrid);
        th.startInternalClock (0);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    // A quarter lasts 24,000 samples at 120 bpm and 48 kHz, and a quarter of that is 6,000.
    EXPECT_EQ (script.run ("Console.print(th.getGridLengthInSamples());"), "6000.0");

    // A 16th at 120 bpm and 48 kHz is 6000 samples: a second of audio crosses 8 grid lines.
    for (int b = 0; b < 48000 / 512; ++b)
        mc.renderInBlocks ({}, 512, 512);

    // The division gives 93 whole blocks, 47,616 samples. The lines at 0, 6,000 and so on up to
    // 42,000 fall inside, which makes eight; the next one at 48,000 is not reached.
    EXPECT_EQ (script.run ("Console.print(count);"), "8");
    // Each call makes a handler of its own instead of returning the first one.
    EXPECT_EQ (script.run ("Console.print(Engine.createTransportHandler() != th);"), "1");
}

TEST (EngineApi, CreateMessageHolderGivesAnIndependentEventCopy)
{
    CoreApiScript script;

    // If the holders shared one event, both would show note 12 and both would be note-ons. Only
    // the first gets type 1, so only it answers 1 to isNoteOn.
    EXPECT_EQ (script.run (R"(
        const var a = Engine.createMessageHolder();
        const var b = Engine.createMessageHolder();
        a.setType (1);
        a.setNoteNumber (64);
        b.setNoteNumber (12);
        Console.print (a.getNoteNumber() + " " + b.getNoteNumber() + " " + a.isNoteOn() + " " + b.isNoteOn());
    )"), "64 12 1 0");
}

TEST (EngineApi, WithoutAControllerTheQueriesAnswerNeutralValues)
{
    // Without a controller the calls must neither crash nor raise an error. The setter for the
    // pitch factor has no effect, so the factor reads 0.0 even after a request of 3, and the
    // script goes on after quit. The tempo is the one query here with a usable default, 120.
    const ApiCase cases[] = {
        { "Console.print(Engine.getSampleRate());", "0.0" },
        { "Console.print(Engine.getHostBpm());", "120.0" },
        { "Console.print(Engine.getNumVoices());", "0" },
        { "Console.print(Engine.performUndoAction({}, function(u) {}));", "0" },
        { "Engine.undo(); Engine.redo(); Engine.allNotesOff(); Engine.setGlobalPitchFactor(3); Console.print(Engine.getGlobalPitchFactor());", "0.0" },
        { "Console.print(Engine.getUptime());", "0.0" },
        { "Engine.quit(); Console.print(\"running\");", "running" },
    };

    CoreApiScript script;
    expectCases (script, cases, std::size (cases));
}

} // namespace
} // namespace orvo

namespace orvo
{

TEST (EngineApi, GetWavetableListNamesTheBanksOfTheFirstWavetableSynthAndNothingWithoutOne)
{
    using namespace wavetable_test_data;
    // Declared first and so destroyed last: the folder with the banks is there for as long as the
    // instrument and its synth.
    const ScopedWavetableAppData appData;

    const TableFunction sine = [] (int t, int i) { return scaledSine (2, 256, t, i); };

    // Both banks are written before the synth is created, so it can find them from the start.
    for (const auto* name : { "Soft.vwt", "Hard.vwt" })
    {
        const auto bytes = toBytes (makeWavetable ({ makeSet (2, 256, 60, 0, 127, sine) }));
        ScopedWavetableAppData::getAudioFolder().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    }

    testing::TestInstrumentProcessor instrument;
    CoreApiScript script (&instrument);
    // An instrument without a wavetable synth gives the empty value and not an empty array, so a
    // script can tell the two apart.
    EXPECT_EQ (script.run ("Console.print (typeof Engine.getWavetableList());"), "void") << "the empty value";

    auto* synth = new WavetableSynth (&instrument, "Wavetable", 4);
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);

    // The expected names come from the synth itself, so the test does not depend on the order in
    // which the folder is listed.
    const auto expected = synth->getWavetableList();
    ASSERT_EQ (expected.size(), 2);
    EXPECT_EQ (script.run ("const var l = Engine.getWavetableList(); Console.print (l.length + \" \" + l[0] + \" \" + l[1]);"),
               "2 " + expected[0] + " " + expected[1]);
}

} // namespace orvo

namespace orvo
{

// The clipboard is the X server's: without a display there is none to hand text to.
// openWebsite hands the system only web addresses: a script's text must not open files or start
// programs through other URL schemes.
TEST (EngineApi, OnlyWellFormedWebAddressesAreOpened)
{
    struct Case { const char* url; bool opened; };

    const Case cases[] = {
        { "https://example.com",               true },
        { "http://example.com/page?x=1",       true },
        { "HTTPS://EXAMPLE.COM",               true },
        { "file:///etc/passwd",                false },
        { "javascript:alert(1)",               false },
        { "ftp://example.com/file",            false },
        { "smb://server/share",                false },
        { "/usr/bin/xterm",                    false },
        { "example.com",                       false },
        { "https://",                          false },
        { "",                                  false },
    };

    // Only the check is called here, so the test never opens a browser.
    for (const auto& c : cases)
        EXPECT_EQ (ScriptingApi::Engine::isOpenableWebsite (juce::URL (c.url)), c.opened) << c.url;
}

TEST (EngineApi, TextCopiedToTheClipboardComesBackFromIt)
{
    // The test is skipped instead of failed on a machine without a display.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    CoreApiScript script;
    // The copied text is put together at run time, so a text computed by the script must arrive
    // whole.
    EXPECT_EQ (script.run ("Engine.copyToClipboard (\"orvo \" + 42); Console.print (Engine.getClipboardContent());"), "orvo 42");
}

} // namespace orvo

namespace orvo
{

// A stereo file of the project's audio folder: the pool lists its reference, and the buffer
// array holds its two channels sample for sample; an unknown reference gives nothing.
TEST (EngineApi, AudioFilesOfTheProjectLoadIntoThePoolAndIntoOneBufferPerChannel)
{
    // The file is written before the instrument is built, and the folder outlives the instrument
    // because it is declared first.
    const ScopedWavetableAppData appData;
    const auto file = ScopedWavetableAppData::getAudioFolder().getChildFile ("tone.wav");

    {
        juce::AudioBuffer<float> signal (2, 1000);

        for (int i = 0; i < 1000; ++i)
        {
            signal.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            // The constant right channel differs clearly from the sine on the left, so swapped or
            // mixed channels would show.
            signal.setSample (1, i, -0.25f);
        }

        juce::WavAudioFormat wav;
        // The writer takes over the stream. It is destroyed at the end of this block, which
        // finishes the file before the script reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (signal, 0, 1000);
    }

    testing::TestInstrumentProcessor instrument;
    CoreApiScript script (&instrument);

    // The reference found by the pool is passed on as it is. The value -250 is sample 10 of the
    // right channel, -0.25 * 1000, rounded to hide the error of 24-bit storage.
    EXPECT_EQ (script.run (R"(
        const var refs = Engine.loadAudioFilesIntoPool();
        Console.print (refs.length);
        const var channels = Engine.loadAudioFileIntoBufferArray (refs[0]);
        Console.print (channels.length + " " + channels[0].length + " " + Math.round (channels[1][10] * 1000));
        Console.print (typeof Engine.loadAudioFileIntoBufferArray ("{PROJECT_FOLDER}missing.wav"));
    )"), "1|2 1000 -250|void");
}

} // namespace orvo

namespace orvo
{

// The time a load of the project's audio files takes does not count against the running
// script's limit, whether the pool loads them all or one into buffers.
TEST (EngineApi, TheTimeAudioFilesTakeToLoadIsAddedToTheDeadline)
{
    const ScopedWavetableAppData appData;
    // 4,320,000 samples per channel, enough to make the load take much longer than the limit set
    // below.
    constexpr int numSamples = 48000 * 90;

    {
        juce::AudioBuffer<float> noise (2, numSamples);
        // The fixed seed gives the same noise on each run.
        juce::Random random (17);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);

        juce::WavAudioFormat wav;
        const auto file = ScopedWavetableAppData::getAudioFolder().getChildFile ("long.wav");
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (noise, 0, numSamples);
    }

    // Short compared with the load, but long enough for the remaining script with its loop of 5
    // ms.
    constexpr int limitMs = 60;

    // The printed length also shows that the load worked: one file in the pool, or two channels in
    // the array.
    const struct { const char* load; const char* printed; } cases[] = {
        { "Engine.loadAudioFilesIntoPool()",                                "1" },
        { "Engine.loadAudioFileIntoBufferArray (\"{PROJECT_FOLDER}long.wav\")", "2" },
    };

    for (const auto& c : cases)
    {
        // A fresh pool each time: a file loaded before comes back at once.
        testing::TestInstrumentProcessor instrument;
        CoreApiScript script (&instrument);
        script.engine.maximumExecutionTime = juce::RelativeTime::milliseconds (limitMs);

        // The loop after the load gives the engine the chance to notice a passed deadline. Without
        // it the script could end before the time is looked at again.
        EXPECT_EQ (script.run (juce::String ("var t0 = Date.getSystemTimeMs(); var loaded = ") + c.load + ";"
                               "var took = Date.getSystemTimeMs() - t0;"
                               "var t = Date.getSystemTimeMs(); while (Date.getSystemTimeMs() - t < 5) {}"
                               "Console.print (loaded.length);"), juce::String (c.printed)) << c.load;

        // Guards the test itself: if the load took no more than 120 ms, a limit of 60 ms would
        // prove little.
        EXPECT_GT ((int) script.engine.evaluate ("took"), 2 * limitMs) << c.load << ": the load must outlast the limit to show anything";
    }
}

// References a script builds itself: a file that is no audio, one that climbs out of the
// project folder, an empty one and one that is not a string all give the empty value.
TEST (EngineApi, ReferencesThatNameNoLoadableAudioFileGiveTheEmptyValue)
{
    const ScopedWavetableAppData appData;
    // The name ends in .wav, so it is the content that fails and not a filter on the extension.
    ScopedWavetableAppData::getAudioFolder().getChildFile ("notes.wav").replaceWithText ("not audio at all");
    // The file lies two levels above the audio folder and does exist, so its reference is not
    // refused merely because nothing is there.
    ScopedWavetableAppData::getAudioFolder().getParentDirectory().getParentDirectory().getChildFile ("outside.txt").replaceWithText ("x");

    testing::TestInstrumentProcessor instrument;
    CoreApiScript script (&instrument);

    // The last print shows that the pool leaves out the unreadable file instead of listing a
    // reference that cannot be loaded.
    EXPECT_EQ (script.run (R"(
        Console.print (typeof Engine.loadAudioFileIntoBufferArray ("{PROJECT_FOLDER}notes.wav"));
        Console.print (typeof Engine.loadAudioFileIntoBufferArray ("{PROJECT_FOLDER}../../outside.txt"));
        Console.print (typeof Engine.loadAudioFileIntoBufferArray (""));
        Console.print (typeof Engine.loadAudioFileIntoBufferArray ({ "a": 1 }));
        Console.print (Engine.loadAudioFilesIntoPool().length);
    )"), "void|void|void|void|0");
}

} // namespace orvo
