#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/ui/PathFactory.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace orvo
{
class MainController;
}

namespace lattix::routing
{

/** Lists every slot of the main controller's routing manager: the value cables, each with a
    bar of its value, then the signal slots; each row shows the id in a colour made from it and
    the number of connected targets. Rows are rebuilt whenever the manager announces a new id
    list, and the values are read again at every tick of the shared interface updater.
    Read-only; message thread.
*/
class GlobalRoutingManager::DebugComponent  : public juce::Component,
                                              public orvo::PooledUIUpdater::SimpleTimer
{
public:
    /** The routing icons: no shapes of their own. */
    struct RoutingIcons  : public orvo::PathFactory
    {
        juce::Path createPath (const juce::String&) override   { return {}; }
    };

    /** One row: a slot with its "goto" button, which only reserves its square. */
    class Item  : public juce::Component
    {
    public:
        explicit Item (SlotBase::Ptr s);

        void resized() override;

        /** The coloured circle and "id (n connections)", in the current font. */
        void paintItem (juce::Graphics& g);

        /** The colour of a slot id: its string hash as ARGB with saturation 0.6, alpha 1 and
            brightness 0.7; transparent for an empty id.
        */
        static juce::Colour getColourForId (const juce::String& id);

        /** "(no connection)", "(1 connection)" or "(n connections)". */
        static juce::String getConnectionText (int numTargets);

        SlotBase::Ptr slot;
        RoutingIcons factory;
        orvo::OrvoShapeButton gotoButton { "goto", nullptr, factory };
    };

    class CableItem  : public Item
    {
    public:
        using Item::Item;
        void paint (juce::Graphics& g) override;

        /** The filled part of the value bar for the row's size and the cable's value. */
        juce::Rectangle<float> getValueBarFill() const;
        juce::Rectangle<float> getValueBarOutline() const;
    };

    class SignalItem  : public Item
    {
    public:
        using Item::Item;
        void paint (juce::Graphics& g) override;
    };

    explicit DebugComponent (orvo::MainController* mc);
    ~DebugComponent() override;

    /** Makes this the viewer that the manager's createDebugComponent() builds (the routing
        manager object's debug popup). Call once at start-up.
    */
    static void install();

    static void updateItems (DebugComponent& d, SlotType type, const juce::StringArray& ids);

    void timerCallback() override     { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::OwnedArray<CableItem>& getCableItems() const noexcept     { return cableItems; }
    const juce::OwnedArray<SignalItem>& getSignalItems() const noexcept   { return signalItems; }
    juce::Rectangle<float> getCableTitleArea() const noexcept             { return cableTitleArea; }
    juce::Rectangle<float> getSignalTitleArea() const noexcept            { return signalTitleArea; }

private:
    GlobalRoutingManager::Ptr manager;
    juce::OwnedArray<SignalItem> signalItems;
    juce::OwnedArray<CableItem> cableItems;
    juce::Rectangle<float> cableTitleArea, signalTitleArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugComponent)
    JUCE_DECLARE_NON_COPYABLE (DebugComponent)
};

} // namespace lattix::routing
