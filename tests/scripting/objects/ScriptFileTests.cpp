/*
 * Runs short scripts against the file object that scripts see, and compares what they print, or
 * the error text they end with, with fixed strings. The fixture's script starts with a variable
 * dir for a folder on disk, so a path can be checked from both sides: the script acts, then
 * juce::File confirms what reached the disk. Script variables live on between run calls of one
 * fixture, so later calls and fileObject lookups depend on earlier ones. A refused call is checked
 * by its printed value and, in places, by getLastReport of the object that refused. The last two
 * tests cover the rule that file calls are refused on the audio thread, first with a flag on the
 * owner and then with a real second thread.
 */
#include "tests/scripting/objects/ScriptFileFixture.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "scripting/api/ScriptingMessageHolder.h"

#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

namespace orvo
{
namespace script_file_tests
{

using testing::FileScript;
using ScriptingObjects::ScriptFile;

juce::String quoted (const juce::String& s)      { return "\"" + s + "\""; }

TEST (ScriptFile, FileObjectsAreNamedFileAndShowTheirFullPath)
{
    FileScript s;
    auto* dir = s.fileObject ("dir");

    // An ASSERT rather than an EXPECT, because the next lines dereference the pointer and must not
    // run when the lookup by variable name fails.
    ASSERT_NE (dir, nullptr);
    EXPECT_EQ (dir->getObjectName().toString(), "File");
    EXPECT_EQ (dir->getDebugValue(), s.folder.getFullPathName());
    // Booleans print as 1 and 0 in this script language, so "1 0" reads as a directory that is not
    // a file. The tables below use the same form.
    EXPECT_EQ (s.run ("Console.print(dir.isDirectory() + ' ' + dir.isFile());"), "1 0");

    // Every call that yields a file makes a new object.
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('a') == dir.getChildFile('a'));"), "0");
    // Two objects for one path are equal only through isSameFileAs; == compares the objects
    // themselves. Scripts that compare paths need the method.
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('a').isSameFileAs(dir.getChildFile('a')));"), "1");
}

TEST (ScriptFile, TextAndJsonAreWrittenAndReadBack)
{
    FileScript s;

    // The outputs of several Console.print calls come back joined with a bar, here the 1 of the
    // write and then the text. The doubled backslashes leave the escapes to the script, so the
    // string written holds a real carriage return and line feed.
    EXPECT_EQ (s.run ("var t = dir.getChildFile('t.txt'); Console.print(t.writeString('a\\r\\nb')); Console.print(t.loadAsString());"), "1|a\nb");
    // Reads the raw file as well, which shows that the carriage return was dropped when writing
    // and not only hidden when loading.
    EXPECT_EQ (s.folder.getChildFile ("t.txt").loadFileAsString(), "a\nb");

    // o.a[1] is 2.5 and adding the string gives "2.5x", so the fraction and the nested list both
    // survive the trip through JSON.
    EXPECT_EQ (s.run ("var j = dir.getChildFile('j.json'); j.writeObject({a: [1, 2.5], b: 'x'});"
                      "var o = j.loadAsObject(); Console.print(o.a[1] + o.b);"), "2.5x");
    // A line break in the file shows that the JSON is written over several lines instead of one.
    EXPECT_TRUE (s.folder.getChildFile ("j.json").loadFileAsString().contains ("\n"));

    // A broken text gives nothing and the parser's message as the report.
    s.folder.getChildFile ("bad.json").replaceWithText ("{\"a\": ");
    // Nothing from the object loaders shows as "void", while the audio and MIDI loaders further
    // down give "undefined". The two strings are not interchangeable in these expectations.
    EXPECT_EQ (s.run ("Console.print(typeof dir.getChildFile('bad.json').loadAsObject());"), "void");

    // Runaway nesting is refused by the guarded reader instead of overflowing the stack.
    s.folder.getChildFile ("deep.json").replaceWithText (juce::String::repeatedString ("[", 100000));
    // The file object is kept in d because the report belongs to the object that made the call; a
    // temporary could not be looked up on the next line.
    EXPECT_EQ (s.run ("var d = dir.getChildFile('deep.json'); Console.print(typeof d.loadAsObject());"), "void");
    EXPECT_TRUE (s.fileObject ("d")->getLastReport().isNotEmpty());

    // A value that holds itself is a script error, and nothing is written.
    EXPECT_TRUE (s.run ("var c = {}; c.me = c; dir.getChildFile('c.json').writeObject(c);").contains ("The value "));
    // Breaks the cycle again once the error has been seen, so that c no longer holds a reference
    // to itself when the fixture goes away.
    s.run ("c.me = 0;");
    EXPECT_FALSE (s.folder.getChildFile ("c.json").exists());
}

TEST (ScriptFile, EncryptedObjectsComeBackOnlyWithTheirKey)
{
    FileScript s;

    // The key to try, and what the script prints for the result: the object's type and members, or
    // just the type when nothing came back.
    struct Case { const char* key; const char* printed; };

    const Case cases[] = {
        { "secret",                                    "object 42 yes" },
        { "other",                                     "void" },
        { "",                                          "void" },
        { "Secret",                                    "void" },
    };

    // The variable e and its file serve all later steps. If this write failed, the "void" cases
    // would pass without proving anything, so the test ends here in that case.
    ASSERT_EQ (s.run ("var e = dir.getChildFile('e.dat'); Console.print(e.writeEncryptedObject({n: 42, s: 'yes'}, 'secret'));"), "1");
    // The member's text must not be readable in the stored file.
    EXPECT_FALSE (s.folder.getChildFile ("e.dat").loadFileAsString().contains ("yes"));

    // Members are read only when the result is an object, so a refused key prints its type instead
    // of raising a script error. "Secret" next to "secret" shows that the key is case-sensitive.
    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("var r = e.loadEncryptedObject('") + c.key + "');"
                          "Console.print(typeof r == 'object' ? 'object ' + r.n + ' ' + r.s : typeof r);"), c.printed) << c.key;

    // Only the first 72 key bytes count.
    const juce::String longKey = juce::String::repeatedString ("k", 72);
    // The key written here is exactly 72 one-byte characters long, the full length that counts.
    s.run ("e.writeEncryptedObject({n: 1}, '" + longKey + "');");
    // With "tail" added the key has 76 bytes, but bytes 73 to 76 are ignored, so the longer key
    // still opens the file and n prints as 1.
    EXPECT_EQ (s.run ("Console.print(e.loadEncryptedObject('" + longKey + "tail').n);"), "1");

    // A file that is no memory block, or one whose count lies, gives nothing.
    for (const auto* text : { "not base64", "99999999999.abc", "5.", "" })
    {
        // The text form of a juce::MemoryBlock is a byte count, a dot and the encoded data.
        // "99999999999.abc" claims far more than three characters can hold, and "5." claims five
        // bytes with no data behind the dot.
        s.folder.getChildFile ("e.dat").replaceWithText (text);
        EXPECT_EQ (s.run ("Console.print(typeof e.loadEncryptedObject('secret'));"), "void") << text;
    }
}

TEST (ScriptFile, Base64TextsRoundTripAndBrokenOnesWriteNothing)
{
    FileScript s;
    // The values include 0, 255 and a line feed, so a path that treated the content as text would
    // lose or change bytes.
    const juce::uint8 bytes[] = { 0, 1, 2, 250, 255, 10 };
    s.folder.getChildFile ("b.bin").replaceWithData (bytes, sizeof (bytes));

    juce::MemoryBlock expected (bytes, sizeof (bytes));
    // The expected text comes from JUCE itself because this is its own form with a leading count,
    // "6." for these six bytes, and not standard Base64.
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('b.bin').loadAsBase64String());"), expected.toBase64Encoding());

    EXPECT_EQ (s.run ("var c = dir.getChildFile('c.bin'); Console.print(c.writeFromBase64String(dir.getChildFile('b.bin').loadAsBase64String()));"), "1");
    juce::MemoryBlock copied;
    s.folder.getChildFile ("c.bin").loadFileAsData (copied);
    // Compares size and content, so a copy that stopped at the first zero byte would fail here.
    EXPECT_EQ (copied, expected);

    // The first text claims two billion bytes for three characters, the second has no number in
    // front of the dot. Each must be refused with 0 instead of allocating what it claims.
    for (const auto* text : { "2000000000.abc", "x.abc", "" })
        EXPECT_EQ (s.run (juce::String ("Console.print(dir.getChildFile('d.bin').writeFromBase64String('") + text + "'));"), "0") << text;

    // The refusals come before the target is opened; not even an empty file may be left behind.
    EXPECT_FALSE (s.folder.getChildFile ("d.bin").exists());
}

// A text of no bytes is an empty file, not a deleted one.
TEST (ScriptFile, Base64TextsOfNoBytesWriteAnEmptyFile)
{
    // Both starting states matter. With a file in place its nine old bytes must go while the file
    // stays; with none, an empty file must appear.
    for (const bool existing : { true, false })
    {
        FileScript s;
        const auto target = s.folder.getChildFile ("t.bin");

        if (existing)
        {
            ASSERT_TRUE (target.replaceWithText ("old bytes"));
        }

        // "0." is a valid text that declares zero bytes, so the write reports 1, unlike the broken
        // texts of the previous test.
        EXPECT_EQ (s.run ("var t = dir.getChildFile('t.bin'); Console.print(t.writeFromBase64String('0.'));"), "1") << (int) existing;
        // The size check alone would not do: getSize also gives 0 for a file that is missing.
        EXPECT_TRUE (target.existsAsFile()) << (int) existing;
        EXPECT_EQ (target.getSize(), 0) << (int) existing;
    }

    // An empty file goes through its Base64 text and back as an empty file.
    FileScript s;
    // create() makes a file of no bytes, so the text passed on by the script declares a count of
    // zero.
    ASSERT_TRUE (s.folder.getChildFile ("empty.bin").create());
    EXPECT_EQ (s.run ("var c = dir.getChildFile('copy.bin'); Console.print(c.writeFromBase64String(dir.getChildFile('empty.bin').loadAsBase64String()));"), "1");
    EXPECT_TRUE (s.folder.getChildFile ("copy.bin").existsAsFile());
}

TEST (ScriptFile, XmlFilesBecomeObjectsAndObjectsBecomeXml)
{
    FileScript s;

    // The 1 is the result of the write. Both members come back under their own names, and 5 joined
    // with "text" prints as "5text".
    EXPECT_EQ (s.run ("var x = dir.getChildFile('x.xml'); Console.print(x.writeAsXmlFile({a: 5, b: 'text'}, 'Root'));"
                      "var o = x.loadFromXmlFile(); Console.print(o.a + o.b);"), "1|5text");
    // The second argument of writeAsXmlFile becomes the tag of the outermost element.
    EXPECT_TRUE (s.folder.getChildFile ("x.xml").loadFileAsString().contains ("<Root"));

    struct Case { const char* text; const char* printed; };

    // The first text never closes its outer element. The second is complete but takes its value
    // from another file through an entity, and the whole document is turned down instead of being
    // loaded without the value.
    const Case cases[] = {
        { "<A><B/>",                                                        "void" },
        { "<!DOCTYPE A [<!ENTITY e SYSTEM \"/etc/passwd\">]><A v=\"&e;\"/>",  "void" },
        { "",                                                               "void" },
    };

    for (const auto& c : cases)
    {
        s.folder.getChildFile ("y.xml").replaceWithText (c.text);
        EXPECT_EQ (s.run ("Console.print(typeof dir.getChildFile('y.xml').loadFromXmlFile());"), c.printed) << c.text;
    }

    // An XML tag name can neither start with a digit nor hold a space, so the name is refused and
    // the call returns 0.
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('z.xml').writeAsXmlFile({a: 1}, '1 bad'));"), "0");
}

TEST (ScriptFile, NavigationAndComparisonsFollowThePaths)
{
    FileScript s;
    // Creating the file also creates the folder sub. It stays empty, which is why getSize gives 0
    // below.
    s.folder.getChildFile ("sub/inner.txt").create();

    struct Case { const char* code; const char* printed; };

    // The second argument of isChildOf chooses between any depth (true) and the direct parent
    // alone (false): inner.txt lies two levels below dir, so it is a child only with true.
    // toString takes 0 for the full path, 1 for the name without extension, 2 for the extension
    // and 3 for the file name. Arguments that are no file object give 0 or an empty string, even a
    // string holding the right path.
    const Case cases[] = {
        { "dir.getChildFile('sub/inner.txt').isFile()",                                     "1" },
        { "dir.getChildFile('sub').getParentDirectory().isSameFileAs(dir)",                 "1" },
        { "dir.getChildFile('sub/inner.txt').isChildOf(dir, true)",                         "1" },
        { "dir.getChildFile('sub/inner.txt').isChildOf(dir, false)",                        "0" },
        { "dir.getChildFile('sub/inner.txt').isChildOf(dir.getChildFile('sub'), false)",    "1" },
        { "dir.getChildFile('sub').isChildOf(5, true)",                                     "0" },
        { "dir.isSameFileAs(dir.toString(0))",                                              "0" },
        { "dir.getChildFile('sub/inner.txt').getRelativePathFrom(dir)",                     "sub/inner.txt" },
        { "dir.getChildFile('sub/inner.txt').getRelativePathFrom(5)",                       "" },
        { "dir.getChildFile('sub/inner.txt').toString(1)",                                  "inner" },
        { "dir.getChildFile('sub/inner.txt').toString(2)",                                  ".txt" },
        { "dir.getChildFile('sub/inner.txt').toString(3)",                                  "inner.txt" },
        { "dir.getChildFile('sub/inner.txt').getNonExistentSibling().toString(3)",          "inner2.txt" },
        { "dir.getChildFile('sub/none.txt').getNonExistentSibling().toString(3)",           "none.txt" },
        { "dir.createDirectory('made').isDirectory()",                                      "1" },
        { "dir.getChildFile('sub/inner.txt').getSize()",                                    "0" },
        { "dir.hasWriteAccess()",                                                           "1" },
        { "dir.getNumZippedItems()",                                                        "0" },
        { "dir.getChildFile('sub/inner.txt').getNumZippedItems()",                          "0" },
        { "dir.getBytesFreeOnVolume() > 0",                                                 "1" },
        { "dir.getRedirectedFolder() == dir",                                               "1" },
        { "dir.getChildFile('missing').setExecutePermission(true)",                         "0" },
        { "dir.getChildFile('sub/inner.txt').startAsProcess('')",                            "0" },
    };

    // The cases share one fixture and run in order, so the folder "made" and the files above stay
    // on disk for the cases after them.
    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("Console.print(") + c.code + ");"), c.printed) << c.code;

    // Keeps the file in f so that the report can be read from the same object afterwards. The call
    // itself does not fail the script; it gives an empty value.
    EXPECT_EQ (s.run ("var f = dir.getChildFile('sub/inner.txt'); f.getRelativePathFrom(f);"), "");
    EXPECT_EQ (s.fileObject ("f")->getLastReport(), "otherFile is not a directory");
    // On a folder without a link file the call gives back the folder, as in the table; on a file
    // it gives nothing and leaves a report.
    EXPECT_EQ (s.run ("f.getRedirectedFolder();"), "");
    EXPECT_EQ (s.fileObject ("f")->getLastReport(), "getRedirectedFolder() must be used with a directory");
}

TEST (ScriptFile, StartAsProcessLaunchesNothing)
{
    FileScript s;
    const auto marker = s.folder.getChildFile ("ran");
    const auto program = s.folder.getChildFile ("program.sh");
    // The program's only effect is the marker file, so a launch would be seen on disk whatever
    // startAsProcess returns.
    program.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n");
    // If the program could not be run at all, a missing marker would prove nothing, so the test
    // needs the permission to be set.
    ASSERT_TRUE (program.setExecutePermission (true));

    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('program.sh').startAsProcess('--now'));"), "0");
    // A launched process would work on its own time; the wait gives it a chance to create the
    // marker before the check.
    juce::Thread::sleep (300);
    EXPECT_FALSE (marker.exists());
}

TEST (ScriptFile, RedirectedFolderFollowsTheLinkFileToAnExistingFolder)
{
    FileScript s;
    const auto target = s.folder.getChildFile ("real");
    target.createDirectory();
    s.folder.getChildFile ("linked").createDirectory();
    // The link is a text file inside the folder whose whole content is the full path of the
    // target.
    s.folder.getChildFile ("linked/LinkWindows").replaceWithText (target.getFullPathName());

    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('linked').getRedirectedFolder().toString(0));"), target.getFullPathName());

    // A link to nowhere leaves the folder itself.
    s.folder.getChildFile ("dangling").createDirectory();
    s.folder.getChildFile ("dangling/LinkWindows").replaceWithText (s.folder.getChildFile ("gone").getFullPathName());
    // The comparison with == holds only when the very same object comes back; a new object for the
    // same path would print 0.
    EXPECT_EQ (s.run ("var d = dir.getChildFile('dangling'); Console.print(d.getRedirectedFolder() == d);"), "1");
}

TEST (ScriptFile, RenameKeepsTheExtensionAndStaysBesideTheFile)
{
    // result names the file expected after a rename and is read only when renamed is true.
    struct Case { const char* newName; bool renamed; const char* result; };

    // The old extension is added to whatever name is given, so "b.old" becomes "b.old.txt" and not
    // "b.old". A name with a slash is refused even when its folder exists, as sub does here.
    const Case cases[] = {
        { "b",          true,  "b.txt" },
        { "b.old",      true,  "b.old.txt" },
        { "../escaped", false, "" },
        { "sub/b",      false, "" },
        { "..",         false, "" },
        { "",           false, "" },
    };

    for (const auto& c : cases)
    {
        // Every case needs its own folder, since a successful rename uses up a.txt.
        FileScript s;
        s.folder.getChildFile ("sub").createDirectory();
        s.folder.getChildFile ("a.txt").replaceWithText ("x");

        EXPECT_EQ (s.run (juce::String ("Console.print(dir.getChildFile('a.txt').rename('") + c.newName + "'));"),
                   c.renamed ? "1" : "0") << c.newName;
        // The old name must be gone after a rename and still be there after a refusal.
        EXPECT_EQ (s.folder.getChildFile ("a.txt").existsAsFile(), ! c.renamed) << c.newName;

        if (c.renamed)
        {
            EXPECT_TRUE (s.folder.getChildFile (c.result).existsAsFile()) << c.newName;
        }

        // "../escaped" with the kept extension would land here, one level above the fixture's
        // folder.
        EXPECT_FALSE (s.folder.getParentDirectory().getChildFile ("escaped.txt").exists());
    }
}

TEST (ScriptFile, CopyMoveAndDeleteTakeOnlyFileObjects)
{
    FileScript s;
    s.folder.getChildFile ("a.txt").replaceWithText ("a");
    s.folder.getChildFile ("tree/x/y.txt").create();

    struct Case { const char* code; const char* printed; };

    // The order matters, as cases build on each other: a.txt is copied to b.txt, moved to m.txt
    // and then deleted, and tree2 is copied, inspected and deleted. Targets given as strings are
    // refused with 0, even a full path such as that of c.txt.
    const Case cases[] = {
        { "dir.getChildFile('a.txt').copy(dir.getChildFile('b.txt'))",                "1" },
        { "dir.getChildFile('a.txt').copy(dir.getChildFile('c.txt').toString(0))",     "0" },
        { "dir.getChildFile('tree').copyDirectory(dir.getChildFile('tree2'))",        "1" },
        { "dir.getChildFile('tree2/x/y.txt').isFile()",                               "1" },
        { "dir.getChildFile('tree').copyDirectory('elsewhere')",                      "0" },
        { "dir.getChildFile('b.txt').move(dir.getChildFile('m.txt'))",                "1" },
        { "dir.getChildFile('m.txt').move('n.txt')",                                  "0" },
        { "dir.getChildFile('m.txt').deleteFileOrDirectory()",                        "1" },
        { "dir.getChildFile('tree2').deleteFileOrDirectory()",                        "1" },
        { "dir.getChildFile('never').deleteFileOrDirectory()",                        "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("Console.print(") + c.code + ");"), c.printed) << c.code;

    // c.txt was only ever named through a path string, so it must not exist.
    EXPECT_FALSE (s.folder.getChildFile ("c.txt").exists());
    EXPECT_FALSE (s.folder.getChildFile ("tree2").exists());
    // Deleting the copied tree must leave its source alone.
    EXPECT_TRUE (s.folder.getChildFile ("tree/x/y.txt").existsAsFile());

    EXPECT_EQ (s.run ("var m = dir.getChildFile('a.txt'); m.move(5);"), "");
    EXPECT_EQ (s.fileObject ("m")->getLastReport(), "target is not a file");
}

TEST (ScriptFile, HashesAreTheSha256OfTheContent)
{
    FileScript s;
    s.folder.getChildFile ("empty").create();
    s.folder.getChildFile ("data").replaceWithText ("orvo");

    // The expected digests are computed from the bytes directly, without a file, so they check
    // both the reading and the hashing. "orvo" is four bytes in UTF-8.
    const auto emptyHash = juce::SHA256 (nullptr, 0).toHexString();
    const auto dataHash = juce::SHA256 (juce::String ("orvo").toRawUTF8(), 4).toHexString();

    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('empty').getHash());"), emptyHash);
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('data').getHash());"), dataHash);
    // A missing file gives 64 zeros, the length of a SHA-256 digest in hex digits. This differs
    // from the digest of an empty file, so the two can be told apart.
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('missing').getHash());"), juce::String::repeatedString ("0", 64));

    // The job: nothing before it starts, the same digest when it ends.
    EXPECT_EQ (s.run ("var m = dir.getChildFile('missing'); Console.print(m.startHash() + ' ' + m.getHashProgress() + ' ' + m.isHashFinished());"), "0 0.0 0");
    EXPECT_EQ (s.run ("m.cancelHash();"), "");
    EXPECT_EQ (s.run ("var h = dir.getChildFile('data'); Console.print(h.startHash());"), "1");

    // The job runs in the background after startHash returns, so the test polls the object
    // directly instead of running a script for each look.
    auto* h = s.fileObject ("h");
    ASSERT_NE (h, nullptr);
    // After 20 seconds the loop gives up, so a job that hangs fails the next check instead of
    // blocking the test run.
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (! h->isHashFinished() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);

    // Prints finished, progress and digest, then the error behind the bar; nothing after the bar
    // means that there was no error.
    EXPECT_EQ (s.run ("Console.print(h.isHashFinished() + ' ' + h.getHashProgress() + ' ' + h.getHashResult() + '|' + h.getHashError());"),
               "1 1.0 " + dataHash + "|");

    // A finished job is replaced by the next one.
    EXPECT_EQ (s.run ("Console.print(h.startHash());"), "1");
}

TEST (ScriptFile, ReferenceStringsTakeFolderTypesWithOrWithoutTheSlash)
{
    FileScript s;

    // x.wav is never created, so the reference is built from the path alone.
    EXPECT_EQ (s.run ("var a = dir.getChildFile('x.wav'); Console.print(a.toReferenceString('AudioFiles') == a.toReferenceString('AudioFiles/'));"), "1");
    EXPECT_EQ (s.run ("Console.print(a.toReferenceString('AudioFiles').length > 0);"), "1");
    // An unknown folder type gives an empty string, not a script error; the reason is in the
    // report of a.
    EXPECT_EQ (s.run ("Console.print(a.toReferenceString('Sounds'));"), "");
    EXPECT_EQ (s.fileObject ("a")->getLastReport(), "Illegal folder type");
}

TEST (ScriptFile, AudioFilesAreReadThroughThePoolReaderAndWrittenBack)
{
    FileScript s;
    const auto source = s.folder.getChildFile ("in.wav");

    {
        // Channel 0 rises by 1/200 per sample, so sample 50 is 0.25 and prints as 25 once scaled
        // and rounded. Channel 1 is constant, which would show swapped channels.
        juce::AudioBuffer<float> audio (2, 100);

        for (int i = 0; i < 100; ++i)
        {
            audio.setSample (0, i, (float) i / 200.0f);
            audio.setSample (1, i, -0.25f);
        }

        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the WAV header when it is destroyed, so the
        // enclosing block has to end before the script opens the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (source), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, 100);
    }

    // The result is a list of channels, each a list of samples. The variable a is used again by
    // the writes below.
    EXPECT_EQ (s.run ("var a = dir.getChildFile('in.wav').loadAsAudioFile(); Console.print(a.length + ' ' + a[0].length + ' ' + Math.round(a[0][50] * 100) + ' ' + a[1][3]);"),
               "2 100 25 -0.25");
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('in.wav').loadAudioMetadata().SampleRate);"), "48000.0");

    // Rate and bit depth differ from the source's 48000 and 24, so the checks below show that the
    // arguments are used and not the format of the file the samples came from.
    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('out.wav').writeAudioFile(a, 44100, 16));"), "1");

    juce::WavAudioFormat wav;
    // The true makes JUCE delete the stream if no reader can be made; otherwise the reader owns
    // it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (s.folder.getChildFile ("out.wav")), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // Still 100 samples although the rate changed from 48000 to 44100: the samples are written as
    // they are, without resampling.
    EXPECT_EQ (reader->lengthInSamples, 100);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);

    struct Case { const char* code; const char* printed; };

    // Refused are a value that is no list, a bit depth of 13, a rate of 0 and an empty list. A
    // single channel may be given without an outer list, as a[1] is, and makes a mono file that
    // loads as a list of one channel.
    const Case cases[] = {
        { "dir.getChildFile('x.wav').writeAudioFile(5, 44100, 16)",         "0" },
        { "dir.getChildFile('x.wav').writeAudioFile(a, 44100, 13)",         "0" },
        { "dir.getChildFile('x.wav').writeAudioFile(a, 0, 16)",             "0" },
        { "dir.getChildFile('x.wav').writeAudioFile([], 44100, 16)",        "0" },
        { "dir.getChildFile('mono.wav').writeAudioFile(a[1], 44100, 24)",   "1" },
        { "dir.getChildFile('mono.wav').loadAsAudioFile().length",          "1" },
        { "typeof dir.getChildFile('missing.wav').loadAsAudioFile()",       "undefined" },
        { "typeof dir.getChildFile('in.wav').loadMidiMetadata()",           "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s.run (juce::String ("Console.print(") + c.code + ");"), c.printed) << c.code;

    // A header that claims more than the file holds is refused by the pool's reader.
    juce::MemoryBlock bytes;
    source.loadFileAsData (bytes);
    // Keeps the first 60 bytes, while the header still declares the full 100 samples of two 3-byte
    // channels, 600 bytes.
    bytes.setSize (60);
    s.folder.getChildFile ("cut.wav").replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (s.run ("Console.print(typeof dir.getChildFile('cut.wav').loadAsAudioFile());"), "undefined");
}

TEST (ScriptFile, MidiMetadataIsTheTimeSignatureOfTheFile)
{
    FileScript s;
    juce::MidiMessageSequence conductor, notes;
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0.0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    // The last event lies at 5760 ticks. A 3/4 bar at 960 ticks per quarter is 2880 ticks long, so
    // the file counts as 2 bars.
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0 * 6);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (conductor);
    midi.addTrack (notes);

    juce::FileOutputStream out (s.folder.getChildFile ("song.mid"));
    ASSERT_TRUE (midi.writeTo (out));
    // The stream is still open when the script reads the file, so its buffer has to reach the disk
    // first.
    out.flush();

    EXPECT_EQ (s.run ("var m = dir.getChildFile('song.mid').loadMidiMetadata(); Console.print(m.Nominator + '/' + m.Denominator + ' ' + m.NumBars);"),
               "3.0/4.0 2.0");

    // The text starts with the right chunk name but has no valid header behind it.
    s.folder.getChildFile ("no.mid").replaceWithText ("MThd and nothing else");
    EXPECT_EQ (s.run ("Console.print(typeof dir.getChildFile('no.mid').loadMidiMetadata());"), "undefined");
}

// A track of a MIDI file comes as message objects with tick timestamps, and a list of them goes
// back into a file that JUCE reads as the same notes.
TEST (ScriptFile, MidiTracksAreReadAsMessagesAndWrittenBack)
{
    FileScript s;
    juce::MidiMessageSequence conductor, notes;
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0.0);
    // The velocity is given as a whole number so that the script must see exactly 100. Channel 2
    // would reveal a reader that falls back to the first channel.
    notes.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 480.0);
    notes.addEvent (juce::MidiMessage::noteOff (2, 60), 1440.0);
    notes.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 1920.0);
    notes.addEvent (juce::MidiMessage::noteOff (2, 64), 2880.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (conductor);
    midi.addTrack (notes);

    {
        // The block closes the file before the script loads it.
        juce::FileOutputStream out (s.folder.getChildFile ("song.mid"));
        ASSERT_TRUE (midi.writeTo (out));
    }

    // The conductor track holds only meta events, which the import leaves out: the notes are
    // track 0. The message objects come from the API area.
    ScriptingObjects::ScriptingMessageHolder anchor (&s.owner);
    juce::ignoreUnused (anchor);

    ASSERT_EQ (s.run ("var m = dir.getChildFile('song.mid').loadAsMidiFile(0);"), "");
    // The time signature comes from the conductor track although that track is not counted as one
    // to load. The four events are two note-ons and two note-offs.
    EXPECT_EQ (s.run ("Console.print(m.TimeSignature.Nominator + ' ' + m.Events.length);"), "3.0 4");
    EXPECT_EQ (s.run ("var e = m.Events[0]; Console.print(e.isNoteOn() + ' ' + e.getNoteNumber() + ' ' + e.getVelocity() + ' ' + e.getChannel() + ' ' + e.getTimestamp());"),
               "1 60 100 2 480");
    EXPECT_EQ (s.run ("Console.print(m.Events[1].isNoteOn() + ' ' + m.Events[1].getTimestamp());"), "0 1440");

    // An index past the last track, a negative index and a missing file all give nothing instead
    // of a script error.
    for (const auto* missing : { "dir.getChildFile('song.mid').loadAsMidiFile(7)", "dir.getChildFile('song.mid').loadAsMidiFile(-1)",
                                 "dir.getChildFile('none.mid').loadAsMidiFile(0)" })
        EXPECT_EQ (s.run (juce::String ("Console.print(typeof ") + missing + ");"), "undefined") << missing;

    EXPECT_EQ (s.run ("Console.print(dir.getChildFile('copy.mid').writeMidiFile(m.Events, m.TimeSignature));"), "1");

    juce::MidiFile copy;
    {
        juce::FileInputStream in (s.folder.getChildFile ("copy.mid"));
        ASSERT_TRUE (copy.readFrom (in));
    }

    // Collects the note number and the time in ticks of each note-on in the copy, over all its
    // tracks, so the test does not depend on how the writer lays the tracks out.
    juce::Array<std::pair<int, double>> noteOns;

    // Times are scaled from the copy's resolution to 960 ticks per quarter, so the writer is free
    // to use another one: 240 ticks at 480 per quarter count as 480.
    for (int t = 0; t < copy.getNumTracks(); ++t)
        for (auto* h : *copy.getTrack (t))
            if (h->message.isNoteOn())
                noteOns.add ({ h->message.getNoteNumber(), h->message.getTimeStamp() * 960.0 / copy.getTimeFormat() });

    // The elements are read by index below, so the count has to be right first.
    ASSERT_EQ (noteOns.size(), 2);
    EXPECT_EQ (noteOns[0].first, 60);
    EXPECT_DOUBLE_EQ (noteOns[0].second, 480.0);
    EXPECT_EQ (noteOns[1].first, 64);
    EXPECT_DOUBLE_EQ (noteOns[1].second, 1920.0);

    // Not a list, or no valid signature: nothing is written.
    for (const auto* refused : { "dir.getChildFile('x.mid').writeMidiFile(5, m.TimeSignature)",
                                 "dir.getChildFile('x.mid').writeMidiFile(m.Events, {NumBars: 0})",
                                 "dir.getChildFile('x.mid').writeMidiFile(m.Events, {NumBars: 1e12, Nominator: 4, Denominator: 4})" })
        EXPECT_EQ (s.run (juce::String ("Console.print(") + refused + ");"), "0") << refused;

    // Covers all three refused calls, including the one whose 4/4 signature is fine but whose bar
    // count of 1e12 is far out of range.
    EXPECT_FALSE (s.folder.getChildFile ("x.mid").exists());
}

TEST (ScriptFile, EveryMethodIsRefusedOnTheAudioThread)
{
    FileScript s;
    s.folder.getChildFile ("a.txt").replaceWithText ("a");
    // The file object has to be made before the flag is set, as getChildFile is itself one of the
    // refused calls.
    ASSERT_EQ (s.run ("var a = dir.getChildFile('a.txt');"), "");

    // Only the owner's answer about the thread changes; the scripts still run on the test's own
    // thread. This lets many calls be checked without a real audio thread.
    s.owner.onAudioThread = true;

    for (const auto* call : { "a.loadAsString()", "a.writeString('b')", "a.isFile()", "a.getChildFile('x')", "a.startHash()",
                              "a.deleteFileOrDirectory()", "a.getHash()", "a.loadAsObject()", "a.startZipExtraction(dir, true)",
                              "a.loadAsMidiFile(0)", "a.writeMidiFile([], {})",
                              "FileSystem.findFiles(dir, '*', true)", "FileSystem.getFolder(FileSystem.Temp)",
                              "FileSystem.fromAbsolutePath('/tmp')" })
        EXPECT_TRUE (s.run (juce::String ("Console.print(") + call + ");").contains ("File operations can't be run on the audio thread")) << call;

    // The text and key helpers touch no file but allocate all the same.
    for (const auto* call : { "FileSystem.descriptionOfSizeInBytes(1024)", "FileSystem.encryptWithRSA('x', '5,7')",
                              "FileSystem.decryptWithRSA('x', '5,7')" })
        EXPECT_TRUE (s.run (juce::String ("Console.print(") + call + ");").contains ("FileSystem functions can't be run on the audio thread")) << call;

    s.owner.onAudioThread = false;
    // The refused writeString and deleteFileOrDirectory calls must have had no effect on the file.
    EXPECT_EQ (s.folder.getChildFile ("a.txt").loadFileAsString(), "a");
    EXPECT_TRUE (s.folder.getChildFile ("a.txt").existsAsFile());
}

TEST (ScriptFile, AMidiCallbackOnTheAudioThreadStopsAtTheFirstFileCall)
{
    // Used only for its folder; the script of this test runs in the instrument below.
    FileScript files;
    const auto target = files.folder.getChildFile ("late.txt");

    testing::ScriptProcessorInstrument s;
    // The first text runs at compile time, where making the file object is allowed. The second
    // runs when a note arrives, so the write is the only file call left for the audio thread. The
    // assignment after it shows whether the callback went on.
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var late = FileSystem.fromAbsolutePath('" + target.getFullPathName() + "');\n"
        "reg reached = 0;",
        "late.writeString('written'); reached = 1;")).r.wasOk());
    s.prepare();

    // Renders one block on a second thread, with a note-on at its first sample that triggers the
    // callback.
    std::thread audio ([&s]
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        s.instrument.renderInBlocks (midi, testing::ScriptProcessorInstrument::blockSize, testing::ScriptProcessorInstrument::blockSize);
    });

    // The thread has to end before reached is read; otherwise 0 could just mean that the callback
    // had not run yet.
    audio.join();

    // Still 0: the refused call ends the callback, so nothing after it runs.
    EXPECT_EQ ((int) s.evaluateLocked ("reached"), 0);
    EXPECT_FALSE (target.exists());

    // The same call from the script thread writes.
    EXPECT_TRUE ((bool) s.evaluateLocked ("late.writeString('written')"));
    EXPECT_EQ (target.loadFileAsString(), "written");
}

} // namespace script_file_tests
} // namespace orvo
