#include "tools/embed/ProjectEmbedder.h"

#include "app/embedded/EmbeddedProject.h"
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
juce::ValueTree createModuleTree()
{
    juce::ValueTree chain ("Processor", { { "Type", "SynthChain" }, { "ID", "Master Chain" }, { "Gain", 0.5 } });
    juce::ValueTree generator ("Processor", { { "Type", "SineSynth" }, { "ID", "Sine" } });
    generator.appendChild (juce::ValueTree ("Processor", { { "Type", "SimpleEnvelope" }, { "ID", "DefaultEnvelope" } }), nullptr);
    chain.appendChild (generator, nullptr);
    return chain;
}

juce::ValueTree createExternalFiles()
{
    juce::ValueTree scripts ("ExternalScripts");
    scripts.appendChild (juce::ValueTree ("Script", { { "FileName", "Interface.js" }, { "Content", "Content.makeFrontInterface(600, 500);" } }), nullptr);
    return juce::ValueTree ("ExternalFiles", {}, { scripts });
}

template <typename Provider>
juce::ValueTree expand (const juce::MemoryBlock& data)
{
    zstd::ZCompressor<Provider> compressor (2, 19);
    juce::ValueTree tree;
    EXPECT_TRUE (compressor.expand (data, tree).wasOk());
    return tree;
}

struct ProjectEmbedderTest  : public ::testing::Test
{
    void write (const char* fileName, const juce::String& text)
    {
        ASSERT_TRUE (folder.getFile().getChildFile (fileName).replaceWithText (text));
    }

    juce::TemporaryFile folder;
    juce::File generatedSource { folder.getFile().getChildFile ("Generated").getChildFile ("EmbeddedProjectData.cpp") };

    void SetUp() override    { ASSERT_TRUE (folder.getFile().createDirectory().wasOk()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

TEST_F (ProjectEmbedderTest, CompressedTreesExpandToTheTreesOfTheFolder)
{
    write (ProjectEmbedder::moduleTreeFileName, createModuleTree().toXmlString());
    write (ProjectEmbedder::externalFilesFileName, createExternalFiles().toXmlString());

    ProjectEmbedder::Resources resources;
    ASSERT_TRUE (ProjectEmbedder::collectResources (folder.getFile(), resources).wasOk());
    ASSERT_EQ (resources.size(), 2u);

    EXPECT_TRUE (expand<PresetDictionaryProvider> (resources[EmbeddedProject::moduleTreePreset]).isEquivalentTo (createModuleTree()));
    EXPECT_TRUE (expand<JavascriptDictionaryProvider> (resources[EmbeddedProject::externalFiles]).isEquivalentTo (createExternalFiles()));
}

TEST_F (ProjectEmbedderTest, AFolderWithoutExternalFilesEmbedsOnlyThePreset)
{
    write (ProjectEmbedder::moduleTreeFileName, createModuleTree().toXmlString());

    ProjectEmbedder::Resources resources;
    ASSERT_TRUE (ProjectEmbedder::collectResources (folder.getFile(), resources).wasOk());

    ASSERT_EQ (resources.size(), 1u);
    EXPECT_EQ (resources.count (EmbeddedProject::moduleTreePreset), 1u);
}

TEST_F (ProjectEmbedderTest, ABrokenFolderFailsNamingTheFileAndWritesNoSource)
{
    struct Case
    {
        const char* name;
        const char* moduleTree;      // nullptr: no file
        const char* externalFiles;   // nullptr: no file
        const char* fileInMessage;
    };

    const Case cases[] =
    {
        { "missing preset",           nullptr,        "<ExternalFiles/>",         ProjectEmbedder::moduleTreeFileName },
        { "preset is no XML",         "not a tree",   nullptr,                    ProjectEmbedder::moduleTreeFileName },
        { "empty preset",             "",             nullptr,                    ProjectEmbedder::moduleTreeFileName },
        { "truncated external files", "<Processor/>", "<ExternalFiles><Script/>", ProjectEmbedder::externalFilesFileName },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.getFile().deleteRecursively();
        ASSERT_TRUE (folder.getFile().createDirectory().wasOk());

        if (c.moduleTree != nullptr)
            write (ProjectEmbedder::moduleTreeFileName, c.moduleTree);

        if (c.externalFiles != nullptr)
            write (ProjectEmbedder::externalFilesFileName, c.externalFiles);

        const auto result = ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.fileInMessage)) << result.getErrorMessage();
        EXPECT_FALSE (generatedSource.exists());
    }
}

TEST_F (ProjectEmbedderTest, AnUnchangedProjectLeavesTheGeneratedSourceUntouched)
{
    // The build reruns the tool whenever it is relinked; an untouched source isn't recompiled.
    write (ProjectEmbedder::moduleTreeFileName, createModuleTree().toXmlString());
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());

    const juce::Time past (2020, 0, 1, 0, 0);
    ASSERT_TRUE (generatedSource.setLastModificationTime (past));
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());
    EXPECT_EQ (generatedSource.getLastModificationTime(), past);

    write (ProjectEmbedder::moduleTreeFileName, createExternalFiles().toXmlString());
    ASSERT_TRUE (ProjectEmbedder::writeSourceFile (folder.getFile(), generatedSource).wasOk());
    EXPECT_NE (generatedSource.getLastModificationTime(), past);
}

} // namespace
} // namespace orvo
