#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <array>
#include <atomic>
#include <thread>

namespace lattix
{
class DspNetwork;
}

namespace lattix::routing
{

/** A control node that shares one value among every local cable of its network that carries
    the same "LocalId": a value sent into one cable reaches the others' parameters and every
    cable's own output.

    The cables of a network meet in the network's `Manager`, which keeps the list of ids and the
    last value of each id. Values may come from the audio thread (a host or modulator drives the
    "Value" parameter), so forwarding neither allocates nor waits in the operating system; the
    same-id lists are rebuilt on the thread that edits the network.
*/
struct local_cable_base  : public mothernode,
                           public control::pimpl::parameter_node_base<parameter::dynamic_base_holder>,
                           public control::pimpl::no_processing
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool hasTail = false;

    static constexpr int numSlots = 64;

    //==============================================================================
    /** The local cables of one network, reference-counted by its cables. */
    struct Manager  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Manager>;

        /** The manager of that network, made when the network has none yet. */
        static Ptr getFor (DspNetwork* network);

        ~Manager() override;

        /** Adds the cable once, then refreshes the cables of its id. */
        void registerCable (local_cable_base& c);

        /** Takes the cable out of the manager and out of every other cable's same-id list. */
        void deregisterCable (local_cable_base& c);

        /** Rebuilds the id list and every cable's slot, colour and same-id list; then, when
            asked, every cable of that id (every cable for an empty id) takes its slot's value.
        */
        void refreshIds (const juce::String& id, bool setValues = true);

        /** The distinct non-empty ids in order of registration. */
        juce::StringArray getIds() const;

        /** The last value written to a slot (0 outside 0..63). Any thread. */
        double getValue (int slot) const noexcept;

        /** The slot written last, -1 before any. Any thread. */
        int getLastWrittenSlot() const noexcept         { return lastSlot.load(); }

        /** Counts the value writes: an editor polls it instead of being called from the
            audio thread. Any thread.
        */
        uint32_t getChangeCount() const noexcept        { return changeCount.load(); }

        /** Audio-thread safe. */
        void write (int slot, double v) noexcept;

        /** How a cable's value meets the forwarding of its slot. */
        enum class Forwarding
        {
            started,            ///< this call forwards and must call stopForwarding()
            comingBack,         ///< the calling thread forwards the slot already: don't again
            alongside           ///< forward, but another thread owns the slot's forwarding
        };

        /** Claims the slot's forwarding for the calling thread. An atomic owner per slot
            instead of thread-local storage: this runs on the audio thread, where the first use
            of thread-local storage in a loaded library may allocate. Audio-thread safe.
        */
        Forwarding startForwarding (int slot) noexcept;

        /** Gives up the slot's forwarding after a startForwarding() that started it. */
        void stopForwarding (int slot) noexcept;

    private:
        Manager() = default;

        juce::WeakReference<DspNetwork> network;
        juce::StringArray ids;
        std::array<std::atomic<double>, numSlots> values {};
        std::array<std::atomic<std::thread::id>, numSlots> forwardingThreads {};
        std::atomic<int> lastSlot { -1 };
        std::atomic<uint32_t> changeCount { 0 };
        juce::CriticalSection idLock;
        juce::Array<local_cable_base*> cables;
    };

    //==============================================================================
    /** The node's editor: picks the cable's id and drags its output (the network editor's). */
    struct editor;

    /** One id of the network's list of local cables (the network editor's). */
    struct ListItem;

    explicit local_cable_base (const juce::Identifier& id);
    ~local_cable_base() override;

    /** Binds the "LocalId" property and registers with the network's manager. */
    void initialise (NodeBase* node);

    /** Sends the value to the other cables of the id, into the manager's table and to the own
        output; a value coming back to a cable that is still sending stops there. Audio-thread
        safe.
    */
    void setValue (double v) noexcept;

    void createParameters (parameter::data::List& list);

    juce::String getLocalId() const                     { return localId.getValue(); }
    int getSlotIndex() const noexcept                   { return slotIndex.load(); }
    Manager* getManager() const noexcept                { return manager.get(); }

    /** The number of other live cables that share the id. */
    int getNumSameIdCables() const;

    /** The node colour for an id: made from the id's hash, the default colour without id. */
    static juce::Colour getColourForId (const juce::String& id);

    template <typename T>
    static parameter::dynamic_base_holder* getOutput (void* o) noexcept   { return static_cast<T*> (o)->output.get(); }

private:
    friend struct Manager;

    struct Entry
    {
        juce::WeakReference<NodeBase> node;
        local_cable_base* cable = nullptr;
    };

    /** Called by the manager (under its lock) after it rebuilt the id list. */
    void refresh (int newSlotIndex, const juce::Array<local_cable_base*>& sameId);

    void removeFromList (local_cable_base& c);

    std::atomic<int> slotIndex { -1 };
    NodePropertyT<juce::String> localId { "LocalId", juce::String() };
    juce::WeakReference<NodeBase> owner;
    mutable orvo::SpinReadWriteLock listLock;
    juce::Array<Entry> sameIdCables;
    std::atomic<bool> busy { false };
    Manager::Ptr manager;
};

/** Shares a normalised value. */
struct local_cable  : public local_cable_base
{
    static constexpr bool isNormalisedModulation = true;

    static juce::Identifier getStaticId()               { return "local_cable"; }
    static juce::String getDescription()                { return {}; }

    local_cable() : local_cable_base (getStaticId()) {}

    static parameter::dynamic_base_holder* getOutput (void* o) noexcept   { return local_cable_base::getOutput<local_cable> (o); }
};

/** Shares a value that its targets take unnormalised. */
struct local_cable_unscaled  : public local_cable_base,
                               public control::pimpl::no_mod_normalisation
{
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()               { return "local_cable_unscaled"; }
    static juce::String getDescription()                { return {}; }

    local_cable_unscaled()
        : local_cable_base (getStaticId()),
          control::pimpl::no_mod_normalisation (getStaticId(), { "Value" })
    {
    }

    static parameter::dynamic_base_holder* getOutput (void* o) noexcept   { return local_cable_base::getOutput<local_cable_unscaled> (o); }
};

} // namespace lattix::routing
