#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orvo::testing
{
namespace
{

using ScriptContentComponentPropertyConcurrency = InterfaceFixture;

// A script sets and removes its components' properties on its own thread (each store tells the
// trees' listeners there) while the interface is opened and closed on the message thread (its
// views join and leave those listener lists): no view is told after it went.
TEST_F (ScriptContentComponentPropertyConcurrency, ClosingTheInterfaceWhileAScriptSetsPropertiesIsSafe)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);\n"
           "const var Label = Content.addLabel(\"Label\", 200, 10);\n"
           "const var Button = Content.addButton(\"Button\", 10, 100);");
    content = nullptr;

    auto& c = *instrument.script->getScriptingContent();
    juce::Array<ScriptingApi::Content::ScriptComponent*> components;

    for (const auto* name : { "Knob", "Label", "Button" })
        components.add (c.getComponentById (juce::Identifier (name)));

    for (auto* sc : components)
        ASSERT_NE (sc, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> views { 0 };

    std::thread scriptSide ([&]
    {
        while (views.load() == 0)
            juce::Thread::yield();

        for (int i = 0; i < 3000; ++i)
        {
            for (auto* sc : components)
            {
                // A tooltip set and set back to its default: stored, then removed.
                sc->setScriptObjectPropertyWithChangeMessage ("tooltip", i % 2 == 0 ? juce::String ("tip " + juce::String (i)) : juce::String(), true);
                sc->setScriptObjectPropertyWithChangeMessage ("x", 10 + i % 50, true);
            }
        }

        done.store (true);
    });

    while (! done.load())
    {
        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (400, 300);
        ++views;
        runMessageLoopFor (1);
        view = nullptr;
    }

    scriptSide.join();
    runMessageLoopFor (20);

    EXPECT_GT (views.load(), 1);
    EXPECT_EQ ((int) components.getFirst()->getScriptObjectProperty (juce::Identifier ("x")), 10 + 2999 % 50);
}

// A script changes its controls' z-order and focus on its own thread (the views are told under
// the component's listener lock) while views are closed on the message thread: a view leaves the
// list before any part of it goes, so no call meets a half-destroyed view.
TEST_F (ScriptContentComponentPropertyConcurrency, ChangingZLevelsWhileTheInterfaceClosesIsSafe)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);\n"
           "const var Label = Content.addLabel(\"Label\", 200, 10);\n"
           "const var Button = Content.addButton(\"Button\", 10, 100);");
    content = nullptr;

    auto& c = *instrument.script->getScriptingContent();
    juce::Array<ScriptingApi::Content::ScriptComponent*> components;

    for (const auto* name : { "Knob", "Label", "Button" })
        components.add (c.getComponentById (juce::Identifier (name)));

    for (auto* sc : components)
        ASSERT_NE (sc, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> views { 0 };

    std::thread scriptSide ([&]
    {
        while (views.load() == 0)
            juce::Thread::yield();

        // Through many views' ends; paced, as each change posts a message to the view.
        for (int i = 0; views.load() < 40; ++i)
        {
            for (auto* sc : components)
                sc->setZLevel (i % 2 == 0 ? "Front" : "Back");

            if (i % 16 == 15)
                juce::Thread::sleep (1);
        }

        done.store (true);
    });

    while (! done.load())
    {
        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (400, 300);
        ++views;
        runMessageLoopFor (1);
        view = nullptr;
    }

    scriptSide.join();
    runMessageLoopFor (20);

    EXPECT_GE (views.load(), 40);
}

// A script moves a control between parents on its own thread (the control's tree tells its view
// that its parent changed) while views are opened and closed on the message thread: the view
// hears of it on the message thread only, and never after it went.
TEST_F (ScriptContentComponentPropertyConcurrency, MovingAControlWhileTheInterfaceClosesIsSafe)
{
    build ("const var Panel = Content.addPanel(\"Panel\", 0, 0);\n"
           "const var Knob = Content.addKnob(\"Knob\", 10, 10);");
    content = nullptr;

    auto* knob = instrument.script->getScriptingContent()->getComponentById (juce::Identifier ("Knob"));
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> views { 0 };

    std::thread scriptSide ([&]
    {
        while (views.load() == 0)
            juce::Thread::yield();

        // the moves go on until several views came and went beside them, however the two
        // threads are scheduled
        for (int i = 0; i < 600 || views.load() < 5; ++i)
            knob->setScriptObjectPropertyWithChangeMessage ("parentComponent", i % 2 == 0 ? juce::String ("Panel") : juce::String(), true);

        done.store (true);
    });

    while (! done.load())
    {
        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (400, 300);
        ++views;
        runMessageLoopFor (1);
        view = nullptr;
    }

    scriptSide.join();

    // A move made on the script thread still reaches a view that stays open.
    auto view = std::make_unique<ScriptContentComponent> (instrument.script);
    view->setSize (400, 300);
    runMessageLoopFor (20);

    std::thread ([&] { knob->setScriptObjectPropertyWithChangeMessage ("parentComponent", juce::String ("Panel"), true); }).join();
    runMessageLoopFor (100);

    auto* panel = instrument.script->getScriptingContent()->getComponentById (juce::Identifier ("Panel"));
    auto* knobView = view->getComponentFor (knob);
    ASSERT_NE (knobView, nullptr);
    EXPECT_EQ (knobView->getParentComponent(), view->getComponentFor (panel));
    EXPECT_GT (views.load(), 1);
}

// A loading thread restores the interface's data again and again (each restore empties the
// content's component list and fills it anew) while the message thread builds the interface
// from that list: the build never walks a list being emptied, and the interface shown after
// the last restore holds every component.
TEST_F (ScriptContentComponentPropertyConcurrency, BuildingTheInterfaceWhileItsDataIsRestoredWalksOnlyASettledList)
{
    build ("for (i = 0; i < 12; i++) Content.addKnob (\"K\" + i, 10 * i, 10);\n"
           "const var Panel = Content.addPanel (\"Panel\", 0, 100);");
    content = nullptr;

    auto* c = instrument.script->getScriptingContent();
    const auto properties = c->getContentProperties().createCopy();
    const auto numComponents = c->getNumComponents();
    ASSERT_EQ (numComponents, 13);

    std::atomic<bool> done { false };
    std::atomic<int> builds { 0 };

    std::thread loadingSide ([&]
    {
        while (builds.load() == 0)
            juce::Thread::yield();

        for (int i = 0; i < 60; ++i)
        {
            // Twice in a row, as a preset and then its device copy are restored.
            instrument.script->restoreInterfaceData (properties.createCopy());
            instrument.script->restoreInterfaceData (properties.createCopy());
        }

        done.store (true);
    });

    auto view = std::make_unique<ScriptContentComponent> (instrument.script);
    view->setSize (400, 300);

    while (! done.load())
    {
        view->buildFromContent (c);
        ++builds;
        runMessageLoopFor (1);
    }

    loadingSide.join();

    // A build asked for while a restore ran comes once the restore ends.
    runMessageLoopFor (50);
    view->buildFromContent (c);

    EXPECT_GT (builds.load(), 1);
    EXPECT_EQ (view->getNumWrappers(), numComponents);

    for (int i = 0; i < numComponents; ++i)
        EXPECT_NE (view->getComponentFor (c->getComponentByIndex (i)), nullptr) << i;
}

// A loading thread restores the interface's data again and again (each restore lets the old
// content tree's watcher go and gives the new tree one) while interfaces are opened and closed on
// the message thread (each view joins and leaves the same tree's listener list): the two never
// change that list at once.
TEST_F (ScriptContentComponentPropertyConcurrency, ClosingTheInterfaceWhileItsDataIsRestoredIsSafe)
{
    build ("for (i = 0; i < 6; i++) Content.addKnob (\"K\" + i, 10 * i, 10);");
    content = nullptr;

    auto* c = instrument.script->getScriptingContent();
    const auto properties = c->getContentProperties().createCopy();
    ASSERT_EQ (c->getNumComponents(), 6);

    std::atomic<bool> done { false };
    std::atomic<int> views { 0 };

    std::thread loadingSide ([&]
    {
        while (views.load() == 0)
            juce::Thread::yield();

        // on until several views came and went beside the restores
        for (int i = 0; i < 200 || views.load() < 20; ++i)
            instrument.script->restoreInterfaceData (properties.createCopy());

        done.store (true);
    });

    while (! done.load())
    {
        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        ++views;
        runMessageLoopFor (1);
        view = nullptr;
    }

    loadingSide.join();
    runMessageLoopFor (20);

    auto* last = instrument.script->getScriptingContent();
    EXPECT_GE (views.load(), 20);
    EXPECT_EQ (last->getNumComponents(), 6);
}

// The message thread takes the content's tree while a loading thread puts other trees in its
// place, again and again: with a whole restore (which empties the component list and fills it
// anew) the editing tools copy their selection as JSON and apply it back, and the interface makes
// the components anew as its processor goes; beside the bare swap of the tree a control is moved
// to another parent. Each takes the tree under the lock it is replaced under.
TEST_F (ScriptContentComponentPropertyConcurrency, ReadersOfTheContentTreeWhileItIsReplacedTakeItUnderItsLock)
{
    using Component = ScriptingApi::Content::ScriptComponent;
    using ReadOnce = std::function<void (ScriptContentComponent&, ScriptComponentEditBroadcaster&, Component&, int)>;

    struct Reader
    {
        const char* name;
        bool restoresWhole;
        ReadOnce read;
    };

    juce::var editorJson;

    const Reader readers[] = {
        { "the editing tools copy the selection as JSON", true, [] (ScriptContentComponent&, ScriptComponentEditBroadcaster& b, Component& knob, int)
            {
                b.setSelection (&knob);
                const auto json = b.createJSONForSelection();
                ASSERT_EQ (json.size(), 1);
                EXPECT_EQ (json[0]["id"].toString(), "K5");
            } },
        { "the editing tools apply JSON to the selection", true, [&] (ScriptContentComponent&, ScriptComponentEditBroadcaster& b, Component& knob, int i)
            {
                // the JSON the editor was opened with, edited
                auto* edited = new juce::DynamicObject (*editorJson[0].getDynamicObject());
                edited->setProperty ("tooltip", "edit " + juce::String (i));

                b.setSelection (&knob);
                b.applyJSONToSelection (juce::Array<juce::var> { juce::var (edited) });
            } },
        { "the interface makes its components anew as its processor goes", true, [] (ScriptContentComponent& v, ScriptComponentEditBroadcaster&, Component&, int)
            { v.processorDeleted (v.getProcessor()); } },
        { "a control is moved to another parent", false, [] (ScriptContentComponent&, ScriptComponentEditBroadcaster&, Component& knob, int i)
            { knob.setScriptObjectPropertyWithChangeMessage ("parentComponent", i % 2 == 0 ? juce::String ("Panel") : juce::String(), true); } },
    };

    build ("for (i = 0; i < 12; i++) Content.addKnob (\"K\" + i, 10 * i, 10);\n"
           "const var Panel = Content.addPanel (\"Panel\", 0, 100);");
    content = nullptr;

    auto* c = instrument.script->getScriptingContent();
    auto* b = instrument.instrument.getScriptComponentEditBroadcaster();
    ASSERT_NE (b, nullptr);
    const auto properties = c->getContentProperties().createCopy();
    ASSERT_EQ (c->getNumComponents(), 13);

    b->setSelection (c->getComponentById ("K5"));
    editorJson = b->createJSONForSelection();
    ASSERT_EQ (editorJson.size(), 1);

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.name);

        // held here, so that it outlives the restores that drop it from the list
        Component::Ptr knob (c->getComponentById ("K5"));
        ASSERT_NE (knob, nullptr);

        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (400, 300);
        runMessageLoopFor (10);

        std::atomic<bool> done { false };
        std::atomic<int> reads { 0 };

        std::thread loadingSide ([&]
        {
            while (reads.load() == 0)
                juce::Thread::yield();

            for (int i = 0; i < 40 || reads.load() < 30; ++i)
            {
                if (reader.restoresWhole)
                    instrument.script->restoreInterfaceData (properties.createCopy());
                else
                    c->setContentProperties (properties.createCopy());
            }

            done.store (true);
        });

        for (int i = 0; ! done.load(); ++i)
        {
            reader.read (*view, *b, *knob, i);
            ++reads;
            runMessageLoopFor (1);
        }

        loadingSide.join();
        b->clearSelection();
        runMessageLoopFor (50);

        EXPECT_GE (reads.load(), 30);

        // the tree in place at the end is whole
        const auto tree = c->getContentProperties();
        EXPECT_TRUE (ScriptingApi::Content::findComponentTree (tree, "K5").isValid());
        EXPECT_TRUE (ScriptingApi::Content::findComponentTree (tree, "Panel").isValid());

        // what the next reader starts from: the data restored whole
        instrument.script->restoreInterfaceData (properties.createCopy());
        runMessageLoopFor (20);
        ASSERT_EQ (c->getNumComponents(), 13);
    }
}

// The processor goes while the message thread is inside a call into another object that goes
// as well, and a script thread holds the script lock meanwhile: the wait for that lock gives
// way (it could never end), and the interface still makes its components anew instead of
// throwing out of the delete listener.
TEST_F (ScriptContentComponentPropertyConcurrency, TheInterfaceMakesItsComponentsAsItsProcessorGoesWhileTheScriptLockIsHeldElsewhere)
{
    build ("Content.addKnob (\"K0\", 0, 0);\nContent.addKnob (\"K1\", 50, 0);");
    auto* c = instrument.script->getScriptingContent();
    ASSERT_EQ (c->getNumComponents(), 2);
    const ScriptingApi::Content::ScriptComponent::Ptr first (c->getComponentByIndex (0));

    std::atomic<bool> holding { false }, release { false };

    std::thread scriptSide ([&]
    {
        const LockHelpers::ScopedTypeLock sl (instrument.script->getMainController(), LockHelpers::ScriptLock);
        holding.store (true);

        while (! release.load())
            juce::Thread::yield();
    });

    while (! holding.load())
        juce::Thread::yield();

    {
        std::atomic<bool> going { true };
        const ObjectCallsOfThread::ScopedCall call (&going);
        EXPECT_NO_THROW (content->processorDeleted (content->getProcessor()));
    }

    release.store (true);
    scriptSide.join();

    // made anew from the tree: the two it started with, each listed once
    ASSERT_EQ (c->getNumComponents(), 2);
    EXPECT_EQ (c->getComponentByIndex (0)->getName().toString(), "K0");
    EXPECT_EQ (c->getComponentByIndex (1)->getName().toString(), "K1");
    EXPECT_NE (c->getComponentByIndex (0), first.get());
}

// The designer's lasso picks, on the message thread, the controls an area crosses, and looks a
// control's parent up by name in the content's list, while a loading thread restores the
// interface's data again and again (each restore empties the list and fills it anew): the
// lookup meets only a settled list, and once the restores end the lasso finds both controls.
TEST_F (ScriptContentComponentPropertyConcurrency, SelectingControlsByAreaWhileTheDataIsRestoredMeetsOnlyASettledList)
{
    build ("const var Panel = Content.addPanel (\"Panel\", 0, 0);\n"
           "Panel.set (\"width\", 300);\n"
           "Panel.set (\"height\", 200);\n"
           "const var Knob = Content.addKnob (\"Knob\", 10, 10);\n"
           "Knob.set (\"parentComponent\", \"Panel\");");
    content = nullptr;

    auto* c = instrument.script->getScriptingContent();
    const auto properties = c->getContentProperties().createCopy();

    // the lasso only takes controls on screen
    auto view = std::make_unique<ScriptContentComponent> (instrument.script);
    view->setBounds (100, 100, 400, 300);
    view->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    view->setVisible (true);
    runMessageLoopFor (20);

    // crosses the knob and the panel without holding either
    const juce::Rectangle<int> lasso (0, 0, 50, 30);
    ASSERT_EQ (view->getScriptComponentsFor (lasso).size(), 2);

    std::atomic<bool> done { false };
    std::atomic<int> lassos { 0 };

    std::thread loadingSide ([&]
    {
        while (lassos.load() == 0)
            juce::Thread::yield();

        for (int i = 0; i < 60 || lassos.load() < 50; ++i)
            instrument.script->restoreInterfaceData (properties.createCopy());

        done.store (true);
    });

    while (! done.load())
    {
        view->getScriptComponentsFor (lasso);
        ++lassos;
        runMessageLoopFor (1);
    }

    loadingSide.join();
    runMessageLoopFor (50);
    view->buildFromContent (c);

    EXPECT_GE (lassos.load(), 50);
    EXPECT_EQ (view->getScriptComponentsFor (lasso).size(), 2);
    view->removeFromDesktop();
}

// A text-input request that remembers what it was shown over, and stays unshown so that each
// send shows it again.
struct ParentRecordingTextInput  : public ScriptingApi::Content::TextInputDataBase
{
    using TextInputDataBase::TextInputDataBase;

    void show (juce::Component* parentComponent) override   { lastParent = parentComponent; }

    juce::Component* lastParent = nullptr;
};

// A loading thread restores the interface's data again and again (each restore empties the
// content's component list and fills it anew) while a reader on another thread looks a
// component up in that list, by name or by index: each reader meets only a settled list.
TEST_F (ScriptContentComponentPropertyConcurrency, ReadersOfTheComponentListWhileItsDataIsRestoredMeetOnlyASettledList)
{
    using ReadOnce = std::function<void (ScriptContentComponent&, ScriptingApi::Content::ScriptComponent&, ParentRecordingTextInput&)>;

    struct Reader
    {
        const char* name;
        bool onMessageThread;
        ReadOnce read;
    };

    auto* processor = static_cast<ProcessorWithScriptingContent*> (instrument.script);

    const Reader readers[] = {
        { "the view hears of a value change", true, [] (ScriptContentComponent& v, ScriptingApi::Content::ScriptComponent& sc, ParentRecordingTextInput&)
            { v.changeListenerCallback (&sc); } },
        { "the view shows a text input over a component", true, [&] (ScriptContentComponent&, ScriptingApi::Content::ScriptComponent&, ParentRecordingTextInput& request)
            { instrument.script->getScriptingContent()->textInputBroadcaster.sendMessage (juce::sendNotificationSync, &request); } },
        { "a host reads a control value on its own thread", false, [&] (ScriptContentComponent&, ScriptingApi::Content::ScriptComponent&, ParentRecordingTextInput&)
            { for (int i = 0; i < 13; ++i) EXPECT_GE (processor->getControlValue (i), 0.0f); } },
        { "a host asks for the parameters' ids on its own thread", false, [&] (ScriptContentComponent&, ScriptingApi::Content::ScriptComponent&, ParentRecordingTextInput&)
            {
                for (int i = 0; i < 13; ++i)
                {
                    const auto id = processor->getIdentifierForParameterIndex (i).toString();
                    EXPECT_TRUE (id == (i < 12 ? "K" + juce::String (i) : juce::String ("Panel"))) << id;
                }
            } },
        { "the MIDI learn table names the controls' plug-in parameters", true, [&] (ScriptContentComponent&, ScriptingApi::Content::ScriptComponent&, ParentRecordingTextInput&)
            {
                // a component the refill has not reached yet, or not yet given its
                // properties, has no name: the table shows its id then
                for (int i = 0; i < 13; ++i)
                {
                    const auto name = ScriptInterfaceQueries::getPluginParameterName (*instrument.script, i);
                    EXPECT_TRUE (name.isEmpty() || (i < 12 && name == "P" + juce::String (i))) << name;
                }
            } },
    };

    build ("for (i = 0; i < 12; i++) Content.addKnob (\"K\" + i, 10 * i, 10);\n"
           "for (i = 0; i < 12; i++) Content.getComponent (\"K\" + i).set (\"pluginParameterName\", \"P\" + i);\n"
           "const var Panel = Content.addPanel (\"Panel\", 0, 100);");
    content = nullptr;

    auto* c = instrument.script->getScriptingContent();
    const auto properties = c->getContentProperties().createCopy();
    ASSERT_EQ (c->getNumComponents(), 13);

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.name);

        // held here, so that it outlives the restores that drop it from the list
        ScriptingApi::Content::ScriptComponent::Ptr knob (c->getComponentById ("K5"));
        ASSERT_NE (knob, nullptr);

        ParentRecordingTextInput::Ptr request (new ParentRecordingTextInput ("Panel"));
        auto& input = *static_cast<ParentRecordingTextInput*> (request.get());

        auto view = std::make_unique<ScriptContentComponent> (instrument.script);
        view->setSize (400, 300);
        runMessageLoopFor (10);

        std::atomic<bool> done { false };
        std::atomic<int> reads { 0 };

        std::thread loadingSide ([&]
        {
            while (reads.load() == 0)
                juce::Thread::yield();

            for (int i = 0; i < 60 || reads.load() < 50; ++i)
                instrument.script->restoreInterfaceData (properties.createCopy());

            done.store (true);
        });

        auto readUntilDone = [&]
        {
            while (! done.load())
            {
                reader.read (*view, *knob, input);
                ++reads;

                if (reader.onMessageThread)
                    runMessageLoopFor (1);
            }
        };

        if (reader.onMessageThread)
        {
            readUntilDone();
        }
        else
        {
            std::thread hostSide (readUntilDone);

            while (! done.load())
                runMessageLoopFor (1);

            hostSide.join();
        }

        loadingSide.join();
        runMessageLoopFor (50);

        EXPECT_GE (reads.load(), 50);
        EXPECT_EQ (c->getNumComponents(), 13);

        // the last restore's list is read whole: the value of its knob, the input over its panel
        c->getComponentById ("K5")->setValue (0.25);
        EXPECT_FLOAT_EQ (processor->getControlValue (c->getComponentIndex (juce::Identifier ("K5"))), 0.25f);
        EXPECT_EQ (ScriptInterfaceQueries::getPluginParameterName (*instrument.script, c->getComponentIndex (juce::Identifier ("K5"))), "P5");

        view->buildFromContent (c);
        instrument.script->getScriptingContent()->textInputBroadcaster.sendMessage (juce::sendNotificationSync, request);
        EXPECT_EQ (input.lastParent, view->getComponentFor (c->getComponentById ("Panel")));
        EXPECT_NE (input.lastParent, nullptr);
    }
}

} // namespace
} // namespace orvo::testing
