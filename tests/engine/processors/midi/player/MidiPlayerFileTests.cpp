/*
 * Tests the ways between the player and MIDI files: loading through the pool, going back to the
 * loaded file, keeping file references in the saved state, and writing a track into a new or an
 * existing file. Sequences and their file names are matched by index, so several tests mix
 * sequences that have a file with ones that don't. Written files go into a temporary folder of the
 * test's own and are read back with JUCE and, where it is installed, with midicsv.
 */
#include "tests/engine/processors/support/MidiplayerTestFixture.h"
#include "tests/support/MissingTool.h"
#include "tests/support/FullDisk.h"

namespace orvo
{
namespace
{

using testing::midiplayer::PlayerTest;
using testing::midiplayer::runTool;

// Shared by the tests and only read: a test that overwrites a file works on a copy in its own
// folder.
const juce::File fixture = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("midi/notes480.mid");

class MidiPlayerFileTest  : public PlayerTest
{
protected:
    ~MidiPlayerFileTest() override
    {
        folder.deleteRecursively();
    }

    PooledFileReference referenceTo (const juce::File& f)
    {
        return PooledFileReference (&mc, f.getFullPathName(), FileHandlerBase::MidiFiles);
    }

    /** The lines of midicsv's reading of the file, or none when the tool is missing. */
    static juce::StringArray readWithMidicsv (const juce::File& f)
    {
        // Trimming lets the tests compare whole lines whatever the line endings. With blank lines
        // removed, a tool that gave no output yields an empty array, which callers check before
        // they look for lines.
        auto lines = juce::StringArray::fromLines (runTool ("midicsv", f));
        lines.trim();
        lines.removeEmptyStrings();
        return lines;
    }

    // createTempFile() only picks an unused name and creates nothing on disk, so a test that
    // copies a file in here creates the folder first.
    const juce::File folder = juce::File::createTempFile ("midiplayer-files");
};

} // namespace

//==============================================================================
TEST_F (MidiPlayerFileTest, AFileFromThePoolBecomesTheCurrentSequenceAndIsSavedByReference)
{
    player->loadMidiFile (referenceTo (fixture));
    ASSERT_EQ (player->getNumSequences(), 1);
    EXPECT_EQ (noteNumbersOf (*player->getCurrentSequence()), (std::vector<int> { 60, 64, 67 }));

    player->loadMidiFile (referenceTo (folder.getChildFile ("missing.mid")));
    // A file that is missing adds no sequence, so the count stays at 1.
    EXPECT_EQ (player->getNumSequences(), 1);

    const auto state = player->exportState();
    const auto fileName = state.getChildWithName ("MidiFiles").getChild (0).getProperty ("FileName").toString();
    // The saved name is a reference string, so it is resolved to a file before the comparison and
    // not compared as text.
    EXPECT_EQ (PooledFileReference (&mc, fileName, FileHandlerBase::MidiFiles).getFile(), fixture);
}

TEST_F (MidiPlayerFileTest, ResettingASequenceBringsBackItsFileAsAnEdit)
{
    player->loadMidiFile (referenceTo (fixture));
    auto s = player->getCurrentSequence();

    player->flushEdit ({}, OrvoMidiSequence::Ticks);
    ASSERT_EQ (s->getNumEvents(), 0);

    player->resetCurrentSequence();
    EXPECT_EQ (noteNumbersOf (*s), (std::vector<int> { 60, 64, 67 }));

    // Takes back only the reset, so the sequence returns to its emptied state and not to the notes
    // of the file.
    ASSERT_TRUE (player->getUndoManager()->undo());
    EXPECT_EQ (s->getNumEvents(), 0);

    // A sequence that didn't come from a file has nothing to go back to.
    auto other = addNotes ({ { 50, 0.0, 100.0 } });
    player->resetCurrentSequence();
    EXPECT_EQ (noteNumbersOf (*other), std::vector<int> { 50 });
}

TEST_F (MidiPlayerFileTest, ASequenceMadeWithoutAFileLeavesTheFilesPairedWithTheirSequences)
{
    addNotes ({ { 50, 0.0, 100.0 } });
    player->loadMidiFile (referenceTo (fixture));
    ASSERT_EQ (player->getNumSequences(), 2);

    const auto files = player->exportState().getChildWithName ("MidiFiles");
    ASSERT_EQ (files.getNumChildren(), 2);
    // A sequence without a file still gets an entry, with an empty name. Without it the fixture's
    // name would move to index 0 and be paired with the wrong sequence.
    EXPECT_EQ (files.getChild (0).getProperty ("FileName").toString(), "");
    EXPECT_EQ (PooledFileReference (&mc, files.getChild (1).getProperty ("FileName").toString(),
                                    FileHandlerBase::MidiFiles).getFile(), fixture);

    // Resetting the loaded sequence reloads its own file, not another's.
    player->flushEdit ({}, OrvoMidiSequence::Ticks);
    player->resetCurrentSequence();
    // The loaded sequence at index 1 is the current one, so it is the one emptied and reset; the
    // sequence at index 0 keeps its note 50.
    EXPECT_EQ (noteNumbersOf (*player->getSequenceWithIndex (1)), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (noteNumbersOf (*player->getSequenceWithIndex (0)), std::vector<int> { 50 });
}

TEST_F (MidiPlayerFileTest, ASavedStateRestoresAndSavesAgainAsItWasWithItsFilesPaired)
{
    player->loadMidiFile (referenceTo (fixture));
    addNotes ({ { 50, 0.0, 100.0 } });
    player->loadMidiFile (referenceTo (fixture));
    const auto state = player->exportState();

    // A state written before sequences without a file had a reference of their own: its
    // sequences carry no file name at all.
    auto older = state.createCopy();

    // Each child is a handle on the data inside older, so removing the property changes that tree.
    // state stays as it was because createCopy() made a deep copy.
    for (auto child : older.getChildWithName ("MidiFiles"))
        child.removeProperty ("FileName", nullptr);

    // namesAfter has one entry more than the three saved sequences, for the file loaded after the
    // restore. "file" stands for the fixture and "" for a sequence without a file.
    const struct { const char* name; juce::ValueTree saved; std::vector<juce::String> namesAfter; } cases[] = {
        { "current", state,  { "file", "", "file", "file" } },
        { "older",   older,  { "", "", "", "file" } },
    };

    for (const auto& c : cases)
    {
        auto other = std::make_unique<MidiPlayer> (&mc, "Other");
        // This player is not in the fixture's chain, so the test prepares it itself.
        other->prepareToPlay (sampleRate, blockSize);
        other->restoreState (c.saved);
        ASSERT_EQ (other->getNumSequences(), 3) << c.name;

        auto resaved = other->exportState();
        auto expected = c.saved.createCopy();

        // An older state is not saved again word for word: its entries gain an empty file name.
        // The expected tree gets the same names, so the comparison below serves both cases.
        if (! c.saved.getChildWithName ("MidiFiles").getChild (0).hasProperty ("FileName"))
            for (auto child : expected.getChildWithName ("MidiFiles"))
                child.setProperty ("FileName", "", nullptr);

        // Compares the file entries, and below it four properties, not the whole state, as the two
        // players need not agree in the rest.
        EXPECT_TRUE (resaved.getChildWithName ("MidiFiles").isEquivalentTo (expected.getChildWithName ("MidiFiles"))) << c.name;

        for (const auto* property : { "CurrentSequence", "CurrentTrack", "LoopEnabled", "PlaybackSpeed" })
            EXPECT_EQ (resaved.getProperty (property), expected.getProperty (property)) << c.name << " " << property;

        // A file loaded after the restore gets the reference at its own index.
        other->loadMidiFile (referenceTo (fixture));
        const auto files = other->exportState().getChildWithName ("MidiFiles");
        ASSERT_EQ (files.getNumChildren(), (int) c.namesAfter.size()) << c.name;

        for (int i = 0; i < files.getNumChildren(); ++i)
        {
            const auto fileName = files.getChild (i).getProperty ("FileName").toString();
            // A name that leads to some other file is kept as it is, so a failure shows which one
            // turned up.
            const auto names = fileName.isEmpty() ? juce::String()
                                                  : (PooledFileReference (&mc, fileName, FileHandlerBase::MidiFiles).getFile() == fixture ? "file" : fileName);
            EXPECT_EQ (names, c.namesAfter[(size_t) i]) << c.name << " " << i;
        }
    }
}

TEST_F (MidiPlayerFileTest, ANewFileHoldsTheTrackAtItsIndexAt960Ticks)
{
    addNotes ({ { 60, 0.0, 480.0 }, { 67, 960.0, 1920.0 } });
    const auto target = folder.getChildFile ("new.mid");

    // The folder does not exist yet, so saving has to create it too. Index 1 in a new file leaves
    // index 0 to be filled, which gives the two tracks expected below.
    ASSERT_TRUE (player->saveAsMidiFile (target.getFullPathName(), 1));
    ASSERT_TRUE (target.existsAsFile());

    juce::FileInputStream in (target);
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (in, true));
    EXPECT_EQ (written.getTimeFormat(), 960);
    ASSERT_EQ (written.getNumTracks(), 2);

    // The filler track carries the sequence's tempo (120 bpm), nothing else.
    juce::MidiMessageSequence tempos;
    written.findAllTempoEvents (tempos);
    ASSERT_EQ (tempos.getNumEvents(), 1);
    // 60 s / 120 bpm = 0.5 s per quarter.
    EXPECT_DOUBLE_EQ (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);

    const auto lines = readWithMidicsv (target);

    // Ends the test here without the tool; the checks made through JUCE have run by then.
    if (lines.isEmpty())
        ORVO_END_TEST_WITHOUT_TOOL ("midicsv is not installed (Debian package midicsv)");

    // midicsv counts tracks from 1 and channels from 0, so the track at index 1 is "2" and channel
    // 1 is "0". The header reads as format 1 with two tracks at 960 ticks per quarter.
    EXPECT_TRUE (lines.contains ("0, 0, Header, 1, 2, 960"));
    EXPECT_TRUE (lines.contains ("2, 960, Note_on_c, 0, 67, 100"));
    EXPECT_TRUE (lines.contains ("2, 1920, Note_off_c, 0, 67, 0"));
    // The denominator is given as a power of two, so "4, 2" means 4/4.
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("2, 0, Time_signature, 4, 2,"));
    EXPECT_TRUE (lines.contains ("2, 3840, End_track"));
}

TEST_F (MidiPlayerFileTest, RewritingAFileOfAnotherResolutionKeepsItsOtherTracksInTime)
{
    const auto target = folder.getChildFile ("existing.mid");
    folder.createDirectory();
    ASSERT_TRUE (fixture.copyFileTo (target));

    addNotes ({ { 72, 0.0, 960.0 } });
    ASSERT_TRUE (player->saveAsMidiFile (target.getFullPathName(), 0));

    // No temporary file is left next to it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    juce::FileInputStream in (target);
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (in, true));
    EXPECT_EQ (written.getTimeFormat(), 960);
    // Index 0 already existed, so its track is replaced and the file keeps its two tracks.
    ASSERT_EQ (written.getNumTracks(), 2);

    OrvoMidiSequence s;
    s.loadFrom (written);
    ASSERT_EQ (s.getNumTracks(), 2);

    // The old second track was at 480 ticks per quarter: its notes stay where they were.
    s.setCurrentTrackIndex (1);
    // This note was at tick 480 of the old file, one quarter in. At 960 ticks per quarter that is
    // 480 * 960 / 480 = 960; left at 480 it would sound half a quarter too early.
    EXPECT_EQ (s.getReadPointer()->getEventTime (3), 960.0);
    EXPECT_EQ (s.getReadPointer()->getEventPointer (3)->message.getNoteNumber(), 64);
    s.setCurrentTrackIndex (0);
    EXPECT_EQ (noteNumbersOf (s), std::vector<int> { 72 });

    // Appending past the end adds filler tracks.
    ASSERT_TRUE (player->saveAsMidiFile (target.getFullPathName(), 4));
    juce::FileInputStream in2 (target);
    juce::MidiFile appended;
    ASSERT_TRUE (appended.readFrom (in2, true));
    // The file had two tracks, so indices 2 and 3 become filler and the new track goes to index 4,
    // five in all.
    EXPECT_EQ (appended.getNumTracks(), 5);

    const auto lines = readWithMidicsv (target);

    if (lines.isEmpty())
        ORVO_END_TEST_WITHOUT_TOOL ("midicsv is not installed (Debian package midicsv)");

    EXPECT_TRUE (lines.contains ("0, 0, Header, 1, 5, 960"));
    // Velocity 90 comes from the fixture, while the notes added by the test have 100, so this line
    // shows that the old track is still there after two saves.
    EXPECT_TRUE (lines.contains ("2, 960, Note_on_c, 0, 64, 90"));
    EXPECT_TRUE (lines.contains ("5, 0, Note_on_c, 0, 72, 100"));
}

TEST_F (MidiPlayerFileTest, NothingIsWrittenWithoutASequence)
{
    // No sequence was added, so the save has to report failure and leave no file behind.
    EXPECT_FALSE (player->saveAsMidiFile (folder.getChildFile ("none.mid").getFullPathName(), 0));
    EXPECT_FALSE (folder.getChildFile ("none.mid").exists());
}

TEST_F (MidiPlayerFileTest, AMidiFileThatDoesNotFitOnTheDiskKeepsTheOldFile)
{
    folder.createDirectory();
    const auto target = folder.getChildFile ("song.mid");
    ASSERT_TRUE (fixture.copyFileTo (target));

    addNotes ({ { 72, 0.0, 960.0 }, { 74, 960.0, 1920.0 } });
    // Starts as true, so the false expected below can only come from the save.
    bool written = true;

    {
        // Limited to this block, so the disk is back to normal for the checks that follow.
        const testing::ScopedFullDisk fullDisk (16);
        written = player->saveAsMidiFile (target.getFullPathName(), 0);
    }

    EXPECT_FALSE (written);
    // The old content can only survive a failed save if the new bytes are written elsewhere and
    // replace the target once they are complete.
    EXPECT_TRUE (target.hasIdenticalContentTo (fixture));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

} // namespace orvo
