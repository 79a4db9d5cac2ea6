#pragma once

#include "engine/markdown/MarkdownPreview.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace orvo
{

/** The panel type "MarkdownPanel": the documentation viewer on the project's documentation,
    or on a text of its own, with the top bar's parts the properties ask for.

    The viewer is made once, when the panel is first restored in a controller that has a
    documentation holder; later restores apply the settings to it again.
*/
class MarkdownPreviewPanel  : public FloatingTileContent,
                              public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("MarkdownPanel")

    enum SpecialPanelIds
    {
        ShowToc = numBasePanelProperties,
        ShowSearch,
        ShowBack,
        BoldFontName,
        FixTocWidth,
        StartURL,
        ServerUpdateURL,
        CustomContent,
        numSpecialPanelIds
    };

    explicit MarkdownPreviewPanel (FloatingTile* parentTile);
    ~MarkdownPreviewPanel() override;

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    /** Makes the viewer once and applies the settings to it. */
    void createPreview();

    /** The viewer's top-bar flags for the show settings. */
    static juce::uint8 getViewOptions (bool showToc, bool showSearch, bool showBack);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    MarkdownPreview* getPreview() const noexcept               { return preview.get(); }
    const juce::String& getStartURL() const noexcept           { return startURL; }
    int getFixedTocWidth() const noexcept                      { return fixTocWidth; }
    bool hasBoldFont() const noexcept                          { return boldFontSet; }
    const juce::Font& getNormalFont() const noexcept           { return normalFont; }

private:
    void applySettings();

    bool showToc = true, showSearch = true, showBack = true;
    int fixTocWidth = -1;
    juce::String startURL { "/" }, serverUpdateURL, customContent, boldFontName;
    juce::Font normalFont, boldFont;
    bool boldFontSet = false;
    MarkdownStyleData styleData;
    std::unique_ptr<MarkdownPreview> preview;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownPreviewPanel)
};

} // namespace orvo
