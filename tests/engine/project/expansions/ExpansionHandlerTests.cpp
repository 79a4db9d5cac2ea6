/*
 * Runs ExpansionHandler against real folders on disk: a fixture lays out a small expansions
 * folder, a test changes it and scans or reinitialises, then checks the list, the recorded errors,
 * the listener calls and the files. The fixture itself does not scan, so a test can first add
 * folders, set a key or restrict types. Tests that need a fresh program start or another key build
 * a second handler on the same controller and folder. The installation tests drive
 * ExpansionInstallTransaction directly and swap in disk operations that start failing, to leave
 * the state of an interrupted program. Project info is global, so the tests that change the key
 * keep a copy and write it back on their last line.
 */
#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/ExpansionInstallTransaction.h"
#include "engine/project/expansions/ScriptEncryptedExpansion.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"

#include "engine/main_controller/services/SampleManager.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace
{
// Writes a description in JUCE's binary ValueTree format, as an ExpansionInfo child below an
// Expansion root. It creates the parent folder on the way, so one call is enough to make a new
// expansion folder, and it replaces a description that is already there. The version is fixed at
// 1.0.0, which the scan test reads back as a property.
void writeBinaryInfo (const juce::File& f, const juce::String& name)
{
    juce::ValueTree root ("Expansion");
    juce::ValueTree info ("ExpansionInfo");
    info.setProperty ("Name", name, nullptr);
    info.setProperty ("Version", "1.0.0", nullptr);
    root.appendChild (info, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    f.getParentDirectory().createDirectory();
    f.replaceWithData (out.getData(), out.getDataSize());
}

// Keeps what the handler reports, for later comparison. The expansions are held as raw pointers
// without ownership, so after an unload or reinitialise they are good for comparing addresses and
// not for access.
struct RecordingListener  : public ExpansionHandler::Listener
{
    // A null expansion is a real report here: it says that no expansion is current any more. As
    // lastLoaded also starts out null, a test for null has to look at numLoaded as well.
    void expansionLoaded (Expansion* e) override
    {
        ++numLoaded;
        lastLoaded = e;
    }

    void expansionCreated (Expansion* e) override           { created.add (e); }
    // The critical flag becomes a "!" prefix, so comparing one string checks both the text and the
    // flag.
    void logMessage (const juce::String& m, bool critical) override { messages.add ((critical ? "!" : "") + m); }
    void expansionInstalled (Expansion* e) override          { ++numInstalled; lastInstalled = e; }

    int numLoaded = 0;
    Expansion* lastLoaded = nullptr;
    juce::Array<Expansion*> created;
    juce::StringArray messages;
    int numInstalled = 0;
    // Starts at an address that is no expansion and is never dereferenced, so that a reported null
    // can be told from a callback that never came.
    Expansion* lastInstalled = reinterpret_cast<Expansion*> (1);
};

/** An expansions folder with a file-based, an intermediate, a plain and a broken expansion,
    and the hidden work folder of an unfinished installation.
*/
struct ExpansionHandlerTest  : public ::testing::Test
{
    // Builds the folders before the handler learns of them. Five folders are made, of which a scan
    // should list three, report one as an error and ignore the hidden one.
    ExpansionHandlerTest()
    {
        folder.createDirectory();
        auto strings = folder.getChildFile ("Strings");
        strings.createDirectory();
        // The name differs from the folder name on purpose: lookups by name need "Strings Deluxe",
        // lookups by root folder need "Strings".
        strings.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Strings Deluxe\" Version=\"2\"/>");

        writeBinaryInfo (folder.getChildFile ("Brass").getChildFile (Expansion::intermediateInfoFileName), "Brass");
        // Has no description at all, which still makes a file-based expansion, named after its
        // folder.
        folder.getChildFile ("Plain").createDirectory();
        folder.getChildFile ("Broken").createDirectory();
        folder.getChildFile ("Broken").getChildFile (Expansion::intermediateInfoFileName).replaceWithText ("garbage");
        // Must turn up neither in the list nor among the errors, although it lies beside the
        // expansion folders.
        folder.getChildFile (".Strings.install").createDirectory();

        handler.setExpansionFolder (folder);
        handler.addListener (&listener);
    }

    ~ExpansionHandlerTest() override
    {
        // Both sides still exist at this point; the listener member is destroyed right after this
        // body, and the controller with its handler only later.
        handler.removeListener (&listener);
    }

    // The order of these members matters: folder is derived from root, and handler refers into mc,
    // so each must come after the one it uses.
    juce::TemporaryFile root;
    juce::File folder = root.getFile().getChildFile ("Expansions");
    testing::TestMainController mc;
    ExpansionHandler& handler = mc.getExpansionHandler();
    RecordingListener listener;
};
}

//==============================================================================
TEST_F (ExpansionHandlerTest, ScanCreatesAnExpansionOfItsTypeForEveryFolder)
{
    EXPECT_EQ (handler.getNumExpansions(), 0);
    EXPECT_FALSE (handler.isInitialised());

    // The result tells whether the scan added an expansion. It is true here despite the broken
    // folder, and false for the repeated scan at the end.
    EXPECT_TRUE (handler.createAvailableExpansions());
    EXPECT_TRUE (handler.isInitialised());

    struct Case
    {
        const char* name;
        Expansion::ExpansionType type;
    };

    // Compared index by index, so the order of the rows is part of the expectation: the list is
    // sorted by name and not in order of creation.
    const Case expected[] = {
        { "Brass", Expansion::Intermediate },
        { "Plain", Expansion::FileBased },
        { "Strings Deluxe", Expansion::FileBased },
    };

    ASSERT_EQ (handler.getNumExpansions(), 3);
    EXPECT_EQ (listener.created.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* e = handler.getExpansion (i);
        EXPECT_EQ (e->getName(), juce::String (expected[i].name));
        EXPECT_EQ (e->getExpansionType(), expected[i].type) << expected[i].name;
        // Ties the subdirectories to the expansion's own root, so a path that resolved into the
        // project folder would show.
        EXPECT_EQ (e->getSubDirectory (FileHandlerBase::Images).getParentDirectory(), e->getRootFolder());
    }

    EXPECT_EQ (handler.getExpansion (0)->getProperty ("Version"), "1.0.0");
    // One past the last index gives null, so callers can probe an index without checking the count
    // first.
    EXPECT_EQ (handler.getExpansion (3), nullptr);
    EXPECT_EQ (handler.getExpansionFromRootFile (folder.getChildFile ("Strings")), handler.getExpansion (2));

    const auto errors = handler.getInitialisationErrors();
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].name, "Broken");
    // Only the start is compared, which leaves room for details after the fixed text.
    EXPECT_TRUE (errors[0].message.startsWith (Expansion::unreadableInfoText));

    // A second scan finds nothing new and records the broken folder only once.
    EXPECT_FALSE (handler.createAvailableExpansions());
    EXPECT_EQ (handler.getNumExpansions(), 3);
    EXPECT_EQ (handler.getInitialisationErrors().size(), 1);
}

TEST_F (ExpansionHandlerTest, ANewExpansionGetsItsFoldersAndDescriptionAndIsListed)
{
    handler.createAvailableExpansions();
    // Forgets the three expansions of the scan, so that the comparison below proves exactly one
    // notification, for the new expansion.
    listener.created.clear();

    const auto woodwinds = folder.getChildFile ("Woodwinds");
    const auto r = handler.createNewExpansion (woodwinds);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* e = handler.getExpansionFromRootFile (woodwinds);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getName(), "Woodwinds");
    EXPECT_EQ (e->getExpansionType(), Expansion::FileBased);
    EXPECT_EQ (listener.created, juce::Array<Expansion*> ({ e }));
    EXPECT_TRUE (handler.getListOfAvailableExpansions().contains ("Woodwinds"));

    // Reads the description back from disk: the name could be right in memory and still be lost at
    // the next scan if the file had not been written.
    const auto info = ExpansionArchiveHeader::readExpansionInfo (woodwinds.getChildFile (Expansion::fileBasedInfoFileName));
    EXPECT_EQ (info["Name"].toString(), "Woodwinds");

    // Casts the index to the enum, which relies on the subdirectory values running from 0 without
    // gaps. A new subdirectory type is then covered without touching this test.
    for (int i = 0; i < FileHandlerBase::numSubDirectories; ++i)
    {
        const auto type = (FileHandlerBase::SubDirectories) i;
        EXPECT_TRUE (e->getSubDirectory (type).isDirectory()) << FileHandlerBase::getIdentifier (type);
        EXPECT_EQ (e->getSubDirectory (type).getParentDirectory(), woodwinds) << FileHandlerBase::getIdentifier (type);
    }
}

// Each refusal must name its reason, leave the list as it was and leave no trace on disk. The
// files are compared after the whole loop, so a target that was written to before being refused is
// found as well.
TEST_F (ExpansionHandlerTest, ANewExpansionIsRefusedForUnsafeOutsideOrExistingFolders)
{
    handler.createAvailableExpansions();
    // Known content, so that the check at the end can tell an untouched file from one that was
    // replaced.
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("mine"));
    const auto stringsInfo = folder.getChildFile ("Strings").getChildFile (Expansion::fileBasedInfoFileName).loadFileAsString();

    // The reason is a fragment of the message, so the wording around it may change but the cause
    // of the refusal may not.
    struct Case { const char* what; juce::File target; const char* reason; };

    // Broken is on disk but not in the list, so looking through the listed expansions would not be
    // enough to refuse it. The last two rows differ in direction: one lies beside the expansions
    // folder, the other one level too deep inside it.
    const Case cases[] = {
        { "a listed expansion", folder.getChildFile ("Strings"), "already exists" },
        { "a listed plain folder", folder.getChildFile ("Plain"), "already exists" },
        { "a folder whose description failed", folder.getChildFile ("Broken"), "already exists" },
        { "a file", folder.getChildFile ("notes.txt"), "file" },
        { "a hidden name", folder.getChildFile (".Hidden"), "can't be used" },
        { "a name ending in a blank", folder.getChildFile ("Trailing "), "can't be used" },
        { "a folder outside", root.getFile().getChildFile ("Elsewhere"), "directly in the expansions folder" },
        { "a folder below an expansion", folder.getChildFile ("Strings").getChildFile ("Inner"), "directly in the expansions folder" },
    };

    for (const auto& c : cases)
    {
        const auto numBefore = handler.getNumExpansions();
        const auto r = handler.createNewExpansion (c.target);

        EXPECT_TRUE (r.failed()) << c.what;
        EXPECT_TRUE (r.getErrorMessage().contains (c.reason)) << c.what << ": " << r.getErrorMessage();
        EXPECT_EQ (handler.getNumExpansions(), numBefore) << c.what;
    }

    // From here on the disk is checked: existing files keep their text, Plain gets no description,
    // and the refused new folders were not created.
    EXPECT_EQ (folder.getChildFile ("notes.txt").loadFileAsString(), "mine");
    EXPECT_EQ (folder.getChildFile ("Strings").getChildFile (Expansion::fileBasedInfoFileName).loadFileAsString(), stringsInfo);
    EXPECT_FALSE (folder.getChildFile ("Plain").getChildFile (Expansion::fileBasedInfoFileName).exists());
    EXPECT_FALSE (root.getFile().getChildFile ("Elsewhere").exists());
    EXPECT_FALSE (folder.getChildFile ("Strings").getChildFile ("Inner").exists());
}

TEST_F (ExpansionHandlerTest, ScanSkipsTypesThatAreNotAllowed)
{
    // Has to be set before the scan. Of the three loadable folders only Brass is intermediate; the
    // other two are file-based and drop out.
    handler.setAllowedExpansions ({ Expansion::Intermediate });
    handler.createAvailableExpansions();

    EXPECT_EQ (handler.getListOfAvailableExpansions(), juce::StringArray ("Brass"));
}

// Descriptions that are hostile in depth or in their counts must end as ordinary error entries.
// One such folder may neither bring down the scan nor keep the valid expansions from being
// created.
TEST_F (ExpansionHandlerTest, ScanRecordsCraftedDescriptionsAsErrorsAndCreatesTheRest)
{
    struct Case
    {
        const char* folderName;
        const char* infoFileName;
        // Produces the content of the description file, because these inputs are too large or too
        // malformed to be written as literals or through a ValueTree.
        std::function<void (juce::MemoryOutputStream&)> write;
    };

    const Case cases[] = {
        // A megabyte of trees, each the only child of the one before.
        { "Nested", Expansion::intermediateInfoFileName, [] (juce::MemoryOutputStream& out)
          {
              // One round writes a tree header of 5 bytes: the name with its terminator (2), zero
              // properties (1) and one child (2). A megabyte therefore gives about 209,700 levels,
              // so a reader that recurses once per level without a limit would exhaust the stack.
              // The data stops where the last announced child should follow.
              while (out.getDataSize() < 1024 * 1024)
              {
                  out.writeString ("a");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
              }
          } },
        { "Deep", Expansion::fileBasedInfoFileName, [] (juce::MemoryOutputStream& out)
          {
              // The same idea in XML: 200,000 elements are opened inside each other and none is
              // closed, so the text is both very deep and incomplete.
              out << "<ExpansionInfo Name=\"Deep\">";

              for (int i = 0; i < 200000; ++i)
                  out << "<a>";
          } },
        // A header that claims 2^31 - 1 properties and holds none.
        { "Counted", Expansion::intermediateInfoFileName, [] (juce::MemoryOutputStream& out)
          {
              // The type name is a valid one, which leaves the count as the thing that has to be
              // refused. Looping up to it or reserving room for it would be the danger.
              out.writeString ("ExpansionInfo");
              out.writeCompressedInt (0x7fffffff);
          } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        c.write (out);

        const auto infoFile = folder.getChildFile (c.folderName).getChildFile (c.infoFileName);
        ASSERT_TRUE (infoFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (infoFile.replaceWithData (out.getData(), out.getDataSize()));
    }

    EXPECT_TRUE (handler.createAvailableExpansions());
    EXPECT_EQ (handler.getListOfAvailableExpansions(), juce::StringArray ("Brass", "Plain", "Strings Deluxe"));

    // The names are collected and sorted first, so the test does not depend on the order in which
    // the folders were visited. Broken comes from the fixture, the other three from the table.
    juce::StringArray refused;

    for (const auto& e : handler.getInitialisationErrors())
        refused.add (e.name);

    refused.sort (false);
    EXPECT_EQ (refused, juce::StringArray ("Broken", "Counted", "Deep", "Nested"));
}

// Covers both ways to switch: by name, where the listeners are told through the message loop, and
// by pointer with a synchronous notification, where they are told before the call returns. The
// load counter goes 1, 2, 3 for Brass, Plain and no expansion.
TEST_F (ExpansionHandlerTest, CurrentExpansionByNameTellsTheListeners)
{
    handler.createAvailableExpansions();
    auto* brass = handler.getExpansionFromName ("Brass");
    ASSERT_NE (brass, nullptr);

    EXPECT_TRUE (handler.setCurrentExpansion ("Brass"));
    EXPECT_EQ (handler.getCurrentExpansion(), brass);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numLoaded == 1; }));
    EXPECT_EQ (listener.lastLoaded, brass);

    // An unknown name is reported as a failure and keeps the current expansion, rather than
    // clearing it.
    EXPECT_FALSE (handler.setCurrentExpansion ("Woodwinds"));
    EXPECT_EQ (handler.getCurrentExpansion(), brass);

    // No message loop is run after this call, so the count of 2 shows that the notification really
    // was synchronous.
    handler.setCurrentExpansion (handler.getExpansionFromName ("Plain"), juce::sendNotificationSync);
    EXPECT_EQ (listener.numLoaded, 2);
    EXPECT_EQ (listener.lastLoaded, handler.getExpansionFromName ("Plain"));

    // An empty name is a valid request to have no current expansion: it succeeds, unlike an
    // unknown name, and the listeners receive null.
    EXPECT_TRUE (handler.setCurrentExpansion (juce::String()));
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numLoaded == 3; }));
    EXPECT_EQ (listener.lastLoaded, nullptr);
}

TEST_F (ExpansionHandlerTest, WildcardReferencesFindTheNamedExpansion)
{
    handler.createAvailableExpansions();
    auto* brass = handler.getExpansionFromName ("Brass");
    ASSERT_NE (brass, nullptr);
    EXPECT_EQ (brass->getWildcard(), "{EXP::Brass}");

    struct Case
    {
        const char* reference;
        Expansion* expected;
    };

    // The path after the wildcard is optional, but the braces and the prefix are not: the bare
    // name "Brass" finds nothing. Unknown expansions and the project's own wildcard give null as
    // well.
    const Case cases[] = {
        { "{EXP::Brass}Images/knob.png", brass },
        { "{EXP::Brass}", brass },
        { "{EXP::Woodwinds}Images/knob.png", nullptr },
        { "{PROJECT_FOLDER}Images/knob.png", nullptr },
        { "Brass", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
        EXPECT_EQ (handler.getExpansionForWildcardReference (c.reference), c.expected) << c.reference;
}

// The data files lie in the folder "Strings" while references use the name "Strings Deluxe", so
// this also covers the step from name to folder. One file sits in a subfolder, to show that the
// pool looks below the top level and keeps the relative path.
TEST_F (ExpansionHandlerTest, AnExpansionsAdditionalDataPoolListsAndReadsItsDataFiles)
{
    const auto dataFolder = folder.getChildFile ("Strings").getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::AdditionalSourceCode));
    ASSERT_TRUE (dataFolder.getChildFile ("texts").createDirectory().wasOk());
    ASSERT_TRUE (dataFolder.getChildFile ("config.json").replaceWithText ("{ \"volume\": 0.5 }"));
    ASSERT_TRUE (dataFolder.getChildFile ("texts/readme.txt").replaceWithText ("Read me"));

    handler.createAvailableExpansions();
    auto* strings = handler.getExpansionFromName ("Strings Deluxe");
    ASSERT_NE (strings, nullptr);

    auto& pool = strings->getPoolCollection().getAdditionalDataPool();
    // Compares addresses: the reference must lead to the expansion's own pool object, not to
    // another pool with equal content.
    EXPECT_EQ (handler.getPoolForReference ("{EXP::Strings Deluxe}config.json", FileHandlerBase::AdditionalSourceCode), &pool);

    pool.loadAllFilesFromProjectFolder();
    // The ids carry the project folder wildcard although the files belong to an expansion; they
    // are relative to the expansion that owns the pool.
    EXPECT_EQ (pool.getIdList(), juce::StringArray ({ "{PROJECT_FOLDER}config.json", "{PROJECT_FOLDER}texts/readme.txt" }));

    // Built from the expansion and a relative path, without a wildcard in the text, and still has
    // to reach the file in the subfolder.
    const auto readme = pool.loadFromReference (PooledFileReference (strings, "texts/readme.txt", FileHandlerBase::AdditionalSourceCode));
    ASSERT_TRUE (readme.isValid());
    EXPECT_EQ (*readme.getData(), "Read me");

    // The project's own pool knows nothing of the expansion's files.
    EXPECT_EQ (mc.getSampleManager().getFileHandler().getPoolCollection().getAdditionalDataPool().getNumLoadedFiles(), 0);
}

// Reinitialising must reread what is on disk and not trust the existing objects: one expansion has
// become unreadable, another has changed both its name and its type.
TEST_F (ExpansionHandlerTest, ReinitialiseDropsExpansionsThatNoLongerLoad)
{
    handler.createAvailableExpansions();
    handler.setCurrentExpansion ("Brass", juce::sendNotificationSync);
    // The notification above was synchronous, so it is already counted here. A higher count later
    // can then only stem from the reinitialisation.
    const auto loadedBefore = listener.numLoaded;

    // The bank's description is damaged; the plain folder gets a description.
    folder.getChildFile ("Brass").getChildFile (Expansion::intermediateInfoFileName).replaceWithText ("garbage");
    // Plain had no description before. With this file the same folder turns into an intermediate
    // expansion and is listed under the name in the file.
    writeBinaryInfo (folder.getChildFile ("Plain").getChildFile (Expansion::intermediateInfoFileName), "Plain Pro");

    handler.reinitialiseExpansions();

    EXPECT_EQ (handler.getListOfAvailableExpansions(), juce::StringArray ("Plain Pro", "Strings Deluxe"));
    EXPECT_EQ (handler.getExpansionFromName ("Plain Pro")->getExpansionType(), Expansion::Intermediate);
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);

    // Searches for the entry instead of comparing the whole list, since the fixture's broken
    // folder fails as well.
    const auto errors = handler.getInitialisationErrors();
    EXPECT_TRUE (std::any_of (errors.begin(), errors.end(), [] (const auto& e) { return e.name == "Brass"; }));

    // Waits for more than the earlier count and not for an exact number, so the reinitialisation
    // may notify more than once as long as the last report is null.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numLoaded > loadedBefore; }));
    EXPECT_EQ (listener.lastLoaded, nullptr);
}

TEST_F (ExpansionHandlerTest, UnloadedExpansionLeavesTheListAndStopsBeingCurrent)
{
    handler.createAvailableExpansions();
    // Chosen without a notification so that the counter stays at 0. The single call awaited below
    // then has to come from the unloading.
    handler.setCurrentExpansion ("Brass", juce::dontSendNotification);

    handler.unloadExpansion (handler.getExpansionFromName ("Brass"));

    EXPECT_EQ (handler.getNumExpansions(), 2);
    EXPECT_EQ (handler.getCurrentExpansion(), nullptr);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numLoaded == 1; }));
    EXPECT_EQ (listener.lastLoaded, nullptr);
}

// The name in an archive's metadata decides where the archive is unpacked, so it may only name a
// folder directly inside the expansions folder. Anything else gives an invalid File instead of a
// corrected path.
TEST_F (ExpansionHandlerTest, ArchiveTargetFolderStaysInsideTheExpansionsFolder)
{
    struct Case
    {
        // A var and not a string, because a void value stands for metadata without the property.
        juce::var name;
        bool accepted;
    };

    // "New Bank" does not exist on disk and is accepted all the same: the name is judged, not the
    // presence of the folder. "Sub/Strings" would stay inside but not directly, so it is refused
    // like the paths that lead out.
    const Case cases[] = {
        { "Strings", true },
        { "New Bank", true },
        { "../Strings", false },
        { "..", false },
        { "/tmp/Strings", false },
        { "Sub/Strings", false },
        { "C:\\Strings", false },
        { "", false },
        { juce::var(), false },
    };

    for (const auto& c : cases)
    {
        // Created with a bare new because the var that wraps it below takes over the ownership
        // through reference counting.
        auto* metadata = new juce::DynamicObject();

        if (! c.name.isVoid())
            metadata->setProperty ("VxiName", c.name);

        const auto target = handler.getExpansionTargetFolder (juce::var (metadata));

        if (c.accepted)
            EXPECT_EQ (target, folder.getChildFile (c.name.toString()));
        else
            EXPECT_EQ (target, juce::File()) << c.name.toString();
    }

    // Metadata that is no object at all takes the same way out as a missing name.
    EXPECT_EQ (handler.getExpansionTargetFolder (juce::var ("not an object")), juce::File());
}

// The cipher of an expansion depends on the project key alone: without a key there is none, and
// with one it must be interchangeable with a Blowfish cipher made from the key's UTF-8 bytes.
TEST_F (ExpansionHandlerTest, ExpansionCipherComesFromTheProjectKey)
{
    const auto previous = ProjectInfo::get();

    for (const auto& key : { juce::String(), juce::String ("project key") })
    {
        auto info = previous;
        info.expansionKey = key;
        ProjectInfo::set (info);

        // A new handler for each key, built after the key is set, so that none of its expansions
        // stem from the round before.
        ExpansionHandler h (&mc);
        h.setExpansionFolder (folder);
        h.createAvailableExpansions();
        auto* e = h.getExpansionFromName ("Brass");
        ASSERT_NE (e, nullptr);

        if (key.isEmpty())
        {
            EXPECT_EQ (e->getBlowFish(), nullptr);
            continue;
        }

        ASSERT_NE (e->getBlowFish(), nullptr);

        // The 7 bytes are less than one 8 byte Blowfish block, so the text comes back whole only
        // if the padding is handled as well. Encrypting with one cipher and decrypting with the
        // other shows that both use the same key bytes.
        juce::MemoryBlock data ("payload", 7);
        e->getBlowFish()->encrypt (data);
        juce::BlowFish (key.toRawUTF8(), (int) key.getNumBytesAsUTF8()).decrypt (data);
        EXPECT_EQ (data.toString(), "payload");
    }

    ProjectInfo::set (previous);
}

// A missing key and a wrong key are reported differently, and in both cases the folder must not
// become an expansion. The scan reads the key at run time, so each round sets one and uses a new
// handler.
TEST_F (ExpansionHandlerTest, AnEncryptedExpansionLoadsOnlyWithTheKeyItWasEncipheredWith)
{
    const auto previous = ProjectInfo::get();
    const auto secret = folder.getChildFile ("Secret");
    const auto infoFile = secret.getChildFile (Expansion::encryptedInfoFileName);

    struct Case
    {
        const char* encipheredWith;     // nullptr: the description is stored plain
        const char* runTimeKey;
        const char* expectedError;      // nullptr: it loads
    };

    // Without a run-time key the result is the missing key text, whatever the file holds. With a
    // key, a plain description counts as a wrong key too: a file in the encrypted place is not
    // accepted unenciphered. Only the last row, where both keys agree, loads.
    const Case cases[] = {
        { nullptr,       "",            Expansion::missingKeyText },
        { nullptr,       "project key", Expansion::wrongKeyText },
        { "project key", "",            Expansion::missingKeyText },
        { "other key",   "project key", Expansion::wrongKeyText },
        { "project key", "project key", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.encipheredWith != nullptr ? c.encipheredWith : "plain") + " / " + c.runTimeKey);

        // Starts every round from a plain description again; otherwise the encryption of one round
        // would be laid over that of the round before.
        writeBinaryInfo (infoFile, "Secret Strings");

        if (c.encipheredWith != nullptr)
        {
            juce::MemoryBlock data;
            ASSERT_TRUE (infoFile.loadFileAsData (data));
            Expansion::createCipher (c.encipheredWith)->encrypt (data);
            ASSERT_TRUE (infoFile.replaceWithData (data.getData(), data.getSize()));
        }

        auto info = previous;
        info.expansionKey = c.runTimeKey;
        ProjectInfo::set (info);

        ExpansionHandler h (&mc);
        h.setExpansionFolder (folder);
        h.createAvailableExpansions();

        auto* e = h.getExpansionFromRootFile (secret);
        juce::String error;

        // The fixture's broken folder reports an error in every round, so the message is picked by
        // root folder and not by position.
        for (const auto& ie : h.getInitialisationErrors())
            if (ie.rootFolder == secret)
                error = ie.message;

        if (c.expectedError == nullptr)
        {
            ASSERT_NE (e, nullptr);
            EXPECT_EQ (e->getName(), "Secret Strings");
            EXPECT_EQ (e->getExpansionType(), Expansion::Encrypted);
            EXPECT_TRUE (error.isEmpty());
        }
        else
        {
            EXPECT_EQ (e, nullptr);
            EXPECT_EQ (error, juce::String (c.expectedError));
        }
    }

    ProjectInfo::set (previous);
}

// The messages are checked without running the message loop, so they have to arrive before the
// send calls return.
TEST_F (ExpansionHandlerTest, InstallMessagesReachEveryLiveListener)
{
    handler.createAvailableExpansions();

    {
        RecordingListener shortLived;
        handler.addListener (&shortLived);
    } // gone without unregistering: the weak reference is skipped

    handler.sendLogMessage ("The expansion archive metadata could not be read.", true);
    // A null expansion is passed on to the listeners like any other; the listener's odd start
    // value makes that visible.
    handler.sendExpansionInstalledMessage (nullptr);

    EXPECT_EQ (listener.messages, juce::StringArray ("!The expansion archive metadata could not be read."));
    EXPECT_EQ (listener.numInstalled, 1);
    EXPECT_EQ (listener.lastInstalled, nullptr);
}

TEST_F (ExpansionHandlerTest, ImageReferencesLoadThroughTheNamedExpansionsPool)
{
    // Width and height differ from each other and from usual defaults, so the width read back
    // identifies this image.
    juce::Image image (juce::Image::ARGB, 12, 7, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));

    const auto imageFile = folder.getChildFile ("Brass").getChildFile ("Images").getChildFile ("knob.png");
    imageFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (imageFile.replaceWithData (png.getData(), png.getDataSize()));

    handler.createAvailableExpansions();
    auto* brass = handler.getExpansionFromName ("Brass");
    ASSERT_NE (brass, nullptr);

    const PooledFileReference reference (&mc, "{EXP::Brass}knob.png", FileHandlerBase::Images);
    ASSERT_EQ (reference.getFile(), imageFile);

    // Strong caching keeps the image in the pool that loaded it, which lets the counts below show
    // which pool that was: one image in the expansion's, none in the project's.
    const auto handle = handler.loadImageReference (reference, ImagePool::LoadAndCacheStrong);
    ASSERT_TRUE (handle.isValid());
    EXPECT_EQ (handle.getData()->getWidth(), 12);
    EXPECT_EQ (brass->getPoolCollection().getImagePool().getNumLoadedFiles(), 1);
    auto& projectPools = mc.getSampleManager().getFileHandler().getPoolCollection();
    EXPECT_EQ (projectPools.getImagePool().getNumLoadedFiles(), 0);

    EXPECT_EQ (handler.getPoolForReference (reference.getReferenceString(), FileHandlerBase::Images), &brass->getPoolCollection().getImagePool());
    // The same file name with the project wildcard leads to the other pool, so the wildcard
    // decides and not the file name.
    EXPECT_EQ (handler.getPoolForReference ("{PROJECT_FOLDER}knob.png", FileHandlerBase::Images), &projectPools.getImagePool());

    // The expansion exists but the file does not. That gives an invalid handle, so callers have to
    // check it before they use the data.
    const PooledFileReference missing (&mc, "{EXP::Brass}missing.png", FileHandlerBase::Images);
    EXPECT_FALSE (handler.loadImageReference (missing).isValid());
}

// Walks through an update of a bank that is already loaded: find the target, stage the files,
// check the header, commit, reload, finish. The pointer to the old expansion is not used after the
// reload.
TEST_F (ExpansionHandlerTest, InstalledBankReplacesTheLoadedExpansionAndFindsItsSamples)
{
    handler.createAvailableExpansions();
    auto* loaded = handler.getExpansionFromName ("Brass");
    ASSERT_NE (loaded, nullptr);

    // Lies outside the expansions folder, so the expansion has to find its samples through what
    // the installation recorded and not in its own Samples folder.
    const auto sampleFolder = root.getFile().getChildFile ("Library");
    ASSERT_TRUE (sampleFolder.createDirectory().wasOk());

    auto* metadata = new juce::DynamicObject();
    metadata->setProperty ("VxiName", "Brass");
    const auto target = handler.getExpansionTargetFolder (juce::var (metadata));
    ASSERT_EQ (target, loaded->getRootFolder());

    // What the install job does around the extraction.
    ExpansionInstallTransaction t (target, sampleFolder);
    ASSERT_TRUE (t.begin().wasOk());

    // The header starts out among the staged samples, as if it had been extracted there together
    // with the sample file beside it.
    const auto header = t.getStagedSampleFolder().getChildFile (ExpansionArchiveHeader::headerFileName);
    writeBinaryInfo (header, "Brass");
    header.getSiblingFile ("Brass.ch1").replaceWithText ("samples");

    // The check comes before the move and before the commit, so a header that does not fit the
    // target would stop the test while the installed bank is still untouched.
    ASSERT_TRUE (ExpansionArchiveHeader::check (header, target).wasOk());
    ASSERT_TRUE (header.moveFileTo (t.getStagedExpansionFolder().getChildFile (Expansion::intermediateInfoFileName)));
    ASSERT_TRUE (t.commit().wasOk());

    // Brass is already listed, so a plain scan sees nothing new even though its content was
    // exchanged. Only reinitialising picks up the installed version.
    EXPECT_FALSE (handler.createAvailableExpansions());
    handler.reinitialiseExpansions();

    auto* installed = handler.getExpansionFromRootFile (target);
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (installed->getExpansionType(), Expansion::Intermediate);
    EXPECT_EQ (installed->getSubDirectory (FileHandlerBase::Samples), sampleFolder);
    EXPECT_EQ (installed->getSubDirectory (FileHandlerBase::Samples).getChildFile ("Brass.ch1").loadFileAsString(), "samples");

    // Finishing comes last, after the reloaded bank has proved usable; until then the transaction
    // is committed but not closed.
    ASSERT_TRUE (t.finish().wasOk());
    EXPECT_EQ (handler.getListOfAvailableExpansions(), juce::StringArray ("Brass", "Plain", "Strings Deluxe"));
}

// An installation that was committed but not finished counts as not done: the next start has to
// bring back the old bank, expansion folder and samples together, and clear away the work folder.
TEST_F (ExpansionHandlerTest, TheFirstScanBringsBackTheBankOfAnInstallThatTheProgramDidNotFinish)
{
    /** Every disk operation fails once the program has "ended". */
    struct EndedOperations  : public ExpansionInstallTransaction::FileOperations
    {
        // The flag is tested first in each of these, so after the end no real operation is started
        // and the disk stays as it was at that moment.
        bool createDirectory (const juce::File& f) override                 { return ! ended && FileOperations::createDirectory (f); }
        bool move (const juce::File& s, const juce::File& t) override       { return ! ended && FileOperations::move (s, t); }
        bool deleteRecursively (const juce::File& f) override               { return ! ended && FileOperations::deleteRecursively (f); }
        bool writeText (const juce::File& f, const juce::String& text) override { return ! ended && FileOperations::writeText (f, text); }
        bool copy (const juce::File& s, const juce::File& t) override       { return ! ended && FileOperations::copy (s, t); }

        bool ended = false;
    };

    const auto target = folder.getChildFile ("Brass");
    const auto sampleFolder = root.getFile().getChildFile ("Library");
    ASSERT_TRUE (sampleFolder.createDirectory().wasOk());

    {
        // The bank as an earlier installation left it.
        ExpansionInstallTransaction previous (target, sampleFolder);
        ASSERT_TRUE (previous.begin().wasOk());
        writeBinaryInfo (previous.getStagedExpansionFolder().getChildFile (Expansion::intermediateInfoFileName), "Brass");
        previous.getStagedSampleFolder().getChildFile ("Brass.ch1").replaceWithText ("old samples");
        ASSERT_TRUE (previous.commit().wasOk());
        ASSERT_TRUE (previous.finish().wasOk());
    }

    {
        auto ops = std::make_unique<EndedOperations>();
        // The operations move into the transaction on the next line, so the flag is reached
        // through this pointer. It is set while the transaction still exists.
        auto* ended = &ops->ended;
        ExpansionInstallTransaction t (target, sampleFolder, std::move (ops));
        ASSERT_TRUE (t.begin().wasOk());
        writeBinaryInfo (t.getStagedExpansionFolder().getChildFile (Expansion::intermediateInfoFileName), "Brass");
        t.getStagedExpansionFolder().getChildFile ("new.txt").replaceWithText ("new");
        t.getStagedSampleFolder().getChildFile ("Brass.ch1").replaceWithText ("new samples");
        // The commit succeeds, but finish is not called. The flag is set before the scope closes,
        // so the transaction's destructor can't change the disk either, just as if the program had
        // been killed here.
        ASSERT_TRUE (t.commit().wasOk());
        *ended = true;
    }

    // Rules out a mixed state before the recovery, with the new expansion folder next to the old
    // samples.
    ASSERT_FALSE (target.getChildFile ("new.txt").existsAsFile() && sampleFolder.getChildFile ("Brass.ch1").loadFileAsString() == "old samples");

    // Stands for the next program start. Nothing but its first scan is asked to do the recovery.
    ExpansionHandler next (&mc);
    next.setExpansionFolder (folder);
    next.createAvailableExpansions();

    ASSERT_NE (next.getExpansionFromName ("Brass"), nullptr);
    EXPECT_FALSE (target.getChildFile ("new.txt").exists());
    EXPECT_EQ (sampleFolder.getChildFile ("Brass.ch1").loadFileAsString(), "old samples");
    EXPECT_FALSE (folder.getChildFile (".Brass.install").exists());
    // The fixture's broken folder may still be reported; the recovered bank must not be the first
    // entry.
    EXPECT_TRUE (next.getInitialisationErrors().isEmpty() || next.getInitialisationErrors().getFirst().rootFolder != target);

    // A new installation into the same target must be able to begin, so nothing of the interrupted
    // one may block it.
    ExpansionInstallTransaction again (target, sampleFolder);
    EXPECT_TRUE (again.begin().wasOk());
}

// The interruption comes earlier here, in the middle of the commit, when the expansion folder has
// been moved away and no new one is in its place. A scan that collected the folders before
// recovering would miss Brass altogether.
TEST_F (ExpansionHandlerTest, TheFirstScanLoadsABankWhoseFolderOnlyItsRecoveryPutBack)
{
    const auto target = folder.getChildFile ("Brass");
    const auto sampleFolder = root.getFile().getChildFile ("Library");
    ASSERT_TRUE (sampleFolder.createDirectory().wasOk());
    // Removes the fixture's folder so that the bank below is a first installation, made entirely
    // by the transaction.
    ASSERT_TRUE (target.deleteRecursively());

    {
        ExpansionInstallTransaction previous (target, sampleFolder);
        ASSERT_TRUE (previous.begin().wasOk());
        writeBinaryInfo (previous.getStagedExpansionFolder().getChildFile (Expansion::intermediateInfoFileName), "Brass");
        previous.getStagedSampleFolder().getChildFile ("Brass.ch1").replaceWithText ("old samples");
        ASSERT_TRUE (previous.commit().wasOk());
        ASSERT_TRUE (previous.finish().wasOk());
    }

    /** The program ends right after the previous expansion folder was moved aside. */
    struct EndingOperations  : public ExpansionInstallTransaction::FileOperations
    {
        explicit EndingOperations (juce::File f) : expansionFolder (f) {}

        bool createDirectory (const juce::File& f) override                 { return ! ended && FileOperations::createDirectory (f); }
        bool deleteRecursively (const juce::File& f) override               { return ! ended && FileOperations::deleteRecursively (f); }
        bool writeText (const juce::File& f, const juce::String& text) override { return ! ended && FileOperations::writeText (f, text); }
        bool copy (const juce::File& s, const juce::File& t) override       { return ! ended && FileOperations::copy (s, t); }

        // Lets the move of the expansion folder succeed and ends the program directly after it:
        // that call still returns true, and the next operation of any kind fails. Moves from other
        // places leave the flag alone, so the commit gets exactly as far as this step.
        bool move (const juce::File& s, const juce::File& t) override
        {
            if (ended || ! FileOperations::move (s, t))
                return false;

            ended = s == expansionFolder;
            return true;
        }

        juce::File expansionFolder;
        bool ended = false;
    };

    {
        ExpansionInstallTransaction t (target, sampleFolder, std::make_unique<EndingOperations> (target));
        ASSERT_TRUE (t.begin().wasOk());
        writeBinaryInfo (t.getStagedExpansionFolder().getChildFile (Expansion::intermediateInfoFileName), "Brass");
        t.getStagedSampleFolder().getChildFile ("Brass.ch1").replaceWithText ("new samples");
        // Unlike in the test before, the commit itself notices the failing operations. It can't
        // undo its first steps, as the disk operations for that fail too.
        EXPECT_TRUE (t.commit().failed());
    }

    // Makes sure that the interruption hit the intended moment; with the folder still there, the
    // scan would find Brass without any recovery.
    ASSERT_FALSE (target.exists());

    ExpansionHandler next (&mc);
    next.setExpansionFolder (folder);
    next.createAvailableExpansions();

    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (sampleFolder.getChildFile ("Brass.ch1").loadFileAsString(), "old samples");
    EXPECT_NE (next.getExpansionFromName ("Brass"), nullptr);
}

// The class of an expansion follows its type: encrypted and intermediate folders become a
// ScriptEncryptedExpansion, file-based ones do not. The key has to be set before the scan, or the
// encrypted folder would end as an error.
TEST_F (ExpansionHandlerTest, AFolderWithADataArchiveBecomesAnEncryptedKindExpansionAndOthersStayPlain)
{
    const auto previous = ProjectInfo::get();
    auto keyed = previous;
    keyed.expansionKey = "project key";
    ProjectInfo::set (keyed);

    const auto secret = folder.getChildFile ("Secret");
    const auto infoFile = secret.getChildFile (Expansion::encryptedInfoFileName);
    writeBinaryInfo (infoFile, "Secret Strings");
    juce::MemoryBlock data;
    ASSERT_TRUE (infoFile.loadFileAsData (data));
    Expansion::createCipher ("project key")->encrypt (data);
    ASSERT_TRUE (infoFile.replaceWithData (data.getData(), data.getSize()));

    ASSERT_TRUE (handler.createAvailableExpansions());

    struct Case
    {
        const char* folderName;
        Expansion::ExpansionType type;
        bool encryptedKind;
    };

    const Case cases[] = {
        { "Secret",  Expansion::Encrypted,    true },
        { "Brass",   Expansion::Intermediate, true },
        { "Strings", Expansion::FileBased,    false },
        { "Plain",   Expansion::FileBased,    false },
    };

    for (const auto& c : cases)
    {
        // Looked up by folder because two of the four carry a name that differs from their folder.
        auto* e = handler.getExpansionFromRootFile (folder.getChildFile (c.folderName));
        ASSERT_NE (e, nullptr) << c.folderName;
        EXPECT_EQ (e->getExpansionType(), c.type) << c.folderName;
        EXPECT_EQ (dynamic_cast<ScriptEncryptedExpansion*> (e) != nullptr, c.encryptedKind) << c.folderName;
    }

    ProjectInfo::set (previous);
}

// An existing object can't change its class, so a folder whose type has changed needs a new
// object. Both directions are covered, and the expansions are looked up again by folder after the
// reload.
TEST_F (ExpansionHandlerTest, AFolderEncodedOrDecodedInPlaceGetsTheClassOfItsNewTypeWhenReinitialised)
{
    ASSERT_TRUE (handler.createAvailableExpansions());

    const auto strings = folder.getChildFile ("Strings");
    const auto brass = folder.getChildFile ("Brass");

    // Strings ships an archive from now on; Brass loses its archive and is a plain folder.
    writeBinaryInfo (strings.getChildFile (Expansion::intermediateInfoFileName), "Strings Deluxe");
    // Leaves a folder without any description, like the fixture's Plain. Strings, in contrast,
    // keeps its XML file next to the new binary one, and the binary one decides its type.
    ASSERT_TRUE (brass.getChildFile (Expansion::intermediateInfoFileName).deleteFile());

    handler.reinitialiseExpansions();

    struct Case
    {
        juce::File rootFolder;
        Expansion::ExpansionType type;
        bool encryptedKind;
    };

    const Case cases[] = {
        { strings, Expansion::Intermediate, true },
        { brass,   Expansion::FileBased,    false },
    };

    for (const auto& c : cases)
    {
        auto* e = handler.getExpansionFromRootFile (c.rootFolder);
        ASSERT_NE (e, nullptr) << c.rootFolder.getFileName();
        EXPECT_EQ (e->getExpansionType(), c.type) << c.rootFolder.getFileName();
        EXPECT_EQ (dynamic_cast<ScriptEncryptedExpansion*> (e) != nullptr, c.encryptedKind) << c.rootFolder.getFileName();
    }

    // Neither change of type may leave the old object in the list or lose the folder: Brass, Plain
    // and Strings are still three.
    EXPECT_EQ (handler.getNumExpansions(), 3);
}

// Uses an Expansion on its own, without a handler or a scan. The empty folder has no description,
// so the name falls back to the folder name.
TEST (Expansion, UseCounterTellsWhetherItIsInUse)
{
    testing::TestMainController mc;
    juce::TemporaryFile root;
    root.getFile().createDirectory();

    Expansion e (&mc, root.getFile());
    ASSERT_TRUE (e.initialise ({}).wasOk());
    EXPECT_EQ (e.getName(), root.getFile().getFileName());
    EXPECT_FALSE (e.isInUse());

    // One increment and one decrement bring the count from 0 to 1 and back, so every user that
    // increments must also decrement or the expansion stays in use.
    e.incrementUseCount();
    EXPECT_TRUE (e.isInUse());
    e.decrementUseCount();
    EXPECT_FALSE (e.isInUse());
}

} // namespace orvo
