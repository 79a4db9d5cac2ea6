/*
 * Replaces its floating tile whenever a new value arrives, and keeps the tile's whole component
 * tree on the look-and-feel that applies here. The tile is built from scratch each time, so
 * nothing of the previous one carries over.
 */
#include "scripting/components/dyncomp/widgets/FloatingTile.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace orvo::dyncomp
{

namespace
{
    // Sets it on every descendant, because a JUCE component with a look-and-feel of its own does
    // not follow its parent's.
    void setLookAndFeelBelow (juce::Component& c, juce::LookAndFeel* laf)
    {
        c.setLookAndFeel (laf);

        for (auto* child : c.getChildren())
            setLookAndFeelBelow (*child, laf);
    }
}

FloatingTile::FloatingTile (Data::Ptr d, const juce::ValueTree& node)
    : Base (d, node)
{
    initialiseWrapperCSS();
}

FloatingTile::~FloatingTile()
{
    // The tile's components let go of the look-and-feel before they are deleted.
    if (tile != nullptr)
        setLookAndFeelBelow (*tile, nullptr);

    tile = nullptr;
}

void FloatingTile::updateFromData (const juce::var& newValue)
{
    // The old tile goes before the new value is checked.
    if (tile != nullptr)
    {
        setLookAndFeelBelow (*tile, nullptr);
        removeChildComponent (tile.get());
        tile = nullptr;
    }

    if (newValue.getDynamicObject() == nullptr || newValue.isArray())
        return;

    tile = std::make_unique<orvo::FloatingTile> (data->getMainController(), nullptr, newValue);
    addAndMakeVisible (*tile);

    getProperties().set ("invisibleParent", true);
    tile->getProperties().set ("id", "#" + getNodeId());
    setLookAndFeelBelow (*tile, &getLookAndFeel());
    // The size of this component has not changed, so JUCE would not call resized for the new tile.
    resized();
}

void FloatingTile::resized()
{
    if (tile != nullptr)
        tile->setBounds (getLocalBounds());
}

void FloatingTile::lookAndFeelChanged()
{
    if (tile != nullptr)
        setLookAndFeelBelow (*tile, &getLookAndFeel());
}

} // namespace orvo::dyncomp
