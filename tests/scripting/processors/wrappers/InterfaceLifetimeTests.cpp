/*
 * Puts a scripted interface through events that could outlive its wrappers: the processor is
 * deleted, the script is recompiled in quick succession, a second thread sets properties, and a
 * popup and an editor stay open across a recompile. The tests begin with build(), which compiles
 * the script and creates content, and where changes are queued they run the message loop before
 * looking at the components. Two further tests feed extreme property values to the controls and
 * follow a knob edit to the processor attribute it is connected to.
 */
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvSlider.h"
#include "ui/controls/panels/MultilineLabel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo::testing
{
namespace
{
// K is made a child of P, so the tests that use this script also cover a nested wrapper and not
// just top-level ones.
const char* const mixedInterface = R"(
Synth.addToFront(true);
const var P = Content.addPanel("P", 10, 10);
const var K = Content.addKnob("K", 5, 5);
K.set("parentComponent", "P");
const var B = Content.addButton("B", 200, 10);
const var C = Content.addComboBox("C", 10, 150);
C.set("items", "One\nTwo");
const var L = Content.addLabel("L", 200, 150);
)";
} // namespace

using InterfaceLifetimeTest = InterfaceFixture;

TEST_F (InterfaceLifetimeTest, AShownInterfaceSurvivesTheDeletionOfItsProcessor)
{
    build (mixedInterface);
    ASSERT_GT (content->getNumWrappers(), 0);

    auto* script = instrument.script;
    // Fetched before the removal is requested, because the lambda runs later and keeps its own
    // copy of the pointer.
    auto* handler = instrument.sine->getMidiProcessorChain()->getHandler();
    instrument.instrument.removeProcessorAsync (script, [handler] (Processor* p)
    {
        handler->remove (p, false);
        return SafeFunctionCall::OK;
    });
    // The fixture must not keep a pointer to the deleted processor. The loop then gives the
    // asynchronous removal time to run.
    instrument.script = nullptr;
    runMessageLoopFor (50);

    EXPECT_EQ (content->getNumWrappers(), 0);

    // Resizing and painting the orphaned interface reach nothing of the deleted processor.
    content->setSize (700, 500);
    paint();
    // The view goes before the last run of the loop, so a message it left in the queue is
    // delivered after its destruction.
    content.reset();
    runMessageLoopFor (20);
}

TEST_F (InterfaceLifetimeTest, ManyRecompilesWhileShownLeaveOneWrapperPerComponent)
{
    build (mixedInterface);

    for (int round = 0; round < 12; ++round)
    {
        juce::String onInit ("Synth.addToFront(true);\n");

        // The number of components changes from round to round. Round 6 makes three knobs (6 % 4 =
        // 2, so i runs from 0 to 2) and a label (6 % 3 = 0), which means four wrappers.
        for (int i = 0; i <= round % 4; ++i)
            onInit << "const var K" << i << " = Content.addKnob(\"K" << i << "\", " << (i * 60) << ", 0);\n";

        if (round % 3 == 0)
            onInit << "const var L = Content.addLabel(\"L\", 0, 200);\n";

        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        // Every second round the screen does not catch up before the next compile.
        if (round % 2 == 1)
            continue;

        runMessageLoopFor (30);
        ASSERT_EQ (content->getNumWrappers(), instrument.script->getScriptingContent()->getNumComponents());
        EXPECT_NE (get<OvSlider> ("K0"), nullptr);
        paint();
    }

    // Round 11 is odd and skipped its wait, so its four knobs are picked up only here.
    runMessageLoopFor (30);
    EXPECT_EQ (content->getNumWrappers(), instrument.script->getScriptingContent()->getNumComponents());
}

TEST_F (InterfaceLifetimeTest, PropertiesSetFromAnotherThreadArriveOnTheMessageThread)
{
    build ("const var K = Content.addKnob(\"K\", 0, 0);");
    // The pointer is held through all 200 changes, so the test also relies on a new x moving the
    // component and not replacing it.
    auto* knob = componentNamed ("K");
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> done { false };
    std::thread setter ([&]
    {
        for (int i = 1; i <= 200; ++i)
            instrument.evaluateLocked ("K.set(\"x\", " + juce::String (i) + ")");

        done = true;
    });

    // Joining straight away would block the message thread; running the loop here lets changes
    // arrive while the setter is still writing.
    while (! done)
        runMessageLoopFor (5);

    setter.join();
    // Only the last value counts, as steps in between may be merged.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return knob->getX() == 200; }));
}

TEST_F (InterfaceLifetimeTest, ARecompileWhileAPopupOrEditorIsOpenLeavesNothingBehind)
{
    const char* const onInit = "const var K = Content.addKnob(\"K\", 100, 100);\nK.set(\"showValuePopup\", \"Above\");\n"
                               "const var L = Content.addLabel(\"L\", 0, 0);\nL.set(\"editable\", true);\nL.set(\"updateEachKey\", true);";
    build (onInit);
    content->addToDesktop (0);

    wrapperNamed ("K")->showPopup();
    wrapperNamed ("K")->closePopupSoon();
    auto* label = get<MultilineLabel> ("L");
    ASSERT_NE (label, nullptr);
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("typed", false);

    // The same script is compiled again, so K and L return under their old names as new
    // components, and wrapperNamed() finds the new wrappers.
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // The closer, the popup's refresh and the label's checker would fire in this time.
    runMessageLoopFor (500);

    EXPECT_EQ (content->getNumWrappers(), 2);
    EXPECT_EQ (wrapperNamed ("K")->getValuePopup(), nullptr);

    // The new wrapper knows nothing of a popup left by the old one, so content's children are
    // searched by type as well.
    int popups = 0;

    for (auto* child : content->getChildren())
        popups += dynamic_cast<ScriptCreatedComponentWrapper::ValuePopup*> (child) != nullptr ? 1 : 0;

    EXPECT_EQ (popups, 0);

    // At rest the style-sheet root runs no ticks of its own.
    EXPECT_FALSE (content->animator.isTimerRunning());
    content->removeFromDesktop();
}

TEST_F (InterfaceLifetimeTest, OddSizesPositionsAndValuesPaintWithoutHarm)
{
    build (mixedInterface);

    // The statements add up, since nothing is rebuilt between them. Math.sqrt(-1) supplies a NaN,
    // and 1e12 is beyond the range of an int.
    const char* const statements[] = {
        "K.set(\"width\", -50)",  "K.set(\"height\", 0)",      "B.set(\"x\", 2147483647)", "B.set(\"y\", -2147483647)",
        "L.set(\"width\", 1e12)", "K.setValue(Math.sqrt(-1))", "C.setValue(Math.sqrt(-1))", "C.setValue(1e300)",
        "C.set(\"items\", \"\")", "L.setValue(Math.sqrt(-1))", "K.set(\"min\", Math.sqrt(-1))", "K.set(\"max\", 1e300)",
        "K.set(\"middlePosition\", Math.sqrt(-1))", "K.set(\"stepSize\", 0)", "K.set(\"mode\", \"TempoSync\")",
        "P.set(\"width\", -1)",   "L.set(\"fontSize\", Math.sqrt(-1))", "C.set(\"fontSize\", -5)", "L.set(\"fontSize\", 1e30)",
        "K.set(\"x\", Math.sqrt(-1))", "L.set(\"text\", \"\")", "K.set(\"suffix\", \"\")",   "K.set(\"mouseSensitivity\", Math.sqrt(-1))", "B.setValue(Math.sqrt(-1))",
    };

    for (auto* s : statements)
    {
        SCOPED_TRACE (s);
        run (s);
        paint();
    }

    // No statement adds or removes a component, so the counts must still agree.
    EXPECT_EQ (content->getNumWrappers(), instrument.script->getScriptingContent()->getNumComponents());

    // The screen takes positions it can add up, and a control keeps a number for its value.
    EXPECT_EQ (componentNamed ("B")->getPosition(), juce::Point<int> (1 << 20, -(1 << 20)));
    EXPECT_TRUE (std::isfinite (get<OvSlider> ("K")->getValue()));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (InterfaceLifetimeTest, AKnobEditReachesItsAttributeAtOnce)
{
    build ("const var Knob = Content.addKnob(\"Knob\", 10, 10);\nKnob.set(\"processorId\", \"Sine\");\nKnob.set(\"parameterId\", \"Gain\");");
    auto* s = get<OvSlider> ("Knob");
    ASSERT_NE (s, nullptr);

    // The synchronous notification calls the listeners before setValue() returns, which is why
    // both checks follow without running the message loop.
    s->setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (instrument.sine->getAttribute (ModulatorSynth::Gain), 0.3f, 1e-4f);
    EXPECT_NEAR ((double) wrapperNamed ("Knob")->getScriptComponent()->getValue(), 0.3, 1e-6);
}

} // namespace orvo::testing
