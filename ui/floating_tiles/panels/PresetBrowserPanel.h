#pragma once

#include "ui/controls/preset_browser/PresetBrowser.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace orvo
{

/** The panel type "PresetBrowser": the user-preset browser inside a floating tile.

    It turns its properties into the browser's options (layout, visibility and colours) and
    hands them to the browser as a whole on every restore and resize. Every own key is always
    written when it is stored.
*/
class PresetBrowserPanel  : public FloatingTileContent,
                            public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("PresetBrowser")

    enum SpecialPanelIds
    {
        ShowFolderButton = numBasePanelProperties,
        ShowSaveButton,
        ShowNotes,
        ShowEditButtons,
        ShowFavoriteIcon,
        ShowExpansionsAsColumn,
        NumColumns,
        ColumnWidthRatio,
        EditButtonOffset,
        ListAreaOffset,
        ShowAddButton,
        ShowRenameButton,
        ShowDeleteButton,
        ShowSearchBar,
        ButtonsInsideBorder,
        ColumnRowPadding,
        SearchBarBounds,
        SaveButtonBounds,
        MoreButtonBounds,
        FavoriteButtonBounds,
        FullPathFavorites,
        FavoriteIconOffset,
        numSpecialPanelIds
    };

    static constexpr int initialWidth = 810;
    static constexpr int initialHeight = 500;

    explicit PresetBrowserPanel (FloatingTile* parentTile);
    ~PresetBrowserPanel() override;

    bool showTitleByDefault() const override                       { return false; }

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override                   { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void resized() override;

    const PresetBrowser::Options& getOptions() const noexcept      { return options; }
    PresetBrowser& getBrowser() noexcept                           { return *browser; }

private:
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    PresetBrowser::Options options;
    std::unique_ptr<PresetBrowser> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserPanel)
};

} // namespace orvo
