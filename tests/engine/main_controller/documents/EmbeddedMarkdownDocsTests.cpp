#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    /** A holder without folders, for a preview that needs one. */
    struct EmptyDocHolder  : public MarkdownDatabaseHolder
    {
        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override {}
        juce::File getCachedDocFolder() const override        { return {}; }
        juce::File getDatabaseRootDirectory() const override  { return {}; }
    };

    juce::ValueTree makeDocs (std::initializer_list<std::pair<const char*, const char*>> pages)
    {
        juce::ValueTree docs ("MarkdownDocs");

        for (const auto& p : pages)
        {
            juce::ValueTree page ("MarkdownContent");
            page.setProperty ("ID", p.first, nullptr);
            page.setProperty ("Content", p.second, nullptr);
            docs.appendChild (page, nullptr);
        }

        return docs;
    }
}

TEST (EmbeddedMarkdownDocs, PagesAreFoundByReferenceWithSlashes)
{
    testing::TestMainController mc;
    mc.setEmbeddedMarkdownDocs (makeDocs ({ { "{PROJECT_FOLDER}Help\\Intro.md", "# Intro" },
                                            { "{PROJECT_FOLDER}About.md", "# About" } }));

    struct Case { const char* reference; const char* expected; };

    const Case cases[] = {
        { "{PROJECT_FOLDER}Help/Intro.md",  "# Intro" },
        { "{PROJECT_FOLDER}Help\\Intro.md", "" },          // references are not converted
        { "{PROJECT_FOLDER}About.md",       "# About" },
        { "{PROJECT_FOLDER}Missing.md",     "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mc.getEmbeddedMarkdownContent (c.reference), juce::String (c.expected)) << c.reference;

    // An invalid tree leaves the stored pages.
    mc.setEmbeddedMarkdownDocs ({});
    EXPECT_EQ (mc.getEmbeddedMarkdownContent ("{PROJECT_FOLDER}About.md"), "# About");
}

TEST (EmbeddedMarkdownDocs, PagesBelowAFolderAreCollectedWithoutHiddenFiles)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Top.md").replaceWithText ("top"));
    ASSERT_TRUE (folder.getChildFile ("Sub/Inner.md").replaceWithText ("inner"));
    ASSERT_TRUE (folder.getChildFile (".Hidden.md").replaceWithText ("hidden"));
    ASSERT_TRUE (folder.getChildFile ("Script.js").replaceWithText ("code"));

    const auto docs = EmbeddedMarkdownDocs::createEmbeddedMarkdownDocs (folder);
    folder.deleteRecursively();

    EXPECT_EQ (docs.getType(), juce::Identifier ("MarkdownDocs"));

    juce::StringPairArray pages;

    for (const auto page : docs)
        pages.set (page["ID"].toString(), page["Content"].toString());

    EXPECT_EQ (pages.size(), 2);
    EXPECT_EQ (pages["{PROJECT_FOLDER}Top.md"], "top");
    EXPECT_EQ (pages["{PROJECT_FOLDER}" + juce::String ("Sub") + juce::File::getSeparatorString() + "Inner.md"], "inner");

    EXPECT_EQ (EmbeddedMarkdownDocs::createEmbeddedMarkdownDocs (folder).getNumChildren(), 0);
}

TEST (EmbeddedMarkdownDocs, TheFrontEndHasNoScriptFolderSoItsTreeIsEmpty)
{
    testing::TestMainController mc;
    const auto docs = mc.createEmbeddedMarkdownDocs();

    EXPECT_EQ (docs.getType(), juce::Identifier ("MarkdownDocs"));
    EXPECT_EQ (docs.getNumChildren(), 0);
}

TEST (EmbeddedMarkdownDocs, ThePreviewIsForgottenWhenItIsDeleted)
{
    testing::TestMainController mc;
    EXPECT_EQ (mc.getCurrentMarkdownPreview(), nullptr);

    EmptyDocHolder holder;
    auto preview = std::make_unique<MarkdownContentProcessor> (holder);
    mc.setCurrentMarkdownPreview (preview.get());
    EXPECT_EQ (mc.getCurrentMarkdownPreview(), preview.get());

    preview.reset();
    EXPECT_EQ (mc.getCurrentMarkdownPreview(), nullptr);
}

} // namespace orvo
