/*
 * Checks how a sequence imports MIDI files, hands out events for playback, lists them as ticks,
 * samples or rectangles, and saves itself as state or as a temp file. Imported quarter-note timing
 * is scaled to 960 ticks. Playback depends on a cursor that each call for the next event moves on,
 * that wraps at the loop end and that keeps its time when the track changes. Restore and file
 * tests also feed in damaged data, awkward names and a full disk. The last test swaps tracks on
 * one thread while another reads under the sequence's lock.
 */
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "tests/engine/processors/support/MidiplayerTestFiles.h"
#include "tests/support/FullDisk.h"

#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{

using testing::midiplayer::Note;
using testing::midiplayer::makeFile;
using testing::midiplayer::runTool;
using testing::midiplayer::sequenceFrom;

// Ticks per quarter note once imported; a 4/4 bar is therefore 3840.
constexpr double quarter = 960.0;

std::vector<double> timestampsOf (const juce::MidiMessageSequence& track)
{
    std::vector<double> times;

    for (auto* e : track)
        times.push_back (e->message.getTimeStamp());

    return times;
}

/** Drains the sequence for one range, as the player does per block. */
std::vector<double> drain (OrvoMidiSequence& s, juce::Range<double> range)
{
    std::vector<double> times;

    // Events are recognised by address, because two different events may share a timestamp.
    std::vector<const void*> seen;

    // Like the player, stop when an event comes again (the wrap repeats the loop's events).
    while (auto* e = s.getNextEvent (range))
    {
        if (std::find (seen.begin(), seen.end(), e) != seen.end())
            break;

        seen.push_back (e);
        times.push_back (e->message.getTimeStamp());
    }

    return times;
}

} // namespace

//==============================================================================
TEST (MidiSequence, ANewSequenceIsEmpty)
{
    OrvoMidiSequence s;

    EXPECT_EQ (s.getLength(), 0.0);
    EXPECT_EQ (s.getNextEvent ({ 0.0, 1000.0 }), nullptr);
    EXPECT_TRUE (s.getEventList (44100.0, 120.0, OrvoMidiSequence::Ticks).isEmpty());
    EXPECT_TRUE (s.getRectangleList ({ 0.0f, 0.0f, 100.0f, 100.0f }).isEmpty());
    // No bars are set until something is loaded, while the metre already has a usable default.
    EXPECT_EQ (s.getTimeSignature().toString(), "0 of 4/4");
}

TEST (MidiSequence, AFileMadeByAnotherProgramIsReadAt960TicksWithItsTempoAndMetre)
{
    juce::FileInputStream in (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("midi/notes480.mid"));
    juce::MidiFile file;
    // The second argument makes JUCE link each note-on to its note-off while reading.
    ASSERT_TRUE (file.readFrom (in, true));

    OrvoMidiSequence s;
    s.loadFrom (file);

    const auto sig = s.getTimeSignature();
    EXPECT_DOUBLE_EQ (sig.bpm, 150.0);     // 400000 microseconds per quarter
    EXPECT_EQ (sig.nominator, 3.0);
    EXPECT_EQ (sig.denominator, 4.0);
    // The bars come from the end of track, not from the last event: 6 quarters / 3 per bar = 2.
    EXPECT_DOUBLE_EQ (sig.numBars, 2.0);   // end of track at 6 quarters in 3/4

    // The conductor track holds only meta events, so it is dropped.
    ASSERT_EQ (s.getNumTracks(), 1);
    const auto* track = s.getReadPointer();
    // Each time is twice the tick in the file, as 480 per quarter becomes 960.
    EXPECT_EQ (timestampsOf (*track), (std::vector<double> { 0, 480, 960, 960, 1920, 2400, 2880, 4800 }));

    for (auto* e : *track)
        EXPECT_FALSE (e->message.isMetaEvent());

    // 5760 ticks, later than the last event at 4800, so the silence up to the end of track belongs
    // to the length.
    EXPECT_DOUBLE_EQ (s.getLength(), 6 * quarter);
}

TEST (MidiSequence, ImportScalesByTheFilesResolutionButNotSmpteTiming)
{
    struct Case { const char* name; bool smpte; int resolution; double expectedOnsetOfSecondNote; };

    // The ticks in the file stay the same and only its header changes. The second note at 480
    // becomes 480 * 960 / 96 = 4800 with 96 per quarter. SMPTE ticks count time and not quarters,
    // so they stay at 480.
    const Case cases[] = {
        { "480 per quarter", false, 480, 960.0 },
        { "960 per quarter", false, 960, 480.0 },
        { "96 per quarter", false, 96, 4800.0 },
        { "SMPTE", true, 0, 480.0 },
    };

    for (const auto& c : cases)
    {
        auto file = makeFile ({ { 60, 0.0, 100.0 }, { 62, 480.0, 600.0 } }, 960);

        if (c.smpte)
            file.setSmpteTimeFormat (25, 40);
        else
            file.setTicksPerQuarterNote (c.resolution);

        OrvoMidiSequence s;
        s.loadFrom (file);

        ASSERT_EQ (s.getNumTracks(), 1) << c.name;
        // Index 2 is the second note-on, after the on and off of the first note.
        EXPECT_DOUBLE_EQ (s.getReadPointer()->getEventTime (2), c.expectedOnsetOfSecondNote) << c.name;
    }
}

TEST (MidiSequence, ATimeSignatureNoScoreCanHoldIsSkipped)
{
    struct Case { const char* name; std::vector<juce::uint8> data; const char* expected; };

    // The second byte is an exponent of two, as the MIDI file format defines it: 3 means 2^3 = 8.
    // An exponent of 40 does not fit an int, and a numerator of 0 would give bars of no length.
    // These and the cut-off event leave the default 4/4.
    const Case cases[] = {
        { "3/8 read", { 3, 3, 24, 8 }, "3/8" },
        { "denominator 2^40", { 3, 40, 24, 8 }, "4/4" },
        { "numerator 0", { 0, 2, 24, 8 }, "4/4" },
        { "one byte only", { 5 }, "4/4" },
    };

    for (const auto& c : cases)
    {
        auto file = makeFile ({ { 60, 0.0, 100.0 } }, 960);
        juce::MidiMessageSequence meta;
        // The length byte follows the data given, so the one byte case is a well-formed meta event
        // that just holds too little.
        std::vector<juce::uint8> raw { 0xff, 0x58, (juce::uint8) c.data.size() };
        raw.insert (raw.end(), c.data.begin(), c.data.end());
        meta.addEvent (juce::MidiMessage (raw.data(), (int) raw.size()), 0.0);
        file.addTrack (meta);

        OrvoMidiSequence s;
        s.loadFrom (file);

        const auto sig = s.getTimeSignature();
        EXPECT_EQ (juce::String ((int) sig.nominator) + "/" + juce::String ((int) sig.denominator), c.expected) << c.name;
    }
}

TEST (MidiSequence, FileTempoIsClampedAndTheEndOfTrackSetsTheBars)
{
    struct Case { double secondsPerQuarter; double endTick; double bpm; double bars; };

    // 0.00005 s per quarter would be 1200000 bpm and is limited to 1000, while 60 / 0.75 = 80
    // passes unchanged. In the last row the end is one tick past the bar, so 3841 / 960 is rounded
    // up to 5 quarters, or 5 / 4 = 1.25 bars.
    const Case cases[] = {
        { 0.00005, 3840.0, 1000.0, 1.0 },
        { 0.75, 3840.0, 80.0, 1.0 },
        { 0.5, 3841.0, 120.0, 1.25 },    // rounded up to 5 quarters
    };

    for (const auto& c : cases)
    {
        juce::MidiMessageSequence track;
        // The tempo event takes microseconds, so 0.75 s becomes 750000.
        auto tempo = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (c.secondsPerQuarter * 1.0e6));
        track.addEvent (tempo);
        track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 100.0);
        auto end = juce::MidiMessage::endOfTrack();
        // The end of track lies far behind the last note, so the bar count can only come from it.
        end.setTimeStamp (c.endTick);
        track.addEvent (end);

        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);

        OrvoMidiSequence s;
        s.loadFrom (file);

        EXPECT_NEAR (s.getTimeSignature().bpm, c.bpm, 1.0e-9) << c.secondsPerQuarter;
        EXPECT_DOUBLE_EQ (s.getTimeSignature().numBars, c.bars) << c.endTick;
    }
}

//==============================================================================
TEST (MidiSequence, TheCursorWaitsForEventsThatAreNotDue)
{
    auto s = sequenceFrom ({ { 60, 300.0, 400.0 } });

    EXPECT_EQ (s->getNextEvent ({ 100.0, 200.0 }), nullptr);
    // The cursor must not move past an event that is still to come, or the next block would miss
    // it.
    EXPECT_EQ (s->getLastPlayedIndex(), -1);

    auto* e = s->getNextEvent ({ 200.0, 310.0 });
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->message.getTimeStamp(), 300.0);
    // The release is found through the event just handed out, so this has to follow a successful
    // getNextEvent.
    EXPECT_EQ (s->getMatchingNoteOffForCurrentEvent()->message.getTimeStamp(), 400.0);
}

TEST (MidiSequence, ABlockAcrossTheLoopEndPlaysTheRestThenWrapsToTheLoopStart)
{
    // One 4/4 bar looped over its first half: loop end at 1920.
    auto s = sequenceFrom ({ { 60, 10.0, 15.0 }, { 62, 1910.0, 1915.0 }, { 64, 3000.0, 3100.0 } });
    // One bar is 3840 ticks, and the loop end is a fraction of that length.
    s->getTimeSignaturePtr()->numBars = 1.0;
    s->getTimeSignaturePtr()->normalisedLoopEnd = 0.5;

    // Positions are fractions of the whole sequence, not of the loop, hence the division by 3840.
    s->setPlaybackPosition (1900.0 / 3840.0);
    // The range passes the loop end at 1920 by 20 ticks, so 0 to 20 is played as well. That adds
    // the events at 10 and 15 after those at 1910 and 1915.
    EXPECT_EQ (drain (*s, { 1900.0, 1940.0 }), (std::vector<double> { 1910.0, 1915.0, 10.0, 15.0 }));

    // Note-offs at the loop start are skipped, and nothing outside the wrapped end plays.
    s->setPlaybackPosition (1916.0 / 3840.0);
    // Here only 5 ticks lie past the loop end, so the wrapped part is 0 to 5 and the event at 10
    // is not reached.
    EXPECT_EQ (drain (*s, { 1916.0, 1925.0 }), std::vector<double>());
}

TEST (MidiSequence, SwitchingTracksKeepsTheCursorTime)
{
    auto s = sequenceFrom ({ { 60, 0.0, 100.0 }, { 62, 500.0, 600.0 } });

    auto second = std::make_unique<juce::MidiMessageSequence>();
    for (double t : { 200.0, 500.0, 700.0 })
        second->addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), t);

    // The new track becomes the current one, so the swap fills it and leaves the first track
    // untouched.
    s->createEmptyTrack();
    s->swapCurrentSequence (second.release());
    s->setCurrentTrackIndex (0);

    ASSERT_NE (s->getNextEvent ({ 0.0, 501.0 }), nullptr);   // 0
    ASSERT_NE (s->getNextEvent ({ 0.0, 501.0 }), nullptr);   // 100
    ASSERT_NE (s->getNextEvent ({ 0.0, 501.0 }), nullptr);   // 500

    // The place is carried over as a time, not as an index. Three events were played, and the
    // second track has only three, so the old index would leave none to play.
    s->setCurrentTrackIndex (1);
    auto* e = s->getNextEvent ({ 501.0, 1000.0 });
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->message.getTimeStamp(), 700.0);            // 500 counts as played

    s->setCurrentTrackIndex (-1);                             // ignored
    EXPECT_EQ (s->getCurrentTrackIndex(), 1);
}

//==============================================================================
TEST (MidiSequence, EventListPairsNotesWithOneIdAndDropsPairsOfNoLength)
{
    // The second note has no length; the last one starts at the end of the sequence, so
    // both its ends clamp to 3839.
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 }, { 62, 500.0, 500.0 }, { 64, 960.0, 1920.0 }, { 65, 3840.0, 3900.0 } });
    // Four quarters are 3840 ticks, which makes 3839 the last tick an event can have.
    s->setLengthInQuarters (4.0);

    const auto ticks = s->getEventList (48000.0, 120.0, OrvoMidiSequence::Ticks);
    ASSERT_EQ (ticks.size(), 4);
    EXPECT_TRUE (ticks[0].isNoteOn());
    EXPECT_EQ (ticks[0].getEventId(), ticks[1].getEventId());
    EXPECT_EQ (ticks[2].getNoteNumber(), 64);
    // The difference of two shows that the dropped note 62 still used up an id.
    EXPECT_EQ (ticks[2].getEventId(), ticks[0].getEventId() + 2);
    EXPECT_EQ (ticks[3].getTimeStamp(), 1920);

    // At 120 bpm and 48000 Hz a quarter lasts 24000 samples.
    const auto samples = s->getEventList (48000.0, 120.0, OrvoMidiSequence::Samples);
    ASSERT_EQ (samples.size(), 4);
    // 480 ticks are half a quarter, or 12000 samples; the last release at 1920 ticks gives 48000.
    EXPECT_EQ (samples[1].getTimeStamp(), 12000);
    EXPECT_EQ (samples[3].getTimeStamp(), 48000);
}

TEST (MidiSequence, SampleTimesBeyondTheTimestampRangeStayAtItsEnd)
{
    // A note a hundred million ticks in lies 2.3e9 samples in at 44.1 kHz and 120 bpm, more
    // than an int holds; it must not come back as an early event.
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 }, { 62, 1.0e8, 1.0e8 + 480.0 } });
    // 200000 quarters are 1.92e8 ticks, long enough that the late note is not cut to the end of
    // the sequence first.
    s->setLengthInQuarters (2.0e5);

    const auto samples = s->getEventList (44100.0, 120.0, OrvoMidiSequence::Samples);
    // Both ends of the late note share one sample time, yet the pair is kept: notes of no length
    // are judged by their ticks, before the conversion limits them.
    ASSERT_EQ (samples.size(), 4);
    EXPECT_EQ (samples[0].getTimeStamp(), 0);
    // A quarter lasts 22050 samples here, so 480 ticks give 11025.
    EXPECT_EQ (samples[1].getTimeStamp(), 11025);
    EXPECT_EQ (samples[2].getTimeStamp(), OrvoEvent::maxTimeStamp);
    EXPECT_EQ (samples[3].getTimeStamp(), OrvoEvent::maxTimeStamp);
}

TEST (MidiSequence, RectanglesShowNotesInTheUnitSquareScaledByTheBounds)
{
    auto s = sequenceFrom ({ { 127, 0.0, 960.0 }, { 0, 1920.0, 3840.0 } });
    s->setLengthInQuarters (4.0);

    const auto unit = s->getRectangleList ({});
    // Empty bounds give the unit square. Note 127 touches the top and 0 the bottom, and the second
    // note reaches the end of the sequence, so together they span all of it.
    EXPECT_EQ (unit.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));

    const auto scaled = s->getRectangleList ({ 50.0f, 50.0f, 400.0f, 128.0f });
    // Only the size of the bounds counts; their origin at 50, 50 is not added.
    EXPECT_EQ (scaled.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 128.0f));
    EXPECT_TRUE (scaled.containsPoint ({ 10.0f, 0.5f }));      // the high note, first quarter
    // The high note covers 960 of 3840 ticks, so it ends at x = 100 of 400.
    EXPECT_FALSE (scaled.containsPoint ({ 150.0f, 0.5f }));
}

//==============================================================================
TEST (MidiSequence, TheLoopKeepsItsMinimumLength)
{
    OrvoMidiSequence::TimeSignature sig;
    sig.numBars = 1.0;

    // The loop keeps at least one beat, here 1 / 4 of the single bar, so the start can go no
    // further than 1 - 0.25.
    sig.setLoopStart (0.9);
    EXPECT_DOUBLE_EQ (sig.normalisedLoopStart, 0.75);

    // The end is held one beat after the start set above: 0.75 + 0.25 = 1.
    sig.setLoopEnd (0.1);
    EXPECT_DOUBLE_EQ (sig.normalisedLoopEnd, 1.0);

    // Without a bar count there is no minimum, and no infinite value either.
    OrvoMidiSequence::TimeSignature unset;
    // With no bars, a beat as a fraction of the length would mean dividing by zero, so the value
    // is taken as it is.
    unset.setLoopStart (0.4);
    EXPECT_DOUBLE_EQ (unset.normalisedLoopStart, 0.4);
    unset.setLoopEnd (0.2);
    // The end still cannot go before the start, so 0.2 becomes 0.4 and the loop has no length.
    EXPECT_DOUBLE_EQ (unset.normalisedLoopEnd, 0.4);
}

TEST (MidiSequence, SavedStateRestoresTracksIdAndSignatureWithAFixedLength)
{
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 }, { 64, 960.0, 1440.0 } });
    s->setId ("Groove");
    s->getTimeSignaturePtr()->numBars = 2.0;
    s->getTimeSignaturePtr()->nominator = 3.0;
    s->getTimeSignaturePtr()->normalisedLoopStart = 0.25;

    const auto state = s->exportState();
    EXPECT_TRUE (state.getChildWithName ("TimeSignature").isValid());

    OrvoMidiSequence restored;
    restored.restoreState (state);

    EXPECT_EQ (restored.getId(), juce::Identifier ("Groove"));
    EXPECT_EQ (timestampsOf (*restored.getReadPointer()), timestampsOf (*s->getReadPointer()));
    EXPECT_EQ (restored.getTimeSignature().toString(), "2 of 3/4");
    EXPECT_DOUBLE_EQ (restored.getTimeSignature().normalisedLoopStart, 0.25);
    // Two bars of three quarters give 5760 ticks, although the last event is at 1440. The length
    // comes from the signature.
    EXPECT_DOUBLE_EQ (restored.getLength(), 6 * quarter);

    // The length stays fixed when the content changes.
    restored.swapCurrentSequence (new juce::MidiMessageSequence());
    EXPECT_DOUBLE_EQ (restored.getLength(), 6 * quarter);

    // Broken data leaves the content alone.
    auto broken = state.createCopy();
    broken.setProperty ("Data", "not base64", nullptr);
    restored.restoreState (broken);
    // The swap above emptied the track, so 0 shows that the broken restore added nothing; the
    // valid state would have brought back four events.
    EXPECT_EQ (restored.getNumEvents(), 0);
}

TEST (MidiSequence, StoredDataThatClaimsMoreBytesThanItHoldsIsIgnored)
{
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 } });
    const auto state = s->exportState();
    const auto data = state.getProperty ("Data").toString();
    // The text is a byte count, a dot, and then the encoded bytes.
    const auto encoded = data.fromFirstOccurrenceOf (".", false, false);

    // The count before the dot is the size to allocate: a negative one, one of gigabytes, and
    // one a few bytes above what the characters after it hold.
    const juce::String texts[] = {
        "-1.AAAA",
        "4000000000." + encoded,
        juce::String (encoded.length()) + "." + encoded,
    };

    // The third text claims as many bytes as there are characters. A character holds 6 bits, so
    // 100 of them carry only 75 bytes and the count is too high.
    for (const auto& text : texts)
    {
        auto crafted = state.createCopy();
        crafted.setProperty ("Data", text, nullptr);

        // A new sequence for each text, so an event in it could only come from the crafted data.
        OrvoMidiSequence restored;
        EXPECT_NO_THROW (restored.restoreState (crafted)) << text.substring (0, 20);
        EXPECT_EQ (restored.getNumEvents(), 0) << text.substring (0, 20);
    }

    // The form the sequence writes still restores.
    OrvoMidiSequence restored;
    // The counterpart to the loop: a check that turned down every text would fail here.
    restored.restoreState (state);
    EXPECT_EQ (restored.getNumEvents(), s->getNumEvents());
}

TEST (MidiSequence, TempFilesGetNumberedNames)
{
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 } });
    s->setId ("MidiplayerTempName");

    const auto first = s->writeToTempFile();
    // The number comes from the first file still being there. The test therefore needs a temp
    // folder without files of this name, and deletes its own at the end.
    const auto second = s->writeToTempFile();

    EXPECT_EQ (first.getFileName(), "MidiplayerTempName.mid");
    EXPECT_EQ (second.getFileName(), "MidiplayerTempName(2).mid");
    EXPECT_GT (second.getSize(), 0);

    first.deleteFile();
    second.deleteFile();
}

TEST (MidiSequence, ATempFileStaysInTheTempFolderWhateverTheSequenceIsCalled)
{
    // The id comes from stored state (a preset) and names the file of an outgoing drag.
    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 } });

    // Steps up one and several folders, an absolute path, a subfolder, and a bare parent
    // reference, which leaves no usable file name at all.
    for (const auto* id : { "../MidiplayerEscape", "../../../MidiplayerEscape", "/MidiplayerAbsolute", "sub/MidiplayerSub", ".." })
    {
        s->setId (juce::Identifier (id));
        const auto file = s->writeToTempFile();

        // An empty File is how writeToTempFile reports failure, and its parent would say nothing
        // about the folder.
        ASSERT_NE (file, juce::File()) << id;
        EXPECT_EQ (file.getParentDirectory(), tempFolder) << id << " -> " << file.getFullPathName();
        EXPECT_GT (file.getSize(), 0) << id;
        file.deleteFile();
    }
}

TEST (MidiSequence, ATempFileThatDoesNotFitOnTheDiskIsNoFile)
{
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 }, { 62, 480.0, 960.0 }, { 64, 960.0, 1440.0 } });
    s->setId ("MidiplayerFullDisk");

    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A lambda, so that the folder is searched again on each call: before the write to clean up,
    // and after it to look for remains.
    const auto leftOvers = [&] { return tempFolder.findChildFiles (juce::File::findFiles, false, "MidiplayerFullDisk*.mid"); };

    for (const auto& f : leftOvers())
        f.deleteFile();

    // Starts as a path that is not empty, so the empty File expected below can only have come from
    // the call.
    juce::File file ("/not/this");

    {
        // The limit ends with this block, so the checks after it run under normal conditions.
        const testing::ScopedFullDisk fullDisk (20);
        file = s->writeToTempFile();
    }

    EXPECT_EQ (file, juce::File());
    EXPECT_TRUE (leftOvers().isEmpty()) << "the cut-short file is left";
}

TEST (MidiSequence, TempFilesReadBackInAnotherMidiLibrary)
{
    auto s = sequenceFrom ({ { 60, 0.0, 480.0 }, { 67, 960.0, 4500.0 } });
    s->setId ("MidiplayerToolCheck");
    // One bar ends at 3840, but the last note is held until 4500. The written end of track has to
    // follow the note, not the bar count.
    s->getTimeSignaturePtr()->numBars = 1.0;   // shorter than the last note

    const auto file = s->writeToTempFile();
    const auto csv = runTool ("midicsv", file);
    file.deleteFile();

    // No output is taken to mean that the tool could not run, which ends the test here instead of
    // failing on every line.
    if (csv.isEmpty())
        ORVO_END_TEST_WITHOUT_TOOL ("midicsv is not installed (Debian package midicsv)");

    // Blank lines must go because the end of the track is looked up from the back: midicsv closes
    // with an End_of_file line, so End_track is the last but one.
    auto lines = juce::StringArray::fromLines (csv);
    lines.trim();
    lines.removeEmptyStrings();

    EXPECT_TRUE (lines.contains ("0, 0, Header, 1, 1, 960"));
    // midicsv counts channels from 0, so channel 1 appears as 0 here.
    EXPECT_TRUE (lines.contains ("1, 0, Note_on_c, 0, 60, 100"));
    EXPECT_TRUE (lines.contains ("1, 960, Note_on_c, 0, 67, 100"));
    EXPECT_TRUE (lines.contains ("1, 4500, Note_off_c, 0, 67, 0"));

    // The end of the track comes after its last note.
    EXPECT_EQ (lines[lines.size() - 2], "1, 4500, End_track");
}

//==============================================================================
TEST (MidiSequenceConcurrency, PlaybackReadsWhileTracksAreReplaced)
{
    auto s = sequenceFrom ({ { 60, 0.0, 100.0 } });
    // Two flags tie the threads together: the writer waits for the reader to start, and the reader
    // goes on until the writer has finished.
    std::atomic<bool> running { true }, readerStarted { false };

    std::thread writer ([&]
    {
        // The edits must overlap the reads, however the threads are scheduled.
        while (! readerStarted)
            std::this_thread::yield();

        for (int i = 0; i < 300; ++i)
        {
            auto track = std::make_unique<juce::MidiMessageSequence>();

            for (int n = 0; n < 8; ++n)
            {
                track->addEvent (juce::MidiMessage::noteOn (1, 60 + n, 0.5f), n * 100.0);
                track->addEvent (juce::MidiMessage::noteOff (1, 60 + n), n * 100.0 + 50.0);
            }

            // The links from note-on to note-off are made while only this thread knows the track;
            // after the swap the reader may already be using it.
            track->updateMatchedPairs();
            s->swapCurrentSequence (track.release());
        }

        running = false;
    });

    // Counting note-ons reads the message behind each pointer, so the events are really used while
    // the writer replaces tracks.
    int numHandedOut = 0;
    readerStarted = true;

    // The body runs at least once, even if the writer has finished all its swaps by the first
    // check.
    do
    {
        {
            // The player's way: the events are used while the read lock is held.
            SpinReadWriteLock::ScopedReadLock sl (s->getLock());
            // Puts the cursor back under the same lock as the reads. The loop below takes events
            // with the unlocked call because this thread already holds the lock.
            s->resetPlayback();

            // The range crosses the loop end, so the events come round again: one block
            // takes at most 32.
            for (int i = 0; i < 32; ++i)
                if (auto* e = s->getNextEventUnlocked ({ 0.0, 1000.0 }))
                    numHandedOut += e->message.isNoteOn() ? 1 : 0;
        }

        // The time between two audio blocks.
        std::this_thread::sleep_for (std::chrono::microseconds (20));
    }
    while (running);

    writer.join();
    // Guards against a run that passes without the reader having received a single note.
    EXPECT_GT (numHandedOut, 0);
}

} // namespace orvo
