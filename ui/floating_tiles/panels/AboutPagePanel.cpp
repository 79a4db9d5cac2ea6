/*
 * Composes the about text from project metadata and the panel's own properties, and paints it over
 * a plain background or a project image. Restoring the panel reads the properties and then calls
 * rebuildText, which fills the attributed string and loads the image; paint only draws what was
 * prepared there. Until the first rebuild the text is empty.
 */
#include "ui/floating_tiles/panels/AboutPagePanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

AboutPagePanel::AboutPagePanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::black);
    setDefaultPanelColour (textColour, juce::Colours::white);
    setDefaultPanelColour (itemColour1, juce::Colours::white);

    // These settings belong to the whole string and survive the clear() in rebuildText, so setting
    // them once is enough.
    text.setLineSpacing (0.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
}

juce::Identifier AboutPagePanel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case ShowProductName: return "ShowProductName";
        case UseCustomImage:  return "UseCustomImage";
        case CopyrightNotice: return "CopyrightNotice";
        case ShowVersion:     return "ShowVersion";
        case BuildDate:       return "BuildDate";
        case WebsiteURL:      return "WebsiteURL";
        default:              break;
    }

    // The special ids begin at numBasePanelProperties, so anything the switch does not know
    // belongs to the base class.
    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var AboutPagePanel::getDefaultValue (int index) const
{
    switch (index)
    {
        // The flags here match the member initialisers in the header; change both together, or a
        // panel that was never restored differs from one restored without these properties.
        case ShowProductName: return true;
        case UseCustomImage:  return false;
        case CopyrightNotice: return "";
        case ShowVersion:     return true;
        case BuildDate:       return true;
        case WebsiteURL:      return "";
        default:              break;
    }

    return FloatingTileContent::getDefaultValue (index);
}

juce::var AboutPagePanel::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();
    storeProperty (obj, CopyrightNotice, copyrightNotice, {});
    storeProperty (obj, ShowVersion, showVersion, {});
    storeProperty (obj, BuildDate, showBuildDate, {});
    storeProperty (obj, WebsiteURL, websiteUrl, {});
    storeProperty (obj, ShowProductName, showProductName, {});
    storeProperty (obj, UseCustomImage, useCustomImage, {});
    return obj;
}

void AboutPagePanel::restoreFromObject (const juce::var& object)
{
    // The base properties come first, because rebuildText at the end reads the font and the panel
    // colours.
    FloatingTileContent::restoreFromObject (object);

    copyrightNotice = getPropertyWithDefault (object, CopyrightNotice).toString();
    showVersion = (bool) getPropertyWithDefault (object, ShowVersion);
    showBuildDate = (bool) getPropertyWithDefault (object, BuildDate);
    websiteUrl = getPropertyWithDefault (object, WebsiteURL).toString();
    showProductName = (bool) getPropertyWithDefault (object, ShowProductName);
    useCustomImage = (bool) getPropertyWithDefault (object, UseCustomImage);

    rebuildText();
}

void AboutPagePanel::rebuildText()
{
    text.clear();

    auto* mc = getMainController();

    // The image is loaded only while it is wanted. One loaded earlier stays in the member when the
    // option goes off, but paint then ignores it.
    if (useCustomImage && mc != nullptr)
    {
        PooledFileReference ref (mc, imageReference, FileHandlerBase::Images);
        image = mc->getExpansionHandler().loadImageReference (ref);
    }

    // Font and colours are written into the string as it is built, so a later change of either
    // shows only after another rebuild. The background is different: paint looks it up each time.
    const auto f = getFont();
    const auto c = getPanelColour (textColour);
    const auto h = getPanelColour (itemColour1);

    if (showProductName)
        text.append (ProjectInfo::getProductName() + "\n\n", f.withHeight (18.0f), h);

    if (showVersion)
    {
        text.append ("Version: ", f, c);
        text.append (ProjectInfo::getVersionString() + "\n\n", f, c);
    }

    // Appended whatever the flags say, so the text is never empty after a rebuild.
    text.append ("\nBuilt with ORVO Version ", f, c);
    text.append (ProjectInfo::getFrameworkVersion() + "\n", f, c);

    if (showBuildDate)
    {
        text.append ("Build Time: ", f, c);
        // The arguments ask for the date without the time of day.
        text.append (juce::Time::getCompilationDate().toString (true, false, false, true) + "\n\n", f, c);
    }

    if (copyrightNotice.isNotEmpty())
        text.append (copyrightNotice + "\n\n", f, c);

    if (websiteUrl.isNotEmpty())
        text.append (websiteUrl + "\n", f, c);

    repaint();
}

juce::Rectangle<int> AboutPagePanel::getTextArea() const
{
    if (! useCustomImage)
        return getLocalBounds();

    // Over an image the text takes a band at the bottom, inset by 10 pixels on every side. A panel
    // of 400 x 300 gives e = 150 and the area (10, 160, 380, 130); one only 100 high gives e = 100
    // and a text height of 80. The jmax calls keep tiny panels from producing negative sizes.
    const auto e = juce::jmin (getHeight(), maxTextBandHeight);
    return { 10, getHeight() - e + 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, e - 20) };
}

void AboutPagePanel::paint (juce::Graphics& g)
{
    g.fillAll (getPanelColour (bgColour));

    // With no image data only the background shows behind the text, which still keeps to the
    // bottom band.
    if (useCustomImage)
        if (auto* img = image.getData())
            g.drawImageWithin (*img, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);

    text.draw (g, getTextArea().toFloat());
}

} // namespace orvo
