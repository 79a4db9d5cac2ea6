/*
 * Checks an SFZ importer by writing small instrument files to a temporary folder, importing them
 * and comparing the resulting value tree with one built by hand. The fixture's helpers form one
 * path: the text goes to disk, an importer reads it, and its tree is held against the expected
 * one; failing imports are turned into an error value with a message and a line. The importer
 * outlives the call, so a test can then ask it for its sections, refused samples and unsupported
 * opcodes. The last tests skip files altogether and build the section objects directly, to check
 * lookup, ownership and the text dump.
 */
#include "engine/modules/sampler/SfzImporter.h"
#include "engine/modules/sampler/SfzPreprocessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using Property = std::pair<const char*, juce::var>;

/** An instrument folder of SFZ files written by the test, removed afterwards. */
class SfzImporterFixture  : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so the folder already has its path here and
    // just needs to be made on disk.
    SfzImporterFixture()            { folder.createDirectory(); }
    // By default deleteRecursively removes a symbolic link without following it, so the targets of
    // links that a test placed in the folder stay untouched.
    ~SfzImporterFixture() override  { folder.deleteRecursively(); }

    // Missing parent folders are created, so a name may hold a subfolder, as "common/more.sfz"
    // does. The null line ending keeps the text's own line breaks: the CRLF test needs them
    // written as given.
    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    // Each call builds a new importer over the freshly written file, so what a test asks the
    // importer afterwards belongs to the latest import. Parse errors pass through to the caller; a
    // test that expects one goes through importError() instead.
    juce::ValueTree import (const juce::String& text, const juce::String& name = "instrument.sfz")
    {
        importer = std::make_unique<SfzImporter> (write (name, text), nullptr);
        return importer->importSfz();
    }

    /** The failure of importing the text; an empty message when it imports. */
    SfzImporter::SfzParsingError importError (const juce::String& text)
    {
        // The tree is dropped because the error alone matters here. An exception of another type
        // is not caught, so it fails the test instead of passing for a parse error.
        try
        {
            import (text);
        }
        catch (const SfzImporter::SfzParsingError& e)
        {
            return e;
        }

        // The default error stands for success. Case tables can therefore list "" as the message
        // of a text that must import, as the link test does for "alias.sfz".
        return {};
    }

    // Imported "FileName" values are absolute, while the temporary folder has a different name
    // from run to run, so expectations have to be made from a relative path here.
    juce::String path (const juce::String& relativePath) const
    {
        return folder.getChildFile (relativePath).getFullPathName();
    }

    /** A "sample" tree with the defaults every imported sample has and the properties. */
    static juce::ValueTree sample (int id, std::initializer_list<Property> properties)
    {
        // The defaults go in first and the listed properties after them, so an entry replaces its
        // default: { "LoKey", 60 } turns the 0 into 60. A test lists just what differs from a
        // plain sample, plus "FileName" and "RRGroup", which have no default.
        juce::ValueTree s ("sample");
        s.setProperty ("ID", id, nullptr);
        s.setProperty ("LoVel", 0, nullptr);
        s.setProperty ("HiVel", 127, nullptr);
        s.setProperty ("LoKey", 0, nullptr);
        s.setProperty ("HiKey", 127, nullptr);
        s.setProperty ("Root", 60, nullptr);

        for (const auto& p : properties)
            s.setProperty (p.first, p.second, nullptr);

        return s;
    }

    // Builds the whole expected tree, with the samples in import order. A ValueTree is a handle to
    // shared data and a node has one parent, so pass samples made for this call and don't reuse
    // one that already sits in another map.
    juce::ValueTree map (int roundRobinAmount, std::initializer_list<juce::ValueTree> samples,
                         const juce::String& name = "instrument.sfz") const
    {
        juce::ValueTree m ("samplemap");
        m.setProperty ("RelativePath", 0, nullptr);
        m.setProperty ("FileName", path (name), nullptr);
        m.setProperty ("SaveMode", 1, nullptr);

        for (const auto& s : samples)
            m.appendChild (s, nullptr);

        // A ValueTree holds its properties apart from its children, so setting this one after the
        // samples makes no difference to the comparison.
        m.setProperty ("RRGroupAmount", roundRobinAmount, nullptr);
        return m;
    }

    // isEquivalentTo() compares type, properties and children by content and goes down the tree;
    // operator== would ask whether both handles refer to the same node. A failure prints both
    // trees as XML, because a bare "false" would not show which property differs.
    static ::testing::AssertionResult equivalent (const juce::ValueTree& actual, const juce::ValueTree& expected)
    {
        if (actual.isEquivalentTo (expected))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "imported:\n" << actual.toXmlString() << "\nexpected:\n" << expected.toXmlString();
    }

    // createTempFile() picks an unused name in the temporary folder but creates nothing; the
    // constructor turns that name into a directory.
    juce::File folder { juce::File::createTempFile ("sfz_import") };
    // Kept after the import because the root, the sections and the lists of refused and
    // unsupported items are read from it.
    std::unique_ptr<SfzImporter> importer;
};

} // namespace

//==============================================================================
TEST_F (SfzImporterFixture, ALoneRegionGetsAGroupOfItsOwnAndTheDefaultRanges)
{
    // Gives the two limits in both forms, a note name and a number: c4 and 60 are the same key, so
    // LoKey and HiKey agree. The sample file does not exist on disk; the import has to work from
    // its path alone.
    const auto tree = import ("<region> sample=piano.wav lokey=c4 hikey=60");
    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("piano.wav") }, { "LoKey", 60 },
                                                          { "HiKey", 60 }, { "RRGroup", 1 } }) })));

    // getObjectPointer() returns null for an index out of range and dynamic_cast returns null for
    // another type, so the assertion below covers a missing group as well as a wrong one.
    auto* group = dynamic_cast<SfzImporter::Group*> (importer->getRoot()->getChildren().getObjectPointer (0));
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->name, "Group 1");
}

TEST_F (SfzImporterFixture, EverySupportedOpcodeWritesItsProperty)
{
    // Values that don't come out as written: the backslash becomes a folder separator, the space
    // stays part of the file name, b4 is 71 and c#4 is 61. The end of the loop is stored one
    // higher, 3000 as 3001, and the volumes of group and region add up, -3 + -6 = -9.
    const auto tree = import ("<group> group_label=Pads group_volume=-3\n"
                              "<region> sample=sub\\pad one.wav lokey=48 hikey=b4 lovel=10 hivel=100 offset=12 end=4000"
                              " loop_mode=loop_continuous loop_start=100 loop_end=3000 tune=-25 pitch_keycenter=c#4"
                              " volume=-6 pan=30\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("sub/pad one.wav") }, { "LoKey", 48 },
                                                          { "HiKey", 71 }, { "LoVel", 10 }, { "HiVel", 100 },
                                                          { "SampleStart", 12 }, { "SampleEnd", 4000 },
                                                          { "LoopEnabled", true }, { "LoopStart", 100 },
                                                          { "LoopEnd", 3001 }, { "Pitch", -25 }, { "Root", 61 },
                                                          { "Volume", -9 }, { "Pan", 30 }, { "RRGroup", 1 } }) })));

    EXPECT_EQ (dynamic_cast<SfzImporter::Group*> (importer->getRoot()->getChildren().getObjectPointer (0))->name, "Pads");
    // An opcode counts as supported even when it leads to no property of its own, as group_label
    // does by naming the group.
    EXPECT_TRUE (importer->getUnsupportedOpcodes().isEmpty());
}

TEST_F (SfzImporterFixture, ValuesAreReadAsTheirOpcodeWants)
{
    // Note names count from c4 = 60 in steps of 12 per octave, with # and b moving one key: a#0 is
    // 60 - 48 + 10 = 22 and cb5 is 72 - 1 = 71. Names that land outside 0 to 127 give -1, as b9
    // (131) does. Numbers are read up to the first character that doesn't fit, so "12abc" is 12
    // and "abc" is 0. Pan stops at 100 while tune keeps its huge value, and a loop end at the
    // largest int stays there instead of overflowing by the added one.
    const struct { const char* opcodes; const char* property; juce::var value; } cases[] =
    {
        { "lokey=c4",               "LoKey",        60 },
        { "lokey=C#4",              "LoKey",        61 },
        { "lokey=c-1",              "LoKey",        0 },
        { "lokey=c-2",              "LoKey",        -1 },
        { "lokey=g9",               "LoKey",        127 },
        { "lokey=a#0",              "LoKey",        22 },
        { "lokey=b9",               "LoKey",        -1 },
        { "lokey=eb5",              "LoKey",        75 },
        { "lokey=Bb4",              "LoKey",        70 },
        { "lokey=db4",              "LoKey",        61 },
        { "lokey=cb5",              "LoKey",        71 },
        { "lokey=ab0",              "LoKey",        20 },
        { "lokey=a0",               "LoKey",        21 },
        { "lokey=72",               "LoKey",        72 },
        { "lokey=x",                "LoKey",        0 },
        { "lovel=12abc",            "LoVel",        12 },
        { "lovel=abc",              "LoVel",        0 },
        { "pan=99999999999999",     "Pan",          100.0 },
        { "pan=-12.5",              "Pan",          -12.5 },
        { "tune=-99999999999999",   "Pitch",        -99999999999999.0 },
        { "tune=12.5",              "Pitch",        12.5 },
        { "tune=nan",               "Pitch",        0.0 },
        { "loop_end=99",            "LoopEnd",      100 },
        { "loop_end=0",             "LoopEnd",      1 },
        { "loop_end=2147483647",    "LoopEnd",      std::numeric_limits<int>::max() },
        { "lovel=1",                "LoKey",        0 },
        { "lovel=1",                "HiKey",        127 },
        { "lovel=1",                "Root",         60 },
        { "lokey=10 hikey=20",      "Root",         60 },
        { "loop_mode=one_shot",     "LoopEnabled",  false },
        { "loop_mode=loop_sustain", "LoopEnabled",  false },
        { "loop_mode=no_loop",      "LoopEnabled",  false },
        { "loop_mode=loop_continuous", "LoopEnabled", true },
        { "key=48 pitch_keycenter=60 lokey=1 hikey=2", "Root", 48 },
        { "key=48 pitch_keycenter=60 lokey=1 hikey=2", "LoKey", 48 },
        { "key=48 pitch_keycenter=60 lokey=1 hikey=2", "HiKey", 48 },
        { "key=c4",                 "Root",         60 },
        { "key=c4",                 "HiKey",        60 },
        { "volume=-6",              "Volume",       -6 },
        { "volume=-6.6",            "Volume",       -6.6 },
        { "volume=0.4",             "Volume",       0.4 },
        { "volume=-3.5 group_volume=-3.25", "Volume", -6.75 },
        { "volume=2.75dB",          "Volume",       2.75 },
        { "volume=-99999999999999", "Volume",       -99999999999999.0 },
        { "volume=nan",             "Volume",       0 },
        { "lorand=0.5 hirand=1.0",  "RRGroup",      2 },
        { "lorand=0 hirand=0.5",    "RRGroup",      1 },
        { "lorand=0.5",             "RRGroup",      2 },
        { "seq_length=4 seq_position=3", "RRGroup", 3 },
        { "lorand=0.9 hirand=0.900001", "RRGroup",  255 },
        { "lorand=-5 hirand=-4",    "RRGroup",      1 },
    };

    // For a random range the group follows from its width and start: 0.5 to 1.0 is half the range,
    // so there are two groups and this is the second. A very narrow range stops at 255, and one
    // below zero falls into group 1. The rows with key=48 show that it wins over pitch_keycenter,
    // lokey and hikey even though those come later on the line.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto tree = import ("<region> sample=a.wav " + juce::String (c.opcodes));
        // Stops the test when the region was dropped, since getChild (0) would then return an
        // invalid tree and the next check would report a misleading value.
        ASSERT_EQ (tree.getNumChildren(), 1);
        // juce::var compares numbers by value, so an int in the table also matches a property
        // stored as a double, such as a volume of -6.
        EXPECT_EQ (tree.getChild (0)[c.property], c.value);
    }
}

TEST_F (SfzImporterFixture, GroupsWithoutRoundRobinOpcodesAllPlayInTheFirstRoundRobinGroup)
{
    // Groups are layers (or one drum each), not round-robin groups.
    const auto tree = import ("<group>\n<region> sample=a.wav\n<group>\n<region> sample=b.wav\n<region> sample=c.wav\n");

    // Sample IDs run on across groups: the second group's regions are 2 and 3 and do not start
    // again at 1.
    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, SequencePositionsAndRandomRangesAskForRoundRobin)
{
    // The group with seq_length=2 raises the amount for the whole map to 2. The region in the
    // second group has no sequence opcode and stays in round-robin group 1.
    const auto tree = import ("<group> seq_length=2\n<region> sample=a.wav seq_position=1\n<region> sample=b.wav seq_position=2\n"
                              "<group>\n<region> sample=c.wav\n");

    EXPECT_TRUE (equivalent (tree, map (2, { sample (1, { { "FileName", path ("a.wav") }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "RRGroup", 2 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, RegionsDirectlyBelowAGlobalOrAMasterAreImported)
{
    // Follows what a new header closes. d.wav collects lovel=2 from the global, hivel=90 from the
    // first master and lokey=5 from the group. The second master ends both that master and its
    // group, so e.wav has hivel=80 and the default low key, while lovel=2 still reaches it from
    // the global.
    const auto tree = import ("<global> lovel=2\n<region> sample=a.wav\n<region> sample=b.wav\n"
                              "<master> hivel=90\n<region> sample=c.wav\n"
                              "<group> lokey=5\n<region> sample=d.wav\n"
                              "<master> hivel=80\n<region> sample=e.wav\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "LoVel", 2 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "LoVel", 2 }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "LoVel", 2 }, { "HiVel", 90 }, { "RRGroup", 1 } }),
                                             sample (4, { { "FileName", path ("d.wav") }, { "LoVel", 2 }, { "HiVel", 90 }, { "LoKey", 5 }, { "RRGroup", 1 } }),
                                             sample (5, { { "FileName", path ("e.wav") }, { "LoVel", 2 }, { "HiVel", 80 }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, ARegionTakesWhatItDoesNotSetFromItsGroupMasterGlobalAndControl)
{
    // Each opcode is set on several levels with the level's own number as its value, so the
    // expected number tells where it came from. The nearest level wins: hivel is 2 from the global
    // and not 1 from the control, lovel is 3, pan is 4. Tune is 5 for the first region, which sets
    // it, and 4 for the second, which falls back to the group. The default path is put in front of
    // both names.
    const auto tree = import ("<control> default_path=samples/ hivel=1\n"
                              "<global> hivel=2 lovel=2 pan=2 tune=2 volume=2\n"
                              "<master> lovel=3 pan=3 tune=3\n"
                              "<group> pan=4 tune=4\n"
                              "<region> sample=a.wav tune=5\n"
                              "<region> sample=b.wav\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("samples/a.wav") }, { "HiVel", 2 }, { "LoVel", 3 },
                                                          { "Pan", 4 }, { "Pitch", 5 }, { "Volume", 2 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("samples/b.wav") }, { "HiVel", 2 }, { "LoVel", 3 },
                                                          { "Pan", 4 }, { "Pitch", 4 }, { "Volume", 2 }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, MalformedFilesFailWithTheLineAndTheReason)
{
    const struct { const char* text; int line; const char* message; } cases[] =
    {
        { "<region> sample=a.wav\nloose words lokey=1",         2, "Invalid token!" },
        { "<region> lokey = 60",                               1, "Invalid token!" },   // split at the spaces
        { "<region> sample=a.wav\nlokey = 60",                 2, "Invalid token!" },
        { "lokey=1\n<region> sample=a.wav",                    1, "No Region for opcode" },
        { "<region> sample=a.wav\n<group>",                    1, "Empty Group" },
        { "<region> sample=a.wav\n<region> sample=b.wav <group> lovel=1", 1, "Empty Group" },
        { "<region> sample=a.wav\n/* open\n<region> sample=b.wav\n", 2, "Unclosed comment" },
        { "<region> sample=a.wav /* a */ lovel=1 /* b\n*/ /* c\n", 2, "Unclosed comment" },
        { "<region> sample=a.wav\n<region> lokey=$LOW\n",       2, "Undefined variable $LOW" },
        { "#define $LOW 10\n<region> lokey=$LOW hikey=$HIGH\n", 2, "Undefined variable $HIGH" },
        { "<region> sample=a=b.wav",                           1, "No opcode found" },
        { "<region> sample=a.wav group_label=x",               1, "type mismatch" },
        { "<group>\n<region> sample=a.wav\n<master> group_label=x", 3, "type mismatch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // If the text imports after all, the error is the empty default, so the message check
        // fails with "" against the expected reason.
        const auto error = importError (c.text);
        EXPECT_EQ (error.message, c.message);
        EXPECT_EQ (error.lineNumber, c.line);
    }
}

TEST_F (SfzImporterFixture, CommentsAreSkippedAndIndentedHeadersStartSections)
{
    const auto tree = import ("// a line comment\n"
                              "<group> lovel=5 // lovel=6\n"
                              "/* a block comment\n"
                              "<region> sample=hidden.wav\n"
                              "*/<region> sample=a.wav /* inline */ hivel=90\n"
                              "<region> sample=b.wav\n"
                              "  <region> sample=c.wav\n"
                              "\t\t<region> sample=d.wav\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "LoVel", 5 }, { "HiVel", 90 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "LoVel", 5 }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "LoVel", 5 }, { "RRGroup", 1 } }),
                                             sample (4, { { "FileName", path ("d.wav") }, { "LoVel", 5 }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, EveryHeaderOfALineStartsASection)
{
    // Eight region headers give seven samples: the one glued to "tune=3" starts a section but has
    // no sample. The brackets in "sub<x>.wav" belong to the file name. An unknown header takes its
    // opcodes with it, so v000 and the lovel=5 of "<region-1>" reach no sample, yet d.wav still
    // belongs to the group that was open before "<curve>".
    const auto tree = import ("<group> lovel=1 <region> sample=a.wav <region> sample=b.wav hivel=9\n"
                              "<region> sample=c.wav <curve> v000=0 <region> sample=d.wav\n"
                              "<group> lovel=2 <region> sample=sub<x>.wav tune=3<region>\n"
                              "<group><region>sample=e.wav\n"
                              "<region-1> lovel=5\n"
                              "<region> sample=f.wav\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "LoVel", 1 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "LoVel", 1 }, { "HiVel", 9 }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "LoVel", 1 }, { "RRGroup", 1 } }),
                                             sample (4, { { "FileName", path ("d.wav") }, { "LoVel", 1 }, { "RRGroup", 1 } }),
                                             sample (5, { { "FileName", path ("sub<x>.wav") }, { "LoVel", 2 }, { "Pitch", 3 }, { "RRGroup", 1 } }),
                                             sample (6, { { "FileName", path ("e.wav") }, { "RRGroup", 1 } }),
                                             sample (7, { { "FileName", path ("f.wav") }, { "RRGroup", 1 } }) })));

    // Unknown headers are listed in brackets in file order. The opcode v000 is absent because its
    // whole section is skipped.
    EXPECT_EQ (importer->getUnsupportedOpcodes(), juce::StringArray ({ "<curve>", "<region-1>" }));
}

TEST_F (SfzImporterFixture, FilesAsSampleLibrariesWriteThemImport)
{
    // Brings together CRLF line ends, tabs between opcodes, definitions and unknown opcodes. The
    // two file names differ by a single space, so spaces inside a value must be kept exactly. The
    // default path has no trailing separator and is still joined as a folder. The volume=99
    // belongs to the skipped "<effect>" section and must not replace the -2 from the global.
    const auto tree = import ("/* Grand Piano\r\n   by someone */\r\n"
                              "#define $VEL_SOFT 40\r\n"
                              "#define $ROOT c4\r\n"
                              "<control>\r\n"
                              "default_path=Samples\\Grand\r\n"
                              "set_cc64=0 label_cc64=Sustain\r\n"
                              "<global>\tampeg_release=0.8\tvolume=-2\r\n"
                              "<effect> type=fverb volume=99\r\n"
                              "<group> hivel=$VEL_SOFT\r\n"
                              "<region>\tsample=C3  soft.wav\tpitch_keycenter=$ROOT lokey=$ROOT hikey=$ROOT\r\n"
                              "<region> sample=C3 soft.wav key=62 xfin_locc1=0\r\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("Samples/Grand/C3  soft.wav") }, { "HiVel", 40 },
                                                          { "Root", 60 }, { "LoKey", 60 }, { "HiKey", 60 },
                                                          { "Volume", -2 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("Samples/Grand/C3 soft.wav") }, { "HiVel", 40 },
                                                          { "Root", 62 }, { "LoKey", 62 }, { "HiKey", 62 },
                                                          { "Volume", -2 }, { "RRGroup", 1 } }) })));

    // An unknown opcode is noted and passed over without losing its neighbours: ampeg_release is
    // listed here, while the volume behind it on the same line took effect.
    EXPECT_EQ (importer->getUnsupportedOpcodes(), juce::StringArray ({ "set_cc64", "label_cc64", "ampeg_release", "<effect>", "xfin_locc1" }));
}

TEST_F (SfzImporterFixture, AZeroByteDoesNotHideTheRestOfTheFile)
{
    const char text[] = "<region> sample=a.wav\0<region> sample=b.wav\n<region> sample=c.wav\n";
    const auto file = folder.getChildFile ("instrument.sfz");
    // Written as raw bytes because a juce::String ends at the first zero, so write() would cut the
    // text there. For the same reason the importer is created by hand and not through import().
    file.replaceWithData (text, sizeof (text) - 1);

    importer = std::make_unique<SfzImporter> (file, nullptr);
    const auto tree = importer->importSfz();

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, IncludedFilesAreReadInTheirPlace)
{
    // The nested include names "common/more.sfz" although its own file already lies in "common":
    // paths are resolved from the instrument's folder and not from the including file. The lovel=7
    // of the open group must also reach the regions that come from both included files.
    write ("common/regions.sfz", "<region> sample=a.wav\n#include \"common/more.sfz\"\n");
    write ("common/more.sfz", "<region> sample=b.wav\n");

    const auto tree = import ("<group> lovel=7\n#include \"common/regions.sfz\"\n<region> sample=c.wav\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "LoVel", 7 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "LoVel", 7 }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("c.wav") }, { "LoVel", 7 }, { "RRGroup", 1 } }) })));
}

TEST_F (SfzImporterFixture, IncludesAndDefinitionsCannotGrowWithoutBound)
{
    // Includes itself without end, so the depth limit has to stop it.
    write ("self.sfz", "<region> sample=a.wav\n#include \"self.sfz\"\n");
    write ("leaf.sfz", "");
    juce::String wide ("<group>\n");

    // These includes are empty and just one level deep, so neither depth nor size can stop them;
    // the number of includes must.
    for (int i = 0; i < 300; ++i)
        wide << "#include \"leaf.sfz\"\n";

    // Comments are not kept, but reading them again and again takes as long as kept text.
    write ("comments.sfz", juce::String::repeatedString ("// a comment line, read and dropped on every include of its file\n", 80000));
    // The comment file holds 80000 lines of 65 bytes, about 5.2 MB, and eight includes read some
    // 41.6 MB while keeping a single region. The size limit therefore has to count what is read,
    // not what is left after the comments are dropped.
    juce::String rereading ("<region> sample=a.wav\n");

    for (int i = 0; i < 8; ++i)
        rereading << "#include \"comments.sfz\"\n";

    juce::String doubling ("#define $A0 xxxxxxxxxxxxxxxx\n");

    // Each definition is twice the one before, so $A39 would be 2^39, about 550 billion, times as
    // long as $A0. The limit has to act while the definitions are being expanded, since the full
    // text would not fit in memory.
    for (int i = 1; i < 40; ++i)
        doubling << "#define $A" << i << " $A" << (i - 1) << "$A" << (i - 1) << "\n";

    // The parent, absolute and home-folder paths must give the "outside" message, which shows that
    // the folder check decides before a search for the file could report "Include not found".
    const struct { juce::String text; const char* message; } cases[] =
    {
        { "<group>\n#include \"self.sfz\"\n",           "Include depth exceeded" },
        { wide,                                         "Too many includes" },
        { "#include \"missing.sfz\"\n",                 "Include not found" },
        { "#include \"../outside.sfz\"\n",              "Include outside the instrument folder" },
        { "#include \"/etc/hostname\"\n",               "Include outside the instrument folder" },
        { "#include \"~" + juce::String::repeatedString ("nosuchuser", 40) + ".sfz\"\n", "Include outside the instrument folder" },
        { doubling,                                     "File too large" },
        { rereading,                                    "File too large" },
    };

    for (const auto& c : cases)
    {
        // Just the first 60 characters go into the trace, because some of these texts are
        // thousands of characters long.
        SCOPED_TRACE (c.text.substring (0, 60).toStdString());
        EXPECT_EQ (importError (c.text).message, c.message);
    }
}

//==============================================================================
TEST_F (SfzImporterFixture, ALeadingControlSectionStandsAboveTheGlobals)
{
    // The same sample must come out whether the control is followed by a global, by a group or
    // directly by a region. In the last text lovel stands on the control itself, so a region can
    // inherit from that level too.
    const char* files[] =
    {
        "<control> default_path=kit/\n<global> lovel=3\n<group>\n<region> sample=a.wav\n",
        "<control> default_path=kit/\n<group> lovel=3\n<region> sample=a.wav\n",
        "<control> default_path=kit/ lovel=3\n<region> sample=a.wav\n",
    };

    for (const auto* text : files)
    {
        SCOPED_TRACE (text);
        const auto tree = import (text);
        EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("kit/a.wav") }, { "LoVel", 3 }, { "RRGroup", 1 } }) })));
        // The control has to be the root for its default path to lie above whatever section
        // follows it.
        EXPECT_NE (dynamic_cast<SfzImporter::Control*> (importer->getRoot()), nullptr);
    }
}

TEST_F (SfzImporterFixture, EveryGlobalSectionKeepsItsRegions)
{
    // A second global starts afresh: b.wav has 20 and a.wav keeps its 10. The control's default
    // path applies to what follows it, so "more/" stands before c.wav alone. The last global hangs
    // below that control, which is why three sections are kept and not four.
    const auto tree = import ("<global> lovel=10\n<group>\n<region> sample=a.wav\n"
                              "<global> lovel=20\n<group>\n<region> sample=b.wav\n"
                              "<control> default_path=more/\n<global> lovel=30\n<group>\n<region> sample=c.wav\n");

    EXPECT_TRUE (equivalent (tree, map (1, { sample (1, { { "FileName", path ("a.wav") }, { "LoVel", 10 }, { "RRGroup", 1 } }),
                                             sample (2, { { "FileName", path ("b.wav") }, { "LoVel", 20 }, { "RRGroup", 1 } }),
                                             sample (3, { { "FileName", path ("more/c.wav") }, { "LoVel", 30 }, { "RRGroup", 1 } }) })));

    // Each parentless section became the root in turn; all of them are kept.
    EXPECT_EQ (importer->getSections().size(), 3);
    EXPECT_EQ (importer->getRoot(), importer->getSections().getLast().get());
}

// A link placed in the folder leads wherever it points: the folder check follows links, so an
// include or a sample behind one that leads out is refused, and one that stays inside is read.
TEST_F (SfzImporterFixture, LinksInTheFolderThatLeadOutsideAreRefusedForIncludesAndSamples)
{
    // The targets lie next to the instrument folder and really exist, so a refusal below comes
    // from where the link leads and not from a missing file.
    const auto outside = folder.getSiblingFile (folder.getFileName() + "_outside");
    outside.createDirectory();
    outside.getChildFile ("secret.sfz").replaceWithText ("<region> sample=a.wav\n");
    outside.getChildFile ("a.wav").replaceWithText ("x");

    write ("inner.sfz", "<region> sample=inner.wav\n");
    // createSymbolicLink() is called on the target and takes the link to create. The links cover a
    // folder leading out, an include file and a sample leading out, and "alias.sfz", which points
    // to a file inside the folder.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("linked"), true));
    ASSERT_TRUE (outside.getChildFile ("secret.sfz").createSymbolicLink (folder.getChildFile ("secret.sfz"), true));
    ASSERT_TRUE (outside.getChildFile ("a.wav").createSymbolicLink (folder.getChildFile ("a.wav"), true));
    ASSERT_TRUE (folder.getChildFile ("inner.sfz").createSymbolicLink (folder.getChildFile ("alias.sfz"), true));

    const struct { juce::String text; const char* message; } includes[] =
    {
        { "#include \"linked/secret.sfz\"\n",   "Include outside the instrument folder" },
        { "#include \"secret.sfz\"\n",          "Include outside the instrument folder" },
        { "#include \"alias.sfz\"\n",           "" },
    };

    for (const auto& c : includes)
    {
        SCOPED_TRACE (c.text.toStdString());
        EXPECT_EQ (importError (c.text).message, c.message);
    }

    // Unlike a refused include, a refused sample doesn't fail the import: its region is left out,
    // the refusal is counted and "kept.wav" remains.
    for (const auto* sample : { "linked/a.wav", "a.wav" })
    {
        SCOPED_TRACE (sample);
        const auto tree = import (juce::String ("<region> sample=kept.wav\n<region> sample=") + sample + "\n");
        ASSERT_EQ (tree.getNumChildren(), 1);
        EXPECT_EQ (importer->getRefusedSamples().size(), 1);
    }

    // This folder is a sibling of the fixture's own, so the destructor does not reach it.
    outside.deleteRecursively();
}

TEST_F (SfzImporterFixture, SamplePathsOutsideTheInstrumentFolderAreRefusedAndReported)
{
    // A user name longer than the folder's path: juce::File climbs such paths without end.
    const auto unknownUser = "~" + juce::String::repeatedString ("nosuchuser", 40);

    // A null file name marks a sample that must be refused. What counts is where the path ends up:
    // "sub/../a.wav" comes back inside and is taken, while "sub/../../a.wav" climbs one level too
    // far. A single leading slash is read as relative to the instrument folder, a double one is
    // refused. The default path is checked together with the name, and an empty sample is refused
    // as well.
    const struct { juce::String opcodes; const char* fileName; } cases[] =
    {
        { "sample=sub/../a.wav",                    "a.wav" },
        { "sample=/a.wav",                          "a.wav" },
        { "default_path=/kit/ sample=a.wav",        "kit/a.wav" },
        { "sample=../a.wav",                        nullptr },
        { "sample=sub/../../a.wav",                 nullptr },
        { "sample=//etc/hostname",                  nullptr },
        { "sample=~/a.wav",                         nullptr },
        { "sample=" + unknownUser + "/a.wav",       nullptr },
        { "sample=" + unknownUser,                  nullptr },
        { "default_path=..\\..\\ sample=a.wav",     nullptr },
        { "sample=",                                nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes.toStdString());
        // The first region is harmless and must survive in each case, which shows that a refusal
        // drops its own region and nothing else.
        const auto tree = import ("<region> sample=kept.wav\n<region> " + c.opcodes + "\n");

        if (c.fileName != nullptr)
        {
            ASSERT_EQ (tree.getNumChildren(), 2);
            EXPECT_EQ (tree.getChild (1)["FileName"].toString(), path (c.fileName));
            EXPECT_TRUE (importer->getRefusedSamples().isEmpty());
        }
        else
        {
            ASSERT_EQ (tree.getNumChildren(), 1);
            EXPECT_EQ (tree.getChild (0)["FileName"].toString(), path ("kept.wav"));
            EXPECT_EQ (importer->getRefusedSamples().size(), 1);
        }
    }
}

//==============================================================================
TEST (SfzOpcodeTargets, LookupsFindTheTargetItselfOrItsNearestAncestorOfTheKind)
{
    // Just the root is held by a counted pointer here. Creating a section with a parent adds it to
    // that parent's children, which keep it alive, so the raw pointers stay valid as long as the
    // control does.
    SfzImporter::SfzOpcodeTarget::Ptr control (new SfzImporter::Control (nullptr));
    auto* global = new SfzImporter::Global (control.get());
    auto* group = new SfzImporter::Group (global);
    auto* region = new SfzImporter::Region (group);
    // Built directly below the global, this region has no group. The group that a lone region
    // receives in an import is not added by the constructor.
    auto* loneRegion = new SfzImporter::Region (global);

    EXPECT_EQ (region->findParentGroup().get(), group);
    EXPECT_EQ (region->findParentGlobal().get(), global);
    EXPECT_EQ (region->findParentControl().get(), control.get());
    // The search starts at the target itself, so a group is its own nearest group, while the
    // region below the global finds none and gets null.
    EXPECT_EQ (group->findParentGroup().get(), group);
    EXPECT_EQ (loneRegion->findParentGroup().get(), nullptr);
    EXPECT_EQ (loneRegion->findParentGlobal().get(), global);
    EXPECT_EQ (control->findParentGlobal().get(), nullptr);
    // This lookup goes down instead of up: the control finds the global among its descendants,
    // while the group, which lies below that global, finds nothing.
    EXPECT_EQ (control->findFirstGlobal().get(), global);
    EXPECT_EQ (group->findFirstGlobal().get(), nullptr);
    EXPECT_EQ (global->getChildren().size(), 2);
}

TEST (SfzOpcodeTargets, DroppingTheRootEmptiesEveryWeakReferenceToTheTree)
{
    SfzImporter::SfzOpcodeTarget::Ptr global (new SfzImporter::Global (nullptr));
    auto* group = new SfzImporter::Group (global.get());
    auto* region = new SfzImporter::Region (group);

    // The last entry comes from a lookup, so the group is referenced twice, and neither reference
    // may keep it alive.
    const juce::Array<SfzImporter::SfzOpcodeTarget::WeakPtr> references { global.get(), group, region, region->findParentGroup() };
    // Releases the one counted pointer the test holds, which takes the group and the region with
    // it. The raw pointers dangle from here on, so the checks below go through the weak
    // references.
    global = nullptr;

    for (const auto& r : references)
        EXPECT_EQ (r.get(), nullptr);
}

TEST (SfzOpcodeTargets, TheDumpShowsEverySectionWithItsOpcodes)
{
    // The sections sit on three levels, and the middle one has no opcodes, to show that it still
    // gets its header line.
    SfzImporter::SfzOpcodeTarget::Ptr global (new SfzImporter::Global (nullptr));
    global->getOpcodes().set ("lovel", 3);
    auto* group = new SfzImporter::Group (global.get());
    (new SfzImporter::Region (group))->getOpcodes().set ("sample", "a.wav");

    juce::String text;
    global->dumpTree (text, 0);
    // Each level indents by one space, starting from the 0 passed in, and opcodes stand at the
    // indent of their own header: the region is two levels down, so both "<region>" and "-sample"
    // follow two spaces.
    EXPECT_EQ (text, "<global>\n-lovel:3\n <group>\n  <region>\n  -sample:a.wav\n");
}

} // namespace orvo
