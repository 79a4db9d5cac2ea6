#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "scripting/components/dyncomp/SubDataHandler.h"

namespace orvo
{
class EffectProcessorChain;
}

namespace orvo::dyncomp
{

/** Ties a drag container node to a range of effect slots of a synthesiser's effect chain.

    Items added to the node get the lowest free slot index and a place after the others; the
    container's order value (slot numbers in the order shown) is kept in "Values" and applied
    to the chain as its processing order. Without a chain ("processorId" naming no
    synthesiser) the indexes, places and order value are still kept.
*/
class Data::DragContainerHandler  : public Data::SubDataHandler
{
public:
    /** Item indexes are looked for below this. */
    static constexpr int maxNumItems = 256;

    DragContainerHandler (Data& d, const juce::ValueTree& node);
    ~DragContainerHandler() override;

    /** The effect chain of the synthesiser named by the node's "processorId", or null. */
    EffectProcessorChain* getEffectChain() const;

    /** Gives an added item its index and place, loads or empties its slot and writes the
        container's order value.
    */
    void onItemChange (const juce::ValueTree& item, bool wasAdded);

    /** Applies a new order value to the effect chain. */
    void onValueChange (const juce::Identifier& id, const juce::var& newValue) override;

    juce::Range<int> getSlotRange() const noexcept      { return slotRange; }

    //==============================================================================
    /** Loads the effect named by the item's "text" into the chain's master (or, with
        polyphonic, voice) effect at position "min" + the item's "index", or empties it; an
        item without "id" takes that effect's id. Positions beyond the chain change nothing.
    */
    static void updateSlot (EffectProcessorChain& chain, const juce::ValueTree& container,
                            juce::ValueTree item, bool wasAdded, bool polyphonic);

    /** Sets the chain's processing order: the effects before the range, then the listed
        positions (those outside the chain skipped), then the effects from the range end on;
        a value that is not an array drops the custom order.
    */
    static void applyOrder (EffectProcessorChain& chain, juce::Range<int> range,
                            const juce::var& order, bool polyphonic);

private:
    bool isPolyphonic() const;

    juce::var lastValue;
    valuetree::ChildListener itemListener;
    juce::Range<int> slotRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragContainerHandler)
};

} // namespace orvo::dyncomp
