/*
 * Gives 100000 opening brackets to two readers of JSON files, the settings of the full editor and
 * the snippet provider, and expects both to return normally. The settings fall back to their
 * defaults and can be saved again. The provider reports one error and adds no tokens.
 */
#include "ui/code_editor/full/FullEditor.h"
#include "ui/code_editor/providers/CodeSnippetProvider.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace mcl;

namespace
{
    /** Brackets nested deeper than any parser's recursion survives. */
    juce::String deeplyNested()    { return juce::String::repeatedString ("[", 100000); }

    struct DeepFullRig  : public juce::Component,
                          public orvo::TopLevelWindowWithKeyMappings
    {
        DeepFullRig()
        {
            doc = std::make_unique<TextDocument> (code);
            full = std::make_unique<FullEditor> (*doc);
            addAndMakeVisible (*full);
            setSize (800, 600);
            full->setBounds (getLocalBounds());
        }

        ~DeepFullRig() override
        {
            // The editor was built on the document, and the document on the code, so they go in
            // reverse order.
            full.reset();
            doc.reset();
        }

        juce::File getKeyPressSettingFile() const override { return {}; }

        juce::CodeDocument code;
        std::unique_ptr<TextDocument> doc;
        std::unique_ptr<FullEditor> full;
    };
}

TEST (FullEditor, ASettingsFileNestedAHundredThousandDeepLoadsTheDefaultsAndIsRewrittenOnSave)
{
    DeepFullRig r;
    juce::TemporaryFile temp (".json");
    temp.getFile().replaceWithText (deeplyNested());

    r.full->loadSettings (temp.getFile());
    EXPECT_EQ (r.full->mapWidth, 150);
    EXPECT_TRUE (r.full->editor.isLineBreakEnabled());

    // One call has to do both: change the width of the live editor, reached through the code map,
    // and write the file.
    FullEditor::saveSetting (&r.full->codeMap, "MapWidth", 75);
    EXPECT_EQ (r.full->mapWidth, 75);
    // Parsing the file again shows that the brackets were replaced; had any been left in front,
    // the text would not parse and the property would be missing.
    EXPECT_EQ (juce::JSON::parse (temp.getFile().loadFileAsString())["MapWidth"], juce::var (75));
}

TEST (CodeSnippetProvider, ASnippetFileNestedAHundredThousandDeepReportsAnErrorAndAddsNothing)
{
    juce::TemporaryFile temp (".json");
    temp.getFile().replaceWithText (deeplyNested());

    juce::StringArray errors;
    CodeSnippetProvider provider ("js", { temp.getFile() }, [&] (const juce::String& e) { errors.add (e); });
    TokenCollection::List tokens;
    provider.addTokens (tokens);

    EXPECT_TRUE (tokens.isEmpty());
    // Asserted before errors[0] is read below.
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("Error parsing JSON file " + temp.getFile().getFileName())) << errors[0];
}
