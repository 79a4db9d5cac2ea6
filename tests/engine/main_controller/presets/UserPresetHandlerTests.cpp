/*
 * Exercises saving, loading, stepping and undo of user presets against a test controller and real
 * files in a temporary folder. Most tests follow one path: put known values into the instrument,
 * save them, change the values or the file, load, then compare values, current file and last load
 * result. The handler reports through a recording listener, and some of its work is delivered
 * later, so those tests pump messages before they check. The answer provider and the custom data
 * converter are set globally and have to be cleared again.
 */
#include "tests/engine/main_controller/support/PresetsTestModules.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

// The controller is declared first and so destroyed last, after the state manager and the listener
// registered with it. The listener is taken out by hand in TearDown; the state manager stays
// registered until it is destroyed, since the handler skips managers that are gone.
class UserPresetHandlerTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A save from the message thread over an existing file asks first: always consent.
        MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
        {
            return juce::var (true);
        });

        folder.createDirectory();
        mc.presets().addStateManager (&extraState);
        mc.presets().addListener (&listener);
        // Modules are saved only when listed here. Without this line the gain set by the tests
        // would not be part of a preset.
        mc.getModuleStateManager().addModule (mc.synth);
    }

    void TearDown() override
    {
        mc.presets().removeListener (&listener);
        // The provider is static, so an empty one ends the automatic consent for whatever test
        // runs next.
        MessageWithIcon::setAnswerProvider ({});
        folder.deleteRecursively();
    }

    /** Puts the instrument into a recognisable state. */
    void setState (double knob, float gain, const juce::String& text)
    {
        // Each value lives in a different part of the preset: the knob in the interface content,
        // the gain in the module state, the text in the additional state manager. A failed
        // comparison therefore points at the part that did not come back.
        mc.ui->knobValue = knob;
        mc.synth->setAttribute (ModulatorSynth::Gain, gain, dispatch::DispatchType::ignore);
        extraState.text = text;
    }

    void expectState (double knob, float gain, const juce::String& text)
    {
        EXPECT_DOUBLE_EQ (mc.ui->knobValue, knob);
        EXPECT_FLOAT_EQ (mc.synth->getAttribute (ModulatorSynth::Gain), gain);
        EXPECT_EQ (extraState.text, text);
    }

    juce::File save (const juce::String& name)
    {
        auto f = folder.getChildFile (name + ".preset");
        // EXPECT is used because the ASSERT macros need a function returning void. A successful
        // save also makes the file the current preset, which several tests rely on.
        EXPECT_TRUE (UserPresetHelpers::saveUserPreset (mc.getMainSynthChain(), f, true).wasOk());
        return f;
    }

    PresetsTestController mc;
    PresetsTestState extraState;
    PresetsTestListener listener;
    juce::TemporaryFile tempFolder;
    juce::File folder { tempFolder.getFile() };
};

TEST_F (UserPresetHandlerTest, SavedPresetIsWellFormedXmlWithItsPartsInOrder)
{
    setState (0.25, 0.5f, "first");
    const auto file = save ("Ordered");

    const auto text = file.loadFileAsString();
    // JUCE's XML writer ends lines with CR LF by default, so these two checks pin the header and
    // the bare line feeds.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Preset"));
    EXPECT_EQ (xml->getStringAttribute ("Version"), juce::String ("1.0.0"));
    EXPECT_FALSE (xml->hasAttribute ("RequiredExpansions"));
    EXPECT_EQ (xml->getChildByName ("Content")->getStringAttribute ("Processor"), juce::String ("Interface"));

    juce::StringArray order;

    for (auto* child : xml->getChildIterator())
        order.add (child->getTagName());

    // The additional state manager's node comes last, after the built-in parts.
    EXPECT_EQ (order.joinIntoString (","), juce::String ("Content,Modules,MidiAutomation,MPEData,TestState"));

    // The module state holds the listed module only.
    EXPECT_EQ (xml->getChildByName ("Modules")->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildByName ("Modules")->getChildElement (0)->getStringAttribute ("ID"), juce::String ("Synth"));

    ASSERT_EQ (listener.saved.size(), 1u);
    EXPECT_EQ (listener.saved.front(), file);
    EXPECT_EQ (mc.presets().getCurrentPresetFile(), file);
}

TEST_F (UserPresetHandlerTest, LoadRestoresEveryPartAndUndoReturnsTheEarlierState)
{
    setState (0.25, 0.5f, "first");
    const auto first = save ("First");

    setState (0.75, 0.125f, "second");
    // Saving makes this file current, so the undo below has both a state and a file to return to.
    const auto second = save ("Second");

    // Loading with undo needs this switch as well as the argument; the next test shows the
    // argument alone having no effect.
    mc.presets().setUseUndoForPresetLoading (true);
    mc.presets().loadUserPreset (first, true);

    expectState (0.25, 0.5f, "first");
    EXPECT_EQ (mc.presets().getCurrentPresetFile(), first);
    EXPECT_TRUE (mc.presets().getLastLoadResult().wasOk());

    ASSERT_TRUE (mc.getControlUndoManager()->undo());

    expectState (0.75, 0.125f, "second");
    EXPECT_EQ (mc.presets().getCurrentPresetFile(), second);

    // Load notifications arrive as messages, so they are drained before counting. Two are
    // expected: the load of the first preset and the undo that brings back the second.
    presetsDrainMessages (mc);
    ASSERT_EQ (listener.loaded.size(), 2u);
    EXPECT_EQ (listener.loaded.back(), second);
}

TEST_F (UserPresetHandlerTest, LoadAskingForUndoLeavesTheUndoManagerAloneUnlessUndoIsOn)
{
    setState (0.25, 0.5f, "first");
    const auto first = save ("First");
    // Starts from an empty history, so anything that can be undone afterwards must come from the
    // load.
    mc.getControlUndoManager()->clearUndoHistory();

    mc.presets().loadUserPreset (first, true);

    EXPECT_FALSE (mc.getControlUndoManager()->canUndo());
    EXPECT_EQ (mc.presets().getCurrentPresetFile(), first);
}

TEST_F (UserPresetHandlerTest, AFailingInterfaceIsReportedAsPartialLoadAndTheOtherPartsStillLoad)
{
    setState (0.25, 0.5f, "first");
    const auto first = save ("First");
    setState (0.75, 0.125f, "second");

    // Content is the first node in the file, so a failure here shows whether the handler carries
    // on with the parts behind it.
    mc.ui->refuseRestore = true;
    mc.presets().loadUserPreset (first, false);

    const auto result = mc.presets().getLastLoadResult();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("partly loaded"));
    EXPECT_TRUE (result.getErrorMessage().contains ("the interface refused its values"));

    // The interface kept its value; the parts after it were restored all the same.
    EXPECT_DOUBLE_EQ (mc.ui->knobValue, 0.75);
    EXPECT_EQ (extraState.text, juce::String ("first"));

    // The same file loads fully once the interface accepts values again: the result belongs to the
    // latest load and an earlier failure does not stick.
    mc.ui->refuseRestore = false;
    mc.presets().loadUserPreset (first, false);
    EXPECT_TRUE (mc.presets().getLastLoadResult().wasOk());
}

TEST_F (UserPresetHandlerTest, FilesThatGiveNoPresetAreIgnored)
{
    // Gives the handler a current preset that must survive each bad file.
    const auto current = save ("Current");

    // A preset nested deeper than any the instrument writes; JUCE's parser recurses per level.
    juce::MemoryOutputStream deep;
    deep << "<Preset>";

    for (int i = 0; i < 200000; ++i)
        deep << "<Module>";

    struct Case { const char* name; juce::String content; };
    const Case cases[] = { { "NotXml", "this is no XML <" }, { "Empty", "" }, { "Deep", deep.toString() } };

    for (const auto& c : cases)
    {
        auto f = folder.getChildFile (juce::String (c.name) + ".preset");
        f.replaceWithText (c.content);
        // Zero restores afterwards means that the file was dropped before any part was touched,
        // not halfway through.
        extraState.numRestores = 0;

        mc.presets().loadUserPreset (f, false);

        EXPECT_EQ (mc.presets().getCurrentPresetFile(), current) << c.name;
        EXPECT_EQ (extraState.numRestores, 0) << c.name;
    }
}

TEST_F (UserPresetHandlerTest, AFileThatGivesNoPresetIsReportedAsAFailedLoad)
{
    setState (0.25, 0.5f, "first");
    const auto first = save ("First");
    mc.presets().loadUserPreset (first, false);
    // Starting from a successful result ensures that the first failure below comes from the bad
    // file.
    ASSERT_TRUE (mc.presets().getLastLoadResult().wasOk());

    // Refused by the reader (too deep), no XML at all, and a declaration without an element.
    const juce::String cases[][2] = {
        { "Deep",   "<Preset>" + juce::String::repeatedString ("<Module>", 200000) },
        { "NotXml", "this is no XML <" },
        { "NoTree", "<?xml version=\"1.0\"?>" },
    };

    for (const auto& c : cases)
    {
        auto f = folder.getChildFile (c[0] + ".preset");
        f.replaceWithText (c[1]);

        mc.presets().loadUserPreset (f, false);

        const auto result = mc.presets().getLastLoadResult();
        EXPECT_TRUE (result.failed()) << c[0];
        // The message names the file without its extension: Deep.preset gives "The preset Deep
        // could not be read". This also tells each case from the failure left by the one before.
        EXPECT_TRUE (result.getErrorMessage().contains ("The preset " + c[0] + " could not be read")) << result.getErrorMessage();
    }
}

TEST_F (UserPresetHandlerTest, AMissingNodeResetsItsPartAndBuiltInIdsAreNeverExchangedAsAdditionalStates)
{
    // This manager carries the id of a built-in part and is registered twice. Neither entry may
    // write a node, so TestState is the only child left below.
    PresetsTestState posingAsBuiltIn (UserPresetIds::MidiAutomation);
    mc.presets().addStateManager (&posingAsBuiltIn);
    mc.presets().addStateManager (&posingAsBuiltIn);

    juce::ValueTree preset ("Preset");
    mc.presets().saveManagerState (preset, UserPresetIds::AdditionalStates);

    ASSERT_EQ (preset.getNumChildren(), 1);
    EXPECT_EQ (preset.getChild (0).getType(), juce::Identifier ("TestState"));

    extraState.text = "kept?";
    // The tree has no TestState child. The manager is then reset instead of keeping its old text,
    // so a preset lacking a part does not inherit values from the one loaded before.
    mc.presets().restoreManagerState (juce::ValueTree ("Preset"), UserPresetIds::AdditionalStates);

    EXPECT_EQ (extraState.numResets, 1);
    EXPECT_EQ (posingAsBuiltIn.numResets, 0);
    EXPECT_TRUE (extraState.text.isEmpty());

    mc.presets().removeStateManager (&posingAsBuiltIn);
}

TEST_F (UserPresetHandlerTest, StateManagersThatAreGoneAreSkipped)
{
    {
        // The scope ends without removing the manager, so the handler is left with a registration
        // whose object no longer exists and must pass over it when saving.
        PresetsTestState shortLived ("ShortLived");
        mc.presets().addStateManager (&shortLived);
    }

    juce::ValueTree preset ("Preset");
    mc.presets().saveManagerState (preset, UserPresetIds::AdditionalStates);

    ASSERT_EQ (preset.getNumChildren(), 1);
    EXPECT_EQ (preset.getChild (0).getType(), juce::Identifier ("TestState"));
}

TEST_F (UserPresetHandlerTest, SteppingWithinTheFolderWrapsAround)
{
    const auto a = save ("A");
    const auto b = save ("B");
    const auto c = save ("C");

    struct Case { juce::File from; bool forward; juce::File expected; };
    // The order is A, B, C. Forward from C wraps to A and backward from A wraps to C; the other
    // two cases are plain steps.
    const Case cases[] = { { c, true, a }, { a, true, b }, { a, false, c }, { b, false, a } };

    for (const auto& step : cases)
    {
        // Each case sets its own starting point and so does not depend on where the previous step
        // ended.
        mc.presets().setCurrentPresetFile (step.from);
        mc.presets().stepUserPreset (step.forward, true);
        EXPECT_EQ (mc.presets().getCurrentPresetFile(), step.expected)
            << step.from.getFileName() << (step.forward ? " forward" : " backward");
    }
}

TEST_F (UserPresetHandlerTest, SteppingWithOneCandidateLoadsNothing)
{
    const auto only = save ("Only");
    // With one file, wrapping around leads back to the same preset. The counter shows that it is
    // not loaded again.
    extraState.numRestores = 0;

    mc.presets().stepUserPreset (true, true);

    EXPECT_EQ (mc.presets().getCurrentPresetFile(), only);
    EXPECT_EQ (extraState.numRestores, 0);
}

TEST_F (UserPresetHandlerTest, DelayedSaveRefusesNamesThatLeaveThePresetFolder)
{
    // The current preset supplies the folder in which the names below are resolved.
    save ("Current");

    struct Case { const char* name; bool accepted; };
    // "../Escaped" would land beside the folder, "Sub/Name" in a subfolder, and an absolute path
    // would replace the folder altogether. A plain name such as "Sibling" becomes Sibling.preset
    // next to the current file.
    const Case cases[] = { { "../Escaped", false }, { "Sub/Name", false }, { "..", false },
                           { "/tmp/Absolute", false }, { "Sibling", true } };

    for (const auto& c : cases)
        EXPECT_EQ (mc.presets().savePresetDelayed (c.name), c.accepted) << c.name;

    const auto sibling = folder.getChildFile ("Sibling.preset");
    // The return value only says whether the name was accepted; the file is written later, from
    // the message loop. The check for the escaped file comes after this wait, when a wrongly
    // queued save would have had time to run.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return sibling.existsAsFile(); }));
    EXPECT_FALSE (folder.getSiblingFile ("Escaped.preset").exists());
    EXPECT_EQ (mc.presets().getCurrentPresetFile(), sibling);
}

TEST_F (UserPresetHandlerTest, DelayedSaveWithoutANameOverwritesTheCurrentPreset)
{
    setState (0.25, 0.5f, "first");
    const auto current = save ("Current");

    extraState.text = "changed";
    ASSERT_TRUE (mc.presets().savePresetDelayed ({}));

    // The file already exists, so the wait looks for the new text in it. The file count then shows
    // that no second preset was created.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return current.loadFileAsString().contains ("changed"); }));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (UserPresetHandlerTest, CustomDataModelStoresTheListenersObject)
{
    mc.presets().setUseCustomUserPresetModel (true, false);

    auto* data = new juce::DynamicObject();
    data->setProperty ("volume", 0.5);
    listener.customData = juce::var (data);

    const auto file = save ("Custom");

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    // In this mode the listener's object takes the place of the interface content, so the two
    // nodes do not appear together.
    EXPECT_NE (xml->getChildByName ("CustomJSON"), nullptr);
    EXPECT_EQ (xml->getChildByName ("Content"), nullptr);

    mc.presets().loadUserPreset (file, false);

    // A missing property converts to 0.0, so 0.5 can only come from restored data.
    EXPECT_DOUBLE_EQ ((double) listener.restoredData["volume"], 0.5);

    mc.presets().setUseCustomUserPresetModel (false, false);
    EXPECT_FALSE (mc.presets().isUsingCustomDataModel());
}

TEST_F (UserPresetHandlerTest, CustomDataSavedAsJsonTextLoadsOnceAConverterIsInstalled)
{
    using Manager = MainController::UserPresetHandler::CustomStateManager;

    /** A converter of its own form: one property per property of the object. */
    struct ConverterInstaller
    {
        ConverterInstaller()
        {
            Manager::setConverter ([] (const juce::var& object, const juce::Identifier& type)
            {
                juce::ValueTree v (type);

                // Expects an object: getDynamicObject returns null for any other kind of value,
                // and the result is used unchecked.
                for (const auto& p : object.getDynamicObject()->getProperties())
                    v.setProperty (p.name, p.value, nullptr);

                return v;
            },
            [] (const juce::ValueTree& tree)
            {
                auto* object = new juce::DynamicObject();

                // Values read from a file are text, for example volume as "0.75". The cast to
                // double at the end of the test parses it.
                for (int i = 0; i < tree.getNumProperties(); ++i)
                    object->setProperty (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));

                return juce::var (object);
            });
        }

        // The converter is static and would outlive the test; clearing it in the destructor covers
        // every way out of the scope.
        ~ConverterInstaller()   { Manager::setConverter ({}, {}); }
    };

    mc.presets().setUseCustomUserPresetModel (true, false);

    auto* data = new juce::DynamicObject();
    data->setProperty ("volume", 0.5);
    listener.customData = juce::var (data);

    const auto savedAsText = save ("AsText");
    // The pointer is still valid because listener.customData holds a reference to the object. The
    // change reaches the next save, while the file already written keeps 0.5.
    data->setProperty ("volume", 0.75);

    // Installed between the two saves, so the first file holds JSON text and the second the
    // converter's form. Both are then loaded with the converter in place.
    const ConverterInstaller converter;
    const auto savedByConverter = save ("ByConverter");

    struct Case { juce::File file; double expected; };
    const Case cases[] = { { savedAsText, 0.5 }, { savedByConverter, 0.75 } };

    for (const auto& c : cases)
    {
        // Cleared for each case, so a load that delivers nothing reads as 0.0 and not as the value
        // of the previous case.
        listener.restoredData = juce::var();
        mc.presets().loadUserPreset (c.file, false);
        EXPECT_DOUBLE_EQ ((double) listener.restoredData["volume"], c.expected) << c.file.getFileName();
    }

    mc.presets().setUseCustomUserPresetModel (false, false);
}

TEST_F (UserPresetHandlerTest, CustomDataTextNestedTooDeeplyIsNotRestoredAndDoesNotOverflowTheStack)
{
    mc.presets().setUseCustomUserPresetModel (true, false);

    auto* data = new juce::DynamicObject();
    data->setProperty ("volume", 0.5);
    listener.customData = juce::var (data);

    const auto file = save ("Deep");

    // The preset file comes from outside: its data text can hold anything.
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    auto* custom = xml->getChildByName ("CustomJSON");
    ASSERT_NE (custom, nullptr);
    // Makes sure the next line replaces the attribute that the save wrote and does not merely add
    // a new one.
    ASSERT_TRUE (custom->hasAttribute ("JSON"));
    // Each bracket opens an array inside the previous one, giving 100,000 levels to a parser that
    // recurses once per level. The rest of the file stays as saved, so only the data text is at
    // fault.
    custom->setAttribute ("JSON", juce::String::repeatedString ("[", 100000));
    ASSERT_TRUE (file.replaceWithText (xml->toString()));

    // A marker that no preset contains: it survives only if the listener is given no data at all.
    listener.restoredData = juce::var ("unchanged");
    mc.presets().loadUserPreset (file, false);
    EXPECT_EQ (listener.restoredData, juce::var ("unchanged"));

    mc.presets().setUseCustomUserPresetModel (false, false);
}

TEST_F (UserPresetHandlerTest, ListenersCanReplaceThePresetBeforeItLoads)
{
    struct Renaming  : public PresetsTestListener
    {
        juce::ValueTree filterPresetBeforeLoad (const juce::ValueTree& preset, const juce::File&) override
        {
            // A ValueTree is a handle to shared data, so writing to the argument's child would
            // change the caller's preset. The copy keeps the edit to the tree that is returned.
            auto copy = preset.createCopy();
            copy.getChildWithName ("TestState").setProperty ("text", "filtered", nullptr);
            return copy;
        }
    } renaming;

    setState (0.25, 0.5f, "first");
    const auto file = save ("Filtered");

    mc.presets().addListener (&renaming);
    mc.presets().loadUserPreset (file, false);
    mc.presets().removeListener (&renaming);

    EXPECT_EQ (extraState.text, juce::String ("filtered"));
}

TEST_F (UserPresetHandlerTest, ScopedInternalLoadSetterRestoresThePreviousFlag)
{
    EXPECT_FALSE (mc.presets().isInternalPresetLoad());

    {
        ScopedInternalPresetLoadSetter outer (&mc);
        {
            ScopedInternalPresetLoadSetter inner (&mc);
            EXPECT_TRUE (mc.presets().isInternalPresetLoad());
        }
        // Leaving the inner scope must put back the value it found, which is true here. Resetting
        // it to false would end the outer scope's internal load too early.
        EXPECT_TRUE (mc.presets().isInternalPresetLoad());
    }

    EXPECT_FALSE (mc.presets().isInternalPresetLoad());
}

TEST (UserPresetHandlerListeners, ListenersMayRemoveThemselvesWhileTheListChangeIsSent)
{
    PresetsTestController mc;
    auto& handler = mc.getUserPresetHandler();

    struct SelfRemoving  : public PresetsTestListener
    {
        explicit SelfRemoving (MainController::UserPresetHandler& h) : handler (h) {}
        // Counts the call through the base class first, then removes itself while the handler is
        // still going through its listeners.
        void onPresetListChanged() override   { PresetsTestListener::onPresetListChanged(); handler.removeListener (this); }
        MainController::UserPresetHandler& handler;
    };

    SelfRemoving first (handler);
    PresetsTestListener second;
    handler.addListener (&first);
    // Registered after the one that removes itself, so a loop that lost its place on the removal
    // would miss this listener.
    handler.addListener (&second);

    handler.postPresetListUpdate();
    // The update is posted to the dispatcher, so the test runs the pending jobs itself before it
    // counts.
    mc.getLockFreeDispatcher().dispatchPendingJobs();

    EXPECT_EQ (first.numListChanges, 1);
    EXPECT_EQ (second.numListChanges, 1);

    handler.removeListener (&second);
}

} // namespace
