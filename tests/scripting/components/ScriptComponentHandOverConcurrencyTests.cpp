#include "scripting/components/ScriptComponent.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "engine/main_controller/threading/KillStateHandler.h"

#include <functional>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using Component = ScriptingApi::Content::ScriptComponent;

/** Runs the function on a thread that counts as the one rendering the audio. */
void onTheAudioThread (InterfaceScript& s, const std::function<void()>& f)
{
    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        f();
    });

    audio.join();
}

// A MIDI callback and the script thread store the same property one after the other, through
// each method that stores one: the later value is the one the interface ends with, also when
// the audio thread's earlier one still waits for the message thread.
TEST (ScriptComponentHandOverConcurrency, TheLaterOfAnAudioAndAScriptChangeOfAPropertyWins)
{
    struct Case
    {
        const char* name;
        std::function<void (Component&)> audioChange, scriptChange;
        const char* property;
        juce::var audioValue, scriptValue;
    };

    const Case cases[] = {
        { "set", [] (Component& c) { c.set ("tooltip", "audio"); }, [] (Component& c) { c.set ("tooltip", "script"); },
          "tooltip", "audio", "script" },
        { "setPosition", [] (Component& c) { c.setPosition (1, 2, 30, 40); }, [] (Component& c) { c.setPosition (5, 6, 70, 80); },
          "x", 1, 5 },
        { "showControl", [] (Component& c) { c.showControl (false); }, [] (Component& c) { c.showControl (true); },
          "visible", false, true },
        { "setColour after set", [] (Component& c) { c.set ("bgColour", (juce::int64) 0x11); }, [] (Component& c) { c.setColour (0, 0x22); },
          "bgColour", (juce::int64) 0x11, (juce::int64) 0x22 },
        { "set after setColour", [] (Component& c) { c.setColour (1, 0x33); }, [] (Component& c) { c.set ("itemColour", (juce::int64) 0x44); },
          "itemColour", (juce::int64) 0x33, (juce::int64) 0x44 },
    };

    for (const auto& c : cases)
    {
        for (const bool scriptIsLater : { true, false })
        {
            InterfaceScript s;
            ASSERT_TRUE (s.compileInterface ("const var K = Content.addKnob(\"K\", 0, 0);"));
            auto* knob = s.content().getComponentById ("K");
            ASSERT_NE (knob, nullptr);

            if (scriptIsLater)
            {
                onTheAudioThread (s, [&] { c.audioChange (*knob); });
                c.scriptChange (*knob);
            }
            else
            {
                c.scriptChange (*knob);
                onTheAudioThread (s, [&] { c.audioChange (*knob); });
            }

            testing::runMessageLoopFor (2 * UpdateDispatcher::timerIntervalMs + 20);

            const auto expected = scriptIsLater ? c.scriptValue : c.audioValue;
            EXPECT_EQ (knob->getScriptObjectProperty (c.property), expected)
                << c.name << (scriptIsLater ? ", the script's later" : ", the audio thread's later");
        }
    }
}

// The interface is rebuilt (as a recompile or a designer edit does), deleting the components,
// while changes of a MIDI callback wait for the message thread: the queued update finds
// nothing to store them into.
TEST (ScriptComponentHandOverConcurrency, AComponentDeletedWhileItsChangesWaitIsNotReached)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("Content.addKnob(\"K\", 0, 0);"));

    auto* knob = s.content().getComponentById ("K");
    ASSERT_NE (knob, nullptr);
    const juce::WeakReference<ConstScriptingObject> old (knob);

    // The updates wait until the knob is gone.
    auto* dispatcher = s.instrument.getUpdateDispatcher();
    dispatcher->setTimerSuspended (true);

    onTheAudioThread (s, [&]
    {
        for (int i = 0; i < 20; ++i)
        {
            knob->set ("tooltip", juce::String ("tip ") + juce::String (i));
            knob->setPosition (i, i, 50, 50);
            knob->showControl (i % 2 == 0);
            knob->setColour (0, i);
        }
    });

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.content().rebuildComponents();
    }

    EXPECT_EQ (old.get(), nullptr) << "the rebuild made new components";

    dispatcher->setTimerSuspended (false);
    testing::runMessageLoopFor (2 * UpdateDispatcher::timerIntervalMs + 20);

    auto* fresh = s.content().getComponentById ("K");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getScriptObjectProperty ("tooltip").toString(), "");
}

} // namespace
} // namespace orvo
