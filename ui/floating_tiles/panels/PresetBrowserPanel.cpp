/*
 * Carries the preset browser's settings between layout JSON and a PresetBrowser::Options struct,
 * which holds the only copy the panel keeps. A setting is identified by its enum index: that index
 * picks the key in getDefaultPropertyId, the fallback in getDefaultValue and the field in
 * storeToObject and restoreFromObject, so a new setting has to be added in all four places and in
 * the enum. The browser is made once in the constructor and sees the options only when they are
 * handed over, first by whichever of restoreFromObject and resized runs earlier.
 */
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"

#include "engine/main_controller/MainController.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

namespace
{
    // Each call builds a fresh array, so two default values never share one list.
    juce::var makeList (std::initializer_list<juce::var> values)
    {
        juce::Array<juce::var> a;

        for (const auto& v : values)
            a.add (v);

        return a;
    }

    // The names stand in the order of SpecialPanelIds, shifted by the base properties: ShowNotes
    // is numBasePanelProperties + 2 and gives keys[2]. The index is not checked here, so the
    // caller must pass one of the panel's own ids. Inserting an enum value without its name at the
    // same position would shift the keys after it, and stored layouts would be read into the wrong
    // settings.
    const char* getBrowserPropertyKey (int index)
    {
        static const char* keys[] =
        {
            "ShowFolderButton", "ShowSaveButton", "ShowNotes", "ShowEditButtons", "ShowFavoriteIcon",
            "ShowExpansionsAsColumn", "NumColumns", "ColumnWidthRatio", "EditButtonOffset", "ListAreaOffset",
            "ShowAddButton", "ShowRenameButton", "ShowDeleteButton", "ShowSearchBar", "ButtonsInsideBorder",
            "ColumnRowPadding", "SearchBarBounds", "SaveButtonBounds", "MoreButtonBounds", "FavoriteButtonBounds",
            "FullPathFavorites", "FavoriteIconOffset"
        };

        return keys[index - FloatingTileContent::numBasePanelProperties];
    }

    /** Replaces the list only when the stored value is an array. */
    void readList (const juce::var& v, juce::Array<juce::var>& target)
    {
        // A text or number stored in place of a list leaves the target as it was.
        if (auto* a = v.getArray())
            target = *a;
    }
}

PresetBrowserPanel::PresetBrowserPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    // The default colours are set first because the options below read them back through
    // getPanelColour.
    setDefaultPanelColour (bgColour, juce::Colour (0xf7000000));
    setDefaultPanelColour (textColour, juce::Colours::white);
    setDefaultPanelColour (itemColour1, juce::Colour (0xff90ffb1));

    // The options start with the values of a browser that was never restored: empty lists.
    options.highlightColour = getPanelColour (itemColour1);
    options.backgroundColour = getPanelColour (bgColour);
    options.textColour = getPanelColour (textColour);
    options.font = getFont();

    // The browser has to exist before anything can size the panel, since resized() uses it
    // unchecked. The initial size holds until then.
    browser = std::make_unique<PresetBrowser> (getMainController(), initialWidth, initialHeight);

    // Only a global look the script set before the panel was made is taken; without one the
    // browser keeps its own.
    if (auto* mc = getMainController(); mc != nullptr && mc->getGlobalScriptedLookAndFeel() != nullptr)
    {
        lookAndFeel = ScriptedLookAndFeelHooks::createForOverlay (mc);

        // The browser gets a plain pointer; the panel's member owns the look-and-feel and must
        // outlive that use.
        if (lookAndFeel != nullptr)
            browser->setLookAndFeel (lookAndFeel.get());
    }

    addAndMakeVisible (*browser);
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    // The browser goes before the look-and-feel it may use.
    browser = nullptr;
    lookAndFeel = nullptr;
}

//==============================================================================
juce::Identifier PresetBrowserPanel::getDefaultPropertyId (int index) const
{
    // Three ranges: base ids go to the base class, own ids to the key table, and
    // numSpecialPanelIds or above gives an empty identifier. Both checks must come before the
    // table lookup, which has no bounds check of its own.
    if (index < numBasePanelProperties)
        return FloatingTileContent::getDefaultPropertyId (index);

    if (index < numSpecialPanelIds)
        return getBrowserPropertyKey (index);

    return {};
}

juce::var PresetBrowserPanel::getDefaultValue (int index) const
{
    switch (index)
    {
        case ShowFolderButton:       return true;
        case ShowSaveButton:         return true;
        case ShowNotes:              return true;
        case ShowEditButtons:        return true;
        case ShowFavoriteIcon:       return true;
        case ShowExpansionsAsColumn: return false;
        case NumColumns:             return 3;
        // One share for each of the three default columns, adding up to 1; a change of the
        // NumColumns default needs a matching list here.
        case ColumnWidthRatio:       return makeList ({ 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0 });
        case EditButtonOffset:       return 10;
        case ListAreaOffset:         return makeList ({ 0, 0, 0, 0 });
        case ShowAddButton:          return true;
        case ShowRenameButton:       return true;
        case ShowDeleteButton:       return true;
        case ShowSearchBar:          return true;
        case ButtonsInsideBorder:    return false;
        case ColumnRowPadding:       return makeList ({ 0, 0, 0, 0 });
        // These four share one default. An empty list is still an array, so readList accepts it
        // and clears bounds left from an earlier restore.
        case SearchBarBounds:
        case SaveButtonBounds:
        case MoreButtonBounds:
        case FavoriteButtonBounds:   return juce::Array<juce::var>();
        case FullPathFavorites:      return false;
        case FavoriteIconOffset:     return 0;
        default:                     break;
    }

    // Reached for the base properties, whose defaults the base class supplies.
    return FloatingTileContent::getDefaultValue (index);
}

juce::var PresetBrowserPanel::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();
    const auto& o = options;

    // The values come from the options, not from the browser. Before the first restore they are
    // the initial values of the Options struct, with only the colours and the font replaced by the
    // constructor.
    storeProperty (obj, ShowSaveButton, o.showSaveButton, {});
    storeProperty (obj, ShowExpansionsAsColumn, o.showExpansionsAsColumn, {});
    storeProperty (obj, ShowFolderButton, o.showFolderButton, {});
    storeProperty (obj, ShowNotes, o.showNotes, {});
    storeProperty (obj, ShowEditButtons, o.showEditButtons, {});
    storeProperty (obj, EditButtonOffset, o.editButtonOffset, {});
    storeProperty (obj, ShowAddButton, o.showAddButton, {});
    storeProperty (obj, ShowRenameButton, o.showRenameButton, {});
    storeProperty (obj, ShowDeleteButton, o.showDeleteButton, {});
    storeProperty (obj, ShowSearchBar, o.showSearchBar, {});
    storeProperty (obj, FavoriteIconOffset, o.favoriteIconOffset, {});
    storeProperty (obj, ShowFavoriteIcon, o.showFavoriteIcon, {});
    storeProperty (obj, FullPathFavorites, o.fullPathFavorites, {});
    storeProperty (obj, ButtonsInsideBorder, o.buttonsInsideBorder, {});
    storeProperty (obj, NumColumns, o.numColumns, {});
    storeProperty (obj, ColumnWidthRatio, o.columnWidthRatios, {});
    storeProperty (obj, ListAreaOffset, o.listAreaOffset, {});
    storeProperty (obj, ColumnRowPadding, o.columnRowPadding, {});
    storeProperty (obj, SearchBarBounds, o.searchBarBounds, {});
    storeProperty (obj, MoreButtonBounds, o.moreButtonBounds, {});
    storeProperty (obj, SaveButtonBounds, o.saveButtonBounds, {});
    storeProperty (obj, FavoriteButtonBounds, o.favoriteButtonBounds, {});

    return obj;
}

void PresetBrowserPanel::restoreFromObject (const juce::var& object)
{
    // The base class goes first: the colours and the font read further down are part of what it
    // restores.
    FloatingTileContent::restoreFromObject (object);

    auto& o = options;
    // A key absent from the object yields its default, so restoring a sparse object resets the
    // other settings instead of keeping their earlier values.
    auto get = [&] (int index) { return getPropertyWithDefault (object, index); };

    o.showFolderButton = (bool) get (ShowFolderButton);
    o.showSaveButton = (bool) get (ShowSaveButton);
    o.showNotes = (bool) get (ShowNotes);
    o.showEditButtons = (bool) get (ShowEditButtons);
    o.showFavoriteIcon = (bool) get (ShowFavoriteIcon);
    o.showExpansionsAsColumn = (bool) get (ShowExpansionsAsColumn);
    o.numColumns = (int) get (NumColumns);
    o.editButtonOffset = (int) get (EditButtonOffset);
    o.showAddButton = (bool) get (ShowAddButton);
    o.showRenameButton = (bool) get (ShowRenameButton);
    o.showDeleteButton = (bool) get (ShowDeleteButton);
    o.showSearchBar = (bool) get (ShowSearchBar);
    o.buttonsInsideBorder = (bool) get (ButtonsInsideBorder);
    o.fullPathFavorites = (bool) get (FullPathFavorites);
    o.favoriteIconOffset = (int) get (FavoriteIconOffset);

    // Lists go through readList instead of a cast. A missing key brings the default list and
    // replaces the old one, while a value of the wrong type keeps the old one.
    readList (get (ColumnWidthRatio), o.columnWidthRatios);
    readList (get (ListAreaOffset), o.listAreaOffset);
    readList (get (ColumnRowPadding), o.columnRowPadding);
    readList (get (SearchBarBounds), o.searchBarBounds);
    readList (get (SaveButtonBounds), o.saveButtonBounds);
    readList (get (MoreButtonBounds), o.moreButtonBounds);
    readList (get (FavoriteButtonBounds), o.favoriteButtonBounds);

    // Colours and font are copies, so they have to be fetched again after each restore to follow
    // the panel's.
    o.highlightColour = getPanelColour (itemColour1);
    o.backgroundColour = getPanelColour (bgColour);
    o.textColour = getPanelColour (textColour);
    o.font = getFont();

    // Handed over once all fields are set, so the browser never sees a mix of old and new
    // settings.
    browser->setOptions (o);
}

void PresetBrowserPanel::resized()
{
    // Bounds first, then options, so that the browser takes in the options at its new size.
    browser->setBounds (getLocalBounds());
    browser->setOptions (options);
}

} // namespace orvo
