/*
 * Publishes one module's changes through four fixed slot senders and, for larger attribute counts,
 * extra attribute senders made by setNumAttributes. The setters store their new value and then
 * mark a slot, and the sender and manager deliver it. setNumAttributes must run before attribute
 * changes are sent, since an attribute sender without slots refuses them.
 */
#include "engine/foundation/dispatch/library/Processor.h"
#include "engine/foundation/dispatch/library/ProcessorHandler.h"

namespace orvo::dispatch::library
{

namespace SenderIds
{
    static constexpr const char* nameAndColour = "namecolour";
    static constexpr const char* bypassed = "bypassed";
    static constexpr const char* other = "other";
    static constexpr const char* attribute = "attribute";
}

Processor::Processor (ProcessorHandler& h, SourceOwner* module, const HashedCharPtr& processorId)
    : Source (h, module, processorId),
      handler (h),
      nameAndColour (*this, nameAndColourSender, HashedCharPtr (SenderIds::nameAndColour)),
      bypass (*this, bypassSender, HashedCharPtr (SenderIds::bypassed)),
      other (*this, otherChangeSender, HashedCharPtr (SenderIds::other)),
      attributes (*this, attributeSender, HashedCharPtr (SenderIds::attribute))
{
    // The counts are set before the manager can reach this source.
    nameAndColour.setMinNumSlots (2);
    bypass.setMinNumSlots (1);
    other.setMinNumSlots (numOtherChangeSlots);

    addToManager();
}

Processor::~Processor()
{
    shutdown();
    extraAttributeSenders.clear();
}

void Processor::shutdown()
{
    // Removal takes the write lock of the source list, so a flush on another thread has finished
    // before the senders are emptied. Both steps must run before the base destructor, as
    // shutdownSenders finds the senders through virtual calls.
    removeFromManager();
    shutdownSenders();
}

int Processor::getNumSlotSenders() const
{
    return firstExtraAttributeSender + (int) extraAttributeSenders.size();
}

SlotSender* Processor::getSlotSender (juce::uint8 index)
{
    switch (index)
    {
        case nameAndColourSender:   return &nameAndColour;
        case bypassSender:          return &bypass;
        case otherChangeSender:     return &other;
        case attributeSender:       return &attributes;
        default:                    break;
    }

    const auto extraIndex = (size_t) (index - firstExtraAttributeSender);
    return extraIndex < extraAttributeSenders.size() ? extraAttributeSenders[extraIndex].get() : nullptr;
}

//==============================================================================
void Processor::setNumAttributes (juce::uint16 n)
{
    if (n < maxSlotsPerSender)
    {
        attributes.setMinNumSlots ((juce::uint8) n);
        return;
    }

    jassert (n <= maxNumAttributes);   // the attributes beyond have no sender
    n = (juce::uint16) juce::jmin ((int) n, maxNumAttributes);

    attributes.setMinNumSlots (maxSlotsPerSender);

    // With 32 slots per sender, 70 attributes give 70 / 32 = 2 extra senders, holding 32 and 70 %
    // 32 = 6 slots. An exact multiple such as 64 leaves the last one with 0 slots.
    const auto numExtra = (size_t) (n / maxSlotsPerSender);

    {
        // Flushes on the message thread walk the senders under the manager's read lock.
        const juce::ScopedWriteLock sl (getManager().getSourceLock());

        while (extraAttributeSenders.size() < numExtra)
        {
            const auto senderIndex = (juce::uint8) (firstExtraAttributeSender + extraAttributeSenders.size());
            // Attribute senders share one id, so a path naming it addresses them all.
            extraAttributeSenders.push_back (std::make_unique<SlotSender> (*this, senderIndex, HashedCharPtr (SenderIds::attribute)));
        }
    }

    for (size_t i = 0; i < numExtra; ++i)
    {
        const bool isLast = i == numExtra - 1;
        extraAttributeSenders[i]->setMinNumSlots ((juce::uint8) (isLast ? n % maxSlotsPerSender : maxSlotsPerSender));
    }
}

SlotSender* Processor::getAttributeSender (juce::uint16 attributeIndex) noexcept
{
    const auto senderNumber = attributeIndex / maxSlotsPerSender;

    if (senderNumber == 0)
        return &attributes;

    const auto extraIndex = (size_t) (senderNumber - 1);
    return extraIndex < extraAttributeSenders.size() ? extraAttributeSenders[extraIndex].get() : nullptr;
}

void Processor::sendAttributeChangeMessage (juce::uint16 attributeIndex, DispatchType type)
{
    if (type == DispatchType::ignore)
        return;

    // Attribute 37 goes to sender number 1, the first extra one, as slot 37 % 32 = 5. An index
    // without a sender or beyond its slot count is dropped silently.
    if (auto* sender = getAttributeSender (attributeIndex))
        sender->sendChangeMessage ((juce::uint8) (attributeIndex % maxSlotsPerSender), type);
}

void Processor::setBypassed (bool shouldBeBypassed, DispatchType type)
{
    // Of several threads setting the same new value, one sends the message. With ignore the value
    // is still stored, so repeating it later with another type sends nothing.
    if (bypassed.exchange (shouldBeBypassed) == shouldBeBypassed)
        return;

    bypass.sendChangeMessage (0, type);
}

void Processor::setId (const HashedCharPtr& newId)
{
    // The id is replaced first, because sync listeners run inside the send and may read it.
    setDispatchId (newId);
    nameAndColour.sendChangeMessage (idSlot, DispatchType::sync);
}

void Processor::sendColourChange()
{
    nameAndColour.sendChangeMessage (colourSlot, DispatchType::async);
}

} // namespace orvo::dispatch::library
