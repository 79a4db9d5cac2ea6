#include "scripting/processors/ScriptContentComponent.h"
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "scripting/components/ControlledDataProvider.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvSlider.h"
#include "ui/controls/OvToggleButton.h"
#include "ui/controls/panels/MultilineLabel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{
const juce::Colour background (ScriptContentComponent::backgroundColour);

/** Whether any pixel of the area differs from the interface's background. */
bool showsSomethingIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != background)
                return true;

    return false;
}

const char* const fullInterface = R"(
Synth.addToFront(true);
const var Knob = Content.addKnob("Knob", 10, 10);
Knob.set("processorId", "Sine");
Knob.set("parameterId", "Gain");
const var Button = Content.addButton("Button", 200, 10);
const var Combo = Content.addComboBox("Combo", 10, 100);
Combo.set("items", "One\nTwo\nThree");
const var Label = Content.addLabel("Label", 200, 100);
Label.set("text", "Hello");
Label.set("bgColour", 0xFF3366AA);
const var Panel = Content.addPanel("Panel", 10, 200);
Panel.set("itemColour", 0xFF22AA44);
Panel.set("itemColour2", 0xFF22AA44);
Panel.set("borderSize", 0);
)";
} // namespace

using ScriptContentComponentTest = InterfaceFixture;

TEST_F (ScriptContentComponentTest, ShowsEveryComponentWhereTheScriptPutIt)
{
    build (fullInterface);
    ASSERT_EQ (content->getNumWrappers(), 5);

    struct Case { const char* name; juce::Point<int> topLeft; };
    const Case cases[] = { { "Knob", { 10, 10 } }, { "Button", { 200, 10 } }, { "Combo", { 10, 100 } }, { "Label", { 200, 100 } },
                           { "Panel", { 10, 200 } } };

    EXPECT_NE (get<OvSlider> ("Knob"), nullptr);
    EXPECT_NE (get<OvToggleButton> ("Button"), nullptr);
    EXPECT_NE (get<OvComboBox> ("Combo"), nullptr);
    EXPECT_NE (get<MultilineLabel> ("Label"), nullptr);

    const auto image = paint();
    juce::RectangleList<int> covered;

    for (const auto& c : cases)
    {
        auto* w = wrapperNamed (c.name);
        ASSERT_NE (w, nullptr) << c.name;
        auto* comp = w->getComponent();
        ASSERT_NE (comp, nullptr) << c.name;

        const auto* sc = w->getScriptComponent();
        const juce::Rectangle<int> scriptBounds ((int) sc->getScriptObjectProperty ("x"), (int) sc->getScriptObjectProperty ("y"),
                                                 (int) sc->getScriptObjectProperty ("width"), (int) sc->getScriptObjectProperty ("height"));

        EXPECT_EQ (comp->getParentComponent(), content.get()) << c.name;
        EXPECT_EQ (comp->getPosition(), c.topLeft) << c.name;
        EXPECT_EQ (comp->getBounds(), scriptBounds) << c.name;
        EXPECT_TRUE (comp->isVisible()) << c.name;
        EXPECT_TRUE (showsSomethingIn (image, comp->getBounds())) << c.name;
        covered.add (comp->getBounds());
    }

    // Nothing is drawn outside the components; the label's and the panel's colours are where
    // they are.
    EXPECT_FALSE (showsSomethingIn (image, { 400, 200, 200, 200 }));
    const auto labelArea = componentNamed ("Label")->getBounds();
    EXPECT_EQ (image.getPixelAt (labelArea.getX() + 2, labelArea.getCentreY()), juce::Colour (0xFF3366AA));
    const auto panelArea = componentNamed ("Panel")->getBounds();
    EXPECT_EQ (image.getPixelAt (panelArea.getCentreX(), panelArea.getCentreY()), juce::Colour (0xFF22AA44));
}

TEST_F (ScriptContentComponentTest, PluginParameterComponentsAreNumberedInContentOrder)
{
    build (R"(
const var A = Content.addKnob("A", 0, 0);
const var B = Content.addKnob("B", 0, 60);
B.set("isPluginParameter", true);
const var C = Content.addButton("C", 0, 120);
C.set("isPluginParameter", true);
)");

    const juce::Identifier indexId ("AAXPluginParameterIndex");
    EXPECT_FALSE (componentNamed ("A")->getProperties().contains (indexId));
    EXPECT_EQ ((int) componentNamed ("B")->getProperties()[indexId], 0);
    EXPECT_EQ ((int) componentNamed ("C")->getProperties()[indexId], 1);
}

TEST_F (ScriptContentComponentTest, ScriptChangesOfPositionVisibilityAndValueReachTheControls)
{
    build (fullInterface);
    auto* knob = get<OvSlider> ("Knob");
    ASSERT_NE (knob, nullptr);

    run ("Knob.setPosition(50, 60, 100, 40);");
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (50, 60, 100, 40));

    run ("Knob.set(\"visible\", false);");
    EXPECT_FALSE (knob->isVisible());
    run ("Knob.set(\"visible\", true)");
    run ("Knob.set(\"enabled\", false)");
    EXPECT_TRUE (knob->isVisible());
    EXPECT_FALSE (knob->isEnabled());

    run ("Label.setValue(\"Changed\");");
    EXPECT_EQ (get<MultilineLabel> ("Label")->getText(), "Changed");
}

TEST_F (ScriptContentComponentTest, AnAnnouncedRebuildShowsTheVeilWithoutWrappersAndARecompileBuildsAnew)
{
    build (fullInterface);

    content->contentRebuildStateChanged (true);
    EXPECT_EQ (content->getNumWrappers(), 0);
    EXPECT_TRUE (content->isRebuildPending());

    // The veil: black at 0.8 over the background.
    const auto veiled = paint().getPixelAt (500, 350);
    EXPECT_LT (veiled.getBrightness(), background.getBrightness());

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("Synth.addToFront(true);\nconst var Only = Content.addKnob(\"Only\", 5, 5);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    content->contentRebuildStateChanged (false);
    runMessageLoopFor (50);

    EXPECT_EQ (content->getNumWrappers(), instrument.script->getScriptingContent()->getNumComponents());
    EXPECT_NE (get<OvSlider> ("Only"), nullptr);
    EXPECT_EQ (paint().getPixelAt (500, 350), background);
}

TEST_F (ScriptContentComponentTest, DeletingTheProcessorLeavesOnlyTheOverlay)
{
    build (fullInterface);
    ASSERT_EQ (content->getNumWrappers(), 5);

    content->processorDeleted (instrument.script);

    EXPECT_EQ (content->getNumWrappers(), 0);
    ASSERT_EQ (content->getNumChildComponents(), 1);
    EXPECT_FALSE (content->getChildComponent (0)->isVisible());
}

// Macros drive a control's parameter by its index. A connection whose name is not that of the
// control now at the index (a state saved for another interface) would move a control it was
// never made for: the interface, once built, drops it, keeps the fitting ones and tells the
// macro listeners.
TEST_F (ScriptContentComponentTest, BuildingTheInterfaceDropsMacroConnectionsNamedForAnotherControl)
{
    struct Recorder  : public MacroControlBroadcaster::MacroConnectionListener
    {
        void onMacroAssignmentChanged (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override
        {
            changes.add ({ macroIndex, p, parameterIndex, wasAdded });
        }

        struct Change { int macro; Processor* processor; int parameter; bool added; };
        juce::Array<Change> changes;
    };

    build ("const var A = Content.addKnob(\"A\", 0, 0);\nconst var B = Content.addKnob(\"B\", 200, 0);");
    content = nullptr;

    auto* chain = instrument.instrument.getMainSynthChain();
    chain->connectParameterToMacro (0, instrument.script->getId(), 0, "A", {}, { 0.0, 1.0 }, false);
    chain->connectParameterToMacro (1, instrument.script->getId(), 1, "Old", {}, { 0.0, 1.0 }, false);
    ASSERT_EQ (chain->findMacroForParameter (instrument.script, 1), 1);

    Recorder recorder;
    chain->addMacroConnectionListener (&recorder);
    runMessageLoopFor (50);
    recorder.changes.clear();

    content = std::make_unique<ScriptContentComponent> (instrument.script);
    runMessageLoopFor (50);

    EXPECT_EQ (chain->findMacroForParameter (instrument.script, 0), 0);
    EXPECT_EQ (chain->findMacroForParameter (instrument.script, 1), -1);
    EXPECT_EQ (chain->getMacroControlData (1)->getNumParameters(), 0);

    bool toldOfTheRemoval = false;

    for (const auto& c : recorder.changes)
    {
        EXPECT_NE (c.macro, 0) << "the fitting connection stays untouched";
        toldOfTheRemoval = toldOfTheRemoval || (c.macro == 1 && c.processor == instrument.script && c.parameter == 1 && ! c.added);
    }

    EXPECT_TRUE (toldOfTheRemoval);

    // A second interface finds nothing more to drop.
    recorder.changes.clear();
    content = std::make_unique<ScriptContentComponent> (instrument.script);
    runMessageLoopFor (50);
    EXPECT_EQ (chain->findMacroForParameter (instrument.script, 0), 0);
    EXPECT_TRUE (recorder.changes.isEmpty());

    chain->removeMacroConnectionListener (&recorder);
}

// A script asks for a screenshot on the script thread, which holds the script lock, while the
// message thread waits for that lock (it runs a control callback when no audio runs, or
// deletes a script processor): the screenshot's preparation must not wait for the message
// thread in turn, or both threads wait for ever.
using ScriptContentComponentConcurrency = InterfaceFixture;

TEST_F (ScriptContentComponentConcurrency, AScreenshotBegunUnderTheScriptLockDoesNotWaitForTheMessageThread)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);");

    std::atomic<bool> prepared { false };
    auto* view = content.get();
    auto& scriptLock = instrument.instrument.getLockForType (LockHelpers::ScriptLock);

    std::thread scriptSide ([&]
    {
        const juce::ScopedLock sl (scriptLock);
        view->beginScreenshot();
        prepared.store (true);
    });

    // The message thread is busy (as if blocked on the script lock) and hands out nothing.
    for (int waited = 0; waited < 3000 && ! prepared.load(); waited += 10)
        juce::Thread::sleep (10);

    const auto preparedWhileBusy = prepared.load();

    // Let a waiting preparation finish, so that the thread can be joined either way.
    while (! prepared.load())
        runMessageLoopFor (10);

    scriptSide.join();
    runMessageLoopFor (20);
    EXPECT_TRUE (preparedWhileBusy);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ScriptContentComponentTest, AControlSitsInsideItsParentPanelAndMovesWhenTheParentChanges)
{
    build (R"(
const var P = Content.addPanel("P", 100, 100);
const var Q = Content.addPanel("Q", 300, 100);
const var K = Content.addKnob("K", 10, 10);
K.set("parentComponent", "P");
)");

    auto* knob = componentNamed ("K");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getParentComponent(), componentNamed ("P"));
    EXPECT_EQ (knob->getPosition(), juce::Point<int> (10, 10));
    EXPECT_EQ (content->getLocalArea (knob->getParentComponent(), knob->getBounds()).getPosition(), juce::Point<int> (110, 110));

    run ("K.set(\"parentComponent\", \"Q\")");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return knob->getParentComponent() == componentNamed ("Q"); }));
    EXPECT_EQ (knob->getPosition(), juce::Point<int> (10, 10));

    run ("K.set(\"parentComponent\", \"\")");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return knob->getParentComponent() == content.get(); }));
}

// A text input the script asked for while no interface was shown appears once the interface
// opens, over the component it names; one already shown does not come back with a rebuild.
TEST_F (ScriptContentComponentTest, ATextInputAskedForBeforeTheInterfaceOpensIsShownWhenItOpens)
{
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
        "const var Knob = Content.addKnob(\"Knob\", 10, 10);\n"
        "function onText(ok, text) {}"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    instrument.evaluateLocked ("Content.showModalTextInput({ \"parentComponent\": \"Knob\", \"text\": \"early\" }, onText)");
    runMessageLoopFor (50);

    content = std::make_unique<ScriptContentComponent> (instrument.script);
    content->setSize (600, 400);

    auto* knob = componentNamed ("Knob");
    ASSERT_NE (knob, nullptr);

    auto findEditor = [] (juce::Component* parent) -> juce::TextEditor*
    {
        for (auto* child : parent->getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                return editor;

        return nullptr;
    };

    auto* editor = findEditor (knob);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "early");

    // A second interface for the same script finds the request shown already.
    ScriptContentComponent second (instrument.script);
    second.setSize (600, 400);
    ASSERT_GT (second.getNumWrappers(), 0);
    EXPECT_EQ (findEditor (second.getWrapper (0)->getComponent()), nullptr);
}

// The style sheets of the controls find this interface as their root, which serves them the
// instrument's fonts and images.
TEST_F (ScriptContentComponentTest, StyleSheetsBelowTheInterfaceTakeFontsAndImagesFromTheInstrument)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);");

    auto* root = simple_css::CSSRootComponent::findInParents (componentNamed ("Knob"));
    ASSERT_EQ (root, static_cast<simple_css::CSSRootComponent*> (content.get()));

    std::unique_ptr<simple_css::StyleSheet::Collection::DataProvider> provider (root->createDataProvider());
    ASSERT_NE (provider, nullptr);
    EXPECT_FLOAT_EQ (provider->loadFont ("Lato Bold", {}).getHeight(), ControlledDataProvider::fontSize);
    EXPECT_TRUE (provider->loadImage ("{PROJECT_FOLDER}no_such_image.png").isNull());
}

} // namespace orvo::testing

namespace orvo::testing
{

// Views of an interface open and close on the message thread while its script draws visual
// guides and takes screenshots on the scripting thread: the content's list of views is read
// and changed by both, and a view that closed must not be called any more.
TEST_F (ScriptContentComponentConcurrency, ViewsComingAndGoingWhileTheScriptDrawsGuidesAndTakesScreenshots)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);");
    content = nullptr;

    auto* c = instrument.script->getScriptingContent();
    ASSERT_NE (c, nullptr);

    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    std::atomic<bool> done { false };
    std::atomic<int> views { 0 };

    std::thread scriptSide ([&]
    {
        const juce::var guide (juce::Array<juce::var> { 0, 10, 100, 0 });

        // Once views come and go; paced, so that the message thread keeps up with the
        // repaints and renders each call posts.
        while (views.load() == 0)
            juce::Thread::sleep (1);

        for (int i = 0; i < 200; ++i)
        {
            c->addVisualGuide (guide, juce::var ((juce::int64) 0xFFFF0000));
            c->createScreenshot ({ 0.0f, 0.0f, 4.0f, 4.0f }, folder.getFile(), "shot");
            juce::Thread::sleep (1);
        }

        done.store (true);
    });

    while (! done.load())
    {
        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (100, 100);
        ++views;
        runMessageLoopFor (1);
        view = nullptr;
    }

    scriptSide.join();
    runMessageLoopFor (50);
    folder.getFile().deleteRecursively();

    EXPECT_GT (views.load(), 1);
    EXPECT_EQ (c->getNumScreenshotListeners(), 0);
}

} // namespace orvo::testing

namespace orvo::testing
{

// A script callback on the audio thread asks for the screen while the message thread is busy:
// the audio thread never waits for the message thread, so the answer comes at once (the areas
// read last, here by the message thread itself).
TEST_F (ScriptContentComponentConcurrency, ScreenBoundsAskedForOnTheAudioThreadAnswerAtOnceWhileTheMessageThreadIsBusy)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);");

    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "no display";

    const auto expected = instrument.evaluateLocked ("Content.getScreenBounds(true)");
    std::atomic<bool> answered { false };
    std::atomic<juce::int64> tookMs { -1 };
    juce::var answer;

    std::thread audioSide ([&]
    {
        // The audio callback's step registers its thread as an audio thread.
        instrument.instrument.getKillStateHandler().handleKillState();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        answer = instrument.evaluateLocked ("Content.getScreenBounds(true)");
        tookMs = (juce::int64) (juce::Time::getMillisecondCounterHiRes() - start);
        answered = true;
    });

    // Busy for three times the bound the other threads wait: no message is handled meanwhile.
    for (int waited = 0; waited < 3 * ScriptingApi::Content::screenBoundsWaitMs && ! answered.load(); waited += 10)
        juce::Thread::sleep (10);

    audioSide.join();
    EXPECT_LT (tookMs.load(), (juce::int64) ScriptingApi::Content::screenBoundsWaitMs);
    EXPECT_EQ (juce::JSON::toString (answer), juce::JSON::toString (expected));
}

} // namespace orvo::testing

namespace orvo::testing
{

// A script callback on the audio thread asks for the drag while a view answers a drag request
// on another thread (here one that takes its time): the audio thread neither waits for the
// content's listener list nor runs a paint routine; it gets no drag.
TEST_F (ScriptContentComponentConcurrency, DragRequestsFromTheAudioThreadAnswerAtOnceWhileAnotherRequestRuns)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);");

    struct SlowListener  : public ScriptingApi::Content::RebuildListener
    {
        void contentWasRebuilt() override {}

        bool onDragAction (int, ScriptingApi::Content::ScriptComponent*, juce::var&) override
        {
            inside = true;

            for (int i = 0; i < 300 && ! letGo.load(); ++i)
                juce::Thread::sleep (10);

            return false;
        }

        std::atomic<bool> inside { false }, letGo { false };
    } slow;

    auto* scriptContent = instrument.script->getScriptingContent();
    scriptContent->addRebuildListener (&slow);

    std::thread otherRequest ([&] { juce::var d; scriptContent->sendDragAction (3, nullptr, d); });

    while (! slow.inside.load())
        juce::Thread::yield();

    struct Case { const char* call; const char* answer; };
    const Case cases[] = {
        { "Content.getComponentUnderDrag()", "\"\"" },
        { "Content.refreshDragImage()", "false" },
    };

    for (const auto& c : cases)
    {
        std::atomic<juce::int64> tookMs { -1 };
        juce::var answer;

        std::thread audioSide ([&]
        {
            instrument.instrument.getKillStateHandler().handleKillState();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            answer = instrument.script->getScriptEngine()->evaluate (c.call);
            tookMs = (juce::int64) (juce::Time::getMillisecondCounterHiRes() - start);
        });

        audioSide.join();
        EXPECT_LT (tookMs.load(), (juce::int64) 1500) << c.call << ": the audio thread waited for the other request";
        EXPECT_EQ (juce::JSON::toString (answer), juce::String (c.answer)) << c.call;
    }

    slow.letGo = true;
    otherRequest.join();
    scriptContent->removeRebuildListener (&slow);
}

} // namespace orvo::testing
