#include "scripting/processors/wrappers/AdditionalMouseCallback.h"
#include "scripting/processors/wrappers/DynamicComponentWrapper.h"
#include "scripting/components/dyncomp/Root.h"
#include "scripting/components/ScriptDynamicContainer.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{

namespace
{
    /** A mouse event on the component at the position, pressed at the down position. */
    juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                   juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1, false);
    }
}

/** A knob K1 whose broadcaster "b" of (component, event) writes a word per event into
    "heard": the kind of event and, where the level reports it, whether the mouse hovers.
*/
struct AdditionalMouseCallbackTest  : public InterfaceFixture
{
    void buildWithMouseSource (const juce::String& level)
    {
        // The levels whose event objects tell whether the mouse hovers.
        const juce::StringArray hoverLevels { "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" };

        build ("const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
               "const var heard = [];\n"
               "const var b = Engine.createBroadcaster({ id: \"Mouse\", args: [\"component\", \"event\"] });\n"
               "b.attachToComponentMouseEvents(\"K1\", \"" + level + "\", \"mouse\");\n"
               "b.addListener(\"\", \"L\", function(c, e) {\n"
               "    if (c != K1) { heard.push(\"wrong component\"); return; }\n"
               "    var kind = e.clicked ? \"clicked\" : (e.mouseUp ? \"up\" : (e.drag ? \"drag\" : (e.doubleClick ? \"double\" : \"moved\")));\n"
               "    if (" + juce::String (hoverLevels.contains (level) ? "true" : "false") + ") kind += e.hover ? \"+hover\" : \"-hover\";\n"
               "    heard.push(kind);\n"
               "});\n");
    }

    juce::String heard()        { return instrument.evaluateLocked ("heard.join(\",\")").toString(); }

    ScriptCreatedComponentWrapper::AdditionalMouseCallback* callback()
    {
        auto* w = wrapperNamed ("K1");
        return w != nullptr && w->getNumExtraMouseListeners() == 1 ? w->getExtraMouseListener (0) : nullptr;
    }
};

TEST_F (AdditionalMouseCallbackTest, EventsReachTheBroadcasterAsTheirLevelAllows)
{
    enum Op { move, enter, exitOp, down, drag3, drag4, up, doubleClick };

    struct Case { const char* level; Op op; const char* expected; };
    const Case cases[] = {
        { "Clicks Only", move, "" },
        { "All Callbacks", move, "moved+hover" },
        { "Clicks Only", enter, "" },
        { "Clicks & Hover", enter, "moved+hover" },
        { "Clicks & Hover", exitOp, "moved-hover" },
        { "Context Menu", down, "" },
        { "Clicks Only", down, "clicked" },
        { "Clicks & Hover", drag4, "" },
        { "Clicks, Hover & Dragging", drag3, "" },
        { "Clicks, Hover & Dragging", drag4, "drag+hover" },
        { "Clicks Only", up, "up" },
        { "Clicks Only", doubleClick, "double" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " / " + juce::String ((int) c.op));
        buildWithMouseSource (c.level);
        auto* cb = callback();
        ASSERT_NE (cb, nullptr);
        auto& knob = *componentNamed ("K1");

        const juce::Point<float> start (5.0f, 5.0f);
        const auto e = mouseEventOn (knob, start, start);

        switch (c.op)
        {
            case move:          cb->mouseMove (e); break;
            case enter:         cb->mouseEnter (e); break;
            case exitOp:        cb->mouseExit (e); break;
            case down:          cb->mouseDown (e); break;
            case drag3:         cb->mouseDrag (mouseEventOn (knob, start + juce::Point<float> (3.0f, 0.0f), start)); break;
            case drag4:         cb->mouseDrag (mouseEventOn (knob, start + juce::Point<float> (4.0f, 0.0f), start)); break;
            case up:            cb->mouseUp (e); break;
            case doubleClick:   cb->mouseDoubleClick (e); break;
        }

        if (juce::String (c.expected).isEmpty())
        {
            runMessageLoopFor (100);
            EXPECT_EQ (heard(), "");
        }
        else
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == c.expected; }, 5000)) << heard();
        }

        content = nullptr;
    }
}

TEST_F (AdditionalMouseCallbackTest, EachMouseEntryOfTheComponentGetsItsOwnListener)
{
    build ("const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
           "const var K2 = Content.addKnob(\"K2\", 10, 80);\n"
           "const var b = Engine.createBroadcaster({ id: \"Mouse\", args: [\"component\", \"event\"] });\n"
           "const var m = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"index\"] });\n"
           "b.attachToComponentMouseEvents(\"K1\", \"Clicks Only\", \"mouse\");\n"
           "m.attachToContextMenu(\"K1\", function(t, i) { return t == \"enabled\"; }, [\"A\", \"B\"], \"menu\", false);\n");

    ASSERT_NE (wrapperNamed ("K1"), nullptr);
    EXPECT_EQ (wrapperNamed ("K1")->getNumExtraMouseListeners(), 2);
    EXPECT_EQ (wrapperNamed ("K2")->getNumExtraMouseListeners(), 0);
    EXPECT_EQ (wrapperNamed ("K1")->getExtraMouseListener (0)->getJobName (MouseCallbackComponent::Action::Clicked),
               "mouse callback for K1: [ClicksOnly, Clicked]");
}

// Headers and separators are no items: the header, A, a dynamic item, a separator and B in a
// submenu make A item 0, the dynamic item 1 and B item 2, so choosing B reports 2. A disabled
// item in a submenu is disabled there.
TEST_F (AdditionalMouseCallbackTest, AMenuEntryShowsTheSourcesItemsAndSendsTheChosenOne)
{
    build ("const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
           "const var heard = [];\n"
           "const var m = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"index\"] });\n"
           "m.addListener(\"\", \"L\", function(c, i) { heard.push((c == K1 ? \"K1:\" : \"?:\") + i); });\n"
           "m.attachToContextMenu(\"K1\", function(t, i) {\n"
           "    if (t == \"active\") return i == 1;\n"
           "    if (t == \"enabled\") return i != 2;\n"
           "    return i == 1 ? \"Now\" : \"\";\n"
           "}, [\"**Head**\", \"A\", \"Is {DYNAMIC}\", \"___\", \"Group::B\"], \"menu\", false);\n"
           "heard.clear();\n");

    auto* w = wrapperNamed ("K1");
    ASSERT_NE (w, nullptr);
    ASSERT_EQ (w->getNumExtraMouseListeners(), 1);
    auto* cb = w->getExtraMouseListener (0);

    struct Item { int id; const char* text; bool ticked, enabled; };
    const Item expected[] = { { 1, "A", false, true }, { 2, "Is Now", true, true }, { 3, "B", false, false } };

    auto menu = ScriptCreatedComponentWrapper::AdditionalMouseCallback::createPopupMenu (cb->getEntry());
    int n = 0, headers = 0, separators = 0, submenus = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)     { ++headers; continue; }
        if (item.isSeparator)         { ++separators; continue; }
        if (item.subMenu != nullptr)  { ++submenus; EXPECT_EQ (item.text, "Group"); continue; }

        ASSERT_LT (n, 3);
        EXPECT_EQ (item.itemID, expected[n].id) << n;
        EXPECT_EQ (item.text, juce::String (expected[n].text)) << n;
        EXPECT_EQ (item.isTicked, expected[n].ticked) << n;
        EXPECT_EQ (item.isEnabled, expected[n].enabled) << n;
        ++n;
    }

    EXPECT_EQ (n, 3);
    EXPECT_EQ (headers, 1);
    EXPECT_EQ (separators, 1);
    EXPECT_EQ (submenus, 1);

    // A left click does not open a right-click menu, and is no event of the menu's level.
    cb->mouseDown (mouseEventOn (*w->getComponent(), { 5.0f, 5.0f }, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));

    // What the menu sends for the chosen id 3 (B).
    cb->sendPopupResult (3 - 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return instrument.evaluateLocked ("heard.join(\",\")").toString() == "K1:2"; }, 5000))
        << instrument.evaluateLocked ("heard.join(\",\")").toString();
}

// A panel opens its menu aligned to itself when its "popupMenuAlign" is set; other controls
// open theirs at the mouse.
TEST_F (AdditionalMouseCallbackTest, OnlyAPanelWithPopupMenuAlignAlignsTheMenu)
{
    build ("const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
           "const var P1 = Content.addPanel(\"P1\", 10, 100);\n"
           "const var P2 = Content.addPanel(\"P2\", 10, 200);\n"
           "P1.set(\"popupMenuAlign\", true);\n");

    using Callback = ScriptCreatedComponentWrapper::AdditionalMouseCallback;
    auto* content = instrument.script->getScriptingContent();

    struct Case { const char* name; bool aligned; };
    const Case cases[] = { { "K1", false }, { "P1", true }, { "P2", false } };

    for (const auto& c : cases)
        EXPECT_EQ (Callback::alignsMenuToComponent (content->getComponentById (c.name), nullptr), c.aligned) << c.name;
}

// A listener of a dynamic container's mouse events is told which dynamic component the mouse
// is on: the child reference of its node, or the container for its background. A widget still
// showing data that "setData" has replaced stands for the container.
TEST_F (AdditionalMouseCallbackTest, ADynamicContainersEventsNameTheDynamicComponentUnderTheMouse)
{
    build ("const var C = Content.addDynamicContainer(\"C\", 10, 10);\n"
           "C.set(\"width\", 300); C.set(\"height\", 100);\n"
           "C.setData([{\"id\": \"b1\", \"type\": \"Button\", \"x\": 0, \"y\": 0, \"width\": 80, \"height\": 30},\n"
           "           {\"id\": \"l1\", \"type\": \"Label\", \"x\": 100, \"y\": 0, \"width\": 80, \"height\": 30},\n"
           "           {\"id\": \"p1\", \"type\": \"Panel\", \"x\": 200, \"y\": 0, \"width\": 80, \"height\": 30}]);\n"
           "const var heard = [];\n"
           "const var refs = [];\n"
           "const var b = Engine.createBroadcaster({ id: \"Mouse\", args: [\"component\", \"event\"] });\n"
           "b.attachToComponentMouseEvents(\"C\", \"Clicks Only\", \"mouse\");\n"
           "b.addListener(\"\", \"L\", function(c, e) {\n"
           "    heard.push(c == C ? \"container\" : c.get(\"id\"));\n"
           "    if (c != C) refs.push(c);\n"
           "});\n"
           "heard.clear();\n");

    auto* w = wrapperNamed ("C");
    ASSERT_NE (w, nullptr);
    auto* wrapperComponent = dynamic_cast<ScriptCreatedComponentWrappers::DynamicComponentWrapper::WrapperComponent*> (w->getComponent());
    ASSERT_NE (wrapperComponent, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([wrapperComponent] { return wrapperComponent->getRoot() != nullptr
                                                                  && wrapperComponent->getRoot()->getNumChildBases() == 3; }));
    ASSERT_EQ (w->getNumExtraMouseListeners(), 1);
    auto* cb = w->getExtraMouseListener (0);
    auto* root = wrapperComponent->getRoot();

    auto widgetOf = [&root] (int index) -> juce::Component*
    {
        auto* base = root->getChildBase (index);
        return base != nullptr && base->getNumChildComponents() > 0 ? base->getChildComponent (0) : nullptr;
    };

    struct Case { const char* what; juce::Component* source; const char* expected; };
    const Case cases[] = {
        { "the button's widget", widgetOf (0), "b1" },
        { "the label's widget", widgetOf (1), "l1" },
        { "a panel, which draws itself", root->getChildBase (2), "p1" },
        { "the container's background", root, "container" },
        { "the container's own component", wrapperComponent, "container" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.source, nullptr);
        instrument.evaluateLocked ("heard.clear();");
        cb->mouseDown (mouseEventOn (*c.source, { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == c.expected; }, 5000)) << heard();
    }

    // A second event on the same part gets the same reference.
    instrument.evaluateLocked ("refs.clear()");
    cb->mouseDown (mouseEventOn (*widgetOf (0), { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
    cb->mouseDown (mouseEventOn (*widgetOf (0), { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return (bool) instrument.evaluateLocked ("refs.length == 2 && refs[0] == refs[1]"); }, 5000));

    // New data: until the view has shown it, the old widgets stand for the container.
    juce::Component::SafePointer<juce::Component> oldWidget (widgetOf (0));
    instrument.evaluateLocked ("heard.clear()");
    instrument.evaluateLocked ("C.setData([{\"id\": \"b2\", \"type\": \"Button\", \"width\": 80, \"height\": 30}])");
    ASSERT_NE (oldWidget.getComponent(), nullptr);

    cb->mouseDown (mouseEventOn (*oldWidget, { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == "container"; }, 5000)) << heard();

    // Once shown, the new widget names its own node.
    ASSERT_TRUE (runMessageLoopUntil ([wrapperComponent] { return wrapperComponent->getRoot() != nullptr
                                                                  && wrapperComponent->getRoot()->getNumChildBases() == 1; }));
    root = wrapperComponent->getRoot();
    instrument.evaluateLocked ("heard.clear()");
    cb->mouseDown (mouseEventOn (*widgetOf (0), { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == "b2"; }, 5000)) << heard();
}

// Clicks reach the broadcaster on the message thread while another thread runs the script and
// sends through the same broadcaster: clicks still arrive (messages sent before the delivery
// runs may merge), and the two threads never run script code at the same time.
struct AdditionalMouseCallbackConcurrency  : public AdditionalMouseCallbackTest {};

TEST_F (AdditionalMouseCallbackConcurrency, ClicksArriveWhileAnotherThreadRunsTheScript)
{
    buildWithMouseSource ("Clicks Only");
    auto* cb = callback();
    ASSERT_NE (cb, nullptr);
    auto* knob = componentNamed ("K1");
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> stop { false };

    std::thread script ([&]
    {
        while (! stop.load())
            instrument.evaluateLocked ("b.sendMessage([K1, { clicked: false, mouseUp: true }], false); heard.length");
    });

    constexpr int numClicks = 50;

    for (int i = 0; i < numClicks; ++i)
    {
        cb->mouseDown (mouseEventOn (*knob, { 5.0f, 5.0f }, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
        runMessageLoopFor (2);
    }

    stop = true;
    script.join();

    auto clicks = [this] { return (int) instrument.evaluateLocked ("heard.filter(function(w) { return w == \"clicked\"; }).length"); };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return clicks() > 0; }, 10000)) << clicks();
    EXPECT_FALSE (heard().contains ("wrong component")) << heard();
}

// The event objects are reused for each event of their kind and handed to the script, which
// may keep one (the broadcaster keeps the last one as its value). They are filled under the
// script lock, so that a script reading the kept object on another thread never sees it
// half-written.
TEST_F (AdditionalMouseCallbackConcurrency, TheReusedEventObjectIsFilledUnderTheScriptLock)
{
    buildWithMouseSource ("All Callbacks");
    auto* cb = callback();
    ASSERT_NE (cb, nullptr);
    auto* knob = componentNamed ("K1");
    ASSERT_NE (knob, nullptr);

    cb->mouseMove (mouseEventOn (*knob, { 1.0f, 1.0f }, { 1.0f, 1.0f }));

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    std::thread script ([&]
    {
        while (! stop.load())
        {
            instrument.evaluateLocked ("isDefined(b.event) ? b.event.x + b.event.y : 0");
            ++reads;
        }
    });

    for (int i = 0; i < 200 || reads.load() < 20; ++i)
        cb->mouseMove (mouseEventOn (*knob, { (float) (i % 20), 2.0f }, { 1.0f, 1.0f }));

    stop = true;
    script.join();

    const auto last = instrument.evaluateLocked ("b.event.x");
    EXPECT_TRUE (last.isInt() || last.isDouble()) << last.toString();
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (AdditionalMouseCallbackOnScreen, ClicksInAWindowReachTheBroadcasterAndARightClickOpensTheMenu)
{
    ScriptProcessorInstrument instrument;
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
        "const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
        "const var heard = [];\n"
        "const var b = Engine.createBroadcaster({ id: \"Mouse\", args: [\"component\", \"event\"] });\n"
        "b.attachToComponentMouseEvents(\"K1\", \"Clicks Only\", \"mouse\");\n"
        "b.addListener(\"\", \"L\", function(c, e) { if (e.clicked) heard.push(\"clicked\"); });\n"
        "const var m = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"index\"] });\n"
        "m.attachToContextMenu(\"K1\", function(t, i) { return t == \"enabled\"; }, [\"A\", \"B\"], \"menu\", false);\n"
        "m.addListener(\"\", \"M\", function(c, i) { if (c == K1) heard.push(\"item\" + i); });\n"
        "heard.clear();\n", {}, {}, {}, {}, {}));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    if (auto* dispatcher = instrument.script->getScriptingContent()->getUpdateDispatcher())
        dispatcher->setTimerSuspended (false);

    auto content = std::make_unique<ScriptContentComponent> (instrument.script);
    content->setBounds (100, 100, 600, 400);
    content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content->setVisible (true);
    ASSERT_NE (content->getPeer(), nullptr);
    runMessageLoopFor (100);

    juce::Component* knob = nullptr;

    for (int i = 0; i < content->getNumWrappers(); ++i)
        if (content->getWrapper (i)->getScriptComponent()->getName().toString() == "K1")
            knob = content->getWrapper (i)->getComponent();

    ASSERT_NE (knob, nullptr);
    const auto centre = content->getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();

    auto send = [&content, centre] (juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        content->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                              juce::Time::currentTimeMillis());
    };

    auto heard = [&instrument] { return instrument.evaluateLocked ("heard.join(\",\")").toString(); };

    // A left click: the mouse source hears it, the right-click menu does not open.
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send (juce::ModifierKeys());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == "clicked"; }, 5000)) << heard();
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // A right click opens the menu after its delay; dismissed, it sends nothing.
    send (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    send (juce::ModifierKeys());
    runMessageLoopFor (300);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoopFor (100);
    EXPECT_FALSE (heard().contains ("item")) << heard();
}

} // namespace orvo::testing

namespace orvo::testing
{

// A right-click menu stays open while the script is compiled anew, the menu's broadcaster lets
// go of its sources, or the interface closes. Choosing an item afterwards reaches nobody: the
// gone broadcaster is not called, the new script hears nothing, and nothing crashes.
TEST (AdditionalMouseCallbackOnScreen, AMenuChosenAfterItsBroadcasterOrInterfaceWentReachesNobody)
{
    enum class Gone { nothing, scriptCompiledAgain, interfaceClosed };

    const juce::String script (
        "const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
        "const var heard = [];\n"
        "const var m = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"index\"] });\n"
        "m.attachToContextMenu(\"K1\", function(t, i) { return t == \"enabled\"; }, [\"A\", \"B\"], \"menu\", false);\n"
        "m.addListener(\"\", \"M\", function(c, i) { heard.push(\"item\" + i); });\n"
        "heard.clear();\n");

    // Nothing gone: the chosen item arrives, which shows that the menu was chosen from.
    for (auto gone : { Gone::nothing, Gone::scriptCompiledAgain, Gone::interfaceClosed })
    {
        SCOPED_TRACE ((int) gone);
        ScriptProcessorInstrument instrument;
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, {}, {}, {}, {}, {}));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        if (auto* dispatcher = instrument.script->getScriptingContent()->getUpdateDispatcher())
            dispatcher->setTimerSuspended (false);

        auto content = std::make_unique<ScriptContentComponent> (instrument.script);
        content->setBounds (100, 100, 600, 400);
        content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content->setVisible (true);
        ASSERT_NE (content->getPeer(), nullptr);
        runMessageLoopFor (100);

        juce::Component* knob = nullptr;

        for (int i = 0; i < content->getNumWrappers(); ++i)
            if (content->getWrapper (i)->getScriptComponent()->getName().toString() == "K1")
                knob = content->getWrapper (i)->getComponent();

        ASSERT_NE (knob, nullptr);
        const auto centre = content->getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();

        auto send = [&content, centre] (juce::ModifierKeys mods)
        {
            juce::ModifierKeys::currentModifiers = mods;
            content->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                  juce::Time::currentTimeMillis());
        };

        send (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
        send (juce::ModifierKeys());
        runMessageLoopFor (300);

        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (modal, nullptr) << "the menu did not open";
        juce::Component::SafePointer<juce::Component> menuWindow (modal);

        if (gone == Gone::scriptCompiledAgain)
        {
            const auto again = instrument.compile (ScriptProcessorInstrument::makeScript (
                "const var K1 = Content.addKnob(\"K1\", 10, 10);\nconst var heard = [];\n", {}, {}, {}, {}, {}));
            ASSERT_TRUE (again.r.wasOk()) << again.r.getErrorMessage();
        }
        else if (gone == Gone::interfaceClosed)
        {
            content = nullptr;
        }

        runMessageLoopFor (100);

        // The second item is chosen (item ids count from 1).
        if (menuWindow != nullptr)
            menuWindow->exitModalState (2);

        runMessageLoopFor (300);
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);

        const juce::String expected (gone == Gone::nothing ? "item1" : "");
        EXPECT_TRUE (runMessageLoopUntil ([&] { return instrument.evaluateLocked ("heard.join(\",\")").toString() == expected; }, 3000))
            << instrument.evaluateLocked ("heard.join(\",\")").toString();
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

// Clicks on a dynamic container's widgets while the script thread
// replaces the data and walks its references: each event names a child reference or the
// container, and references from replaced data that events still hold stay safe to use.
TEST_F (AdditionalMouseCallbackConcurrency, ADynamicContainersClicksWhileTheScriptReplacesItsData)
{
    build ("const var C = Content.addDynamicContainer(\"C\", 0, 0);\n"
           "C.set(\"width\", 300); C.set(\"height\", 100);\n"
           "const var d = [{\"id\": \"b1\", \"type\": \"Button\", \"width\": 80, \"height\": 30},\n"
           "               {\"id\": \"l1\", \"type\": \"Label\", \"x\": 100, \"width\": 80, \"height\": 30}];\n"
           "C.setData(d);\n"
           "const var heard = [];\n"
           "const var b = Engine.createBroadcaster({ id: \"Mouse\", args: [\"component\", \"event\"] });\n"
           "b.attachToComponentMouseEvents(\"C\", \"Clicks Only\", \"mouse\");\n"
           "b.addListener(\"\", \"L\", function(c, e) {\n"
           "    heard.push(c == C ? \"container\" : (c.isValid() ? c.get(\"id\") : \"old\"));\n"
           "    if (c != C) c.getParent();\n"
           "});\n");

    auto* w = wrapperNamed ("C");
    ASSERT_NE (w, nullptr);
    auto* wrapperComponent = dynamic_cast<ScriptCreatedComponentWrappers::DynamicComponentWrapper::WrapperComponent*> (w->getComponent());
    ASSERT_NE (wrapperComponent, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([wrapperComponent] { return wrapperComponent->getRoot() != nullptr
                                                                  && wrapperComponent->getRoot()->getNumChildBases() == 2; }));
    ASSERT_EQ (w->getNumExtraMouseListeners(), 1);
    auto* cb = w->getExtraMouseListener (0);

    std::atomic<bool> stop { false }, scriptDone { false };

    std::thread script ([&]
    {
        for (int i = 0; i < 20 && ! stop.load(); ++i)
        {
            instrument.evaluateLocked (juce::String (i % 2 == 0 ? "var r = C.setData(d);" : "var r = C.setData(d[0]);")
                                       + " r.getComponent(\"b1\"); r.getAllComponents(\".*\");");
            juce::Thread::sleep (20);
        }

        scriptDone = true;
    });

    for (int i = 0; i < 60 || ! scriptDone.load(); ++i)
    {
        if (auto* root = wrapperComponent->getRoot())
            if (auto* base = root->getChildBase (i % 2))
            {
                auto* target = base->getNumChildComponents() > 0 ? base->getChildComponent (0) : (juce::Component*) base;
                cb->mouseDown (mouseEventOn (*target, { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));
            }

        runMessageLoopFor (2);
    }

    stop = true;
    script.join();

    const auto heardText = [this] { return instrument.evaluateLocked ("heard.join(\",\")").toString(); };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heardText().isNotEmpty(); }, 10000));

    for (const auto& word : juce::StringArray::fromTokens (heardText(), ",", ""))
        EXPECT_TRUE (juce::StringArray ({ "b1", "l1", "container", "old" }).contains (word)) << word;
}

} // namespace orvo::testing

namespace orvo::testing
{

// A menu's chosen item and a delayed event name the dynamic component they were opened or made
// on; when "setData" has replaced that widget by the time they arrive, they name the container.
TEST_F (AdditionalMouseCallbackTest, ADynamicContainersMenuItemsAndDelayedEventsNameThePartTheyCameFrom)
{
    build ("const var C = Content.addDynamicContainer(\"C\", 0, 0);\n"
           "C.set(\"width\", 300); C.set(\"height\", 100);\n"
           "C.setData([{\"id\": \"b1\", \"type\": \"Button\", \"width\": 80, \"height\": 30}]);\n"
           "const var heard = [];\n"
           "const var m = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"index\"] });\n"
           "m.attachToContextMenu(\"C\", function(t, i) { return t == \"enabled\"; }, [\"A\", \"B\"], \"menu\", false);\n"
           "m.addListener(\"\", \"M\", function(c, i) { heard.push((c == C ? \"container\" : c.get(\"id\")) + \":\" + i); });\n"
           "heard.clear();\n");

    auto* w = wrapperNamed ("C");
    ASSERT_NE (w, nullptr);
    auto* wrapperComponent = dynamic_cast<ScriptCreatedComponentWrappers::DynamicComponentWrapper::WrapperComponent*> (w->getComponent());
    ASSERT_NE (wrapperComponent, nullptr);

    auto firstWidget = [wrapperComponent]() -> juce::Component*
    {
        auto* root = wrapperComponent->getRoot();
        auto* base = root != nullptr ? root->getChildBase (0) : nullptr;
        return base != nullptr && base->getNumChildComponents() > 0 ? base->getChildComponent (0) : nullptr;
    };

    ASSERT_TRUE (runMessageLoopUntil ([&] { return firstWidget() != nullptr; }));
    ASSERT_EQ (w->getNumExtraMouseListeners(), 1);
    auto* cb = w->getExtraMouseListener (0);

    // A menu chosen on the widget, and one whose widget has gone (none: the control).
    cb->sendPopupResult (1, firstWidget());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == "b1:1"; }, 5000)) << heard();
    instrument.evaluateLocked ("heard.clear()");
    cb->sendPopupResult (0, nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == "container:0"; }, 5000)) << heard();

    // A click heard after a delay, the widget it came from replaced in the meantime.
    auto entry = cb->getEntry();
    entry.callbackLevel = (int) MouseCallbackComponent::CallbackLevel::ClicksOnly;
    entry.settings[1] = 400;
    auto* sc = w->getScriptComponent();
    ScriptCreatedComponentWrapper::AdditionalMouseCallback delayed (sc, wrapperComponent, entry);

    struct Case { bool replaceData; const char* expected; };
    const Case cases[] = { { false, "b1:" }, { true, "container:" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        instrument.evaluateLocked ("heard.clear()");
        juce::Component::SafePointer<juce::Component> widget (firstWidget());
        ASSERT_NE (widget.getComponent(), nullptr);
        delayed.mouseDown (mouseEventOn (*widget, { 2.0f, 2.0f }, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier));

        if (c.replaceData)
        {
            instrument.evaluateLocked ("C.setData([{\"id\": \"b2\", \"type\": \"Button\", \"width\": 80, \"height\": 30}])");
            ASSERT_TRUE (runMessageLoopUntil ([&] { return widget.getComponent() == nullptr; }, 300));
        }

        runMessageLoopFor (100);
        EXPECT_EQ (heard(), "") << "before the delay";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return heard().isNotEmpty(); }, 5000));
        EXPECT_TRUE (heard().startsWith (c.expected)) << heard();
    }
}

// The interface reads a component's mouse entries on the message thread when it builds the
// control, while the script may put a menu on the component or take one off. The build sees
// the entries as they were before or after the change, never a half-changed list: the
// mouse-event source of the same broadcaster is always there.
TEST_F (AdditionalMouseCallbackConcurrency, AnInterfaceBuiltWhileTheScriptChangesMenusSeesEveryOtherEntry)
{
    build ("const var K1 = Content.addKnob(\"K1\", 10, 10);\n"
           "const var b = Engine.createBroadcaster({ id: \"Menu\", args: [\"component\", \"index\"] });\n"
           "b.attachToComponentMouseEvents(\"K1\", \"Clicks Only\", \"mouse\");\n"
           "inline function state(type, index) { return false; }\n");

    std::atomic<bool> stop { false };

    std::thread script ([&]
    {
        // One expression per evaluation: a menu put on, then taken off by its id.
        while (! stop.load())
        {
            instrument.evaluateLocked ("b.attachToContextMenu(\"K1\", state, [\"A\"], \"m\", false)");
            instrument.evaluateLocked ("b.removeSource(\"m\")");
        }
    });

    int missing = 0;

    for (int i = 0; i < 200; ++i)
    {
        content = std::make_unique<ScriptContentComponent> (instrument.script);
        auto* w = wrapperNamed ("K1");
        bool found = false;

        for (int k = 0; w != nullptr && k < w->getNumExtraMouseListeners(); ++k)
            found = found || w->getExtraMouseListener (k)->getEntry().callbackLevel == 2;

        missing += found ? 0 : 1;
    }

    stop = true;
    script.join();
    EXPECT_EQ (missing, 0);
}

} // namespace orvo::testing
