/*
 * Hosts the settings window in a scrolling viewport and ties it to the engine. The constructor
 * builds the window, hands it to the viewport and then makes the connection that fills the rows.
 * Layout properties pass through as one switch per row, numbered from FirstRowSwitch, with the
 * list of scale factors after them; restoring applies them to the window and lays the panel out
 * again.
 */
#include "ui/floating_tiles/panels/CustomSettingsWindowPanel.h"

#include "ui/floating_tiles/panels/MidiChannelPanel.h"

namespace orvo
{

CustomSettingsWindowPanel::CustomSettingsWindowPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::black);
    setDefaultPanelColour (textColour, juce::Colours::white);

    window = new CustomSettingsWindow (getMainController(), true);

    // A panel made from the tile's menu is never restored; without these the window would
    // draw its row names in the unset colour, black on black.
    window->setColour (CustomSettingsWindow::textColourId, getPanelColour (textColour));
    window->setColour (CustomSettingsWindow::backgroundColourId, getPanelColour (bgColour));
    window->resized();

    // True gives the window to the viewport, which deletes it; the window member is a plain
    // pointer for access.
    viewport.setViewedComponent (window, true);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // The window's rows inherit it from the viewport.
    lookAndFeel = SettingsPanelLayout::createScriptedLookAndFeel (getMainController());

    if (lookAndFeel != nullptr)
        viewport.setLookAndFeel (lookAndFeel.get());

    connection = std::make_unique<CustomSettingsWindowConnection> (*window, getMainController());
}

CustomSettingsWindowPanel::~CustomSettingsWindowPanel()
{
    // The connection goes first, since its destructor reaches into the window that the next line
    // deletes.
    connection = nullptr;
    viewport.setViewedComponent (nullptr, true);
}

juce::Identifier CustomSettingsWindowPanel::getDefaultPropertyId (int index) const
{
    // Row 0 has index FirstRowSwitch, and ScaleFactorList comes right after the last row, so one
    // id list serves both.
    if (index >= FirstRowSwitch && index < numSpecialPanelIds)
        return CustomSettingsWindow::getPropertyIds()[index - FirstRowSwitch];

    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var CustomSettingsWindowPanel::getDefaultValue (int index) const
{
    if (index == ScaleFactorList)
    {
        juce::Array<juce::var> factors;

        for (auto f : { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 })
            factors.add (f);

        return factors;
    }

    if (index >= FirstRowSwitch && index < ScaleFactorList)
        return true;

    return FloatingTileContent::getDefaultValue (index);
}

juce::var CustomSettingsWindowPanel::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();

    using W = CustomSettingsWindow;

    // Rows are listed by name here, while restoreFromObject() counts through them, so a new row
    // has to join this list to be stored.
    for (auto row : { W::Driver, W::Device, W::Output, W::BufferSize, W::SampleRate, W::GlobalBPM, W::StreamingMode,
                      W::ScaleFactor, W::VoiceAmountMultiplier, W::ClearMidiCC, W::SampleLocation, W::DebugMode, W::UseOpenGL })
        storeProperty (obj, (int) FirstRowSwitch + (int) row, window->isRowShown (row), {});

    storeProperty (obj, ScaleFactorList, window->getScaleFactorList(), {});
    return obj;
}

void CustomSettingsWindowPanel::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);

    for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
        window->setRowShown (row, (bool) getPropertyWithDefault (object, FirstRowSwitch + row));

    // The height depends on the shown rows, so the switches are set before it.
    window->setSize (windowWidth, window->getHeightForShownRows());
    window->setColour (CustomSettingsWindow::textColourId, getPanelColour (textColour));
    window->setColour (CustomSettingsWindow::backgroundColourId, getPanelColour (bgColour));
    window->setFont (getFont());

    const auto factors = getPropertyWithDefault (object, ScaleFactorList);

    // A value that is not an array leaves the list and its menu as they are.
    if (auto* a = factors.getArray())
    {
        window->setScaleFactorList (*a);
        window->rebuildScaleFactorMenu();
    }

    resized();
}

void CustomSettingsWindowPanel::resized()
{
    SettingsPanelLayout::layout (*this, viewport, *window);
}

} // namespace orvo
