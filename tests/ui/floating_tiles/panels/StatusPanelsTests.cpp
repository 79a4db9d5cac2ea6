/*
 * Checks three small status panels without a window: a MIDI activity light, a performance readout
 * and a tooltip bar. A typical test builds the panel on the fixture's tile, restores it from a
 * JSON layout, sizes it and then reads pixels or getters. No test waits for a timer:
 * timerCallback() is called directly, and for the light, audio blocks go through the fixture's
 * processor first, which raises the MIDI flag that the next tick reads. The two tests of the
 * readout's text call a static function and need no fixture.
 */
#include "ui/floating_tiles/panels/ActivityLedPanel.h"
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"
#include "ui/floating_tiles/panels/TooltipPanel.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/FilledPathRecorder.h"

#include <limits>

namespace orvo::testing
{

using StatusPanelsTest = PanelFixture;

TEST_F (StatusPanelsTest, TheLedIsACircleAtTheRightEndInTheOffColourUntilMidiArrives)
{
    ActivityLedPanel led (&tile);
    led.restoreFromObject (objectWith ("{\"Type\": \"ActivityLed\", \"ShowMidiLabel\": false}"));
    led.setSize (100, 20);

    auto image = paintToImage (led);
    // At 100 by 20 the circle sits in the last 20 pixels, around (90, 10). The point (70, 10) is
    // left of it and stays fully transparent, as the layout sets no background.
    EXPECT_EQ (image.getPixelAt (90, 10), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (70, 10).getAlpha(), 0);

    led.timerCallback();
    EXPECT_FALSE (led.isLightOn());
}

TEST_F (StatusPanelsTest, ALedWithAnEmptyPathDrawsOnlyItsBackground)
{
    ActivityLedPanel led (&tile);
    led.restoreFromObject (objectWith (R"({"Type": "ActivityLed", "ShowMidiLabel": false, "UseMidiPath": true,
                                          "ColourData": {"bgColour": "0xff102030"}})"));
    led.setSize (100, 20);

    const auto image = paintToImage (led);

    // (90, 10) is where the plain circle would be, so this also shows that an empty path does not
    // fall back to the circle.
    for (auto p : { juce::Point<int> (90, 10), juce::Point<int> (10, 10), juce::Point<int> (50, 5) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xff102030));

    EXPECT_TRUE (led.getMidiPath().isEmpty());
}

TEST_F (StatusPanelsTest, ALedPathIsDecodedFromBase64AndScaledIntoThePanel)
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    juce::MemoryOutputStream mos;
    p.writePathToStream (mos);

    ActivityLedPanel led (&tile);
    led.setSize (40, 40);
    led.restoreFromObject (objectWith ("{\"Type\": \"ActivityLed\", \"UseMidiPath\": true, \"Base64MidiPath\": \""
                                       + mos.getMemoryBlock().toBase64Encoding() + "\"}"));

    // The 10 by 10 square grows by 3.8 to 38 by 38, which leaves one pixel free on each side of
    // the 40 by 40 panel.
    EXPECT_EQ (led.getMidiPath().getBounds(), juce::Rectangle<float> (1.0f, 1.0f, 38.0f, 38.0f));
    // Storing returns the text that was read, not an encoding of the scaled path, so repeated
    // loading and storing cannot change the shape.
    EXPECT_EQ (led.storeToObject()["Base64MidiPath"].toString(), mos.getMemoryBlock().toBase64Encoding());
}

namespace
{
    juce::String base64Of (const juce::Path& p)
    {
        juce::MemoryOutputStream mos;
        p.writePathToStream (mos);
        return mos.getMemoryBlock().toBase64Encoding();
    }
}

TEST_F (StatusPanelsTest, ALedPathThatCannotBePlacedInThePanelIsNotDrawn)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    juce::Path withNaN;
    withNaN.startNewSubPath (0.0f, 0.0f);
    withNaN.lineTo (10.0f, 0.0f);
    withNaN.lineTo (nan, nan);
    withNaN.lineTo (0.0f, 10.0f);

    // Both points share one y, so the bounds have zero height and a fit that divides by the height
    // has no finite scale.
    juce::Path farLine;
    farLine.startNewSubPath (0.0f, 7.0e18f);
    farLine.lineTo (10.0f, 7.0e18f);

    const struct { const char* name; juce::String base64; } cases[] = {
        // Subnormal bounds, with points near 7e27.
        { "found by the fuzzer", "112.t0F...JP.....HF..fOP........fDD...AP...HAA..fBjX...HAA..3.fBjX...HN4orvo11FilterGraph5PanelERPhA..P.D...RP........3CD........n.IF........D.A......vXkA" },
        { "NaN after the first point", base64Of (withNaN) },
        { "a line with no height far away", base64Of (farLine) },
    };

    for (const auto& c : cases)
    {
        ActivityLedPanel led (&tile);
        led.setSize (40, 20);
        led.restoreFromObject (objectWith (R"({"Type": "ActivityLed", "ShowMidiLabel": false, "UseMidiPath": true,
                                              "ColourData": {"bgColour": "0xff102030", "itemColour2": "0xffffffff"},
                                              "Base64MidiPath": ")" + c.base64 + "\"}"));

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        // Keeps the bounds of the filled paths beside drawing into the image, so a fill outside
        // the panel is noticed even though it leaves no pixel.
        FilledPathRecorder context (image);

        {
            juce::Graphics g (context);
            led.paintEntireComponent (g, true);
        }

        for (const auto& b : context.filled)
            EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 20.0f).contains (b)) << c.name << ": " << b.toString();

        // A grid of every third pixel, 14 by 7 points, is enough to notice a shape of visible
        // size. ASSERT stops at the first wrong pixel instead of reporting dozens.
        for (int y = 0; y < 20; y += 3)
            for (int x = 0; x < 40; x += 3)
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xff102030)) << c.name << " at " << x << ", " << y;

        // The stored text is what was read, so storing the panel gives its layout back.
        EXPECT_EQ (led.storeToObject()["Base64MidiPath"].toString(), c.base64) << c.name;
    }
}

TEST_F (StatusPanelsTest, TheLedRepaintsOnlyWhenItsLightChanges)
{
    ActivityLedPanel led (&tile);
    led.restoreFromObject (objectWith ("{\"Type\": \"ActivityLed\", \"ShowMidiLabel\": false}"));
    led.setSize (100, 20);
    // With the panel's own timer stopped, the direct calls below are the only ticks, so each
    // repaint belongs to a known period.
    led.stopTimer();

    processor.prepareToPlay (48000.0, 512);
    juce::AudioSampleBuffer block (2, 512);

    // One block: with a note the engine raises its MIDI flag, without one it leaves it.
    const auto playBlock = [&] (bool withNote)
    {
        block.clear();
        juce::MidiBuffer midi;

        if (withNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        processor.processBlock (block, midi);
    };

    // One silent block and one tick settle the starting state before counting begins.
    playBlock (false);
    led.timerCallback();
    auto& repaints = countRepaints (led);

    // Each period: whether MIDI arrived before it, the light, and whether it repaints.
    const struct { bool midi; bool lightOn; bool repaints; } periods[] = {
        { false, false, false },
        { false, false, false },
        { true,  true,  true },
        { true,  true,  false },
        { false, false, true },
        { false, false, false },
        { true,  true,  true },
    };

    // The periods build on each other. Period 2 switches the light on and repaints; period 3
    // brings another note, but the light is already on, so nothing repaints; period 4 has no event
    // and switches it off, although no note-off was sent.
    for (size_t i = 0; i < std::size (periods); ++i)
    {
        const auto& p = periods[i];
        playBlock (p.midi);

        // Compared as "more than before", because one change of the light may ask for more than
        // one repaint.
        const auto before = repaints.count;
        led.timerCallback();

        EXPECT_EQ (led.isLightOn(), p.lightOn) << "period " << i;
        EXPECT_EQ (repaints.count > before, p.repaints) << "period " << i;
    }

    // A light that is on draws in the on colour.
    EXPECT_EQ (paintToImage (led).getPixelAt (90, 10), juce::Colour (0xff008000));
    processor.releaseResources();
}

TEST (PerformanceLabelPanel, TheTextNamesCpuMemoryAndVoices)
{
    // The usage is cut, not rounded: 3.7 reads as 3. The memory is in bytes: 536870912 / (1024 *
    // 1024) = 512.0.
    EXPECT_EQ (PerformanceLabelPanel::createText (3.7f, 536870912, 12), "CPU: 3%, RAM: 512.0MB , Voices: 12");
}

TEST (PerformanceLabelPanel, ACpuUsageThatIsNoNumberReadsAsZero)
{
    struct Case { float usage; const char* cpu; };

    // Converting NaN, an infinity or a float beyond the int range to int is undefined in C++, so
    // these need handling before the cast. 1.0e12 ends at the largest int, and 250.9 shows that
    // usage is not capped at 100.
    const Case cases[] =
    {
        { std::numeric_limits<float>::quiet_NaN(),  "CPU: 0%" },
        { std::numeric_limits<float>::infinity(),   "CPU: 0%" },
        { -std::numeric_limits<float>::infinity(),  "CPU: 0%" },
        { 1.0e12f,                                  "CPU: 2147483647%" },
        { 250.9f,                                   "CPU: 250%" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (PerformanceLabelPanel::createText (c.usage, 0, 0).startsWith (juce::String (c.cpu) + ",")) << c.usage;
}

TEST_F (StatusPanelsTest, ThePerformanceLabelReadsTheEngine)
{
    PerformanceLabelPanel panel (&tile);
    panel.timerCallback();
    // No block has been processed and no voice started, so all three values read zero.
    EXPECT_EQ (panel.getLabel().getText(), "CPU: 0%, RAM: 0.0MB , Voices: 0");
}

TEST_F (StatusPanelsTest, TheTooltipPanelAsksForThirtyPixelsAndColoursItsBar)
{
    TooltipPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"TooltipPanel\"}"));

    // The layout names no colours, so the two checks below see the panel's defaults.
    EXPECT_EQ (panel.getFixedHeight(), 30);
    EXPECT_EQ (panel.getTooltipBar().findColour (TooltipBar::backgroundColourId), juce::Colour (0xff383838));
    EXPECT_EQ (panel.getTooltipBar().findColour (TooltipBar::textColourId), juce::Colour (0xccffffff));
}

} // namespace orvo::testing
