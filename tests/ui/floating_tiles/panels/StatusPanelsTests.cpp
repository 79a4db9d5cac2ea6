#include "ui/floating_tiles/panels/ActivityLedPanel.h"
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"
#include "ui/floating_tiles/panels/TooltipPanel.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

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

    EXPECT_EQ (led.getMidiPath().getBounds(), juce::Rectangle<float> (1.0f, 1.0f, 38.0f, 38.0f));
    EXPECT_EQ (led.storeToObject()["Base64MidiPath"].toString(), mos.getMemoryBlock().toBase64Encoding());
}

TEST (PerformanceLabelPanel, TheTextNamesCpuMemoryAndVoices)
{
    EXPECT_EQ (PerformanceLabelPanel::createText (3.7f, 536870912, 12), "CPU: 3%, RAM: 512.0MB , Voices: 12");
}

TEST (PerformanceLabelPanel, ACpuUsageThatIsNoNumberReadsAsZero)
{
    struct Case { float usage; const char* cpu; };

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
    EXPECT_EQ (panel.getLabel().getText(), "CPU: 0%, RAM: 0.0MB , Voices: 0");
}

TEST_F (StatusPanelsTest, TheTooltipPanelAsksForThirtyPixelsAndColoursItsBar)
{
    TooltipPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"TooltipPanel\"}"));

    EXPECT_EQ (panel.getFixedHeight(), 30);
    EXPECT_EQ (panel.getTooltipBar().findColour (TooltipBar::backgroundColourId), juce::Colour (0xff383838));
    EXPECT_EQ (panel.getTooltipBar().findColour (TooltipBar::textColourId), juce::Colour (0xccffffff));
}

} // namespace orvo::testing
