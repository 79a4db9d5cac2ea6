/*
 * Shows the global cables and signal slots of a routing manager as two titled lists. The manager's
 * broadcaster calls updateItems() with the ids of one slot type, which replaces the rows of that
 * type and lays the component out again. Rows keep a reference to their slot and read its targets,
 * and for cables its last value, when they paint. Without a manager no listener is registered and
 * both lists stay empty.
 */
#include "lattix/editor/GlobalRoutingDebugComponent.h"

#include "engine/main_controller/MainController.h"
#include "lattix/editor/EditorStyle.h"
#include "ui/data_editors/LattixComboBoxLookAndFeel.h"

namespace lattix::routing
{

using DebugComponent = GlobalRoutingManager::DebugComponent;

namespace
{
constexpr int routingTitleHeight = 24;
constexpr int routingRowHeight = 28;
} // namespace

//==============================================================================
DebugComponent::Item::Item (SlotBase::Ptr s)
    : slot (s)
{
    addAndMakeVisible (gotoButton);
}

void DebugComponent::Item::resized()
{
    const auto side = juce::jmin (getHeight(), getWidth());
    gotoButton.setBounds (getLocalBounds().removeFromRight (side).reduced (5));
}

// The colour is derived from the hash of the id, so equal ids look the same on every repaint and
// in both lists. Saturation and brightness are fixed, and full alpha replaces the alpha bits of
// the hash. An empty id is fully transparent.
juce::Colour DebugComponent::Item::getColourForId (const juce::String& id)
{
    if (id.isEmpty())
        return juce::Colour (0x00000000);

    return juce::Colour ((juce::uint32) id.hashCode()).withSaturation (0.6f).withAlpha (1.0f).withBrightness (0.7f);
}

juce::String DebugComponent::Item::getConnectionText (int numTargets)
{
    if (numTargets == 0)
        return "(no connection)";

    if (numTargets == 1)
        return "(1 connection)";

    return "(" + juce::String (numTargets) + " connections)";
}

void DebugComponent::Item::paintItem (juce::Graphics& g)
{
    // In a row of 500 by 28, d is 28: a ring of 14 and a dot of 8 pixels sit in the left square
    // and the text starts at x = 28. The maximum with 0 keeps small rows from giving negative
    // sizes.
    const auto b = getLocalBounds();
    const auto d = juce::jmin (b.getWidth(), b.getHeight());
    const auto id = slot != nullptr ? slot->id : juce::String();

    g.setColour (getColourForId (id));
    g.drawEllipse (juce::Rectangle<int> (b.getX() + 7, b.getY() + 7, juce::jmax (d - 14, 0), juce::jmax (b.getHeight() - 14, 0)).toFloat(), 1.0f);
    g.fillEllipse (juce::Rectangle<int> (b.getX() + 10, b.getY() + 10, juce::jmax (d - 20, 0), juce::jmax (b.getHeight() - 20, 0)).toFloat());

    const auto numTargets = slot != nullptr ? slot->getTargetList().size() : 0;
    g.drawText (id + " " + getConnectionText (numTargets), juce::Rectangle<int> (b.getX() + d, b.getY(), b.getWidth() - d, b.getHeight()),
                juce::Justification::left, true);
}

//==============================================================================
juce::Rectangle<float> DebugComponent::CableItem::getValueBarOutline() const
{
    // A row of 500 by 28 loses 28 on both sides, for the dot and the goto button. The right 100 of
    // the rest, x = 372 to 472, shrink by 9 to an outline of 82 by 10 at x = 381.
    auto b = getLocalBounds();
    const auto side = juce::jmin (b.getHeight(), b.getWidth());
    b.removeFromLeft (side);
    b.removeFromRight (juce::jmin (side, b.getWidth()));
    return b.removeFromRight (juce::jmin (100, b.getWidth())).reduced (9).toFloat();
}

juce::Rectangle<float> DebugComponent::CableItem::getValueBarFill() const
{
    auto inner = getValueBarOutline().reduced (3.0f);
    auto* cable = dynamic_cast<Cable*> (slot.get());
    const auto value = cable != nullptr ? (float) cable->getLastValue() : 0.0f;
    // The lower limit is the bar's height, so a value of 0 still shows as a round dot; the upper
    // limit is its full width. With 76 by 4 inside the outline, 0.5 gives 38 and 0 gives 4.
    const auto w = juce::jmin (inner.getWidth(), juce::jmax (inner.getHeight(), inner.getWidth() * value));
    return inner.withWidth (w);
}

void DebugComponent::CableItem::paint (juce::Graphics& g)
{
    orvo::LattixComboBoxLookAndFeel::drawDarkBackground (g, getLocalBounds().toFloat().reduced (1.0f), true);
    g.setFont (EditorStyle::getBoldFont());
    paintItem (g);

    const auto outline = getValueBarOutline();
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawRoundedRectangle (outline, outline.getHeight() * 0.5f, 1.0f);

    const auto fill = getValueBarFill();
    g.setColour (Item::getColourForId (slot != nullptr ? slot->id : juce::String()));
    g.fillRoundedRectangle (fill, fill.getHeight() * 0.5f);
}

void DebugComponent::SignalItem::paint (juce::Graphics& g)
{
    orvo::LattixComboBoxLookAndFeel::drawDarkBackground (g, getLocalBounds().toFloat().reduced (1.0f), true);
    paintItem (g);
}

//==============================================================================
std::unique_ptr<DebugComponent> GlobalRoutingManager::createDebugComponent (orvo::MainController* mc)
{
    getOrCreate (mc);
    return std::make_unique<DebugComponent> (mc);
}

//==============================================================================
DebugComponent::DebugComponent (orvo::MainController* mc)
    : orvo::PooledUIUpdater::SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr, true),
      manager (GlobalRoutingManager::getOrCreate (mc))
{
    setName ("Global Routing Viewer");
    setSize (500, 300);

    if (manager != nullptr)
        manager->slotBroadcaster.addListener (*this, DebugComponent::updateItems, true);
}

DebugComponent::~DebugComponent()
{
    // Leaves the broadcaster first, so that no update can add rows while they are being cleared.
    if (manager != nullptr)
        manager->slotBroadcaster.removeListener (this);

    masterReference.clear();
    cableItems.clear();
    signalItems.clear();
}

void DebugComponent::updateItems (DebugComponent& d, SlotType type, const juce::StringArray& ids)
{
    if (type == SlotType::Signal)
        d.signalItems.clear();
    else
        d.cableItems.clear();

    for (auto& id : ids)
    {
        // The manager is not null here, because the constructor registers this callback only when
        // it has one.
        auto slot = d.manager->getSlotBase (id, type);

        if (type == SlotType::Signal)
            d.addAndMakeVisible (d.signalItems.add (new SignalItem (slot)));
        else
            d.addAndMakeVisible (d.cableItems.add (new CableItem (slot)));
    }

    // New rows do not change this component's own size, so the layout has to be requested.
    d.resized();
}

void DebugComponent::resized()
{
    auto area = getLocalBounds();
    // Strips are cut to the height that is left, so rows past the bottom end up with a height of
    // 0. Two cables and one signal put the titles at y = 0 and 80 and the rows at 24, 52 and 104.
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };

    cableTitleArea = {};
    signalTitleArea = {};

    if (! cableItems.isEmpty())
    {
        cableTitleArea = take (routingTitleHeight).toFloat();

        for (auto* c : cableItems)
            c->setBounds (take (routingRowHeight));
    }

    if (! signalItems.isEmpty())
    {
        signalTitleArea = take (routingTitleHeight).toFloat();

        for (auto* s : signalItems)
            s->setBounds (take (routingRowHeight));
    }
}

void DebugComponent::paint (juce::Graphics& g)
{
    g.setFont (EditorStyle::getBoldFont());
    g.setColour (juce::Colours::white.withAlpha (0.6f));

    if (! cableItems.isEmpty())
        g.drawText ("Global Cables", cableTitleArea, juce::Justification::centred, true);

    if (! signalItems.isEmpty())
        g.drawText ("Global Signal Slots", signalTitleArea, juce::Justification::centred, true);
}

} // namespace lattix::routing
