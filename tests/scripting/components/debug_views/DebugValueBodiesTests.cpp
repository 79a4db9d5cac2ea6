/*
 * Checks the small views that show script values: plain text, live rows, array lists, property
 * maps and a value meter. The live views poll, so the tests change the data, call timerCallback()
 * by hand in place of the timer, and then read a label, a flash level or painted pixels. Pictures
 * are painted on a known grey, which makes brightness limits and pixel counts meaningful. Other
 * tests hold the script lock on a second thread and expect a tick or a paint to keep what was read
 * last.
 */
#include "scripting/components/debug_views/ComponentPropertyMapItem.h"
#include "scripting/components/debug_views/ComponentValueDisplay.h"
#include "scripting/components/debug_views/DummyComponent.h"
#include "scripting/components/debug_views/LiveUpdateVarBody.h"
#include "scripting/components/debug_views/PrimitiveArrayDisplay.h"
#include "scripting/components/debug_views/SimpleVarBody.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace debug_value_bodies_tests
{

using testing::ScriptProcessorInstrument;

namespace
{
    juce::Image paintOnGrey (juce::Component& c)
    {
        // A component without a size still gets an image of one pixel, as an image needs a
        // positive width and height.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        // This grey has a brightness of 0x40 / 255, about 0.25. The brightness limits in the tests
        // below are set around that value.
        g.fillAll (juce::Colour (0xff404040));
        c.paintEntireComponent (g, false);
        return image;
    }

    /** How many pixels of the area differ from the grey background. */
    int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        // A position outside the image reads as transparent, which differs from the grey and would
        // count as painted, so the area should lie within the image.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != juce::Colour (0xff404040))
                    ++n;

        return n;
    }

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The returned var holds a counted reference, so the object lives as long as some var
        // refers to it.
        auto* o = new juce::DynamicObject();

        for (auto& p : properties)
            o->setProperty (p.first, p.second);

        return juce::var (o);
    }

    // Compiles a script with one knob whose text is "Cutoff" and looks the knob up by its name.
    // The plain pointer leads into the content of the script in s, so use it only while this
    // struct lives.
    struct Knob
    {
        Knob()
        {
            // The fatal ASSERT macros return from the function and cannot be used in a
            // constructor. A failed compile is recorded here and the test carries on, possibly
            // with a null knob.
            EXPECT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
                "const var k = Content.addKnob(\"K\", 0, 0); k.set(\"text\", \"Cutoff\");")).r.wasOk());
            knob = s.script->getScriptingContent()->getComponentById ("K");
        }

        ScriptProcessorInstrument s;
        ScriptingApi::Content::ScriptComponent* knob = nullptr;
    };
}

//==============================================================================
TEST (SimpleVarBody, ShowsANumberAsTextAndAScriptComponentByItsDebugName)
{
    Knob k;
    ASSERT_NE (k.knob, nullptr);

    SimpleVarBody number (juce::var (0.5));
    EXPECT_EQ (number.getText(), "0.5");
    EXPECT_EQ (number.getPreferredHeight(), 32);
    EXPECT_EQ (number.getPreferredWidth(), 128);

    SimpleVarBody component (juce::var (k.knob));
    EXPECT_EQ (component.getText(), k.knob->getDebugName());
    // Turning the component's var into text directly gives something else, which proves that the
    // body picks the debug name on purpose.
    EXPECT_NE (component.getText(), juce::var (k.knob).toString());
}

TEST (SimpleVarBody, AClickOpensAJsonViewerOnlyForObjectsAndArrays)
{
    Knob k;

    struct Case { const char* name; juce::var value; bool opens; };
    // A script component is an object as well, yet a click on it is expected to open nothing.
    const Case cases[] = {
        { "number",           juce::var (3),                                  false },
        { "script component", juce::var (k.knob),                             false },
        { "object",           makeObject ({ { "a", 1 } }),                    true },
        { "array",            juce::var (juce::Array<juce::var> { 1, 2 }),    true },
    };

    for (auto& c : cases)
    {
        // Every case gets a new root tile, so a popup left by one case cannot be mistaken for that
        // of the next.
        FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
        root.setSize (800, 600);
        SimpleVarBody body (c.value);
        root.addAndMakeVisible (body);
        body.setBounds (100, 100, 128, 32);

        // The handler is called directly with a made-up event for one click. The popup is then
        // looked for on the root tile, not on the body that was clicked.
        body.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &body, &body, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));

        auto* popup = root.getCurrentPopup();
        EXPECT_EQ (popup != nullptr, c.opens) << c.name;

        if (popup != nullptr)
        {
            EXPECT_EQ (popup->getComponent()->getName(), "JSON Viewer") << c.name;
            EXPECT_EQ (popup->getComponent()->getWidth(), 600) << c.name;
            EXPECT_EQ (popup->getComponent()->getHeight(), 400) << c.name;
        }
    }

    // Without a tile around it, a click shows nothing (and does not fail).
    SimpleVarBody alone (makeObject ({ { "a", 1 } }));
    alone.setSize (128, 32);
    alone.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &alone, &alone, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
}

//==============================================================================
TEST (LiveUpdateVarBody, ASwitchRowDrawsItsDotOnlyWhileTheValueIsTrue)
{
    // The row reads this variable through the lambda's reference, so an assignment below is what
    // its next tick finds.
    juce::var current (true);
    LiveUpdateVarBody body (nullptr, "visible", [&] (const juce::Identifier&) { return current; });
    body.setSize (200, 32);

    // The label stops after the colon because the value is drawn as a dot and not written as text.
    EXPECT_EQ (body.getLabelText(), "visible: ");

    // The circle is the right-hand square of the pill (6, 8, 188, 16): its centre at (185, 16).
    const juce::Rectangle<int> centre (183, 14, 4, 4);
    const auto on = paintOnGrey (body);
    EXPECT_GT (on.getPixelAt (185, 16).getBrightness(), 0.45f);

    current = false;
    body.timerCallback();
    EXPECT_EQ (body.getLabelText(), "visible: ");
    const auto off = paintOnGrey (body);
    // The limit of 0.3 lies just above the background's 0.25, so the middle of the circle has to
    // be all but unpainted.
    EXPECT_LT (off.getPixelAt (185, 16).getBrightness(), 0.3f);
    // The outline stays.
    EXPECT_GT (off.getPixelAt (185, 9).getBrightness(), 0.3f);
}

TEST (LiveUpdateVarBody, AColourRowFillsItsCircleWithTheValuesColourReadFromHexText)
{
    // The colour comes once as hex text and once as a number. The number has to be 64 bits wide,
    // as 0xFF00FF00 is 4278255360 and exceeds the int maximum of 2147483647.
    struct Case { juce::var value; juce::Colour expected; };
    const Case cases[] = {
        { juce::var ("0xFFFF0000"), juce::Colours::red },
        { juce::var ((juce::int64) 0xFF00FF00), juce::Colour (0xFF00FF00) },
    };

    for (auto& c : cases)
    {
        LiveUpdateVarBody body (nullptr, "colour", [&] (const juce::Identifier&) { return c.value; });
        body.setSize (200, 32);
        EXPECT_EQ (body.getLabelText(), "colour: ");

        const auto image = paintOnGrey (body);
        // An exact match is possible because the pixel lies in the middle of the circle, away from
        // its smoothed edge, and both colours are opaque.
        EXPECT_EQ (image.getPixelAt (185, 16), c.expected) << c.value.toString();
    }
}

TEST (LiveUpdateVarBody, ATextRowShowsItsValueAndTheHighlightFadesInTwentyTicks)
{
    juce::var current (1);
    LiveUpdateVarBody body (nullptr, "x", [&] (const juce::Identifier&) { return current; });
    EXPECT_EQ (body.getLabelText(), "x: 1");
    // The first value is read at construction and does not count as a change, so nothing is
    // highlighted yet.
    EXPECT_EQ (body.getAlpha(), 0.0f);

    const auto shortWidth = body.getPreferredWidth();
    current = "a much longer text";
    body.timerCallback();
    EXPECT_EQ (body.getLabelText(), "x: a much longer text");
    EXPECT_GT (body.getPreferredWidth(), shortWidth);
    // The tick that finds the change also takes the first fade step of 1/20, which leaves 0.95.
    // The 19 ticks below remove the rest, 20 in all.
    EXPECT_NEAR (body.getAlpha(), 0.95f, 1.0e-6f);

    for (int i = 0; i < 19; ++i)
        body.timerCallback();

    EXPECT_EQ (body.getAlpha(), 0.0f);
    // One tick more must not push the level below zero.
    body.timerCallback();
    EXPECT_EQ (body.getAlpha(), 0.0f);
}

TEST (LiveUpdateVarBody, AChangeThatOutgrowsTheRowLaysTheEnclosingMapOutAgain)
{
    // The least a row needs around it: a component with a preferred size that lays out its
    // children when it is resized.
    struct Map  : public juce::Component,
                  public ComponentWithPreferredSize
    {
        void resized() override     { layoutChildren(); }
    };

    juce::var current ("a");
    Map map;
    auto body = std::make_unique<LiveUpdateVarBody> (nullptr, "text", [&] (const juce::Identifier&) { return current; });
    // The map takes ownership in the next statement, so this pointer is kept to reach the row
    // afterwards. It is valid while the map holds the row.
    auto* raw = body.get();
    map.addChildWithPreferredSize (std::move (body));
    // Gives the map its starting size from the short text, so that the growth below has something
    // to be compared with.
    ComponentWithPreferredSize::resetSize (map);
    const auto before = map.getWidth();

    current = "a value that needs far more room than the first";
    raw->timerCallback();

    EXPECT_GT (map.getWidth(), before);
    EXPECT_EQ (raw->getWidth(), raw->getPreferredWidth());
}

//==============================================================================
TEST (PrimitiveArrayDisplay, ListsThePlainElementsAndFollowsChanges)
{
    // An array counts as primitive when it holds plain values. One object or one nested array
    // among them is enough to rule it out, and a lone number is no array at all.
    EXPECT_TRUE (PrimitiveArrayDisplay::isPrimitiveArray (juce::Array<juce::var> { 1, 2, 3 }));
    EXPECT_FALSE (PrimitiveArrayDisplay::isPrimitiveArray (juce::Array<juce::var> { 1, makeObject ({ { "a", 1 } }) }));
    EXPECT_FALSE (PrimitiveArrayDisplay::isPrimitiveArray (juce::Array<juce::var> { 1, juce::var (juce::Array<juce::var> { 2 }) }));
    EXPECT_FALSE (PrimitiveArrayDisplay::isPrimitiveArray (juce::var (5)));

    juce::var data (juce::Array<juce::var> { 1, 2, 3 });
    PrimitiveArrayDisplay display (nullptr, data);
    EXPECT_EQ (display.createText().getText(), "data[0] = 1\ndata[1] = 2\ndata[2] = 3\n");
    // Three elements give three lines of text, with 16 pixels added for the space around them.
    EXPECT_EQ (display.getPreferredHeight(), juce::roundToInt (LiveUpdateVarBody::getFont().getHeight() * 3.0f) + 16);

    // The array is shared with its owner: changes show at the next tick, and the lines grow
    // but never shrink.
    data.getArray()->set (1, 20);
    data.getArray()->add (4);
    display.timerCallback();
    EXPECT_EQ (display.createText().getText(), "data[0] = 1\ndata[1] = 20\ndata[2] = 3\ndata[3] = 4\n");

    // Removes three elements from index 1 and leaves one, while the cache keeps its four lines.
    data.getArray()->removeRange (1, 3);
    display.timerCallback();
    EXPECT_EQ (display.getCache().size(), 4);

    // While another thread holds the script lock, a tick leaves the lines alone.
    juce::CriticalSection scriptLock;
    // Created while the array still starts with 1, so that is what its cache holds when the
    // element becomes 99.
    PrimitiveArrayDisplay locked (nullptr, data, &scriptLock);
    data.getArray()->set (0, 99);
    {
        // The lock has to be held by another thread, because a juce::CriticalSection can be
        // entered again by the thread that owns it and the tick would get through. The flag held
        // makes sure the lock is taken before the tick runs.
        std::atomic<bool> held { false }, release { false };
        std::thread holder ([&] { const juce::ScopedLock sl (scriptLock); held = true; while (! release) juce::Thread::sleep (1); });
        while (! held) juce::Thread::sleep (1);
        locked.timerCallback();
        EXPECT_EQ (locked.getCache()[0].toString(), "1");
        release = true;
        // Joining here means that the lock is free before the next tick. A std::thread destroyed
        // while still joinable would end the program.
        holder.join();
    }
    locked.timerCallback();
    EXPECT_EQ (locked.getCache()[0].toString(), "99");

    display.setSize (display.getPreferredWidth(), display.getPreferredHeight());
    EXPECT_GT (paintedPixels (paintOnGrey (display), display.getLocalBounds().reduced (8)), 20);
    // The text keeps a margin, so the top 7 rows have to be untouched grey.
    EXPECT_EQ (paintedPixels (paintOnGrey (display), display.getLocalBounds().removeFromTop (7)), 0);
}

//==============================================================================
TEST (ComponentPropertyMapItem, StacksOneLiveRowPerPropertyUnderTheComponentsName)
{
    Knob k;
    ASSERT_NE (k.knob, nullptr);

    // The number 5 is not a script component, so create() returns null instead of an empty map.
    EXPECT_EQ (ScriptingObjects::ComponentPropertyMapItem::create (makeObject ({ { "component", 5 }, { "properties", "text" } })), nullptr);

    auto item = ScriptingObjects::ComponentPropertyMapItem::create (
        makeObject ({ { "component", juce::var (k.knob) },
                      { "properties", juce::Array<juce::var> { "text", "visible", "enabled" } } }));
    ASSERT_NE (item, nullptr);

    // Borrowed from item, which keeps the ownership and has to outlive this pointer.
    auto* map = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*> (item.get());
    ASSERT_EQ (map->getNumChildrenWithPreferredSize(), 3);

    // Three rows of 32 under a top margin of 24, with 5 below.
    EXPECT_EQ (map->getPreferredHeight(), 24 + 3 * 32 + 5);

    ComponentWithPreferredSize::resetSize (*map);
    EXPECT_EQ (map->getChildWithPreferredSize (0)->getY(), 24);
    // Two rows of 32 lie between the top margin and the third row, which puts it at 88.
    EXPECT_EQ (map->getChildWithPreferredSize (2)->getY(), 24 + 64);

    auto* textRow = dynamic_cast<LiveUpdateVarBody*> (map->getChildWithPreferredSize (0));
    EXPECT_EQ (textRow->getLabelText(), "text: Cutoff");

    // The script changes its own component here, and the row picks the new text up at the tick
    // that follows.
    k.s.evaluateLocked ("k.set(\"text\", \"Resonance\");");
    textRow->timerCallback();
    EXPECT_EQ (textRow->getLabelText(), "text: Resonance");

    // The name is written in the top row.
    map->setSize (juce::jmax (map->getWidth(), 180), map->getHeight());
    EXPECT_GT (paintedPixels (paintOnGrey (*map), { 0, 0, map->getWidth(), 24 }), 20);
}

TEST (ComponentValueDisplay, FlashesForTwentyTicksAfterAChangeAndFillsTheMeterByTheValue)
{
    Knob k;
    ScriptingObjects::ComponentValueDisplay display (k.knob, 200, 40);
    display.setSize (200, 40);

    // Nothing has changed since construction, so the first tick must not flash.
    display.timerCallback();
    EXPECT_EQ (display.getFlashLevel(), 0.0f);

    k.s.evaluateLocked ("k.setValue(1.0);");
    display.timerCallback();
    // The fade works as in the text row above: the tick that sees the change already takes off
    // 1/20.
    EXPECT_NEAR (display.getFlashLevel(), 0.95f, 1.0e-6f);

    for (int i = 0; i < 19; ++i)
        display.timerCallback();

    EXPECT_EQ (display.getFlashLevel(), 0.0f);

    // A full value fills the bar to its 39 pixels.
    const auto meter = display.getMeterArea().toNearestInt();
    const auto full = paintOnGrey (display);
    // Column 38 is the last of the 39 that a full bar covers, so a bar even one pixel short would
    // miss it. With the value at 0 the same pixel is back at the background's 0.25.
    EXPECT_GT (full.getPixelAt (meter.getX() + 38, meter.getY() + 7).getBrightness(), 0.3f);

    k.s.evaluateLocked ("k.setValue(0.0);");
    display.timerCallback();
    const auto empty = paintOnGrey (display);
    EXPECT_NEAR (empty.getPixelAt (meter.getX() + 38, meter.getY() + 7).getBrightness(), 0.25f, 0.02f);
}

namespace
{
    /** Holds a lock on another thread for its lifetime, as the script thread does while it
        compiles or runs a callback.
    */
    struct LockHeldElsewhere
    {
        explicit LockHeldElsewhere (const juce::CriticalSection& l)
            : holder ([this, &l] { const juce::ScopedLock sl (l); held = true; while (! release) juce::Thread::sleep (1); })
        {
            // The constructor returns only once the other thread owns the lock, so whatever
            // follows in the caller's block runs against a held lock.
            while (! held)
                juce::Thread::sleep (1);
        }

        ~LockHeldElsewhere()
        {
            // The flag has to be set before the join, or the thread would loop for ever and the
            // join with it. After the join the lock is free again.
            release = true;
            holder.join();
        }

        std::atomic<bool> held { false }, release { false };
        // Declared last, as members are built in the order of their declaration and the thread
        // uses both flags as soon as it starts.
        std::thread holder;
    };
}

TEST (ComponentPropertyMapItem, ReadsTheComponentOnlyWhileItCanTakeTheScriptLock)
{
    Knob k;
    auto item = ScriptingObjects::ComponentPropertyMapItem::create (
        makeObject ({ { "component", juce::var (k.knob) }, { "properties", "text" } }));
    ASSERT_NE (item, nullptr);
    auto* map = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*> (item.get());
    auto* textRow = dynamic_cast<LiveUpdateVarBody*> (map->getChildWithPreferredSize (0));
    ASSERT_NE (textRow, nullptr);

    {
        // The script is busy with its component: a tick leaves the row as it was.
        LockHeldElsewhere busy (k.s.instrument.getLockForType (LockHelpers::ScriptLock));
        // Set straight on the component rather than by running script code, since the other thread
        // holds the script's lock.
        k.knob->setScriptObjectPropertyWithChangeMessage ("text", "Resonance", false);
        // A tick that waited for the lock would hang here, because busy lets go of it only at the
        // end of this block.
        textRow->timerCallback();
        EXPECT_EQ (textRow->getLabelText(), "text: Cutoff");
    }

    // The change made during the lock is not lost: the first tick that gets the lock shows it.
    textRow->timerCallback();
    EXPECT_EQ (textRow->getLabelText(), "text: Resonance");
}

TEST (ComponentValueDisplay, ReadsTheValueOnlyWhileItCanTakeTheScriptLock)
{
    Knob k;
    ScriptingObjects::ComponentValueDisplay display (k.knob, 200, 40);
    display.setSize (200, 40);

    {
        LockHeldElsewhere busy (k.s.instrument.getLockForType (LockHelpers::ScriptLock));
        k.knob->setValue (1.0);
        display.timerCallback();
        EXPECT_EQ (display.getFlashLevel(), 0.0f);
    }

    // The skipped tick did not record the new value, so this one still sees the step to 1.0 and
    // starts the flash.
    display.timerCallback();
    EXPECT_NEAR (display.getFlashLevel(), 0.95f, 1.0e-6f);
}

TEST (ComponentValueDisplay, PaintsTheTextItLastReadWhileTheScriptHoldsItsLock)
{
    Knob k;
    ScriptingObjects::ComponentValueDisplay display (k.knob, 200, 40);
    display.setSize (200, 40);
    // Reads the text once before the lock is taken, so that both pictures compared below rest on
    // the same reading.
    display.timerCallback();

    // Walks over the size of the first image, so both images should have the same size, as they do
    // here with one display of fixed size.
    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    };

    const auto before = paintOnGrey (display);

    {
        // A paint while the script compiles reads nothing of the component.
        LockHeldElsewhere busy (k.s.instrument.getLockForType (LockHelpers::ScriptLock));
        k.knob->setScriptObjectPropertyWithChangeMessage ("text", "Resonance Amount", false);
        EXPECT_FALSE (differs (before, paintOnGrey (display)));
    }

    // With the lock free, this tick reads the longer text and the picture has to change. It also
    // proves that the comparison inside the block could have failed.
    display.timerCallback();
    EXPECT_TRUE (differs (before, paintOnGrey (display)));
}

TEST (SimpleVarBody, AValueThatHoldsItselfOpensAViewerThatStopsAtTheRepeat)
{
    // A script easily builds these: an object with a property that is the object itself, and
    // an array that holds itself inside an object.
    Knob k;
    ASSERT_TRUE (k.s.script->getScriptEngine()->execute ("var cyclic = { a: 1, list: [2] }; cyclic.self = cyclic; cyclic.list.push(cyclic);").wasOk());
    const auto value = k.s.evaluateLocked ("cyclic");
    ASSERT_TRUE (value.getDynamicObject() != nullptr);

    // Writing the value out by simply following its properties would never finish. The text has to
    // come to an end and still contain the ordinary parts, the 1 and the 2.
    auto viewer = SimpleVarBody::createJsonViewer (value);
    ASSERT_NE (viewer, nullptr);

    auto* editor = dynamic_cast<JSONEditor*> (viewer.get());
    ASSERT_NE (editor, nullptr);
    const auto text = editor->getDocument().getAllContent();
    EXPECT_TRUE (text.contains ("\"a\": 1")) << text;
    EXPECT_TRUE (text.contains ("2")) << text;

    // The script's value is left as it was.
    EXPECT_TRUE ((bool) k.s.evaluateLocked ("cyclic.self === cyclic && cyclic.list[1] === cyclic"));
    // Breaks both loops. Counted references that lead back to their own object would otherwise
    // keep it alive for good.
    ASSERT_TRUE (k.s.script->getScriptEngine()->execute ("cyclic.self = 0; cyclic.list = 0;").wasOk());
}

TEST (DummyComponent, IsLightAtTheTopLeftAndDarkAtTheBottomRight)
{
    ScriptingObjects::DummyComponent d (100, 40);
    d.setSize (100, 40);
    const auto image = paintOnGrey (d);
    EXPECT_GT (image.getPixelAt (3, 3).getBrightness(), image.getPixelAt (96, 36).getBrightness() + 0.1f);
    // In the same row, the pixel on the left edge has to be lighter than one 3 pixels further in,
    // which shows a bright border line.
    EXPECT_GT (image.getPixelAt (0, 20).getBrightness(), image.getPixelAt (3, 20).getBrightness());
}

} // namespace debug_value_bodies_tests
} // namespace orvo
