#pragma once

#include "scripting/objects/ScriptValueBytes.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace orvo
{

/** The property changes that a script makes on the audio thread (a MIDI callback), waiting for
    the message thread. A property tree that is written allocates and calls its listeners on
    the writing thread, so the audio thread only leaves the value in a slot made while the
    component was built, and the message thread stores it.

    There is a slot for each property and a few more: the latest value of every property always
    finds one, so none is lost. A number replaces the waiting one in place. A text, array or
    object that a later value replaces is released on the message thread while spare slots
    last; past them it is replaced in place, which releases it on the audio thread if nothing
    else holds it any more (a value the script made there and dropped). One audio thread
    renders a script at a time.

    An array or a plain object stays the script's own, which its next callback may change
    while the message thread stores it: it is also written as bytes into one of a few byte
    blocks shared by all the properties, and the message thread stores a new value read from
    them (the audio thread reads back its own). Four blocks of the bytes a cable packet may
    take keep a component at 2 KB where a block for each property would take ten times that;
    a callback sets few such properties of one component before the message thread takes them,
    and a property set again may take the block of its own waiting value. A value that doesn't
    fit, or finds no block, is refused, as are functions and binary data
    (their copy allocates): the refusals are counted and the message thread tells the
    refusal reporter, so that the script's author hears of them.
*/
class AudioPropertyHandOver
{
public:
    using RefusalReporter = std::function<void (int numRefused)>;

    explicit AudioPropertyHandOver (RefusalReporter r = {}) : refusalReporter (std::move (r)) {}

    /** One slot more. Only while the component is built, before any thread reads the slots. */
    void addSlot();

    //==============================================================================
    /** Audio thread: leaves the value for the property; false when it was refused (and counted
        for the report). Allocates nothing and never waits. With keepAtDefault the value is to be
        stored as it is, also when it is the default.
    */
    bool handOver (int propertyIndex, const juce::var& value, bool notify, bool keepAtDefault = false) noexcept;

    /** Audio thread: counts a value that could not wait anywhere, for the refusal report. */
    void refuse() noexcept                          { numRefused.fetch_add (1); }

    /** Audio thread: the value waiting for the property, when one does. Allocates nothing. */
    bool readBack (int propertyIndex, juce::var& value) noexcept;

    //==============================================================================
    /** Another thread stored the property: the value waiting for it is older, and dropped. */
    void supersede (int propertyIndex) noexcept;

    /** True when a change or a refusal waits for the message thread. Any thread. */
    bool hasPendingChanges() const noexcept         { return numPending.load() > 0 || numRefused.load() > 0; }

    /** Message thread: calls the function with each waiting change in the order they were
        made, releases the values that later ones replaced, and tells the refusal reporter
        how many values were refused since it last looked.
    */
    void applyPendingChanges (const std::function<void (int propertyIndex, const juce::var& value, bool notify, bool keepAtDefault)>& apply);

private:
    enum State : int { freeSlot, writingSlot, pendingSlot, readingSlot, takingSlot, supersededSlot };

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        // Looked at before the slot is claimed: the rest only by the thread that claimed it.
        std::atomic<int> propertyIndex { -1 };
        juce::uint32 order = 0;
        bool notify = true;
        bool keepAtDefault = false;
        juce::var value;                // the audio thread's: read back, and released
        int byteBlock = -1;             // from 0: the block that holds the value as bytes
        int numBytes = 0;
    };

    static constexpr int numByteBlocks = 4;

    struct ByteBlock
    {
        std::atomic<bool> inUse { false };
        char bytes[ScriptValueBytes::maxBytes];
    };

    /** Claims the waiting slot of the property for the audio thread (pending to the state). */
    Slot* claimPending (int propertyIndex, State claimedState) noexcept;

    /** Claims a slot in the state for the audio thread to write. */
    Slot* claimInState (State state) noexcept;

    /** Fills a claimed slot and lets the message thread have it. */
    void fill (Slot& slot, int propertyIndex, const juce::var& value, int byteBlock, int numBytes, juce::uint32 order,
               bool notify, bool keepAtDefault) noexcept;

    /** Audio thread: writes the value into a free block, or else into the block of the claimed
        slot it replaces (previous, if any); false when it is refused.
    */
    bool writeBytes (const juce::var& value, int& byteBlock, int& numBytes, Slot* previous) noexcept;

    /** Lets the slot's block go; by the thread that claimed the slot. */
    void releaseBytes (Slot& slot) noexcept;

    // How often the audio thread looks again for a slot the message thread is emptying.
    static constexpr int maxClaimAttempts = 1024;

    juce::OwnedArray<Slot> slots;
    ByteBlock byteBlocks[numByteBlocks];
    std::atomic<int> numPending { 0 }, numRefused { 0 };
    juce::uint32 nextOrder = 0;
    const RefusalReporter refusalReporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPropertyHandOver)
};

} // namespace orvo
