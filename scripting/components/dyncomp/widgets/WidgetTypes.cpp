#include "scripting/components/dyncomp/widgets/WidgetTypes.h"

#include "scripting/components/dyncomp/widgets/Button.h"
#include "scripting/components/dyncomp/widgets/ComboBox.h"
#include "scripting/components/dyncomp/widgets/FloatingTile.h"
#include "scripting/components/dyncomp/widgets/Label.h"
#include "scripting/components/dyncomp/widgets/Panel.h"

namespace orvo::dyncomp
{

void registerWidgetTypes (Factory& factory)
{
    factory.registerType ("Button", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Button (d, n); });
    factory.registerType ("ComboBox", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new ComboBox (d, n); });
    factory.registerType ("Panel", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Panel (d, n); });
    factory.registerType ("Label", [] (Data::Ptr d, const juce::ValueTree& n) -> Base* { return new Label (d, n); });

    // A tile starts from the JSON stored for its id.
    factory.registerType ("FloatingTile", [] (Data::Ptr d, const juce::ValueTree& n) -> Base*
    {
        auto* tile = new FloatingTile (d, n);
        tile->updateFromData (d->getFloatingTileData (n.getProperty ("id").toString()));
        return tile;
    });
}

} // namespace orvo::dyncomp
