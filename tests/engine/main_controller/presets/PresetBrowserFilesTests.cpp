/*
 * Checks that a preset's tags and note are kept as attributes of its root tag and that editing
 * them leaves the other bytes of the file alone. The fixture writes one preset into a temporary
 * folder; the tests change it through the write functions and then compare the text, the raw bytes
 * or the parsed XML. Files without a complete root tag have to be refused unchanged. The filter
 * for preset names and the access used by the preset helpers are covered too.
 */
#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{

/** A preset file as the preset helpers write it, with a line-wrapped root tag and children. */
const char* const presetText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "\n"
    "<Preset Version=\"1.0.0\" RequiredExpansions=\"Strings;Winds;\"\n"
    "        Extra=\"a &amp; b\">\n"
    "  <Content Processor=\"Interface\">\n"
    "    <Control type=\"ScriptSlider\" id=\"Knob\" value=\"0.5\"/>\n"
    "  </Content>\n"
    "  <MidiAutomation/>\n"
    "</Preset>\n";

class PresetBrowserFilesTest  : public ::testing::Test
{
protected:
    PresetBrowserFilesTest()
    {
        // TemporaryFile only picks a free name, so the folder has to be made before the preset is
        // written. The explicit "\n" keeps JUCE from writing its default "\r\n", which would break
        // the comparison with presetText.
        folder.createDirectory();
        preset.replaceWithText (presetText, false, false, "\n");
    }

    ~PresetBrowserFilesTest() override
    {
        // TemporaryFile deletes its target as a single file, which fails for a folder that still
        // has content.
        folder.deleteRecursively();
    }

    juce::String text() const   { return preset.loadFileAsString(); }

    // The three members are initialised in this order, each from the one before, so they must not
    // be reordered.
    juce::TemporaryFile tempFolder;
    juce::File folder { tempFolder.getFile() };
    juce::File preset { folder.getChildFile ("Lead.preset") };
};

//==============================================================================
TEST (PresetBrowserFiles, FilterKeepsOnlyVisiblePresetFiles)
{
    struct Case { const char* name; bool shown; };

    const Case cases[] = {
        { "Lead.preset", true },
        { "Sub Bass 2.preset", true },
        { ".Hidden.preset", false },
        { ".preset", false },
        { "Lead.preset.bak", false },
        { "Lead.xml", false },
        { "Lead", false },
    };

    juce::TemporaryFile tempFolder;
    const auto folder = tempFolder.getFile();
    juce::Array<juce::File> files, expected;

    // No file is created here, so the filter has to decide by name alone. The expected list is
    // filled in input order, which the filter must keep.
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        files.add (f);

        if (c.shown)
            expected.add (f);
    }

    // A copy, because the filter removes entries from the array it is given.
    auto withoutController = files;
    PresetBrowserFiles::filterPresetFiles (nullptr, withoutController);
    EXPECT_EQ (withoutController, expected);
}

TEST_F (PresetBrowserFilesTest, TagsAndNoteAreReadBackAsWritten)
{
    const juce::StringArray tags { "Bass", "Dark & Warm", "Pad" };
    // Holds the characters that an attribute can't take as they are: quotes, angle brackets, an
    // ampersand, a line break and a tab. By the XML rules a raw line break or tab would read back
    // as a space.
    const juce::String note ("First line \"quoted\"\nsecond line <with> markup's & more\ttab");

    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (preset, tags));
    ASSERT_TRUE (PresetBrowserFiles::writePresetNote (preset, note));

    EXPECT_EQ (PresetBrowserFiles::readPresetTags (preset), tags);
    EXPECT_EQ (PresetBrowserFiles::readPresetNote (preset), note);

    // Written again, the values are replaced in place.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (preset, { "Lead" }));
    EXPECT_EQ (PresetBrowserFiles::readPresetTags (preset), juce::StringArray ("Lead"));
    EXPECT_EQ (PresetBrowserFiles::readPresetNote (preset), note);

    // The preset still parses, with its own content.
    auto xml = juce::XmlDocument::parse (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("Extra"), juce::String ("a & b"));
    EXPECT_NE (xml->getChildByName ("MidiAutomation"), nullptr);
}

TEST_F (PresetBrowserFilesTest, WritingLeavesTheRestOfTheFileByteIdentical)
{
    // Each new attribute goes behind the last one, so writing the tags first gives the order
    // expected below. The tags share one attribute, joined with semicolons.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (preset, { "Bass", "Dark" }));
    ASSERT_TRUE (PresetBrowserFiles::writePresetNote (preset, "A note"));

    // Only the two attributes were added, at the end of the root tag.
    auto expected = juce::String (presetText).replace ("Extra=\"a &amp; b\">",
                                                       "Extra=\"a &amp; b\" Tags=\"Bass;Dark\" Notes=\"A note\">");
    EXPECT_EQ (text(), expected);

    // Clearing them gives back the original bytes.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (preset, {}));
    // An empty value has to remove the attribute together with the space before it; a leftover
    // Notes="" would fail the comparison.
    ASSERT_TRUE (PresetBrowserFiles::writePresetNote (preset, {}));
    EXPECT_EQ (text(), juce::String (presetText));
}

TEST_F (PresetBrowserFilesTest, AFileWithoutTagsOrNoteReadsEmpty)
{
    EXPECT_TRUE (PresetBrowserFiles::readPresetTags (preset).isEmpty());
    EXPECT_TRUE (PresetBrowserFiles::readPresetNote (preset).isEmpty());
    EXPECT_TRUE (PresetBrowserFiles::readPresetTags (folder.getChildFile ("Missing.preset")).isEmpty());

    // Empty entries are not stored, so they do not come back.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (preset, { "", " Bass ", "" }));
    // One of three entries is left, and it comes back trimmed.
    EXPECT_EQ (PresetBrowserFiles::readPresetTags (preset), juce::StringArray ("Bass"));
}

TEST_F (PresetBrowserFilesTest, FilesThatAreNoPresetAreNeverWritten)
{
    struct Case { const char* name; const char* content; };

    // Each content lacks a complete root tag in its own way. In "OpenQuote" the quote never
    // closes, so the ">" belongs to the attribute's value; in "OnlyComment" the tag is only
    // comment text.
    const Case cases[] = {
        { "Empty.preset", "" },
        { "Text.preset", "no markup at all" },
        { "Unclosed.preset", "<Preset Version=\"1.0.0\"" },
        { "OpenQuote.preset", "<Preset Version=\"1.0.0>\n</Preset>" },
        { "OnlyComment.preset", "<!-- <Preset> -->" },
    };

    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        f.replaceWithText (c.content, false, false, "\n");

        EXPECT_FALSE (PresetBrowserFiles::writePresetTags (f, { "Bass" })) << c.name;
        EXPECT_FALSE (PresetBrowserFiles::writePresetNote (f, "note")) << c.name;
        EXPECT_EQ (f.loadFileAsString(), juce::String (c.content)) << c.name;
    }

    EXPECT_FALSE (PresetBrowserFiles::writePresetTags (folder.getChildFile ("Missing.preset"), { "Bass" }));
    EXPECT_FALSE (folder.getChildFile ("Missing.preset").exists());
}

TEST_F (PresetBrowserFilesTest, ARootTagAfterAByteOrderMarkAndCommentsIsFound)
{
    // The XML declaration and the "<comment>" inside the comment must both be passed over before
    // the root tag is found. The last hex escape ends by itself, as "<" is no hex digit.
    const char original[] = "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<Preset/>\n";
    // One less than sizeof, to leave out the literal's terminating zero.
    const juce::MemoryBlock originalBytes (original, sizeof (original) - 1);
    preset.replaceWithData (originalBytes.getData(), originalBytes.getSize());

    ASSERT_TRUE (PresetBrowserFiles::writePresetNote (preset, "Hi"));
    EXPECT_TRUE (text().contains ("<Preset Notes=\"Hi\"/>"));
    EXPECT_EQ (PresetBrowserFiles::readPresetNote (preset), juce::String ("Hi"));

    ASSERT_TRUE (PresetBrowserFiles::writePresetNote (preset, {}));

    // Compared as raw data, because loading as text drops the byte order mark.
    juce::MemoryBlock bytes;
    preset.loadFileAsData (bytes);
    EXPECT_EQ (bytes, originalBytes);
}

TEST_F (PresetBrowserFilesTest, ReadingTagsNeverLoadsADocumentTypeThePresetNames)
{
    // An entity declared in a document type beside the preset would bring that file's text
    // into the tags.
    const auto dtd = preset.getSiblingFile ("outside.dtd");
    ASSERT_TRUE (dtd.replaceWithText ("<!ENTITY e \"Leaked\">"));
    ASSERT_TRUE (preset.replaceWithText ("<!DOCTYPE Preset SYSTEM \"outside.dtd\">\n<Preset Tags=\"&e;\"/>\n"));

    // The attribute holds nothing but the entity, so "Leaked" would show up here if the file
    // beside the preset had been read.
    EXPECT_TRUE (PresetBrowserFiles::readPresetTags (preset).isEmpty());
    dtd.deleteFile();
}

TEST_F (PresetBrowserFilesTest, ThePresetHelpersKeepTagsAndNoteThroughTheBrowser)
{
    // Without a replacement, the helpers' access is the browser's own.
    UserPresetHelpers::setNoteAndTagAccess ({});
    const auto access = UserPresetHelpers::getNoteAndTagAccess();

    // Writing through the helpers and reading through the browser shows that both use the same
    // attributes in the same form.
    access.writeTags (preset, { "Keys" });
    access.writeNote (preset, "kept");

    EXPECT_EQ (PresetBrowserFiles::readPresetTags (preset), juce::StringArray ("Keys"));
    EXPECT_EQ (access.readNote (preset), juce::String ("kept"));
}

} // namespace
