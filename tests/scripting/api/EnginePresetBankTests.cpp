#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/main_controller/presets/UserPresetBank.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/scripting/api/CoreApiScript.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace orvo
{
namespace engine_preset_bank_tests
{

// SHA-256 of the three bytes "abc", the first test vector of the standard.
constexpr const char* abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

juce::String quoted (const juce::String& text)
{
    return "'" + text.replace ("\\", "\\\\").replace ("'", "\\'") + "'";
}

juce::String dropperValue (const juce::String& mode, const juce::String& path)
{
    auto* state = new juce::DynamicObject();
    state->setProperty ("sampleMode", mode);
    state->setProperty ("sourcePath", path);
    state->setProperty ("gain", 0.25);
    return "JSON" + juce::JSON::toString (juce::var (state), true);
}

/** Writes a mono 8-bit WAV file whose data chunk holds the bytes as they are, and returns the
    whole file's bytes.
*/
juce::MemoryBlock writeWavHolding (const juce::File& file, const juce::MemoryBlock& dataChunk)
{
    // 8-bit WAV samples are unsigned: the writer adds 128 to the top byte of each sample.
    std::vector<int> samples;

    for (size_t i = 0; i < dataChunk.getSize(); ++i)
        samples.push_back (((int) (juce::uint8) dataChunk[i] - 128) * (1 << 24));

    juce::MemoryBlock bytes;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                                 44100.0, 1, 8, {}, 0));
        EXPECT_NE (writer, nullptr);

        if (writer == nullptr)
            return {};

        const int* channels[] = { samples.data(), nullptr };
        EXPECT_TRUE (writer->write (channels, (int) samples.size()));
    }

    const auto* start = static_cast<const char*> (bytes.getData());
    const auto* end = start + bytes.getSize();
    const char dataId[] = { 'd', 'a', 't', 'a' };
    const auto* chunk = std::search (start, end, dataId, dataId + 4);
    EXPECT_LE (chunk + 8 + dataChunk.getSize(), end);

    if (chunk + 8 + dataChunk.getSize() <= end)
    {
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (chunk + 4), (juce::uint32) dataChunk.getSize());
        EXPECT_EQ (juce::MemoryBlock (chunk + 8, dataChunk.getSize()), dataChunk);
    }

    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return bytes;
}

juce::var parseDropper (const juce::ValueTree& node)
{
    return juce::JSON::parse (node.getProperty ("value").toString().fromFirstOccurrenceOf ("JSON", false, false));
}

/** An instrument with a fresh user-preset folder and a scratch folder for audio and banks. */
struct PresetBanks  : public ::testing::Test
{
    PresetBanks()
    {
        root.deleteRecursively();
        root.createDirectory();
        audio.getParentDirectory().createDirectory();
        audioBytes = writeWavHolding (audio, juce::MemoryBlock ("abc", 3));
        audioBase64 = juce::Base64::toBase64 (audioBytes.getData(), audioBytes.getSize());
        audioDigest = juce::SHA256 (audioBytes).toHexString();
    }

    ~PresetBanks() override    { work.deleteRecursively(); }

    /** A preset with a control, and a dropper of that id and value inside a nested panel. */
    void writePreset (const juce::String& relativePath, const juce::String& dropperId, const juce::String& value)
    {
        juce::XmlElement preset ("Preset");
        preset.setAttribute ("Version", "1.0.0");
        auto* content = preset.createNewChildElement ("Content");

        auto* knob = content->createNewChildElement ("Control");
        knob->setAttribute ("id", "Knob1");
        knob->setAttribute ("value", 0.5);

        auto* panel = content->createNewChildElement ("Control");
        panel->setAttribute ("id", "Panel");
        auto* dropper = panel->createNewChildElement ("Control");
        dropper->setAttribute ("id", dropperId);
        dropper->setAttribute ("value", value);

        const auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (preset.writeTo (file));
    }

    /** Each preset file below the folder with its text, sorted by path. */
    static juce::StringArray snapshot (const juce::File& folder)
    {
        juce::StringArray result;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            result.add (f.getRelativePathFrom (folder) + "=" + (f.existsAsFile() ? f.loadFileAsString() : juce::String ("<dir>")));

        result.sort (false);
        return result;
    }

    juce::File bankFile (const juce::String& name = "bank.vpa") const   { return work.getChildFile (name); }

    testing::ScopedSettingsFolder settingsFolder;
    testing::SettingsTestController mc { false };
    CoreApiScript script { &mc };

    juce::File root { mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets) };
    juce::File work { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-bank-" + juce::Uuid().toString()) };
    juce::File audio { work.getChildFile ("loops/abc.wav") };

    /** The audio file's bytes (a WAV file holding "abc"), as standard Base64 and their SHA-256. */
    juce::MemoryBlock audioBytes;
    juce::String audioBase64, audioDigest;
};

TEST_F (PresetBanks, ExportEmbedsTheAudioOfPathDroppersWithItsDigest)
{
    writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
    writePreset ("Pads/Deep/Cold.preset", "SampleDropperC", dropperValue ("path", audio.getFullPathName()));
    // Not a dropper, or no file to load: left as it is.
    writePreset ("Pads/Other.preset", "Knob2", dropperValue ("path", audio.getFullPathName()));
    writePreset ("Pads/Plain.preset", "SampleDropperB", dropperValue ("file", "x.wav"));
    writePreset ("Leads/Saw.preset", "SampleDropper", dropperValue ("path", "/nowhere/missing.wav"));
    const auto before = snapshot (root);

    ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank('Pads', " + quoted (bankFile().getFullPathName()) + ");"
                           "Console.print([r.count, r.bankName, r.path, r.embeddedAudioFiles, r.embeddedCover].join(' '));"),
               "4 Pads " + bankFile().getFullPathName() + " 2 0");

    const auto bank = PresetCollection::readCollectionFile (bankFile());
    ASSERT_TRUE (bank.hasType ("PresetCollection"));
    EXPECT_EQ (bank["BankName"].toString(), "Pads");
    EXPECT_FALSE (bank.hasProperty ("CoverData"));

    std::map<juce::String, juce::var> droppers;

    for (const auto& preset : bank)
        droppers[preset["FilePath"].toString()] = parseDropper (preset.getChild (0).getChild (1).getChild (0));

    ASSERT_EQ (droppers.size(), 4u);

    for (auto path : { "Warm.preset", "Deep/Cold.preset" })
    {
        const auto& state = droppers[path];
        EXPECT_EQ (state["sampleMode"].toString(), "embedded") << path;
        EXPECT_EQ (state["sourcePath"].toString(), "") << path;
        EXPECT_EQ (state["audioData"].toString(), audioBase64) << path;
        EXPECT_EQ (state["audioName"].toString(), "abc.wav") << path;
        EXPECT_EQ (state["audioHash"].toString(), audioDigest) << path;
        EXPECT_EQ ((double) state["gain"], 0.25) << path;
    }

    EXPECT_EQ (droppers["Other.preset"]["sampleMode"].toString(), "path");
    EXPECT_EQ (droppers["Plain.preset"]["sampleMode"].toString(), "file");
    EXPECT_EQ (droppers["Plain.preset"]["sourcePath"].toString(), "x.wav");

    // The user's own presets keep loading their files from where they are.
    EXPECT_EQ (snapshot (root), before);
}

TEST_F (PresetBanks, OneAudioFileIsReadOnceAndListedWithItsDigest)
{
    writePreset ("A.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
    writePreset ("B.preset", "SampleDropperB", dropperValue ("path", audio.getFullPathName()));

    UserPresetBank bank;
    UserPresetBank::ExportOptions options;
    options.target = bankFile();
    const auto result = bank.exportBank (root, { root }, options);

    EXPECT_EQ ((int) result["count"], 2);
    EXPECT_EQ ((int) result["embeddedAudioFiles"], 2);
    EXPECT_EQ (bank.getEmbeddedPaths(), juce::StringArray (audio.getFullPathName()));
    EXPECT_EQ (bank.getEmbeddedData(), juce::StringArray (audioBase64));
    EXPECT_EQ (bank.getEmbeddedHashes(), juce::StringArray (audioDigest));
}

TEST_F (PresetBanks, TheWholeFolderIsABankNamedAfterTheProductWithPathsFromTheFolder)
{
    writePreset ("Pads/Warm.preset", "Knob2", "1");
    writePreset ("Init.preset", "Knob2", "0");
    writePreset ("Leads/Saw.preset", "Knob2", "0.5");

    ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank('', " + quoted (bankFile().getFullPathName()) + ");"
                           "Console.print([r.count, r.bankName == Engine.getName()].join(' '));"),
               "3 1");

    // In path order, whatever order the file system lists them in.
    juce::StringArray paths;

    for (const auto& preset : PresetCollection::readCollectionFile (bankFile()))
        paths.add (preset["FilePath"].toString());

    EXPECT_EQ (paths.joinIntoString (","), "Init.preset,Leads/Saw.preset,Pads/Warm.preset");

    // Picked presets keep their paths below the folder; a preset may be named without its extension.
    ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank(['Leads/Saw', 'Pads/Warm.preset', 'Pads'], { target: "
                           + quoted (bankFile().getFullPathName()) + ", bankName: 'Picks' });"
                           "Console.print([r.count, r.bankName].join(' '));"),
               "2 Picks");

    paths.clear();

    for (const auto& preset : PresetCollection::readCollectionFile (bankFile()))
        paths.add (preset["FilePath"].toString());

    EXPECT_EQ (paths.joinIntoString (","), "Leads/Saw.preset,Pads/Warm.preset");
}

TEST_F (PresetBanks, RefusedExportsWriteNoBankAndSayWhy)
{
    const auto missing = work.getChildFile ("gone.wav").getFullPathName();
    writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
    writePreset ("Broken/Missing.preset", "SampleDropperB", dropperValue ("path", missing));
    writePreset ("Relative/R.preset", "SampleDropper", dropperValue ("path", "loops/abc.wav"));
    work.getChildFile ("notes.txt").replaceWithText ("no picture");
    const auto target = quoted (bankFile().getFullPathName());

    struct Case { juce::String source, options, printed, pathKey; };

    const Case cases[] = {
        { "'Broken'",   target,       "0 missingAudioFile " + missing,   "missingPath" },
        { "['Pads', 'Broken']", target, "0 missingAudioFile " + missing, "missingPath" },
        { "'Relative'", target,       "0 missingAudioFile loops/abc.wav", "missingPath" },
        { "'Pads'",     "{ target: " + target + ", cover: " + quoted (work.getChildFile ("notes.txt").getFullPathName()) + " }",
                        "0 invalidCoverImage " + work.getChildFile ("notes.txt").getFullPathName(), "coverPath" },
        { "'Pads'",     "{ target: " + target + ", cover: 'cover.png' }", "0 invalidCoverImage cover.png", "coverPath" },
        { "'../'",      target,       "0 invalidSource " + root.getParentDirectory().getFullPathName(), "sourcePath" },
        { "'Nowhere'",  target,       "0 invalidSource " + root.getChildFile ("Nowhere").getFullPathName(), "sourcePath" },
        { "'Pads'",     "'relative/bank.vpa'", "0 cannotWriteBank ", "path" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (script.run ("var r = Engine.exportUserPresetBank(" + c.source + ", " + c.options + ");"
                               "Console.print([r.count, r.error, r[" + quoted (c.pathKey) + "]].join(' '));"),
                   c.printed) << c.source << " " << c.options;
        EXPECT_FALSE (bankFile().exists()) << c.source << " " << c.options;
    }
}

TEST_F (PresetBanks, ADropperNamingAFileThatIsNotAudioEndsTheExportAndWritesNothing)
{
    // A bank from elsewhere may carry a dropper that names a private file of this machine.
    juce::Image picture (juce::Image::ARGB, 2, 2, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));

    const juce::String key ("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n"
                            "-----END OPENSSH PRIVATE KEY-----\n");

    struct Case { const char* name; juce::MemoryBlock bytes; };

    const Case cases[] = {
        { "id_rsa",       juce::MemoryBlock (key.toRawUTF8(), key.getNumBytesAsUTF8()) },
        { "picture.wav",  png.getMemoryBlock() },
        { "empty.wav",    {} },
        // Its data chunk claims more than the file holds: no sampler would load it.
        { "cut.wav",      juce::MemoryBlock (audioBytes.getData(), audioBytes.getSize() - 3) },
    };

    for (const auto& c : cases)
    {
        const auto file = work.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        root.deleteRecursively();
        writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
        writePreset ("Pads/Shared.preset", "SampleDropperC", dropperValue ("path", file.getFullPathName()));
        const auto before = snapshot (root);

        EXPECT_EQ (script.run ("var r = Engine.exportUserPresetBank('Pads', " + quoted (bankFile().getFullPathName()) + ");"
                               "Console.print([r.count, r.error, r.missingPath].join(' '));"),
                   "0 missingAudioFile " + file.getFullPathName()) << c.name;
        EXPECT_FALSE (bankFile().exists()) << c.name;
        EXPECT_EQ (snapshot (root), before) << c.name;
    }
}

TEST_F (PresetBanks, ExportThenImportIntoAFreshFolderGivesTheSamePresetsAudioAndCover)
{
    writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
    writePreset ("Pads/Deep/Cold.preset", "Knob2", "0.75");

    juce::Image picture (juce::Image::ARGB, 4, 3, true);
    picture.setPixelAt (1, 2, juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    const auto coverFile = work.getChildFile ("art.png");
    ASSERT_TRUE (coverFile.replaceWithData (png.getData(), png.getDataSize()));

    ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank('Pads', { target: " + quoted (bankFile().getFullPathName())
                           + ", bankName: 'Soft Pads', cover: " + quoted (coverFile.getFullPathName()) + " });"
                           "Console.print([r.count, r.bankName, r.embeddedAudioFiles, r.embeddedCover].join(' '));"),
               "2 Soft Pads 1 1");

    const auto exported = PresetCollection::readCollectionFile (bankFile());
    EXPECT_EQ (exported["CoverName"].toString(), "cover.png");

    // A fresh user-preset folder: the bank must bring everything with it.
    root.deleteRecursively();
    audio.deleteFile();

    ASSERT_EQ (script.run ("var r = Engine.importUserPresetBank(" + quoted (bankFile().getFullPathName()) + ");"
                           "Console.print([r.count, r.bankName, r.firstPreset, r.importedCover].join(' '));"),
               "2 Soft Pads Soft Pads/Deep/Cold 1");
    ASSERT_EQ (script.run ("Console.print(Engine.getUserPresetList().join(','));"), "Soft Pads/Deep/Cold,Soft Pads/Warm");

    const auto folder = root.getChildFile ("Soft Pads");

    for (const auto& entry : exported)
    {
        auto expected = entry.createCopy();
        expected.removeProperty ("FilePath", nullptr);
        const auto xml = juce::XmlDocument::parse (folder.getChildFile (entry["FilePath"].toString()));
        ASSERT_NE (xml, nullptr) << entry["FilePath"].toString();
        const auto imported = juce::ValueTree::fromXml (*xml);
        EXPECT_TRUE (imported.isEquivalentTo (expected)) << entry["FilePath"].toString();
    }

    const auto cover = juce::ImageFileFormat::loadFrom (folder.getChildFile ("cover.png"));
    ASSERT_EQ (cover.getBounds(), picture.getBounds());
    EXPECT_EQ (cover.getPixelAt (1, 2), juce::Colours::red);
    EXPECT_EQ (cover.getPixelAt (0, 0).getAlpha(), 0);

    // Exported again from where it landed, the bank holds what it held.
    ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank('Soft Pads', { target: " + quoted (bankFile ("again.vpa").getFullPathName())
                           + ", bankName: 'Soft Pads', cover: " + quoted (folder.getChildFile ("cover.png").getFullPathName()) + " });"
                           "Console.print([r.count, r.embeddedAudioFiles].join(' '));"),
               "2 0");

    const auto again = PresetCollection::readCollectionFile (bankFile ("again.vpa"));
    EXPECT_TRUE (again.isEquivalentTo (exported));
}

TEST_F (PresetBanks, ABankWithoutANameGoesToImportedBankBesideTheUsersFolders)
{
    // The preset browser's collections carry no bank name.
    juce::ValueTree collection ("PresetCollection");
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.0", nullptr);
    preset.setProperty ("FilePath", "Keys/Rhodes.preset", nullptr);
    collection.appendChild (preset, nullptr);
    ASSERT_TRUE (PresetCollection::writeCollectionFile (collection, bankFile()));

    writePreset ("Imported Bank/Mine.preset", "Knob2", "1");
    const auto mine = root.getChildFile ("Imported Bank/Mine.preset").loadFileAsString();

    ASSERT_EQ (script.run ("var r = Engine.importUserPresetBank({ path: " + quoted (bankFile().getFullPathName()) + " });"
                           "Console.print([r.count, r.bankName, r.firstPreset, r.importedCover].join(' '));"),
               "1 Imported Bank (2) Imported Bank (2)/Keys/Rhodes 0");

    EXPECT_TRUE (root.getChildFile ("Imported Bank (2)/Keys/Rhodes.preset").existsAsFile());
    EXPECT_EQ (root.getChildFile ("Imported Bank/Mine.preset").loadFileAsString(), mine);
    EXPECT_EQ (root.getChildFile ("Imported Bank").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetBanks, BankNamesAreMadeIntoOneFolderOfThePresetFolder)
{
    struct Case { const char* bankName; const char* folder; };

    const Case cases[] = {
        { "../../Evil",     "Evil" },
        { "..",             "Imported Bank" },
        { "Strings/Solo",   "StringsSolo" },
        { "C:\\Windows",    "CWindows" },
        { "\\\\host\\share", "hostshare" },
        { " . ",            "Imported Bank" },
        { "",               "Imported Bank" },
        { "Brass",          "Brass" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree bank ("PresetCollection");
        bank.setProperty ("BankName", c.bankName, nullptr);
        bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", "One.preset", nullptr), nullptr);

        root.deleteRecursively();
        const auto result = UserPresetBank::importBank (root, bank);

        EXPECT_EQ (result["bankName"].toString(), c.folder) << c.bankName;
        EXPECT_FALSE (root.getParentDirectory().getChildFile ("Evil").exists()) << c.bankName;
        EXPECT_FALSE (root.getParentDirectory().getParentDirectory().getChildFile ("Evil").exists()) << c.bankName;
        EXPECT_TRUE (root.getChildFile (c.folder).getChildFile ("One.preset").existsAsFile()) << c.bankName;
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << c.bankName;
    }
}

TEST_F (PresetBanks, AnyUnsafeOrDamagedEntryRefusesTheWholeBank)
{
    writePreset ("Mine/Keep.preset", "Knob2", "1");
    const auto before = snapshot (root);

    // A good entry first: a refused bank must not leave it behind either.
    auto makeBank = [] (const juce::String& path, const juce::ValueTree& entry)
    {
        juce::ValueTree bank ("PresetCollection");
        bank.setProperty ("BankName", "Mine", nullptr);
        bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", "Good.preset", nullptr), nullptr);
        bank.appendChild (entry.createCopy().setProperty ("FilePath", path, nullptr), nullptr);
        return bank;
    };

    // "YWJk" is "abd": the digest is that of "abc".
    juce::ValueTree control ("Control");
    control.setProperty ("id", "SampleDropper", nullptr)
           .setProperty ("value", "JSON{\"sampleMode\":\"embedded\",\"audioData\":\"YWJk\",\"audioHash\":\"" + juce::String (abcDigest) + "\"}", nullptr);
    juce::ValueTree content ("Content"), tampered ("Preset");
    content.appendChild (control, nullptr);
    tampered.appendChild (content, nullptr);

    struct Case { juce::String path; juce::ValueTree entry; const char* error; };

    const juce::ValueTree plain ("Preset");

    const Case cases[] = {
        { "../Escape.preset",           plain,                       "invalidPresetPath" },
        { "a/../../Escape.preset",      plain,                       "invalidPresetPath" },
        { "a\\..\\..\\Escape.preset",   plain,                       "invalidPresetPath" },
        { "/tmp/Escape.preset",         plain,                       "invalidPresetPath" },
        { "C:\\Escape.preset",          plain,                       "invalidPresetPath" },
        { "C:Escape.preset",            plain,                       "invalidPresetPath" },
        { "a//b.preset",                plain,                       "invalidPresetPath" },
        { "notes.txt",                  plain,                       "invalidPresetPath" },
        { "",                           plain,                       "invalidPresetPath" },
        { "good.PRESET",                plain,                       "invalidPresetPath" },
        { "GOOD.preset",                plain,                       "invalidPresetPath" },
        { "Script.preset",              juce::ValueTree ("Script"),  "invalidPreset" },
        { "Bad.preset",                 juce::ValueTree ("Preset").setProperty ("1bad", 1, nullptr), "invalidPreset" },
        { "Tampered.preset",            tampered,                    "corruptAudioData" },
    };

    for (const auto& c : cases)
    {
        const auto result = UserPresetBank::importBank (root, makeBank (c.path, c.entry));
        EXPECT_EQ (result["error"].toString(), c.error) << c.path;
        EXPECT_EQ ((int) result["count"], 0) << c.path;
        EXPECT_EQ (snapshot (root), before) << c.path;
    }

    // A cover whose bytes are not what its digest names.
    auto bank = makeBank ("Fine.preset", plain);
    bank.setProperty ("CoverData", "YWJj", nullptr).setProperty ("CoverHash", "00", nullptr);
    EXPECT_EQ (UserPresetBank::importBank (root, bank)["error"].toString(), "invalidCoverImage");
    bank.setProperty ("CoverHash", abcDigest, nullptr);
    EXPECT_EQ (UserPresetBank::importBank (root, bank)["error"].toString(), "invalidCoverImage");
    EXPECT_EQ (snapshot (root), before);

    // Bytes that are no bank, and a file that is missing.
    bankFile().replaceWithText ("not a bank");
    EXPECT_EQ (script.run ("Console.print(Engine.importUserPresetBank(" + quoted (bankFile().getFullPathName()) + ").error);"), "invalidBank");
    EXPECT_EQ (script.run ("Console.print(Engine.importUserPresetBank('relative.vpa').error);"), "invalidBank");
    EXPECT_EQ (snapshot (root), before);
}

TEST_F (PresetBanks, FromAnAudioThreadNeitherSideTouchesTheDisk)
{
    writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
    juce::ValueTree bank ("PresetCollection");
    bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", "One.preset", nullptr), nullptr);
    ASSERT_TRUE (PresetCollection::writeCollectionFile (bank, bankFile ("in.vpa")));
    const auto before = snapshot (root);

    juce::String printed;

    std::thread audioThread ([&]
    {
        auto& handler = mc.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();
        printed = script.run ("Console.print(typeof Engine.exportUserPresetBank('Pads', " + quoted (bankFile().getFullPathName()) + ")"
                              " + ' ' + typeof Engine.importUserPresetBank(" + quoted (bankFile ("in.vpa").getFullPathName()) + "));");
        handler.removeThreadIdFromAudioThreadList();
    });
    audioThread.join();

    EXPECT_EQ (printed, "void void");
    EXPECT_FALSE (bankFile().exists());
    EXPECT_EQ (snapshot (root), before);
}

TEST_F (PresetBanks, AWriteThatFailsHalfwayLeavesThePresetFolderAsItWas)
{
    writePreset ("Mine/Keep.preset", "Knob2", "1");
    const auto before = snapshot (root);

    // Legal names, but a path longer than the file system takes: the second preset can't be
    // written after the first one was.
    juce::StringArray folders;

    for (int i = 0; i < 40; ++i)
        folders.add (juce::String::repeatedString ("d", 120));

    juce::ValueTree bank ("PresetCollection");
    bank.setProperty ("BankName", "Mine", nullptr);
    bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", "First.preset", nullptr), nullptr);
    bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", folders.joinIntoString ("/") + "/Deep.preset", nullptr), nullptr);

    const auto result = UserPresetBank::importBank (root, bank);
    EXPECT_EQ (result["error"].toString(), "cannotWritePreset");
    EXPECT_EQ (snapshot (root), before);
    EXPECT_TRUE (root.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").isEmpty());
}

#if JUCE_LINUX || JUCE_MAC
TEST_F (PresetBanks, DevicesAndPipesAreNoFilesToReadSoNeitherSideHangsOrFillsMemory)
{
    // A pipe blocks its reader until a writer comes, a device never ends.
    const auto pipe = work.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto target = quoted (bankFile().getFullPathName());

    for (const auto& device : { juce::String ("/dev/zero"), pipe.getFullPathName() })
    {
        writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", device));
        EXPECT_EQ (script.run ("var r = Engine.exportUserPresetBank('Pads', " + target + ");"
                               "Console.print([r.count, r.error, r.missingPath].join(' '));"),
                   "0 missingAudioFile " + device);

        writePreset ("Pads/Warm.preset", "Knob2", "1");
        EXPECT_EQ (script.run ("var r = Engine.exportUserPresetBank('Pads', { target: " + target + ", cover: " + quoted (device) + " });"
                               "Console.print([r.count, r.error, r.coverPath].join(' '));"),
                   "0 invalidCoverImage " + device);
        EXPECT_FALSE (bankFile().exists()) << device;

        EXPECT_EQ (script.run ("Console.print(Engine.importUserPresetBank(" + quoted (device) + ").error);"), "invalidBank") << device;
    }
}

TEST_F (PresetBanks, ALinkThatLeadsBackIntoTheFolderAddsNoPresetTwice)
{
    writePreset ("Pads/Warm.preset", "Knob2", "1");
    ASSERT_TRUE (root.getChildFile ("Pads").createSymbolicLink (root.getChildFile ("Pads/Again"), true));

    EXPECT_EQ (script.run ("Console.print(Engine.exportUserPresetBank('Pads', " + quoted (bankFile().getFullPathName()) + ").count);"), "1");
}

TEST_F (PresetBanks, AnImportNeverReplacesWhatItsFolderNameAlreadyNames)
{
    // A link to a folder that is gone, and a file with the next free name.
    ASSERT_TRUE (work.getChildFile ("gone").createSymbolicLink (root.getChildFile ("Pads"), true));
    ASSERT_TRUE (root.getChildFile ("Pads (2)").replaceWithText ("mine"));

    juce::ValueTree bank ("PresetCollection");
    bank.setProperty ("BankName", "Pads", nullptr);
    bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", "One.preset", nullptr), nullptr);

    EXPECT_EQ (UserPresetBank::importBank (root, bank)["bankName"].toString(), "Pads (3)");
    EXPECT_TRUE (root.getChildFile ("Pads").isSymbolicLink());
    EXPECT_EQ (root.getChildFile ("Pads (2)").loadFileAsString(), "mine");
    EXPECT_TRUE (root.getChildFile ("Pads (3)/One.preset").existsAsFile());
}
#endif

TEST_F (PresetBanks, EveryPresetNameOfTheFolderComesBackFromItsBank)
{
    // Characters a preset name may hold on every system, and a long name.
    const juce::StringArray names { "Pad #1", "Keys, Soft/Rhodes; Mk1", "Lead@Home^2", "Bass (old) & new",
                                    juce::String::repeatedString ("x", 140) };

    for (const auto& name : names)
        writePreset (name + ".preset", "Knob2", "1");

    // Every byte value survives as embedded audio.
    juce::MemoryBlock samples;

    for (int i = 0; i < 256; ++i)
        samples.append (&i, 1);

    const auto bytes = writeWavHolding (audio, samples);
    ASSERT_FALSE (bytes.isEmpty());
    writePreset ("Audio.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));

    ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank('', { target: " + quoted (bankFile().getFullPathName()) + ", bankName: 'Names' });"
                           "Console.print(r.count);"),
               juce::String (names.size() + 1));

    root.deleteRecursively();
    ASSERT_EQ (script.run ("var r = Engine.importUserPresetBank(" + quoted (bankFile().getFullPathName()) + ");"
                           "Console.print([r.count, r.error].join(' '));"),
               juce::String (names.size() + 1) + " ");

    auto expected = names;
    expected.add ("Audio");
    expected.sortNatural();
    EXPECT_EQ (script.run ("Console.print(Engine.getUserPresetList().join('|'));"), "Names/" + expected.joinIntoString ("|Names/"));

    const auto xml = juce::XmlDocument::parse (root.getChildFile ("Names/Audio.preset"));
    ASSERT_NE (xml, nullptr);
    const auto state = parseDropper (juce::ValueTree::fromXml (*xml).getChild (0).getChild (1).getChild (0));
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, state["audioData"].toString()));
    EXPECT_EQ (decoded.getMemoryBlock(), bytes);
}

TEST_F (PresetBanks, NamesThatAnotherSystemRefusesOrTakesForOneComeBackUnderNamesOfTheirOwn)
{
    // All legal here; elsewhere "?" and ":" are refused and the last two are one file.
    // Windows also reads "Vol." as "Vol" and "NUL.preset" as a device.
    for (auto path : { "What?.preset", "A:B.preset", "Leads/Saw.preset", "Leads/saw.preset", "Vol./Pad.preset", "Vol/Pad.preset", "nul.preset" })
        writePreset (path, "Knob2", "1");

    // The same folder gives the same names each time.
    juce::StringArray storedPaths[2];

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ (script.run ("var r = Engine.exportUserPresetBank('', { target: " + quoted (bankFile().getFullPathName()) + ", bankName: 'B' });"
                               "Console.print(r.count);"),
                   "7");

        for (const auto& preset : PresetCollection::readCollectionFile (bankFile()))
            storedPaths[i].add (preset["FilePath"].toString());
    }

    EXPECT_EQ (storedPaths[0], storedPaths[1]);

    ASSERT_EQ (script.run ("var r = Engine.importUserPresetBank(" + quoted (bankFile().getFullPathName()) + ");"
                           "Console.print([r.count, r.error].join(' '));"),
               "7 ");

    juce::StringArray names;

    for (const auto& f : root.getChildFile ("B").findChildFiles (juce::File::findFiles, true, "*.preset"))
        names.add (f.getRelativePathFrom (root.getChildFile ("B")));

    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "A_B.preset|Leads/Saw.preset|Leads/saw (2).preset|Vol/Pad.preset|Vol_/Pad.preset|What_.preset|_nul.preset");
}

TEST_F (PresetBanks, ATruncatedBankImportsNothing)
{
    writePreset ("Pads/Warm.preset", "SampleDropper", dropperValue ("path", audio.getFullPathName()));
    writePreset ("Pads/Cold.preset", "Knob2", "1");
    ASSERT_EQ (script.run ("Console.print(Engine.exportUserPresetBank('Pads', " + quoted (bankFile().getFullPathName()) + ").count);"), "2");

    juce::MemoryBlock whole;
    ASSERT_TRUE (bankFile().loadFileAsData (whole));
    const auto before = snapshot (root);
    const auto cut = bankFile ("cut.vpa");

    // Cut inside the tree (a cut in the checksum behind it still holds every byte of the tree).
    for (const auto size : { (size_t) 1, (size_t) 10, whole.getSize() / 2, whole.getSize() * 3 / 4 })
    {
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), size));
        const auto result = UserPresetBank::importBankFile (root, cut);
        EXPECT_EQ ((int) result["count"], 0) << size;
        EXPECT_TRUE (result.hasProperty ("error")) << size;
        EXPECT_EQ (snapshot (root), before) << size;
    }
}

TEST_F (PresetBanks, ABankPathThatAnySystemReadsAsAnotherFileIsRefused)
{
    for (auto path : { "Vol./Pad.preset", "NUL.preset", "aux.preset", "Keys/COM1.preset", "LPT9.x.preset", "Bad|Name.preset", "Tab\tName.preset" })
    {
        juce::ValueTree bank ("PresetCollection");
        bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", juce::String (path), nullptr), nullptr);
        EXPECT_EQ (UserPresetBank::importBank (root, bank)["error"].toString(), "invalidPresetPath") << path;
    }

    // Names that only look like them are fine.
    for (auto path : { "Console.preset", "NULL.preset", "COM10.preset", "Pad.v2.preset" })
        EXPECT_TRUE (UserPresetBank::isSafePresetPath (path)) << path;

    EXPECT_FALSE (root.exists() && root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);

    // The same for the bank's own folder.
    struct Case { juce::String bankName, folder; };

    const Case cases[] = {
        { "NUL",                                              "_NUL" },
        { "Com3",                                             "_Com3" },
        { "Line\nBreak",                                      "LineBreak" },
        { juce::String::repeatedString ("a", 126) + ".." + juce::String::repeatedString ("b", 20), juce::String::repeatedString ("a", 126) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserPresetBank::getSafeBankName (c.bankName), c.folder) << c.bankName;
}

TEST_F (PresetBanks, AnExportNeverWritesItsBankOverOrAsAPreset)
{
    writePreset ("Pads/Warm.preset", "Knob2", "1");
    const auto before = snapshot (root);

    for (const auto& target : { root.getChildFile ("Pads/Warm.preset"), root.getChildFile ("Pads/New.preset"),
                                root.getChildFile ("Pads/New.PRESET") })
    {
        EXPECT_EQ (script.run ("var r = Engine.exportUserPresetBank('Pads', " + quoted (target.getFullPathName()) + ");"
                               "Console.print([r.count, r.error].join(' '));"),
                   "0 cannotWriteBank") << target.getFullPathName();
        EXPECT_EQ (snapshot (root), before) << target.getFullPathName();
    }

    // A bank file inside the exported folder is not one of its presets the next time.
    const auto inside = quoted (root.getChildFile ("Pads/Pads.vpa").getFullPathName());

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (script.run ("Console.print(Engine.exportUserPresetBank('Pads', " + inside + ").count);"), "1");
}

TEST_F (PresetBanks, ABankWithMoreNamesThanAnImportReadsIsNotWritten)
{
    // Each preset may hold many properties of its own; together they pass the number of
    // different names one read takes. (Embedded audio past the size one read takes is refused
    // the same way; a test of that would write hundreds of megabytes.)
    ASSERT_TRUE (root.getChildFile ("Many").createDirectory());

    for (int p = 0; p < 3; ++p)
    {
        juce::XmlElement preset ("Preset");

        for (int i = 0; i < 3000; ++i)
            preset.setAttribute ("p" + juce::String (p) + "_" + juce::String (i), i);

        ASSERT_TRUE (preset.writeTo (root.getChildFile ("Many/P" + juce::String (p) + ".preset")));
    }

    EXPECT_EQ (script.run ("var r = Engine.exportUserPresetBank('Many', " + quoted (bankFile().getFullPathName()) + ");"
                           "Console.print([r.count, r.error].join(' '));"),
               "0 bankTooLarge");
    EXPECT_FALSE (bankFile().exists());
}

TEST_F (PresetBanks, ArgumentsOfTheWrongTypeGiveAnErrorObjectAndWriteNothing)
{
    writePreset ("Pads/Warm.preset", "Knob2", "1");
    const auto before = snapshot (root);
    const auto target = quoted (bankFile().getFullPathName());

    struct Case { juce::String call, printed; };

    const Case cases[] = {
        { "Engine.exportUserPresetBank(undefined, " + target + ")", "0 invalidSource" },
        { "Engine.exportUserPresetBank(42, " + target + ")",        "0 invalidSource" },
        { "Engine.exportUserPresetBank({}, " + target + ")",        "0 invalidSource" },
        { "Engine.exportUserPresetBank([], " + target + ")",        "0 invalidSource" },
        { "Engine.exportUserPresetBank([['Pads']], " + target + ")", "0 invalidSource" },
        { "Engine.exportUserPresetBank('Pads', undefined)",         "0 cannotWriteBank" },
        { "Engine.exportUserPresetBank('Pads', 42)",                "0 cannotWriteBank" },
        { "Engine.exportUserPresetBank('Pads', [" + target + "])",  "0 cannotWriteBank" },
        { "Engine.exportUserPresetBank('Pads', { bankName: 'x' })", "0 cannotWriteBank" },
        { "Engine.exportUserPresetBank('Pads', { target: 42 })",    "0 cannotWriteBank" },
        { "Engine.importUserPresetBank(undefined)",                 "0 invalidBank" },
        { "Engine.importUserPresetBank(42)",                        "0 invalidBank" },
        { "Engine.importUserPresetBank([" + target + "])",          "0 invalidBank" },
        { "Engine.importUserPresetBank({ path: 42 })",              "0 invalidBank" },
        { "Engine.importUserPresetBank('')",                        "0 invalidBank" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (script.run ("var r = " + c.call + "; Console.print([r.count, r.error].join(' '));"), c.printed) << c.call;
        EXPECT_FALSE (bankFile().exists()) << c.call;
        EXPECT_EQ (snapshot (root), before) << c.call;
    }
}

TEST_F (PresetBanks, ProjectInfoHoldsTheProductsRecordWithoutItsSecret)
{
    auto info = ProjectInfo::get();
    info.productName = "Bank Test Product";
    info.versionString = "2.3.4";
    info.expansionKey = "hunter2-secret";
    ProjectInfo::set (info);

    // The company's web address and copyright are project settings.
    auto settingsRoot = mc.createData().getSettingsRoot();
    ASSERT_TRUE (settingsRoot.isValid());
    auto userSettings = settingsRoot.getOrCreateChildWithName (OrvoSettings::GroupIds::UserSettings, nullptr);
    userSettings.getOrCreateChildWithName (OrvoSettings::KeyIds::CompanyURL, nullptr)
                .setProperty (OrvoSettings::PropertyIds::value, "https://varno.example", nullptr);

    EXPECT_EQ (script.run ("var p = Engine.getProjectInfo();"
                           "Console.print(p.ProjectName + '|' + p.ProjectVersion + '|' + (p.Company == Engine.getName() ? 'x' : p.Company.length > 0)"
                           " + '|' + p.CompanyURL + '|' + p.CompanyCopyright + '|' + p.FrameworkVersion);"),
               "Bank Test Product|2.3.4|1|https://varno.example|(c)2017, My Company|4.1.0");
    EXPECT_EQ (script.run ("Console.print(Engine.getProjectInfo().Company == '" + info.companyName + "');"), "1");
    EXPECT_EQ (script.run ("Console.print(JSON.stringify(Engine.getProjectInfo()).indexOf('hunter2'));"), "-1");

    // Without an instrument the record still answers.
    CoreApiScript alone;
    EXPECT_EQ (alone.run ("Console.print(Engine.getProjectInfo().ProjectVersion + ' ' + Engine.getProjectInfo().CompanyURL.length);"), "2.3.4 0");
}

TEST (UserPresetBankConcurrency, ImportsOfOneBankAtOnceEachGetAFolderOfTheirOwn)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-bank-race-" + juce::Uuid().toString());
    ASSERT_TRUE (root.createDirectory());

    constexpr int numThreads = 4, numRounds = 15;

    // Each thread's bank holds a preset that names the thread.
    auto makeBank = [] (int thread)
    {
        juce::ValueTree bank ("PresetCollection");
        bank.setProperty ("BankName", "Pads", nullptr);
        bank.appendChild (juce::ValueTree ("Preset").setProperty ("FilePath", "One.preset", nullptr)
                                                    .setProperty ("Thread", thread, nullptr), nullptr);
        return bank;
    };

    std::atomic<int> numWaiting { 0 }, numFailed { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t]
        {
            const auto bank = makeBank (t);

            for (int round = 0; round < numRounds; ++round)
            {
                // All start each round together.
                ++numWaiting;

                while (numWaiting.load() < numThreads * (round + 1))
                    std::this_thread::yield();

                if ((int) UserPresetBank::importBank (root, bank)["count"] != 1)
                    ++numFailed;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (numFailed.load(), 0);

    // Every folder holds the one preset of one import; no import went into another's folder.
    const auto folders = root.findChildFiles (juce::File::findDirectories, false, "*");
    EXPECT_EQ (folders.size(), numThreads * numRounds);
    std::map<int, int> perThread;

    for (const auto& folder : folders)
    {
        EXPECT_FALSE (folder.getFileName().startsWithChar ('.')) << folder.getFullPathName();
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << folder.getFullPathName();

        if (const auto xml = juce::XmlDocument::parse (folder.getChildFile ("One.preset")))
            ++perThread[xml->getIntAttribute ("Thread", -1)];
    }

    for (int t = 0; t < numThreads; ++t)
        EXPECT_EQ (perThread[t], numRounds) << t;

    root.deleteRecursively();
}

} // namespace engine_preset_bank_tests
} // namespace orvo
