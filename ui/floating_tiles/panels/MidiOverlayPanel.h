#pragma once

#include "engine/processors/midi/player/MidiPlayerBaseType.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

#include <functional>

namespace orvo
{

/** The views a MIDI overlay panel can show for a MIDI player, by name, in a fixed order: "Drag
    'n Drop", "Midi Viewer", "Looper" and "CC Viewer". One list for the process.
*/
class MidiOverlayFactory  : public juce::DeletedAtShutdown
{
public:
    /** Makes the view for the player. */
    using CreateFunction = std::function<juce::Component* (MidiPlayer* player)>;

    MidiOverlayFactory();
    ~MidiOverlayFactory() override;

    JUCE_DECLARE_SINGLETON (MidiOverlayFactory, false)

    /** The view's ids in their order. */
    juce::Array<juce::Identifier> getIdList() const;

    /** A new view of the id for the player; null for an unknown id or player. */
    juce::Component* create (const juce::Identifier& id, MidiPlayer* player) const;

private:
    struct Entry
    {
        CreateFunction create;
        juce::Identifier id;
    };

    juce::Array<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOverlayFactory)
};

//==============================================================================
/** The panel type "MidiOverlayPanel": one view of a MIDI player module, chosen by index from
    the overlay factory and drawn with the panel's font and colours.
*/
class MidiOverlayPanel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("MidiOverlayPanel")

    explicit MidiOverlayPanel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override       { return "MidiPlayer"; }
    void fillModuleList (juce::StringArray& moduleList) override;
    void fillIndexList (juce::StringArray& indexList) override;
    juce::Component* createContentComponent (int index) override;

    /** The preferred height of the view shown, as the panel's height in a row of tiles; 0
        without a view.
    */
    int getFixedHeight() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOverlayPanel)
};

} // namespace orvo
