/*
 * The style editor runs against a temporary home folder, and its change callback, its black
 * background and the key mapping file it writes on destruction are checked. The home is declared
 * before the editor in both tests, so that it is still in place when the editor goes.
 */
#include "ui/css/Editor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvo::simple_css
{

namespace
{
    /** Points the home folder, and with it the desktop, at a temporary folder for one test. */
    struct TemporaryHome
    {
        TemporaryHome()
        {
            if (auto* h = std::getenv ("HOME"))
                oldHome = h;

            // TemporaryFile only picks a free name, so the folder has to be made here.
            folder.getFile().createDirectory();
            setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            setenv ("HOME", oldHome.toRawUTF8(), 1);
        }

        juce::String oldHome;
        juce::TemporaryFile folder;
    };
}

TEST (StyleEditor, SendsEveryChangedTextAndPaintsBlack)
{
    TemporaryHome home;
    juce::StringArray received;
    // The callback refers to the local list, which therefore has to outlive the editor.
    auto* editor = new Editor ("body { color: red; }", [&] (const juce::String& t) { received.add (t); });

    EXPECT_EQ (editor->getCodeEditor().editor.getLanguageManager()->getLanguageId(), juce::Identifier ("CSS"));
    EXPECT_EQ (editor->getCodeEditor().getBounds(), editor->getLocalBounds());

    editor->getCodeEditor().editor.getCodeDocument().insertText (0, "p { } ");
    ASSERT_FALSE (received.isEmpty());
    EXPECT_EQ (received.strings.getLast(), "p { } body { color: red; }");

    // The image starts out transparent, so opaque black near two opposite corners can only come
    // from paint().
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (editor->getWidth() - 3, editor->getHeight() - 3).getARGB(), 0xff000000u);

    delete editor;
}

TEST (StyleEditor, StoresChangedKeyMappingsOnTheDesktopWhenItGoes)
{
    TemporaryHome home;
    const auto file = Editor::getKeyMappingFile();
    EXPECT_EQ (file.getFileName(), "something.js");
    EXPECT_TRUE (file.isAChildOf (home.folder.getFile()));

    {
        Editor editor ("", nullptr);
        auto& keys = editor.getKeyPressMappingSet();
        auto* command = keys.getCommandManager().getCommandForIndex (0);
        ASSERT_NE (command, nullptr);
        // Taking the keys from one command gives the mapping a change to store.
        keys.clearAllKeyPresses (command->commandID);
        // The new home has no desktop folder yet; it must exist before the closing brace destroys
        // the editor and the file is written.
        file.getParentDirectory().createDirectory();
    }

    ASSERT_TRUE (file.existsAsFile());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KEYMAPPINGS"));
    EXPECT_GT (xml->getNumChildElements(), 0);
    EXPECT_FALSE (file.loadFileAsString().contains ("\r\n"));
}

} // namespace orvo::simple_css
