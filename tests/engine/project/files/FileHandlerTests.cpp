/*
 * Tests how the file handlers find and restore what belongs to a project, a finished product or an
 * expansion: sub-folders and their redirects, presets, pools, sample maps and networks. Tests that
 * write to the application-data folder first create a ScopedAppData, because the handlers derive
 * their paths from the global ProjectInfo. Embedded data is built as value trees, compressed in
 * memory and handed to the handler, and the checks then look at the disk, the returned result and
 * the overlay. ProjectInfo and the missing-sample finder are shared by the whole process, so they
 * are put back after use.
 */
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/WithoutADisplay.h"

namespace orvo
{
using testing::PoolsTestProject;
using testing::ScopedAnswers;

namespace
{
    /** Points the application-data folder at a company of its own and removes it again. */
    struct ScopedAppData
    {
        // The application-data path is made of the company and product names, so a random company
        // name gives each test a folder that no other test or installed product shares.
        ScopedAppData()
        {
            auto info = previous;
            info.companyName = "orvo-pools-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
            info.productName = "Test Product";
            ProjectInfo::set (info);
        }

        ~ScopedAppData()
        {
            // The parent of the product's folder is the random company folder, which goes with all
            // it holds. This has to run before the old info is set back: afterwards the same call
            // would name the previous company's folder and delete that one.
            FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
            ProjectInfo::set (previous);
        }

        // Initialised before the constructor's body runs, so it holds the info as it was before
        // the change.
        const ProjectInfo previous = ProjectInfo::get();
    };

    juce::MemoryBlock compressPresets (const juce::ValueTree& presets)
    {
        juce::MemoryBlock mb;
        // Data compressed with a dictionary can be read back only with the same one, so the
        // provider here has to match the one that createFactoryUserPresets() reads with.
        zstd::ZCompressor<UserPresetDictionaryProvider> compressor (2, 19);
        EXPECT_TRUE (compressor.compress (presets, mb).wasOk());
        return mb;
    }

    // Gives the embedded form of one preset: FileName is its path below the preset folder,
    // sub-folders included, and the child is what ends up in that file, with Preset as the root
    // tag.
    juce::ValueTree makePresetFile (const juce::String& name)
    {
        juce::ValueTree file ("PresetFile");
        file.setProperty ("FileName", name, nullptr);

        juce::ValueTree preset ("Preset");
        preset.setProperty ("Version", "1.0.0", nullptr);
        file.appendChild (preset, nullptr);
        return file;
    }
}

TEST (FileHandlerBase, SubDirectoryNamesAndWildcards)
{
    struct Case { FileHandlerBase::SubDirectories type; const char* name; const char* wildcard; };

    // DspNetworks is the one name in this table without a trailing slash, so text that is joined
    // straight to it needs its own separator.
    const Case cases[] =
    {
        { FileHandlerBase::AudioFiles,           "AudioFiles/",           "*.wav;*.aif;*.aiff;*.pemra;*.flac;*.WAV;*.AIF;*.AIFF;*.PEMRA;*.FLAC" },
        { FileHandlerBase::Images,               "Images/",               "*.jpg;*.png;*.PNG;*.JPG" },
        { FileHandlerBase::SampleMaps,           "SampleMaps/",           "*.xml" },
        { FileHandlerBase::MidiFiles,            "MidiFiles/",            "*.mid;*.MID" },
        { FileHandlerBase::UserPresets,          "UserPresets/",          "*.preset" },
        { FileHandlerBase::Samples,              "Samples/",              "*.wav;*.aif;*.aiff;*.pemra;*.flac;*.WAV;*.AIF;*.AIFF;*.PEMRA;*.FLAC" },
        { FileHandlerBase::Scripts,              "Scripts/",              "*.js" },
        { FileHandlerBase::Binaries,             "Binaries/",             "*.*" },
        { FileHandlerBase::Presets,              "Presets/",              "*.vip" },
        { FileHandlerBase::XMLPresetBackups,     "XmlPresetBackups/",     "*.xml" },
        { FileHandlerBase::AdditionalSourceCode, "AdditionalSourceCode/", "*.*" },
        { FileHandlerBase::Documentation,        "Documentation/",        "*.*" },
        { FileHandlerBase::DspNetworks,          "DspNetworks",           "*.xml" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FileHandlerBase::getIdentifier (c.type), c.name);
        EXPECT_EQ (FileHandlerBase::getWildcardForFiles (c.type), c.wildcard) << c.name;
    }
}

TEST (FileHandlerBase, SubDirectoryFollowsAnExistingRedirectOnly)
{
    PoolsTestProject p;
    const auto scripts = p.root.getChildFile ("Scripts");
    const auto elsewhere = p.root.getChildFile ("elsewhere");

    EXPECT_EQ (p.handler.getSubDirectory (FileHandlerBase::Scripts), scripts);

    scripts.createDirectory();
    FileHandlerBase::getLinkFile (scripts).replaceWithText (elsewhere.getFullPathName());
    // The link is written, but its target doesn't exist yet, so the answer is still Scripts.
    // Creating the target below, with the link left as it is, switches the answer for the same
    // handler: the redirect is looked up again and not remembered from the first call.
    EXPECT_EQ (p.handler.getSubDirectory (FileHandlerBase::Scripts), scripts);

    elsewhere.createDirectory();
    EXPECT_EQ (p.handler.getSubDirectory (FileHandlerBase::Scripts), elsewhere);
}

TEST (FileHandlerBase, CreateLinkFile)
{
    PoolsTestProject p;
    const auto folder = p.root.getChildFile ("Samples");
    const auto link = FileHandlerBase::getLinkFile (folder);
    const auto first = p.root.getChildFile ("first");
    const auto second = p.root.getChildFile ("second");
    first.createDirectory();
    second.createDirectory();

    {
        // While this object lives, questions are answered with no, counted, and their texts kept.
        // The first two calls therefore can't owe their success to a yes.
        ScopedAnswers answers (false);

        // A new link is written without a question, the folder created on the way.
        EXPECT_TRUE (FileHandlerBase::createLinkFile (folder, first));
        EXPECT_EQ (link.loadFileAsString(), first.getFullPathName());

        // The same target again changes nothing and asks nothing.
        EXPECT_TRUE (FileHandlerBase::createLinkFile (folder, first));
        EXPECT_EQ (answers.getNumAsked(), 0);

        // Replacing an existing link asks; a no keeps it.
        EXPECT_FALSE (FileHandlerBase::createLinkFile (folder, second));
        // An assertion and not an expectation, since the next lines read entry 0 of the recorded
        // titles and messages.
        ASSERT_EQ (answers.getNumAsked(), 1);
        EXPECT_EQ (answers.titles[0], "Already there");
        EXPECT_EQ (answers.messages[0], "Link redirect file exists. Do you want to replace it?");
        EXPECT_EQ (link.loadFileAsString(), first.getFullPathName());
    }

    {
        // With a yes, the call that was refused above replaces the link, and the folder now
        // resolves to the second target.
        ScopedAnswers answers (true);
        EXPECT_TRUE (FileHandlerBase::createLinkFile (folder, second));
        EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (folder), second);
    }

    // A target that is no folder removes the link.
    EXPECT_FALSE (FileHandlerBase::createLinkFile (folder, p.root.getChildFile ("missing")));
    EXPECT_FALSE (link.exists());
    EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (folder), folder);
}

// Nobody can be asked whether to replace a link in a program without a display: the link
// stays, and the call says it wasn't written.
TEST (FileHandlerBase, WithoutADisplayAnExistingLinkIsKept)
{
    // No ScopedAnswers is set up in here, as it would answer the question itself and hide what
    // happens when no dialog can be shown.
    testing::expectToPassWithoutADisplay ([]
    {
        PoolsTestProject p;
        const auto folder = p.root.getChildFile ("Samples");
        const auto link = FileHandlerBase::getLinkFile (folder);
        const auto first = p.root.getChildFile ("first");
        const auto second = p.root.getChildFile ("second");
        first.createDirectory();
        second.createDirectory();

        ASSERT_TRUE (FileHandlerBase::createLinkFile (folder, first));
        EXPECT_FALSE (FileHandlerBase::createLinkFile (folder, second));
        EXPECT_EQ (link.loadFileAsString(), first.getFullPathName());
        EXPECT_EQ (FileHandlerBase::getFolderOrRedirect (folder), first);
    });
}

TEST (FrontendHandler, FoldersLiveInTheProductsApplicationDataFolder)
{
    ScopedAppData appData;
    // Read after ScopedAppData has changed the names, so the expected path below is built from the
    // test's own company and product.
    const auto info = ProjectInfo::get();

    const auto dir = FrontendHandler::getAppDataDirectory();
    EXPECT_EQ (dir, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                        .getChildFile (info.companyName).getChildFile (info.productName));
    // The test has made no such folder itself, so getAppDataDirectory() has to create it and not
    // merely name it.
    EXPECT_TRUE (dir.isDirectory());

    testing::TestMainController mc;
    auto& handler = mc.getSampleManager().getFileHandler();

    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::UserPresets), dir.getChildFile ("User Presets"));
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Samples), dir.getChildFile ("Samples"));
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::AudioFiles), dir.getChildFile ("AudioFiles"));
    // The front end has no folder for images and says so with an empty File. A caller has to check
    // for that before it builds a path from the answer.
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Images), juce::File());
    EXPECT_TRUE (handler.getDefaultUserPresetName().isEmpty());
    // Without a processor the default folder is the answer, and the call creates it, as the next
    // line checks.
    EXPECT_EQ (FileHandlerBase::getGlobalScriptFolder (nullptr), dir.getChildFile ("scripts"));
    EXPECT_TRUE (dir.getChildFile ("scripts").isDirectory());

    const auto samples = dir.getChildFile ("elsewhere");
    samples.createDirectory();
    // The handler was built before this change and still gives the new folder below, so the sample
    // location must not be fixed when a handler is constructed.
    EXPECT_TRUE (FrontendHandler::setSampleLocation (samples));
    EXPECT_EQ (handler.getSubDirectory (FileHandlerBase::Samples), samples);
}

TEST (FileHandlerBase, GlobalScriptFolderIsTheFolderOfTheSetting)
{
    ScopedAppData appData;
    const auto defaultFolder = FrontendHandler::getAppDataDirectory().getChildFile ("scripts");
    const auto chosen = FrontendHandler::getAppDataDirectory().getChildFile ("shared scripts");
    ASSERT_TRUE (chosen.createDirectory());

    testing::SettingsTestController mc (false);
    auto& data = mc.createData();

    // The front end loads no scripting group: the test gives the key one.
    auto root = data.getSettingsRoot();
    auto group = root.getOrCreateChildWithName (OrvoSettings::GroupIds::ScriptingSettings, nullptr);
    auto key = group.getOrCreateChildWithName (OrvoSettings::KeyIds::GlobalScriptPath, nullptr);

    const auto storeSetting = [&key] (const juce::var& value)
    {
        key.setProperty (OrvoSettings::PropertyIds::value, value, nullptr);
    };

    struct Case { juce::var stored; bool withProcessor; juce::File expected; };

    // The stored path counts when a processor is given and the path is absolute. The second row
    // stores the same valid path but passes no processor, and the third stores a relative path;
    // both fall back to the default folder, so a relative path isn't resolved against anything.
    const Case cases[] = {
        { chosen.getFullPathName(), true,  chosen },
        { chosen.getFullPathName(), false, defaultFolder },
        { "relative",               true,  defaultFolder },
    };

    for (const auto& c : cases)
    {
        storeSetting (c.stored);
        auto* p = c.withProcessor ? static_cast<Processor*> (mc.getMainSynthChain()) : nullptr;
        EXPECT_EQ (FileHandlerBase::getGlobalScriptFolder (p), c.expected) << c.stored.toString();
    }
}

TEST (FrontendHandler, FactoryPresetsAreWrittenOnlyWhenTheFolderIsMissing)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    // A cast to a reference throws std::bad_cast if the handler is of another type, so the test
    // fails here and doesn't go on with a null pointer.
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    juce::ValueTree presets ("UserPresets");
    presets.appendChild (makePresetFile ("Bank/Soft.preset"), nullptr);
    presets.appendChild (makePresetFile ("../../Escaped.preset"), nullptr);
    presets.appendChild (makePresetFile ("/tmp/Absolute.preset"), nullptr);

    const auto folder = FrontendHandler::getPresetFolder();
    const auto r = handler.createFactoryUserPresets (compressPresets (presets));

    // One refused name doesn't stop the rest: the result carries the error, and Bank/Soft.preset
    // is still written.
    EXPECT_TRUE (r.getErrorMessage().contains ("../../Escaped.preset"));
    EXPECT_TRUE (folder.getChildFile ("Bank/Soft.preset").existsAsFile());
    // Two levels up from the preset folder is a sibling of its parent, which the second check
    // looks at. The first check covers the place one level up.
    EXPECT_FALSE (folder.getSiblingFile ("Escaped.preset").exists());
    EXPECT_FALSE (folder.getParentDirectory().getSiblingFile ("Escaped.preset").exists());
    // No folder with this suffix may remain after the call, even when some of the presets were
    // refused.
    EXPECT_FALSE (folder.getSiblingFile (folder.getFileName() + ".incomplete").exists());

    auto xml = juce::parseXML (folder.getChildFile ("Bank/Soft.preset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Preset");

    // The stored form: lines end in a carriage return and a line feed.
    EXPECT_TRUE (folder.getChildFile ("Bank/Soft.preset").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // A second start keeps what the user has.
    folder.getChildFile ("Bank/Soft.preset").replaceWithText ("edited");
    // The same tree gave an error above because of its names. It gives none now, as an existing
    // preset folder ends the call before the names are judged.
    EXPECT_TRUE (handler.createFactoryUserPresets (compressPresets (presets)).wasOk());
    EXPECT_EQ (folder.getChildFile ("Bank/Soft.preset").loadFileAsString(), "edited");
}

TEST (FrontendHandler, PresetCollectionHoldsEveryPresetFileOfTheUserPresetFolderByItsPath)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    const auto& handler = dynamic_cast<const FrontendHandler&> (mc.getSampleManager().getFileHandler());
    const auto folder = FrontendHandler::getPresetFolder();

    EXPECT_EQ (handler.getPresetCollection().getNumChildren(), 0);
    ASSERT_TRUE (folder.createDirectory());

    const auto controls = "<Preset><Control Processor=\"Script\" a=\"0.25\"/><Control Processor=\"Other\"/></Preset>";
    ASSERT_TRUE (folder.getChildFile ("Controls.xml").replaceWithText (controls));
    // File::create() also makes the missing Bank folder; replaceWithText() doesn't make parent
    // folders on its own.
    ASSERT_TRUE (folder.getChildFile ("Bank/Soft.xml").create());
    ASSERT_TRUE (folder.getChildFile ("Bank/Soft.xml").replaceWithText ("<Preset><Control Processor=\"Script\"/></Preset>"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not a preset"));
    ASSERT_TRUE (folder.getChildFile ("Other.xml").replaceWithText ("<Other Processor=\"Script\"/>"));

    const auto collection = handler.getPresetCollection();
    // Four files give two entries: notes.txt is no XML file, and the root tag of Other.xml isn't
    // Preset.
    ASSERT_EQ (collection.getNumChildren(), 2);

    // An entry is the parsed preset with its path relative to the preset folder added as FileName,
    // so a file in a sub-folder is looked up as Bank/Soft.xml. The controls are direct children of
    // the entry and keep their attributes.
    const auto entry = collection.getChildWithProperty ("FileName", "Controls.xml");
    ASSERT_TRUE (entry.hasType ("Preset"));
    EXPECT_EQ (entry.getChildWithProperty ("Processor", "Script")["a"].toString(), "0.25");
    EXPECT_TRUE (entry.getChildWithProperty ("Processor", "Other").isValid());
    EXPECT_TRUE (collection.getChildWithProperty ("FileName", "Bank/Soft.xml").getChildWithProperty ("Processor", "Script").isValid());
}

// A sub-folder of the user-preset folder that links back to a folder above it is walked once:
// the link would give every preset again at each level.
TEST (FrontendHandler, PresetCollectionWalksAFolderLinkedBackIntoItselfOnce)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    const auto& handler = dynamic_cast<const FrontendHandler&> (mc.getSampleManager().getFileHandler());
    const auto folder = FrontendHandler::getPresetFolder();

    ASSERT_TRUE (folder.getChildFile ("Bank").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Bank/Soft.xml").replaceWithText ("<Preset><Control Processor=\"Script\"/></Preset>"));
    // The argument is the link to create and the object is its target, so Bank/Up points to the
    // preset folder. Followed without a check, it would give Bank/Up/Bank/Soft.xml, then
    // Bank/Up/Bank/Up/Bank/Soft.xml, and so on.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Bank/Up"), true));

    const auto collection = handler.getPresetCollection();
    ASSERT_EQ (collection.getNumChildren(), 1);
    EXPECT_EQ (collection.getChild (0)["FileName"].toString(), "Bank/Soft.xml");
}

TEST (FrontendHandler, FactoryPresetNamesTooDeepToWalkAreRefused)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    // 25,000 folders: one stack frame per folder overflowed the stack in the folder check.
    juce::String deep;

    for (int i = 0; i < 25000; ++i)
        deep << "a/";

    juce::ValueTree presets ("UserPresets");
    presets.appendChild (makePresetFile ("Bank/Soft.preset"), nullptr);
    presets.appendChild (makePresetFile (deep + "Deep.preset"), nullptr);

    const auto r = handler.createFactoryUserPresets (compressPresets (presets));

    EXPECT_TRUE (r.getErrorMessage().contains ("folders deep"));
    EXPECT_TRUE (FrontendHandler::getPresetFolder().getChildFile ("Bank/Soft.preset").existsAsFile());
    // The deep name is refused before any part of its path is made, so not even its first folder
    // exists, while the other preset in the same tree is written.
    EXPECT_FALSE (FrontendHandler::getPresetFolder().getChildFile ("a").exists());
}

TEST (FrontendHandler, UnreadableFactoryPresetsCreateNoFolder)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    juce::MemoryBlock garbage;
    garbage.append ("garbage", 7);

    // The data has to be unpacked before the folder is made. A folder left behind by a failed
    // start would count as the user's own at the next one, and the factory presets would then not
    // be written.
    EXPECT_TRUE (handler.createFactoryUserPresets (garbage).failed());
    EXPECT_FALSE (FrontendHandler::getPresetFolder().exists());
}

TEST (FrontendHandler, FactoryPresetsThatDoNotFitOnTheDiskCreateNoFolder)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    juce::ValueTree presets ("UserPresets");
    presets.appendChild (makePresetFile ("Bank/Soft.preset"), nullptr);

    const auto folder = FrontendHandler::getPresetFolder();
    // Declared outside the block so that the checks run once the disk has room again. juce::Result
    // has no public default constructor, and starting from ok() means that a failure seen below
    // can come only from the call.
    juce::Result r = juce::Result::ok();

    {
        const testing::ScopedFullDisk fullDisk (16);
        r = handler.createFactoryUserPresets (compressPresets (presets));
    }

    EXPECT_TRUE (r.failed());
    EXPECT_FALSE (folder.exists()) << "the next start would keep cut-short presets";
    EXPECT_FALSE (folder.getSiblingFile (folder.getFileName() + ".incomplete").exists());
}

TEST (FrontendHandler, NetworkLookupPrefersEmbeddedNetworksThenCompiledOnes)
{
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    juce::ValueTree networks ("Networks");
    juce::ValueTree embedded ("Network");
    embedded.setProperty ("ID", "reverb", nullptr);
    networks.appendChild (embedded, nullptr);
    handler.setNetworks (networks);
    // Both sources know reverb, but only this provider knows delay, so the first lookup tests the
    // order of the sources and the second the fallback.
    handler.setCompiledNetworkIdProvider ([] { return juce::StringArray ({ "reverb", "delay" }); });

    // Two ValueTrees are equal when they refer to the same shared node, not when their contents
    // match. The handler therefore has to give out the embedded tree itself; a copy would fail
    // here.
    EXPECT_EQ (handler.getEmbeddedNetwork ("reverb"), embedded);

    const auto compiled = handler.getEmbeddedNetwork ("delay");
    // The provider supplies nothing but an ID, so the handler builds the tree around it: a Network
    // with a single container.chain node, both carrying that ID.
    EXPECT_EQ (compiled.getType(), juce::Identifier ("Network"));
    EXPECT_EQ (compiled["ID"].toString(), "delay");
    ASSERT_EQ (compiled.getNumChildren(), 1);
    EXPECT_EQ (compiled.getChild (0).getType(), juce::Identifier ("Node"));
    EXPECT_EQ (compiled.getChild (0)["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (compiled.getChild (0)["ID"].toString(), "delay");

    EXPECT_FALSE (handler.getEmbeddedNetwork ("unknown").isValid());
}

TEST (FrontendHandler, SampleCheckReportsTheFirstMissingSample)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    // Two embedded maps: one complete, one missing a sample.
    juce::ValueTree poolTree ("PoolData");

    for (auto id : { "Complete", "Broken" })
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);

        juce::MemoryBlock frame;
        // There are two layers of compression: each map is packed by itself with the sample-map
        // dictionary, and the pool tree around the maps is packed again below without a
        // dictionary. Swapping the providers would make the data unreadable for the handler.
        zstd::ZCompressor<SampleMapDictionaryProvider> (2, 19).compress (map, frame);

        juce::ValueTree e ("Entry");
        e.setProperty ("ID", juce::String (id) + ".xml", nullptr);
        e.setProperty ("Data", frame, nullptr);
        poolTree.appendChild (e, nullptr);
    }

    juce::MemoryBlock poolData;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (poolTree, poolData);
    ASSERT_TRUE (handler.restorePool (FileHandlerBase::SampleMaps, poolData).wasOk());

    // Replaces the search on disk: the finder returns the name of a missing sample, or an empty
    // string if the map is complete. It is set through a static function and so isn't tied to this
    // handler.
    FileHandlerBase::setMissingSampleFinder ([] (const juce::ValueTree& map, const juce::File&, const juce::Array<juce::File>&)
    {
        return map["ID"].toString() == "Broken" ? juce::String ("piano/C3.wav") : juce::String();
    });

    // With true, one complete map is enough, so Complete makes up for Broken. With false, the
    // sample that Broken lacks is reported, and areSamplesFound() changes to the outcome of that
    // later check.
    EXPECT_TRUE (handler.checkSampleReferences (true).isEmpty());
    EXPECT_TRUE (handler.areSamplesFound());

    EXPECT_EQ (handler.checkSampleReferences (false), "piano/C3.wav");
    EXPECT_FALSE (handler.areSamplesFound());
    EXPECT_EQ (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::SamplesNotFound);
    EXPECT_EQ (mc.getCurrentOverlayMessage(), "The sample piano/C3.wav was not found.");

    // The finder would outlive this test otherwise and decide the result of later ones.
    FileHandlerBase::setMissingSampleFinder ({});
}

TEST (FrontendHandler, ASampleMapThatCannotBeReadIsReportedAndShownAsTheOverlay)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    // One complete map and one whose data is no compressed map.
    juce::ValueTree poolTree ("PoolData");

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "Complete", nullptr);
    juce::MemoryBlock frame;
    zstd::ZCompressor<SampleMapDictionaryProvider> (2, 19).compress (map, frame);

    // The pair type is written out for both elements because the loop deduces one element type
    // from the braces.
    for (const auto& [id, data] : { std::pair<const char*, juce::MemoryBlock> ("Complete.xml", frame),
                                    std::pair<const char*, juce::MemoryBlock> ("Broken.xml", juce::MemoryBlock ("garbage", 7)) })
    {
        juce::ValueTree e ("Entry");
        e.setProperty ("ID", id, nullptr);
        e.setProperty ("Data", data, nullptr);
        poolTree.appendChild (e, nullptr);
    }

    juce::MemoryBlock poolData;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (poolTree, poolData);
    ASSERT_TRUE (handler.restorePool (FileHandlerBase::SampleMaps, poolData).wasOk());

    // This finder reports no sample as missing, so the failures below can come only from the map
    // that can't be read.
    FileHandlerBase::setMissingSampleFinder ([] (const juce::ValueTree&, const juce::File&, const juce::Array<juce::File>&)
    {
        return juce::String();
    });

    // Both modes have to report the map. A complete map beside it makes up for a missing sample,
    // but not for data that can't be read.
    for (auto oneCompleteMapIsEnough : { true, false })
    {
        const auto result = handler.checkSampleReferences (oneCompleteMapIsEnough);

        EXPECT_TRUE (result.contains ("Broken.xml")) << result;
        EXPECT_FALSE (handler.areSamplesFound());
        EXPECT_EQ (mc.getCurrentOverlayState(), (int) OverlayMessageBroadcaster::SamplesNotFound);
        EXPECT_EQ (mc.getCurrentOverlayMessage(), FrontendHandler::unreadableMapStart + result + FrontendHandler::unreadableMapEnd);
    }

    FileHandlerBase::setMissingSampleFinder ({});
}

TEST (FrontendHandler, PoolFallsBackToItsResourceFile)
{
    ScopedAppData appData;
    testing::TestMainController mc;
    auto& handler = dynamic_cast<FrontendHandler&> (mc.getSampleManager().getFileHandler());

    EXPECT_EQ (FrontendHandler::getPoolFile (FileHandlerBase::Images).getFileName(), "ImageResources.dat");
    // Empty data sends restorePool() to the pool's resource file, which doesn't exist yet. The
    // same call succeeds below once the file is written.
    EXPECT_TRUE (handler.restorePool (FileHandlerBase::Images, {}).failed());

    juce::MemoryBlock png;
    {
        // The stream trims the block to its final size when it is destroyed, so this scope has to
        // end before png is used as the entry's data.
        juce::MemoryOutputStream mos (png, false);
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 5, 5, true), mos);
    }

    juce::ValueTree tree ("PoolData");
    juce::ValueTree e ("Entry");
    e.setProperty ("ID", "about.png", nullptr);
    e.setProperty ("Data", png, nullptr);
    tree.appendChild (e, nullptr);

    juce::MemoryBlock data;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> (2, 19).compress (tree, data);
    ASSERT_TRUE (FrontendHandler::getPoolFile (FileHandlerBase::Images).replaceWithData (data.getData(), data.getSize()));

    ASSERT_TRUE (handler.restorePool (FileHandlerBase::Images, {}).wasOk());

    // The part after the folder wildcard has to match the ID of the pool entry. The width of 5
    // then shows that the embedded picture was decoded.
    auto image = handler.getPoolCollection().getImagePool().loadFromReference (PooledFileReference (&mc, "{PROJECT_FOLDER}about.png", FileHandlerBase::Images));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getData()->getWidth(), 5);
}

TEST (ProjectHandler, SampleMapWithTheWrongIdIsReported)
{
    PoolsTestProject p;
    testing::writeSampleMapFile (p.getFile (FileHandlerBase::SampleMaps, "Piano.xml"), "Piano");
    // A map's ID has to be its path below the SampleMaps folder without the extension, sub-folders
    // included.
    testing::writeSampleMapFile (p.getFile (FileHandlerBase::SampleMaps, "Strings/Violin.xml"), "Strings/Violin");

    {
        ScopedAnswers answers (true);
        EXPECT_TRUE (p.handler.checkSampleMapIds().wasOk());
        EXPECT_EQ (answers.getNumAsked(), 0);
    }

    // The expected ID is Strings/Viola, so plain Viola is a mismatch. The extension in capitals
    // doesn't keep the file from being checked.
    testing::writeSampleMapFile (p.getFile (FileHandlerBase::SampleMaps, "Strings/Viola.XML"), "Viola");

    ScopedAnswers answers (true);
    const auto r = p.handler.checkSampleMapIds();

    EXPECT_EQ (r.getErrorMessage(), "The SampleMap Viola does not have the correct ID");
    ASSERT_EQ (answers.getNumAsked(), 1);
    EXPECT_EQ (answers.titles[0], "Mismatching SampleMap ID");
}

TEST (ProjectHandler, SampleMapsThatNestTooDeeplyAreSkipped)
{
    PoolsTestProject p;
    testing::writeSampleMapFile (p.getFile (FileHandlerBase::SampleMaps, "Piano.xml"), "Piano");

    // Each tag opens inside the one before it, so the nesting is 200,000 levels deep, and a reader
    // that needs a stack frame for each level would run out of stack.
    juce::MemoryOutputStream deep;
    deep << "<samplemap ID=\"Deep\">";

    for (int i = 0; i < 200000; ++i)
        deep << "<sample>";

    ASSERT_TRUE (p.getFile (FileHandlerBase::SampleMaps, "Deep.xml").replaceWithData (deep.getData(), deep.getDataSize()));

    ScopedAnswers answers (true);
    EXPECT_TRUE (p.handler.checkSampleMapIds().wasOk());

    auto& pool = p.handler.getPoolCollection().getSampleMapPool();
    pool.loadAllFilesFromProjectFolder();
    // Two files lie in the folder and one is loaded: the deep map is passed over without stopping
    // the load of Piano.xml.
    ASSERT_EQ (pool.getNumLoadedFiles(), 1);
    EXPECT_EQ (pool.getReferenceForLoadedFile (0).getFile().getFileName(), "Piano.xml");
}

} // namespace orvo

namespace orvo
{
namespace
{
    void writeNetworkFile (const juce::File& folder, const juce::String& relativePath, const juce::String& text)
    {
        auto f = folder.getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::DspNetworks)).getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        // An ASSERT macro returns from the function it stands in, so this helper has to return
        // void, and a failure ends the helper but not the calling test.
        ASSERT_TRUE (f.replaceWithText (text));
    }

    /** A project's or an expansion's network files: two networks, a stray tree and a file
        that isn't XML.
    */
    void writeNetworkFiles (const juce::File& root)
    {
        writeNetworkFile (root, "Networks/Chorus.xml", "<Network ID=\"Chorus\"><Node FactoryPath=\"container.chain\" ID=\"Chorus\"/></Network>");
        writeNetworkFile (root, "Networks/sub/Delay.xml", "<Network ID=\"Delay\"><Node FactoryPath=\"container.chain\" ID=\"Delay\"/></Network>");
        // Its ID matches the file name, but the root tag isn't Network, so a lookup of Odd has to
        // find nothing.
        writeNetworkFile (root, "Networks/Odd.xml", "<Processor ID=\"Odd\"/>");
        writeNetworkFile (root, "Networks/Broken.xml", "Network ID=Broken, not XML");
    }

    void expectNetworksOfTheFiles (FileHandlerBase& handler)
    {
        struct Case { const char* id; bool found; };

        // Delay lies in a sub-folder and is still found by its plain ID. The lookup is
        // case-sensitive, so chorus doesn't find Chorus.
        for (auto c : { Case { "Chorus", true }, Case { "Delay", true }, Case { "Odd", false }, Case { "Broken", false },
                        Case { "chorus", false }, Case { "", false } })
        {
            const auto network = handler.getEmbeddedNetwork (c.id);
            EXPECT_EQ (network.isValid(), c.found) << c.id;

            if (c.found)
            {
                EXPECT_EQ (network.getType(), juce::Identifier ("Network")) << c.id;
                EXPECT_EQ (network["ID"].toString(), c.id);
                EXPECT_EQ (network.getChild (0)["FactoryPath"].toString(), "container.chain") << c.id;
            }
        }
    }
} // namespace

TEST (ProjectHandler, NetworkReferencesResolveToTheProjectsNetworkFiles)
{
    testing::PoolsTestProject p;
    // Asked before there are any network files. The same handler finds Chorus once they are
    // written, so a miss must not be remembered.
    EXPECT_FALSE (p.handler.getEmbeddedNetwork ("Chorus").isValid());

    writeNetworkFiles (p.root);
    expectNetworksOfTheFiles (p.handler);
}

TEST (Expansion, NetworkReferencesResolveToTheExpansionsOwnNetworkFiles)
{
    testing::TestMainController mc;
    // createTempFile() only picks an unused name and creates nothing, which leaves the name free
    // for the folder made next.
    const auto root = juce::File::createTempFile ("expansion_networks");
    root.createDirectory();
    writeNetworkFiles (root);

    Expansion expansion (&mc, root);
    ASSERT_TRUE (expansion.initialise ({}).wasOk());
    // An expansion is passed as a FileHandlerBase like the project's handler above, so both are
    // held to the same lookup rules, each with its own root folder.
    expectNetworksOfTheFiles (expansion);

    root.deleteRecursively();
}
} // namespace orvo
