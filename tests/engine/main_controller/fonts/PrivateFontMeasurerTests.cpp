#include "engine/main_controller/fonts/PrivateFontMeasurer.h"

#include "tests/support/EndsWithin.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    /** A file in the temporary folder, deleted with this object. */
    struct ConfigFile
    {
        explicit ConfigFile (const juce::String& text)    { EXPECT_TRUE (file.replaceWithText (text)); }
        ~ConfigFile()                                      { file.deleteFile(); }

        juce::File file { juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("fonts-" + juce::Uuid().toString() + ".conf") };
    };
}

// fontconfig's files declare their document type by the file of its definitions; that
// declaration must not keep the folders from being read.
TEST (PrivateFontMeasurer, AFontConfigFileGivesItsFoldersDespiteItsDocumentType)
{
    const ConfigFile config ("<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<!-- a comment -->\n"
                             "<fontconfig>\n"
                             "\t<dir>/usr/share/fonts</dir>\n"
                             "\t<dir prefix=\"xdg\">fonts</dir>\n"
                             "\t<dir> </dir>\n"
                             "\t<include ignore_missing=\"yes\">conf.d</include>\n"
                             "</fontconfig>\n");

    juce::StringArray folders;
    ASSERT_TRUE (PrivateFontMeasurer::readFontConfig (config.file, folders));
    ASSERT_EQ (folders.size(), 2);
    EXPECT_EQ (folders[0], "/usr/share/fonts");
    EXPECT_TRUE (folders[1].endsWith ("/fonts")) << folders[1];
}

// The machine's own file, where it has one, gives the folders JUCE's parser finds in it.
TEST (PrivateFontMeasurer, TheSystemFontConfigFileGivesWhatJucesParserReadsFromIt)
{
    const juce::File system ("/etc/fonts/fonts.conf");

    if (! system.existsAsFile())
        GTEST_SKIP() << "no fontconfig file";

    juce::StringArray expected;

    if (auto xml = juce::parseXML (system))
        for (auto* e : xml->getChildWithTagNameIterator ("dir"))
            if (e->getAllSubText().trim().isNotEmpty())
                expected.add (e->getAllSubText().trim());

    juce::StringArray folders;
    ASSERT_TRUE (PrivateFontMeasurer::readFontConfig (system, folders));
    ASSERT_EQ (folders.size(), expected.size());

    for (int i = 0; i < folders.size(); ++i)
        EXPECT_TRUE (folders[i].endsWith (expected[i])) << folders[i];
}

// Any file can stand at a fontconfig path: JUCE's parser never returns from a processing
// instruction followed by text inside an element, and reads the entities of a document type.
TEST (PrivateFontMeasurer, AFontConfigFileThatIsNoSafeXmlGivesNoFolders)
{
    const char* texts[] = {
        "<fontconfig><?x?>t<dir>/a</dir></fontconfig>",
        "<!DOCTYPE fontconfig [<!ENTITY e \"/a\">]><fontconfig><dir>&e;</dir></fontconfig>",
    };

    for (auto* text : texts)
    {
        const ConfigFile config (text);
        juce::StringArray folders;
        bool read = true;

        {
            const testing::EndsWithin guard (2000, std::string ("reading the font configuration ") + text);
            read = PrivateFontMeasurer::readFontConfig (config.file, folders);
        }

        EXPECT_FALSE (read) << text;
        EXPECT_TRUE (folders.isEmpty()) << text;
    }
}

} // namespace orvo
