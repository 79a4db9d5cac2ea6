/*
 * Builds the small components that draw a broadcaster's sources and targets and checks which
 * values they accept, what size and text they get and how they react to changes. Each factory gets
 * a juce::var and answers with a null pointer if the value does not fit. No timer is waited for:
 * the tests change the underlying object, call timerCallback() by hand and then read the blink
 * alpha or paint the component into an image. Brightness is compared as a difference or against a
 * wide limit, so exact colours do not matter.
 */
#include "scripting/broadcasters/BroadcasterMapBodies.h"
#include "engine/main_controller/MainController.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_map_bodies_tests
{

using namespace ScriptingObjects;
using testing::ScriptProcessorInstrument;

namespace
{
    /** The body painted on black. */
    juce::Image paintOnBlack (juce::Component& c)
    {
        // A component without a size still gets a picture of one pixel, as a juce::Image needs a
        // positive width and height.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        c.paintEntireComponent (g, false);
        return image;
    }

    /** The brightest red value in the area. */
    int brightest (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Only red is read, which is enough to tell lit from unlit on black. An empty area gives
        // 0.
        int best = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());

        return best;
    }

    // Makes the value that a module viewer is created from. The returned var holds the reference
    // to the new object, so nobody has to delete it.
    juce::var viewerValue (const juce::String& processorId, const juce::var& ids)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("processorId", processorId);
        o->setProperty ("parameterIds", ids);
        return juce::var (o);
    }
}

TEST (BroadcasterMapBodies, AModuleViewerShowsTheParametersTheModuleKnows)
{
    ScriptProcessorInstrument s;
    auto* mc = &s.instrument;
    const auto sineId = s.sine->getId();
    const auto first = s.sine->getParameterId (0).toString();
    const auto second = s.sine->getParameterId (1).toString();

    // A row count of -1 stands for a value that must give no viewer at all, which differs from a
    // viewer that merely skips some ids.
    struct Case { const char* name; juce::var value; int rows; };
    // The parameters may be named by id or by index. Of the five numbers 1, 0, -1, 0.5 and 100000
    // two rows are left: the negative, the fractional and the too large one are dropped without
    // spoiling the others.
    const Case cases[] = {
        { "two known", viewerValue (sineId, juce::Array<juce::var> { second, first }), 2 },
        { "one unknown", viewerValue (sineId, juce::Array<juce::var> { first, "NoSuchParameter" }), 1 },
        { "indexes as numbers", viewerValue (sineId, juce::Array<juce::var> { 1, 0, -1, 0.5, 100000 }), 2 },
        { "no such module", viewerValue ("NoSuchModule", juce::Array<juce::var> { first }), -1 },
        { "ids no array", viewerValue (sineId, first), -1 },
        { "no object", juce::var (12), -1 },
    };

    for (const auto& c : cases)
    {
        auto viewer = ModuleConnectionViewer::create (mc, c.value);

        if (c.rows == -1)
        {
            EXPECT_EQ (viewer, nullptr) << c.name;
            continue;
        }

        ASSERT_NE (viewer, nullptr) << c.name;
        EXPECT_EQ (viewer->getNumRows(), c.rows) << c.name;
        EXPECT_EQ (viewer->getPreferredHeight(), ModuleConnectionViewer::topMargin + 24 * c.rows) << c.name;
    }

    // Rows keep the given order and name the module, the parameter and its value.
    s.sine->setAttribute (1, 0.25f, dispatch::DispatchType::sync);
    // The ids of the first case are given as second, first, so row 0 belongs to parameter 1, which
    // was just set to 0.25. The expected text uses the same one-decimal formatting as the row.
    auto viewer = ModuleConnectionViewer::create (mc, cases[0].value);
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getRow (0)->getText(), sineId + "." + second + ": " + juce::String (0.25f, 1));
    EXPECT_TRUE (viewer->getRow (1)->getText().startsWith (sineId + "." + first + ": "));
    EXPECT_EQ (viewer->getPreferredWidth(), juce::jmax (viewer->getRow (0)->getPreferredWidth(), viewer->getRow (1)->getPreferredWidth()));

    // The layout is asked for directly, as nothing here gives the viewer a new size. Rows are
    // stacked 24 pixels apart below the top margin.
    viewer->resized();
    EXPECT_EQ (viewer->getRow (0)->getY(), ModuleConnectionViewer::topMargin);
    EXPECT_EQ (viewer->getRow (1)->getY(), ModuleConnectionViewer::topMargin + 24);
}

TEST (BroadcasterMapBodies, AChangedParameterFlashesAndStopsAfterTwentyTicks)
{
    ScriptProcessorInstrument s;
    s.sine->setAttribute (0, 0.5f, dispatch::DispatchType::sync);
    // The row is created after the value was set to 0.5, so that value is its starting point and
    // not a change.
    ParameterConnection row (nullptr, s.sine, 0);
    row.setSize (200, 24);

    // A tick without a change must not flash. The picture taken now is the reference for the lit
    // and the faded state.
    row.timerCallback();
    EXPECT_EQ (row.getBlink().alpha, 0.0f);
    const auto dim = brightest (paintOnBlack (row), row.getLocalBounds());

    s.sine->setAttribute (0, 0.7f, dispatch::DispatchType::sync);
    row.timerCallback();
    EXPECT_GT (row.getBlink().alpha, 0.9f);
    EXPECT_GT (brightest (paintOnBlack (row), row.getLocalBounds()), dim + 60);

    // The tick that noticed the change was the first of twenty, so 19 more bring the alpha down to
    // exactly 0 and the picture back to its first brightness.
    for (int i = 0; i < 19; ++i)
        row.timerCallback();

    EXPECT_EQ (row.getBlink().alpha, 0.0f);
    EXPECT_EQ (brightest (paintOnBlack (row), row.getLocalBounds()), dim);
}

TEST (BroadcasterMapBodies, ARadioButtonDrawsItsDotOnceItsValueTurnsOn)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var b1 = Content.addButton(\"B1\", 0, 0); b1.set(\"text\", \"One\");")).r.wasOk());
    auto* b1 = s.script->getScriptingContent()->getComponentById ("B1");
    ASSERT_NE (b1, nullptr);

    // A value that is no script component gives no item.
    EXPECT_EQ (RadioButtonItem::create (nullptr, juce::var (5)), nullptr);
    auto item = RadioButtonItem::create (nullptr, juce::var (b1));
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getBounds(), juce::Rectangle<int> (0, 0, 100, 28));

    // The dot sits in the middle of the left square.
    const juce::Rectangle<int> dot (13, 13, 2, 2);
    // The item is 28 pixels high, so the centre of its left square is at 14 and the dot area
    // covers the pixels 13 and 14 in both directions.
    EXPECT_LT (brightest (paintOnBlack (*item), dot), 40);

    // The item learns of the new value in its timer callback, so the tick has to come before the
    // state is read and the picture is taken.
    s.evaluateLocked ("b1.setValue(1);");
    item->timerCallback();
    EXPECT_TRUE (item->isOn());
    EXPECT_GT (brightest (paintOnBlack (*item), dot), 150);
}

TEST (BroadcasterMapBodies, ACallItemFlashesWithEveryCallAndItsButtonDoesNothing)
{
    // The var takes a reference to the new item and keeps it alive, so the raw pointer can be used
    // to the end of the test.
    auto* raw = new ScriptBroadcaster::ScriptCallListener::ScriptCallItem (nullptr, "sendMessage", { "Script.js", 12 });
    juce::var value (raw);

    EXPECT_EQ (CallItem::create (nullptr, juce::var ("text")), nullptr);
    auto item = CallItem::create (nullptr, value);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getWidth(), juce::roundToInt (std::ceil (BroadcasterMapBody::getFont().getStringWidthFloat ("sendMessage"))) + 50);
    EXPECT_EQ (item->getHeight(), 24);

    // The call counter is what the item watches: a count that moved starts the flash. The alpha
    // falls by 0.05 with each tick, counting the one that sees the change, hence 0.95 now and 0
    // after 19 more.
    raw->callCounter = 1;
    item->timerCallback();
    EXPECT_NEAR (item->getBlink().alpha, 0.95f, 0.001f);

    for (int i = 0; i < 19; ++i)
        item->timerCallback();

    EXPECT_EQ (item->getBlink().alpha, 0.0f);

    // The active flag fills the circle (the button over it is left out of the picture).
    item->getGotoButton().setVisible (false);
    const auto before = paintOnBlack (*item);
    // The counter stays as it is, so no flash takes part and the brighter centre comes from the
    // flag alone.
    raw->active = true;
    item->timerCallback();
    const auto after = paintOnBlack (*item);
    const juce::Rectangle<int> centre (16, 10, 4, 4);
    EXPECT_GT (brightest (after, centre), brightest (before, centre) + 40);

    item->getGotoButton().setVisible (true);
    // triggerClick() only posts the click, so the message loop has to run before the result can be
    // checked.
    item->getGotoButton().triggerClick();
    testing::runMessageLoopFor (20);
    EXPECT_EQ (item->getBlink().alpha, 0.0f);
}

TEST (BroadcasterMapBodies, ARefreshedComponentFlashesItsDot)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var k1 = Content.addKnob(\"K1\", 0, 0);")).r.wasOk());
    auto* k1 = s.script->getScriptingContent()->getComponentById ("K1");
    auto* time = new ScriptBroadcaster::ComponentRefreshItem::RefCountedTime();
    juce::var timeValue (time);

    struct Case { const char* name; juce::var value; bool made; };
    // The value is an array of the component, the shared time object and a text. A plain number in
    // place of the time object, or a missing third element, is refused.
    const Case cases[] = {
        { "full", juce::Array<juce::var> { juce::var (k1), timeValue, "repaint" }, true },
        { "no time", juce::Array<juce::var> { juce::var (k1), 5, "repaint" }, false },
        { "too short", juce::Array<juce::var> { juce::var (k1), timeValue }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RefreshBlinkComponent::create (nullptr, c.value) != nullptr, c.made) << c.name;

    auto item = RefreshBlinkComponent::create (nullptr, cases[0].value);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getHeight(), 32);

    // The middle 4 by 4 pixels of the 32 pixel square, starting at 14, 14.
    const auto dotArea = juce::Rectangle<int> (0, 0, 32, 32).withSizeKeepingCentre (4, 4);
    const auto dark = brightest (paintOnBlack (*item), dotArea);

    // The item shares the time object with the test, so the next tick finds a time that differs
    // from the one it knew and lights the dot.
    time->lastTime = 1234;
    item->timerCallback();
    EXPECT_GT (brightest (paintOnBlack (*item), dotArea), dark + 100);
}

TEST (BroadcasterMapBodies, AnObjectThatCallsBackIsNamedAsTheDebugListNamesIt)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var theKnob = Content.addKnob(\"K1\", 0, 0);")).r.wasOk());
    auto* engine = s.script->getScriptEngine();
    // The name is looked up in the engine's debug information, so the list must be built after the
    // compilation and before the item is created.
    engine->rebuildDebugInformation();
    const auto knob = s.evaluateLocked ("theKnob");

    EXPECT_EQ (DebugableObjectItem::create (engine, juce::var ("text")), nullptr);
    auto item = DebugableObjectItem::create (engine, knob);
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->getText().contains ("theKnob")) << item->getText();
    // The width follows the text: its width rounded up, plus 54 pixels for the rest of the item.
    EXPECT_EQ (item->getWidth(), juce::roundToInt (std::ceil (BroadcasterMapBody::getFont().getStringWidthFloat (item->getText()))) + 54);
    EXPECT_EQ (item->getHeight(), 28);

    // Without the engine's list the name stays empty.
    auto unnamed = DebugableObjectItem::create (nullptr, knob);
    ASSERT_NE (unnamed, nullptr);
    EXPECT_EQ (unnamed->getText(), "");
}

TEST (BroadcasterMapBodies, TheSpecViewerKeepsItsValueAtItsFixedSize)
{
    // The size is the same fixed one whatever the value holds, and the array can still be read
    // from the viewer afterwards.
    auto viewer = SpecViewer::create (juce::Array<juce::var> { 44100.0, 512 });
    EXPECT_EQ (viewer->getPreferredWidth(), 128);
    EXPECT_EQ (viewer->getPreferredHeight(), 50);
    EXPECT_EQ ((int) viewer->value[1], 512);
}

} // namespace broadcaster_map_bodies_tests
} // namespace orvo
