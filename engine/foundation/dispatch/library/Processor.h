#pragma once

#include "engine/foundation/dispatch/SlotSender.h"
#include "engine/foundation/dispatch/Source.h"

#include <memory>
#include <vector>

namespace orvo::dispatch::library
{

class ProcessorHandler;

/** The dispatch source of one module, registered with the "modules" handler.

    It groups the module's notifications into fixed senders: name and colour (0), bypass (1),
    other changes (2) and attributes 0 to 31 (3); every further 32 attributes get an extra
    "attribute" sender (4, 5, ...). The attribute index an event stands for is
    (sender index - 3) * 32 + slot.
*/
class Processor  : public Source
{
public:
    enum SenderIndex : juce::uint8
    {
        nameAndColourSender = 0,
        bypassSender = 1,
        otherChangeSender = 2,
        attributeSender = 3,
        firstExtraAttributeSender = 4
    };

    /** Slots of the name-and-colour sender. */
    enum NameAndColourSlot : juce::uint8
    {
        idSlot = 0,
        colourSlot = 1
    };

    static constexpr int numOtherChangeSlots = 5;

    /** Attribute senders stop at the largest 8-bit sender index. */
    static constexpr int maxNumAttributes = (255 - attributeSender + 1) * maxSlotsPerSender;

    Processor (ProcessorHandler& handler, SourceOwner* module, const HashedCharPtr& id);
    ~Processor() override;

    int getNumSlotSenders() const override;
    SlotSender* getSlotSender (juce::uint8 index) override;

    //==============================================================================
    /** Sizes the attribute senders for n attributes; never shrinks them. Call it while
        building the module, before other threads send through the source.
    */
    void setNumAttributes (juce::uint16 n);

    /** Marks the attribute as changed; nothing for ignore or an attribute without a sender.
        Real-time safe as far as SlotSender::sendChangeMessage is.
    */
    void sendAttributeChangeMessage (juce::uint16 attributeIndex, DispatchType type);

    /** Publishes a bypass change when the state differs from the cached one.
        Real-time safe as far as SlotSender::sendChangeMessage is.
    */
    void setBypassed (bool shouldBeBypassed, DispatchType type);

    /** The cached bypass state that bypass listeners read. */
    bool isBypassed() const noexcept    { return bypassed.load(); }

    /** Renames the source and tells the name listeners at once. */
    void setId (const HashedCharPtr& newId);

    /** Tells the colour listeners at the next tick. */
    void sendColourChange();

    /** Leaves the manager and disconnects every listener of every sender (waiting for calls
        that are still running), for a module that is about to be deleted. Safe to call more
        than once; the destructor does the same.
    */
    void shutdown();

    /** The sender of the attribute, or null when the module has no sender for it. */
    SlotSender* getAttributeSender (juce::uint16 attributeIndex) noexcept;

    ProcessorHandler& getHandler() const noexcept    { return handler; }

private:
    ProcessorHandler& handler;
    std::atomic<bool> bypassed { false };

    SlotSender nameAndColour, bypass, other, attributes;
    std::vector<std::unique_ptr<SlotSender>> extraAttributeSenders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace orvo::dispatch::library
