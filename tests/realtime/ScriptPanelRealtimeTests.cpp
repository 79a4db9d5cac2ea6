#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/controls/panels/BorderPanel.h"
#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/SpacedNotesUnderWatch.h"

#include <gtest/gtest.h>

namespace orvo
{

using testing::RealtimeWatch;

namespace
{
/** Compiles the script and gives its panel "P" the moving square; null, with a failure, when
    the script does not compile or has no such panel.
*/
ScriptingApi::Content::ScriptPanel* compileWithAnimatedPanel (FrontendProcessor& instrument, JavascriptMidiProcessor& script)
{
    script.compileScript();

    if (! script.wasLastCompileOK())
    {
        ADD_FAILURE() << script.getLastErrorMessage().getErrorMessage();
        return nullptr;
    }

    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (script.getScriptingContent()->getComponentById ("P"));

    if (panel == nullptr)
    {
        ADD_FAILURE() << "the script has no panel \"P\"";
        return nullptr;
    }

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
    panel->setAnimation (testing::getMovingSquareAnimation());
    return panel;
}
} // namespace

// A panel asked to repaint from a note callback on the audio thread only pushes a weak
// reference into the script thread's deferred queue: nothing there allocates or waits, and the
// paint routine runs later on the script thread.
TEST (ScriptPanelRealtime, ARepaintFromANoteCallbackNeitherAllocatesNorWaitsAndPaintsLater)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var P = Content.addPanel ("P", 0, 0);
        reg notes = 0;
        reg painted = 0;
        P.setPaintRoutine (function (g) { painted = painted + 1; g.fillAll (0xFF112233); });

        function onNoteOn()
        {
            notes += 1;
            P.repaint();
        }
        function onNoteOff()
        {
            P.repaintImmediately();
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    instrument.prepareToPlay (44100.0, 512);

    const auto midi = testing::makeSpacedNotes (12);

    const auto counts = testing::playWithTheHost (instrument, midi, 512, 16384);

    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (places.isEmpty()) << places;

    auto* engine = script->getScriptEngine();
    EXPECT_EQ ((int) engine->evaluate ("notes"), 12);
    EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();

    // The script thread's passes (at the latest half a second apart) paint; the render may
    // have given them time already.
    auto paintedNow = [engine, &instrument]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return (int) engine->evaluate ("painted");
    };

    for (int i = 0; i < 100 && paintedNow() == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GT (paintedNow(), 0);
}

// A panel timer started or stopped from a note callback on the audio thread leaves the change
// to the message thread: JUCE's timer list takes a lock and may grow there. The timer that the
// last note started ticks afterwards and calls the script's timer callback.
TEST (ScriptPanelRealtime, ATimerStartedOrStoppedFromANoteCallbackNeitherAllocatesNorWaitsAndTicksLater)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var P = Content.addPanel ("P", 0, 0);
        reg ticks = 0;
        P.setTimerCallback (function () { ticks = ticks + 1; });

        function onNoteOn()
        {
            P.startTimer (15);
        }
        function onNoteOff()
        {
            P.stopTimer();
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (script->getScriptingContent()->getComponentById ("P"));
    ASSERT_NE (panel, nullptr);

    instrument.prepareToPlay (44100.0, 512);

    auto midi = testing::makeSpacedNotes (12);

    midi.addEvent (juce::MidiMessage::noteOn (1, 70, 0.8f), 5 + 1200 * 12);

    const auto counts = testing::playWithTheHost (instrument, midi, 512, 16384);

    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (places.isEmpty()) << places;
    EXPECT_EQ (panel->getTimerInterval(), 15);

    auto* engine = script->getScriptEngine();

    auto ticksNow = [engine, &instrument]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return (int) engine->evaluate ("ticks");
    };

    for (int i = 0; i < 250 && ticksNow() == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GT (ticksNow(), 0);
}

// A note callback on the audio thread that sets the animation frame and reads the animation
// data back gets the frame at once without the animation's lock (which the message thread holds
// through a render) and without allocating; the message thread sets the frame afterwards, and
// the panel then shows the one the last note set.
TEST (ScriptPanelRealtime, AnAnimationFrameSetFromANoteCallbackNeitherAllocatesNorWaitsAndShowsLater)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using testing::MovingSquare;

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    // The first notes set early frames, the last one the last frame; a wrong read-back counts.
    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var P = Content.addPanel ("P", 0, 0);
        P.set ("width", 64);
        P.set ("height", 64);
        reg notes = 0;
        reg frame = 0;
        reg wrong = 0;
        reg d = 0;

        function onNoteOn()
        {
            notes += 1;

            if (notes == 12)
                frame = 9;
            else
                frame = notes % 4;

            P.setAnimationFrame (frame);
            d = P.getAnimationData();

            if (d.currentFrame != frame || d.numFrames != 10 || ! d.active)
                wrong += 1;
        }
        function onNoteOff()
        {
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )"));

    auto* panel = compileWithAnimatedPanel (instrument, *script);
    ASSERT_NE (panel, nullptr);

    auto* animation = panel->getAnimation();
    ASSERT_TRUE (animation != nullptr && animation->isValid());

    instrument.prepareToPlay (44100.0, 512);

    const auto midi = testing::makeSpacedNotes (12);

    const auto counts = testing::playWithTheHost (instrument, midi, 512, 16384);

    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (places.isEmpty()) << places;

    auto* engine = script->getScriptEngine();

    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        EXPECT_EQ ((int) engine->evaluate ("notes"), 12);
        EXPECT_EQ ((int) engine->evaluate ("wrong"), 0);
    }

    for (int i = 0; i < 100 && animation->getCurrentFrame() != MovingSquare::numFrames - 1; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (animation->getCurrentFrame(), MovingSquare::numFrames - 1);

    BorderPanel screen (panel->getDrawActionHandler());
    screen.setAnimation (animation);
    screen.setSize (MovingSquare::size, MovingSquare::size);
    juce::Image image (juce::Image::ARGB, MovingSquare::size, MovingSquare::size, true);

    {
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
    }

    EXPECT_GT (image.getPixelAt (MovingSquare::lastX, MovingSquare::y).getRed(), 200);
    EXPECT_EQ (image.getPixelAt (MovingSquare::firstX, MovingSquare::y).getAlpha(), 0);
}

// A script writes a value of its own into an animation-data object a note callback kept, then
// lets go of it: later notes must not overwrite that value on the audio thread, which let go of
// the script's object there (freeing it, had nothing else held it).
TEST (ScriptPanelRealtime, AnimationDataAScriptKeptAndWroteIntoIsNotOverwrittenOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    // Each note reads the data as often as there are objects, so every one not kept is used.
    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var P = Content.addPanel ("P", 0, 0);
        P.set ("width", 64);
        P.set ("height", 64);
        reg notes = 0;
        reg wrong = 0;
        reg kept = 0;
        reg a = 0;
        reg b = 0;
        reg c = 0;
        reg e = 0;

        function onNoteOn()
        {
            P.setAnimationFrame (1);
            a = P.getAnimationData();
            b = P.getAnimationData();
            c = P.getAnimationData();
            e = P.getAnimationData();

            if (notes == 0)
                kept = a;
            else if (a.currentFrame != 1 || b.currentFrame != 1 || c.currentFrame != 1)
                wrong += 1;

            notes += 1;
            a = 0;
            b = 0;
            c = 0;
            e = 0;
        }
        function onNoteOff()
        {
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )"));

    auto* panel = compileWithAnimatedPanel (instrument, *script);
    ASSERT_NE (panel, nullptr);

    instrument.prepareToPlay (44100.0, 512);
    testing::playWithTheHost (instrument, testing::makeSpacedNotes (1), 512, 4096);

    auto* engine = script->getScriptEngine();
    juce::var written;

    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        ASSERT_EQ ((int) engine->evaluate ("notes"), 1);
        engine->evaluate ("kept.currentFrame = { \"frame\": notes }");
        written = engine->evaluate ("kept.currentFrame");
        engine->evaluate ("kept = 0");
    }

    // Held here and by the kept object: a note that overwrote it would let go of the last
    // reference if this one were not there.
    ASSERT_TRUE (written.getDynamicObject() != nullptr);
    const auto referencesBefore = written.getDynamicObject()->getReferenceCount();

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (4), 512, 8192);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (written.getDynamicObject()->getReferenceCount(), referencesBefore);

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_EQ ((int) engine->evaluate ("notes"), 5);
    EXPECT_EQ ((int) engine->evaluate ("wrong"), 0);
}

// A script keeps every animation-data object of the note callbacks' own; later reads on the
// audio thread still get an object with the note's frame (one made beforehand off the audio
// thread), neither allocating nor waiting. Before, they read undefined.
TEST (ScriptPanelRealtime, AnimationDataIsStillReadWhenTheScriptKeepsEveryPooledObject)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var P = Content.addPanel ("P", 0, 0);
        P.set ("width", 64);
        P.set ("height", 64);
        reg notes = 0;
        reg wrong = 0;
        reg k1 = 0;
        reg k2 = 0;
        reg k3 = 0;
        reg k4 = 0;
        reg k5 = 0;
        reg d = 0;

        function onNoteOn()
        {
            P.setAnimationFrame (notes % 4);

            // The first note keeps more objects than the pool holds.
            if (notes == 0)
            {
                k1 = P.getAnimationData();
                k2 = P.getAnimationData();
                k3 = P.getAnimationData();
                k4 = P.getAnimationData();
                k5 = P.getAnimationData();
            }

            d = P.getAnimationData();

            if (! isDefined (d))
                wrong += 1;
            else if (d.currentFrame != notes % 4)
                wrong += 1;

            notes += 1;
            d = 0;
        }
        function onNoteOff()
        {
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )"));

    auto* panel = compileWithAnimatedPanel (instrument, *script);
    ASSERT_NE (panel, nullptr);

    instrument.prepareToPlay (44100.0, 512);
    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (4), 512, 8192);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
    auto* engine = script->getScriptEngine();
    EXPECT_EQ ((int) engine->evaluate ("notes"), 4);
    EXPECT_EQ ((int) engine->evaluate ("wrong"), 0);
    EXPECT_EQ ((int) engine->evaluate ("k5.currentFrame"), 0) << "kept as the first note left it";
}

// The script keeps more objects than the pool holds, the message thread lets go of the one a
// spare replaced, then a later note lets go of everything it kept: each object still has a
// reference besides the script's, so none is freed on the audio thread.
TEST (ScriptPanelRealtime, AnimationDataTheScriptKeptPastThePoolIsNotFreedWhenANoteLetsGoOfIt)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var P = Content.addPanel ("P", 0, 0);
        P.set ("width", 64);
        P.set ("height", 64);
        reg notes = 0;
        reg wrong = 0;
        reg k1 = 0;
        reg k2 = 0;
        reg k3 = 0;
        reg k4 = 0;
        reg k5 = 0;
        reg d = 0;

        function onNoteOn()
        {
            P.setAnimationFrame (1 + notes % 3);

            if (notes == 0)
            {
                k1 = P.getAnimationData();
                k2 = P.getAnimationData();
                k3 = P.getAnimationData();
                k4 = P.getAnimationData();
                k5 = P.getAnimationData();
            }
            else if (notes == 2)
            {
                k1 = 0;
                k2 = 0;
                k3 = 0;
                k4 = 0;
                k5 = 0;
            }

            d = P.getAnimationData();

            if (! isDefined (d) || d.currentFrame != 1 + notes % 3)
                wrong += 1;

            d = 0;
            notes += 1;
        }
        function onNoteOff()
        {
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )"));

    auto* panel = compileWithAnimatedPanel (instrument, *script);
    ASSERT_NE (panel, nullptr);

    instrument.prepareToPlay (44100.0, 512);
    testing::playWithTheHost (instrument, testing::makeSpacedNotes (1), 512, 4096);

    // The message thread takes back the objects the spares replaced; the first block of the next
    // play goes unwatched, so the script lets go in the second note.
    runMessageLoopFor (200);

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (3), 512, 8192, 50);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
    auto* engine = script->getScriptEngine();
    EXPECT_EQ ((int) engine->evaluate ("notes"), 4);
    EXPECT_EQ ((int) engine->evaluate ("wrong"), 0);
}

} // namespace orvo
