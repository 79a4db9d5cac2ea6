#include "scripting/processors/ScriptContentComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/OvSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{
/** An interface in a window of its own, counting how often it is painted. */
struct CountingContent  : public ScriptContentComponent
{
    explicit CountingContent (ProcessorWithScriptingContent* p)  : ScriptContentComponent (p)
    {
        setBounds (100, 100, 400, 200);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~CountingContent() override
    {
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override
    {
        ScriptContentComponent::paint (g);
        ++numPaints;
    }

    /** Sends one mouse event through the window's peer, as the system would. */
    void send (juce::Point<int> position, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    std::atomic<int> numPaints { 0 };
};

struct ScriptContentComponentOnScreen  : public ::testing::Test
{
    void compile (const juce::String& onInit)
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        if (auto* dispatcher = instrument.script->getScriptingContent()->getUpdateDispatcher())
            dispatcher->setTimerSuspended (false);
    }

    /** Runs the message loop until the window was painted again. */
    bool paintedAfter (CountingContent& c, int before)
    {
        return runMessageLoopUntil ([&] { return c.numPaints.load() > before; }, 3000);
    }

    ScriptProcessorInstrument instrument;
};
} // namespace

// The Content tells its interface views of screenshots and visual guides from the script
// thread: both repaint the view, the guides through the message thread.
TEST_F (ScriptContentComponentOnScreen, ScreenshotPreparationAndGuideChangesFromAnotherThreadRepaintTheView)
{
    compile ("const var Knob = Content.addKnob(\"Knob\", 10, 10);");

    CountingContent view (instrument.script);
    ASSERT_NE (view.getPeer(), nullptr);
    ASSERT_TRUE (paintedAfter (view, 0));
    runMessageLoopFor (100);

    struct Case { const char* name; void (ScriptContentComponent::*notify)(); };
    const Case cases[] = { { "guides changed", &ScriptContentComponent::guidesChanged },
                           { "screenshot begins", &ScriptContentComponent::beginScreenshot } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = view.numPaints.load();

        std::thread other ([&view, &c] { (view.*c.notify)(); });

        // Both post their repaint to the message thread, which this loop runs.
        EXPECT_TRUE (paintedAfter (view, before));
        other.join();
    }
}

// A knob whose "sendValueOnDrag" is false, dragged with the mouse: the module keeps its value
// while the knob moves and takes the value where the drag ended.
TEST_F (ScriptContentComponentOnScreen, AKnobThatSendsNoValueOnDragMovesTheModuleWhenTheMouseIsReleased)
{
    compile (R"(
const var Knob = Content.addKnob("Knob", 10, 10);
Knob.set("processorId", "Sine");
Knob.set("parameterId", "Gain");
Knob.set("style", "Horizontal");
Knob.set("width", 300);
Knob.set("height", 40);
Knob.set("showTextBox", false);
Knob.set("sendValueOnDrag", false);
)");

    instrument.sine->setAttribute (ModulatorSynth::Gain, 0.0f, dispatch::DispatchType::sync);

    CountingContent view (instrument.script);
    ASSERT_NE (view.getPeer(), nullptr);
    runMessageLoopFor (150);

    OvSlider* slider = nullptr;

    for (int i = 0; i < view.getNumWrappers(); ++i)
        if (auto* s = dynamic_cast<OvSlider*> (view.getWrapper (i)->getComponent()))
            slider = s;

    ASSERT_NE (slider, nullptr);
    ASSERT_FALSE (slider->isSendingValueOnDrag());
    slider->setVelocityBasedMode (false);
    slider->setValue (0.0, juce::dontSendNotification);

    auto at = [&] (double value)
    {
        return view.getLocalPoint (slider, juce::Point<int> (juce::roundToInt (slider->getPositionOfValue (value)), 20));
    };

    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    view.send (at (0.0), down);
    runMessageLoopFor (30);

    for (const auto v : { 0.2, 0.4, 0.6 })
    {
        view.send (at (v), down);
        runMessageLoopFor (30);
    }

    EXPECT_GT (slider->getValue(), 0.4) << "the knob follows the mouse";
    EXPECT_FLOAT_EQ (instrument.sine->getAttribute (ModulatorSynth::Gain), 0.0f) << "the module waits for the end of the drag";

    view.send (at (0.6), juce::ModifierKeys());
    const auto released = slider->getValue();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (instrument.sine->getAttribute (ModulatorSynth::Gain) - (float) released) < 1e-4f; }))
        << instrument.sine->getAttribute (ModulatorSynth::Gain) << " instead of " << released;
}

} // namespace orvo::testing
