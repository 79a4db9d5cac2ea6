/*
 * Checks the MIDI channel, MIDI source and settings panels inside a floating tile, using the tile
 * and processor that PanelFixture supplies. Panels are either built directly on the tile or
 * requested from it by type name. Processor state is set before a panel is made, because the
 * toggles and the look are taken from it at that moment. The last test also installs an overlay
 * factory in the static ScriptedLookAndFeelHooks, which has to be cleared again when the test
 * ends.
 */
#include "ui/floating_tiles/panels/MidiChannelPanel.h"
#include "ui/floating_tiles/panels/MidiSourcePanel.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{

using MidiPanelsTest = PanelFixture;

// Channel indices in the data count from zero while button 0 is the "All Channels" entry, so
// channel index n belongs to button n + 1: index 4 shows at button 5, and button 3 writes index 2.
TEST_F (MidiPanelsTest, TheChannelTogglesStartFromTheFilterAndAllChannelsChangesOnlyItsFlag)
{
    auto& data = processor.getMainSynthChain()->getActiveChannelData();
    data.setEnableAllChannels (false);
    data.setEnableMidiChannel (4, true);

    MidiChannelPanel panel (&tile);
    auto& list = panel.getToggleList();
    ASSERT_EQ (list.getNumButtons(), 17);
    EXPECT_EQ (list.getButton (0)->getButtonText(), "All Channels");
    EXPECT_EQ (list.getButton (16)->getButtonText(), "Channel 16");
    EXPECT_FALSE (list.getButton (0)->getToggleState());
    EXPECT_TRUE (list.getButton (5)->getToggleState());

    // Snapshot taken before the "All Channels" change, so the later loop proves that the flag
    // leaves the sixteen single channel settings as they were.
    bool before[16];

    for (int i = 0; i < 16; ++i)
        before[i] = data.isChannelEnabled (i);

    panel.toggleButtonWasClicked (&list, 0, true);
    EXPECT_TRUE (data.areAllChannelsEnabled());

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (data.isChannelEnabled (i), before[i]) << i;

    panel.toggleButtonWasClicked (&list, 3, false);
    EXPECT_FALSE (data.isChannelEnabled (2));
}

TEST_F (MidiPanelsTest, BothMidiListsDrawTheirTogglesInThePanelFont)
{
    MidiChannelPanel channels (&tile);
    MidiSourcePanel sources (&tile);
    const auto object = objectWith ("{\"FontSize\": 23}");

    // Restoring goes through the common FloatingTileContent base, but getToggleList() is called on
    // the concrete types, hence the pointer comparison that picks the list.
    for (auto* panel : std::initializer_list<FloatingTileContent*> { &channels, &sources })
    {
        panel->restoreFromObject (object);
        auto& list = panel == &channels ? channels.getToggleList() : sources.getToggleList();
        ASSERT_TRUE (list.getFont().has_value()) << panel->getPanelTypeId().toString();
        EXPECT_FLOAT_EQ (list.getFont()->getHeight(), 23.0f);
    }
}

TEST_F (MidiPanelsTest, TheSourceListHasOneToggleperDevice)
{
    MidiSourcePanel panel (&tile);
    // The expected count comes from the same machine's device list, so the test also holds with no
    // MIDI input, where both sides are 0.
    EXPECT_EQ (panel.getToggleList().getNumButtons(), MidiSourcePanel::getDeviceNames().size());
    EXPECT_FALSE (panel.showTitleByDefault());
}

} // namespace orvo::testing

#include "ui/floating_tiles/panels/CustomSettingsWindowPanel.h"

namespace orvo::testing
{

TEST_F (MidiPanelsTest, TheSettingsWindowIsFortyPixelsPerShownRowAndTheSampleFolderRowCountsTwice)
{
    CustomSettingsWindowPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"CustomSettings\"}"));
    // Thirteen rows, one of them counted twice, make 14 * 40 = 560. Hiding the sample folder row
    // below takes away 80 pixels, which leaves 12 * 40 = 480.
    EXPECT_EQ (panel.getSettingsWindow().getBounds().getHeight(), 560);

    panel.restoreFromObject (objectWith ("{\"Type\": \"CustomSettings\", \"SampleLocation\": false, \"ScaleFactorList\": [1, 2]}"));
    EXPECT_EQ (panel.getSettingsWindow().getHeight(), 480);
    EXPECT_EQ (panel.getSettingsWindow().getComboBox (CustomSettingsWindow::ScaleFactor)->getNumItems(), 2);
    EXPECT_EQ (panel.getSettingsWindow().getComboBox (CustomSettingsWindow::ScaleFactor)->getItemText (1), "200%");

    const juce::StringArray ownKeys { "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM", "StreamingMode",
                                      "ScaleFactor", "VoiceAmountMultiplier", "ClearMidiCC", "SampleLocation", "DebugMode",
                                      "UseOpenGL", "ScaleFactorList" };
    const auto stored = panel.storeToObject();
    auto keys = keysOf (stored);
    // Drops the leading keys so that the last fourteen remain, the number in ownKeys. The
    // comparison respects order: a new setting stored after or between these keys makes it fail
    // until ownKeys lists it in the same place.
    keys.removeRange (0, keys.size() - ownKeys.size());
    EXPECT_EQ (keys, ownKeys);
    EXPECT_FALSE ((bool) stored["SampleLocation"]);
}

TEST_F (MidiPanelsTest, ASettingsPanelAddedWithoutLayoutDataShowsItsRowNamesInItsTextColour)
{
    // A panel picked from the tile's menu is made without a restore: its window must still
    // draw the row names in the panel's colours, not in the unset colour (black on black).
    tile.setSize (360, 620);
    tile.setNewContent ("CustomSettings");
    auto* panel = dynamic_cast<CustomSettingsWindowPanel*> (tile.getContent());
    ASSERT_NE (panel, nullptr);

    auto& window = panel->getSettingsWindow();
    const auto image = paintToImage (window);
    const auto background = image.getPixelAt (2, 2);
    EXPECT_EQ (background, panel->getPanelColour (FloatingTileContent::bgColour));

    // The first row's name sits in the left half of its 40-pixel row.
    int textPixels = 0;

    // Counts light pixels in the left half of the first row. This separates text from background
    // only while the text colour is brighter than 0.5 and the background darker; the threshold of
    // 20 keeps a few stray light pixels from passing as a name.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < window.getWidth() / 2; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++textPixels;

    EXPECT_GT (textPixels, 20);
}

} // namespace orvo::testing

#include "ui/controls/ScriptedLookAndFeelHooks.h"

namespace orvo::testing
{
namespace
{
    /** Counts what is drawn through it. */
    struct RecordingLookAndFeel  : public juce::LookAndFeel_V4
    {
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isVertical,
                            int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override
        {
            ++numScrollBars;
            LookAndFeel_V4::drawScrollbar (g, bar, x, y, width, height, isVertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
        }

        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox& box) override
        {
            ++numComboBoxes;
            LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
        }

        int numScrollBars = 0;
        int numComboBoxes = 0;
    };

    /** Stands in for the scripting side's overlay function: each panel gets a new recording look. */
    struct ScopedRecordingOverlayFactory
    {
        // The factory lambda captures this, so the object must stay where it is and outlive any
        // call of the hook. The destructor ends that dependency by installing an empty function.
        ScopedRecordingOverlayFactory()
        {
            ScriptedLookAndFeelHooks::setOverlayFactory ([this] (MainController* mc) -> std::unique_ptr<juce::LookAndFeel>
            {
                askedFor = mc;
                auto laf = std::make_unique<RecordingLookAndFeel>();
                // Keeps a plain pointer while the unique_ptr passes to the caller. It is valid
                // only while the receiver keeps the look alive, so the test reads it before the
                // tile gets new content.
                made = laf.get();
                return laf;
            });
        }

        ~ScopedRecordingOverlayFactory()    { ScriptedLookAndFeelHooks::setOverlayFactory ({}); }

        MainController* askedFor = nullptr;
        RecordingLookAndFeel* made = nullptr;
    };

    // Looks at direct children only and returns the first viewport; one nested deeper is not
    // found.
    juce::Viewport* findViewport (juce::Component& panel)
    {
        for (auto* c : panel.getChildren())
            if (auto* v = dynamic_cast<juce::Viewport*> (c))
                return v;

        return nullptr;
    }
}

TEST_F (MidiPanelsTest, WithAGlobalScriptedLookTheSettingsPanelsDrawTheirViewportAndRowsThroughIt)
{
    ScopedRecordingOverlayFactory factory;

    struct Case { const char* type; bool hasComboBoxes; bool scrolls; };

    // The device list is as long as the machine has MIDI inputs: maybe none, then it does not scroll.
    const Case cases[] = {
        { "CustomSettings", true, true },
        { "MidiChannelList", false, true },
        { "MidiSources", false, MidiSourcePanel::getDeviceNames().size() * ToggleButtonList::rowHeight > 200 },
    };

    for (const auto& c : cases)
    {
        // The previous pass leaves a script look set, so it is cleared before the plain panel is
        // made. The factory's pointer is reset too, which lets a null value below mean that the
        // factory was not called.
        processor.setCurrentScriptLookAndFeelObject (nullptr);
        factory.made = nullptr;

        // Without a global scripted look the panel keeps the default look and asks for none.
        tile.setSize (300, 200);
        tile.setNewContent (c.type);
        auto* plain = dynamic_cast<juce::Component*> (tile.getContent());
        ASSERT_NE (plain, nullptr) << c.type;
        EXPECT_EQ (factory.made, nullptr) << c.type;
        ASSERT_NE (findViewport (*plain), nullptr) << c.type;
        EXPECT_EQ (&findViewport (*plain)->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel()) << c.type;

        // An empty object is enough to count as a global look here. The content is created anew
        // because the look is chosen when a panel is made; plain is not used after that, as the
        // tile replaces it.
        processor.setCurrentScriptLookAndFeelObject (new juce::DynamicObject());
        tile.setNewContent (c.type);
        auto* panel = dynamic_cast<juce::Component*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << c.type;
        ASSERT_NE (factory.made, nullptr) << c.type;
        EXPECT_EQ (factory.askedFor, &processor);

        auto* viewport = findViewport (*panel);
        ASSERT_NE (viewport, nullptr) << c.type;
        EXPECT_EQ (&viewport->getLookAndFeel(), factory.made) << c.type;
        EXPECT_EQ (&viewport->getViewedComponent()->getLookAndFeel(), factory.made) << c.type;

        // Painted, the scroll bar and the settings rows' menus come from the scripted look.
        const auto image = paintToImage (tile);
        // The image itself is not examined; painting is needed for its calls to the recording
        // look, which raise the counters.
        juce::ignoreUnused (image);
        // isVerticalScrollBarShown() tells whether the bar is enabled, not whether the content
        // overflows, so the heights are compared as well.
        EXPECT_EQ (viewport->isVerticalScrollBarShown() && viewport->getViewedComponent()->getHeight() > viewport->getHeight(), c.scrolls) << c.type;
        EXPECT_EQ (factory.made->numScrollBars > 0, c.scrolls) << c.type;
        EXPECT_EQ (factory.made->numComboBoxes > 0, c.hasComboBoxes) << c.type;
    }

    // A look the script sets after the panel was made is not picked up.
    processor.setCurrentScriptLookAndFeelObject (nullptr);
    factory.made = nullptr;
    tile.setNewContent ("MidiChannelList");
    processor.setCurrentScriptLookAndFeelObject (new juce::DynamicObject());
    auto* earlier = dynamic_cast<juce::Component*> (tile.getContent());
    ASSERT_NE (earlier, nullptr);
    EXPECT_EQ (factory.made, nullptr);
    EXPECT_EQ (&findViewport (*earlier)->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    processor.setCurrentScriptLookAndFeelObject (nullptr);
}

} // namespace orvo::testing
