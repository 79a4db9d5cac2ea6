/*
 * Checks what an interface panel shows while the script behind it appears, is replaced or goes
 * away. showPanel() puts a FloatingTile round the panel, and the tests then look at the panel's
 * content component, its refresh button and the pixels it paints. The order of steps picks the
 * case: a panel shown before the compile starts with a button and no content, while one shown
 * after the compile connects at once and has no button. The tests call the panel's own callbacks
 * directly where they need a preset load or a deletion at a known moment.
 */
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/components/Content.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
juce::var interfacePanelLayout()
{
    // The returned var takes a reference to the object, so nothing here has to delete it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "InterfacePanel");
    return juce::var (o);
}

/** Whether any pixel of the row band is white (the message's text). */
bool hasWhiteIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // The right and bottom edges are exclusive, so neighbouring bands share no row: { 0, 0, 600,
    // 40 } covers rows 0 to 39 and { 0, 40, 600, 140 } covers rows 40 to 179.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                return true;

    return false;
}
} // namespace

struct InterfaceContentPanelTest  : public ::testing::Test
{
    // Builds a new tile in place of the one from an earlier call and returns its content, or null
    // if that content is of another type, so callers assert the result first. The pointer is good
    // only as long as the tile is.
    InterfaceContentPanel* showPanel (int width, int height)
    {
        tile = std::make_unique<FloatingTile> (&instrument.instrument, nullptr, interfacePanelLayout());
        tile->setSize (width, height);
        auto* panel = dynamic_cast<InterfaceContentPanel*> (tile->getContent());

        // The panel is given the full size itself, so the bounds the tests expect do not depend on
        // how the tile lays out its content.
        if (panel != nullptr)
            panel->setSize (width, height);

        return panel;
    }

    ScriptProcessorInstrument instrument;
    // Declared after the instrument and so destroyed before it: the tile is built on the
    // instrument and must not outlive it.
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (InterfaceContentPanelTest, WithoutAnInterfaceScriptItOffersRefreshAndConnectsOnIt)
{
    auto* panel = showPanel (600, 400);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getContentComponent(), nullptr);

    auto* button = panel->getRefreshButton();
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());
    // The button is 200 by 30 and centred in 600 by 400: x = (600 - 200) / 2 = 200 and y = (400 -
    // 30) / 2 = 185.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (200, 185, 200, 30));

    // The image starts cleared to transparent, so a white pixel can only come from the painting
    // below.
    juce::Image image (juce::Image::ARGB, 600, 400, true);
    juce::Graphics g (image);
    // paint() draws the panel without its children, so the button's text cannot be mistaken for
    // the message.
    panel->paint (g);
    EXPECT_TRUE (hasWhiteIn (image, { 0, 0, 600, 40 }));
    EXPECT_FALSE (hasWhiteIn (image, { 0, 40, 600, 140 }));

    // The script becomes the interface; "Refresh" shows it and hides the button.
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("Synth.addToFront(true);\nconst var K = Content.addKnob(\"K\", 0, 0);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // triggerClick() only posts the click, so nothing has changed until the message loop has run.
    button->triggerClick();
    runMessageLoopFor (20);

    ASSERT_NE (panel->getContentComponent(), nullptr);
    EXPECT_EQ (panel->getContentComponent()->getBounds(), panel->getLocalBounds());
    EXPECT_EQ (panel->getContentComponent()->getNumWrappers(), 1);
    EXPECT_FALSE (button->isVisible());
}

TEST_F (InterfaceContentPanelTest, InALowPanelTheMessageTakesTheWholeHeight)
{
    // At 20 pixels the panel is lower than the 40-pixel band the message has in the test above, so
    // the text must fit into the height there is.
    auto* panel = showPanel (300, 20);
    ASSERT_NE (panel, nullptr);

    juce::Image image (juce::Image::ARGB, 300, 20, true);
    juce::Graphics g (image);
    panel->paint (g);
    EXPECT_TRUE (hasWhiteIn (image, { 0, 0, 300, 20 }));
}

TEST_F (InterfaceContentPanelTest, APresetLoadReplacesTheInterfaceComponent)
{
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("Synth.addToFront(true);\nconst var K = Content.addKnob(\"K\", 0, 0);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* panel = showPanel (600, 400);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getRefreshButton(), nullptr);

    // A SafePointer turns null when its component is deleted. That proves the old component is
    // gone even if the new one were created at the same address.
    const juce::Component::SafePointer<juce::Component> first (panel->getContentComponent());
    ASSERT_NE (first.getComponent(), nullptr);

    panel->newPresetLoaded();

    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (panel->getContentComponent(), nullptr);
    EXPECT_EQ (panel->getContentComponent()->getScriptProcessor(), instrument.script);
    EXPECT_EQ (panel->getContentComponent()->getBounds(), panel->getLocalBounds());
}

// Only the "Full" expansion mode drops the interface with its script; this system never runs
// in it, so the deleted script leaves its interface component shown, emptied and harmless.
TEST_F (InterfaceContentPanelTest, OutsideTheFullExpansionModeADeletedInterfaceScriptLeavesItsInterfaceShown)
{
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("Synth.addToFront(true);\nconst var K = Content.addKnob(\"K\", 0, 0);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_FALSE (instrument.instrument.getExpansionHandler().isFullExpansionMode());

    auto* panel = showPanel (600, 400);
    ASSERT_NE (panel, nullptr);

    const juce::Component::SafePointer<ScriptContentComponent> shown (panel->getContentComponent());
    ASSERT_NE (shown.getComponent(), nullptr);
    ASSERT_EQ (shown->getNumWrappers(), 1);

    auto* handler = instrument.sine->getMidiProcessorChain()->getHandler();
    instrument.instrument.removeProcessorAsync (instrument.script, [handler] (Processor* p)
    {
        handler->remove (p, false);
        return SafeFunctionCall::OK;
    });
    // The fixture gives up its pointer before the message loop runs, so later code cannot reach
    // the removed module through it.
    instrument.script = nullptr;
    runMessageLoopFor (50);

    EXPECT_EQ (panel->getContentComponent(), shown.getComponent());
    ASSERT_NE (shown.getComponent(), nullptr);
    EXPECT_EQ (shown->getNumWrappers(), 0);

    // Told directly, the panel keeps it too.
    panel->processorDeleted (nullptr);
    EXPECT_EQ (panel->getContentComponent(), shown.getComponent());

    // The new size shows that the component left behind still follows the panel's bounds.
    panel->setSize (500, 300);
    juce::Image image (juce::Image::ARGB, 500, 300, true);
    juce::Graphics g (image);
    // Unlike paint(), this draws the children as well, so the check covers all that is seen in the
    // top 40 rows.
    panel->paintEntireComponent (g, false);
    EXPECT_EQ (shown->getBounds(), panel->getLocalBounds());
    EXPECT_FALSE (hasWhiteIn (image, { 0, 0, 500, 40 })) << "no \"No interface found\"";
}

TEST_F (InterfaceContentPanelTest, AConnectedPanelIsOneSizeListenerOfItsInterfaceWhileItExists)
{
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("Synth.addToFront(true);\nconst var K = Content.addKnob(\"K\", 0, 0);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* content = instrument.script->getScriptingContent();
    ASSERT_NE (content, nullptr);
    auto& sizes = content->interfaceSizeBroadcaster;
    // Other listeners may be registered already, so the test compares with this count and not with
    // fixed numbers.
    const auto before = sizes.getNumListeners();

    auto* panel = showPanel (600, 400);
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getContentComponent(), nullptr);
    EXPECT_EQ (sizes.getNumListeners(), before + 1);

    // Every preset load connects the panel again: it stays one entry.
    for (int i = 0; i < 3; ++i)
        panel->newPresetLoaded();

    EXPECT_EQ (sizes.getNumListeners(), before + 1);

    // Gone with the panel: a later message calls nothing of it, and the entry is cleaned up.
    tile = nullptr;
    // The broadcaster belongs to the script's content, which outlives the panel, so it can still
    // send here. The count is compared only after the dangling entries have been removed.
    sizes.sendMessage (juce::sendNotificationSync, 640, 480);
    sizes.removeDanglingListeners();
    EXPECT_EQ (sizes.getNumListeners(), before);
}

} // namespace orvo::testing
