/*
 * Maps the type name found in a node to the code that builds its widget. registerWidgetTypes()
 * fills a factory with one creation function per name, and each of them runs later, when the
 * factory is asked for that type, with the shared data and the node it should show. The functions
 * capture nothing, so everything a new widget knows comes from those two arguments. Each returns a
 * new object as a plain Base pointer, so the caller takes over its ownership.
 */
#include "scripting/components/dyncomp/widgets/WidgetTypes.h"

#include "scripting/components/dyncomp/widgets/Button.h"
#include "scripting/components/dyncomp/widgets/ComplexDataEditor.h"
#include "scripting/components/dyncomp/widgets/ComboBox.h"
#include "scripting/components/dyncomp/widgets/FlexBox.h"
#include "scripting/components/dyncomp/widgets/FloatingTile.h"
#include "scripting/components/dyncomp/widgets/Label.h"
#include "scripting/components/dyncomp/widgets/Panel.h"
#include "scripting/components/dyncomp/widgets/Slider.h"
#include "scripting/components/dyncomp/widgets/TextBox.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"

namespace orvo::dyncomp
{

void registerWidgetTypes (Factory& factory)
{
    factory.registerType ("Button", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Button (d, n); });
    factory.registerType ("Slider", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Slider (d, n); });
    factory.registerType ("ComboBox", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new ComboBox (d, n); });
    factory.registerType ("Panel", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Panel (d, n); });
    // The type name and the class differ here: a "Viewport" node is shown by a FlexBox.
    factory.registerType ("Viewport", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new FlexBox (d, n); });
    factory.registerType ("Label", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Label (d, n); });
    factory.registerType ("TextBox", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new TextBox (d, n); });

    using DataType = kurn::ExternalData::DataType;

    factory.registerType ("Table", [] (Data::Ptr d, const juce::ValueTree& n) -> Base*
    {
        // The editor class and the data type must match, as the template pairs them; the last
        // argument differs for each of the three data editors.
        return new ComplexDataEditor<TableEditor, DataType::Table> (d, n, ".scripttable");
    });

    factory.registerType ("SliderPack", [] (Data::Ptr d, const juce::ValueTree& n) -> Base*
    {
        return new ComplexDataEditor<SliderPack, DataType::SliderPack> (d, n, ".scriptsliderpack");
    });

    factory.registerType ("AudioFile", [] (Data::Ptr d, const juce::ValueTree& n) -> Base*
    {
        return new ComplexDataEditor<MultiChannelAudioBufferDisplay, DataType::AudioFile> (d, n, ".scriptaudiowaveform");
    });

    // A tile starts from the JSON stored for its id.
    factory.registerType ("FloatingTile", [] (Data::Ptr d, const juce::ValueTree& n) -> Base*
    {
        auto* tile = new FloatingTile (d, n);
        // The stored data goes in before the tile is returned, so the caller receives it already
        // filled.
        tile->updateFromData (d->getFloatingTileData (Data::toText (n.getProperty ("id"))));
        return tile;
    });
}

} // namespace orvo::dyncomp
