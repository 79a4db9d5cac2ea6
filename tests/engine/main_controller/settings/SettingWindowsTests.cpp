#include "engine/main_controller/settings/SettingWindows.h"
#include "engine/main_controller/settings/ToggleButtonListPropertyComponent.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "engine/markdown/MarkdownHelpButton.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::OrvoSettings;
using orvo::testing::ScopedMessageAnswers;
using orvo::testing::ScopedSettingsFolder;
using orvo::testing::SettingsTestController;

namespace
{
template <typename T>
juce::Array<T*> findAll (juce::Component& root)
{
    juce::Array<T*> found;

    for (auto* c : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (c))
            found.add (t);

        found.addArray (findAll<T> (*c));
    }

    return found;
}

juce::StringArray getEditorNames (SettingWindows& w)
{
    juce::StringArray names;

    for (auto* p : findAll<juce::PropertyComponent> (w.getPropertyPanel()))
        names.add (p->getName());

    return names;
}

struct SettingWindowsOnScreen  : public ::testing::Test
{
    SettingWindowsOnScreen()
    {
        data.refreshDeviceSettings (false);
        window = new SettingWindows (data);
        window->showOnDesktop();
    }

    ~SettingWindowsOnScreen() override
    {
        close ("Cancel");
    }

    void close (const juce::String& buttonName)
    {
        if (window != nullptr)
            window->buttonClicked (window->getButton (buttonName));

        EXPECT_EQ (window.getComponent(), nullptr);
    }

    juce::ValueTree keyChild (const juce::Identifier& group, const juce::Identifier& key)
    {
        return data.getSettingsRoot().getChildWithName (group).getChildWithName (key);
    }

    /** Edits a value as an editor of the window does: through the window's undo manager. */
    void edit (const juce::Identifier& group, const juce::Identifier& key, const juce::var& value)
    {
        keyChild (group, key).setProperty (PropertyIds::value, value, &window->getUndoManager());
    }

    ScopedSettingsFolder folder;
    ScopedMessageAnswers answers;
    SettingsTestController mc;
    Data& data = mc.createData();
    juce::Component::SafePointer<SettingWindows> window;
};
} // namespace

TEST_F (SettingWindowsOnScreen, OpensWithTheDefaultTabsAndSectionsAndDrawsThem)
{
    ASSERT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getWidth(), 800);
    EXPECT_EQ (window->getHeight(), 650);

    for (auto* name : { "All", "Development", "Audio & Midi" })
        EXPECT_NE (window->getButton (name), nullptr) << name;

    for (auto* name : { "Project", "Documentation", "KURN Workbench" })
        EXPECT_EQ (window->getButton (name), nullptr) << name;

    EXPECT_TRUE (window->getButton ("All")->getToggleState());
    EXPECT_EQ (window->getPropertyPanel().getSectionNames(),
               juce::StringArray ({ "Other Settings", "Audio Settings", "Midi Settings" }));

    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());

    EXPECT_GT (colours.size(), 10u);
}

TEST_F (SettingWindowsOnScreen, TabsShowTheirGroups)
{
    window->getButton ("Audio & Midi")->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (window->getPropertyPanel().getSectionNames(), juce::StringArray ({ "Audio Settings", "Midi Settings" }));
    EXPECT_FALSE (window->getButton ("All")->getToggleState());

    window->getButton ("Development")->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (window->getPropertyPanel().getSectionNames(), juce::StringArray ({ "Other Settings" }));
}

TEST_F (SettingWindowsOnScreen, KeysWithAHelpTextGetAHelpButtonBesideTheirEditor)
{
    window->getSearchBox().setText ("samplerate", true);
    orvo::testing::runMessageLoopUntil ([this] { return getEditorNames (*window).size() == 1; });
    ASSERT_EQ (getEditorNames (*window).size(), 1) << getEditorNames (*window).joinIntoString (",");

    const auto buttons = findAll<MarkdownHelpButton> (window->getPropertyPanel());
    ASSERT_EQ (buttons.size(), 1);
    EXPECT_TRUE (buttons[0]->getParser()->getMarkdownCode().startsWith ("### Samplerate\nThe samplerate that"));

    // On the editor's left, within the editor's height.
    const auto editor = findAll<juce::PropertyComponent> (window->getPropertyPanel())[0];
    EXPECT_EQ (buttons[0]->getParentComponent(), editor->getParentComponent());
    EXPECT_LE (buttons[0]->getX(), editor->getX() + 2);
    EXPECT_GE (buttons[0]->getY(), editor->getY());

    // Every shown key with a help text has its button, and no other button is made.
    window->getSearchBox().setText ({}, true);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return getEditorNames (*window).size() > 10; }));

    int numWithHelp = 0;

    for (const auto& name : getEditorNames (*window))
        if (Data::getHelpText (name.removeCharacters (" ")).isNotEmpty())
            ++numWithHelp;

    EXPECT_GT (numWithHelp, 10);
    EXPECT_EQ (findAll<MarkdownHelpButton> (window->getPropertyPanel()).size(), numWithHelp);
}

TEST_F (SettingWindowsOnScreen, SearchLeavesOnlyTheMatchingEditor)
{
    window->getSearchBox().setText ("ScAlE", true);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return getEditorNames (*window).size() == 1; }));

    EXPECT_EQ (getEditorNames (*window), juce::StringArray ({ "Global Orvo Scale Factor" }));
    EXPECT_EQ (window->getPropertyPanel().getSectionNames(), juce::StringArray ({ "Other Settings" }));

    window->getSearchBox().setText ({}, true);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return getEditorNames (*window).size() > 10; }));
    EXPECT_EQ (window->getPropertyPanel().getSectionNames().size(), 3);
}

TEST_F (SettingWindowsOnScreen, EditorsFollowTheKindOfTheirKey)
{
    struct Case { const char* name; bool (*isKind) (juce::PropertyComponent*); };

    const Case cases[] = {
        { "Use Open GL", [] (juce::PropertyComponent* p) { return dynamic_cast<juce::BooleanPropertyComponent*> (p) != nullptr; } },
        { "Autosave Interval", [] (juce::PropertyComponent* p) { return dynamic_cast<juce::TextPropertyComponent*> (p) != nullptr; } },
        { "Global Orvo Scale Factor", [] (juce::PropertyComponent* p) { return dynamic_cast<juce::ChoicePropertyComponent*> (p) != nullptr; } },
        { "Midi Input", [] (juce::PropertyComponent* p) { return dynamic_cast<ToggleButtonListPropertyComponent*> (p) != nullptr; } },
        { "Global Sample Path", [] (juce::PropertyComponent* p) { return findAll<juce::FilenameComponent> (*p).size() == 1; } },
    };

    const auto editors = findAll<juce::PropertyComponent> (window->getPropertyPanel());

    for (const auto& c : cases)
    {
        auto* editor = [&]() -> juce::PropertyComponent*
        {
            for (auto* e : editors)
                if (e->getName() == c.name)
                    return e;

            return nullptr;
        }();

        ASSERT_NE (editor, nullptr) << c.name;
        EXPECT_TRUE (c.isKind (editor)) << c.name;
    }
}

TEST_F (SettingWindowsOnScreen, WrongInputOffersTheDefault)
{
    struct Case { bool answerYes; int expected; };

    for (const auto& c : { Case { true, 5 }, Case { false, 0 } })
    {
        ScopedMessageAnswers localAnswers (c.answerYes);
        edit (GroupIds::OtherSettings, KeyIds::AutosaveInterval, 0);

        ASSERT_EQ (localAnswers.titles.size(), 1);
        EXPECT_EQ (localAnswers.titles[0], "Wrong input");
        EXPECT_EQ (localAnswers.messages[0], "The autosave interval must be between 1 and 30 minutes\nPress OK to load the default value.");
        EXPECT_EQ ((int) keyChild (GroupIds::OtherSettings, KeyIds::AutosaveInterval).getProperty (PropertyIds::value), c.expected);
    }
}

TEST_F (SettingWindowsOnScreen, UndoRevertsAndAppliesAgain)
{
    edit (GroupIds::AudioSettings, KeyIds::BufferSize, "256");
    EXPECT_EQ (mc.getDeviceManager()->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);

    window->buttonClicked (window->getButton ("Undo"));
    EXPECT_EQ (mc.getDeviceManager()->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
}

TEST_F (SettingWindowsOnScreen, CancelPutsBackWhatWasApplied)
{
    edit (GroupIds::AudioSettings, KeyIds::BufferSize, "256");
    edit (GroupIds::OtherSettings, KeyIds::GlobalOrvoScaleFactor, "125%");
    ASSERT_EQ (mc.getDeviceManager()->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    ASSERT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);

    close ("Cancel");

    EXPECT_EQ (mc.getDeviceManager()->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ ((int) keyChild (GroupIds::AudioSettings, KeyIds::BufferSize).getProperty (PropertyIds::value), 512);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    EXPECT_EQ (keyChild (GroupIds::OtherSettings, KeyIds::GlobalOrvoScaleFactor).getProperty (PropertyIds::value).toString(), "100%");
}

TEST_F (SettingWindowsOnScreen, SaveKeepsEveryShownSettingForTheNextStart)
{
    edit (GroupIds::OtherSettings, KeyIds::EnableAutosave, false);
    edit (GroupIds::MidiSettings, KeyIds::MidiChannels, "Channel 2");

    close ("Save");

    EXPECT_TRUE (answers.titles.isEmpty());
    EXPECT_EQ (mc.getChannelData(), 1 << 2);

    auto general = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile());
    ASSERT_NE (general, nullptr);
    EXPECT_EQ (general->getIntAttribute ("MIDI_CHANNELS"), 1 << 2);

    SettingsTestController next;
    auto& nextData = next.createData();
    EXPECT_EQ (nextData.getSetting (KeyIds::EnableAutosave), juce::var (false));
}

TEST_F (SettingWindowsOnScreen, MidiInputTogglesWriteTheirBit)
{
    mc.midiInputNames = { "Keys", "Pads", "Drums" };
    window->changeListenerCallback (&data);

    auto lists = findAll<ToggleButtonListPropertyComponent> (window->getPropertyPanel());
    ASSERT_EQ (lists.size(), 1);
    EXPECT_EQ (lists[0]->getPreferredHeight(), 84);

    lists[0]->getToggle (1)->setToggleState (true, juce::sendNotificationSync);

    EXPECT_EQ ((juce::int64) keyChild (GroupIds::MidiSettings, KeyIds::MidiInput).getProperty (PropertyIds::value), (juce::int64) 2);
    EXPECT_TRUE (mc.enabledMidiInputs[1]);
}

TEST (SettingWindowsSecrets, TheExpansionKeyIsShownMaskedAndCanBeEdited)
{
    ScopedSettingsFolder folder;
    const auto previous = ProjectInfo::get();
    auto info = previous;
    info.expansionKey = "secret-key";
    ProjectInfo::set (info);

    {
        SettingsTestController mc (false);
        auto& data = mc.createData();
        data.loadProjectGroups();

        juce::Component::SafePointer<SettingWindows> window (new SettingWindows (data, { GroupIds::ProjectSettings }));
        window->setContent ({ GroupIds::ProjectSettings });

        juce::TextEditor* editor = nullptr;

        for (auto* p : findAll<juce::PropertyComponent> (window->getPropertyPanel()))
            if (p->getName() == "Encryption Key")
                editor = findAll<juce::TextEditor> (*p).getFirst();

        ASSERT_NE (editor, nullptr);
        EXPECT_NE (editor->getPasswordCharacter(), 0);
        EXPECT_EQ (editor->getText(), juce::String ("secret-key"));

        editor->setText ("other-key");
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        auto key = data.getSettingsRoot().getChildWithName (GroupIds::ProjectSettings).getChildWithName (KeyIds::EncryptionKey);
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return key.getProperty (PropertyIds::value) == juce::var ("other-key"); }));

        // The editor follows the value back (values notify asynchronously).
        window->buttonClicked (window->getButton ("Undo"));
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return editor->getText() == "secret-key"; }));

        window->buttonClicked (window->getButton ("Cancel"));

        if (window != nullptr)
            delete window.getComponent();
    }

    ProjectInfo::set (previous);
}

namespace
{
    /** Stands in for the interface's path editor: remembers the mode it was made for. */
    struct RecordingPathEditor  : public juce::PropertyComponent
    {
        RecordingPathEditor (const juce::String& name, const juce::Value& v, int m)
            : juce::PropertyComponent (name), value (v), mode (m) {}

        void refresh() override {}

        juce::Value value;
        int mode;
    };

    /** The window of the on-screen fixture, opened once the test has installed its editor. */
    struct PathRig
    {
        PathRig()
        {
            data.refreshDeviceSettings (false);
            window = new SettingWindows (data);
            window->showOnDesktop();
        }

        ~PathRig()
        {
            if (window != nullptr)
                window->buttonClicked (window->getButton ("Cancel"));
        }

        ScopedSettingsFolder folder;
        ScopedMessageAnswers answers;
        SettingsTestController mc;
        Data& data = mc.createData();
        juce::Component::SafePointer<SettingWindows> window;
    };
}

TEST (SettingWindowsPaths, PathSettingsUseTheInstalledEditorWithFolderOrFileMode)
{
    SettingWindows::setPathPropertyFactory ([] (const juce::String& name, const juce::Value& v, int mode) -> juce::PropertyComponent*
    {
        return new RecordingPathEditor (name, v, mode);
    });

    {
        PathRig rig;
        struct Case { const char* name; int mode; };

        for (const auto& c : { Case { "Global Sample Path", 1 }, Case { "External Editor Path", 2 } })
        {
            RecordingPathEditor* editor = nullptr;

            for (auto* e : findAll<RecordingPathEditor> (rig.window->getPropertyPanel()))
                if (e->getName() == c.name)
                    editor = e;

            ASSERT_NE (editor, nullptr) << c.name;
            EXPECT_EQ (editor->mode, c.mode) << c.name;
        }
    }

    SettingWindows::setPathPropertyFactory (nullptr);
    std::unique_ptr<juce::PropertyComponent> plain (SettingWindows::createPathProperty ("p", juce::Value(), 1));
    EXPECT_EQ (findAll<juce::FilenameComponent> (*plain).size(), 1);
}

