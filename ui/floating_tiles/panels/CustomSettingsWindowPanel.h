#pragma once

#include "ui/controls/CustomSettingsWindow.h"
#include "ui/floating_tiles/panels/CustomSettingsWindowConnection.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace orvo
{

/** The panel type "CustomSettings": the instrument's settings rows in a scrolling tile; its
    properties switch the rows and give the offered interface scale factors. What the user
    picks in the rows takes effect at once.
*/
class CustomSettingsWindowPanel  : public FloatingTileContent,
                                   public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("CustomSettings")

    enum SpecialPanelIds
    {
        FirstRowSwitch = numBasePanelProperties,
        ScaleFactorList = (int) FirstRowSwitch + (int) CustomSettingsWindow::numRows,
        numSpecialPanelIds
    };

    static constexpr int windowWidth = 320;

    explicit CustomSettingsWindowPanel (FloatingTile* parentTile);
    ~CustomSettingsWindowPanel() override;

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void resized() override;

    CustomSettingsWindow& getSettingsWindow() noexcept         { return *window; }
    CustomSettingsWindowConnection& getConnection() noexcept   { return *connection; }
    juce::Viewport& getViewport() noexcept                     { return viewport; }

private:
    // Declared first, so that it outlives the viewport and the window that draw through it.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    juce::Viewport viewport;
    CustomSettingsWindow* window = nullptr;
    std::unique_ptr<CustomSettingsWindowConnection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSettingsWindowPanel)
};

} // namespace orvo
