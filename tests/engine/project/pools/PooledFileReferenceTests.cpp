/*
 * Checks how a piece of text becomes a file reference: its mode, its normalised text, the file it
 * leads to and its hash. Most tests build references against the handler of a temporary project,
 * and one goes through a controller instead. The normalised text carries identity, so equality and
 * the hash are tested on it and not on the input. Validity is a separate question, answered by
 * isValid, which looks for the file unless told that missing files are allowed. The last two tests
 * cover free functions that work on plain path text.
 */
#include "engine/project/pools/PooledFileReference.h"
#include "tests/engine/project/support/PoolsTestSupport.h"

namespace orvo
{
using testing::PoolsTestProject;

namespace
{
    /** A second handler that stands for an installed expansion. */
    struct FakeExpansion  : public ProjectHandler
    {
        using ProjectHandler::ProjectHandler;
    };
}

TEST (PooledFileReference, ResolvesEveryReferenceForm)
{
    PoolsTestProject p;
    const auto midiFolder = p.root.getChildFile ("MidiFiles/");

    FakeExpansion expansion (&p.mc);
    const auto expansionRoot = p.root.getChildFile ("exp");
    expansion.setWorkingProject (expansionRoot);
    // The lookup captures expansion by reference, so it may be called only while that local
    // exists. Any name but "Strings" yields null, which the {EXP::Unknown} case relies on.
    p.handler.setExpansionLookup ([&] (const juce::String& name) -> FileHandlerBase* { return name == "Strings" ? &expansion : nullptr; });

    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("elsewhere.mid");

    // One input with the mode, normalised text and file it must resolve to. For Invalid cases the
    // reference column stays empty and is not compared.
    struct Case
    {
        juce::String input;
        PooledFileReference::Mode mode;
        juce::String reference;
        juce::File file;
    };

    // Bare names and full paths inside the MidiFiles folder are rewritten to the {PROJECT_FOLDER}
    // form. {AUDIO_FILES} and {SAMPLE_FOLDER} texts count as AbsolutePath and keep their
    // placeholder, though the file lies in the project. An unknown expansion keeps its mode and
    // text but has no file. Refusal depends on where the path ends up: "a/../../secret.mid" goes
    // one folder down and two up, so it leaves the MIDI folder.
    const Case cases[] =
    {
        { "{PROJECT_FOLDER}song.mid",             PooledFileReference::ProjectPath,   "{PROJECT_FOLDER}song.mid",     midiFolder.getChildFile ("song.mid") },
        { "{PROJECT_FOLDER}sub/song.mid",         PooledFileReference::ProjectPath,   "{PROJECT_FOLDER}sub/song.mid", midiFolder.getChildFile ("sub/song.mid") },
        { "song.mid",                             PooledFileReference::ProjectPath,   "{PROJECT_FOLDER}song.mid",     midiFolder.getChildFile ("song.mid") },
        { midiFolder.getChildFile ("a/b.mid").getFullPathName(),
                                                  PooledFileReference::ProjectPath,   "{PROJECT_FOLDER}a/b.mid",      midiFolder.getChildFile ("a/b.mid") },
        { outside.getFullPathName(),              PooledFileReference::AbsolutePath,  outside.getFullPathName(),      outside },
        { "{EXP::Strings}x.mid",                  PooledFileReference::ExpansionPath, "{EXP::Strings}x.mid",          expansionRoot.getChildFile ("MidiFiles/x.mid") },
        { "{EXP::Unknown}x.mid",                  PooledFileReference::ExpansionPath, "{EXP::Unknown}x.mid",          juce::File() },
        { "{AUDIO_FILES}loop.wav",                PooledFileReference::AbsolutePath,  "{AUDIO_FILES}loop.wav",        p.root.getChildFile ("AudioFiles/loop.wav") },
        { "{SAMPLE_FOLDER}piano/C3.wav",          PooledFileReference::AbsolutePath,  "{SAMPLE_FOLDER}piano/C3.wav",  p.root.getChildFile ("Samples/piano/C3.wav") },
        // Everything that would leave its folder, or names no folder, is refused.
        { "{PROJECT_FOLDER}../../secret.mid",     PooledFileReference::Invalid,       {}, {} },
        { "{PROJECT_FOLDER}a/../../secret.mid",   PooledFileReference::Invalid,       {}, {} },
        { "{PROJECT_FOLDER}/etc/passwd",          PooledFileReference::Invalid,       {}, {} },
        { "{PROJECT_FOLDER}~/x.mid",              PooledFileReference::Invalid,       {}, {} },
        { "{EXP::Strings}../../x.mid",            PooledFileReference::Invalid,       {}, {} },
        { "{EXP::Strings",                        PooledFileReference::Invalid,       {}, {} },
        { "{UNKNOWN}x.mid",                       PooledFileReference::Invalid,       {}, {} },
        { "",                                     PooledFileReference::Invalid,       {}, {} },
    };

    for (const auto& c : cases)
    {
        const PooledFileReference ref (&p.handler, c.input, FileHandlerBase::MidiFiles);

        EXPECT_EQ (ref.getMode(), c.mode) << c.input;
        EXPECT_EQ (ref.getFile(), c.file) << c.input;

        if (c.mode != PooledFileReference::Invalid)
        {
            EXPECT_EQ (ref.getReferenceString(), c.reference) << c.input;
            // The hash comes from the normalised text: "song.mid" hashes as
            // "{PROJECT_FOLDER}song.mid", so both spellings find the same entry.
            EXPECT_EQ (ref.getHashCode(), c.reference.hashCode64()) << c.input;
        }

        // Passing true leaves out the check on disk, as none of these files is created. Even the
        // unknown expansion, which has no file, is then valid.
        EXPECT_EQ (ref.isValid (true), c.mode != PooledFileReference::Invalid) << c.input;
    }
}

// A sample map's "FileName" is outside text: juce::File climbed a name 25,000 folders deep
// once per folder, recursively, and overflowed the stack.
TEST (PooledFileReference, NamesTooDeepToWalkAreInvalidInEveryForm)
{
    PoolsTestProject p;
    // 25,000 folders of two characters each plus the name make a path of 50,005 characters.
    const auto deep = juce::String::repeatedString ("a/", 25000) + "x.mid";

    // No expansion lookup is set here. An unknown expansion alone would still give ExpansionPath,
    // so Invalid for the {EXP::Strings} form comes from the depth of the name.
    for (const auto& input : { deep, "{PROJECT_FOLDER}" + deep, "{SAMPLE_FOLDER}" + deep, "{EXP::Strings}" + deep,
                               p.root.getChildFile ("MidiFiles").getChildFile (deep).getFullPathName() })
    {
        const PooledFileReference ref (&p.handler, input, FileHandlerBase::MidiFiles);
        // Only the first 20 characters go into a failure message, enough to tell the forms apart.
        EXPECT_EQ (ref.getMode(), PooledFileReference::Invalid) << input.substring (0, 20);
        EXPECT_EQ (ref.getFile(), juce::File());
    }
}

TEST (PooledFileReference, FileReferenceIsValidOnlyWhenTheFileExistsUnlessMissingFilesAreAllowed)
{
    PoolsTestProject p;
    // The same object is asked before and after the file is written, so the answer has to come
    // from the disk at the time of the call and not from construction.
    const PooledFileReference ref (&p.handler, "{PROJECT_FOLDER}song.mid", FileHandlerBase::MidiFiles);

    EXPECT_FALSE (ref.isValid());
    EXPECT_TRUE (ref.isValid (true));

    testing::writeMidiFile (p.getFile (FileHandlerBase::MidiFiles, "song.mid"), 1);
    EXPECT_TRUE (ref.isValid());

    // A default reference names nothing, so allowing missing files doesn't make it valid.
    EXPECT_FALSE (PooledFileReference().isValid (true));
}

TEST (PooledFileReference, AControllerResolvesThroughItsFrontendHandler)
{
    testing::TestMainController mc;
    const PooledFileReference ref (&mc, "{PROJECT_FOLDER}about.png", FileHandlerBase::Images);

    // The front end has no image folder: the reference names the entry without a file.
    EXPECT_EQ (ref.getMode(), PooledFileReference::ProjectPath);
    EXPECT_EQ (ref.getFile(), juce::File());
    // The embedded reference is the text without its placeholder.
    EXPECT_EQ (ref.getEmbeddedReference(), "about.png");
    EXPECT_FALSE (ref.isValid());
}

TEST (PooledFileReference, EqualReferenceTextsAreTheSameResource)
{
    PoolsTestProject p;
    const auto file = p.root.getChildFile ("MidiFiles/a.mid");

    const PooledFileReference byName (&p.handler, "a.mid", FileHandlerBase::MidiFiles);
    const PooledFileReference byPath (&p.handler, file.getFullPathName(), FileHandlerBase::MidiFiles);
    const PooledFileReference other (&p.handler, "b.mid", FileHandlerBase::MidiFiles);

    // Both spellings normalise to "{PROJECT_FOLDER}a.mid". Equality doesn't need the file, which
    // is never written here.
    EXPECT_EQ (byName, byPath);
    EXPECT_NE (byName, other);
}

TEST (PooledFileReference, DragDescriptionRebuildsTheReference)
{
    PoolsTestProject p;
    // A path outside the project keeps its full text and gets the mode AbsolutePath.
    const PooledFileReference ref (&p.handler, juce::File ("/tmp/x/loop.wav").getFullPathName(), FileHandlerBase::AudioFiles);
    const auto d = ref.createDragDescription();

    EXPECT_EQ ((juce::int64) d["HashCode"], ref.getHashCode());
    EXPECT_EQ ((int) d["Mode"], (int) PooledFileReference::AbsolutePath);
    EXPECT_EQ (d["Reference"].toString(), ref.getReferenceString());
    EXPECT_EQ ((int) d["Type"], (int) FileHandlerBase::AudioFiles);
    EXPECT_EQ (d["File"].toString(), "/tmp/x/loop.wav");

    // Only a controller and the description are passed in, so the file type has to be read back
    // from d. The original was made with the handler, and the two must still compare equal.
    const PooledFileReference rebuilt (&p.mc, d);
    EXPECT_EQ (rebuilt, ref);
    EXPECT_EQ (rebuilt.getFileType(), FileHandlerBase::AudioFiles);
}

TEST (PooledFileReference, AbsoluteReferenceTest)
{
    struct Case { const char* text; bool expected; };

    // A separator is enough to count as absolute, so the relative "Samples/piano.wav" is expected
    // to be true. A leading placeholder overrides that, and a bare file name has no separator.
    const Case cases[] =
    {
        { "C:\\Samples\\piano.wav",          true },
        { "/home/user/piano.wav",            true },
        { "Samples/piano.wav",               true },
        { "{PROJECT_FOLDER}Samples/x.wav",   false },
        { "piano.wav",                       false },
        { "",                                false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isAbsoluteReference (c.text), c.expected) << c.text;
}

TEST (PooledFileReference, FileNameWithParentFolder)
{
    struct Case { const char* path; const char* expected; };

    // At most one parent folder is kept, and backslashes come out as forward slashes, so a Windows
    // path and a Unix path to the same folder and file give the same text. A name without a parent
    // is returned unchanged.
    const Case cases[] =
    {
        { "/home/user/Piano/C3.wav",        "Piano/C3.wav" },
        { "C:\\Samples\\Piano\\C3.wav",     "Piano/C3.wav" },
        { "C3.wav",                         "C3.wav" },
        { "Piano/C3.wav",                   "Piano/C3.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fileNameWithParentFolder (c.path), juce::String (c.expected)) << c.path;
}

} // namespace orvo
