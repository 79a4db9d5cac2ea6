/*
 * Checks how the MIDI keyboard panel takes its settings from a JSON object, applies them to the
 * keyboard it holds and writes them back. The fixture tests put a panel on the fixture's tile,
 * restore an object and then read the keyboard; the last test uses a tile without an engine, where
 * there is no keyboard to read. Switching the MPE mode takes effect only when the message loop
 * runs, so that test waits for it.
 */
#include "ui/floating_tiles/panels/MidiKeyboardPanel.h"
#include "ui/controls/keyboard/CustomKeyboard.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{

using MidiKeyboardPanelTest = PanelFixture;

TEST_F (MidiKeyboardPanelTest, TheDefaultKeyboardIsAtMost868WideCentredAnd72High)
{
    MidiKeyboardPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"Keyboard\"}"));
    panel.setSize (1000, 200);

    // The space left over is split evenly: (1000 - 868) / 2 = 66. The height stays at 72 although
    // the panel is 200 high.
    EXPECT_EQ (panel.getKeyboard()->getBounds(), juce::Rectangle<int> (66, 0, 868, 72));
    EXPECT_EQ (panel.getFixedHeight(), 72);

    panel.restoreFromObject (objectWith ("{\"Type\": \"Keyboard\", \"DefaultAppearance\": false}"));
    // The size hasn't changed since the first layout, so the test asks for a new one itself.
    // Without the default appearance the keyboard fills the panel, and a fixed height of 0 is
    // reported.
    panel.resized();
    EXPECT_EQ (panel.getKeyboard()->getBounds(), panel.getLocalBounds());
    EXPECT_EQ (panel.getFixedHeight(), 0);
}

TEST_F (MidiKeyboardPanelTest, PropertiesReachTheKeyboardAndAreStoredFromIt)
{
    MidiKeyboardPanel panel (&tile);
    panel.restoreFromObject (objectWith (R"({"Type": "Keyboard", "LowKey": 24, "HiKey": 96, "KeyWidth": 20,
                                            "ToggleMode": true, "MidiChannel": 3, "UseVectorGraphics": false,
                                            "MPEStartChannel": 9, "MPEEndChannel": 4})"));

    auto* k = panel.getKeyboardBase();
    EXPECT_EQ (k->getLowKey(), 24);
    EXPECT_EQ (k->getHighKey(), 96);
    EXPECT_FLOAT_EQ (k->getKeyWidth(), 20.0f);
    EXPECT_TRUE (k->isToggleModeEnabled());
    EXPECT_EQ (k->getMidiChannel(), 3);

    // An end channel below the start gives a range that ends at the start.
    EXPECT_EQ (panel.getMpeChannelRange(), juce::Range<int> (9, 9));

    const auto stored = panel.storeToObject();
    EXPECT_EQ ((int) stored["LowKey"], 24);
    EXPECT_EQ ((int) stored["MidiChannel"], 3);

    // The instrument keyboard always reports vector graphics.
    EXPECT_TRUE ((bool) stored["UseVectorGraphics"]);

    const juce::StringArray ownKeys { "KeyWidth", "DisplayOctaveNumber", "LowKey", "HiKey", "CustomGraphics",
                                      "DefaultAppearance", "BlackKeyRatio", "ToggleMode", "MidiChannel",
                                      "UseVectorGraphics", "UseFlatStyle", "MPEKeyboard", "MPEStartChannel", "MPEEndChannel" };
    auto keys = keysOf (stored);
    // The panel's own 14 keys come last in the stored object, so everything before them is cut
    // off. With fewer than 14 keys nothing is removed and the comparison fails.
    keys.removeRange (0, keys.size() - ownKeys.size());
    EXPECT_EQ (keys, ownKeys);
}

TEST_F (MidiKeyboardPanelTest, TheMpeKeyboardFollowsTheMpeModeAtTheNextUpdate)
{
    MidiKeyboardPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"Keyboard\", \"MPEKeyboard\": true}"));
    // The property alone isn't enough: the keyboard changes once the MPE mode is switched on as
    // well.
    EXPECT_FALSE (panel.getKeyboardBase()->isMPEKeyboard());

    panel.onMpeSwitched (true);
    EXPECT_FALSE (panel.getKeyboardBase()->isMPEKeyboard());
    // The keyboard is fetched from the panel at each poll rather than kept in a variable, so the
    // check holds even if the switch swaps the component.
    runMessageLoopUntil ([&] { return panel.getKeyboardBase()->isMPEKeyboard(); });
    EXPECT_TRUE (panel.getKeyboardBase()->isMPEKeyboard());

    panel.onMpeSwitched (false);
    runMessageLoopUntil ([&] { return ! panel.getKeyboardBase()->isMPEKeyboard(); });
    EXPECT_FALSE (panel.getKeyboardBase()->isMPEKeyboard());
}

TEST_F (MidiKeyboardPanelTest, ATransparentBackgroundHidesShadowAndSeparatorLines)
{
    MidiKeyboardPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"Keyboard\", \"ColourData\": {\"bgColour\": \"0x00000000\"}}"));

    auto* k = panel.getKeyboard();
    EXPECT_EQ (k->findColour (juce::MidiKeyboardComponent::shadowColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (k->findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId), juce::Colours::transparentBlack);
}

TEST (MidiKeyboardPanel, ATileWithoutAnEngineShowsNoKeyboardAndStoresTheDefaults)
{
    FloatingTile tile (nullptr, nullptr);
    MidiKeyboardPanel panel (&tile);
    // Also runs the panel's layout while there is no keyboard to place.
    panel.setSize (500, 100);

    EXPECT_EQ (panel.getKeyboard(), nullptr);
    // With no keyboard to read the low key from, the stored 9 is the default.
    EXPECT_EQ ((int) panel.storeToObject()["LowKey"], 9);
}

} // namespace orvo::testing
