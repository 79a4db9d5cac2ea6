/*
 * Compiles small interface scripts and checks how a component's value, key, focus, z-level, fade
 * and mouse events reach script callbacks and C++ listeners. A test usually compiles an onInit
 * text, triggers something through evaluateLocked() or on the component itself, and reads back
 * script variables that the callbacks have written. Deferred deliveries need the message loop, so
 * such tests run it until a count is reached, and run it for a fixed time where nothing more may
 * arrive. Where a result is read straight after the call, the test demands synchronous delivery.
 */
#include "scripting/components/ScriptComponentSenders.h"
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using testing::CommonTestComponent;
using Component = ScriptingApi::Content::ScriptComponent;

// The second argument puts the whole text on one line, so arrays can be compared with literals
// such as "[0.0, 0.5]".
juce::String asJson (const juce::var& v)   { return juce::JSON::toString (v, true); }

// The common start of most onInit texts here; tests append their own lines to it. It defines
// ownCallback but doesn't register it, so a test that wants it called has to pass it to
// setControlCallback() itself. onControlCalls stays 0 unless a test also supplies an onControl
// body that counts.
const juce::String counterScript = R"(
var own = 0;
var onControlCalls = 0;
var lastValue = -1;
const var a = Content.addTestComponent("A", 0, 0);
a.set("saveInPreset", false); // the restore after onInit would run its callback once
inline function ownCallback(component, value) { own = own + 1; lastValue = value; }
)";

// Keeps the levels in the order they were told, so a repeated or missing notification shows up as
// a different array.
struct ZLevelCounter  : public Component::ZLevelListener
{
    void zLevelChanged (int newLevel) override      { levels.add (newLevel); }
    void wantsToGrabFocus() override                { ++grabs; }
    void wantsToLoseFocus() override                { ++losses; }

    juce::Array<int> levels;
    int grabs = 0, losses = 0;
};

//==============================================================================
TEST (ScriptComponentCallbacks, ChangedRunsNothingDuringOnInitAndOnceAfterIt)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript + "a.setControlCallback(ownCallback); a.changed();"));

    // Gives a callback wrongly queued during onInit the time to arrive before the count is read.
    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) s.evaluateLocked ("own"), 0);

    // changed() takes no value: the callback is given the one the component holds, so it is set
    // first.
    s.evaluateLocked ("a.setValue(0.25)");
    s.evaluateLocked ("a.changed()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("own") == 1; }));
    EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("lastValue"), 0.25);
}

// A recompile runs onInit in a new engine: the interface of the last one counts as not set up.
TEST (ScriptComponentCallbacks, ChangedRunsNothingDuringTheOnInitOfARecompile)
{
    InterfaceScript s;
    const auto onInit = counterScript + "a.setControlCallback(ownCallback); a.changed();";
    ASSERT_TRUE (s.compileInterface (onInit));
    // The second onInit sets own back to 0, so the count below tells only of callbacks that ran
    // after that.
    ASSERT_TRUE (s.compileInterface (onInit));

    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) s.evaluateLocked ("own"), 0);
}

TEST (ScriptComponentCallbacks, TwoChangedCallsBeforeTheDispatcherRunsGiveOneCallback)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript + "a.setControlCallback(ownCallback);"));

    s.evaluateLocked ("a.changed()");
    s.evaluateLocked ("a.changed()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("own") == 1; }));
    // The wait above ends at the first callback. A second one could still be queued, and only this
    // extra time would let it raise the count to 2.
    testing::runMessageLoopFor (150);
    EXPECT_EQ ((int) s.evaluateLocked ("own"), 1);
}

TEST (ScriptComponentCallbacks, ANumberGoesThroughTheProcessorAttributeAndATextDirectly)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript + "a.setControlCallback(ownCallback);"));

    s.evaluateLocked ("a.setValue(0.5)");
    s.evaluateLocked ("a.changed()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("own") == 1; }));
    // The component is the first one of the interface, so its value is attribute 0. 0.5 has an
    // exact float form and survives the way through the attribute unchanged.
    EXPECT_FLOAT_EQ (s.script->getAttribute (0), 0.5f);

    // An attribute is a float and can't carry a text, so this value has to reach the callback
    // without it. own goes from 1 to 2, as the script is not compiled again in between.
    s.evaluateLocked ("a.setValue(\"some text\")");
    s.evaluateLocked ("a.changed()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("own") == 2; }));
    EXPECT_EQ (s.evaluateLocked ("lastValue").toString(), "some text");
}

TEST (ScriptComponentCallbacks, AKnobReachesItsCallbackThroughTheAttributeAndALabelWithItsText)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("var values = [];\n"
                                     "const var knob = Content.addKnob(\"Knob\", 0, 0);\n"
                                     "const var label = Content.addLabel(\"Label\", 0, 50);\n"
                                     "knob.set(\"saveInPreset\", false);\n"   // no restore callback after onInit
                                     "label.set(\"saveInPreset\", false);\n"
                                     "inline function onAny(component, value) { values.push(value); }\n"
                                     "knob.setControlCallback(onAny);\n"
                                     "label.setControlCallback(onAny);\n"
                                     // Out of the restore after onInit, which calls each saved component once.
                                     "knob.set(\"saveInPreset\", false);\n"
                                     "label.set(\"saveInPreset\", false);"));

    s.evaluateLocked ("knob.setValue(0.75)");
    s.evaluateLocked ("knob.changed()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("values.length") == 1; }));
    EXPECT_FLOAT_EQ (s.script->getAttribute (0), 0.75f);

    // A label's value is its text property, so setting "text" takes the place of setValue() here.
    // The callback is then handed the string itself.
    s.evaluateLocked ("label.set(\"text\", \"typed\")");
    s.evaluateLocked ("label.changed()");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("values.length") == 2; }));
    EXPECT_EQ (asJson (s.evaluateLocked ("values")), "[0.75, \"typed\"]");
}

TEST (ScriptComponentCallbacks, ControlCallbackTakesOnlyInlineFunctionsOfTwoParameters)
{
    // The two counts tell which callback ran: own for the component's own function, onControlCalls
    // for the script's general onControl.
    struct Case { const char* secondCall; int expectedOwn; int expectedOnControl; };
    const Case cases[] = {
        { "a.setControlCallback(one);", 1, 0 },          // one parameter: the previous stays
        { "a.setControlCallback(three);", 1, 0 },        // three parameters: the same
        { "a.setControlCallback(12);", 1, 0 },           // not a function: the same
        { "a.setControlCallback(undefined);", 0, 1 },    // onControl runs again
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        // ownCallback is registered first, so each second call meets an existing callback to keep
        // or to remove. The functions one and three set own to 100 instead of counting, so a
        // wrongly accepted function can't pass for a run of ownCallback, which gives 1.
        ASSERT_TRUE (s.compileInterface (counterScript
                                         + "inline function one(x) { own = 100; }\n"
                                           "inline function three(x, y, z) { own = 100; }\n"
                                           "a.setControlCallback(ownCallback);\n" + c.secondCall,
                                         "onControlCalls = onControlCalls + 1;"));

        s.evaluateLocked ("a.changed();");
        // Waits for whichever callback comes first, as the case decides which one that is. With
        // undefined the sum gets to 1 through onControlCalls, in the other cases through own.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("own") + (int) s.evaluateLocked ("onControlCalls") > 0; }))
            << c.secondCall;
        // Leaves time for the other callback too, so a change that reached both would be noticed.
        testing::runMessageLoopFor (50);

        EXPECT_EQ ((int) s.evaluateLocked ("own"), c.expectedOwn) << c.secondCall;
        EXPECT_EQ ((int) s.evaluateLocked ("onControlCalls"), c.expectedOnControl) << c.secondCall;
    }
}

//==============================================================================
TEST (ScriptComponentCallbacks, ConsumedKeyModesDecideWhatReachesTheCallbackAndWhatIsConsumed)
{
    // consumed is what handleKeyPress() returns and reachesCallback is whether the script hears of
    // the key. They are separate because "all_nonexclusive" calls the script and still returns
    // false, while a key outside a given list, such as B with F5 and A, does neither.
    struct Case { const char* keys; const char* pressed; bool consumed; bool reachesCallback; };
    const Case cases[] = {
        { "\"all\"", "B", true, true },
        { "\"all_nonexclusive\"", "B", false, true },
        { "\"all_nonexclusive\"", "F5", false, true },
        { "[\"F5\", \"A\"]", "F5", true, true },
        { "[\"F5\", \"A\"]", "B", false, false },
        { "\"F5\"", "F5", true, true },
        { "\"\"", "B", true, true },                       // an unusable key keeps the mode ("all")
        { "[\"\", \"F5\"]", "F5", true, true },            // elements that do not convert are skipped
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (counterScript
                                         + "var keys = 0; var lastKey = \"\";\n"
                                           "a.setKeyPressCallback(function(event) { keys = keys + 1; lastKey = event.description; });\n"
                                           "a.setConsumedKeyPresses(" + c.keys + ");"));

        const auto key = juce::KeyPress::createFromDescription (c.pressed);
        // Whether the key is consumed is known at once from the return value, but the script
        // callback is only waited for below, through the message loop.
        EXPECT_EQ (s.component ("A")->handleKeyPress (key), c.consumed) << c.keys << " " << c.pressed;

        if (c.reachesCallback)
        {
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("keys") == 1; })) << c.keys << " " << c.pressed;
            // The event's description has to be the text JUCE gives for the key, not the string
            // the case was written with.
            EXPECT_EQ (s.evaluateLocked ("lastKey").toString(), key.getTextDescription());
        }
        else
        {
            testing::runMessageLoopFor (50);
            EXPECT_EQ ((int) s.evaluateLocked ("keys"), 0) << c.keys << " " << c.pressed;
        }
    }
}

TEST (ScriptComponentCallbacks, WithoutAKeyCallbackNoKeyIsConsumed)
{
    InterfaceScript s;
    // Asking for all keys is not enough: with no function to call, the key has to be left for
    // others.
    ASSERT_TRUE (s.compileInterface (counterScript + "a.setConsumedKeyPresses(\"all\");"));
    EXPECT_FALSE (s.component ("A")->handleKeyPress (juce::KeyPress::createFromDescription ("B")));
}

// A recompiled script that sets no key callback consumes no keys with the old script's one.
TEST (ScriptComponentCallbacks, ARecompileDropsTheKeyCallback)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript + "a.setKeyPressCallback(function(event) {}); a.setConsumedKeyPresses(\"all\");"));
    // Shows that the first script does consume the key, so the false after the recompile comes
    // from the dropped callback.
    EXPECT_TRUE (s.component ("A")->handleKeyPress (juce::KeyPress::createFromDescription ("B")));

    ASSERT_TRUE (s.compileInterface (counterScript));
    EXPECT_FALSE (s.component ("A")->handleKeyPress (juce::KeyPress::createFromDescription ("B")));
}

TEST (ScriptComponentCallbacks, FocusChangesReachTheKeyCallbackAtOnce)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript
                                     + "var focusChange = false; var hasFocus = false; var sameThis = false;\n"
                                       "a.setKeyPressCallback(function(event) { focusChange = event.isFocusChange; hasFocus = event.hasFocus; sameThis = this == a; });"));

    {
        // The key callback runs inside handleFocusChange(), on this thread, so the script lock has
        // to be held around the call. The variables are read right afterwards without a message
        // loop, which a queued callback would fail.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.component ("A")->handleFocusChange (true);
    }

    EXPECT_TRUE ((bool) s.evaluateLocked ("focusChange"));
    EXPECT_TRUE ((bool) s.evaluateLocked ("hasFocus"));
    EXPECT_TRUE ((bool) s.evaluateLocked ("sameThis"));
}

//==============================================================================
TEST (ScriptComponentCallbacks, ZLevelsAreTakenByExactNameAndToldOncePerChange)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript));

    auto* a = s.component ("A");
    ZLevelCounter first, second;
    a->addZLevelListener (&first);
    a->addZLevelListener (&second);
    // Adding a listener a second time must not list it twice: otherwise first would record each
    // level double and count two losses.
    a->addZLevelListener (&first);

    EXPECT_EQ (a->getZLevel(), 1);

    // From level 1, "front" (wrong case) and "Top" (no such name) change nothing. "Front" gives 2,
    // its repetition is not told, "AlwaysOnTop" gives 3 and "Back" gives 0, hence the levels 2, 3,
    // 0.
    for (auto* code : { "a.setZLevel(\"front\");", "a.setZLevel(\"Top\");", "a.setZLevel(\"Front\");", "a.setZLevel(\"Front\");",
                        "a.setZLevel(\"AlwaysOnTop\");", "a.setZLevel(\"Back\");" })
        s.evaluateLocked (code);

    EXPECT_EQ (first.levels, juce::Array<int> ({ 2, 3, 0 }));
    EXPECT_EQ (second.levels, juce::Array<int> ({ 2, 3, 0 }));
    EXPECT_EQ (a->getZLevel(), 0);

    s.evaluateLocked ("a.grabFocus()");
    s.evaluateLocked ("a.loseFocus()");
    // A request to grab the focus goes to the first listener only, as just one view can have it,
    // while losing it is told to both.
    EXPECT_EQ (first.grabs, 1);
    EXPECT_EQ (second.grabs, 0);
    EXPECT_EQ (first.losses, 1);
    EXPECT_EQ (second.losses, 1);
}

TEST (ScriptComponentCallbacks, FadingToTheCurrentVisibilityDoesNothing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript));

    // The macro lets others hold weak references to the recorder, which turn null when it is
    // destroyed. It is declared after the script fixture and so goes before the component that has
    // the broadcasters.
    struct Recorder
    {
        juce::Array<std::pair<int, bool>> fades;
        int repaints = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Recorder)
    };

    auto* a = s.component ("A");
    Recorder recorder;
    auto& fades = recorder.fades;
    auto& repaints = recorder.repaints;
    a->fadeBroadcaster.addListener (recorder, [] (Recorder& r, int time, bool visible) { r.fades.add ({ time, visible }); }, false);
    a->repaintBroadcaster.addListener (recorder, [] (Recorder& r, bool) { ++r.repaints; }, false);

    // The component starts out visible, so fading it in asks for the state it already has and no
    // message may be sent.
    s.evaluateLocked ("a.fadeComponent(true, 300);");
    testing::runMessageLoopFor (50);
    EXPECT_TRUE (fades.isEmpty());

    // A real change sends the pair of time and target visibility, here 200 and false, and also
    // sets the visible property to the new state.
    s.evaluateLocked ("a.fadeComponent(false, 200);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return fades.size() == 1; }));
    EXPECT_EQ (fades[0].first, 200);
    EXPECT_FALSE (fades[0].second);
    EXPECT_FALSE ((bool) a->getScriptObjectPropertyByIndex (Component::Properties::visible));

    s.evaluateLocked ("a.sendRepaintMessage();");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return repaints == 1; }));
}

//==============================================================================
TEST (ScriptComponentCallbacks, TheValueListenerHearsEveryValueWithTheComponent)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript
                                     + "var heard = []; var sameComponent = false;\n"
                                       "inline function onValue(component, value) { heard.push(value); sameComponent = component == a; }"));

    // This var holds a reference to the function, so the object stays alive while its raw pointer
    // is passed on below.
    auto listener = s.evaluateLocked ("onValue");
    {
        // Setting the listener calls it straight away with the current value, so script code runs
        // in this scope and needs the lock.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.component ("A")->setValueListener (listener.getObject());
    }

    s.evaluateLocked ("a.setValue(0.5);");
    // 0.0 is the value at the time the listener was set and 0.5 the one set afterwards. Both are
    // there without a run of the message loop.
    EXPECT_EQ (asJson (s.evaluateLocked ("heard")), "[0.0, 0.5]");
    EXPECT_TRUE ((bool) s.evaluateLocked ("sameComponent"));
}

TEST (ScriptComponentCallbacks, SubComponentChangesReachLiveListenersForLiveComponents)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript + "const var b = Content.addTestComponent(\"B\", 0, 0);"));

    struct Listener  : public Component::SubComponentListener
    {
        void subComponentAdded (Component* c) override      { log.add ("+" + c->getNameAsString()); }
        void subComponentRemoved (Component* c) override    { log.add ("-" + c->getNameAsString()); }
        juce::StringArray log;
    };

    Listener listener;
    auto* a = s.component ("A");
    a->addSubComponentListener (&listener);
    // A repeated add has no effect: with two entries the first message would log "+B +B".
    a->addSubComponentListener (&listener);

    a->sendSubComponentChangeMessage (s.component ("B"), true, juce::sendNotificationSync);
    EXPECT_EQ (listener.log.joinIntoString (" "), "+B");

    // The asynchronous form only queues the message. The log still has one entry right after the
    // call and gets "-B" once the message loop runs.
    a->sendSubComponentChangeMessage (s.component ("B"), false, juce::sendNotificationAsync);
    EXPECT_EQ (listener.log.size(), 1);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.log.size() == 2; }));
    EXPECT_EQ (listener.log.joinIntoString (" "), "+B -B");

    a->removeSubComponentListener (&listener);
    // A synchronous send would log before it returns, so the unchanged size of 2 proves the
    // removal without any waiting.
    a->sendSubComponentChangeMessage (s.component ("B"), true, juce::sendNotificationSync);
    EXPECT_EQ (listener.log.size(), 2);
}

TEST (ScriptComponentCallbacks, MouseListenersOfVanishedObjectsGoWhenTheNextOneIsAdded)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (counterScript + "const var b = Content.addTestComponent(\"B\", 0, 0);"));

    auto* a = s.component ("A");
    // Holds B for the whole test, so its entries can't drop out of the list as those of a vanished
    // object do.
    juce::ReferenceCountedObjectPtr<Component> keep (s.component ("B"));

    {
        // A listener object that goes away: a component of a content that is deleted.
        InterfaceScript other;
        ASSERT_TRUE (other.compileInterface (counterScript));
        // The other interface ends with this scope and takes its component along, which leaves an
        // entry whose listener no longer exists.
        a->addMouseListener (other.component ("A"), 1, {}, {}, {}, {}, 0, 0);
    }

    a->addMouseListener (keep.get(), 2, {}, {}, {}, {}, 7, 8);
    // The same listener may be added more than once, and each call makes an entry of its own. The
    // size of 2 therefore means two entries for B and none for the vanished component, with the
    // level 2 entry now in front.
    a->addMouseListener (keep.get(), 3, {}, {}, {}, {}, 0, 0);
    ASSERT_EQ (a->getMouseListeners().size(), 2);
    EXPECT_EQ (a->getMouseListeners()[0].callbackLevel, 2);
    EXPECT_EQ (a->getMouseListeners()[0].settings[1], 8);

    // One call removes both entries of B, not just the first.
    a->removeMouseListener (keep.get());
    EXPECT_TRUE (a->getMouseListeners().isEmpty());
}

} // namespace
} // namespace orvo

namespace orvo
{

// A host parameter that follows the knob hears of the value the control callback sets only
// after the callback (the host is not called back from inside it); once it ended, a change
// made on the message thread reaches the host at once again.
TEST (ScriptComponentCallbacks, TheControlCallbackDefersHostNotificationsForItsRun)
{
    // Stands in for the host and counts value changes only; gestures are ignored.
    struct HostCounter  : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override        { ++count; }
        void parameterGestureChanged (int, bool) override       {}
        int count = 0;
    };

    testing::InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var knob = Content.addKnob(\"Knob\", 0, 0);\n"
                                     "knob.set(\"saveInPreset\", false);\n"
                                     "var inside = -1;\n"
                                     "inline function onKnob(component, value) { inside = value; }\n"
                                     "knob.setControlCallback(onKnob);"));

    auto* knob = s.content().getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);
    using Parameter = ScriptedControlAudioParameter;
    // Ties the parameter to the knob by its index among the components, which is also the
    // attribute index set further down. Being declared after the instrument, it is destroyed
    // before it.
    Parameter host (Parameter::createControl (*knob), &s.instrument, s.script, 0, s.content().getComponentIndex (knob));
    HostCounter counter;
    host.addListener (&counter);

    // The message thread plays the scripting thread, so the callback runs inside changed().
    auto& killState = s.instrument.getKillStateHandler();
    // The check of inside below depends on this: from any other thread the callback would be
    // queued and not have run when changed() returns.
    killState.setScriptingThreadId (juce::Thread::getCurrentThreadId());

    s.evaluateLocked ("knob.setValue(0.5)");
    s.evaluateLocked ("knob.changed()");
    EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("inside"), 0.5);
    // The parameter already has the new value while its listener has heard nothing: only the
    // notification is held back, not the value.
    EXPECT_FLOAT_EQ (host.getLastNormalisedValue(), 0.5f);
    EXPECT_EQ (counter.count, 0) << "the host was called back from inside the control callback";
    // The deferral ends with the callback, even though the notification it held back is still
    // waiting for the message loop.
    EXPECT_FALSE (s.instrument.shouldDeferNotifications());

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return counter.count == 1; }));

    // No deferral is active now, so the listener is called inside this synchronous call and the
    // count is 2 without running the message loop.
    s.script->setAttribute (0, 0.25f, dispatch::DispatchType::sync);
    EXPECT_EQ (counter.count, 2);

    killState.setScriptingThreadId (nullptr);
    // The parameter stores a plain pointer to the counter, which is declared later and so
    // destroyed first. Without the removal that pointer would outlive its object.
    host.removeListener (&counter);
}

} // namespace orvo
