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
    const int start = (int) node.getProperty (dchMinId, 0.0);
    const int end = (int) node.getProperty (dchMaxId, 1.0);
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
    const auto processorId = node.getProperty (dchProcessorIdId).toString();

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

        for (const auto& c : node)
        {
            if (c == item)
                break;

            if (c.hasProperty (dchIndexId))
            {
                const int i = (int) c.getProperty (dchIndexId);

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
        if (freeIndex < 0 || freeIndex >= slotRange.getLength())
            return;

        item.setProperty (dchIndexId, freeIndex, nullptr);

        const bool vertical = (bool) node.getProperty (dchIsVerticalId, true);
        const juce::Identifier posId (vertical ? "y" : "x"), sizeId (vertical ? "height" : "width");
        int end = 0;

        for (const auto& c : node)
            end = juce::jmax (end, (int) c.getProperty (posId, 0) + (int) Data::getPropertyOrDefault (c, sizeId));

        item.setProperty (posId, end + 1, nullptr);
    }

    if (auto* chain = getEffectChain())
        updateSlot (*chain, node, item, wasAdded, isPolyphonic());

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
        const int start = (int) node.getProperty (dchMinId, 0.0);
        const int end = juce::jmax (start, (int) node.getProperty (dchMaxId, 1.0));
        applyOrder (*chain, { start, end }, newValue, isPolyphonic());
    }
}

//==============================================================================
void Data::DragContainerHandler::updateSlot (EffectProcessorChain& chain, const juce::ValueTree& container,
                                             juce::ValueTree item, bool wasAdded, bool polyphonic)
{
    const int position = (int) container.getProperty (dchMinId, 0.0) + (int) item.getProperty (dchIndexId, 0);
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
            hs->setEffect (item.getProperty (dchTextId).toString(), false);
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
        if (juce::isPositiveAndBelow ((int) v, numEffects))
            indexes.add ((int) v);

    for (int i = juce::jmax (0, range.getEnd()); i < numEffects; ++i)
        indexes.add (i);

    chain.setCustomOrder (! polyphonic, indexes);
}

} // namespace orvo::dyncomp
