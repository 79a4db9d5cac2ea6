#pragma once

#include "engine/project/pools/PoolCollection.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "AboutPagePanel": the instrument's about page built from the project's
    metadata (product name, version, framework version, build date, copyright, web address),
    optionally over the project image "about.png".
*/
class AboutPagePanel  : public FloatingTileContent,
                        public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("AboutPagePanel")

    enum SpecialPanelIds
    {
        ShowProductName = numBasePanelProperties,
        UseCustomImage,
        CopyrightNotice,
        ShowVersion,
        BuildDate,
        WebsiteURL,
        numSpecialPanelIds
    };

    /** The height of the band the text sits in over a custom image. */
    static constexpr int maxTextBandHeight = 150;

    static constexpr const char* imageReference = "{PROJECT_FOLDER}about.png";

    explicit AboutPagePanel (FloatingTile* parentTile);

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void rebuildText();
    void paint (juce::Graphics& g) override;

    /** Where the text is drawn. */
    juce::Rectangle<int> getTextArea() const;

    const juce::AttributedString& getText() const noexcept     { return text; }

private:
    PooledImage image;
    juce::AttributedString text;
    juce::String copyrightNotice;
    bool showProductName = true;
    bool useCustomImage = false;
    bool showVersion = true;
    bool showBuildDate = true;
    juce::String websiteUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPagePanel)
};

} // namespace orvo
