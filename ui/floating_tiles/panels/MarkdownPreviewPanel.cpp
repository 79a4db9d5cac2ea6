/*
 * Turns the panel's stored properties into fonts, colours and layout flags and passes them to an
 * embedded documentation viewer. restoreFromObject() drives this: it reads the properties, builds
 * the style data, creates the viewer if needed, then applies the settings and lays it out. The
 * viewer is registered with the main controller as the current preview, and the destructor
 * withdraws it. While no viewer exists the settings are still kept, and the methods that need one
 * return early.
 */
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"

namespace orvo
{

MarkdownPreviewPanel::MarkdownPreviewPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    // Colours are ARGB, so the default background has alpha 0 and paint() leaves it out.
    setDefaultPanelColour (bgColour, juce::Colour (0x00000000));
    setDefaultPanelColour (textColour, juce::Colour (0xffffffff));
    setDefaultPanelColour (itemColour1, juce::Colour (0xff90ffb1));
    setDefaultPanelColour (itemColour2, juce::Colour (0xff708090));
    setDefaultPanelColour (itemColour3, juce::Colour (0xff222222));
}

MarkdownPreviewPanel::~MarkdownPreviewPanel()
{
    // Runs before the viewer member is destroyed, so the controller is not left with a pointer to
    // it. If another panel has registered its own viewer since, that registration stays.
    if (auto* mc = getMainController())
        if (preview != nullptr && mc->getCurrentMarkdownPreview() == preview.get())
            mc->setCurrentMarkdownPreview (nullptr);
}

juce::Identifier MarkdownPreviewPanel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case ShowToc:         return "ShowToc";
        case ShowSearch:      return "ShowSearch";
        case ShowBack:        return "ShowBack";
        case BoldFontName:    return "BoldFontName";
        case FixTocWidth:     return "FixTocWidth";
        case StartURL:        return "StartURL";
        case ServerUpdateURL: return "ServerUpdateURL";
        case CustomContent:   return "CustomContent";
        default:              break;
    }

    // Indices from numSpecialPanelIds on belong to nobody and give an empty identifier. Lower ones
    // that the switch does not handle are the base properties, since this panel's ids begin at
    // numBasePanelProperties.
    if (index >= numSpecialPanelIds)
        return {};

    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var MarkdownPreviewPanel::getDefaultValue (int index) const
{
    // These values match the initial values of the members, so a panel that was never restored
    // behaves like one restored from an empty object. Change both together.
    switch (index)
    {
        case ShowToc:         return true;
        case ShowSearch:      return true;
        case ShowBack:        return true;
        case BoldFontName:    return "";
        case FixTocWidth:     return -1;
        case StartURL:        return "/";
        case ServerUpdateURL: return "";
        case CustomContent:   return "";
        default:              break;
    }

    if (index >= numSpecialPanelIds)
        return {};

    return FloatingTileContent::getDefaultValue (index);
}

juce::var MarkdownPreviewPanel::storeToObject() const
{
    // Starts from the base object so that the inherited properties are stored along with this
    // panel's own.
    auto obj = FloatingTileContent::storeToObject();
    storeProperty (obj, ShowBack, showBack, {});
    storeProperty (obj, ShowSearch, showSearch, {});
    storeProperty (obj, ShowToc, showToc, {});
    storeProperty (obj, BoldFontName, boldFontName, {});
    storeProperty (obj, FixTocWidth, fixTocWidth, {});
    storeProperty (obj, StartURL, startURL, {});
    storeProperty (obj, ServerUpdateURL, serverUpdateURL, {});
    storeProperty (obj, CustomContent, customContent, {});
    return obj;
}

void MarkdownPreviewPanel::restoreFromObject (const juce::var& object)
{
    // The base class goes first: the font name, font size and colours read below come from it.
    FloatingTileContent::restoreFromObject (object);

    serverUpdateURL = getPropertyWithDefault (object, ServerUpdateURL).toString();
    showSearch = (bool) getPropertyWithDefault (object, ShowSearch);
    showBack = (bool) getPropertyWithDefault (object, ShowBack);
    showToc = (bool) getPropertyWithDefault (object, ShowToc);
    startURL = getPropertyWithDefault (object, StartURL).toString();
    customContent = getPropertyWithDefault (object, CustomContent).toString();
    boldFontName = getPropertyWithDefault (object, BoldFontName).toString();

    auto* mc = getMainController();

    // Without a font name or a controller the text falls back to a 14 point default font.
    if (getFontName().isNotEmpty() && mc != nullptr)
        normalFont = mc->createFontByName (getFontName(), getFontSize());
    else
        normalFont = juce::Font (14.0f);

    boldFontSet = boldFontName.isNotEmpty();

    // Needs normalFont to be settled, as the bold font takes its height. Without a controller to
    // look up the name, the bold style of the normal font stands in.
    if (boldFontSet)
        boldFont = mc != nullptr ? mc->createFontByName (boldFontName, normalFont.getHeight())
                                 : normalFont.boldened();

    fixTocWidth = (int) getPropertyWithDefault (object, FixTocWidth);

    styleData.font = normalFont;
    styleData.fontSize = normalFont.getHeight();
    styleData.useSpecialBoldFont = boldFontSet;

    // When no bold font is named, the style data may keep one from an earlier restore;
    // useSpecialBoldFont is false then.
    if (boldFontSet)
        styleData.boldFont = boldFont;

    styleData.bgColour = getPanelColour (bgColour);
    styleData.textColour = getPanelColour (textColour);
    styleData.headlineColour = getPanelColour (itemColour1);
    styleData.linkColour = getPanelColour (itemColour2);

    // The viewer must exist before the settings can reach it. visibilityChanged() is called by
    // hand because the server address may have changed while the visibility did not.
    createPreview();
    applySettings();
    visibilityChanged();
    resized();
    repaint();
}

juce::uint8 MarkdownPreviewPanel::getViewOptions (bool toc, bool search, bool back)
{
    // The edit buttons flag is set in every case. The top bar is added once for either of its
    // parts: with toc and back but no search, the result is editButtons, topBar, navigationButtons
    // and tableOfContents.
    int flags = MarkdownPreview::editButtons;

    if (search || back)
        flags |= MarkdownPreview::topBar;

    if (search)
        flags |= MarkdownPreview::searchField;

    if (back)
        flags |= MarkdownPreview::navigationButtons;

    if (toc)
        flags |= MarkdownPreview::tableOfContents;

    return (juce::uint8) flags;
}

void MarkdownPreviewPanel::createPreview()
{
    // Later restores keep the same viewer; restoreFromObject() brings it up to date through
    // applySettings().
    if (preview != nullptr)
        return;

    auto* mc = getMainController();
    auto* holder = mc != nullptr ? mc->getProjectDocHolder() : nullptr;

    // Without a controller's documentation there is nothing to show the viewer on.
    if (holder == nullptr)
        return;

    preview = std::make_unique<MarkdownPreview> (*holder);
    addAndMakeVisible (*preview);
    // The viewer made last becomes the controller's current one, replacing that of any other
    // panel.
    mc->setCurrentMarkdownPreview (preview.get());
}

void MarkdownPreviewPanel::visibilityChanged()
{
    // A shown panel hands its documentation server to the project's holder, which starts an
    // update only for a new address.
    if (! isVisible() || preview == nullptr || ! juce::URL::isProbablyAWebsiteURL (serverUpdateURL))
        return;

    if (auto* mc = getMainController())
        mc->setProjectDocBaseURL (serverUpdateURL);
}

void MarkdownPreviewPanel::applySettings()
{
    if (preview == nullptr)
        return;

    // Flags, contents width and style are set before any text is loaded, so the first page is
    // already shown with them.
    preview->buttonsToShow = getViewOptions (showToc, showSearch, showBack);
    preview->getToc().fixedWidth = fixTocWidth;
    preview->getToc().setBackgroundColour (getPanelColour (itemColour3));
    preview->getRenderer().setStyleData (styleData);

    // A text of its own takes precedence, and startURL is then ignored. Otherwise the start page
    // is opened below the documentation's root directory, again on each restore.
    if (customContent.isNotEmpty())
    {
        preview->setNewText (customContent, {});
    }
    else if (auto* mc = getMainController())
    {
        if (auto* holder = mc->getProjectDocHolder())
        {
            preview->getRenderer().gotoLink (MarkdownLink (holder->getDatabaseRootDirectory(), startURL));
        }
    }

    // Called directly because setting equal bounds does not trigger a layout in JUCE, while the
    // flags and the fixed width may have changed.
    preview->resized();
}

void MarkdownPreviewPanel::paint (juce::Graphics& g)
{
    const auto bg = getPanelColour (bgColour);

    // A partly transparent colour is still painted; only one with alpha 0 is skipped.
    if (! bg.isTransparent())
        g.fillAll (bg);
}

void MarkdownPreviewPanel::resized()
{
    // Inside a tile the viewer takes the content area the tile leaves free; a panel without a tile
    // gives it all its space. Does nothing until createPreview() has made a viewer.
    if (preview != nullptr)
        preview->setBounds (getParentTile() != nullptr ? getParentContentBounds() : getLocalBounds());
}

} // namespace orvo
