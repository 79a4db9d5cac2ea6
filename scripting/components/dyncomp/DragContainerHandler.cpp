#include "scripting/components/dyncomp/DragContainerHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <bitset>

namespace orvo::dyncomp
{

namespace
{

// A synthesiser's child processors: MIDI processors, gain and pitch modulation, then effects.
constexpr int effectChainIndex = 3;

const juce::Identifier dchMinId ("min"), dchMaxId ("max"), dchIndexId ("index"), dchIdId ("id"),
                       dchTextId ("text"), dchPolyFXId ("polyFX"), dchIsVerticalId ("isVertical"),
                       dchProcessorIdId ("processorId");

template <typename EffectType>
void forEachEffectOfKind (EffectProcessorChain& chain, bool polyphonic, const EffectType& f)
{
    if (polyphonic)
    {
        for (auto* e : chain.getVoiceEffects())
            f (static_cast<Processor*> (e));
    }
    else
    {
        for (auto* e : chain.getMasterEffects())
            f (static_cast<Processor*> (e));
    }
}

} // namespace

Data::DragContainerHandler::DragContainerHandler (Data& d, const juce::ValueTree& n)
    : SubDataHandler (d, n)
{
    const int start = Data::toInt (node.getProperty (dchMinId, 0.0));
    const int end = Data::toInt (node.getProperty (dchMaxId, 1.0));
    slotRange = { start, juce::jmax (start, end) };

    itemListener.setCallback (node, valuetree::AsyncMode::Synchronously,
        [this] (juce::ValueTree& item, bool wasAdded) { onItemChange (item, wasAdded); });

    startValueListener();
}

Data::DragContainerHandler::~DragContainerHandler()
{
    itemListener.reset();
}

bool Data::DragContainerHandler::isPolyphonic() const
{
    return (bool) node.getProperty (dchPolyFXId, false);
}

EffectProcessorChain* Data::DragContainerHandler::getEffectChain() const
{
    auto* mc = const_cast<MainController*> (getMainController());
    const auto processorId = Data::toText (node.getProperty (dchProcessorIdId));

    if (mc == nullptr || processorId.isEmpty())
        return nullptr;

    auto* module = findProcessorWithId (mc->getMainSynthChain(), processorId);

    if (module == nullptr || module->getNumChildProcessors() <= effectChainIndex)
        return nullptr;

    return dynamic_cast<EffectProcessorChain*> (module->getChildProcessor (effectChainIndex));
}

void Data::DragContainerHandler::onItemChange (const juce::ValueTree& itemNode, bool wasAdded)
{
    auto item = itemNode;

    if (wasAdded && ! item.hasProperty (dchIndexId))
    {
        std::bitset<maxNumItems> taken;

        // Every other item's index counts, not only those before it: an item inserted at the
        // front, or listed before items with stored indexes, would otherwise take an index
        // that another item holds and replace that item's effect.
        for (const auto& c : node)
        {
            if (c == item)
                continue;

            if (c.hasProperty (dchIndexId))
            {
                const int i = Data::toInt (c.getProperty (dchIndexId));

                if (juce::isPositiveAndBelow (i, maxNumItems))
                    taken.set ((size_t) i);
            }
        }

        int freeIndex = -1;

        for (int i = 0; i < maxNumItems; ++i)
        {
            if (! taken.test ((size_t) i))
            {
                freeIndex = i;
                break;
            }
        }

        // A full rack, and a lowest free index of -1, both leave the item without a slot.
        if (freeIndex < 0 || (juce::int64) freeIndex >= (juce::int64) slotRange.getEnd() - slotRange.getStart())
            return;

        item.setProperty (dchIndexId, freeIndex, nullptr);

        const bool vertical = (bool) node.getProperty (dchIsVerticalId, true);
        const juce::Identifier posId (vertical ? "y" : "x"), sizeId (vertical ? "height" : "width");
        int end = 0;

        for (const auto& c : node)
            end = juce::jmax (end, Data::addClamped (Data::toInt (c.getProperty (posId, 0)), Data::toInt (Data::getPropertyOrDefault (c, sizeId))));

        item.setProperty (posId, Data::addClamped (end, 1), nullptr);
    }

    // An item that never got an index (the rack was full) holds no slot: emptying the slot
    // of index 0 for it would unload the effect of the item that does hold it. Nor does an
    // index outside the range: that slot belongs to the chain's other effects.
    const auto rangeSize = (juce::int64) slotRange.getEnd() - slotRange.getStart();
    const int itemIndex = Data::toInt (item.getProperty (dchIndexId));
    const bool holdsSlot = item.hasProperty (dchIndexId) && itemIndex >= 0 && (juce::int64) itemIndex < rangeSize;

    if (auto* chain = getEffectChain(); chain != nullptr && holdsSlot)
    {
        // A removed item whose index another item still holds hands the slot to that item
        // instead of emptying what the rack still shows.
        juce::ValueTree holder;

        if (! wasAdded)
            for (const auto& c : node)
                if (c.hasProperty (dchIndexId) && Data::toInt (c.getProperty (dchIndexId)) == itemIndex)
                    holder = c;

        if (holder.isValid())
            updateSlot (*chain, node, holder, true, isPolyphonic());
        else
            updateSlot (*chain, node, item, wasAdded, isPolyphonic());
    }

    if (! id.isValid())
        return;

    const bool vertical = (bool) node.getProperty (dchIsVerticalId, true);
    values.setProperty (id, Data::createSlotIndexArray (node, Data::getSortedChildIndexes (node, vertical)), nullptr);
}

void Data::DragContainerHandler::onValueChange (const juce::Identifier&, const juce::var& newValue)
{
    if (newValue.isVoid() || newValue == lastValue)
        return;

    lastValue = newValue;

    if (auto* chain = getEffectChain())
    {
        const int start = Data::toInt (node.getProperty (dchMinId, 0.0));
        const int end = juce::jmax (start, Data::toInt (node.getProperty (dchMaxId, 1.0)));
        applyOrder (*chain, { start, end }, newValue, isPolyphonic());
    }
}

//==============================================================================
void Data::DragContainerHandler::updateSlot (EffectProcessorChain& chain, const juce::ValueTree& container,
                                             juce::ValueTree item, bool wasAdded, bool polyphonic)
{
    const int position = Data::addClamped (Data::toInt (container.getProperty (dchMinId, 0.0)), Data::toInt (item.getProperty (dchIndexId, 0)));
    Processor* slot = nullptr;
    int count = 0;

    forEachEffectOfKind (chain, polyphonic, [&] (Processor* p)
    {
        if (count++ == position)
            slot = p;
    });

    if (slot == nullptr)
        return;

    if (! item.hasProperty (dchIdId))
        item.setProperty (dchIdId, slot->getId(), nullptr);

    if (auto* hs = dynamic_cast<HotswappableProcessor*> (slot))
    {
        if (wasAdded)
            hs->setEffect (Data::toText (item.getProperty (dchTextId)), false);
        else
            hs->clearEffect();
    }
}

void Data::DragContainerHandler::applyOrder (EffectProcessorChain& chain, juce::Range<int> range,
                                             const juce::var& order, bool polyphonic)
{
    auto* list = order.getArray();

    if (list == nullptr)
    {
        chain.setCustomOrder (! polyphonic, {});
        return;
    }

    const int numEffects = polyphonic ? chain.getVoiceEffects().size() : chain.getMasterEffects().size();
    juce::Array<int> indexes;

    for (int i = 0; i < juce::jmin (range.getStart(), numEffects); ++i)
        indexes.add (i);

    for (const auto& v : *list)
        if (juce::isPositiveAndBelow (Data::toInt (v), numEffects))
            indexes.add (Data::toInt (v));

    // An empty range takes nothing after it: the effects from its end on are part of the
    // order only when the range holds slots.
    if (! range.isEmpty())
        for (int i = juce::jmax (0, range.getEnd()); i < numEffects; ++i)
            indexes.add (i);

    chain.setCustomOrder (! polyphonic, indexes);

    // The chain bypasses what the order leaves out; what it lists plays again, or an effect
    // that one order left out (an item added after the first) would stay silent for good.
    int position = 0;

    forEachEffectOfKind (chain, polyphonic, [&] (Processor* p)
    {
        if (indexes.contains (position++))
            p->setBypassed (false, dispatch::DispatchType::async);
    });
}

} // namespace orvo::dyncomp
