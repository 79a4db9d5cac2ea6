#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

class FloatingTile;
class FloatingTileContent;

/** The type ids of the panel types, the "Type" values of the layout JSON. A panel class
    answers its own id through ORVO_PANEL_TYPE_ID with the same text.
*/
namespace PanelTypeIds
{
    static const juce::Identifier Spacer ("Spacer");
    static const juce::Identifier VisibilityToggleBar ("VisibilityToggleBar");
    static const juce::Identifier HorizontalTile ("HorizontalTile");
    static const juce::Identifier VerticalTile ("VerticalTile");
    static const juce::Identifier Tabs ("Tabs");
    static const juce::Identifier Note ("Note");
    static const juce::Identifier RLottieDevPanel ("RLottieDevPanel");
    static const juce::Identifier ExpansionEditBar ("ExpansionEditBar");
    static const juce::Identifier ImagePool ("ImagePool");
    static const juce::Identifier MidiFilePool ("MidiFilePool");
    static const juce::Identifier AudioFilePool ("AudioFilePool");
    static const juce::Identifier SampleMapPool ("SampleMapPool");
    static const juce::Identifier Empty ("Empty");
    static const juce::Identifier PresetBrowser ("PresetBrowser");
    static const juce::Identifier AboutPagePanel ("AboutPagePanel");
    static const juce::Identifier Keyboard ("Keyboard");
    static const juce::Identifier PerformanceLabel ("PerformanceLabel");
    static const juce::Identifier MidiOverlayPanel ("MidiOverlayPanel");
    static const juce::Identifier ActivityLed ("ActivityLed");
    static const juce::Identifier CustomSettings ("CustomSettings");
    static const juce::Identifier MidiSources ("MidiSources");
    static const juce::Identifier MidiChannelList ("MidiChannelList");
    static const juce::Identifier TooltipPanel ("TooltipPanel");
    static const juce::Identifier MidiLearnPanel ("MidiLearnPanel");
    static const juce::Identifier FrontendMacroPanel ("FrontendMacroPanel");
    static const juce::Identifier Plotter ("Plotter");
    static const juce::Identifier AudioAnalyser ("AudioAnalyser");
    static const juce::Identifier Waveform ("Waveform");
    static const juce::Identifier FilterDisplay ("FilterDisplay");
    static const juce::Identifier DraggableFilterPanel ("DraggableFilterPanel");
    static const juce::Identifier WavetableWaterfall ("WavetableWaterfall");
    static const juce::Identifier MPEPanel ("MPEPanel");
    static const juce::Identifier ModulationMatrix ("ModulationMatrix");
    static const juce::Identifier ModulationMatrixController ("ModulationMatrixController");
    static const juce::Identifier AHDSRGraph ("AHDSRGraph");
    static const juce::Identifier FlexAHDSRGraph ("FlexAHDSRGraph");
    static const juce::Identifier MarkdownPanel ("MarkdownPanel");
    static const juce::Identifier MatrixPeakMeter ("MatrixPeakMeter");
    static const juce::Identifier InterfacePanel ("InterfacePanel");
    static const juce::Identifier SampleMapBrowser ("SampleMapBrowser");
    static const juce::Identifier TableEditor ("TableEditor");
    static const juce::Identifier SliderPackEditor ("SliderPackEditor");

    /** "GlobalConnector" joined with the sampler's module type id, built on every call. */
    juce::Identifier getGlobalConnectorSamplerId();
}

//==============================================================================
/** The catalogue from which a floating tile creates its panel by type id.

    Three parallel lists, index for index: the type ids, the menu values (which double as icon
    numbers) and the creators. Every tile owns one, filled in its constructor with the panel
    types of the system in a fixed order; the first registered type is the fallback for ids
    that are not registered. A type whose panel class is not part of the program yet is
    listed with its id and menu value but without a creator, and is created like an unknown
    id, so that a layout naming it still loads.
*/
class PanelTypeRegistry
{
public:
    /** Makes a new panel for its hosting tile; the caller takes ownership. */
    using CreatorFunction = FloatingTileContent* (*) (FloatingTile* parentTile);

    PanelTypeRegistry() = default;

    /** Fills an empty registry with all 43 panel types in their fixed order. */
    void registerAllPanelTypes();

    /** Appends the 26 types a scripted tile may host, from "Empty" to "MatrixPeakMeter". */
    void registerFrontendPanelTypes();

    /** Appends the five layout types, from "Spacer" to "Tabs". */
    void registerLayoutTypes();

    /** Appends a panel class with its own type id and creator. */
    template <typename PanelType>
    void registerType (int menuValue)
    {
        addType (PanelType::getStaticPanelTypeId(), menuValue,
                 [] (FloatingTile* parentTile) -> FloatingTileContent* { return new PanelType (parentTile); });
    }

    /** Lets a panel class of an area above the tiles create the panels of a listed type that
        has no creator of its own (the script interface panel), or of a type the list does not
        name (the network editor's panels). Message thread.
    */
    static void setExternalCreator (const juce::Identifier& id, CreatorFunction creator);

    /** The creator set for the id, or null. */
    static CreatorFunction getExternalCreator (const juce::Identifier& id);

    /** Appends an entry; a null creator stands for a type that is created like an unknown id.
        Ids are not checked for duplicates; lookups find the first entry.
    */
    void addType (const juce::Identifier& id, int menuValue, CreatorFunction creator);

    //==============================================================================
    /** A new panel for the JSON data: a non-object gives an EmptyComponent, a missing or
        empty "Type" an "Empty" panel, an unregistered one the first registered type. The data
        itself is applied afterwards by the tile.
    */
    std::unique_ptr<FloatingTileContent> createContent (const juce::var& data, FloatingTile* parentTile) const;

    /** A new panel of the type; an unknown id uses the first registered creator. */
    std::unique_ptr<FloatingTileContent> createFromId (const juce::Identifier& id, FloatingTile* parentTile) const;

    /** The menu value of a registered id; 0 for an unknown one. */
    int getMenuValueForId (const juce::Identifier& id) const;

    /** The icon of a menu value, or none for values without an icon of their own. */
    static std::unique_ptr<juce::DrawablePath> getIcon (int menuValue);

    /** The icon path of a menu value, empty for values without an icon. */
    static juce::Path getIconPath (int menuValue);

    /** Whether a creator of the panel class itself is registered for the id. */
    bool hasCreator (const juce::Identifier& id) const;

    int getNumTypes() const noexcept                            { return ids.size(); }
    const juce::Array<juce::Identifier>& getTypeIds() const noexcept { return ids; }

private:
    juce::Array<juce::Identifier> ids;
    juce::Array<int> menuValues;
    juce::Array<CreatorFunction> creators;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelTypeRegistry)
};

} // namespace orvo
