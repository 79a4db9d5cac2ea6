/*
 * Follows a value between the global state, the visible component and its text editor, for the
 * file selector and the colour chooser. Stored values must show up when the element is made, and
 * input must be stored by check(), by the return key or by a change of colour. Where an update may
 * arrive later, the test runs the message loop before it looks at the state.
 */
#include "ui/multipage/elements/FileSelector.h"

#include "ui/multipage/PropertyIds.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;
using testing::TemporaryFolder;

using testing::runMessages;

TEST (FileSelector, ARequiredFolderThatIsTypedIsCreatedOnCheck)
{
    TemporaryFolder folder;
    TaskFixture f;
    auto& selector = f.make<FileSelector> (R"({"Type": "FileSelector", "ID": "target", "Directory": true, "Required": true})");

    EXPECT_EQ (selector.check (f.state->getGlobalState()).getErrorMessage(), "You need to select a directory");

    const auto typed = folder.folder.getChildFile ("new/Samples");
    // The text is set without a notification, so no listener hears of it and check() itself has to
    // read the editor. It then creates both missing levels, "new" and "Samples", and stores the
    // path.
    selector.getSelector().getEditor().setText (typed.getFullPathName(), false);
    EXPECT_TRUE (selector.check (f.state->getGlobalState()).wasOk());
    EXPECT_TRUE (typed.isDirectory());
    EXPECT_EQ (f.global ("target").toString(), typed.getFullPathName());
}

TEST (FileSelector, ShowsTheFileItsStoredValueNames)
{
    TemporaryFolder folder;
    const auto docs = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    struct Case { juce::String state; juce::File shown; };
    // A stored value may be a path with variables or the number of a special location. A relative
    // path names no definite file, so the selector stays empty.
    const Case cases[] = {
        { R"({"base": ")" + folder.path() + R"(", "f": "$base/sub"})", folder.folder.getChildFile ("sub") },
        { R"({"f": )" + juce::String ((int) juce::File::userDocumentsDirectory) + "}", docs },
        { R"({"f": "relative/path"})", juce::File() },
    };

    for (const auto& c : cases)
    {
        TaskFixture f (c.state);
        auto& selector = f.make<FileSelector> (R"({"Type": "FileSelector", "ID": "f", "Directory": true})");
        EXPECT_EQ (selector.getSelector().getCurrentFile(), c.shown) << c.state;
        EXPECT_EQ (selector.getSelector().getEditor().getText(), c.shown.getFullPathName()) << c.state;
    }
}

TEST (FileSelector, ReturnTakesATypedAbsolutePathAndStoresIt)
{
    TemporaryFolder folder;
    TaskFixture f;
    int submits = 0;
    f.state->bindCallback ("picked", [&] (const juce::var::NativeFunctionArgs&) { ++submits; return juce::var(); });

    auto& selector = f.make<FileSelector> (R"({"Type": "FileSelector", "ID": "out", "SaveFile": true, "Required": true, "Code": "{BIND::picked}"})");
    const auto target = folder.folder.getChildFile ("preset.xml");

    auto& editor = selector.getSelector().getEditor();
    // A path that is not absolute must neither be stored as a choice nor run the bound code, hence
    // the count of zero after the messages have run.
    editor.setText ("not/absolute", false);
    editor.onReturnKey();
    runMessages();
    EXPECT_EQ (submits, 0);

    editor.setText (target.getFullPathName(), false);
    editor.onReturnKey();
    runMessages();

    EXPECT_EQ (submits, 1);
    EXPECT_EQ (f.global ("out").toString(), target.getFullPathName());
    // For a file to be saved the check passes although the file is not there, and it must not
    // create it.
    EXPECT_TRUE (selector.check (f.state->getGlobalState()).wasOk());
    EXPECT_FALSE (target.exists());
    // The callback refers to the local counter, which is destroyed before the fixture. It is
    // therefore replaced with an empty one while both still exist.
    f.state->bindCallback ("picked", {});
}

TEST (ColourChooser, WritesItsColourBackOnlyWhenItChangesWhatItShows)
{
    struct Case { const char* state; bool writes; juce::int64 stored; };
    // The number 4294967295 is 0xffffffff, opaque white, and needs 64 bits as a signed value. An
    // empty state gets a transparent 0 written to it, while the stored white is already what is
    // shown and causes no write.
    const Case cases[] = { { "{}", true, 0 }, { R"({"c": 4294967295})", false, 4294967295LL } };

    for (const auto& c : cases)
    {
        TaskFixture f (c.state);
        auto& chooser = f.make<ColourChooser> (R"({"Type": "ColourChooser", "ID": "c"})");
        runMessages (50);

        EXPECT_EQ (f.logContains ("state.c = "), c.writes) << c.state;
        EXPECT_EQ ((juce::int64) f.global ("c"), c.stored) << c.state;

        chooser.getSelector().setCurrentColour (juce::Colour (0xff102030), juce::sendNotification);
        runMessages (50);
        EXPECT_EQ ((juce::int64) f.global ("c"), (juce::int64) 0xff102030) << c.state;
    }
}

} // namespace orvo::multipage::factory
