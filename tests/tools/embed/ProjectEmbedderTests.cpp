/*
 * Builds small project folders on disk and checks what the embedder makes of them. The fixture
 * gives each test a new folder with a valid module tree, to which the test adds its files. The
 * tests enter at three depths: createExternalFiles gives a plain tree, collectResources gives
 * compressed blocks by resource id, and writeSourceFile goes all the way to the generated source.
 * The blocks are expanded again, each kind with its own dictionary provider, and compared with the
 * trees or bytes that went into the folder.
 */
#include "tools/embed/ProjectEmbedder.h"

#include "app/embedded/EmbeddedProject.h"
#include "app/frontend/EmbeddedResources.h"
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/documents/EmbeddedMarkdownDocs.h"
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/pools/PoolBase.h"
#include "tests/support/FullDisk.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
// Three levels deep, a chain with a generator with an envelope, so that comparing the expanded
// tree also covers nested processors.
juce::ValueTree createModuleTree()
{
    juce::ValueTree chain ("Processor", { { "Type", "SynthChain" }, { "ID", "Master Chain" }, { "Gain", 0.5 } });
    juce::ValueTree generator ("Processor", { { "Type", "SineSynth" }, { "ID", "Sine" } });
    generator.appendChild (juce::ValueTree ("Processor", { { "Type", "SimpleEnvelope" }, { "ID", "DefaultEnvelope" } }), nullptr);
    chain.appendChild (generator, nullptr);
    return chain;
}

// The tree holds a node that no project folder adds by itself, so a test can tell whether the
// content of the external-files file was kept.
juce::ValueTree createExternalFiles()
{
    juce::ValueTree fonts ("CustomFonts");
    fonts.appendChild (juce::ValueTree ("Font", { { "Name", "Title.ttf" }, { "Size", 0 } }), nullptr);
    return juce::ValueTree ("ExternalFiles", {}, { fonts });
}

// The gain is the only difference between two presets, and tells a test which of them it got back.
juce::ValueTree createPreset (double gain)
{
    juce::ValueTree preset ("Preset", { { "Version", "1.0.0" } });
    preset.appendChild (juce::ValueTree ("Control", { { "id", "Gain" }, { "value", gain } }), nullptr);
    return preset;
}

// The provider must be the dictionary the data was compressed with. A failure is recorded but
// doesn't stop the test, as ASSERT can't be used in a function that returns a value; the
// comparison that follows then works on whatever tree is left.
template <typename Provider>
juce::ValueTree expand (const juce::MemoryBlock& data)
{
    zstd::ZCompressor<Provider> compressor (2, 19);
    juce::ValueTree tree;
    EXPECT_TRUE (compressor.expand (data, tree).wasOk());
    return tree;
}

// This has to be a real picture, because the embedder fails on an image it can't read.
juce::MemoryBlock createPng()
{
    juce::Image image (juce::Image::RGB, 3, 2, true);
    image.setPixelAt (1, 1, juce::Colours::red);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock createMidiFile()
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    // With 96 ticks to the quarter note, the note lasts from tick 0 for exactly one quarter.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 96.0);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

// One channel of 16 samples, a ramp from 0 to 15/16.
juce::MemoryBlock createWav()
{
    juce::AudioBuffer<float> buffer (1, 16);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) i / 16.0f);

    // Lives outside the inner block, because the stream fills it until the writer is destroyed.
    juce::MemoryBlock bytes;

    {
        // The writer owns the stream and completes the file's header when it is destroyed, so the
        // block must end before the bytes are returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                                  44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    return bytes;
}

// The tests give their paths relative to the project folder, with forward slashes. SetUp writes
// the module tree, without which the embedder fails, so a test adds just the files it is about.
struct ProjectEmbedderTest  : public ::testing::Test
{
    juce::File file (const juce::String& path) const
    {
        return folder.getFile().getChildFile (path);
    }

    // Makes the folders on the way to the file as needed. A failed ASSERT here marks the test as
    // failed but returns from this helper only.
    void write (const juce::String& path, const juce::String& text)
    {
        ASSERT_TRUE (file (path).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file (path).replaceWithText (text));
    }

    void write (const juce::String& path, const juce::MemoryBlock& data)
    {
        ASSERT_TRUE (file (path).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file (path).replaceWithData (data.getData(), data.getSize()));
    }

    // Supplies just a unique name; SetUp makes a folder of it.
    juce::TemporaryFile folder;
    // Has to be declared after the folder, whose path it uses. Nothing in the fixture creates
    // "Generated", so writing the source has to do that as well.
    juce::File generatedSource { folder.getFile().getChildFile ("Generated").getChildFile ("EmbeddedProjectData.cpp") };

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
        write (ProjectEmbedder::moduleTreeFileName, createModuleTree().toXmlString());
    }

    // The folder must be emptied here, as juce::TemporaryFile can delete a file or an empty folder
    // but not one with content.
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

TEST_F (ProjectEmbedderTest, ThePresetAndTheExternalFilesExpandToTheTreesOfTheFolder)
{
    write (ProjectEmbedder::externalFilesFileName, createExternalFiles().toXmlString());

    ProjectEmbedder::Resources resources;
    ASSERT_TRUE (ProjectEmbedder::collectResources (folder.getFile(), resources).wasOk());

    // Values read from XML are text while the expected tree holds numbers. isEquivalentTo still
    // matches them, since a var holding "0.5" equals one holding 0.5.
    EXPECT_TRUE (expand<PresetDictionaryProvider> (resources[EmbeddedProject::moduleTreePreset]).isEquivalentTo (createModuleTree()));
    EXPECT_TRUE (expand<JavascriptDictionaryProvider> (resources[EmbeddedProject::externalFiles]).isEquivalentTo (createExternalFiles()));
}

TEST_F (ProjectEmbedderTest, APresetAloneEmbedsEmptyPoolsAndNothingElse)
{
    ProjectEmbedder::Resources resources;
    ASSERT_TRUE (ProjectEmbedder::collectResources (folder.getFile(), resources).wasOk());

    // Without their sources in the folder, these two resources are left out altogether, unlike the
    // pools, which are embedded empty.
    EXPECT_EQ (resources.count (EmbeddedProject::externalFiles), 0u);
    EXPECT_EQ (resources.count (EmbeddedProject::factoryUserPresets), 0u);

    // Every pool is there, so that the program tells an empty pool from a missing one.
    for (const auto id : { EmbeddedProject::audioFilePool, EmbeddedProject::imagePool,
                           EmbeddedProject::sampleMapPool, EmbeddedProject::midiFilePool })
    {
        ASSERT_EQ (resources.count (id), 1u) << id;
        EXPECT_EQ (expand<zstd::NoDictionaryProvider<void>> (resources[id]).getNumChildren(), 0) << id;
    }
}

TEST_F (ProjectEmbedderTest, ThePoolsHoldEveryFileOfTheirFoldersAsThePoolsStoreThem)
{
    const auto png = createPng();
    const auto midi = createMidiFile();
    const auto wav = createWav();
    // The ID is the path below "SampleMaps" without its extension, while the pool's entry is named
    // with it, "Keys/Soft.xml".
    const juce::ValueTree sampleMap ("samplemap", { { "ID", "Keys/Soft" } });

    write ("Images/Logo.png", png);
    // The same bytes as the logo under another name: the pool must keep both entries. The name
    // includes the subfolder, "knobs/Knob.png".
    write ("Images/knobs/Knob.png", png);
    write ("MidiFiles/Groove.mid", midi);
    write ("AudioFiles/Click.wav", wav);
    write ("SampleMaps/Keys/Soft.xml", sampleMap.toXmlString());
    write ("Images/notes.txt", "not an image, not matched by the pool's pattern");

    ProjectEmbedder::Resources resources;
    ASSERT_TRUE (ProjectEmbedder::collectResources (folder.getFile(), resources).wasOk());

    struct Case
    {
        EmbeddedProject::ResourceId id;
        juce::StringArray names;
        juce::MemoryBlock bytes;     // empty: a compressed sample map
    };

    const Case cases[] =
    {
        { EmbeddedProject::imagePool,     { "Logo.png", "knobs/Knob.png" }, png },
        { EmbeddedProject::midiFilePool,  { "Groove.mid" },                 midi },
        { EmbeddedProject::audioFilePool, { "Click.wav" },                  wav },
        { EmbeddedProject::sampleMapPool, { "Keys/Soft.xml" },              {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The pool as a whole is compressed without a dictionary, whatever its entries contain.
        const auto pool = expand<zstd::NoDictionaryProvider<void>> (resources[c.id]);

        ASSERT_TRUE (pool.hasType (PoolBase::DataProvider::poolDataId));
        // The exact number also shows that nothing else got in: "notes.txt" would make it three
        // images.
        ASSERT_EQ (pool.getNumChildren(), c.names.size());

        for (const auto& name : c.names)
        {
            // Looked up by name, so the order of the entries doesn't matter here.
            const auto entry = pool.getChildWithProperty (PoolBase::DataProvider::idProperty, name);
            ASSERT_TRUE (entry.isValid()) << name;

            const auto* data = entry[PoolBase::DataProvider::dataProperty].getBinaryData();
            ASSERT_NE (data, nullptr);

            // Sample maps are compressed once more inside the pool, with their own dictionary, so
            // they are expanded a second time. Images, MIDI files and audio files are stored byte
            // for byte as they are on disk.
            if (c.bytes.isEmpty())
                EXPECT_TRUE (expand<SampleMapDictionaryProvider> (*data).isEquivalentTo (sampleMap));
            else
                EXPECT_EQ (*data, c.bytes) << name;
        }
    }
}

TEST_F (ProjectEmbedderTest, ScriptsPagesAndNetworksOfTheFoldersJoinTheExternalFiles)
{
    write (ProjectEmbedder::externalFilesFileName, createExternalFiles().toXmlString());
    write ("Scripts/Interface.js", "Content.makeFrontInterface(600, 500);");
    write ("Scripts/lib/Helpers.js", "namespace Helpers {}");
    // The name starts with a dot, so it must not count as a script.
    write ("Scripts/.hidden.js", "ignored");
    // Lies among the scripts but has to end up with the pages: the extension decides, not the
    // folder.
    write ("Scripts/Manual.md", "# Manual");
    write ("DspNetworks/Networks/Chorus.xml", juce::ValueTree ("Network", { { "ID", "Chorus" } }).toXmlString());

    juce::ValueTree tree;
    ASSERT_TRUE (ProjectEmbedder::createExternalFiles (folder.getFile(), tree).wasOk());

    // What the project's own external-files file holds stays in the tree beside the nodes made
    // from the folders.
    EXPECT_TRUE (tree.getChildWithName ("CustomFonts").isEquivalentTo (createExternalFiles().getChild (0)));

    const auto scripts = tree.getChildWithName (GlobalScriptCompileBroadcaster::externalScriptsId);
    // Two of the four files in "Scripts": the hidden one is left out and the page goes elsewhere.
    // The names are relative to "Scripts", so the file in the subfolder is "lib/Helpers.js".
    ASSERT_EQ (scripts.getNumChildren(), 2);
    EXPECT_EQ (scripts.getChild (0)[FrontendHandler::fileNameId].toString(), "Interface.js");
    EXPECT_EQ (scripts.getChild (0)[GlobalScriptCompileBroadcaster::scriptContentId].toString(), "Content.makeFrontInterface(600, 500);");
    EXPECT_EQ (scripts.getChild (1)[FrontendHandler::fileNameId].toString(), "lib/Helpers.js");

    const auto pages = tree.getChildWithName (EmbeddedMarkdownDocs::markdownDocsId);
    ASSERT_EQ (pages.getNumChildren(), 1);
    EXPECT_EQ (pages.getChild (0)["Content"].toString(), "# Manual");

    const auto networks = tree.getChildWithName (FrontendHandler::networksId);
    ASSERT_EQ (networks.getNumChildren(), 1);
    // The child is the network's own tree, so its ID can be read directly.
    EXPECT_EQ (networks.getChild (0)[FrontendHandler::idId].toString(), "Chorus");
}

TEST_F (ProjectEmbedderTest, TheFactoryPresetsAreTheUserPresetFolderAsTheFrontEndWritesItOut)
{
    write ("UserPresets/Init.preset", createPreset (0.5).toXmlString());
    write ("UserPresets/Bank/Soft.preset", createPreset (0.25).toXmlString());
    // Must be left out; the check for two children below would fail if it were embedded.
    write ("UserPresets/readme.txt", "not a preset");

    ProjectEmbedder::Resources resources;
    ASSERT_TRUE (ProjectEmbedder::collectResources (folder.getFile(), resources).wasOk());

    const auto presets = expand<UserPresetDictionaryProvider> (resources[EmbeddedProject::factoryUserPresets]);
    ASSERT_EQ (presets.getNumChildren(), 2);

    // The two gains differ, so a preset stored under the other's name would be noticed.
    const std::pair<const char*, double> expected[] = { { "Bank/Soft.preset", 0.25 }, { "Init.preset", 0.5 } };

    for (const auto& [name, gain] : expected)
    {
        const auto entry = presets.getChildWithProperty (FrontendHandler::fileNameId, name);
        ASSERT_TRUE (entry.hasType (FrontendHandler::presetFileId)) << name;
        // The entry carries the relative path, and its single child is the preset as it was
        // written.
        ASSERT_EQ (entry.getNumChildren(), 1);
        EXPECT_TRUE (entry.getChild (0).isEquivalentTo (createPreset (gain))) << name;
    }
}

// Each case puts one broken file into an otherwise valid project, or leaves the module tree out.
// The embedder has to return an error that names the culprit, and no generated source may appear.
TEST_F (ProjectEmbedderTest, ABrokenFolderFailsNamingTheFileAndWritesNoSource)
{
    // Nested deeper than JUCE's parser can recurse.
    auto deep = [] (const char* tag)
    {
        // Only opening tags: for "Processor" the text is "<Processor><Processor>" and so on,
        // 200000 times. It must lead to an error result like the other cases, not to a crash from
        // too deep a recursion.
        juce::MemoryOutputStream text;

        for (int i = 0; i < 200000; ++i)
            text << "<" << tag << ">";

        return text.toString();
    };

    struct Case
    {
        const char* name;
        const char* path;            // nullptr: the module-tree preset is removed
        juce::String content;
        const char* fileInMessage;
    };

    // In "scripts given twice" the external files already contain a script node, while the loop
    // also writes "Scripts/Interface.js". The two sources clash, and the message names the node
    // instead of a file.
    const Case cases[] =
    {
        { "missing preset",           nullptr,                                {},                 ProjectEmbedder::moduleTreeFileName },
        { "preset is no XML",         ProjectEmbedder::moduleTreeFileName,    "not a tree",       ProjectEmbedder::moduleTreeFileName },
        { "empty preset",             ProjectEmbedder::moduleTreeFileName,    "",                 ProjectEmbedder::moduleTreeFileName },
        { "truncated external files", ProjectEmbedder::externalFilesFileName, "<ExternalFiles><Script/>", ProjectEmbedder::externalFilesFileName },
        { "scripts given twice",      ProjectEmbedder::externalFilesFileName, "<ExternalFiles><ExternalScripts/></ExternalFiles>", "ExternalScripts" },
        { "unreadable image",         "Images/Broken.png",                    "no PNG data",      "Broken.png" },
        { "unreadable sample map",    "SampleMaps/Broken.xml",                "no sample map",    "Broken.xml" },
        { "network of another type",  "DspNetworks/Networks/Odd.xml",         "<Processor/>",     "Odd.xml" },
        { "user preset is no XML",    "UserPresets/Broken.preset",            "no preset",        "Broken.preset" },
        { "deeply nested preset",     ProjectEmbedder::moduleTreeFileName,    deep ("Processor"), ProjectEmbedder::moduleTreeFileName },
        { "deeply nested external files", ProjectEmbedder::externalFilesFileName, deep ("ExternalFiles"), ProjectEmbedder::externalFilesFileName },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs an empty folder, as the broken file of the case before would make it
        // fail too. This also removes the "Generated" folder, so the check at the end speaks of
        // this run alone.
        folder.getFile().deleteRecursively();
        ASSERT_TRUE (folder.getFile().createDirectory().wasOk());

        // The valid files come first and the broken one last, because in several cases it has to
        // overwrite the valid module tree. With no path the folder stays empty.
        if (c.path != nullptr)
        {
            write (ProjectEmbedder::moduleTreeFileName, createModuleTree().toXmlString());
            write ("Scripts/Interface.js", "Content.makeFrontInterface(600, 500);");
            write (c.path, c.content);
        }

        const auto result = ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.fileInMessage)) << result.getErrorMessage();
        EXPECT_FALSE (generatedSource.exists());
    }
}

TEST_F (ProjectEmbedderTest, AnUnchangedProjectLeavesTheGeneratedSourceUntouched)
{
    // The build reruns the tool whenever it is relinked; an untouched source isn't recompiled.
    write ("Images/Logo.png", createPng());
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());

    // Months count from 0, so this is 1 January 2020. A date this far back differs from the time
    // of any new write, however coarse the file system's clock is.
    const juce::Time past (2020, 0, 1, 0, 0);
    ASSERT_TRUE (generatedSource.setLastModificationTime (past));
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());
    EXPECT_EQ (generatedSource.getLastModificationTime(), past);

    // The counterpart: a new file in the project has to change the source, which shows that the
    // check above doesn't pass just because nothing is ever rewritten.
    write ("MidiFiles/Groove.mid", createMidiFile());
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());
    EXPECT_NE (generatedSource.getLastModificationTime(), past);
}

// A failed write must leave the former source complete, not cut short or empty.
TEST_F (ProjectEmbedderTest, ASourceThatDoesNotFitOnTheDiskKeepsTheOldSourceAndFails)
{
    write ("Images/Logo.png", createPng());
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());
    const auto oldSource = generatedSource.loadFileAsString();

    // The project has to change first: otherwise the second call would find the source up to date,
    // write nothing and never meet the full disk.
    write ("MidiFiles/Groove.mid", createMidiFile());
    // Declared outside the block so that it outlives the full disk; juce::Result can't be made
    // without a value, hence the ok().
    juce::Result result = juce::Result::ok();

    {
        // Lasts for this block only, so the source is read back under normal conditions.
        const testing::ScopedFullDisk fullDisk (64);
        result = ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource);
    }

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (generatedSource.loadFileAsString(), oldSource);
}

} // namespace
} // namespace orvo
